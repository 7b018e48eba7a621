/*
 * Parses and checks the requests of the routing protocol and builds its replies, as byte strings
 * without the 2-byte framing. Each Parse function first runs CheckLayout against its entry in
 * kRequestLayouts (size, prefix, code and an optional protocol version), then reads fields at
 * fixed offsets; any failure comes back as a Status with a readable text. FindRequestLayout picks
 * the layout for a message whose type is not yet known from its first bytes. Replies are built by
 * appending big-endian 16-bit words and fixed-width padded fields. Decrypted logon credentials
 * live only in a buffer wiped when it is destroyed.
 */
#include "support/zarvel_protocol.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstdio>

namespace tarvo::testing::zarvel {
namespace {

// Writes the high byte first, so 10 becomes the two bytes 00 0A; bits above 16 are dropped.
void Put16(std::string& out, unsigned v) {
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
  out.push_back(static_cast<char>(v & 0xFF));
}

// Callers check the size first; these never read past it.
std::uint16_t Get16(std::string_view m, std::size_t at) {
  // Each byte is cast to unsigned char before shifting, so a byte of 0x80 or more is not
  // sign-extended into the result.
  return static_cast<std::uint16_t>((static_cast<unsigned char>(m[at]) << 8) | static_cast<unsigned char>(m[at + 1]));
}

// Cuts longer text and pads shorter text, so every field keeps its exact width: "NET1X" with n 4
// gives "NET1", and "AB" gives "AB" and two pad bytes.
std::string Padded(std::string_view text, std::size_t n, char pad) {
  std::string out(text.substr(0, n));
  out.resize(n, pad);
  return out;
}

// Only blanks are removed; zero bytes and leading blanks stay.
std::string WithoutTrailingBlanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

template <typename... Args>
std::string Printf(const char* pattern, Args... args) {
  // snprintf cuts any output longer than 199 characters to fit the buffer.
  char buf[200];
  std::snprintf(buf, sizeof buf, pattern, args...);
  return buf;
}

// A field of `width` bytes holding text, a zero byte, then `rest` bytes (the
// text may fill all but the zero byte). nullopt when there is no zero byte or
// a byte after it is not `rest`.
std::optional<std::string> TerminatedText(std::string_view field, char rest) {
  // Example: "TESTUSER", a zero byte and three blanks with rest ' ' gives "TESTUSER"; a blank, a
  // zero byte, then "x" gives nullopt because "x" is not a blank.
  const auto zero = field.find('\0');
  if (zero == std::string_view::npos) return std::nullopt;
  const auto tail = field.substr(zero + 1);
  if (!std::all_of(tail.begin(), tail.end(), [rest](char c) { return c == rest; })) return std::nullopt;
  return std::string(field.substr(0, zero));
}

// A wiped-on-destruction buffer for decrypted credentials.
struct SecretBytes {
  // Starts zero-filled at the full encrypted length; copying is deleted, so the bytes are never
  // duplicated by a copy and are cleansed in one place.
  explicit SecretBytes(std::size_t n) : bytes(n, '\0') {}
  ~SecretBytes() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  std::string bytes;
};

}  // namespace

// Indexes the table by the enum's value, so kRequestLayouts must list the layouts in the order of
// RequestType.
const RequestLayout& LayoutOf(RequestType type) noexcept {
  return kRequestLayouts[static_cast<std::size_t>(type)];
}

// "RT" messages carry their code at bytes 4-5, after the two bytes CheckLayout reads as the
// version, while "SV" messages carry it at bytes 2-3: "SVSN..." gives SV/SN and "RT", two bytes,
// "CN" gives RT/CN. Shorter messages and other prefixes give nullptr.
const RequestLayout* FindRequestLayout(std::string_view message) noexcept {
  if (message.size() < 4) return nullptr;
  const std::string_view prefix = message.substr(0, 2);
  std::string_view code;
  if (prefix == "RT") {
    if (message.size() < 6) return nullptr;
    code = message.substr(4, 2);
  } else if (prefix == "SV") {
    code = message.substr(2, 2);
  } else {
    return nullptr;
  }
  for (const auto& layout : kRequestLayouts) {
    if (layout.prefix == prefix && layout.code == code) return &layout;
  }
  return nullptr;
}

Status CheckLayout(const RequestLayout& layout, std::string_view message) {
  // Variable layouts only need at least layout.size bytes; fixed ones need exactly that many, so a
  // short or overlong CN fails here.
  if (layout.variable ? message.size() < layout.size : message.size() != layout.size) {
    return Status::Fail(std::string(layout.name) +
                        Printf(layout.variable ? " request of %zu bytes; it needs at least %zu"
                                               : " request of %zu bytes; it has %zu",
                               message.size(), layout.size));
  }
  // The size check covers the prefix and code; a caller may hand any message.
  const std::size_t codeAt = layout.prefix == "RT" ? 4 : 2;
  // Reached only after the size check, so both substr calls see enough bytes.
  if (message.substr(0, 2) != layout.prefix || message.substr(codeAt, 2) != layout.code) {
    return Status::Fail(std::string(layout.name) + " request expected");
  }
  // Bytes 2-3 exist because every layout is at least four bytes long once the size check has
  // passed.
  if (layout.version && Get16(message, 2) != *layout.version) {
    return Status::Fail(std::string(layout.name) + Printf(" request with protocol version %u; it must be %u",
                                                          unsigned{Get16(message, 2)}, unsigned{*layout.version}));
  }
  return Status::Ok();
}

Result<TokenRequest> ParseTokenRequest(std::string_view message) {
  if (Status s = CheckLayout(LayoutOf(RequestType::Token), message); !s) return s;
  // The token is the four bytes 8-11.
  return TokenRequest{std::string(message.substr(8, 4))};
}

Result<LogonRequest> ParseLogonRequest(std::string_view message, const TripleDes& logonKey) {
  if (Status s = CheckLayout(LayoutOf(RequestType::Logon), message); !s) return s;
  // The three encrypted fields follow each other from the user ID on.
  const std::size_t from = kLogonUserIdField.offset;
  // The user ID, password and endpoint fields are decrypted in one pass; DecryptBlocks works on
  // 8-byte blocks, so the span is given as encrypted / 8 blocks.
  const std::size_t encrypted = kLogonEndpointField.offset + kLogonEndpointField.size - from;
  SecretBytes plain(encrypted);
  logonKey.DecryptBlocks(reinterpret_cast<const unsigned char*>(message.data() + from),
                         reinterpret_cast<unsigned char*>(plain.bytes.data()), encrypted / 8);
  const std::string_view p = plain.bytes;
  // Field offsets count from the start of the message, so subtracting `from` maps them into the
  // decrypted buffer.
  auto at = [&](const LogonRequestField& f) { return p.substr(f.offset - from, f.size); };
  auto userId = TerminatedText(at(kLogonUserIdField), ' ');
  auto password = TerminatedText(at(kLogonPasswordField), ' ');
  // Whichever field did decode is wiped before the failure is returned, because only the
  // SecretBytes buffer is cleansed on its own.
  if (!userId || !password) {
    if (userId) OPENSSL_cleanse(userId->data(), userId->size());
    if (password) OPENSSL_cleanse(password->data(), password->size());
    return Status::Fail("AU credentials do not decrypt to text, a zero byte and blanks (is the logon key the same?)");
  }
  LogonRequest r;
  r.userId = std::move(*userId);
  r.password = std::move(*password);
  // The endpoint gets no zero-byte check; DecodeLogonEndpoint reads the field as it is.
  r.endpoint = DecodeLogonEndpoint(at(kLogonEndpointField));
  return r;
}

Result<ValidateUserRequest> ParseValidateUserRequest(std::string_view message) {
  if (Status s = CheckLayout(LayoutOf(RequestType::ValidateUser), message); !s) return s;
  // The user name takes bytes 6-21 and may fill all 16 with no zero byte; once a zero byte
  // appears, every later byte must be zero too.
  const auto user = message.substr(6, 16);
  ValidateUserRequest r;
  if (const auto zero = user.find('\0'); zero != std::string_view::npos) {
    if (user.find_first_not_of('\0', zero) != std::string_view::npos) {
      return Status::Fail("VU user name is not padded with zero bytes");
    }
    r.userName = std::string(user.substr(0, zero));
  } else {
    r.userName = std::string(user);
  }
  // The password takes bytes 22-29, padded with blanks.
  r.password = WithoutTrailingBlanks(message.substr(22, 8));
  return r;
}

Result<ConnectRequest> ParseConnectRequest(std::string_view message) {
  if (Status s = CheckLayout(LayoutOf(RequestType::Connect), message); !s) return s;
  // Bytes 6-7 must hold kConnectNumber; the name field is bytes 8-47.
  if (Get16(message, 6) != kConnectNumber) {
    return Status::Fail(Printf("CN request carries %u in bytes 6-7; it must be %u", unsigned{Get16(message, 6)},
                               unsigned{kConnectNumber}));
  }
  // What follows the zero byte is not set by the client.
  const auto field = message.substr(8, 40);
  const auto zero = field.find('\0');
  // A name filling all 40 bytes with no zero byte is rejected.
  if (zero == std::string_view::npos) return Status::Fail("CN name has no terminating zero byte");
  return ConnectRequest{std::string(field.substr(0, zero))};
}

Result<RoutedRequest> ParseRoutedRequest(std::string_view message) {
  if (Status s = CheckLayout(LayoutOf(RequestType::Routed), message); !s) return s;
  // The checks run in byte order: bytes 4-5, the station flag in 6-7, the override count in 24-25,
  // then each override, and only then RoutingHeader::Parse.
  if (Get16(message, 4) != 0) return Status::Fail("SV SN request: bytes 4-5 must be zero");
  if (message[7] != '\0' || (message[6] != '\0' && message[6] != '\x01')) {
    return Status::Fail("SV SN request: the station flag must be 01 00 or 00 00");
  }
  if (Get16(message, 24) != RoutingHeader::kOverrideCount) {
    return Status::Fail(Printf("SV SN request announces %u word overrides; it must be %zu",
                               unsigned{Get16(message, 24)}, RoutingHeader::kOverrideCount));
  }
  for (std::size_t i = 0; i < RoutingHeader::kOverrideCount; ++i) {
    // The overrides start at kFixedSize, 4 bytes each, with the word number in the first two
    // bytes; each must name the expected word in the expected order.
    if (Get16(message, RoutingHeader::kFixedSize + 4 * i) != RoutingHeader::kOverrideWords[i]) {
      return Status::Fail(Printf("SV SN request: override %zu is not for word %u", i,
                                 unsigned{RoutingHeader::kOverrideWords[i]}));
    }
  }
  auto header = RoutingHeader::Parse(message);
  if (!header) return header.status();
  RoutedRequest r{std::move(*header), {}};
  // The text is everything after the routing header, whose size includes its overrides.
  r.text = message.substr(r.header.size());
  return r;
}

Result<KeyServiceRequest> ParseKeyServiceRequest(std::string_view message) {
  if (Status s = CheckLayout(LayoutOf(RequestType::KeyService), message); !s) return s;
  KeyServiceRequest r;
  // Bytes 4-7 name the kind. KEYF fields run 8-28, 29-56, 57-60 and 61-76, with the flag at byte
  // 77; "TDF " fields run 8-28, 29-40 and 41-77.
  r.kind = std::string(message.substr(4, 4));
  struct Span {
    std::size_t at, length;
  };
  std::vector<Span> spans;
  if (r.kind == "KEYF") {
    spans = {{8, 21}, {29, 28}, {57, 4}, {61, 16}};
    r.flag = message[77];
    if (r.flag != 'O' && r.flag != 'I') return Status::Fail("SV EQ KEYF request: byte 77 must be O or I");
  } else if (r.kind == "TDF ") {
    spans = {{8, 21}, {29, 12}, {41, 37}};
  } else {
    return Status::Fail("SV EQ request: bytes 4-7 must be KEYF or \"TDF \"");
  }
  for (const Span& s : spans) r.texts.push_back(WithoutTrailingBlanks(message.substr(s.at, s.length)));
  return r;
}

Result<FileRequest> ParseFileRequest(std::string_view message) {
  if (Status s = CheckLayout(LayoutOf(RequestType::File), message); !s) return s;
  // The shared size and prefix check comes first; ::tarvo::ParseFileRequest then reads the fields.
  return ::tarvo::ParseFileRequest(message);
}

std::string MakeLogonReply(bool loggedOn, std::string_view token, std::string_view errorText) {
  std::string m = "AU";
  Put16(m, loggedOn ? 1 : 0);
  // The token field is four zero bytes when the logon failed.
  m += Padded(loggedOn ? token : std::string_view(), 4, '\0');
  // The client reads the text up to the first zero byte; keep one at the end.
  m += Padded(errorText.substr(0, kLogonErrorTextSize - 1), kLogonErrorTextSize, '\0');
  return m;
}

// "GV", major, minor, the ask-password word and the 16-byte user name make 24 bytes.
std::string MakeVersionReply(ProtocolVersion version, bool askPassword, std::string_view userName) {
  std::string m = "GV";
  Put16(m, version.major);
  Put16(m, version.minor);
  Put16(m, askPassword ? 1 : 0);
  m += Padded(userName, 16, '\0');
  return m;
}

std::string MakeValidateUserReply(bool accepted) {
  std::string m = "VU";
  Put16(m, accepted ? 1 : 0);
  return m;
}

// "CR", the error word, a 16-byte name, a 4-byte network and two version words make 28 bytes.
std::string MakeConnectReply(std::uint16_t guardianError, std::string_view symbolicName,
                             std::string_view logicalNetwork, ProtocolVersion version) {
  std::string m = "CR";
  Put16(m, guardianError);
  m += Padded(symbolicName, 16, ' ');
  m += Padded(logicalNetwork, 4, ' ');
  Put16(m, version.major);
  Put16(m, version.minor);
  return m;
}

// A zero word follows "MR"; the source name is blank-padded to kSymNameLength, and the header and
// text follow unchanged.
std::string MakeMessageDelivery(std::string_view source, std::string_view xpnetData) {
  std::string m = "MR";
  Put16(m, 0);
  m += Padded(source, XpnetHeader::kSymNameLength, ' ');
  m.append(xpnetData);
  return m;
}

// Starts from the default header and overwrites the source and destination names, each override
// word, the length word and the two sequence words. The length is cast to 16 bits, so text over
// 65535 bytes wraps. Sequence 0x00010002 is written high word first as 1, then 2, and the text is
// appended last.
std::string MakeXpnetData(std::string_view source, const RoutingHeader& header, std::string_view text,
                          std::uint32_t sequence) {
  std::string data = XpnetHeader::MakeDefault();
  constexpr std::size_t kName = XpnetHeader::kSymNameLength;
  data.replace(XpnetHeader::Offset(XpnetField::SymSource), kName, Padded(source, kName, ' '));
  data.replace(XpnetHeader::Offset(XpnetField::SymDest), kName, Padded(header.destination, kName, ' '));
  // Words the header does not have are ignored, as the router does.
  for (const auto& o : header.overrides) (void)XpnetHeader::SetWord(data, o.word, o.value);
  (void)XpnetHeader::SetWord(data, XpnetLayout(XpnetField::Length).word(), static_cast<std::uint16_t>(text.size()));
  const std::size_t seqWord = XpnetLayout(XpnetField::Sequence).word();
  (void)XpnetHeader::SetWord(data, seqWord, static_cast<std::uint16_t>(sequence >> 16));
  (void)XpnetHeader::SetWord(data, seqWord + 1, static_cast<std::uint16_t>(sequence & 0xFFFF));
  data.append(text);
  return data;
}

// "ER", a zero word, the error code, a 16-byte result and an 80-byte text make 102 bytes.
std::string MakeKeyServiceReply(std::uint16_t errorCode, std::string_view result, std::string_view errorText) {
  std::string m = "ER";
  Put16(m, 0);
  Put16(m, errorCode);
  m += Padded(result, 16, ' ');
  m += Padded(errorText, 80, ' ');
  return m;
}

}  // namespace tarvo::testing::zarvel
