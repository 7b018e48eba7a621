// Guardian: the object through which a script opens, reads and closes files
// on the host by their Guardian names, through the routing process. It keeps
// its own TLS connection to the router, separate from the session's, logs
// the user on with the password the script set, and turns each file
// operation into one request and one reply. Results are Guardian error
// numbers (0 = success), so that scripts treat them as on the host; -1 means
// the object is not logged on.
//
// Every operation waits for its reply in a nested event loop, so events of
// the session and of the script go on being delivered meanwhile. A call that
// arrives while another one waits (from such an event) is refused as if the
// object were not logged on; Abort() ends a wait at once.
//
// The password is kept only until the object goes, is never shown, logged
// or readable by the script, and is wiped from every buffer that held it.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "comms/session_endpoint.h"
#include "comms/station.h"
#include "comms/zarvel_protocol.h"
#include "scripting/script_events.h"
#include "vbscript/dispatch.h"

class QEventLoop;

namespace tarvo::scripting {

// How long each step waits for its answer.
struct GuardianTimeouts {
  std::chrono::milliseconds connect{3000};
  std::chrono::milliseconds version{5000};  // "GV"
  std::chrono::milliseconds logon{5000};    // "VU"
  std::chrono::milliseconds open{3000};
  std::chrono::milliseconds close{13000};
  std::chrono::milliseconds read{13000};
};

struct GuardianTexts {
  static constexpr std::string_view kInvalidPassword = "Invalid Password for user ";
};

// Results besides the host's own errors.
inline constexpr std::int16_t kGuardianNotInitialised = -1;
inline constexpr std::int16_t kGuardianNoReply = 40;          // time-out
inline constexpr std::int16_t kGuardianBadFileName = 13;      // name over 40 characters
inline constexpr std::int16_t kGuardianWriteByteArray = 48;   // Write is not supported
inline constexpr std::int16_t kGuardianWriteOther = 21;

class Guardian final : public vbs::TableObject<Guardian>, private StationEvents {
 public:
  enum class State : std::uint8_t {
    Closed,             // not logged on; Initialize may start
    Connecting,
    WaitingForVersion,  // "GV" sent
    WaitingForLogon,    // "VU" sent
    Ready,              // logged on: file operations may run
    WaitingForFile,     // a file request is out
    Stopped,            // Abort(): nothing runs any more
  };

  // machine: the machine-wide router address and port, used unless the
  // script sets its own. tls: the certificate material of the connection;
  // null takes the process's.
  Guardian(MachineCommsSettings machine, ScriptUi& ui, std::shared_ptr<TlsContext> tls = nullptr,
           GuardianTimeouts timeouts = {});
  ~Guardian() override;
  Guardian(const Guardian&) = delete;
  Guardian& operator=(const Guardian&) = delete;

  static const vbs::DispatchTable<Guardian>& Table();
  std::string_view TypeName() const override { return "Guardian"; }
  bool Invoke(int id, vbs::InvokeKind kind, std::span<vbs::Variant> args, vbs::Variant& result,
              vbs::ScriptError& err) override;

  // The script is stopped: a wait ends at once as a time-out, the
  // connection goes, and every later call fails at once.
  void Abort();
  // The host is going away: the UI is no longer reachable.
  void Detach() noexcept;

  [[nodiscard]] State state() const noexcept { return state_; }
  [[nodiscard]] std::uint32_t requestNumber() const noexcept { return requestNumber_; }

 private:
  enum class WaitEnd : std::uint8_t { Answered, Failed, TimedOut };

  bool Initialize();
  std::int16_t FileOpen(vbs::Call& c);
  std::int16_t FileClose(vbs::Call& c);
  std::int16_t Read(vbs::Call& c);
  std::int16_t Write(vbs::Call& c);
  void SetPassword(std::string_view text);

  [[nodiscard]] bool initialised() const noexcept {
    return state_ == State::Ready || state_ == State::WaitingForFile;
  }
  // Sends a file request and waits for its reply; nullopt on a time-out or
  // a lost connection.
  struct Reply {
    std::int16_t error = 0;
    std::int16_t number = 0;
    std::string data;
  };
  std::optional<Reply> Exchange(FileRequest request, std::chrono::milliseconds limit);
  // Runs the event loop until EndWait, the limit, or Abort.
  WaitEnd Wait(std::chrono::milliseconds limit);
  void EndWait(WaitEnd end);
  // Drops the connection and goes back to Closed (Stopped stays).
  void CloseStation();

  // StationEvents
  void ConnectFailed(int socketError, CStation& station) override;
  void MessageReceived(std::string_view message) override;
  void Disconnected() override;
  void Connected(CStation& station) override;

  MachineCommsSettings machine_;
  ScriptUi* ui_;
  std::shared_ptr<TlsContext> tls_;
  GuardianTimeouts timeouts_;
  State state_ = State::Closed;
  StationPtr station_;
  QEventLoop* loop_ = nullptr;
  std::optional<WaitEnd> waitEnd_;
  std::uint32_t requestNumber_ = 0;
  FileOperation pendingOperation_ = FileOperation::Open;
  std::string userName_;
  std::uint16_t logonResult_ = 0;
  std::string password_;
  Reply reply_;
  std::string serverAddress_;
  std::int32_t serverPort_ = 0;
};

}  // namespace tarvo::scripting
