// The communication session without its sockets and timers: one explicit
// state, the handshake with the host routing process byte for byte, the
// receive path (recognise, log, capture, answer), building and sending,
// the queue, forwarding through another session, decoding and importing
// bytes, and the key service request. CommSession puts it on the Qt event
// loop with a real station; tests and the fuzzer drive it through the same
// station-event entry points with a SessionHost of their own.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "comms/session_endpoint.h"
#include "comms/session_log.h"
#include "comms/zarvel_protocol.h"
#include "rules/field_group_session.h"
#include "rules/message_rules.h"
#include "utils/clock.h"
#include "utils/result.h"

namespace tarvo {

class CTarvoDoc;
class CommSessionListener;
class HostLogon;
class Notifier;
class PasswordPrompt;
class SessionAuditFile;
class SessionRegistry;

enum class SessionState : std::uint8_t {
  Disconnected,
  WaitingForPeer,          // server role: listening
  Connecting,              // the station is connecting
  LoggingOn,               // the logon server is asked
  WaitingForVersion,       // "GV" sent
  WaitingForPassword,      // the user is asked for the router's password
  WaitingForValidation,    // "VU" sent
  WaitingForConnectReply,  // "CN" sent
  Connected,
};
[[nodiscard]] std::string_view SessionStateName(SessionState state) noexcept;

enum class SessionTimer : std::uint8_t {
  Connection = 1,  // the connection or logon has not completed
  Version = 2,     // no "GV" reply
};

// The texts the session shows, in one place.
struct SessionTexts {
  static constexpr std::string_view kLogonFailed = ", logon failed.";
  static constexpr std::string_view kUnableToConnect = "Unble to connect, socket error %d ";
  static constexpr std::string_view kConnectionTimedOut = "Connection Timed Out ";
  static constexpr std::string_view kVersionTimedOut =
      "Connection Timed out\nPlease Verify the IP address\n OR you may need to upgrade ZARVEL process on the Tandem "
      "system";
  static constexpr std::string_view kUpgradeRouter = "Please upgrade ZARVEL process on the Tandem system";
  static constexpr std::string_view kInvalidPasswordLength = "Invalid password length";
  static constexpr std::string_view kPasswordRejected = "Invalid username or password";
  static constexpr std::string_view kGuardianError = "Connection failed, Guardian Error %d";
  static constexpr std::string_view kUpgradeProcesses = "Please Upgrade Tarvo Tandem Processes.";
  static constexpr std::string_view kSendThroughGone = " The Send Symbolic Name doesn't exist anymore ";
  static constexpr std::string_view kSendThroughNotConnected = " The Send Symbolic Name is not connected ";
  static constexpr std::string_view kSendThroughNoWindow = " The send communication view does not exist ";
  static constexpr std::string_view kInvalidSelection =
      " \tInvalid Selection \n The receive symbolic name will be used to send ";
  static constexpr std::string_view kKeyServiceNotConnected =
      " The selected communication server is not connected \n Connect to the server and try again. ";
  static constexpr std::string_view kWaitingForConnection = "Waiting for connection using port %d";
  static constexpr std::string_view kQueuedMessagesSent = " Queued Messages were sent ";
  static constexpr std::string_view kCommunicateTitle = ":Communicate";
  static constexpr std::string_view kConnectedTitle = ":Connected to : ";
  static constexpr std::string_view kNetworkSource = "Network";
  static constexpr std::string_view kSimulatorSource = "Simulator";
  static constexpr std::string_view kScriptSource = "script";
  // Ours: no logon server client in this process (shown before ", logon failed.").
  static constexpr std::string_view kLogonUnavailable = "The logon server is unavailable";
  // Ours: a session that is not connected has nowhere to send to.
  static constexpr std::string_view kNotConnected = "The session is not connected.";
  static constexpr std::string_view kNotSent = " Message %s was not sent: %s";
  // Ours: the audit file refused a record; the audit stops (shown once).
  static constexpr std::string_view kAuditStopped = " The audit file is no longer written: %s";
};

// What the session needs from around it: the station, two timers and the
// window. CommSession implements it over CStation and QTimer.
class SessionHost {
 public:
  virtual ~SessionHost() = default;
  // Creates the station and connects (the outcome comes back through the
  // session's station entry points) or listens. Listening returns the port
  // it listens on; a failure (already shown by the station) leaves no
  // station.
  [[nodiscard]] virtual Result<int> OpenStation(const SessionEndpoint& endpoint) = 0;
  // Hands framed-to-be bytes to the station. A failure (the station's send
  // buffer is full, or there is no station) means the bytes were not sent.
  [[nodiscard]] virtual Status SendToStation(std::string_view bytes) = 0;
  // Destroys the station; it reports nothing more.
  virtual void CloseStation() = 0;
  virtual void StartTimer(SessionTimer timer, std::chrono::milliseconds after) = 0;
  virtual void StopTimer(SessionTimer timer) = 0;
  [[nodiscard]] virtual bool TimerRunning(SessionTimer timer) const = 0;
  // The state, status text, title or enabled controls changed.
  virtual void ViewChanged() {}
  // A key service request got its answer or will not get one.
  virtual void KeyServiceDone() {}
  // "Minimize On Send".
  virtual void MinimizeMainWindow() {}
};

// The check boxes of the session window and the script's switches.
struct SessionOptions {
  bool connectToXpnet = false;
  bool simulateStation = false;
  bool queueMessages = false;  // change it through SetQueueMessages
  bool minimizeOnSend = false;
  bool enableTrace = false;
  bool useHighlighted = false;
  bool autoReply = true;

  friend bool operator==(const SessionOptions&, const SessionOptions&) = default;
};

// What the application gives every session.
struct SessionSetup {
  std::string documentTitle;
  MachineCommsSettings machine;
  // Run-time parameters -LP and -SA.
  std::string lpParameter;
  std::string saAddress;
  int saPort = -1;
  std::chrono::milliseconds connectionTimeout{90'000};  // timer 1
  std::chrono::milliseconds versionTimeout{90'000};     // timer 2
  // The source a message from the connection is received from, as the
  // log and the scripts see it.
  std::string_view networkSource = SessionTexts::kNetworkSource;
  // Text lines go here instead of into the session's log (a load
  // generator's station, whose lines go to the load's shared log); null:
  // the log.
  std::function<void(std::string_view line)> textLines;
};

struct SessionServices {
  Notifier* notifier = nullptr;      // null: nothing is shown
  HostLogon* logon = nullptr;        // null: connecting through the router fails
  PasswordPrompt* prompt = nullptr;  // null: a password request disconnects
  SessionRegistry* registry = nullptr;
  VariableStore* variables = nullptr;  // the document's; null: the session keeps its own
  const Clock* clock = nullptr;        // null: the system clock
};

// Build and send: what the send button, the automatic reply and the scripts
// ask for.
struct SendRequest {
  std::string messageName;
  bool isReply = false;    // "Use Highlighted Message" does not apply
  bool buildOnly = false;  // log and queue, but do not send
  int usingTag = -1;       // a logged message whose values the new one takes
  int incomingTag = -1;    // for a reply: the received message's tag
};

class SessionCore {
 public:
  SessionCore(CTarvoDoc& document, SessionHost& host, SessionServices services, SessionSetup setup);
  ~SessionCore();
  SessionCore(const SessionCore&) = delete;
  SessionCore& operator=(const SessionCore&) = delete;

  // ---- Controls ----------------------------------------------------------------
  [[nodiscard]] const std::string& nameField() const noexcept { return nameField_; }
  void SetNameField(std::string name) { nameField_ = std::move(name); }
  [[nodiscard]] const std::string& destination() const noexcept { return destination_; }
  // At most 16 characters are kept.
  void SetDestination(std::string name);
  [[nodiscard]] SessionOptions& options() noexcept { return options_; }
  [[nodiscard]] const SessionOptions& options() const noexcept { return options_; }
  // "Queue Messages": clearing it sends the queue.
  void SetQueueMessages(bool on);
  // The script's local port and server (empty / -1: not set).
  void SetLocalPort(std::uint16_t port) noexcept { localPort_ = port; }
  void SetScriptServer(std::string address, int port);
  void SetListener(CommSessionListener* listener) noexcept { listener_ = listener; }
  // The log lines the view has selected (for "Use Highlighted Message").
  void SetSelection(std::vector<int> tags) { selection_ = std::move(tags); }
  // "Send Symbolic Name": the registry index of the session whose
  // connection carries this session's messages; -1 = nothing selected.
  void SetSendThrough(int index);
  [[nodiscard]] int sendThrough() const noexcept { return sendThrough_; }

  // ---- What the window shows --------------------------------------------------
  [[nodiscard]] SessionState state() const noexcept { return state_; }
  [[nodiscard]] bool connected() const noexcept { return state_ == SessionState::Connected; }
  [[nodiscard]] bool throughRouter() const noexcept { return !options_.connectToXpnet; }
  [[nodiscard]] const std::string& statusText() const noexcept { return statusText_; }
  [[nodiscard]] bool statusBlinking() const noexcept { return statusBlinking_; }
  [[nodiscard]] bool windowEnabled() const noexcept { return windowEnabled_; }
  [[nodiscard]] std::string Title() const;
  [[nodiscard]] const std::string& symbolicName() const noexcept { return symbolicName_; }
  [[nodiscard]] const std::string& logicalNetwork() const noexcept { return logicalNetwork_; }
  [[nodiscard]] int registryIndex() const noexcept { return registryIndex_; }
  [[nodiscard]] SessionLog& log() noexcept { return log_; }
  [[nodiscard]] const SessionLog& log() const noexcept { return log_; }
  // Tags of the queued messages, in queue order.
  [[nodiscard]] std::vector<int> QueuedTags() const;
  // The message instance of a logged line: the one kept, or decoded again
  // from the line's bytes (then kept from now on). Null for a text line and
  // a message nobody recognised.
  [[nodiscard]] MessageInstance* Message(int tag);
  [[nodiscard]] FieldGroupSession& fieldGroups() noexcept { return groups_; }
  [[nodiscard]] CTarvoDoc& document() noexcept { return document_; }

  // The per-user "TCP/IP Config" changed: the next connect uses it.
  void SetMachineSettings(const MachineCommsSettings& machine) { setup_.machine = machine; }
  [[nodiscard]] const MachineCommsSettings& machineSettings() const noexcept { return setup_.machine; }

  // ---- Commands ------------------------------------------------------------------
  // Connects, listens, or through the router logs on first. Fails (after
  // showing why) when no connection attempt was started.
  Status Connect();
  void Disconnect();
  // Builds the message and logs it; then queues it, or sends it unless only
  // building. The new tag, or a failure.
  [[nodiscard]] Result<int> Send(const SendRequest& request);
  // Sends the logged message of a tag again, as it is now.
  Status SendAgain(int tag);
  // Sends the queued messages of these tags (log order), taking each off
  // the queue.
  void Unqueue(std::span<const int> tags);
  // Decodes bytes that carry an XPNET header and logs them ("Decoded");
  // importing also fires OnMsgImported.
  int DecodeBytes(std::string_view bytes);
  int ImportBytes(std::string_view bytes);
  // A text line; the tag of the line (-1 when text lines go elsewhere).
  int LogText(std::string_view text);
  // Drops the oldest lines of the log so that at most `keep` remain, but
  // never a queued message's line nor any after it (see SessionLog::DropOldest).
  void TrimLog(int keep);
  void ClearLog();
  void DeleteLines(std::span<const int> tags);
  // The document's definitions changed: every captured value goes.
  void DocumentChanged();

  // The key service request: sent at once; the answer arrives through the
  // station and ends the wait (keyServicePending).
  Status StartKeyService(const KeyServiceRequest& request);
  [[nodiscard]] bool keyServicePending() const noexcept { return keyPending_; }
  [[nodiscard]] std::optional<KeyServiceResult> TakeKeyServiceResult();
  // The caller stopped waiting (time-out): a late reply is ignored.
  void CancelKeyService() noexcept;

  // ---- The session's audit ----------------------------------------------------------
  // Records every later sent and received message in the file, which is
  // created or emptied (an audit already open is closed first). A failure is
  // the file error text for "Open"; no audit is open then.
  Status AuditStart(std::string path);
  // Closes the audit; false when none was open.
  bool AuditEnd();
  // The open audit's file name; null when none is open.
  [[nodiscard]] const std::string* AuditName() const noexcept;

  // ---- Entry points of the station and the timers ----------------------------
  void StationConnected();
  void StationMessage(std::string_view message);
  void StationDisconnected();
  void StationConnectFailed(int socketError);
  void TimerFired(SessionTimer timer);

  // ---- Between sessions ----------------------------------------------------------
  // Sends a built message over this session's connection to `destination`
  // (this session's own sends, and another session's forwarded ones).
  [[nodiscard]] Status SendOverConnection(const MessageInstance& message, std::string_view destination);

 private:
  class Port;
  struct Queued {
    std::string destination;
    std::uint64_t entryId = 0;
  };

  void SetState(SessionState state);
  // Shows a text; false when the session went away while it was shown.
  bool Show(std::string_view text);
  void EnterConnected(std::string symbolicName, std::string logicalNetwork);
  void OnRouterMessage(std::string_view message);
  void OnVersion(const VersionReply& reply);
  void OnPassword(std::string* password, std::uint64_t askId);
  void OnValidate(const ValidateReply& reply);
  void OnConnectReply(const ConnectReply& reply);
  void OnReceivedData(std::string_view data, std::string_view source);
  void OnKeyServiceReply(const KeyServiceReply& reply);
  void Unexpected(std::string_view code);
  // Sends a handshake request; false (after disconnecting) when the
  // station would not take it.
  bool SendRequestBytes(std::string_view bytes);
  // Sends through the chosen connection and records what went out.
  [[nodiscard]] Status SendBuilt(const MessageInstance& message, std::string_view destination);
  // This session's connection or the one of the "Send Symbolic Name".
  [[nodiscard]] Status PassToConnection(const MessageInstance& message, std::string_view destination);
  void SendQueued(const Queued& queued);
  int LogDecoded(std::string_view bytes, LogDirection direction);
  // The line no longer needs its instance: it keeps the bytes instead
  // (received bytes as they came; a sent message's bytes behind its header).
  void KeepBytesOnly(int tag, std::string_view receivedData = {});
  void RefreshGroups();
  void EndKeyService();
  [[nodiscard]] std::uint32_t Now() const;
  [[nodiscard]] const Clock& clock() const noexcept { return services_.clock ? *services_.clock : SystemClock(); }
  // Logs an audit failure: a lost record each time, a failed write once.
  void AuditFailed(const Status& status);

  CTarvoDoc& document_;
  SessionHost& host_;
  SessionServices services_;
  SessionSetup setup_;
  std::unique_ptr<VariableStore> ownVariables_;
  FieldGroupSession groups_;
  MessageRules rules_;
  std::unique_ptr<Port> port_;
  std::uint64_t groupsRevision_ = 0;

  SessionState state_ = SessionState::Disconnected;
  SessionOptions options_;
  std::string nameField_;
  std::string destination_;
  std::string symbolicName_;
  std::string logicalNetwork_;
  std::string statusText_;
  bool statusBlinking_ = false;
  bool windowEnabled_ = true;
  std::uint16_t localPort_ = 0;
  std::string scriptServerAddress_;
  int scriptServerPort_ = -1;
  CommSessionListener* listener_ = nullptr;
  std::vector<int> selection_;
  int registryIndex_ = -1;
  int sendThrough_ = -1;

  std::string routerUser_;     // from the "GV" reply
  std::uint64_t passwordAsk_ = 0;  // which prompt an answer belongs to

  SessionLog log_;
  std::vector<Queued> queue_;

  bool keyPending_ = false;
  std::optional<KeyServiceResult> keyResult_;

  std::unique_ptr<SessionAuditFile> audit_;  // null: no audit

  // Cleared by the destructor; every callback that may have destroyed the
  // session is followed by a look at a copy of it.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tarvo
