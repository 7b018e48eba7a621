// tarvo-cli build --doc FILE --message NAME [--set PATH=VALUE]... [--trace] [--repeat N]
// tarvo-cli decode --doc FILE --hex HEX [--json] [--describe] [--trace] [--repeat N]
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "cli/command.h"
#include "document/tarvo_doc.h"
#include "engine/engine_trace.h"
#include "engine/message_builder.h"
#include "engine/message_decoder.h"
#include "engine/message_instance.h"
#include "engine/message_listing.h"
#include "model/notifier.h"
#include "rules/description.h"
#include "rules/field_group_session.h"
#include "rules/token_buffer.h"
#include "utils/hex.h"

namespace tarvo::cli {
namespace {

class StderrNotifier final : public Notifier {
 public:
  void Message(std::string_view text, Kind) override { std::cerr << text << '\n'; }
};

bool LoadDocument(const Args& args, CTarvoDoc& doc) {
  auto path = Require(args, "doc");
  if (!path) return false;
  StderrNotifier notifier;
  Status result = doc.Load(*path, notifier);
  if (result) return true;
  Fail(result.text());
  return false;
}

// --repeat N: 1 when absent; nullopt (after an error) when not a count.
std::optional<long> RepeatCount(const Args& args) {
  auto v = args.Value("repeat");
  if (!v) return 1;
  char* end = nullptr;
  const long n = std::strtol(v->c_str(), &end, 10);
  if (v->empty() || *end != '\0' || n < 1 || n > 100'000'000) {
    Fail("--repeat expects a count from 1 to 100000000");
    return std::nullopt;
  }
  return n;
}

void ReportMean(std::chrono::nanoseconds total, long n) {
  std::fprintf(stderr, "mean: %.0f ns per message (%ld runs)\n",
               static_cast<double>(total.count()) / static_cast<double>(n), n);
}

void PrintTrace(const MessageInstance& m) {
  std::cerr << RenderTrace(m.trace().records()).text;
}

std::string ErrorsText(const MessageInstance& m, std::string_view fallback) {
  if (m.errors().empty()) return std::string(fallback);
  std::string out;
  for (const auto& e : m.errors()) {
    if (!out.empty()) out += "; ";
    out += e;
  }
  return out;
}

int Build(const Args& args) {
  auto name = Require(args, "message");
  if (!name) return 1;
  const auto repeat = RepeatCount(args);
  if (!repeat) return 1;
  CTarvoDoc doc;
  if (!LoadDocument(args, doc)) return 1;
  const bool trace = args.Flag("trace");
  const auto sets = args.Values("set");

  // The message's replace field groups apply (nothing captured yet).
  VariableStore variables;
  FieldGroupSession groups(doc, variables);
  std::unique_ptr<MessageInstance> last;
  const auto start = std::chrono::steady_clock::now();
  for (long i = 0; i < *repeat; ++i) {
    auto m = std::make_unique<MessageInstance>(&doc, SystemClock(), RulesEngineHooks());
    m->SetTracing(trace && i == 0);
    BuildRequest request;
    request.messageName = *name;
    request.fieldGroups = &groups;
    if (!BuildMessage(*m, request)) {
      if (trace) PrintTrace(*m);
      return Fail("build: " + ErrorsText(*m, "the message could not be built"));
    }
    for (const auto& s : sets) {
      const auto eq = s.find('=');
      if (eq == std::string::npos) return Fail("build: --set expects PATH=VALUE, got '" + s + "'");
      const std::string path = s.substr(0, eq);
      FieldInstance* f = m->FindFieldInstance(path);
      std::string problem = m->SetValue(f, std::string_view(s).substr(eq + 1), true);
      if (!problem.empty()) return Fail("build: " + path + ": " + problem);
    }
    last = std::move(m);
  }
  const auto total = std::chrono::steady_clock::now() - start;
  std::cout << ToHex(last->Bytes()) << '\n';
  if (trace) PrintTrace(*last);
  if (*repeat > 1) ReportMean(std::chrono::duration_cast<std::chrono::nanoseconds>(total), *repeat);
  return 0;
}

void JsonString(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c >= 0x7F) {
          // Message bytes are not text; each byte is shown as its Latin-1 code point.
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

int Decode(const Args& args) {
  auto hex = Require(args, "hex");
  if (!hex) return 1;
  auto data = FromHex(*hex);
  if (!data) return Fail("decode: --hex is not an even number of hexadecimal digits");
  const auto repeat = RepeatCount(args);
  if (!repeat) return 1;
  CTarvoDoc doc;
  if (!LoadDocument(args, doc)) return 1;
  const bool trace = args.Flag("trace");

  std::unique_ptr<MessageInstance> last;
  const auto start = std::chrono::steady_clock::now();
  for (long i = 0; i < *repeat; ++i) {
    auto m = std::make_unique<MessageInstance>(&doc, SystemClock(), RulesEngineHooks());
    m->SetTracing(trace && i == 0);
    (void)Recognise(*m, *data);
    last = std::move(m);
  }
  const auto total = std::chrono::steady_clock::now() - start;
  const bool describe = args.Flag("describe");
  if (describe) DescribeMessage(*last);
  const auto fields = ListFields(*last);
  if (args.Flag("json")) {
    std::string out = "{\"message\": ";
    JsonString(out, last->name);
    out += ", \"fields\": [";
    bool first = true;
    for (const auto& f : fields) {
      if (!first) out += ", ";
      first = false;
      out += "{\"path\": ";
      JsonString(out, f.path);
      out += ", \"value\": ";
      JsonString(out, f.value);
      if (describe) {
        out += ", \"description\": ";
        JsonString(out, f.description);
      }
      out += ", \"offset\": " + std::to_string(f.offset) + ", \"length\": " + std::to_string(f.length) + "}";
    }
    out += "]}";
    std::cout << out << '\n';
  } else {
    std::cout << last->name << '\n';
    for (const auto& f : fields) {
      std::cout << f.path << " = " << f.value;
      if (describe && !f.description.empty()) std::cout << "  [" << f.description << ']';
      std::cout << '\n';
    }
  }
  if (trace) PrintTrace(*last);
  if (*repeat > 1) ReportMean(std::chrono::duration_cast<std::chrono::nanoseconds>(total), *repeat);
  return 0;
}

const Registrar kBuild("build",
                       "  build --doc FILE --message NAME [--set PATH=VALUE]... [--trace] [--repeat N]\n"
                       "                                   build a message; its bytes as hex",
                       Build);
const Registrar kDecode("decode",
                        "  decode --doc FILE --hex HEX [--json] [--describe] [--trace] [--repeat N]\n"
                        "                                   recognise a message; its name and fields",
                        Decode);

}  // namespace
}  // namespace tarvo::cli
