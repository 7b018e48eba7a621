// Fuzz target: everything that reads the XPNET and routing headers from a
// peer. Views must stay inside the data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "comms/xpnet_header.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (auto split = tarvo::XpnetHeader::SplitReceived(bytes)) {
    if (split->header.data() != bytes.data()) std::abort();
    if (!split->text.empty() && (split->text.data() < bytes.data() ||
                                 split->text.data() + split->text.size() > bytes.data() + bytes.size())) {
      std::abort();
    }
    (void)tarvo::PseudoFieldsFromHeader(split->header);
    (void)tarvo::FormatXpnetHeader(split->header);
  }
  (void)tarvo::FormatXpnetHeader(bytes);
  (void)tarvo::PseudoFieldsFromHeader(bytes);
  std::size_t used = 0;
  if (auto routing = tarvo::RoutingHeader::Parse(bytes, &used)) {
    if (used > size) std::abort();
  }
  return 0;
}
