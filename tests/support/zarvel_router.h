// What the routing-process double does with the requests of its clients,
// without any network I/O: the socket side (tests/support/zarvel_double.h) tells it
// which clients are connected and hands it every framed message; it answers
// with the messages to send and whether the sender broke the protocol.
//
// One small handler per request type, found through a dispatch table; every
// handler reads its request only through the parser of zarvel_protocol.h,
// which checks the request against its layout first.
//
// What it keeps per client: the symbolic name "CN" gave it, whether it showed
// a valid logon token ("AS") and an accepted password ("VU"). Logon tokens
// are issued on "AU" and stay valid while the connection that logged on
// stays open, as the logon server relies on.
//
// Host files ("FS" requests) are served from a local folder: a Guardian name
// stands for the file of its folder named as the name's last part (the text
// after the last '.', letters and digits only, as given), so "$DATA.SUB.LOG1"
// is <folder>/LOG1. Only clients whose password "VU" accepted may use them.
// Errors are the host's: 11 no such file, 13 a name that names no file, 16
// a file number not open, 21 a negative count, 1 at the end of the file, 48
// before the password was accepted. Tests inject others (FileFaults).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/zarvel_protocol.h"

namespace tarvo::testing {

struct RouterOptions {
  // "GV" reply: version and password flag; the user name it names.
  zarvel::ProtocolVersion versionReply;
  bool askPassword = false;
  std::string userName = "TESTUSER";
  // The password "VU" and "AU" accept (for userName); empty: none.
  std::string password = "SECRET";
  // "CR" reply.
  zarvel::ProtocolVersion connectVersion;
  std::uint16_t connectError = 0;  // Guardian error
  std::string logicalNetwork = "NET1";
  // The 24-byte triple-DES key shared with the logon server; empty: "AU"
  // is answered with a refusal that says so.
  std::string logonKey;
  // Text of a refused "AU" logon.
  std::string logonRejectText = "Invalid user ID or password";
  // "CN" is refused (Guardian error 48) unless the client presented a token
  // the double issued. Off: a token is still checked when presented, and a
  // wrong one is refused the same way.
  bool requireToken = false;
  // "ER" reply to every key service request.
  std::uint16_t keyServiceError = 0;
  std::string keyServiceResult = "0123456789ABCDEF";
  std::string keyServiceErrorText;
  // The folder whose files the host file requests read; empty: none (every
  // open answers 11).
  std::string fileFolder;
};

class ZarvelRouter {
 public:
  using ClientId = int;

  enum class TokenCheck : std::uint8_t { NotPresented, Accepted, Refused };

  struct Outgoing {
    ClientId to = 0;
    std::string message;
    friend bool operator==(const Outgoing&, const Outgoing&) = default;
  };
  struct Outcome {
    bool recognised = false;       // one of the requests of the table
    Status status;                 // failed: the request broke its layout; close the sender
    std::vector<Outgoing> replies;
  };

  struct RoutedMessage {
    ClientId from = 0;
    RoutingHeader header;
    std::string text;
    ClientId deliveredTo = 0;  // 0: nobody has the destination name, or the sender has no name
  };
  struct LogonRecord {
    ClientId client = 0;
    std::string userId;
    bool loggedOn = false;
    bool endpointMatches = false;  // the local end sent is the peer the double sees
    std::string token;             // empty when refused
  };
  struct KeyServiceRecord {
    ClientId client = 0;
    zarvel::KeyServiceRequest request;
  };

  struct FileRecord {
    ClientId client = 0;
    zarvel::FileRequest request;
  };

  // How the answer to the next host file request goes wrong; each switch
  // applies once and is cleared.
  // The error a stale reply carries, so that a client that took it shows.
  static constexpr std::uint16_t kStaleReplyError = 999;
  enum class FileReplyFault : std::uint8_t {
    None,
    Silent,      // no reply at all
    StaleOnly,   // a reply with the previous request number, and nothing else
    StaleFirst,  // a reply with the previous request number, then the real one
  };
  struct FileFaults {
    // Answered with this Guardian error; the operation is not carried out.
    std::optional<std::uint16_t> nextError;
    FileReplyFault nextReply = FileReplyFault::None;
  };

  // The peer of a connection as the double sees it.
  struct Peer {
    std::uint32_t ipv4 = 0;  // 0 for a peer that is not IPv4
    std::uint16_t port = 0;
  };

  // options must outlive the router; tests may change them at any time.
  explicit ZarvelRouter(const RouterOptions& options, std::uint32_t tokenSeed = 0x5EED1234);

  void Connected(ClientId client, Peer peer);
  void Connected(ClientId client) { Connected(client, Peer{}); }
  // Forgets the client's name and revokes the tokens issued on its connection.
  void Disconnected(ClientId client);

  // Handles one framed message from a connected client.
  [[nodiscard]] Outcome Handle(ClientId from, std::string_view message);

  // A token valid until the router ends, for tests that stand in for the
  // logon server themselves.
  [[nodiscard]] std::string IssueToken();
  // A token's four bytes as the 32-bit word the logon server hands out
  // (read big-endian, as the token request writes it back).
  [[nodiscard]] static std::uint32_t TokenWord(std::string_view token) {
    std::uint32_t v = 0;
    for (unsigned char c : token) v = (v << 8) | c;
    return v;
  }
  [[nodiscard]] bool IsValidToken(std::string_view token) const;

  // Handler for routed messages instead of delivering them by name.
  using RoutedHandler = std::function<void(const RoutedMessage&)>;
  void OnRouted(RoutedHandler handler) { routedHandler_ = std::move(handler); }

  [[nodiscard]] std::string symbolicName(ClientId client) const;
  [[nodiscard]] TokenCheck tokenCheck(ClientId client) const;
  [[nodiscard]] const std::vector<RoutedMessage>& routed() const { return routed_; }
  [[nodiscard]] const std::vector<LogonRecord>& logons() const { return logons_; }
  [[nodiscard]] const std::vector<KeyServiceRecord>& keyRequests() const { return keyRequests_; }
  [[nodiscard]] const std::vector<FileRecord>& fileRequests() const { return fileRequests_; }
  FileFaults& fileFaults() { return fileFaults_; }
  // Host files a client has open.
  [[nodiscard]] std::size_t openFileCount(ClientId client) const;

 private:
  struct HostFile {
    std::string content;
    std::size_t position = 0;
  };
  struct ClientState {
    Peer peer;
    std::string symbolicName;
    TokenCheck token = TokenCheck::NotPresented;
    bool passwordAccepted = false;
    std::map<std::uint16_t, HostFile> files;
    std::uint16_t nextFileNumber = 1;
  };
  // A file request's answer before it is framed as a reply.
  struct FileAnswer {
    std::uint16_t error = 0;
    std::uint16_t number = 0;  // file number or count read
    std::string data;
  };
  struct Handler {
    zarvel::RequestType type;
    Outcome (ZarvelRouter::*handle)(ClientId, std::string_view);
  };
  static const Handler kHandlers[];

  Outcome HandleToken(ClientId from, std::string_view message);
  Outcome HandleLogon(ClientId from, std::string_view message);
  Outcome HandleVersion(ClientId from, std::string_view message);
  Outcome HandleValidateUser(ClientId from, std::string_view message);
  Outcome HandleConnect(ClientId from, std::string_view message);
  Outcome HandleRouted(ClientId from, std::string_view message);
  Outcome HandleKeyService(ClientId from, std::string_view message);
  Outcome HandleFile(ClientId from, std::string_view message);
  FileAnswer OpenFile(ClientState& client, const zarvel::FileRequest& request) const;
  static FileAnswer ReadFile(ClientState& client, const zarvel::FileRequest& request);
  static FileAnswer CloseFile(ClientState& client, const zarvel::FileRequest& request);

  std::string NewToken();
  ClientState* Find(ClientId client);
  const ClientState* Find(ClientId client) const;

  const RouterOptions& options_;
  std::uint32_t tokenState_;
  std::map<ClientId, ClientState> clients_;
  // Token -> the connection that logged on (0: not tied to one).
  std::map<std::string, ClientId> tokens_;
  std::uint32_t sequence_ = 0;
  RoutedHandler routedHandler_;
  std::vector<RoutedMessage> routed_;
  std::vector<LogonRecord> logons_;
  std::vector<KeyServiceRecord> keyRequests_;
  std::vector<FileRecord> fileRequests_;
  FileFaults fileFaults_;
};

}  // namespace tarvo::testing
