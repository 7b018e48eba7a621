// tarvo-cli run --doc FILE --script FILE [--server HOST:PORT] [--xpnet] [--params TEXT]
//               [--timeout SECONDS]
//   Opens a session on the document without a window and runs a script on
//   it with the objects a script gets in the workbench (TarvoComm,
//   TarvoTimer, TarvoUtil, Guardian) plus WScript.Echo and WScript.Quit.
//   The session log, the script's Log lines among them, goes to stdout as
//   it grows; script errors go to stderr.
//
//   --server: with --xpnet, the XPNET address the session connects to
//   directly; without, the routing process (TLS, logon through the logon
//   server). Without --server the document's and the user's settings apply.
//   The script connects when it wants to (TarvoComm.Connect).
//
//   The run is a client of the broadcast hub, as a workbench is once it has
//   run a script: TarvoComm.Broadcast sends, and OnBroadcast fires.
//
//   Exit status: the code of WScript.Quit; 1 on a script error; 2 when the
//   time-out (default 300 s) ends the run; 0 when the script can do
//   nothing more: no call running, no timer pending, no connection and no
//   broadcast of its own still on its way.
#include <QSettings>


#include "comms/comm_session.h"
#include "cli/session_support.h"
#include "comms/broadcaster.h"
#include "comms/comms_config.h"
#include "comms/logon_client.h"
#include "utils/read_file.h"
#include "scripting/tarvo_scripter.h"
#include "vbscript/console_host.h"

namespace tarvo::cli {
namespace {

constexpr int kDefaultTimeoutSeconds = 300;

constexpr OptionSpec kRunOptions[] = {
    {"doc", OptionKind::Value},    {"script", OptionKind::Value},  {"server", OptionKind::Value},
    {"xpnet", OptionKind::Flag},   {"params", OptionKind::Value},  {"timeout", OptionKind::Value},
};

// How the run ends.
struct RunOutcome {
  bool ended = false;
  int status = kExitOk;
  void End(int code) {
    if (ended) return;
    ended = true;
    status = code;
  }
};

std::optional<std::string> ReadScript(const std::string& path) {
  Result<std::string> text = ReadUserFile(path);
  if (!text) {
    std::cerr << "tarvo-cli: run: " << text.text() << '\n';
    return std::nullopt;
  }
  return std::move(*text);
}

// The session is idle: not connected, not on its way to a connection.
bool Idle(const SessionCore& core) { return core.state() == SessionState::Disconnected; }

int Run(const Args& args) {
  const auto docPath = Require(args, "doc");
  if (!docPath) return kExitError;
  const auto scriptPath = Require(args, "script");
  if (!scriptPath) return kExitError;
  std::optional<HostPort> server;
  if (const auto text = args.Value("server")) {
    auto parsed = ParseServer(*text);
    if (!parsed) return Fail("run: " + parsed.text());
    server = *parsed;
  }
  const bool xpnet = args.Flag("xpnet");
  const auto timeout = SecondsOption(args, "timeout", kDefaultTimeoutSeconds);
  if (!timeout) return Fail("run: " + timeout.text());

  CTarvoDoc doc;
  if (!LoadDocument(*docPath, doc)) return kExitError;
  const auto text = ReadScript(*scriptPath);
  if (!text) return kExitError;

  App();
  MachineCommsSettings machine;
  {
    QSettings store(UserProfileFormat(), QSettings::UserScope, "Korvane", "Tarvo");
    machine = LoadMachineCommsSettings(store);
  }
  if (server && xpnet) PointDocumentAt(doc, false, *server, 0);
  if (server && !xpnet) machine = {server->host, server->port, machine.xpnetPort};

  CliNotifier notifier("run");
  SessionRegistry registry;
  PormelLogonClient logon;
  SessionServices services;
  services.notifier = &notifier;
  services.registry = &registry;
  services.logon = &logon;
  SessionSetup setup;
  setup.documentTitle = *docPath;
  setup.machine = machine;
  auto session = std::make_unique<CommSession>(doc, services, setup);
  session->core().SetNameField(doc.PpdName());
  session->core().SetDestination(doc.DestSymProcess());
  session->core().options().connectToXpnet = xpnet;
  session->core().options().simulateStation = doc.SimulateStation();
  LogPrinter printer(session->core().log(), /*json=*/false, /*fields=*/false);

  RunOutcome outcome;
  bool timedOut = false;
  vbs::ConsoleEnvironment console(*scriptPath, {}, std::cout, std::cerr, std::cin);
  scripting::ScripterSetup scripterSetup;
  scripterSetup.host = &console.host();
  scripterSetup.comm.runtimeParams = args.Value("params").value_or("");
  CBroadcaster broadcaster(QDBusConnection::sessionBus());
  scripterSetup.comm.broadcaster = &broadcaster;
  scripterSetup.machine = machine;
  scripterSetup.extraObjects.emplace_back("WScript", console.wscript());
  scripterSetup.onError = [&](const vbs::ErrorInfo& error) {
    if (timedOut) return;  // the interrupt that ended the run
    if (error.number == vbs::kScriptQuit) {
      outcome.End(console.exitCode());
      return;
    }
    std::cerr << error.Format() << '\n';
    outcome.End(kExitError);
  };

  bool stop = false;
  SignalWatch signalWatch([&] { stop = true; });
  // The deadline runs from before the global code, which may itself loop.
  QPointer<scripting::TarvoScripter> scripter;
  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, [&] {
    timedOut = true;
    if (scripter) scripter->Interrupt();
  });
  deadline.start(std::chrono::seconds(*timeout));
  scripterSetup.onStarting = [&](scripting::TarvoScripter& s) { scripter = &s; };
  auto started = scripting::TarvoScripter::Start(*session, *text, std::move(scripterSetup));
  if (!started) return kExitError;  // the compile error is on stderr
  scripter = started.value();

  const auto nothingMoreCanHappen = [&] {
    return scripter && !scripter->inScript() && scripter->pendingTimers() == 0 && Idle(session->core()) &&
           !broadcaster.busy();
  };
  while (!outcome.ended && !stop && !timedOut && scripter) {
    if (nothingMoreCanHappen()) {
      // Once more round the loop: an event already queued may still start work.
      QCoreApplication::processEvents();
      if (nothingMoreCanHappen()) break;
    }
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
  }
  if (timedOut) {
    std::cerr << "tarvo-cli: run: the script was still running after " << *timeout << " s\n";
    outcome.End(kExitTimeout);
  }
  if (stop) outcome.End(kExitError);
  if (scripter) scripter->Stop();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  session->core().Disconnect();
  std::cout.flush();
  return outcome.status;
}

const Registrar kRun("run",
                     "  run --doc FILE --script FILE [--server HOST:PORT] [--xpnet] [--params TEXT]\n"
                     "      [--timeout SECONDS]\n"
                     "                                   run a session script without a window; the session\n"
                     "                                   log on stdout (exit: WScript.Quit's code, 1 script\n"
                     "                                   error, 2 time-out, 0 when nothing more can happen)",
                     {kRunOptions}, Run);

}  // namespace
}  // namespace tarvo::cli
