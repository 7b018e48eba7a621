// Fuzz target: everything that reads the XPNET and routing headers from a
// peer. Views must stay inside the data, with either splitting policy.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "model/host_header.h"

namespace {

bool Inside(std::string_view view, std::string_view data) {
  return view.empty() || (view.data() >= data.data() && view.data() + view.size() <= data.data() + data.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const auto policy : {tarvo::SplitPolicy::Strict, tarvo::SplitPolicy::Clamp}) {
    const auto split = tarvo::XpnetHeader::Split(bytes, policy);
    if (!split) {
      // Only a strict split may refuse data.
      if (policy == tarvo::SplitPolicy::Clamp) std::abort();
      continue;
    }
    if (!split->header.empty() && split->header.data() != bytes.data()) std::abort();
    if (!Inside(split->header, bytes) || !Inside(split->text, bytes)) std::abort();
    (void)tarvo::PseudoFieldsFromHeader(split->header);
    (void)tarvo::FormatXpnetHeader(split->header);
  }
  (void)tarvo::FormatXpnetHeader(bytes);
  (void)tarvo::PseudoFieldsFromHeader(bytes);
  if (const auto routing = tarvo::RoutingHeader::Parse(bytes)) {
    if (routing->size() > size) std::abort();
  }
  return 0;
}
