/*
 * Builds the byte images of the requests the workbench sends to the host routing process and turns
 * its replies back into typed structures, using small big-endian word helpers shared by all of
 * them. ParseRouterReply picks a reply's layout by its two-letter code and checks the size before
 * it reads any field. The host file requests are driven by one table indexed by FileOperation,
 * where each entry lists member pointers with their offsets, so BuildFileRequest, ParseFileRequest
 * and BuildFileReply share a single description of each layout. The logon request is built in a
 * fixed 62-byte buffer, and its three fields are encrypted in place with the given TripleDes key.
 */
#include "comms/zarvel_protocol.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <span>

#include "model/host_header.h"

namespace tarvo {
namespace {

// Appends v big-endian, so the protocol version 100 (0x0064) becomes the bytes 00 64.
void Put16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v >> 8));
  out.push_back(static_cast<char>(v & 0xFF));
}

// Reads a big-endian word and does no bounds check, so the callers test the size before they call
// it.
std::uint16_t Get16(std::string_view bytes, std::size_t offset) {
  return static_cast<std::uint16_t>((static_cast<unsigned char>(bytes[offset]) << 8) |
                                    static_cast<unsigned char>(bytes[offset + 1]));
}

// Gives the six-byte head "RT", the two version bytes 00 64 and the two-letter code, which every
// versioned request starts with.
std::string RequestHead(std::string_view code) {
  std::string out = "RT";
  Put16(out, kRouterProtocolVersion);
  out.append(code);
  return out;
}

// A name field of a reply: up to the first zero byte, trailing blanks off.
std::string NameField(std::string_view bytes) {
  // Cuts the name at its first zero byte before trimming, so "ABC  \0xyz" becomes "ABC".
  const auto zero = bytes.find('\0');
  if (zero != std::string_view::npos) bytes = bytes.substr(0, zero);
  while (!bytes.empty() && bytes.back() == ' ') bytes.remove_suffix(1);
  return std::string(bytes);
}

// Writes text over out[offset, offset + width), cut to the width.
void Place(std::string& out, std::size_t offset, std::size_t width, std::string_view text) {
  // Replaces n bytes with n bytes, so out keeps its size; the caller makes sure that offset +
  // width fits inside out.
  const std::size_t n = std::min(width, text.size());
  out.replace(offset, n, text.substr(0, n));
}

// Overwrites two existing bytes in place, so offset + 1 must already lie inside out.
void PutAt16(std::string& out, std::size_t offset, std::uint16_t v) {
  out[offset] = static_cast<char>(v >> 8);
  out[offset + 1] = static_cast<char>(v & 0xFF);
}

Status TooShort(std::string_view code, std::size_t size, std::size_t need) {
  return Status::Fail(ReplyError::TooShort, "Reply \"" + std::string(code) + "\" of " + std::to_string(size) +
                                                " bytes is shorter than its " + std::to_string(need) + " bytes");
}

}  // namespace

// The head carries a zero version. The result is 12 bytes: for token 0x12345678 the last four
// bytes are 12 34 56 78.
std::string TokenRequest(std::uint32_t token) {
  std::string out = "RT";
  Put16(out, 0);
  out += "AS";
  Put16(out, 0);
  Put16(out, static_cast<std::uint16_t>(token >> 16));
  Put16(out, static_cast<std::uint16_t>(token & 0xFFFF));
  return out;
}

std::string VersionRequest() { return RequestHead("GV"); }

// The head and the word 26 take 8 bytes, and a name of at most 39 bytes brings the request to at
// most 47. The resize to 48 therefore always leaves at least one terminating zero byte.
std::string ConnectRequest(std::string_view name) {
  std::string out = RequestHead("CN");
  Put16(out, 26);
  out.append(name.substr(0, std::min(name.size(), kConnectNameMax)));
  out.resize(kConnectRequestSize, '\0');
  return out;
}

Result<std::string> ValidateRequest(std::string_view userName, std::string_view password) {
  if (password.empty() || password.size() > kValidatePasswordSize) return Status::Fail("Invalid password length");
  std::string out = RequestHead("VU");
  out.reserve(kValidateRequestSize);
  out.append(userName.substr(0, std::min(userName.size(), kValidateUserSize)));
  // Pads the user name with zero bytes up to byte 22, which is the 6-byte head plus 16. The
  // password then takes up to 8 bytes, and blanks fill the rest up to 30.
  out.resize(6 + kValidateUserSize, '\0');
  out.append(password);
  out.resize(kValidateRequestSize, ' ');
  return out;
}

void WipeSecret(std::string& secret) noexcept {
  if (!secret.empty()) OPENSSL_cleanse(secret.data(), secret.size());
  // The whole capacity: a shorter secret may have left bytes past size().
  secret.resize(secret.capacity());
  // resize within the capacity fills the new bytes with zeros without moving the buffer, so this
  // cleanse reaches every byte the buffer owns.
  OPENSSL_cleanse(secret.data(), secret.size());
  secret.clear();
}

std::string BuildKeyServiceRequest(const KeyServiceRequest& r) {
  // Starts from 78 blanks, so any part a text does not fill stays blank.
  std::string out(kKeyServiceRequestSize, ' ');
  out.replace(0, 4, "SVEQ");
  // The TDF places run 8–29, 29–41 and 41–78 and fill the request. fourth and flag are not used
  // here.
  if (r.kind == KeyServiceRequest::Kind::Tdf) {
    out.replace(4, 4, "TDF ");
    Place(out, 8, 21, r.first);
    Place(out, 29, 12, r.second);
    Place(out, 41, 37, r.third);
    return out;
  }
  // The KEYF places run 8–29, 29–57, 57–61 and 61–77, which leaves byte 77 for the flag.
  out.replace(4, 4, "KEYF");
  Place(out, 8, 21, r.first);
  Place(out, 29, 28, r.second);
  Place(out, 57, 4, r.third);
  Place(out, 61, 16, r.fourth);
  out[77] = r.flag ? 'O' : 'I';
  return out;
}

Result<RouterReply> ParseRouterReply(std::string_view m) {
  // Refusing two bytes or fewer guarantees that the code below has both of its characters.
  if (m.size() <= 2)
    return Status::Fail(ReplyError::TooShort, "Reply of " + std::to_string(m.size()) + " bytes from the router");
  const std::string_view code = m.substr(0, 2);
  if (code == "GV") {
    if (m.size() < kVersionReplySize) return TooShort(code, m.size(), kVersionReplySize);
    // Needs 24 bytes: three words at 2, 4 and 6, then the 16-byte user name at 8–24.
    return RouterReply(VersionReply{Get16(m, 2), Get16(m, 4), Get16(m, 6), NameField(m.substr(8, 16))});
  }
  if (code == "VU") {
    if (m.size() < kValidateReplySize) return TooShort(code, m.size(), kValidateReplySize);
    return RouterReply(ValidateReply{Get16(m, 2)});
  }
  if (code == "CR") {
    if (m.size() < kConnectReplySize) return TooShort(code, m.size(), kConnectReplySize);
    // Needs 28 bytes: the error at 2, the name at 4–20, the network at 20–24, and the version
    // words at 24 and 26.
    return RouterReply(
        ConnectReply{Get16(m, 2), NameField(m.substr(4, 16)), NameField(m.substr(20, 4)), Get16(m, 24), Get16(m, 26)});
  }
  if (code == "MR") {
    if (m.size() < kRoutedPrefixSize) return TooShort(code, m.size(), kRoutedPrefixSize);
    // The XPNET data is everything after the 20-byte prefix, and the source name takes bytes 4–20
    // of that prefix.
    const std::string_view data = m.substr(kRoutedPrefixSize);
    // The header must hold what it says: a "Text Ptr" or "Length" beyond
    // the data means the message was cut or is not a message at all.
    if (auto split = XpnetHeader::Split(data, SplitPolicy::Strict); !split)
      return Status::Fail(ReplyError::MalformedXpnetData, "Message \"MR\" with malformed XPNET data: " + split.text());
    // data is a view into m, so the caller's message buffer must outlive the RoutedMessage.
    return RouterReply(RoutedMessage{NameField(m.substr(4, 16)), data});
  }
  if (code == "ER") {
    if (m.size() < kKeyServiceReplySize) return TooShort(code, m.size(), kKeyServiceReplySize);
    // Needs 102 bytes: the error code at 4, the result at 6–22 and the error text at 22–102. Bytes
    // 2–3 are not read.
    return RouterReply(KeyServiceReply{Get16(m, 4), std::string(m.substr(6, 16)), std::string(m.substr(22, 80))});
  }
  // An unknown code is not an error: it is passed on with only its two letters.
  return RouterReply(OtherReply{std::string(code)});
}

KeyServiceResult KeyServiceResultFrom(const KeyServiceReply& reply) {
  KeyServiceResult out;
  out.resultText = reply.resultText;
  // A zero code leaves errorText empty, which callers can use as the success test.
  if (reply.errorCode == 0) return out;
  std::string_view text = reply.errorText;
  // Cuts to 79 bytes first, then at a zero byte, then trims blanks. Text "NO KEY   " with code 12
  // gives "NO KEY 12".
  text = text.substr(0, std::min<std::size_t>(text.size(), 79));
  if (const auto zero = text.find('\0'); zero != std::string_view::npos) text = text.substr(0, zero);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  out.errorText = std::string(text) + " " + std::to_string(reply.errorCode);
  return out;
}

// ---- Host file requests ------------------------------------------------------------

namespace {

constexpr std::size_t kFileNameLengthOffset = 32;
constexpr std::size_t kFileNameOffset = 34;

// A 16-bit word of a request and the member it carries.
struct FileWord {
  std::size_t offset;
  std::uint16_t FileRequest::*member;
};
// The FILEOPEN words start at 76, past the 40-byte name area at 34–74.
constexpr FileWord kOpenWords[] = {{76, &FileRequest::access},
                                   {78, &FileRequest::exclusion},
                                   {80, &FileRequest::options},
                                   {82, &FileRequest::seqBlockBufferLen}};
constexpr FileWord kCloseWords[] = {{32, &FileRequest::fileNumber}};
constexpr FileWord kReadWords[] = {{32, &FileRequest::fileNumber}, {34, &FileRequest::count}};

struct FileLayout {
  FileOperation operation;
  std::string_view name;
  std::size_t size;
  bool carriesName;  // length at 32, the name from 34
  std::span<const FileWord> words;
};
// In the order of FileOperation.
constexpr FileLayout kFileLayouts[] = {
    {FileOperation::Open, "FILEOPEN", kFileOpenRequestSize, true, kOpenWords},
    {FileOperation::Close, "FILECLOSE", kFileCloseRequestSize, false, kCloseWords},
    {FileOperation::Read, "READ", kFileReadRequestSize, false, kReadWords},
};

// Indexes the table by the enum's value, so kFileLayouts must list the operations in enum order
// and operation must be one of the three.
const FileLayout& LayoutOf(FileOperation operation) { return kFileLayouts[static_cast<std::size_t>(operation)]; }

// Writes least significant byte first: 0x01020304 becomes 04 03 02 01 at offset through offset +
// 3.
void PutLe32(std::string& out, std::size_t offset, std::uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i) out[offset + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::uint32_t GetLe32(std::string_view bytes, std::size_t offset) {
  std::uint32_t v = 0;
  // Walks i from 3 down to 0, so the byte at offset + 3 ends up most significant, the reverse of
  // PutLe32.
  for (std::size_t i = 4; i-- > 0;) v = (v << 8) | static_cast<unsigned char>(bytes[offset + i]);
  return v;
}

// "RT", "FS", the request number and the operation: what a request and its
// reply have in common. `out` holds at least the operation's end.
void WriteFileHead(std::string& out, const FileLayout& layout, std::uint32_t requestNumber) {
  // Bytes 2–3 and 6–7 are left untouched and stay zero in the zero-filled buffers the callers
  // pass.
  out.replace(0, 2, "RT");
  out.replace(4, 2, "FS");
  PutLe32(out, kFileRequestNumberOffset, requestNumber);
  // Pads the operation name with blanks to 20 bytes, for bytes 12–32; "READ" gets 16 trailing
  // blanks.
  std::string operation(layout.name);
  operation.resize(kFileOperationSize, ' ');
  out.replace(kFileOperationOffset, kFileOperationSize, operation);
}

Status BadFileRequest(std::string text) { return Status::Fail("File request: " + std::move(text)); }

}  // namespace

std::string_view FileOperationName(FileOperation operation) noexcept { return LayoutOf(operation).name; }

Result<std::string> BuildFileRequest(const FileRequest& r) {
  const FileLayout& layout = LayoutOf(r.operation);
  // The name check comes before any byte is written: a name over 40 bytes would run from 34 past
  // 74 into the Access word at 76.
  if (layout.carriesName && r.fileName.size() > kGuardianFileNameMax) {
    return BadFileRequest("a file name of " + std::to_string(r.fileName.size()) + " characters; at most " +
                          std::to_string(kGuardianFileNameMax));
  }
  std::string out(layout.size, '\0');
  WriteFileHead(out, layout, r.requestNumber);
  if (layout.carriesName) {
    PutAt16(out, kFileNameLengthOffset, static_cast<std::uint16_t>(r.fileName.size()));
    out.replace(kFileNameOffset, r.fileName.size(), r.fileName);
  }
  // Words are written after the name, at offsets the name cannot reach once it is at most 40
  // bytes.
  for (const FileWord& w : layout.words) PutAt16(out, w.offset, r.*w.member);
  return out;
}

Result<FileRequest> ParseFileRequest(std::string_view m) {
  // Needs 32 bytes so that the head checks and the 20-byte operation read stay inside m.
  if (m.size() < kFileOperationOffset + kFileOperationSize) {
    return BadFileRequest("of " + std::to_string(m.size()) + " bytes is too short for its operation");
  }
  if (m.substr(0, 2) != "RT" || m.substr(4, 2) != "FS") return BadFileRequest("\"RT\" \"FS\" expected");
  std::string_view name = m.substr(kFileOperationOffset, kFileOperationSize);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  // Trailing blanks are already trimmed, so "READ" padded to 20 matches the table name exactly.
  const auto layout = std::find_if(std::begin(kFileLayouts), std::end(kFileLayouts),
                                   [name](const FileLayout& l) { return l.name == name; });
  if (layout == std::end(kFileLayouts)) return BadFileRequest("unknown operation");
  // Requires the exact size, which makes every fixed-offset read below fall inside m.
  if (m.size() != layout->size) {
    return BadFileRequest("\"" + std::string(layout->name) + "\" of " + std::to_string(m.size()) + " bytes; it has " +
                          std::to_string(layout->size));
  }
  FileRequest r;
  r.operation = layout->operation;
  r.requestNumber = GetLe32(m, kFileRequestNumberOffset);
  if (layout->carriesName) {
    const std::size_t length = Get16(m, kFileNameLengthOffset);
    // Checking the length against 40 keeps the name read within 34–74 of the 84 bytes.
    if (length > kGuardianFileNameMax) {
      return BadFileRequest("a file name length of " + std::to_string(length) + "; at most " +
                            std::to_string(kGuardianFileNameMax));
    }
    r.fileName = std::string(m.substr(kFileNameOffset, length));
  }
  // Fills only the members the layout lists; the others keep their defaults.
  for (const FileWord& w : layout->words) r.*w.member = Get16(m, w.offset);
  return r;
}

Result<FileReply> ParseFileReply(std::string_view m, FileOperation operation) {
  // 38 bytes cover the request number and the words at 34 and 36.
  if (m.size() < kFileReplyMinSize) return TooShort("FS", m.size(), kFileReplyMinSize);
  FileReply r;
  r.requestNumber = GetLe32(m, kFileRequestNumberOffset);
  r.guardianError = Get16(m, kFileReplyErrorOffset);
  r.number = Get16(m, kFileReplyNumberOffset);
  if (operation != FileOperation::Read) return r;
  // Reads the count as signed, so 0xFFFF is −1: a non-positive count carries no data and is not an
  // error.
  const auto count = static_cast<std::int16_t>(r.number);
  if (count <= 0) return r;
  // A count of 10 needs 130 bytes: 120 for the head and 10 for the data. data is a view into m.
  const std::size_t need = kFileReplyDataOffset + static_cast<std::size_t>(count);
  if (m.size() < need) return TooShort("FS", m.size(), need);
  r.data = m.substr(kFileReplyDataOffset, static_cast<std::size_t>(count));
  return r;
}

std::string BuildFileReply(const FileRequest& request, std::uint16_t guardianError, std::uint16_t number,
                           std::string_view data) {
  // The head, the error at 34 and the number at 36 are written over 120 zero bytes.
  std::string out(kFileReplyDataOffset, '\0');
  WriteFileHead(out, LayoutOf(request.operation), request.requestNumber);
  PutAt16(out, kFileReplyErrorOffset, guardianError);
  PutAt16(out, kFileReplyNumberOffset, number);
  // Appends the data whatever the operation, cut to 65415 bytes. number is written as given and is
  // not derived from data.
  out.append(data.substr(0, std::min(data.size(), kFileReplyDataMax)));
  return out;
}

// The family goes out little-endian (2 gives 02 00); the port and the address go out big-endian,
// for 8 bytes in all.
std::string EncodeLogonEndpoint(const LogonEndpoint& e) {
  std::string out;
  out.push_back(static_cast<char>(e.family & 0xFF));
  out.push_back(static_cast<char>(e.family >> 8));
  Put16(out, e.port);
  Put16(out, static_cast<std::uint16_t>(e.ipv4 >> 16));
  Put16(out, static_cast<std::uint16_t>(e.ipv4 & 0xFFFF));
  return out;
}

LogonEndpoint DecodeLogonEndpoint(std::string_view b) {
  LogonEndpoint e;
  // Fewer than 8 bytes gives the all-zero default endpoint instead of a failure.
  if (b.size() < kLogonEndpointField.size) return e;
  e.family = static_cast<std::uint16_t>(static_cast<unsigned char>(b[0]) | (static_cast<unsigned char>(b[1]) << 8));
  e.port = Get16(b, 2);
  e.ipv4 = (std::uint32_t{Get16(b, 4)} << 16) | Get16(b, 6);
  return e;
}

Result<std::string> BuildLogonRequest(std::string_view userId, std::string_view password,
                                      const LogonEndpoint& endpoint, const TripleDes& logonKey) {
  // The 23-character limit leaves room in each 24-byte field for the zero byte that the lambda
  // below writes after the text.
  if (userId.size() > kLogonCredentialMax || password.size() > kLogonCredentialMax) {
    return Status::Fail("User ID and password hold at most " + std::to_string(kLogonCredentialMax) + " characters");
  }
  // Sized once: the clear credentials are written in place, encrypted in
  // place, and never left behind in a buffer that grew.
  std::string out(kLogonRequestSize, ' ');
  out.replace(0, 2, "RT");
  // Writes version 310 (0x0136) as 01 36 at bytes 2–3.
  out[2] = static_cast<char>(kLogonProtocolVersion >> 8);
  out[3] = static_cast<char>(kLogonProtocolVersion & 0xFF);
  out.replace(4, 2, "AU");
  // Writes the text, then a zero byte right after it; the rest of the field stays blank.
  auto field = [&](const LogonRequestField& f, std::string_view text) {
    out.replace(f.offset, text.size(), text);
    out[f.offset + text.size()] = '\0';
  };
  field(kLogonUserIdField, userId);
  field(kLogonPasswordField, password);
  const std::string end = EncodeLogonEndpoint(endpoint);
  out.replace(kLogonEndpointField.offset, end.size(), end);
  // Encrypts each field in place, as a whole number of 8-byte blocks: 3 for the user ID, 3 for the
  // password and 1 for the endpoint.
  for (const LogonRequestField& f : {kLogonUserIdField, kLogonPasswordField, kLogonEndpointField}) {
    auto* bytes = reinterpret_cast<unsigned char*>(out.data() + f.offset);
    logonKey.EncryptBlocks(bytes, bytes, f.size / 8);
  }
  return out;
}

Result<LogonReply> ParseLogonReply(std::string_view message) {
  // Any size but 188 is refused, which keeps every fixed-offset read below inside message. Bytes
  // 0–1 are not read.
  if (message.size() != kLogonReplySize) return Status::Fail(kLogonInvalidDataText);
  LogonReply r;
  r.loggedOn = Get16(message, 2) != 0;
  if (r.loggedOn) {
    // Combines the bytes at 4–7 big-endian, so TokenRequest later sends back the same four bytes.
    r.token = (std::uint32_t{Get16(message, kLogonTokenOffset)} << 16) | Get16(message, kLogonTokenOffset + 2);
    return r;
  }
  // The refusal text takes bytes 8–188 and stops at its first zero byte; trailing blanks are kept.
  std::string_view text = message.substr(kLogonErrorTextOffset, kLogonErrorTextSize);
  if (const auto zero = text.find('\0'); zero != std::string_view::npos) text = text.substr(0, zero);
  r.errorText = std::string(text);
  return r;
}

}  // namespace tarvo
