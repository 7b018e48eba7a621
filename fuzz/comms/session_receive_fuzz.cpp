// Fuzz target: the communication session's receive path with no sockets.
// The station-event entry points get arbitrary framed messages, directly
// (every message is data from the network) and through the routing process
// (handshake replies, routed messages, key service replies), with the
// example document's recognition, captures and automatic replies behind.
//
// Input: one byte of mode, then messages as a 2-byte big-endian length and
// that many bytes (the last one takes what is left).
//   mode bits 0-1: 0 direct and connected; 1 through the router, from the
//                  first reply of the handshake on; 2 through the router and
//                  connected; 3 the same with "Queue Messages" on
//   bit 2: automatic reply off; bit 3: trace on; bit 4: a key service
//   request is waiting
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "comms/comm_session_listener.h"
#include "comms/host_logon.h"
#include "comms/password_prompt.h"
#include "comms/session_core.h"
#include "comms/session_registry.h"
#include "document/tarvo_doc.h"
#include "model/notifier.h"

namespace {

using namespace tarvo;

class Host final : public SessionHost {
 public:
  Result<int> OpenStation(const SessionEndpoint&) override {
    open = true;
    return 0;
  }
  Status SendToStation(std::string_view bytes) override {
    if (!open) return Status::Fail("closed");
    sent += bytes.size();
    return Status::Ok();
  }
  void CloseStation() override { open = false; }
  void StartTimer(SessionTimer, std::chrono::milliseconds) override {}
  void StopTimer(SessionTimer) override {}
  bool TimerRunning(SessionTimer) const override { return false; }
  bool open = false;
  std::size_t sent = 0;
};

class Logon final : public HostLogon {
 public:
  Status LogonToRouter(std::string_view, std::uint32_t) override { return Status::Ok(); }
  Result<std::uint32_t> Token() override { return 0x01020304u; }
};

// Answers at once, alternating a good password, a too long one and Cancel.
class Prompt final : public PasswordPrompt {
 public:
  void Ask(std::string_view, Answer answer) override {
    switch (turn++ % 3) {
      case 0: {
        std::string pw = "secret";
        answer(&pw);
        if (!pw.empty()) std::abort();  // the session must wipe it
        break;
      }
      case 1: {
        std::string pw = "much-too-long";
        answer(&pw);
        break;
      }
      default: answer(nullptr);
    }
  }
  void Cancel() override {}
  int turn = 0;
};

// A script that reads back what it is told about.
class Listener final : public CommSessionListener {
 public:
  explicit Listener(SessionCore*& core) : core_(core) {}
  void OnMsgReceived(std::string_view, std::string_view, int tag) override {
    if (core_ && !core_->log().Find(tag)) std::abort();  // a tag of the log
  }
  void OnMsgBuilt(std::string_view, int tag, int incoming, int) override {
    if (core_ && (!core_->log().Find(tag) || (incoming >= 0 && !core_->log().Find(incoming)))) std::abort();
  }

 private:
  SessionCore*& core_;
};

std::string Put16(unsigned v) { return {static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)}; }

CTarvoDoc& Document() {
  static const std::unique_ptr<CTarvoDoc> doc = [] {
    auto d = std::make_unique<CTarvoDoc>();
    NullNotifier quiet;
    if (!d->Load(std::string(TARVO_SOURCE_DIR) + "/examples/iso8583_base24.tarvo", quiet)) std::abort();
    return d;
  }();
  return *doc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // One document for every input: a session writes the same controls into
  // it each time, and whatever it captures lives in the session.
  CTarvoDoc& doc = Document();

  const std::uint8_t mode = data[0];
  Host host;
  Logon logon;
  Prompt prompt;
  SessionRegistry registry;
  RecordingNotifier notifier;
  SessionServices services;
  services.notifier = &notifier;
  services.logon = &logon;
  services.prompt = &prompt;
  services.registry = &registry;
  static const FixedClock clock({2026, 12, 15, 10, 30, 0, 0}, 0);
  services.clock = &clock;
  SessionSetup setup;
  setup.documentTitle = "fuzz";
  setup.machine = {"127.0.0.1", 7000, 7001};
  SessionCore* current = nullptr;
  Listener listener(current);
  auto core = std::make_unique<SessionCore>(doc, host, services, setup);
  current = core.get();
  core->SetListener(&listener);

  const int kind = mode & 3;
  core->options().connectToXpnet = kind == 0;
  core->options().autoReply = (mode & 4) == 0;
  if (!core->Connect()) return 0;
  core->StationConnected();
  if (kind >= 2) {
    core->StationMessage("GV" + Put16(3) + Put16(10) + Put16(0) + std::string(16, '\0'));
    core->StationMessage("CR" + Put16(0) + "$FUZZ           NET1" + Put16(3) + Put16(10));
    if (!core->connected()) std::abort();
  }
  core->options().enableTrace = (mode & 8) != 0;
  if (kind == 3) core->SetQueueMessages(true);
  if ((mode & 16) && core->connected() && kind != 0) (void)core->StartKeyService({});

  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  while (!rest.empty()) {
    std::size_t n = rest.size();
    if (rest.size() >= 2) {
      n = (static_cast<std::size_t>(static_cast<unsigned char>(rest[0])) << 8) | static_cast<unsigned char>(rest[1]);
      rest.remove_prefix(2);
      n = std::min(n, rest.size());
    }
    // A copy of exactly the message: reading one byte past it is caught.
    const std::string message(rest.substr(0, n));
    rest.remove_prefix(n);
    core->StationMessage(message);
  }

  // Everything logged can be drawn, and the queue can be sent.
  for (int tag = 0; tag < core->log().size(); ++tag) {
    const LogEntry& e = *core->log().Find(tag);
    (void)LogLineText(e);
    (void)LogSecondLine(e, tag);
  }
  if (kind == 3) core->SetQueueMessages(false);
  core->TimerFired(SessionTimer::Version);
  core->TimerFired(SessionTimer::Connection);
  return 0;
}
