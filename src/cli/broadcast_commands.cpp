// tarvo-cli broadcast --to NAME --params TEXT [--from NAME]
//   Sends a broadcast through the broadcast hub, as a script's
//   TarvoComm.Broadcast does: from the service name NAME (upper-cased;
//   default "*") to the destination as given, the parameters a text. Ends
//   once the hub has taken the broadcast.
//
// tarvo-cli broadcast --listen [--for SECONDS]
//   Prints every broadcast of the session, whatever its destination, one
//   line each: "SOURCE DEST PARAMS", the names upper-cased as receivers see
//   them, the parameters in their text form (arrays in parentheses, their
//   elements separated by commas; line breaks inside become blanks). Runs
//   for SECONDS, or until SIGINT or SIGTERM.
//
//   Exit status: 0; 1 when the hub cannot be reached or refuses the
//   broadcast, or for bad options.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QTimer>

#include <iostream>
#include <optional>
#include <string>

#include "cli/session_support.h"
#include "comms/broadcaster.h"
#include "scripting/broadcast_params.h"
#include "utils/text.h"
#include "vbscript/convert.h"

namespace tarvo::cli {
namespace {

constexpr OptionSpec kBroadcastOptions[] = {
    {"to", OptionKind::Value},     {"params", OptionKind::Value}, {"from", OptionKind::Value},
    {"listen", OptionKind::Flag},  {"for", OptionKind::Value},
};

// How long a send waits for the hub to take the broadcast and for its own
// notice to come back.
constexpr int kSendWaitMs = 15000;

void AppendText(const vbs::Variant& v, std::string& out) {
  switch (v.type()) {
    case vbs::VT::Empty: return;
    case vbs::VT::Null: out += "Null"; return;
    case vbs::VT::Object: out += "Nothing"; return;
    case vbs::VT::Error: out += "Error " + std::to_string(v.RawInt()); return;
    case vbs::VT::Array: {
      out += '(';
      bool first = true;
      for (const vbs::Variant& e : v.Arr()->data) {
        if (!first) out += ',';
        first = false;
        AppendText(e, out);
      }
      out += ')';
      return;
    }
    default: {
      vbs::ScriptError err;
      out += vbs::ToString(v, err);
    }
  }
}

// The parameters on one line.
std::string ParamsText(const vbs::Variant& params) {
  std::string text;
  AppendText(params, text);
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

// Prints every event it is handed.
class ListenPrinter final : public BroadcastReceiver {
 public:
  std::string_view BroadcastServiceName() const override { return kAnyService; }
  bool ReceivesAll() const override { return true; }
  void OnBroadcast(const BroadcastEvent& event) override {
    const std::string line =
        event.source + ' ' + event.dest + ' ' + ParamsText(scripting::FromBroadcastParams(event.params)) + '\n';
    std::cout.write(line.data(), static_cast<std::streamsize>(line.size()));
    std::cout.flush();
  }
};

int Listen(const Args& args, CBroadcaster& broadcaster) {
  const auto seconds = SecondsOption(args, "for", 0);
  if (!seconds) return Fail("broadcast: " + seconds.text());
  ListenPrinter printer;
  broadcaster.Register(&printer);
  bool stop = false;
  SignalWatch signalWatch([&] { stop = true; });
  std::optional<QDeadlineTimer> deadline;
  if (*seconds > 0) deadline = QDeadlineTimer(std::chrono::seconds(*seconds));
  while (!stop && !(deadline && deadline->hasExpired())) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
  }
  broadcaster.Unregister(&printer);
  return kExitOk;
}

int Send(const Args& args, CBroadcaster& broadcaster) {
  const auto to = Require(args, "to");
  if (!to) return kExitError;
  const auto params = Require(args, "params");
  if (!params) return kExitError;
  const std::string from = ToUpperAscii(args.Value("from").value_or(std::string(kAnyService)));

  const Result<QDBusVariant> value = scripting::ToBroadcastParams(vbs::Variant::String(*params));
  if (!value) return Fail("broadcast: " + value.text());
  std::optional<Status> taken;
  broadcaster.Send(from, *to, *value, [&](const Result<int>& added) { taken = added.status(); });
  // This process is a reader of its own event too: it ends once it has
  // fetched it, so that the event does not wait for it.
  const QDeadlineTimer deadline(kSendWaitMs);
  while ((!taken || broadcaster.busy()) && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  if (!taken) return Fail("broadcast: the broadcast hub did not answer");
  if (!*taken) return Fail("broadcast: the broadcast hub did not take the broadcast: " + taken->text());
  return kExitOk;
}

int Broadcast(const Args& args) {
  const bool listen = args.Flag("listen");
  if (listen && (args.Value("to") || args.Value("params") || args.Value("from"))) {
    return Fail("broadcast: --listen takes no --to, --params or --from");
  }
  if (!listen && args.Value("for")) return Fail("broadcast: --for goes with --listen");
  App();
  CBroadcaster broadcaster(QDBusConnection::sessionBus());
  if (!broadcaster.hubOpen()) {
    return Fail("broadcast: the broadcast hub (com.korvane.Fanmere) cannot be reached: " + broadcaster.openError());
  }
  return listen ? Listen(args, broadcaster) : Send(args, broadcaster);
}

const Registrar kBroadcast("broadcast",
                           "  broadcast --to NAME --params TEXT [--from NAME]\n"
                           "                                   send a broadcast to the scripts of every program\n"
                           "                                   through the broadcast hub\n"
                           "  broadcast --listen [--for SECONDS]\n"
                           "                                   print every broadcast, one line each:\n"
                           "                                   SOURCE DEST PARAMS",
                           {kBroadcastOptions}, Broadcast);

}  // namespace
}  // namespace tarvo::cli
