// Fuzz target: a TLS server layer fed whatever a peer sends.
#include <cstddef>
#include <cstdint>
#include <string>

#include "comms/tls_layer.h"

namespace {

// A context without a certificate: the handshake fails at the server's
// reply, after the client's records have been parsed, which is what is fuzzed.
std::shared_ptr<tarvo::TlsContext> Context() {
  static std::shared_ptr<tarvo::TlsContext> ctx = [] {
    auto created = tarvo::TlsContext::Create({});
    return created ? *std::move(created) : nullptr;
  }();
  return ctx;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tarvo::TlsLayer layer(Context());
  if (!layer.Start(tarvo::TlsLayer::Role::Server).ok()) return 0;
  std::string plain;
  // Cut the input into a few reads.
  std::size_t at = 0;
  while (at < size) {
    const std::size_t n = std::min<std::size_t>(size - at, 1 + data[at] % 512);
    const auto r = layer.Feed(std::string_view(reinterpret_cast<const char*>(data + at), n), plain);
    std::string out;
    layer.TakeOutput(out);
    if (!r.status.ok()) break;
    at += n;
  }
  return 0;
}
