/*
 * Acts as the routing process for tests. Handle takes one whole message from a client, finds its
 * request layout and dispatches through kHandlers to one handler, which parses it and returns an
 * Outcome listing the replies to send, each addressed to a client. Per-client state (peer, token
 * check, password acceptance, symbolic name, open host files) lives in clients_; it is created on
 * Connected or on a client's first message, and it is dropped along with its tokens on
 * Disconnected. Logon replies hand out tokens that a later "AS" request presents, and "CN"
 * succeeds only after the token and password checks the options demand. Logons, routed messages,
 * key-service and file requests are recorded for tests, and preset file faults are consumed by the
 * next file request that parses.
 */
#include "support/zarvel_router.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

#include <sys/socket.h>

namespace tarvo::testing {

using zarvel::RequestType;

// Handle searches this table by the layout's type, so a RequestType without an entry here would
// come back as an unrecognised default Outcome.
const ZarvelRouter::Handler ZarvelRouter::kHandlers[] = {
    {RequestType::Token, &ZarvelRouter::HandleToken},
    {RequestType::Logon, &ZarvelRouter::HandleLogon},
    {RequestType::Version, &ZarvelRouter::HandleVersion},
    {RequestType::ValidateUser, &ZarvelRouter::HandleValidateUser},
    {RequestType::Connect, &ZarvelRouter::HandleConnect},
    {RequestType::Routed, &ZarvelRouter::HandleRouted},
    {RequestType::KeyService, &ZarvelRouter::HandleKeyService},
    {RequestType::File, &ZarvelRouter::HandleFile},
};

namespace {

// These helpers mark the message as recognised, unlike the default Outcome Handle returns for a
// message that is no request; Broken carries the parse failure and no reply.
ZarvelRouter::Outcome Reply(ZarvelRouter::ClientId to, std::string message) {
  ZarvelRouter::Outcome o;
  o.recognised = true;
  o.replies.push_back({to, std::move(message)});
  return o;
}

ZarvelRouter::Outcome NoReply() {
  ZarvelRouter::Outcome o;
  o.recognised = true;
  return o;
}

ZarvelRouter::Outcome Broken(Status status) {
  ZarvelRouter::Outcome o;
  o.recognised = true;
  o.status = std::move(status);
  return o;
}

// OPENSSL_cleanse overwrites the bytes in a way the compiler may not drop, so a password does not
// linger after its comparison.
void Wipe(std::string& secret) { OPENSSL_cleanse(secret.data(), secret.size()); }

// Guardian errors the double answers file requests with.
constexpr std::uint16_t kEndOfFile = 1;
constexpr std::uint16_t kNoSuchFile = 11;
constexpr std::uint16_t kBadFileName = 13;
constexpr std::uint16_t kFileNotOpen = 16;
constexpr std::uint16_t kBadCount = 21;
// Failed opens report this as their file number, and OpenFile never hands it out.
constexpr std::uint16_t kNoFileNumber = 0xFFFF;  // an open that failed: -1

}  // namespace

// A zero seed becomes 1 because xorshift32 keeps a zero state at zero forever.
ZarvelRouter::ZarvelRouter(const RouterOptions& options, std::uint32_t tokenSeed)
    : options_(options), tokenState_(tokenSeed == 0 ? 1 : tokenSeed) {}

// Overwrites any state kept under this id, so a reused id starts with no token check, password or
// files.
void ZarvelRouter::Connected(ClientId client, Peer peer) {
  ClientState state;
  state.peer = peer;
  clients_[client] = std::move(state);
}

// Only tokens bound to this client are removed; those stored with another value, such as the 0
// IssueToken uses, stay valid.
void ZarvelRouter::Disconnected(ClientId client) {
  clients_.erase(client);
  std::erase_if(tokens_, [client](const auto& entry) { return entry.second == client; });
}

ZarvelRouter::ClientState* ZarvelRouter::Find(ClientId client) {
  const auto it = clients_.find(client);
  return it == clients_.end() ? nullptr : &it->second;
}

const ZarvelRouter::ClientState* ZarvelRouter::Find(ClientId client) const {
  const auto it = clients_.find(client);
  return it == clients_.end() ? nullptr : &it->second;
}

std::string ZarvelRouter::symbolicName(ClientId client) const {
  const ClientState* c = Find(client);
  return c ? c->symbolicName : std::string();
}

ZarvelRouter::TokenCheck ZarvelRouter::tokenCheck(ClientId client) const {
  const ClientState* c = Find(client);
  return c ? c->token : TokenCheck::NotPresented;
}

// Creating state for an unseen client lets every handler dereference Find(from) without a check.
ZarvelRouter::Outcome ZarvelRouter::Handle(ClientId from, std::string_view message) {
  if (!Find(from)) Connected(from);
  const zarvel::RequestLayout* layout = zarvel::FindRequestLayout(message);
  if (!layout) return {};
  for (const Handler& h : kHandlers) {
    if (h.type == layout->type) return (this->*h.handle)(from, message);
  }
  return {};
}

// The state advances before each try and its four bytes become the token, high byte first; a token
// already in tokens_ is skipped. The caller records the token.
std::string ZarvelRouter::NewToken() {
  std::string token;
  do {
    // xorshift32: distinct, never zero, the same sequence for the same seed.
    tokenState_ ^= tokenState_ << 13;
    tokenState_ ^= tokenState_ >> 17;
    tokenState_ ^= tokenState_ << 5;
    token.clear();
    for (int shift = 24; shift >= 0; shift -= 8) token.push_back(static_cast<char>((tokenState_ >> shift) & 0xFF));
  } while (tokens_.count(token));
  return token;
}

std::string ZarvelRouter::IssueToken() {
  std::string token = NewToken();
  tokens_[token] = 0;
  return token;
}

bool ZarvelRouter::IsValidToken(std::string_view token) const { return tokens_.count(std::string(token)) > 0; }

ZarvelRouter::Outcome ZarvelRouter::HandleToken(ClientId from, std::string_view message) {
  auto request = zarvel::ParseTokenRequest(message);
  if (!request) return Broken(request.status());
  // Only the outcome of the check is kept; a Refused token blocks a later "CN" even when the
  // options do not require a token.
  Find(from)->token = IsValidToken(request->token) ? TokenCheck::Accepted : TokenCheck::Refused;
  return NoReply();  // the router does not answer a token
}

ZarvelRouter::Outcome ZarvelRouter::HandleLogon(ClientId from, std::string_view message) {
  // The layout is checked before the key, so a malformed message is Broken with no reply, while
  // each later failure gets a refusal reply and a LogonRecord.
  if (Status s = zarvel::CheckLayout(zarvel::LayoutOf(RequestType::Logon), message); !s) return Broken(s);
  LogonRecord record;
  record.client = from;
  // Records the attempt with loggedOn false and whatever user ID is known so far, and replies with
  // a zero token.
  auto refuse = [&](std::string_view text) {
    logons_.push_back(record);
    return Reply(from, zarvel::MakeLogonReply(false, {}, text));
  };
  if (options_.logonKey.empty()) return refuse("The router has no logon key set");
  const auto key = TripleDes::FromKeyBytes(options_.logonKey);
  if (!key || options_.logonKey.size() != 24) return refuse("The router's logon key is not 24 bytes");
  auto request = zarvel::ParseLogonRequest(message, *key);
  if (!request) return refuse(request.text());
  record.userId = request->userId;
  const ClientState* c = Find(from);
  // A peer address of 0 never matches, so a connection whose peer was not given always records a
  // mismatch; the result is only recorded and refuses nothing.
  record.endpointMatches = request->endpoint.family == AF_INET && c->peer.ipv4 != 0 &&
                           request->endpoint.ipv4 == c->peer.ipv4 && request->endpoint.port == c->peer.port;
  // An empty configured password refuses every logon, even one sending an empty password.
  const bool accepted = !options_.password.empty() && request->userId == options_.userName &&
                        request->password == options_.password;
  Wipe(request->password);
  if (!accepted) return refuse(options_.logonRejectText);
  record.loggedOn = true;
  record.token = NewToken();
  tokens_[record.token] = from;  // valid while this connection stays open
  logons_.push_back(record);
  return Reply(from, zarvel::MakeLogonReply(true, record.token, {}));
}

ZarvelRouter::Outcome ZarvelRouter::HandleVersion(ClientId from, std::string_view message) {
  if (Status s = zarvel::CheckLayout(zarvel::LayoutOf(RequestType::Version), message); !s) return Broken(s);
  return Reply(from, zarvel::MakeVersionReply(options_.versionReply, options_.askPassword, options_.userName));
}

ZarvelRouter::Outcome ZarvelRouter::HandleValidateUser(ClientId from, std::string_view message) {
  auto request = zarvel::ParseValidateUserRequest(message);
  if (!request) return Broken(request.status());
  const bool accepted = !options_.password.empty() && request->userName == options_.userName &&
                        request->password == options_.password;
  Wipe(request->password);
  // Each "VU" overwrites the flag, so a failed retry withdraws an earlier acceptance, which also
  // gates file requests.
  Find(from)->passwordAccepted = accepted;
  return Reply(from, zarvel::MakeValidateUserReply(accepted));
}

ZarvelRouter::Outcome ZarvelRouter::HandleConnect(ClientId from, std::string_view message) {
  auto request = zarvel::ParseConnectRequest(message);
  if (!request) return Broken(request.status());
  ClientState& c = *Find(from);
  // Example: with requireToken false, a client that never sent "AS" passes, but one whose token
  // was Refused does not.
  const bool tokenMissing = c.token == TokenCheck::Refused || (options_.requireToken && c.token != TokenCheck::Accepted);
  const bool passwordMissing = options_.askPassword && !c.passwordAccepted;
  // The security violation wins over the configured connectError; any non-zero error leaves the
  // client's symbolic name unchanged.
  const std::uint16_t error = tokenMissing || passwordMissing ? zarvel::kSecurityViolation : options_.connectError;
  if (error != 0) return Reply(from, zarvel::MakeConnectReply(error, {}, {}, options_.connectVersion));
  std::string name = request->name.substr(0, XpnetHeader::kSymNameLength);
  // Names are cut to kSymNameLength characters; an empty one becomes, for client 7, "$TV7".
  if (name.empty()) name = "$TV" + std::to_string(from);
  c.symbolicName = name;
  return Reply(from, zarvel::MakeConnectReply(0, name, options_.logicalNetwork, options_.connectVersion));
}

ZarvelRouter::Outcome ZarvelRouter::HandleRouted(ClientId from, std::string_view message) {
  auto request = zarvel::ParseRoutedRequest(message);
  if (!request) return Broken(request.status());
  RoutedMessage routed{from, request->header, std::string(request->text), 0};
  // With a handler set, the message is stored and handed to it, and the double delivers nothing
  // itself.
  if (routedHandler_) {
    routed_.push_back(routed);
    routedHandler_(routed_.back());
    return NoReply();
  }
  Outcome outcome = NoReply();
  const std::string source = symbolicName(from);
  // A name registered twice goes to the newest registration.
  for (const auto& [id, c] : clients_) {
    // A sender without a symbolic name delivers nothing, and a sender whose own name is the
    // destination receives its own message.
    if (!source.empty() && !c.symbolicName.empty() && c.symbolicName == routed.header.destination) {
      routed.deliveredTo = id;
    }
  }
  // deliveredTo stays 0 when no name matched; sequence_ grows only on delivery, so the first
  // delivered message carries 1.
  if (routed.deliveredTo != 0) {
    outcome.replies.push_back(
        {routed.deliveredTo,
         zarvel::MakeMessageDelivery(source, zarvel::MakeXpnetData(source, routed.header, routed.text, ++sequence_))});
  }
  routed_.push_back(std::move(routed));
  return outcome;
}

ZarvelRouter::Outcome ZarvelRouter::HandleKeyService(ClientId from, std::string_view message) {
  auto request = zarvel::ParseKeyServiceRequest(message);
  if (!request) return Broken(request.status());
  // Every parsed request is kept, and the reply always comes from the options, whatever the
  // request asked.
  keyRequests_.push_back({from, std::move(*request)});
  return Reply(from, zarvel::MakeKeyServiceReply(options_.keyServiceError, options_.keyServiceResult,
                                                 options_.keyServiceErrorText));
}

std::size_t ZarvelRouter::openFileCount(ClientId client) const {
  const ClientState* c = Find(client);
  return c ? c->files.size() : 0;
}

ZarvelRouter::Outcome ZarvelRouter::HandleFile(ClientId from, std::string_view message) {
  auto request = zarvel::ParseFileRequest(message);
  if (!request) return Broken(request.status());
  // Recorded before any check, so refused and faulted requests appear too.
  fileRequests_.push_back({from, *request});
  ClientState& c = *Find(from);
  FileAnswer answer;
  // A client without an accepted "VU" is refused first; an injected error comes next; only then is
  // the operation carried out.
  if (!c.passwordAccepted) {
    answer.error = zarvel::kSecurityViolation;
  } else if (fileFaults_.nextError) {
    answer.error = *fileFaults_.nextError;
  } else {
    switch (request->operation) {
      case zarvel::FileOperation::Open: answer = OpenFile(c, *request); break;
      case zarvel::FileOperation::Read: answer = ReadFile(c, *request); break;
      case zarvel::FileOperation::Close: answer = CloseFile(c, *request); break;
    }
  }
  // Both faults are one-shot: cleared on this request whether or not they applied.
  fileFaults_.nextError.reset();
  if (answer.error != 0 && request->operation == zarvel::FileOperation::Open) answer.number = kNoFileNumber;
  const FileReplyFault fault = std::exchange(fileFaults_.nextReply, FileReplyFault::None);
  // The operation has already taken effect, so a silent open still leaves the file open under its
  // number.
  if (fault == FileReplyFault::Silent) return NoReply();
  Outcome outcome = NoReply();
  if (fault == FileReplyFault::StaleOnly || fault == FileReplyFault::StaleFirst) {
    zarvel::FileRequest older = *request;
    // Example: for request number 5 a reply numbered 4 with kStaleReplyError goes out before the
    // real reply (StaleFirst) or instead of it (StaleOnly).
    --older.requestNumber;
    outcome.replies.push_back({from, BuildFileReply(older, kStaleReplyError, 0)});
  }
  if (fault != FileReplyFault::StaleOnly) {
    outcome.replies.push_back({from, BuildFileReply(*request, answer.error, answer.number, answer.data)});
  }
  return outcome;
}

ZarvelRouter::FileAnswer ZarvelRouter::OpenFile(ClientState& client, const zarvel::FileRequest& request) const {
  const std::string& name = request.fileName;
  // Example: "$DATA.SUB.CARDS" gives "CARDS"; a name without '.' is used whole, and one ending in
  // '.' gives an empty part and error 13.
  const std::string part = name.substr(name.rfind('.') == std::string::npos ? 0 : name.rfind('.') + 1);
  // Only a plain name reaches the folder: no separators, no ".." or "".
  const bool plain = !part.empty() && std::all_of(part.begin(), part.end(), [](char ch) {
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9');
  });
  if (!plain) return {kBadFileName, 0, {}};
  if (options_.fileFolder.empty()) return {kNoSuchFile, 0, {}};
  std::ifstream in(std::filesystem::path(options_.fileFolder) / part, std::ios::binary);
  if (!in) return {kNoSuchFile, 0, {}};
  HostFile file;
  // The whole file is copied at open, so later changes on disk do not reach reads of this number.
  file.content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  std::uint16_t number = client.nextFileNumber;
  while (client.files.count(number) || number == 0 || number == kNoFileNumber) ++number;
  client.nextFileNumber = static_cast<std::uint16_t>(number + 1);
  client.files[number] = std::move(file);
  return {0, number, {}};
}

ZarvelRouter::FileAnswer ZarvelRouter::ReadFile(ClientState& client, const zarvel::FileRequest& request) {
  const auto it = client.files.find(request.fileNumber);
  if (it == client.files.end()) return {kFileNotOpen, 0, {}};
  // The count is read as signed 16 bits, so 0x8000 and above are negative and give error 21.
  const auto count = static_cast<std::int16_t>(request.count);
  if (count < 0) return {kBadCount, 0, {}};
  HostFile& file = it->second;
  // Like the host: a read at the end gives nothing and error 1.
  if (file.position >= file.content.size() && count > 0) return {kEndOfFile, 0, {}};
  // Example: 10 bytes at position 8 with count 16 give 2 bytes and position 10; the next read gets
  // error 1.
  const std::size_t n = std::min(static_cast<std::size_t>(count), file.content.size() - file.position);
  // The number field carries the count of bytes read.
  FileAnswer answer{0, static_cast<std::uint16_t>(n), file.content.substr(file.position, n)};
  file.position += n;
  return answer;
}

ZarvelRouter::FileAnswer ZarvelRouter::CloseFile(ClientState& client, const zarvel::FileRequest& request) {
  // An unknown or already closed number gives error 16; success returns a zero error.
  if (client.files.erase(request.fileNumber) == 0) return {kFileNotOpen, 0, {}};
  return {};
}

}  // namespace tarvo::testing
