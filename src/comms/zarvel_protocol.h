// The session's exchange with the host routing process: the requests the
// workbench sends ("AS" token, "GV", "CN", "VU", the key service request) and
// the replies and messages it receives ("GV", "VU", "CR", "MR", "ER"); and
// the host file requests of the Guardian script object ("FS") with their
// replies.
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
#include "utils/triple_des.h"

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

// ---- Host file requests ("FS") ------------------------------------------------
//
// Each request: "RT", two zero bytes, "FS", two zero bytes, the request
// number (32-bit, little-endian: the router hands these four bytes back
// untouched, so only the sender reads them), the operation padded with
// blanks to 20 characters, then the operation's own words (big-endian):
//
//   "FILEOPEN"  84 bytes: 32 name length, 34-73 the name, 76 Access,
//               78 Exclusion, 80 Options, 82 SeqBlockBufferLen
//   "FILECLOSE" 36 bytes: 32 file number
//   "READ"      36 bytes: 32 file number, 34 Count
//
// Bytes no field covers are zero. The reply starts with the request's head
// (its number at 8-11), then the Guardian error at 34, the file number
// (FILEOPEN) or the count read (READ) at 36, and the data read from 120.
//
// The layouts are one table: the builders and the parsers of both sides
// (the object here, the routing double in the tests) read the same entries.

enum class FileOperation : std::uint8_t { Open, Close, Read };

inline constexpr std::size_t kFileOpenRequestSize = 84;
inline constexpr std::size_t kFileCloseRequestSize = 36;
inline constexpr std::size_t kFileReadRequestSize = 36;
// Longest Guardian file name a "FILEOPEN" carries.
inline constexpr std::size_t kGuardianFileNameMax = 40;
inline constexpr std::size_t kFileRequestNumberOffset = 8;
inline constexpr std::size_t kFileOperationOffset = 12;
inline constexpr std::size_t kFileOperationSize = 20;
inline constexpr std::size_t kFileReplyErrorOffset = 34;
inline constexpr std::size_t kFileReplyNumberOffset = 36;
// Smallest reply: up to and including the file number / count.
inline constexpr std::size_t kFileReplyMinSize = 38;
inline constexpr std::size_t kFileReplyDataOffset = 120;
// Largest count a "READ" reply can carry: data and head in one frame of
// the 2-byte length.
inline constexpr std::size_t kFileReplyDataMax = 0xFFFF - kFileReplyDataOffset;

struct FileRequest {
  FileOperation operation = FileOperation::Open;
  std::uint32_t requestNumber = 0;
  std::string fileName;          // "FILEOPEN"
  std::uint16_t fileNumber = 0;  // "FILECLOSE", "READ"
  std::uint16_t count = 0;       // "READ"
  std::uint16_t access = 0;      // "FILEOPEN" from here on
  std::uint16_t exclusion = 0;
  std::uint16_t options = 0;
  std::uint16_t seqBlockBufferLen = 0;
  friend bool operator==(const FileRequest&, const FileRequest&) = default;
};

// The operation's text as a request names it ("FILEOPEN", ...).
[[nodiscard]] std::string_view FileOperationName(FileOperation operation) noexcept;

// The request's bytes. Fails for a file name over 40 characters.
[[nodiscard]] Result<std::string> BuildFileRequest(const FileRequest& request);
// Reads a request as the router does: the head, a known operation and the
// size of its layout, and a name length of at most 40 are checked first.
[[nodiscard]] Result<FileRequest> ParseFileRequest(std::string_view message);

struct FileReply {
  std::uint32_t requestNumber = 0;
  std::uint16_t guardianError = 0;
  // The file number of "FILEOPEN", the count read of "READ".
  std::uint16_t number = 0;
  // "READ": the count's bytes from byte 120; a view into the reply.
  std::string_view data;
};

// Reads a reply to a request of the given operation. Refused: a reply too
// short to hold the count, and a "READ" reply whose count (positive as a
// 16-bit signed number) promises more bytes than follow byte 120.
[[nodiscard]] Result<FileReply> ParseFileReply(std::string_view message, FileOperation operation);
// The reply to a request (for the routing double): the request's head, the
// error and number, and for "READ" the data (which must fit
// kFileReplyDataMax; more is cut).
[[nodiscard]] std::string BuildFileReply(const FileRequest& request, std::uint16_t guardianError,
                                         std::uint16_t number, std::string_view data = {});

// ---- The logon server's logon ("AU") --------------------------------------------
//
// Request, 62 bytes: "RT", 310, "AU", the user ID (24), the password (24)
// and the local end of the connection (8). Each of the three fields is
// encrypted block by block with the logon key shared with the router.
// Reply, exactly 188 bytes: a code, the result word (non-zero: logged on),
// the token (4) and the error text of a refusal (180, ends at a zero byte).
//
// The request's fields are one table, read by the builder here and by
// whatever decodes a request (the routing double), so the two cannot drift.

inline constexpr std::uint16_t kLogonProtocolVersion = 310;
inline constexpr std::size_t kLogonRequestSize = 62;
// User ID and password: text, a zero byte, blanks; so at most 23 characters.
inline constexpr std::size_t kLogonCredentialMax = 23;

struct LogonRequestField {
  std::size_t offset;
  std::size_t size;  // a multiple of the 8-byte cipher block
};
inline constexpr LogonRequestField kLogonUserIdField{6, 24};
inline constexpr LogonRequestField kLogonPasswordField{30, 24};
inline constexpr LogonRequestField kLogonEndpointField{54, 8};

inline constexpr std::size_t kLogonReplySize = 188;
inline constexpr std::size_t kLogonTokenOffset = 4;
inline constexpr std::size_t kLogonErrorTextOffset = 8;
inline constexpr std::size_t kLogonErrorTextSize = 180;

// The local end of the logon connection as the socket layer describes it:
// the address family (little-endian on the wire), the port and the IPv4
// address (both in network order; 0 for an IPv6 end).
struct LogonEndpoint {
  std::uint16_t family = 0;
  std::uint16_t port = 0;
  std::uint32_t ipv4 = 0;
  friend bool operator==(const LogonEndpoint&, const LogonEndpoint&) = default;
};
inline constexpr std::uint16_t kLogonFamilyIpv4 = 2;
inline constexpr std::uint16_t kLogonFamilyIpv6 = 10;

// The eight bytes of the endpoint field, before encryption, and back.
[[nodiscard]] std::string EncodeLogonEndpoint(const LogonEndpoint& endpoint);
[[nodiscard]] LogonEndpoint DecodeLogonEndpoint(std::string_view eightBytes);

// The logon request, encrypted with the logon key (24 bytes: three 8-byte
// parts). Fails for a user ID or password of more than 23 characters. The
// result holds the credentials only encrypted; every clear copy made on
// the way is wiped.
[[nodiscard]] Result<std::string> BuildLogonRequest(std::string_view userId, std::string_view password,
                                                    const LogonEndpoint& endpoint, const TripleDes& logonKey);

struct LogonReply {
  bool loggedOn = false;
  // The token's four bytes as they arrived, read big-endian: written back
  // big-endian (the "AS" request) they give the router its own bytes.
  std::uint32_t token = 0;
  std::string errorText;  // a refusal's text, up to its first zero byte
};

inline constexpr std::string_view kLogonInvalidDataText =
    "Invalid data received, please check the address and the port.";

// Reads the router's answer to a logon; anything but 188 bytes is refused
// with kLogonInvalidDataText before a field is read.
[[nodiscard]] Result<LogonReply> ParseLogonReply(std::string_view message);

}  // namespace tarvo
