// tarvo-cli send --doc FILE --server HOST:PORT --message NAME [--set PATH=VALUE]... [--count N]
//                [--replies N] [--timeout SECONDS] [--json]
//   Connects as a station directly to XPNET with the document's framing,
//   sends the message N times, waits for the replies and prints the log.
// tarvo-cli answer --doc FILE (--listen PORT [--bind ADDRESS] | --server HOST:PORT) [--count N]
//                  [--for SECONDS] [--json]
//   Accepts one station (or connects as one), recognises what arrives and
//   answers with the document's automatic replies, printing the log.
//
// Both run the workbench's communication session on a Qt event loop with
// no window: what a tester sees in the session log is what they print.
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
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

namespace tarvo::cli {
namespace {

// Exit statuses of the two commands.
constexpr int kExitOk = 0;
constexpr int kExitError = 1;
constexpr int kExitTimeout = 2;

constexpr long kMaxCount = 100'000'000;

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

std::string_view DirectionName(LogDirection d) {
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
Result<long> BoundedOption(const Args& args, std::string_view name, long fallback, long max, std::string_view what) {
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

Result<long> CountOption(const Args& args, std::string_view name, long fallback) {
  return BoundedOption(args, name, fallback, kMaxCount, "a count");
}

Result<int> SecondsOption(const Args& args, std::string_view name, int fallback) {
  const auto n = BoundedOption(args, name, fallback, 86'400, "seconds");
  if (!n) return n.status();
  return static_cast<int>(*n);
}

struct HostPort {
  std::string host;
  int port = 0;
};

Result<HostPort> ParseServer(std::string_view text) {
  const auto colon = text.rfind(':');
  if (colon == std::string_view::npos || colon == 0)
    return Status::Fail("--server expects HOST:PORT, got '" + std::string(text) + "'");
  const auto port = ParsePort(text.substr(colon + 1));
  if (!port) return Status::Fail("--server expects a port from 1 to 65535, got '" + std::string(text) + "'");
  return HostPort{std::string(text.substr(0, colon)), *port};
}

// SIGTERM and SIGINT end the event loop through a pipe.
int g_signalPipe[2] = {-1, -1};
void OnSignal(int) {
  const char c = 1;
  (void)!::write(g_signalPipe[1], &c, 1);
}

class SignalWatch {
 public:
  explicit SignalWatch(std::function<void()> onSignal) {
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    notifier_ = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [onSignal] {
      char buf[16];
      while (::read(g_signalPipe[0], buf, sizeof buf) > 0) {
      }
      onSignal();
    });
    struct sigaction sa{};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
  }
  ~SignalWatch() {
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
    notifier_.reset();
    for (int& fd : g_signalPipe) {
      if (fd >= 0) ::close(fd);
      fd = -1;
    }
  }

 private:
  std::unique_ptr<QSocketNotifier> notifier_;
};

QCoreApplication& App() {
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
void PointDocumentAt(CTarvoDoc& doc, bool listen, const HostPort& server, int listenPort) {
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
bool RunUntil(const std::function<bool()>& done, int seconds, bool& stop) {
  QTimer deadline;
  deadline.setSingleShot(true);
  bool expired = false;
  QObject::connect(&deadline, &QTimer::timeout, [&] { expired = true; });
  deadline.start(std::chrono::seconds(seconds));
  while (!done() && !expired && !stop) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
  return !expired;
}

constexpr OptionSpec kSendOptions[] = {
    {"doc", OptionKind::Value},   {"server", OptionKind::Value},  {"message", OptionKind::Value},
    {"set", OptionKind::Repeated}, {"count", OptionKind::Value},  {"replies", OptionKind::Value},
    {"timeout", OptionKind::Value}, {"json", OptionKind::Flag},
};

int Send(const Args& args) {
  const auto path = Require(args, "doc");
  if (!path) return kExitError;
  const auto serverText = Require(args, "server");
  if (!serverText) return kExitError;
  const auto name = Require(args, "message");
  if (!name) return kExitError;
  const auto server = ParseServer(*serverText);
  if (!server) return Fail("send: " + server.text());
  const auto count = CountOption(args, "count", 1);
  if (!count) return Fail("send: " + count.text());
  const auto replies = CountOption(args, "replies", *count);
  if (!replies) return Fail("send: " + replies.text());
  const auto timeout = SecondsOption(args, "timeout", 10);
  if (!timeout) return Fail("send: " + timeout.text());
  const auto sets = args.Values("set");

  CTarvoDoc doc;
  if (!LoadDocument(*path, doc)) return kExitError;
  if (!doc.FindMessage(*name)) return Fail("send: the document has no message " + *name);
  App();
  PointDocumentAt(doc, false, *server, 0);
  HeadlessSession s(doc, "send", *path);
  // Automatic replies would answer the replies: a sender only listens.
  s.core().options().autoReply = false;
  LogPrinter printer(s.core().log(), args.Flag("json"), /*fields=*/true);

  bool stop = false;
  SignalWatch signalWatch([&] { stop = true; });
  if (!s.core().Connect()) return kExitError;
  const bool up = RunUntil([&] { return s.core().connected() || s.core().state() == SessionState::Disconnected; },
                           *timeout, stop);
  if (!up) {
    Fail("send: no connection to " + *serverText + " within " + std::to_string(*timeout) + " s");
    return kExitTimeout;
  }
  if (!s.core().connected()) return kExitError;

  for (long i = 0; i < *count; ++i) {
    SendRequest request;
    request.messageName = *name;
    request.buildOnly = true;
    auto tag = s.core().Send(request);
    if (!tag) return Fail("send: " + tag.text());
    MessageInstance& m = *s.core().Message(*tag);
    for (const auto& set : sets)
      if (Status st = ApplySet(m, set); !st) return Fail("send: " + st.text());
    if (ReportEngineErrors(m, "send")) return kExitError;
    if (Status sent = s.core().SendAgain(*tag); !sent) return Fail("send: " + sent.text());
  }
  const bool all = RunUntil([&] { return printer.received >= *replies || !s.core().connected(); }, *timeout, stop);
  if (printer.received >= *replies) return kExitOk;
  if (!all) {
    Fail("send: " + std::to_string(printer.received) + " of " + std::to_string(*replies) + " replies within " +
         std::to_string(*timeout) + " s");
    return kExitTimeout;
  }
  return Fail("send: the connection closed after " + std::to_string(printer.received) + " of " +
              std::to_string(*replies) + " replies");
}

constexpr OptionSpec kAnswerOptions[] = {
    {"doc", OptionKind::Value},   {"listen", OptionKind::Value}, {"bind", OptionKind::Value},
    {"server", OptionKind::Value}, {"count", OptionKind::Value}, {"for", OptionKind::Value},
    {"json", OptionKind::Flag},
};

int Answer(const Args& args) {
  const auto path = Require(args, "doc");
  if (!path) return kExitError;
  const auto listenText = args.Value("listen");
  const auto serverText = args.Value("server");
  if (listenText.has_value() == serverText.has_value()) return Fail("answer: give either --listen PORT or --server HOST:PORT");
  if (serverText && args.Value("bind")) return Fail("answer: --bind goes with --listen");
  HostPort server;
  int listenPort = 0;
  if (serverText) {
    auto parsed = ParseServer(*serverText);
    if (!parsed) return Fail("answer: " + parsed.text());
    server = *parsed;
  } else {
    const auto port = *listenText == "0" ? std::optional<int>(0) : ParsePort(*listenText);
    if (!port) return Fail("answer: --listen expects a port from 0 to 65535, got '" + *listenText + "'");
    listenPort = *port;
  }
  const auto count = CountOption(args, "count", 0);
  if (!count) return Fail("answer: " + count.text());
  const auto seconds = SecondsOption(args, "for", 86'400);
  if (!seconds) return Fail("answer: " + seconds.text());

  CTarvoDoc doc;
  if (!LoadDocument(*path, doc)) return kExitError;
  App();
  PointDocumentAt(doc, !serverText, server, listenPort);
  HeadlessSession s(doc, "answer", *path);
  s.session->SetListenAddress(args.Value("bind").value_or("127.0.0.1"));
  LogPrinter printer(s.core().log(), args.Flag("json"), /*fields=*/false);

  bool stop = false;
  SignalWatch signalWatch([&] { stop = true; });
  if (!s.core().Connect()) return kExitError;
  if (!serverText) {
    std::cerr << "tarvo-cli: answer: listening on " << args.Value("bind").value_or("127.0.0.1") << ':'
              << s.session->listenPort() << std::endl;
  }
  const bool inTime = RunUntil(
      [&] {
        if (*count > 0 && printer.received >= *count) return true;
        return s.core().state() == SessionState::Disconnected;
      },
      *seconds, stop);
  // Replies just handed to the station go out before it is closed.
  QCoreApplication::processEvents();
  const bool stationLeft = inTime && !stop && s.core().state() == SessionState::Disconnected;
  s.core().Disconnect();
  if (stationLeft && *count > 0 && printer.received < *count) {
    return Fail("answer: the station left after " + std::to_string(printer.received) + " of " +
                std::to_string(*count) + " messages");
  }
  return kExitOk;
}

const Registrar kSend("send",
                      "  send --doc FILE --server HOST:PORT --message NAME [--set PATH=VALUE]... [--count N]\n"
                      "       [--replies N] [--timeout SECONDS] [--json]\n"
                      "                                   send a message as a station directly to XPNET and\n"
                      "                                   wait for the replies; the session log (exit 2: time-out)",
                      {kSendOptions}, Send);
const Registrar kAnswer("answer",
                        "  answer --doc FILE (--listen PORT [--bind ADDRESS] | --server HOST:PORT) [--count N]\n"
                        "         [--for SECONDS] [--json]\n"
                        "                                   answer one station with the document's automatic\n"
                        "                                   replies; the session log",
                        {kAnswerOptions}, Answer);

}  // namespace
}  // namespace tarvo::cli
