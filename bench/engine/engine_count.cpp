// Repeats one engine operation on the example document a given number of
// times, for instruction counts that do not depend on machine load:
//   valgrind --tool=callgrind engine_count build 201   (and 1; the difference / 200)
// Modes: build (AUTH-REQUEST-0100 to bytes), decode (recognise its bytes),
// reply (bytes in, recognise, capture, build the reply, bytes out).
#include <cstdlib>
#include <cstdio>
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
class Port final : public ReplyPort {
 public:
  void Send(std::unique_ptr<MessageInstance> m) override { reply = std::move(m); }
  void Log(std::string_view) override {}
  ReplySettings Settings() const override { return {}; }
  std::unique_ptr<MessageInstance> reply;
};
int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: engine_count build|decode|reply COUNT\n");
    return 1;
  }
  std::string mode = argv[1];
  int n = std::atoi(argv[2]);
  CTarvoDoc doc; NullNotifier nn;
  if (!doc.Load(TARVO_SOURCE_DIR "/examples/iso8583_base24.tarvo", nn)) return 2;
  static const FixedClock clock({2024, 3, 5, 14, 30, 15, 250, 64}, 1709649015250);
  VariableStore vars; FieldGroupSession groups(doc, vars);
  BuildRequest req; req.messageName = "AUTH-REQUEST-0100"; req.fieldGroups = &groups;
  std::string data;
  { MessageInstance m(&doc, clock, RulesEngineHooks()); if (!BuildMessage(m, req)) return 3; data = m.Bytes(); }
  MessageRules rules(doc, groups, clock); Port port;
  std::size_t sink = 0;
  for (int i = 0; i < n; ++i) {
    if (mode == "build") {
      MessageInstance m(&doc, clock, RulesEngineHooks());
      if (!BuildMessage(m, req)) return 4;
      sink += m.Bytes().size();
    } else if (mode == "decode") {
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
