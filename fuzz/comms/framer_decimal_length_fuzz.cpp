// Fuzz target: the station framer with decimal length indicators (ASCII
// digits and packed BCD), included or not.
#include "framer_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  tarvo::fuzz::FuzzFramer(tarvo::fuzz::DecimalSettings(data[0]), data, size);
  return 0;
}
