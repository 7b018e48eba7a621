#include "cli/engine_support.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "document/tarvo_doc.h"
#include "engine/message_instance.h"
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

}  // namespace tarvo::cli
