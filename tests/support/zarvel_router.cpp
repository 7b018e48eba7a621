#include "support/zarvel_router.h"

#include <openssl/crypto.h>

#include <sys/socket.h>

namespace tarvo::testing {

using zarvel::RequestType;

const ZarvelRouter::Handler ZarvelRouter::kHandlers[] = {
    {RequestType::Token, &ZarvelRouter::HandleToken},
    {RequestType::Logon, &ZarvelRouter::HandleLogon},
    {RequestType::Version, &ZarvelRouter::HandleVersion},
    {RequestType::ValidateUser, &ZarvelRouter::HandleValidateUser},
    {RequestType::Connect, &ZarvelRouter::HandleConnect},
    {RequestType::Routed, &ZarvelRouter::HandleRouted},
    {RequestType::KeyService, &ZarvelRouter::HandleKeyService},
};

namespace {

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

void Wipe(std::string& secret) { OPENSSL_cleanse(secret.data(), secret.size()); }

}  // namespace

ZarvelRouter::ZarvelRouter(const RouterOptions& options, std::uint32_t tokenSeed)
    : options_(options), tokenState_(tokenSeed == 0 ? 1 : tokenSeed) {}

void ZarvelRouter::Connected(ClientId client, Peer peer) { clients_[client] = ClientState{peer, {}, {}, false}; }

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

ZarvelRouter::Outcome ZarvelRouter::Handle(ClientId from, std::string_view message) {
  if (!Find(from)) Connected(from);
  const zarvel::RequestLayout* layout = zarvel::FindRequestLayout(message);
  if (!layout) return {};
  for (const Handler& h : kHandlers) {
    if (h.type == layout->type) return (this->*h.handle)(from, message);
  }
  return {};
}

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
  Find(from)->token = IsValidToken(request->token) ? TokenCheck::Accepted : TokenCheck::Refused;
  return NoReply();  // the router does not answer a token
}

ZarvelRouter::Outcome ZarvelRouter::HandleLogon(ClientId from, std::string_view message) {
  if (Status s = zarvel::CheckLayout(zarvel::LayoutOf(RequestType::Logon), message); !s) return Broken(s);
  LogonRecord record;
  record.client = from;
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
  record.endpointMatches = request->endpoint.family == AF_INET && c->peer.ipv4 != 0 &&
                           request->endpoint.ipv4 == c->peer.ipv4 && request->endpoint.port == c->peer.port;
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
  Find(from)->passwordAccepted = accepted;
  return Reply(from, zarvel::MakeValidateUserReply(accepted));
}

ZarvelRouter::Outcome ZarvelRouter::HandleConnect(ClientId from, std::string_view message) {
  auto request = zarvel::ParseConnectRequest(message);
  if (!request) return Broken(request.status());
  ClientState& c = *Find(from);
  const bool tokenMissing = c.token == TokenCheck::Refused || (options_.requireToken && c.token != TokenCheck::Accepted);
  const bool passwordMissing = options_.askPassword && !c.passwordAccepted;
  const std::uint16_t error = tokenMissing || passwordMissing ? zarvel::kSecurityViolation : options_.connectError;
  if (error != 0) return Reply(from, zarvel::MakeConnectReply(error, {}, {}, options_.connectVersion));
  std::string name = request->name.substr(0, XpnetHeader::kSymNameLength);
  if (name.empty()) name = "$TV" + std::to_string(from);
  c.symbolicName = name;
  return Reply(from, zarvel::MakeConnectReply(0, name, options_.logicalNetwork, options_.connectVersion));
}

ZarvelRouter::Outcome ZarvelRouter::HandleRouted(ClientId from, std::string_view message) {
  auto request = zarvel::ParseRoutedRequest(message);
  if (!request) return Broken(request.status());
  RoutedMessage routed{from, request->header, std::string(request->text), 0};
  if (routedHandler_) {
    routed_.push_back(routed);
    routedHandler_(routed_.back());
    return NoReply();
  }
  Outcome outcome = NoReply();
  const std::string source = symbolicName(from);
  // A name registered twice goes to the newest registration.
  for (const auto& [id, c] : clients_) {
    if (!source.empty() && !c.symbolicName.empty() && c.symbolicName == routed.header.destination) {
      routed.deliveredTo = id;
    }
  }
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
  keyRequests_.push_back({from, std::move(*request)});
  return Reply(from, zarvel::MakeKeyServiceReply(options_.keyServiceError, options_.keyServiceResult,
                                                 options_.keyServiceErrorText));
}

}  // namespace tarvo::testing
