// Fuzz target: the routing double's requests from any bytes. The input is a
// list of events: one byte that picks the client (or closes it), a 2-byte
// length and that many bytes of message. Every message is copied into a
// buffer of exactly its size, so that reading one byte past a request is a
// finding; it goes through every request parser and through the router.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "support/zarvel_router.h"
#include "utils/hex.h"

namespace {

using tarvo::testing::RouterOptions;
using tarvo::testing::ZarvelRouter;
namespace zarvel = tarvo::testing::zarvel;

constexpr int kClients = 3;

void Check(bool condition) {
  if (!condition) std::abort();
}

void ParseEveryWay(std::string_view m, const tarvo::TripleDes& key) {
  (void)zarvel::ParseTokenRequest(m);
  (void)zarvel::ParseLogonRequest(m, key);
  (void)zarvel::ParseValidateUserRequest(m);
  (void)zarvel::ParseConnectRequest(m);
  (void)zarvel::ParseKeyServiceRequest(m);
  (void)zarvel::ParseFileRequest(m);
  if (auto routed = zarvel::ParseRoutedRequest(m)) {
    Check(routed->header.size() + routed->text.size() == m.size());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The key of the seeds' logon requests.
  static const std::string kKey = *tarvo::FromHex("0123456789ABCDEFFEDCBA987654321089ABCDEF01234567");
  static const auto key = tarvo::TripleDes::FromKeyBytes(kKey);
  if (size < 1) return 0;
  RouterOptions options;
  options.logonKey = kKey;
  // The first byte sets the switches that change which answers are given.
  options.askPassword = data[0] & 1;
  options.requireToken = data[0] & 2;
  if (data[0] & 4) options.logonKey.clear();
  ZarvelRouter router(options);
  for (int c = 1; c <= kClients; ++c) router.Connected(c, {0x7F000001, static_cast<std::uint16_t>(8000 + c)});

  std::size_t at = 1;
  while (at + 3 <= size) {
    const std::uint8_t pick = data[at];
    const std::size_t length = std::min<std::size_t>((std::size_t{data[at + 1]} << 8) | data[at + 2], size - at - 3);
    at += 3;
    const int client = 1 + pick % kClients;
    if (pick >= 0xF0) {
      // Closing and coming back: names and tokens of the old connection go.
      router.Disconnected(client);
      router.Connected(client);
      continue;
    }
    const auto buffer = std::make_unique<char[]>(length == 0 ? 1 : length);
    std::copy(data + at, data + at + length, buffer.get());
    at += length;
    const std::string_view message(buffer.get(), length);

    ParseEveryWay(message, *key);
    const ZarvelRouter::Outcome outcome = router.Handle(client, message);
    if (!outcome.status.ok()) Check(outcome.recognised && outcome.replies.empty());
    for (const auto& reply : outcome.replies) {
      Check(reply.to >= 1 && reply.to <= kClients);
      Check(reply.message.size() >= 4);
    }
  }
  return 0;
}
