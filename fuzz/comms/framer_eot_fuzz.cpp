// Fuzz target: the station framer in EOT mode.
#include "framer_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  tarvo::fuzz::FuzzFramer(tarvo::fuzz::BinarySettings(tarvo::BoundaryMode::EOT, data[0]), data, size);
  return 0;
}
