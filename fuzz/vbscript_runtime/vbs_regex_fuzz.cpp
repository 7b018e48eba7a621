// Pattern and subject from the input: byte 0 holds the flags, then the
// pattern up to the first NUL, then the subject. Every compiled pattern is
// searched globally and its replacement expanded, within a small budget.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vbscript/runtime/regex_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  tarvo::vbs::RegexOptions options{(data[0] & 1) != 0, (data[0] & 2) != 0};
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  size_t nul = rest.find('\0');
  std::string_view pattern = rest.substr(0, nul);
  std::string_view text = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
  tarvo::vbs::RegexProgram re;
  tarvo::vbs::RegexSyntaxError error;
  if (!re.Compile(pattern, options, &error)) return 0;
  re.set_limits(200'000, 100'000);
  std::vector<tarvo::vbs::RegexSpan> groups;
  size_t pos = 0;
  std::string out;
  while (pos <= text.size()) {
    if (re.Search(text, pos, groups) != tarvo::vbs::RegexStatus::kMatch) break;
    for (const auto& g : groups) {
      if (!g.matched()) continue;
      if (g.start > g.end || static_cast<size_t>(g.end) > text.size()) __builtin_trap();
    }
    tarvo::vbs::RegexExpandReplacement("$1$&$`$'$$$12", text, groups, out);
    size_t end = static_cast<size_t>(groups[0].end);
    pos = end == static_cast<size_t>(groups[0].start) ? end + 1 : end;
  }
  return 0;
}
