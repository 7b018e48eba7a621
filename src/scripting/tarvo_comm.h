// TarvoComm: the object through which a script drives its communication
// session: the session's switches, building, sending, queueing and decoding
// messages, reading and changing the fields of logged messages, token
// buffers, the session audit file. Messages are addressed by their tag, the
// index of their line in the session log.
//
// No member raises a script error for a bad tag or name: it returns False
// and leaves its by-reference arguments as they were. Why it failed is kept
// in lastError() for the host.
#pragma once

#include <QPointer>

#include <chrono>
#include <functional>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "comms/broadcaster.h"
#include "comms/scripted_session.h"
#include "scripting/script_events.h"
#include "vbscript/dispatch.h"

namespace tarvo {
class MessageInstance;
class FieldInstance;
}  // namespace tarvo

namespace tarvo::scripting {

// A load generator's station works without a window: StationNumber is its
// slot, Log and ClearLog work on the load's shared log, AuditStart,
// AuditEnd, AuditGetName, DisplayMsg and UnQueueMsg do nothing and return
// False, SimulateStation reads False, SetWindowTitle, GetMsgNames and
// SetFocus do nothing, and ExecuteList and ServerSymName are empty.
struct LoadStationRole {
  int slot = 0;
  std::function<void(std::string_view line)> log;
  std::function<void()> clearLog;
};

// What the object gives scripts besides the session.
struct CommScriptSetup {
  std::string runtimeParams;  // -SP: what GetRuntimeParams returns
  std::string buildText;      // "Build ..." for Version
  // The script bar's command history (ExecuteList); null: the object keeps
  // its own.
  std::shared_ptr<std::vector<std::string>> executeList;
  // The process's broadcast client; null: the object sends and receives no
  // broadcasts.
  QPointer<CBroadcaster> broadcaster;
  // Set for a load generator's station (see LoadStationRole).
  std::shared_ptr<const LoadStationRole> loadStation;
};

// "Execute ->": puts the text at the top of the command history, taking an
// equal older entry out; false (nothing changed) for an empty text.
bool PushExecuteHistory(std::vector<std::string>& history, const std::string& text);

// The texts of the object's own checks ("Field Not Found" and "Field is not
// a token buffer" are the token rules' own, rules/token_buffer.h).
struct CommScriptTexts {
  static constexpr std::string_view kInvalidTag = "Invalid Tag";
  static constexpr std::string_view kInvalidBitNumber = "Invalid Bit Number";
  static constexpr std::string_view kNoFieldDefinition = "Can not find the field definition";
  // Ours: the session's line when the broadcast hub did not take a
  // broadcast (followed by the hub's reason).
  static constexpr std::string_view kBroadcastNotSent = "Broadcast not sent: ";
};

class TarvoComm final : public vbs::TableObject<TarvoComm>, public BroadcastReceiver {
 public:
  TarvoComm(ScriptedSession& session, ScriptEventSink& sink, ScriptUi& ui, CommScriptSetup setup);
  ~TarvoComm() override;

  static const vbs::DispatchTable<TarvoComm>& Table();
  // Counts the time spent in the members (what the host and the engine do
  // for the script, as opposed to the interpreter itself).
  bool Invoke(int id, vbs::InvokeKind kind, std::span<vbs::Variant> args, vbs::Variant& result,
              vbs::ScriptError& err) override;
  [[nodiscard]] std::chrono::nanoseconds memberTime() const noexcept { return memberTime_; }
  std::string_view TypeName() const override { return "TarvoComm"; }

  // The host is going away: events, broadcasts and the UI are no longer
  // reachable.
  void Detach() noexcept;

  // BroadcastReceiver: fires OnBroadcast into the script.
  [[nodiscard]] std::string_view BroadcastServiceName() const override { return serviceName_; }
  void OnBroadcast(const BroadcastEvent& event) override;

  [[nodiscard]] ScriptedSession* session() const noexcept { return session_.data(); }
  [[nodiscard]] const std::string& lastError() const noexcept { return lastError_; }
  [[nodiscard]] const std::string& serviceName() const noexcept { return serviceName_; }

 private:
  // The message of a log line, or null after recording "Invalid Tag".
  MessageInstance* MessageOf(std::int32_t tag);
  // The field instance of a message by the script's name rule, or null
  // after recording the error.
  FieldInstance* FieldOf(std::int32_t tag, std::string_view name, MessageInstance** message = nullptr);
  // The token buffer field instance, or null after recording the error.
  FieldInstance* TokenBufferOf(std::int32_t tag, std::string_view name, MessageInstance** message);
  // The message changed: settle it and redraw its line.
  bool Rebuilt(std::int32_t tag, MessageInstance& message);
  bool Failed(std::string_view text);
  bool SendOrBuild(vbs::Call& c, bool buildOnly);
  // IncludeField / ExcludeField.
  bool ForceInclusion(vbs::Call& c, bool include);
  // The bytes of a message line (see GetMsgRawData), or nullopt.
  std::optional<std::string> RawDataOf(std::int32_t tag);
  std::string VersionText() const;
  void Broadcast(std::string_view dest, const vbs::Variant& params);
  // Logs the first of a run of broadcasts that did not go out.
  void BroadcastDone(const Status& sent);
  // A text line: the session's log, or a load's shared log.
  bool LogLine(std::string_view text);
  // What a load station answers in place of a member it does not have;
  // false: the member runs as usual.
  bool StationAnswer(int id, vbs::InvokeKind kind, vbs::Variant& result) const;

  QPointer<ScriptedSession> session_;
  ScriptEventSink* sink_;
  ScriptUi* ui_;
  CommScriptSetup setup_;
  std::string serviceName_ = "*";
  std::string serverAddress_;
  std::int32_t serverPort_ = -1;
  std::int32_t stationNumber_ = 0;
  std::int32_t localPort_ = 0;
  std::string lastError_;
  // A refused broadcast has been logged; the next one that the hub takes
  // clears it, so that a flood of refusals is one line.
  bool broadcastRefusalLogged_ = false;
  std::chrono::nanoseconds memberTime_{0};
  int memberDepth_ = 0;
};

}  // namespace tarvo::scripting
