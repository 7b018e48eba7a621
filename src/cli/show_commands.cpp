// tarvo-cli show --doc FILE --hex HEX [--header] [--compare HEX2]
//
// What the message detail window copies to the clipboard (or, with
// --compare, what the compare window copies), for pipelines and bug reports.
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "cli/command.h"
#include "cli/engine_support.h"
#include "document/tarvo_doc.h"
#include "engine/field_lines.h"
#include "engine/message_decoder.h"
#include "engine/message_instance.h"
#include "rules/description.h"
#include "rules/token_buffer.h"
#include "utils/hex.h"

namespace tarvo::cli {
namespace {

constexpr OptionSpec kShowOptions[] = {
    {"doc", OptionKind::Value},
    {"hex", OptionKind::Value},
    {"header", OptionKind::Flag},
    {"compare", OptionKind::Value},
};

// The message as the views show it: recognised and described, or nothing
// when no definition recognises the bytes.
std::unique_ptr<MessageInstance> Decoded(CTarvoDoc& doc, std::string_view data, bool withHeader) {
  auto m = std::make_unique<MessageInstance>(&doc, SystemClock(), RulesEngineHooks());
  if (!Recognise(*m, data, withHeader)) return nullptr;
  DescribeMessage(*m);
  return m;
}

int Show(const Args& args) {
  const auto data = RequireHex(args, "show");
  if (!data) return 1;
  std::optional<std::string> second;
  if (const auto hex = args.Value("compare")) {
    auto bytes = FromHex(*hex);
    if (!bytes) return Fail("show: --compare is not hexadecimal digits");
    second = std::move(*bytes);
  }
  const auto path = Require(args, "doc");
  if (!path) return 1;
  CTarvoDoc doc;
  if (!LoadDocument(*path, doc)) return 1;
  const bool withHeader = args.Flag("header");

  const auto first = Decoded(doc, *data, withHeader);
  if (second) {
    if (!first) return Fail("show: " + std::string(TrimBlanks(kCompareFirstNotDecoded)));
    const auto other = Decoded(doc, *second, withHeader);
    if (!other) return Fail("show: " + std::string(TrimBlanks(kCompareSecondNotDecoded)));
    std::cout << CompareCopyText(HeaderTextsOf(*first), HeaderTextsOf(*other), CompareMessages(*first, *other));
    return 0;
  }
  // Bytes nothing recognises are copied as they are, as the window copies
  // them.
  if (!first) {
    std::cout << *data;
    return 0;
  }
  std::cout << DetailCopyText(HeaderTextsOf(*first), MakeFieldLines(*first));
  return 0;
}

const Registrar kShow("show",
                      "  show --doc FILE --hex HEX [--header] [--compare HEX2]\n"
                      "                                   a message as the detail window copies it\n"
                      "                                   (--compare: the differences of two messages)",
                      {kShowOptions}, Show);

}  // namespace
}  // namespace tarvo::cli
