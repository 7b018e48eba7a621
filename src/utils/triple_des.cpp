/*
 * Builds DES key schedules from 8-, 16- or 24-byte keys and runs 8-byte blocks through them in ECB
 * mode, with wrappers for hexadecimal text and raw C buffers. The factories alone make a TripleDes
 * and choose between single DES and the encrypt-decrypt-encrypt chain.
 */
#include "utils/triple_des.h"

#include <cstring>

#include "utils/hex.h"

namespace tarvo {

std::optional<TripleDes> TripleDes::FromKeyBytes(const unsigned char* key, std::size_t length) {
  if (length != 8 && length != 16 && length != 24) return std::nullopt;
  TripleDes t;
  t.k1_.SetKey(key);
  // A single key leaves k2_ and k3_ unset while single_ stays true, so Encrypt and Decrypt use k1_
  // only.
  if (length == 8) return t;
  t.single_ = false;
  t.k2_.SetKey(key + 8);
  // A 16-byte key reuses the first schedule as K3, which gives E(K1, D(K2, E(K1, block))).
  t.k3_ = (length == 24) ? DesKeySchedule(key + 16) : t.k1_;
  return t;
}

std::optional<TripleDes> TripleDes::FromKeyBytes(std::string_view key) {
  return FromKeyBytes(reinterpret_cast<const unsigned char*>(key.data()), key.size());
}

std::optional<TripleDes> TripleDes::FromKeyHex(std::string_view keyHex) {
  // The digit count is checked before decoding, so FromHex only sees lengths that become 8, 16 or
  // 24 bytes.
  if (keyHex.size() != 16 && keyHex.size() != 32 && keyHex.size() != 48) return std::nullopt;
  const auto bytes = FromHex(keyHex);
  if (!bytes) return std::nullopt;
  return FromKeyBytes(*bytes);
}

std::uint64_t TripleDes::Encrypt(std::uint64_t block) const noexcept {
  if (single_) return k1_.Encrypt(block);
  return k3_.Encrypt(k2_.Decrypt(k1_.Encrypt(block)));
}

std::uint64_t TripleDes::Decrypt(std::uint64_t block) const noexcept {
  if (single_) return k1_.Decrypt(block);
  return k1_.Decrypt(k2_.Encrypt(k3_.Decrypt(block)));
}

void TripleDes::EncryptBlocks(const unsigned char* in, unsigned char* out, std::size_t blocks) const noexcept {
  for (std::size_t i = 0; i < blocks; ++i) StoreDesBlock(Encrypt(LoadDesBlock(in + 8 * i)), out + 8 * i);
}

void TripleDes::DecryptBlocks(const unsigned char* in, unsigned char* out, std::size_t blocks) const noexcept {
  for (std::size_t i = 0; i < blocks; ++i) StoreDesBlock(Decrypt(LoadDesBlock(in + 8 * i)), out + 8 * i);
}

namespace {

bool RunHex(std::string_view keyHex, std::string_view dataHex, std::string& out, bool encrypt) {
  const auto des = TripleDes::FromKeyHex(keyHex);
  // Sixteen digits make one 8-byte block, so this rejects partial blocks; out is written only
  // after every check passes.
  if (!des || dataHex.size() % 16 != 0) return false;
  auto data = FromHex(dataHex);
  if (!data) return false;
  auto* bytes = reinterpret_cast<unsigned char*>(data->data());
  const std::size_t blocks = data->size() / 8;
  if (encrypt) {
    // Input and output share the buffer, and each block is loaded before its result is stored.
    des->EncryptBlocks(bytes, bytes, blocks);
  } else {
    des->DecryptBlocks(bytes, bytes, blocks);
  }
  out = ToHex(*data);
  return true;
}

}  // namespace

bool DesEncryptHex(std::string_view keyHex, std::string_view dataHex, std::string& out) {
  return RunHex(keyHex, dataHex, out, true);
}

bool DesDecryptHex(std::string_view keyHex, std::string_view dataHex, std::string& out) {
  return RunHex(keyHex, dataHex, out, false);
}

int DesEncryptC(const unsigned char* key, const unsigned char* data, unsigned char* out, int dataLength,
                int keyLength) noexcept {
  const auto des = (keyLength > 0 && key != nullptr)
                       ? TripleDes::FromKeyBytes(key, static_cast<std::size_t>(keyLength))
                       : std::nullopt;
  // A null key, a length that is not positive or valid, a negative or non-block data length, or
  // missing data all fail here; zero-length data with a valid key succeeds and writes nothing.
  if (!des || dataLength < 0 || dataLength % 8 != 0 || (dataLength > 0 && data == nullptr)) {
    if (out != nullptr) std::memcpy(out, kDesEncryptCFiller, sizeof kDesEncryptCFiller);
    return 0;
  }
  des->EncryptBlocks(data, out, static_cast<std::size_t>(dataLength) / 8);
  return 1;
}

}  // namespace tarvo
