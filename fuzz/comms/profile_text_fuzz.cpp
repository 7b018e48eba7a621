// Fuzz target: the per-user profile file from any bytes. Reading never
// fails, and what is read comes back unchanged through writing and reading
// again (each path once).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>
#include <vector>

#include "comms/profile_text.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

std::vector<tarvo::ProfileValue> Sorted(std::vector<tarvo::ProfileValue> v) {
  std::sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto values = tarvo::ReadProfileText(text);
  std::set<std::string_view> paths;
  for (const auto& v : values) Check(paths.insert(v.path).second);
  const auto again = tarvo::ReadProfileText(tarvo::WriteProfileText(values));
  Check(Sorted(again) == Sorted(values));
  return 0;
}
