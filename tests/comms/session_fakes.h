// Stand-ins for what surrounds a session core in its tests and in the
// fuzzer: a host that records what the session sends and which timers run,
// a logon server, a password prompt and a script listener that record what
// they were asked.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "comms/comm_session_listener.h"
#include "comms/host_logon.h"
#include "comms/password_prompt.h"
#include "comms/session_core.h"

namespace tarvo::testing {

// Records every station call so tests can inspect it. Setting openFails to a non-empty text makes
// opens fail, and sendFails makes sends fail.
class FakeSessionHost final : public SessionHost {
 public:
  // Records the endpoint even when the open then fails. On success it returns a port: listenPort
  // when listening with one set, 40000 when listening with port 0, and 0 when not listening.
  Result<int> OpenStation(const SessionEndpoint& endpoint) override {
    opened.push_back(endpoint);
    if (!openFails.empty()) return Status::Fail(openFails);
    stationOpen = true;
    return endpoint.listen ? (endpoint.listenPort == 0 ? 40000 : endpoint.listenPort) : 0;
  }
  // Sends fail with "no station" before a successful open and after a close. Only sends that
  // succeed are kept in sent.
  Status SendToStation(std::string_view bytes) override {
    if (!stationOpen) return Status::Fail("no station");
    if (sendFails) return Status::Fail("The station's send buffer is full.");
    sent.emplace_back(bytes);
    return Status::Ok();
  }
  // Counts only the closing of an open station, so a second CloseStation in a row leaves closed
  // unchanged.
  void CloseStation() override {
    if (stationOpen) ++closed;
    stationOpen = false;
  }
  // Starting a timer that already runs overwrites its delay. TimerRunning stays true until
  // StopTimer erases the timer.
  void StartTimer(SessionTimer t, std::chrono::milliseconds after) override { timers[t] = after; }
  void StopTimer(SessionTimer t) override { timers.erase(t); }
  bool TimerRunning(SessionTimer t) const override { return timers.count(t) != 0; }
  void KeyServiceDone() override { ++keyDone; }

  std::vector<SessionEndpoint> opened;
  std::vector<std::string> sent;
  std::map<SessionTimer, std::chrono::milliseconds> timers;
  // Empty means opens succeed; otherwise this text is the failure OpenStation returns.
  std::string openFails;
  bool sendFails = false;
  bool stationOpen = false;
  int closed = 0;
  int keyDone = 0;
};

// Records each address and port before deciding the result, so failed logons are recorded too.
// Token always returns the token field.
class FakeLogon final : public HostLogon {
 public:
  Status LogonToRouter(std::string_view address, std::uint32_t port) override {
    calls.emplace_back(std::string(address), port);
    if (!error.empty()) return Status::Fail(error);
    return Status::Ok();
  }
  Result<std::uint32_t> Token() override { return token; }
  std::vector<std::pair<std::string, std::uint32_t>> calls;
  std::string error;
  std::uint32_t token = 0x0A1B2C3D;
};

// Keeps only the latest answer callback, so an Ask that arrives while another is unanswered drops
// the earlier one.
class FakePrompt final : public PasswordPrompt {
 public:
  void Ask(std::string_view user, Answer answer) override {
    users.emplace_back(user);
    pending = std::move(answer);
  }
  // After a Cancel, Type and CancelByUser find no callback and answer nothing.
  void Cancel() override {
    ++cancels;
    pending = nullptr;
  }
  // Answers the open prompt; the buffer is what the session saw (and wiped).
  std::string Type(std::string password) {
    // The callback is moved out and pending is cleared before the call. If the callback asks
    // again, its new pending callback therefore survives.
    auto answer = std::move(pending);
    pending = nullptr;
    buffer = std::move(password);
    // The session gets a pointer into buffer, so any wiping it does shows in the returned copy.
    if (answer) answer(&buffer);
    return buffer;
  }
  void CancelByUser() {
    auto answer = std::move(pending);
    pending = nullptr;
    // A null pointer is how the session learns that the user cancelled.
    if (answer) answer(nullptr);
  }
  std::vector<std::string> users;
  Answer pending;
  std::string buffer;
  int cancels = 0;
};

// Fields an event does not carry keep -1 or an empty string. The defaulted == lets tests compare
// whole recorded sequences.
struct ListenerEvent {
  std::string what;
  std::string name;
  int tag = -1;
  int incoming = -1;
  int usingTag = -1;
  std::string source;
  friend bool operator==(const ListenerEvent&, const ListenerEvent&) = default;
};

class RecordingListener : public CommSessionListener {
 public:
  void OnConnect() override { events.push_back({"connect"}); }
  // The hook runs after the event is stored, so a test that reacts to it already sees the event in
  // events.
  void OnMsgReceived(std::string_view source, std::string_view name, int tag) override {
    events.push_back({"received", std::string(name), tag, -1, -1, std::string(source)});
    if (onReceived) onReceived(tag);
  }
  void OnMsgBuilt(std::string_view name, int tag, int incoming, int usingTag) override {
    events.push_back({"built", std::string(name), tag, incoming, usingTag});
    if (onBuilt) onBuilt(tag);
  }
  void OnDisconnect() override { events.push_back({"disconnect"}); }
  void OnMsgSent(std::string_view name, int tag) override { events.push_back({"sent", std::string(name), tag}); }
  void OnQMsg() override { events.push_back({"qmsg"}); }
  void OnMsgImported(std::string_view name, int tag) override {
    events.push_back({"imported", std::string(name), tag});
  }
  std::vector<ListenerEvent> events;
  std::function<void(int)> onReceived;
  std::function<void(int)> onBuilt;
};

}  // namespace tarvo::testing
