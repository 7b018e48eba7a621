// tarvo-cli reply --doc FILE --hex HEX [--var NAME=VALUE]... [--repeat N]
//   Recognises the received message, runs its capture field groups, builds
//   its automatic reply and prints the reply's name and its bytes as hex.
#include <iostream>
#include <memory>
#include <string>

#include "cli/command.h"
#include "cli/engine_support.h"
#include "document/tarvo_doc.h"
#include "engine/message_instance.h"
#include "rules/field_group_session.h"
#include "rules/message_rules.h"
#include "utils/hex.h"

namespace tarvo::cli {
namespace {

// Keeps the last reply handed over and the log lines of one receive.
class CliPort final : public ReplyPort {
 public:
  // Only the latest reply is kept; a reply sent earlier in the same receive is destroyed.
  void Send(std::unique_ptr<MessageInstance> m) override { reply = std::move(m); }
  void Log(std::string_view line) override { log.emplace_back(line); }
  // Every receive gets default reply settings.
  ReplySettings Settings() const override { return {}; }

  std::unique_ptr<MessageInstance> reply;
  std::vector<std::string> log;
};

constexpr OptionSpec kReplyOptions[] = {
    {"doc", OptionKind::Value},
    {"hex", OptionKind::Value},
    {"var", OptionKind::Repeated},
    {"repeat", OptionKind::Value},
};

int Reply(const Args& args) {
  auto path = Require(args, "doc");
  if (!path) return 1;
  const auto data = RequireHex(args, "reply");
  if (!data) return 1;
  const auto repeat = RepeatCount(args);
  if (!repeat) return Fail(repeat.text());
  CTarvoDoc doc;
  if (!LoadDocument(*path, doc)) return 1;

  // Each --var needs a non-empty name before the first '='. The value is everything after that
  // '=', so it may be empty or contain more '='.
  VariableStore vars;
  for (const auto& v : args.Values("var")) {
    const auto eq = v.find('=');
    if (eq == std::string::npos || eq == 0) return Fail("reply: --var expects NAME=VALUE, got '" + v + "'");
    vars.Set(v.substr(0, eq), v.substr(eq + 1));
  }
  FieldGroupSession session(doc, vars);
  MessageRules rules(doc, session);
  CliPort port;
  ReceiveResult result;
  // Each run clears the port first, so the reply and log checked below come from the last receive
  // only; `result` is likewise overwritten each time.
  const auto total = TimeRepeated(*repeat, [&](long) {
    port.reply.reset();
    port.log.clear();
    result = rules.Received(*data, port);
    return true;
  });
  // When the message is not recognised, or no reply is named, the command prints "no reply".
  if (!result.recognised || result.replyName.empty()) return Fail("no reply");
  if (!port.reply) {
    std::string why;
    // rfind with position 0 is a prefix test: only log lines starting with "Error" are kept,
    // joined by "; ".
    for (const auto& l : port.log)
      if (l.rfind("Error", 0) == 0) why += (why.empty() ? "" : "; ") + l;
    return Fail("reply: " + result.replyName + " could not be built" + (why.empty() ? "" : ": " + why));
  }
  std::cout << port.reply->name << '\n' << ToHex(port.reply->Bytes()) << '\n';
  // The mean line appears only when --repeat is above 1. `total` is always set here because the
  // lambda never returns false.
  ReportMean(*total, *repeat);
  return 0;
}

const Registrar kReply("reply",
                       "  reply --doc FILE --hex HEX [--var NAME=VALUE]... [--repeat N]\n"
                       "                                   recognise a received message and build its\n"
                       "                                   automatic reply; its name and bytes as hex",
                       {kReplyOptions}, Reply);

}  // namespace
}  // namespace tarvo::cli
