// ".mtf" documents from arbitrary bytes. Whatever reads is written and read
// again; it must give the same definition, and the written bytes must be
// written again unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "load_generator/load_definition.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarvo;
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  auto first = ReadMtf(input);
  if (!first) {
    if (first.text() != kMtfOpenFailedText) std::abort();
    return 0;
  }
  const std::string written = WriteMtf(*first);
  auto second = ReadMtf(written);
  if (!second) std::abort();
  if (!(*second == *first)) std::abort();
  if (WriteMtf(*second) != written) std::abort();
  // Our own output holds nothing after its last field: every shorter cut of
  // it is refused.
  if (ReadMtf(std::string_view(written).substr(0, written.size() - 1))) std::abort();
  return 0;
}
