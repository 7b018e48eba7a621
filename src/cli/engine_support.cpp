#include "cli/engine_support.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "document/tarvo_doc.h"
#include "engine/message_instance.h"
#include "engine/message_listing.h"
#include "model/notifier.h"

namespace tarvo::cli {
namespace {

class StderrNotifier final : public Notifier {
 public:
  void Message(std::string_view text, Kind) override { std::cerr << text << '\n'; }
};

constexpr long kMaxRepeat = 100'000'000;

}  // namespace

bool LoadDocument(const std::string& path, CTarvoDoc& doc) {
  StderrNotifier notifier;
  Status result = doc.Load(path, notifier);
  if (result) return true;
  Fail(result.text());
  return false;
}

Result<long> RepeatCount(const Args& args) {
  const auto text = args.Value("repeat");
  if (!text) return 1L;
  char* end = nullptr;
  const long n = std::strtol(text->c_str(), &end, 10);
  if (text->empty() || *end != '\0' || n < 1 || n > kMaxRepeat)
    return Status::Fail("--repeat expects a count from 1 to 100000000");
  return n;
}

void ReportMean(std::chrono::nanoseconds total, long n) {
  if (n <= 1) return;
  std::fprintf(stderr, "mean: %.0f ns per message (%ld runs)\n",
               static_cast<double>(total.count()) / static_cast<double>(n), n);
}

Status ApplySet(MessageInstance& m, std::string_view assignment) {
  const auto eq = assignment.find('=');
  if (eq == std::string_view::npos)
    return Status::Fail("--set expects PATH=VALUE, got '" + std::string(assignment) + "'");
  const std::string_view path = assignment.substr(0, eq);
  FieldInstance* field = m.FindFieldInstance(path);
  const Status set = m.SetValue(field, assignment.substr(eq + 1), /*recompute=*/true);
  if (!set) return Status::Fail(std::string(path) + ": " + set.text());
  return Status::Ok();
}

bool ReportEngineErrors(const MessageInstance& m, std::string_view command) {
  for (const auto& e : m.errors()) Fail(std::string(command) + ": " + e);
  return !m.errors().empty();
}

// Message bytes are not text: each byte stands for its Latin-1 code point,
// which the JSON writer (UTF-8 in) gets in its UTF-8 form.
std::string Latin1ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += ch;
      continue;
    }
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// The writer shortens backspace and form feed to "\b" and "\f"; every
// control byte other than tab, line feed and carriage return has always come
// out as "\u00XX", and readers of the output compare it byte for byte.
std::string WithLongControlEscapes(std::string_view json) {
  std::string out;
  out.reserve(json.size());
  for (std::size_t i = 0; i < json.size(); ++i) {
    if (json[i] != '\\' || i + 1 == json.size()) {
      out += json[i];
      continue;
    }
    const char next = json[++i];
    if (next == 'b') out += "\\u0008";
    else if (next == 'f') out += "\\u000c";
    else out.append({'\\', next});
  }
  return out;
}

std::string DecodeJson(const MessageInstance& m, const std::vector<FieldListing>& fields, bool describe) {
  auto list = nlohmann::ordered_json::array();
  for (const auto& f : fields) {
    nlohmann::ordered_json field;
    field["path"] = Latin1ToUtf8(f.path);
    field["value"] = Latin1ToUtf8(f.value);
    if (describe) field["description"] = Latin1ToUtf8(f.description);
    field["offset"] = f.offset;
    field["length"] = f.length;
    list.push_back(std::move(field));
  }
  nlohmann::ordered_json out;
  out["message"] = Latin1ToUtf8(m.name);
  out["fields"] = std::move(list);
  // ensure_ascii escapes every code point from 0x7F up, so the output is
  // plain ASCII whatever the message holds.
  return WithLongControlEscapes(out.dump(-1, ' ', /*ensure_ascii=*/true));
}

}  // namespace tarvo::cli
