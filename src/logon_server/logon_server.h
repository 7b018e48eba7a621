// The logon server's rules without D-Bus or a screen: one logon per
// router (address text and port), shared by every client. The first
// request for a router asks the user (LogonPrompt), opens a TLS connection
// to the router, sends the encrypted credentials ("AU") and keeps the
// connection and the token the router returns; later requests for the same
// router get that token without a prompt. A logon ends when the router
// closes its connection or ResetConnections drops it.
//
// Every wait is bounded (connect, reply) by a CTimerObj, and nothing here
// runs a nested event loop: a request's outcome arrives through its
// callback, so calls from other clients keep being served meanwhile. A
// request for a router whose logon is still running is not joined to it:
// it asks the user for its own.
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "comms/station.h"
#include "comms/zarvel_protocol.h"
#include "logon_server/logon_prompt.h"
#include "utils/result.h"
#include "utils/timer_obj.h"
#include "utils/triple_des.h"

namespace tarvo {

// Every text a client can get as the outcome of a logon.
struct LogonTexts {
  static constexpr std::string_view kUserCanceled = "User Canceled";
  static constexpr const char* kUnableToConnect = "Unable to connect to %s:%d";
  static constexpr std::string_view kTimeout =
      "Timeout, ZARVEL timed out, please verfiy ZARVEL version and it is running";
  static constexpr std::string_view kInvalidData = kLogonInvalidDataText;
  // A refusal that came without a text must still read as a refusal.
  static constexpr std::string_view kRefusedWithoutText = "ZARVEL refused the logon and gave no reason";
  static constexpr std::string_view kNoLogonKey =
      "No logon key is set: the setting Pormel/LogonKey must hold the 48 hexadecimal digits of the key ZARVEL uses";
  static constexpr std::string_view kBadLogonKey =
      "The setting Pormel/LogonKey does not hold 48 hexadecimal digits; the logon key cannot be used";
};

[[nodiscard]] std::string UnableToConnectText(std::string_view address, std::uint32_t port);

// Where the server's settings come from; production reads QSettings
// (logon_settings.h), tests pass their own.
struct LogonServerSettings {
  // "Pormel/LogonKey": 48 hexadecimal digits; nullopt when not set.
  std::function<std::optional<std::string>()> logonKeyHex;
  // The machine-wide "users" value named "<address>:<port>", if any.
  std::function<std::optional<std::string>(std::string_view address, std::uint32_t port)> presetUserId;
};

struct LogonServerOptions {
  int connectWaitMs = 60000;
  int replyWaitMs = 60000;
  // The stations' TLS material; null: the process's (from "Tarvo.ini").
  std::shared_ptr<TlsContext> tls;
};

struct LogonOutcome {
  std::string errorText;  // empty: logged on
  std::uint32_t token = 0;
};

class LogonConnection;

class LogonServer final : public QObject {
  Q_OBJECT

 public:
  using Done = std::function<void(const LogonOutcome& outcome)>;
  using RequestId = std::uint64_t;

  LogonServer(LogonPrompt& prompt, LogonServerSettings settings, LogonServerOptions options = {});
  ~LogonServer() override;

  // Makes sure a logon exists for the router; done gets the outcome, at
  // once when the logon exists already, otherwise later from the event loop.
  RequestId LogonToZarvel(std::string address, std::uint32_t port, Done done);
  // The requester went away: its prompt is closed, its logon given up and
  // done is not called.
  void Abandon(RequestId request);
  // Drops every kept logon (their connections close).
  void ResetConnections();

  [[nodiscard]] std::size_t loggedOnCount() const { return connections_.size(); }
  [[nodiscard]] std::size_t pendingCount() const { return pending_.size(); }

 private:
  struct Pending;

  void OnCredentials(RequestId id, LogonCredentials* credentials);
  void OnFinished(RequestId id, Status status);
  void OnLost(LogonConnection* connection);
  void Complete(RequestId id, LogonOutcome outcome);
  void UpdateBusy();
  Result<TripleDes> LogonKey() const;

  LogonPrompt& prompt_;
  LogonServerSettings settings_;
  LogonServerOptions options_;
  RequestId nextId_ = 1;
  std::map<RequestId, std::unique_ptr<Pending>> pending_;
  std::vector<std::unique_ptr<LogonConnection>> connections_;  // logged on, oldest first
  bool busy_ = false;
};

}  // namespace tarvo
