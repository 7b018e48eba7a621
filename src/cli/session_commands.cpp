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
#include "cli/session_support.h"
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

// The --set option may be given several times; every PATH=VALUE is applied, in order, to each
// message built in the send loop below.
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
  // The count defaults to one message; replies default to the count, so "--count 3" with no
  // --replies waits for three received log entries. Each accepts 1 to kMaxCount.
  const auto count = CountOption(args, "count", 1);
  if (!count) return Fail("send: " + count.text());
  const auto replies = CountOption(args, "replies", *count);
  if (!replies) return Fail("send: " + replies.text());
  // The timeout defaults to 10 seconds and is used twice, once for connecting and once for the
  // replies, so a run can wait up to twice as long.
  const auto timeout = SecondsOption(args, "timeout", 10);
  if (!timeout) return Fail("send: " + timeout.text());
  const auto sets = args.Values("set");

  CTarvoDoc doc;
  if (!LoadDocument(*path, doc)) return kExitError;
  if (!doc.FindMessage(*name)) return Fail("send: the document has no message " + *name);
  // Creates the QCoreApplication if there is none, before any session object exists and before
  // RunUntil processes events.
  App();
  // Passing false makes the document connect as a client to the given server; the listen port 0 is
  // not used in that role.
  PointDocumentAt(doc, false, *server, 0);
  HeadlessSession s(doc, "send", *path);
  // Automatic replies would answer the replies: a sender only listens.
  s.core().options().autoReply = false;
  // Built before Connect so that it sees every log line; its received count is what the reply wait
  // below tests.
  LogPrinter printer(s.core().log(), args.Flag("json"), /*fields=*/true);

  bool stop = false;
  // A signal sets stop, which ends RunUntil early with true rather than as a deadline, so the
  // caller must still check the connection state.
  SignalWatch signalWatch([&] { stop = true; });
  if (!s.core().Connect()) return kExitError;
  // Stops on a connection or on the session falling back to Disconnected; only the deadline makes
  // it false, which gives exit status 2.
  const bool up = RunUntil([&] { return s.core().connected() || s.core().state() == SessionState::Disconnected; },
                           *timeout, stop);
  if (!up) {
    Fail("send: no connection to " + *serverText + " within " + std::to_string(*timeout) + " s");
    return kExitTimeout;
  }
  // Reached when the session ended disconnected or a signal stopped the wait.
  if (!s.core().connected()) return kExitError;

  // Each round builds a fresh message, applies the --set values, checks it for engine errors and
  // only then sends it, so the sent bytes carry the values.
  for (long i = 0; i < *count; ++i) {
    SendRequest request;
    request.messageName = *name;
    // Building without sending leaves room to change fields before SendAgain puts the message on
    // the wire.
    request.buildOnly = true;
    auto tag = s.core().Send(request);
    if (!tag) return Fail("send: " + tag.text());
    MessageInstance& m = *s.core().Message(*tag);
    for (const auto& set : sets)
      if (Status st = ApplySet(m, set); !st) return Fail("send: " + st.text());
    // A true result means errors were reported, and nothing is sent.
    if (ReportEngineErrors(m, "send")) return kExitError;
    if (Status sent = s.core().SendAgain(*tag); !sent) return Fail("send: " + sent.text());
  }
  // The received count includes every received log entry, recognised or not, and the wait also
  // ends when the connection drops.
  const bool all = RunUntil([&] { return printer.received >= *replies || !s.core().connected(); }, *timeout, stop);
  // Tested before the other outcomes, so three of three replies arriving just as the connection
  // closes still exits with 0.
  if (printer.received >= *replies) return kExitOk;
  // Only the deadline gives exit status 2; a closed connection or a signal falls through to exit
  // status 1 below.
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
  // Giving both --listen and --server, or neither, makes the two has_value results equal and is
  // rejected.
  if (listenText.has_value() == serverText.has_value()) return Fail("answer: give either --listen PORT or --server HOST:PORT");
  if (serverText && args.Value("bind")) return Fail("answer: --bind goes with --listen");
  HostPort server;
  int listenPort = 0;
  if (serverText) {
    auto parsed = ParseServer(*serverText);
    if (!parsed) return Fail("answer: " + parsed.text());
    server = *parsed;
  } else {
    // "0" is accepted here as well as ParsePort's range; the port actually listened on is printed
    // once connected.
    const auto port = *listenText == "0" ? std::optional<int>(0) : ParsePort(*listenText);
    if (!port) return Fail("answer: --listen expects a port from 0 to 65535, got '" + *listenText + "'");
    listenPort = *port;
  }
  // A default of 0 means no message limit. A given --count must be at least 1, so 0 can only come
  // from the default.
  const auto count = CountOption(args, "count", 0);
  if (!count) return Fail("answer: " + count.text());
  // The default, one day, is also the largest value SecondsOption accepts.
  const auto seconds = SecondsOption(args, "for", 86'400);
  if (!seconds) return Fail("answer: " + seconds.text());

  CTarvoDoc doc;
  if (!LoadDocument(*path, doc)) return kExitError;
  App();
  PointDocumentAt(doc, !serverText, server, listenPort);
  HeadlessSession s(doc, "answer", *path);
  // Set before Connect so that the listener binds there; without --bind only this machine's
  // loopback address is used.
  s.session->SetListenAddress(args.Value("bind").value_or("127.0.0.1"));
  LogPrinter printer(s.core().log(), args.Flag("json"), /*fields=*/false);

  bool stop = false;
  SignalWatch signalWatch([&] { stop = true; });
  if (!s.core().Connect()) return kExitError;
  // Printed to stderr so that stdout carries only the session log.
  if (!serverText) {
    std::cerr << "tarvo-cli: answer: listening on " << args.Value("bind").value_or("127.0.0.1") << ':'
              << s.session->listenPort() << std::endl;
  }
  // Reaching the deadline is not an error for answer: a false result alone never changes the exit
  // status.
  const bool inTime = RunUntil(
      [&] {
        if (*count > 0 && printer.received >= *count) return true;
        return s.core().state() == SessionState::Disconnected;
      },
      *seconds, stop);
  // Replies just handed to the station go out before it is closed.
  QCoreApplication::processEvents();
  // Read before Disconnect, so it tells whether the station closed the session by itself before
  // the deadline and without a signal.
  const bool stationLeft = inTime && !stop && s.core().state() == SessionState::Disconnected;
  s.core().Disconnect();
  // The only failure after connecting: with --count 5, a station that leaves after 3 messages
  // gives "after 3 of 5 messages" and exit status 1.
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
