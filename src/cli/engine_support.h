// What the commands over documents and the message engine share: loading a
// document, --repeat and its timing line, --set, and the report of engine
// errors. The engine is called from here, not from each command, so that a
// change of its interface is made once.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "utils/result.h"

namespace tarvo {
class CTarvoDoc;
class MessageInstance;
struct FieldListing;
}  // namespace tarvo

namespace tarvo::cli {

// Loads the document at `path`; what the workbench would show in a message
// box goes to stderr. False after printing why it did not load.
[[nodiscard]] bool LoadDocument(const std::string& path, CTarvoDoc& doc);

// --repeat N: 1 when absent, else N from 1 to 100000000; a failure when N is
// not such a count.
[[nodiscard]] Result<long> RepeatCount(const Args& args);

// Calls `once(i)` for i from 0 to n - 1, stopping at the first call that
// returns false; the time all calls took, or nullopt when one failed.
template <typename Once>
[[nodiscard]] std::optional<std::chrono::nanoseconds> TimeRepeated(long n, Once&& once) {
  const auto start = std::chrono::steady_clock::now();
  for (long i = 0; i < n; ++i)
    if (!once(i)) return std::nullopt;
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
}

// "mean: %.0f ns per message (N runs)" on stderr when there was more than
// one run.
void ReportMean(std::chrono::nanoseconds total, long n);

// Applies one "--set PATH=VALUE" to the message: the value is checked as the
// field editor checks it, encoded, and the message recomputed. The failure
// text names the option or the path and says why.
[[nodiscard]] Status ApplySet(MessageInstance& message, std::string_view assignment);

// Writes each engine error the message recorded on its own line of stderr,
// "tarvo-cli: COMMAND: TEXT". True when there was any.
bool ReportEngineErrors(const MessageInstance& message, std::string_view command);

// The JSON form of a decoded message that `decode --json` prints:
// {"message": NAME, "fields": [{"path", "value", ["description",] "offset",
// "length"}...]}, every byte outside printable ASCII as "\u00XX".
[[nodiscard]] std::string DecodeJson(const MessageInstance& m, const std::vector<FieldListing>& fields, bool describe);
// Bytes to the UTF-8 form of their Latin-1 code points (what the JSON
// writer takes).
[[nodiscard]] std::string Latin1ToUtf8(std::string_view bytes);
// The writer's short "\b" and "\f" written long, as "\u0008" and "\u000c".
[[nodiscard]] std::string WithLongControlEscapes(std::string_view json);

}  // namespace tarvo::cli
