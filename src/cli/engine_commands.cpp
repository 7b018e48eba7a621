// tarvo-cli build --doc FILE --message NAME [--set PATH=VALUE]... [--trace] [--repeat N]
// tarvo-cli decode --doc FILE --hex HEX [--json] [--describe] [--trace] [--repeat N]
// tarvo-cli recompute --doc FILE --hex HEX [--set PATH=VALUE]... [--header] [--trace] [--repeat N]
#include <chrono>
#include <iostream>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "cli/command.h"
#include "cli/engine_support.h"
#include "document/tarvo_doc.h"
#include "engine/engine_trace.h"
#include "engine/envelope.h"
#include "engine/message_builder.h"
#include "engine/message_decoder.h"
#include "engine/message_instance.h"
#include "engine/message_listing.h"
#include "rules/description.h"
#include "rules/field_group_session.h"
#include "rules/token_buffer.h"
#include "utils/hex.h"

namespace tarvo::cli {
namespace {

void PrintTrace(const MessageInstance& m) {
  std::cerr << RenderTrace(m.trace().records()).text;
}

// A failed run: the trace first (it shows how the engine got there), then why.
void ReportFailedRun(const MessageInstance& m, std::string_view command, std::string_view fallback) {
  if (m.tracing()) PrintTrace(m);
  if (!ReportEngineErrors(m, command)) Fail(std::string(command) + ": " + std::string(fallback));
}

// Applies every --set in order; false after reporting a refused value or an
// engine error that a change caused.
bool ApplySets(MessageInstance& m, const std::vector<std::string>& sets, std::string_view command) {
  for (const auto& s : sets) {
    if (Status st = ApplySet(m, s); !st) {
      ReportFailedRun(m, command, st.text());
      return false;
    }
    if (!m.errors().empty()) {
      ReportFailedRun(m, command, {});
      return false;
    }
  }
  return true;
}

constexpr OptionSpec kBuildOptions[] = {
    {"doc", OptionKind::Value},  {"message", OptionKind::Value}, {"set", OptionKind::Repeated},
    {"trace", OptionKind::Flag}, {"repeat", OptionKind::Value},
};

int Build(const Args& args) {
  auto name = Require(args, "message");
  if (!name) return 1;
  const auto repeat = RepeatCount(args);
  if (!repeat) return Fail(repeat.text());
  const auto path = Require(args, "doc");
  if (!path) return 1;
  CTarvoDoc doc;
  if (!LoadDocument(*path, doc)) return 1;
  const bool trace = args.Flag("trace");
  const auto sets = args.Values("set");

  // The message's replace field groups apply (nothing captured yet).
  VariableStore variables;
  FieldGroupSession groups(doc, variables);
  std::unique_ptr<MessageInstance> last;
  const auto total = TimeRepeated(*repeat, [&](long i) {
    auto m = std::make_unique<MessageInstance>(&doc, SystemClock(), RulesEngineHooks());
    m->SetTracing(trace && i == 0);
    BuildRequest request;
    request.messageName = *name;
    request.fieldGroups = &groups;
    // A build that went through but recorded an error (a condition that
    // cannot be evaluated, a missing field group) gives wrong bytes.
    if (!BuildMessage(*m, request) || !m->errors().empty()) {
      ReportFailedRun(*m, "build", "the message could not be built");
      return false;
    }
    if (!ApplySets(*m, sets, "build")) return false;
    last = std::move(m);
    return true;
  });
  if (!total) return 1;
  std::cout << ToHex(last->Bytes()) << '\n';
  if (trace) PrintTrace(*last);
  ReportMean(*total, *repeat);
  return 0;
}

constexpr OptionSpec kDecodeOptions[] = {
    {"doc", OptionKind::Value},    {"hex", OptionKind::Value},  {"json", OptionKind::Flag},
    {"describe", OptionKind::Flag}, {"trace", OptionKind::Flag}, {"repeat", OptionKind::Value},
};

int Decode(const Args& args) {
  const auto data = RequireHex(args, "decode");
  if (!data) return 1;
  const auto repeat = RepeatCount(args);
  if (!repeat) return Fail(repeat.text());
  const auto path = Require(args, "doc");
  if (!path) return 1;
  CTarvoDoc doc;
  if (!LoadDocument(*path, doc)) return 1;
  const bool trace = args.Flag("trace");

  std::unique_ptr<MessageInstance> last;
  const auto total = TimeRepeated(*repeat, [&](long i) {
    auto m = std::make_unique<MessageInstance>(&doc, SystemClock(), RulesEngineHooks());
    m->SetTracing(trace && i == 0);
    (void)Recognise(*m, *data);
    last = std::move(m);
    return true;
  });
  const bool describe = args.Flag("describe");
  if (describe) DescribeMessage(*last);
  const auto fields = ListFields(*last);
  if (args.Flag("json")) {
    std::cout << DecodeJson(*last, fields, describe) << '\n';
  } else {
    std::cout << last->name << '\n';
    for (const auto& f : fields) {
      std::cout << f.path << " = " << f.value;
      if (describe && !f.description.empty()) std::cout << "  [" << f.description << ']';
      std::cout << '\n';
    }
  }
  if (trace) PrintTrace(*last);
  ReportMean(*total, *repeat);
  return 0;
}

// The header kept by the message with the "#MSG[n]" and "#MSG-FAIL" values
// stored back (as a build stores them) and its "Length" word set to the new
// data length: the header must describe the data it precedes.
Result<std::string> HeaderFor(MessageInstance& m) {
  StoreEnvelopeWords(m);
  std::string header = m.envelope;
  const std::size_t length = m.ByteSize();
  if (length > 0xFFFF)
    return Status::Fail("the data is " + std::to_string(length) +
                        " bytes, more than the header's Length word can give (65535)");
  const Status set =
      XpnetHeader::SetWord(header, XpnetHeader::Offset(XpnetField::Length) / 2, static_cast<std::uint16_t>(length));
  if (!set) return set;
  return header;
}

constexpr OptionSpec kRecomputeOptions[] = {
    {"doc", OptionKind::Value},  {"hex", OptionKind::Value},   {"set", OptionKind::Repeated},
    {"header", OptionKind::Flag}, {"trace", OptionKind::Flag}, {"repeat", OptionKind::Value},
};

int Recompute(const Args& args) {
  const auto data = RequireHex(args, "recompute");
  if (!data) return 1;
  const bool withHeader = args.Flag("header");
  // The new length has to be written into the header, so the header must
  // reach past its Length word.
  if (withHeader && SplitEnvelope(*data).header.size() < XpnetHeader::Offset(XpnetField::Length) + 2)
    return Fail("recompute: --hex holds no header up to its Length word (bytes 66-67)");
  // The message data: what follows the header when there is one.
  const std::string_view text = withHeader ? SplitEnvelope(*data).text : std::string_view(*data);
  const auto repeat = RepeatCount(args);
  if (!repeat) return Fail(repeat.text());
  const auto path = Require(args, "doc");
  if (!path) return 1;
  CTarvoDoc doc;
  if (!LoadDocument(*path, doc)) return 1;
  const bool trace = args.Flag("trace");
  const auto sets = args.Values("set");

  std::unique_ptr<MessageInstance> last;
  bool recognised = false;
  const auto total = TimeRepeated(*repeat, [&](long i) {
    auto m = std::make_unique<MessageInstance>(&doc, SystemClock(), RulesEngineHooks());
    m->SetTracing(trace && i == 0);
    recognised = Recognise(*m, *data, withHeader);
    if (!m->errors().empty()) {
      ReportFailedRun(*m, "recompute", {});
      return false;
    }
    // Bytes no definition recognises are still recomputed as the last
    // template tried decoded them (a tester may be editing a message the
    // document does not describe yet), but only when that decode holds every
    // byte: a template that stopped part-way would print a shortened message.
    if (!recognised && m->Bytes() != text) {
      ReportFailedRun(*m, "recompute",
                      "not recognised as any message definition, and the last template tried does not decode "
                      "all of its bytes");
      return false;
    }
    if (!ApplySets(*m, sets, "recompute")) return false;
    const Status settled = m->Recompute();
    if (!settled || !m->errors().empty()) {
      ReportFailedRun(*m, "recompute", {});
      return false;
    }
    last = std::move(m);
    return true;
  });
  if (!total) return 1;
  std::string out;
  if (withHeader) {
    auto header = HeaderFor(*last);
    if (!header) return Fail("recompute: " + header.text());
    out = std::move(*header);
  }
  last->AppendBytes(out);
  std::cout << ToHex(out) << '\n';
  if (!recognised) Fail("recompute: not recognised as any message definition; recomputed as the last template tried decoded it");
  if (trace) PrintTrace(*last);
  ReportMean(*total, *repeat);
  return 0;
}

const Registrar kBuild("build",
                       "  build --doc FILE --message NAME [--set PATH=VALUE]... [--trace] [--repeat N]\n"
                       "                                   build a message; its bytes as hex",
                       {kBuildOptions}, Build);
const Registrar kDecode("decode",
                        "  decode --doc FILE --hex HEX [--json] [--describe] [--trace] [--repeat N]\n"
                        "                                   recognise a message; its name and fields",
                        {kDecodeOptions}, Decode);
const Registrar kRecompute(
    "recompute",
    "  recompute --doc FILE --hex HEX [--set PATH=VALUE]... [--header] [--trace] [--repeat N]\n"
    "                                   recognise a message, change fields, recompute it;\n"
    "                                   its bytes as hex (--header: after a 108-byte header)",
    {kRecomputeOptions}, Recompute);

}  // namespace
}  // namespace tarvo::cli
