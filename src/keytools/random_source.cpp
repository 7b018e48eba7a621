/*
 * Supplies random key bytes from OpenSSL's RAND_bytes through the RandomSource interface, and
 * turns eight of them into a hex key.
 */
#include "keytools/random_source.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <climits>

#include "utils/hex.h"

namespace tarvo {

namespace {

class OpenSslRandomSource final : public RandomSource {
 public:
  bool Fill(unsigned char* out, std::size_t length) override {
    // RAND_bytes takes an int length, so a longer request fails instead of being cut short.
    if (length > static_cast<std::size_t>(INT_MAX)) return false;
    return RAND_bytes(out, static_cast<int>(length)) == 1;
  }
};

}  // namespace

RandomSource& SecureRandomSource() {
  static OpenSslRandomSource source;
  return source;
}

bool GenerateRandomKey(std::string& Key, RandomSource& source) {
  unsigned char bytes[8];
  if (!source.Fill(bytes, sizeof bytes)) return false;
  Key = ToHex({reinterpret_cast<const char*>(bytes), sizeof bytes});
  OPENSSL_cleanse(bytes, sizeof bytes);
  return true;
}

}  // namespace tarvo
