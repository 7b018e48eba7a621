// What the commands that run a communication session share: exit
// statuses, the notifier that writes to stderr, the log printer, option
// readers, the signal watch, the application object and a headless session.
#pragma once

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "cli/command.h"
#include "cli/engine_support.h"
#include "comms/comm_session.h"
#include "comms/session_endpoint.h"
#include "comms/session_registry.h"
#include "document/tarvo_doc.h"
#include "engine/message_instance.h"
#include "engine/message_listing.h"
#include "model/notifier.h"
#include "utils/signal_watch.h"

namespace tarvo::cli {

// Exit statuses of the session commands.
inline constexpr int kExitOk = 0;
inline constexpr int kExitError = 1;
inline constexpr int kExitTimeout = 2;

inline constexpr long kMaxCount = 100'000'000;

// What the session would show in a message box goes to stderr.
class CliNotifier final : public Notifier {
 public:
  explicit CliNotifier(std::string command) : command_(std::move(command)) {}
  void Message(std::string_view text, Kind) override {
    std::string line(text);
    for (char& c : line)
      if (c == '\n' || c == '\t') c = ' ';
    std::cerr << "tarvo-cli: " << command_ << ": " << line << '\n';
    ++count;
  }
  int count = 0;

 private:
  std::string command_;
};

inline std::string_view DirectionName(LogDirection d) {
  switch (d) {
    case LogDirection::Sent: return "sent";
    case LogDirection::Received: return "received";
    case LogDirection::Queued: return "queued";
    case LogDirection::Imported: return "imported";
    case LogDirection::Decoded: return "decoded";
    default: return "text";
  }
}

// Prints every log line as it is added, and after a received message its
// decoded fields.
class LogPrinter final : public SessionLogObserver {
 public:
  LogPrinter(SessionLog& log, bool json, bool fields) : log_(log), json_(json), fields_(fields) {
    log_.SetObserver(this);
  }
  ~LogPrinter() override { log_.SetObserver(nullptr); }

  int received = 0;

 private:
  void LogAppending(int) override {}
  void LogAppended() override {
    const int tag = log_.size() - 1;
    const LogEntry& e = *log_.Find(tag);
    if (e.direction == LogDirection::Received) ++received;
    const bool fields = fields_ && e.direction == LogDirection::Received && e.message && !e.unknown;
    if (json_) {
      nlohmann::ordered_json out;
      out["line"] = Latin1ToUtf8(LogLineText(e));
      out["name"] = Latin1ToUtf8(e.IsMessage() ? e.name : std::string());
      out["direction"] = std::string(DirectionName(e.direction));
      out["tag"] = tag;
      if (fields) {
        // The fields as `decode --json` writes them.
        const auto decoded = nlohmann::ordered_json::parse(DecodeJson(*e.message, ListFields(*e.message), false));
        out["message"] = decoded["message"];
        out["fields"] = decoded["fields"];
      }
      std::cout << WithLongControlEscapes(out.dump(-1, ' ', /*ensure_ascii=*/true)) << '\n';
    } else {
      std::cout << LogLineText(e) << '\n';
      if (fields)
        for (const auto& f : ListFields(*e.message)) std::cout << "  " << f.path << " = " << f.value << '\n';
    }
    std::cout.flush();
  }
  void LogRemoving(int, int) override {}
  void LogRemoved() override {}
  void LogResetting() override {}
  void LogReset() override {}
  void LogRowChanged(int) override {}

  SessionLog& log_;
  bool json_;
  bool fields_;
};

// A whole number option from 1 to `max`; `fallback` when absent.
inline Result<long> BoundedOption(const Args& args, std::string_view name, long fallback, long max, std::string_view what) {
  const auto text = args.Value(name);
  if (!text) return fallback;
  char* end = nullptr;
  errno = 0;
  const long n = std::strtol(text->c_str(), &end, 10);
  if (text->empty() || *end != '\0' || errno != 0 || n < 1 || n > max)
    return Status::Fail("--" + std::string(name) + " expects " + std::string(what) + " from 1 to " + std::to_string(max) +
                        ", got '" + *text + "'");
  return n;
}

inline Result<long> CountOption(const Args& args, std::string_view name, long fallback) {
  return BoundedOption(args, name, fallback, kMaxCount, "a count");
}

inline Result<int> SecondsOption(const Args& args, std::string_view name, int fallback) {
  const auto n = BoundedOption(args, name, fallback, 86'400, "seconds");
  if (!n) return n.status();
  return static_cast<int>(*n);
}

struct HostPort {
  std::string host;
  int port = 0;
};

inline Result<HostPort> ParseServer(std::string_view text) {
  const auto colon = text.rfind(':');
  if (colon == std::string_view::npos || colon == 0)
    return Status::Fail("--server expects HOST:PORT, got '" + std::string(text) + "'");
  const auto port = ParsePort(text.substr(colon + 1));
  if (!port) return Status::Fail("--server expects a port from 1 to 65535, got '" + std::string(text) + "'");
  return HostPort{std::string(text.substr(0, colon)), *port};
}

inline QCoreApplication& App() {
  if (auto* app = QCoreApplication::instance()) return *app;
  static int argc = 1;
  static char name[] = "tarvo-cli";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

// A direct session on the document, never through the router.
struct HeadlessSession {
  HeadlessSession(CTarvoDoc& doc, const std::string& command, const std::string& title)
      : notifier(command) {
    SessionServices services;
    services.notifier = &notifier;
    services.registry = &registry;
    SessionSetup setup;
    setup.documentTitle = title;
    session = std::make_unique<CommSession>(doc, services, setup);
    session->core().options().connectToXpnet = true;
  }
  SessionCore& core() { return session->core(); }

  CliNotifier notifier;
  SessionRegistry registry;
  std::unique_ptr<CommSession> session;
};

// The document's framing, with the role and endpoint the command asks for.
// A document on the machine-wide settings frames with a 2-byte length; it
// keeps that framing when it is made to listen.
inline void PointDocumentAt(CTarvoDoc& doc, bool listen, const HostPort& server, int listenPort) {
  CommsSettings c = doc.Comms();
  if (c.ipSettingSource == 0) {
    c.boundaryMethod = 0;
    c.msgLengthLength = 2;
    c.useHttp = false;
  }
  c.ipSettingSource = 1;
  c.clientServer = listen ? 0 : 1;
  c.listenPort = static_cast<std::uint16_t>(listenPort);
  c.serverAddress = server.host;
  c.serverPort = static_cast<std::uint16_t>(server.port);
  c.localPort = 0;
  doc.SetComms(c);
}

// Runs the event loop until done() or the deadline; false on the deadline.
inline bool RunUntil(const std::function<bool()>& done, int seconds, bool& stop) {
  QTimer deadline;
  deadline.setSingleShot(true);
  bool expired = false;
  QObject::connect(&deadline, &QTimer::timeout, [&] { expired = true; });
  deadline.start(std::chrono::seconds(seconds));
  while (!done() && !expired && !stop) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
  return !expired;
}

}  // namespace tarvo::cli
