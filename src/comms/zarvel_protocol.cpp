#include "comms/zarvel_protocol.h"

#include <openssl/crypto.h>

#include <algorithm>

#include "model/host_header.h"

namespace tarvo {
namespace {

void Put16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v >> 8));
  out.push_back(static_cast<char>(v & 0xFF));
}

std::uint16_t Get16(std::string_view bytes, std::size_t offset) {
  return static_cast<std::uint16_t>((static_cast<unsigned char>(bytes[offset]) << 8) |
                                    static_cast<unsigned char>(bytes[offset + 1]));
}

std::string RequestHead(std::string_view code) {
  std::string out = "RT";
  Put16(out, kRouterProtocolVersion);
  out.append(code);
  return out;
}

// A name field of a reply: up to the first zero byte, trailing blanks off.
std::string NameField(std::string_view bytes) {
  const auto zero = bytes.find('\0');
  if (zero != std::string_view::npos) bytes = bytes.substr(0, zero);
  while (!bytes.empty() && bytes.back() == ' ') bytes.remove_suffix(1);
  return std::string(bytes);
}

// Writes text over out[offset, offset + width), cut to the width.
void Place(std::string& out, std::size_t offset, std::size_t width, std::string_view text) {
  const std::size_t n = std::min(width, text.size());
  out.replace(offset, n, text.substr(0, n));
}

Status TooShort(std::string_view code, std::size_t size, std::size_t need) {
  return Status::Fail(ReplyError::TooShort, "Reply \"" + std::string(code) + "\" of " + std::to_string(size) +
                                                " bytes is shorter than its " + std::to_string(need) + " bytes");
}

}  // namespace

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
  out.resize(6 + kValidateUserSize, '\0');
  out.append(password);
  out.resize(kValidateRequestSize, ' ');
  return out;
}

void WipeSecret(std::string& secret) noexcept {
  if (!secret.empty()) OPENSSL_cleanse(secret.data(), secret.size());
  // The whole capacity: a shorter secret may have left bytes past size().
  secret.resize(secret.capacity());
  OPENSSL_cleanse(secret.data(), secret.size());
  secret.clear();
}

std::string BuildKeyServiceRequest(const KeyServiceRequest& r) {
  std::string out(kKeyServiceRequestSize, ' ');
  out.replace(0, 4, "SVEQ");
  if (r.kind == KeyServiceRequest::Kind::Tdf) {
    out.replace(4, 4, "TDF ");
    Place(out, 8, 21, r.first);
    Place(out, 29, 12, r.second);
    Place(out, 41, 37, r.third);
    return out;
  }
  out.replace(4, 4, "KEYF");
  Place(out, 8, 21, r.first);
  Place(out, 29, 28, r.second);
  Place(out, 57, 4, r.third);
  Place(out, 61, 16, r.fourth);
  out[77] = r.flag ? 'O' : 'I';
  return out;
}

Result<RouterReply> ParseRouterReply(std::string_view m) {
  if (m.size() <= 2)
    return Status::Fail(ReplyError::TooShort, "Reply of " + std::to_string(m.size()) + " bytes from the router");
  const std::string_view code = m.substr(0, 2);
  if (code == "GV") {
    if (m.size() < kVersionReplySize) return TooShort(code, m.size(), kVersionReplySize);
    return RouterReply(VersionReply{Get16(m, 2), Get16(m, 4), Get16(m, 6), NameField(m.substr(8, 16))});
  }
  if (code == "VU") {
    if (m.size() < kValidateReplySize) return TooShort(code, m.size(), kValidateReplySize);
    return RouterReply(ValidateReply{Get16(m, 2)});
  }
  if (code == "CR") {
    if (m.size() < kConnectReplySize) return TooShort(code, m.size(), kConnectReplySize);
    return RouterReply(
        ConnectReply{Get16(m, 2), NameField(m.substr(4, 16)), NameField(m.substr(20, 4)), Get16(m, 24), Get16(m, 26)});
  }
  if (code == "MR") {
    if (m.size() < kRoutedPrefixSize) return TooShort(code, m.size(), kRoutedPrefixSize);
    const std::string_view data = m.substr(kRoutedPrefixSize);
    // The header must hold what it says: a "Text Ptr" or "Length" beyond
    // the data means the message was cut or is not a message at all.
    if (auto split = XpnetHeader::Split(data, SplitPolicy::Strict); !split)
      return Status::Fail(ReplyError::MalformedXpnetData, "Message \"MR\" with malformed XPNET data: " + split.text());
    return RouterReply(RoutedMessage{NameField(m.substr(4, 16)), data});
  }
  if (code == "ER") {
    if (m.size() < kKeyServiceReplySize) return TooShort(code, m.size(), kKeyServiceReplySize);
    return RouterReply(KeyServiceReply{Get16(m, 4), std::string(m.substr(6, 16)), std::string(m.substr(22, 80))});
  }
  return RouterReply(OtherReply{std::string(code)});
}

KeyServiceResult KeyServiceResultFrom(const KeyServiceReply& reply) {
  KeyServiceResult out;
  out.resultText = reply.resultText;
  if (reply.errorCode == 0) return out;
  std::string_view text = reply.errorText;
  text = text.substr(0, std::min<std::size_t>(text.size(), 79));
  if (const auto zero = text.find('\0'); zero != std::string_view::npos) text = text.substr(0, zero);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  out.errorText = std::string(text) + " " + std::to_string(reply.errorCode);
  return out;
}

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
  if (b.size() < kLogonEndpointField.size) return e;
  e.family = static_cast<std::uint16_t>(static_cast<unsigned char>(b[0]) | (static_cast<unsigned char>(b[1]) << 8));
  e.port = Get16(b, 2);
  e.ipv4 = (std::uint32_t{Get16(b, 4)} << 16) | Get16(b, 6);
  return e;
}

Result<std::string> BuildLogonRequest(std::string_view userId, std::string_view password,
                                      const LogonEndpoint& endpoint, const TripleDes& logonKey) {
  if (userId.size() > kLogonCredentialMax || password.size() > kLogonCredentialMax) {
    return Status::Fail("User ID and password hold at most " + std::to_string(kLogonCredentialMax) + " characters");
  }
  // Sized once: the clear credentials are written in place, encrypted in
  // place, and never left behind in a buffer that grew.
  std::string out(kLogonRequestSize, ' ');
  out.replace(0, 2, "RT");
  out[2] = static_cast<char>(kLogonProtocolVersion >> 8);
  out[3] = static_cast<char>(kLogonProtocolVersion & 0xFF);
  out.replace(4, 2, "AU");
  auto field = [&](const LogonRequestField& f, std::string_view text) {
    out.replace(f.offset, text.size(), text);
    out[f.offset + text.size()] = '\0';
  };
  field(kLogonUserIdField, userId);
  field(kLogonPasswordField, password);
  const std::string end = EncodeLogonEndpoint(endpoint);
  out.replace(kLogonEndpointField.offset, end.size(), end);
  for (const LogonRequestField& f : {kLogonUserIdField, kLogonPasswordField, kLogonEndpointField}) {
    auto* bytes = reinterpret_cast<unsigned char*>(out.data() + f.offset);
    logonKey.EncryptBlocks(bytes, bytes, f.size / 8);
  }
  return out;
}

Result<LogonReply> ParseLogonReply(std::string_view message) {
  if (message.size() != kLogonReplySize) return Status::Fail(kLogonInvalidDataText);
  LogonReply r;
  r.loggedOn = Get16(message, 2) != 0;
  if (r.loggedOn) {
    r.token = (std::uint32_t{Get16(message, kLogonTokenOffset)} << 16) | Get16(message, kLogonTokenOffset + 2);
    return r;
  }
  std::string_view text = message.substr(kLogonErrorTextOffset, kLogonErrorTextSize);
  if (const auto zero = text.find('\0'); zero != std::string_view::npos) text = text.substr(0, zero);
  r.errorText = std::string(text);
  return r;
}

}  // namespace tarvo
