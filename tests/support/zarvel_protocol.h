// The routing process's wire protocol as the test double speaks it, without
// any I/O: the layout of every request a client sends, one function per
// request that checks a message against its layout before it reads a single
// field, and the replies the clients rely on.
//
// Requests (client to router; numbers big-endian unless said otherwise):
//
//   "AS" token        12 bytes: "RT", 2 bytes not checked, "AS", 2 bytes not
//                     checked, the 4 bytes of the logon token
//   "AU" logon        62 bytes: "RT", 310, "AU", then user ID (24), password
//                     (24) and the client's local end (8), each 8-byte block
//                     triple-DES encrypted with the logon key
//   "GV" version       6 bytes: "RT", 100, "GV"
//   "VU" validate     30 bytes: "RT", 100, "VU", user name (16, zero padded),
//                     password (8, blank padded)
//   "CN" connect      48 bytes: "RT", 100, "CN", 26, the name ending with a
//                     zero byte (40)
//   "SV" "SN" routed  the 50-byte routing header, then the message text
//   "SV" "EQ" keys    78 bytes: "SV", "EQ", "KEYF" or "TDF ", blank-filled texts
//   "FS" host file    "FILEOPEN" 84 bytes, "FILECLOSE" and "READ" 36 bytes
//                     (the layouts of comms/zarvel_protocol.h)
//
// Replies: "AU" (188 bytes), "GV" (24), "VU" (4), "CR" (28), "MR" (20 + the
// XPNET header and text), "ER" (102), file replies (120 + the data read).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "comms/zarvel_protocol.h"
#include "model/host_header.h"
#include "utils/result.h"
#include "utils/triple_des.h"

namespace tarvo::testing::zarvel {

// Protocol versions the clients put in bytes 2-3 of their "RT" requests.
inline constexpr std::uint16_t kSessionVersion = 100;
inline constexpr std::uint16_t kLogonVersion = ::tarvo::kLogonProtocolVersion;
// The fixed number a "CN" request carries in bytes 6-7.
inline constexpr std::uint16_t kConnectNumber = 26;
// The Guardian error the double answers a "CN" with when the client has not
// shown it may connect (no valid token, or no accepted password): security
// violation.
inline constexpr std::uint16_t kSecurityViolation = 48;

enum class RequestType : std::uint8_t { Token, Logon, Version, ValidateUser, Connect, Routed, KeyService, File };

struct RequestLayout {
  RequestType type;
  std::string_view name;    // for texts: "AS", "SV EQ", ...
  std::string_view prefix;  // "RT" or "SV"
  std::string_view code;    // bytes 4-5 after "RT", bytes 2-3 after "SV"
  std::size_t size;         // exact size; the least size when variable
  bool variable;            // a routed message carries its text after the header
  std::optional<std::uint16_t> version;  // "RT" bytes 2-3, when checked
};

// Every request the double understands, in one table.
inline constexpr std::array<RequestLayout, 8> kRequestLayouts = {{
    {RequestType::Token, "AS", "RT", "AS", 12, false, std::nullopt},
    {RequestType::Logon, "AU", "RT", "AU", ::tarvo::kLogonRequestSize, false, kLogonVersion},
    {RequestType::Version, "GV", "RT", "GV", 6, false, kSessionVersion},
    {RequestType::ValidateUser, "VU", "RT", "VU", 30, false, kSessionVersion},
    {RequestType::Connect, "CN", "RT", "CN", 48, false, kSessionVersion},
    {RequestType::Routed, "SV SN", "SV", "SN", RoutingHeader::kSize, true, std::nullopt},
    {RequestType::KeyService, "SV EQ", "SV", "EQ", 78, false, std::nullopt},
    // The least size; each operation's own is checked by ParseFileRequest.
    {RequestType::File, "FS", "RT", "FS", ::tarvo::kFileCloseRequestSize, true, std::nullopt},
}};

[[nodiscard]] const RequestLayout& LayoutOf(RequestType type) noexcept;

// The request a message claims to be, by its prefix and code; nullptr for a
// message that is none of them (or too short to carry a code).
[[nodiscard]] const RequestLayout* FindRequestLayout(std::string_view message) noexcept;

// Whether a message has its request's size and version. Every parser below
// calls it before it reads anything else.
[[nodiscard]] Status CheckLayout(const RequestLayout& layout, std::string_view message);

// ---------------------------------------------------------------------------
// Requests

struct TokenRequest {
  std::string token;  // 4 bytes, as sent
};
[[nodiscard]] Result<TokenRequest> ParseTokenRequest(std::string_view message);

// The local end of the logon server's connection, as it describes it; the
// request's layout is the logon server's own (comms/zarvel_protocol.h).
using ::tarvo::LogonEndpoint;

struct LogonRequest {
  std::string userId;
  std::string password;
  LogonEndpoint endpoint;
};
// Checks the layout, then decrypts with the logon key. Credentials that do
// not read as text, a zero byte and blanks (a wrong key gives that) fail
// with a text that says so; the decrypted bytes are wiped either way.
[[nodiscard]] Result<LogonRequest> ParseLogonRequest(std::string_view message, const TripleDes& logonKey);

struct ValidateUserRequest {
  std::string userName;  // up to the first zero byte
  std::string password;  // trailing blanks removed
};
[[nodiscard]] Result<ValidateUserRequest> ParseValidateUserRequest(std::string_view message);

struct ConnectRequest {
  std::string name;  // up to the zero byte
};
[[nodiscard]] Result<ConnectRequest> ParseConnectRequest(std::string_view message);

struct RoutedRequest {
  RoutingHeader header;
  std::string_view text;  // points into the message
};
// The header must be the one every session sends: a zero word, the station
// flag 01 00 or 00 00, and the six word overrides in their order.
[[nodiscard]] Result<RoutedRequest> ParseRoutedRequest(std::string_view message);

struct KeyServiceRequest {
  std::string kind;                // "KEYF" or "TDF "
  std::vector<std::string> texts;  // trailing blanks removed: four for "KEYF", three for "TDF "
  char flag = 0;                   // "KEYF": 'O' or 'I'; "TDF ": 0
  friend bool operator==(const KeyServiceRequest&, const KeyServiceRequest&) = default;
};
[[nodiscard]] Result<KeyServiceRequest> ParseKeyServiceRequest(std::string_view message);

// The host file requests: one layout table with the object that sends them.
using ::tarvo::FileOperation;
using ::tarvo::FileRequest;
[[nodiscard]] Result<FileRequest> ParseFileRequest(std::string_view message);

// ---------------------------------------------------------------------------
// Replies

struct ProtocolVersion {
  std::uint16_t major = 3;
  std::uint16_t minor = 10;
  friend bool operator==(const ProtocolVersion&, const ProtocolVersion&) = default;
};

using ::tarvo::kLogonErrorTextSize;
using ::tarvo::kLogonReplySize;
inline constexpr std::size_t kMrPrefixSize = 20;
inline constexpr std::size_t kKeyServiceReplySize = 102;

// "AU": reply code, result (1 logged on, 0 not), the token (4 bytes, zeros
// when refused) and the error text (180 bytes, zero padded).
[[nodiscard]] std::string MakeLogonReply(bool loggedOn, std::string_view token, std::string_view errorText);
// "GV": version, password flag, user name (16 bytes, zero padded).
[[nodiscard]] std::string MakeVersionReply(ProtocolVersion version, bool askPassword, std::string_view userName);
// "VU": result 1 (accepted) or 0.
[[nodiscard]] std::string MakeValidateUserReply(bool accepted);
// "CR": Guardian error, symbolic name (16) and logical network (4), both
// blank padded, version.
[[nodiscard]] std::string MakeConnectReply(std::uint16_t guardianError, std::string_view symbolicName,
                                           std::string_view logicalNetwork, ProtocolVersion version);
// "MR": a zero word, the source symbolic name (16, blank padded), the data.
[[nodiscard]] std::string MakeMessageDelivery(std::string_view source, std::string_view xpnetData);
// The XPNET data of a routed message: the default header with the source
// and destination names, the sender's word overrides, "Length", "Sequence #"
// and the text.
[[nodiscard]] std::string MakeXpnetData(std::string_view source, const RoutingHeader& header, std::string_view text,
                                        std::uint32_t sequence = 0);
// "ER": a zero word, error code, result text (16) and error text (80), both
// blank padded.
[[nodiscard]] std::string MakeKeyServiceReply(std::uint16_t errorCode, std::string_view result,
                                              std::string_view errorText);

}  // namespace tarvo::testing::zarvel
