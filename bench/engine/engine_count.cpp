// Repeats one engine operation a given number of times, for instruction
// counts that do not depend on machine load:
//   valgrind --tool=callgrind engine_count MODE 201   (and 1; the difference / 200)
// Modes: build26 and decode26 (the 26-field 0100 of bench/engine/iso8583_26.tarvo
// to bytes, and its bytes recognised), build and decode (the example's
// AUTH-REQUEST-0100 with its token buffer), reply (the example's 0100 answered:
// bytes in, recognise, capture, build the reply, bytes out).
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "document/tarvo_doc.h"
#include "engine/message_builder.h"
#include "engine/message_decoder.h"
#include "engine/message_instance.h"
#include "model/notifier.h"
#include "rules/field_group_session.h"
#include "rules/message_rules.h"
#include "rules/token_buffer.h"

using namespace tarvo;

namespace {

class Port final : public ReplyPort {
 public:
  void Send(std::unique_ptr<MessageInstance> m) override { reply = std::move(m); }
  void Log(std::string_view) override {}
  ReplySettings Settings() const override { return {}; }
  std::unique_ptr<MessageInstance> reply;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: engine_count build26|decode26|build|decode|reply COUNT\n");
    return 1;
  }
  const std::string mode = argv[1];
  const int n = std::atoi(argv[2]);
  const bool bench26 = mode == "build26" || mode == "decode26";
  CTarvoDoc doc;
  NullNotifier nn;
  if (!doc.Load(bench26 ? TARVO_SOURCE_DIR "/bench/engine/iso8583_26.tarvo"
                        : TARVO_SOURCE_DIR "/examples/iso8583_base24.tarvo",
                nn))
    return 2;
  static const FixedClock clock({2024, 3, 5, 14, 30, 15, 250, 64}, 1709649015250);
  VariableStore vars;
  FieldGroupSession groups(doc, vars);
  BuildRequest req;
  req.messageName = bench26 ? "0100-AUTH-REQUEST" : "AUTH-REQUEST-0100";
  req.fieldGroups = &groups;
  std::string data;
  {
    MessageInstance m(&doc, clock, RulesEngineHooks());
    if (!BuildMessage(m, req)) return 3;
    data = m.Bytes();
  }
  MessageRules rules(doc, groups, clock);
  Port port;
  std::size_t sink = 0;
  for (int i = 0; i < n; ++i) {
    if (mode == "build" || mode == "build26") {
      MessageInstance m(&doc, clock, RulesEngineHooks());
      if (!BuildMessage(m, req)) return 4;
      sink += m.Bytes().size();
    } else if (mode == "decode" || mode == "decode26") {
      MessageInstance m(&doc, clock, RulesEngineHooks());
      if (!Recognise(m, data)) return 5;
      sink += m.fields().size();
    } else {
      ReceiveResult r = rules.Received(data, port);
      if (!r.replied) return 6;
      sink += port.reply->Bytes().size();
    }
  }
  std::printf("%zu\n", sink);
}
