#include "utils/des_encryptor.h"

namespace tarvo {

CDESEncryptor::CDESEncryptor(const char* keyText) noexcept {
  const unsigned char first = (keyText != nullptr) ? static_cast<unsigned char>(keyText[0]) : 0;
  keys_.fill(first);
  schedule_.SetKey(keys_.data());
}

// Encrypt-decrypt-encrypt (and the reverse) with three equal keys is single
// DES, so one schedule does the work.
void CDESEncryptor::DESEncrypt(const unsigned char* in, unsigned char* out, int length) const noexcept {
  if (length <= 0) return;
  const int blocks = (length - 1) / 8 + 1;
  for (int i = 0; i < blocks; ++i) schedule_.EncryptBlock(in + 8 * i, out + 8 * i);
}

void CDESEncryptor::DESDecrypt(const unsigned char* in, unsigned char* out, int length) const noexcept {
  if (length <= 0) return;
  const int blocks = (length - 1) / 8 + 1;
  for (int i = 0; i < blocks; ++i) schedule_.DecryptBlock(in + 8 * i, out + 8 * i);
}

}  // namespace tarvo
