// The session's exchange with the host routing process: the requests the
// workbench sends ("AS" token, "GV", "CN", "VU", the key service request) and
// the replies and messages it receives ("GV", "VU", "CR", "MR", "ER").
//
// Replies come from the network: every one is checked against its layout
// before a field is read, and one that is too short or malformed is refused
// as a whole with a text that says why. Nothing here reads past the data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "utils/result.h"

namespace tarvo {

// The protocol version every request carries after "RT".
inline constexpr std::uint16_t kRouterProtocolVersion = 100;
// The only version of the router and of its processes that a session takes.
inline constexpr std::uint16_t kRouterMajorVersion = 3;
inline constexpr std::uint16_t kRouterMinorVersion = 10;

// ---- Requests -------------------------------------------------------------------

inline constexpr std::size_t kTokenRequestSize = 12;
inline constexpr std::size_t kVersionRequestSize = 6;
inline constexpr std::size_t kConnectRequestSize = 48;
inline constexpr std::size_t kValidateRequestSize = 30;
inline constexpr std::size_t kKeyServiceRequestSize = 78;
// Longest name the "CN" request carries: 40 bytes end with a zero byte.
inline constexpr std::size_t kConnectNameMax = 39;
inline constexpr std::size_t kValidateUserSize = 16;
inline constexpr std::size_t kValidatePasswordSize = 8;

// "RT", 0, "AS", 0, then the logon token. The token is the value the logon
// server hands out: its four bytes read big-endian from the router's logon
// reply, so writing it big-endian gives back the bytes the router issued.
[[nodiscard]] std::string TokenRequest(std::uint32_t token);
// "RT", 100, "GV".
[[nodiscard]] std::string VersionRequest();
// "RT", 100, "CN", 26, the name (cut at 39 bytes) and zero bytes up to 48.
[[nodiscard]] std::string ConnectRequest(std::string_view name);
// "RT", 100, "VU", the user name padded with zero bytes to 16, the password
// padded with blanks to 8. The result holds the password: the caller wipes
// it (WipeSecret) once it has been handed to the station. Fails for a
// password outside 1 to 8 characters.
[[nodiscard]] Result<std::string> ValidateRequest(std::string_view userName, std::string_view password);

// Overwrites the bytes of a buffer that held a secret and empties it.
void WipeSecret(std::string& secret) noexcept;

// The key service request of the key screens.
struct KeyServiceRequest {
  enum class Kind : std::uint8_t { Keyf, Tdf };
  Kind kind = Kind::Keyf;
  std::string first;
  std::string second;
  std::string third;
  std::string fourth;    // "KEYF" only
  bool flag = true;      // "KEYF" only: "O" when set, "I" when not
};

// 78 bytes, blanks where nothing is written: "SV", "EQ", "KEYF" or "TDF ",
// the texts at 8, 29 and (TDF) 41 or (KEYF) 57 and 61, the flag at 77. A
// text longer than its place is cut where the next one starts.
[[nodiscard]] std::string BuildKeyServiceRequest(const KeyServiceRequest& request);

// ---- Replies and messages ------------------------------------------------------

struct VersionReply {  // "GV"
  std::uint16_t major = 0;
  std::uint16_t minor = 0;
  std::uint16_t passwordFlag = 0;
  std::string userName;  // up to the first zero byte of the 16
};

struct ValidateReply {  // "VU"
  std::uint16_t result = 0;  // non-zero: accepted
};

struct ConnectReply {  // "CR"
  std::uint16_t guardianError = 0;
  std::string symbolicName;    // trailing blanks and zero bytes removed
  std::string logicalNetwork;  // the same
  std::uint16_t major = 0;
  std::uint16_t minor = 0;
};

struct RoutedMessage {  // "MR"
  std::string source;    // trailing blanks and zero bytes removed
  std::string_view data;  // XPNET header and text; a view into the message
};

struct KeyServiceReply {  // "ER"
  std::uint16_t errorCode = 0;
  std::string resultText;  // the 16 bytes as sent
  std::string errorText;   // the 80 bytes as sent
};

struct OtherReply {  // a code the session does not handle
  std::string code;
};

using RouterReply =
    std::variant<VersionReply, ValidateReply, ConnectReply, RoutedMessage, KeyServiceReply, OtherReply>;

// Why a reply was refused (the failure's code); the text names the code.
enum class ReplyError : std::uint8_t { TooShort = 1, MalformedXpnetData };

// Smallest size of each reply that carries all of its fields.
inline constexpr std::size_t kVersionReplySize = 24;
inline constexpr std::size_t kValidateReplySize = 4;
inline constexpr std::size_t kConnectReplySize = 28;
inline constexpr std::size_t kRoutedPrefixSize = 20;
inline constexpr std::size_t kKeyServiceReplySize = 102;

// Reads one message from the router. Messages of two bytes or fewer, replies
// shorter than their layout and "MR" messages whose XPNET header points past
// their data are refused.
[[nodiscard]] Result<RouterReply> ParseRouterReply(std::string_view message);

// What a key service request gives its caller: the result text and, when
// the error code is not 0, the error text (at most 79 characters, trailing
// blanks removed), a blank and the code.
struct KeyServiceResult {
  std::string resultText;
  std::string errorText;  // empty when the code is 0
};
[[nodiscard]] KeyServiceResult KeyServiceResultFrom(const KeyServiceReply& reply);

}  // namespace tarvo
