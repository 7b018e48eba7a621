// Fuzz target: the station framer in MsgLength mode.
#include "framer_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tarvo::fuzz::FuzzFramer(tarvo::BoundaryMode::MsgLength, data, size);
  return 0;
}
