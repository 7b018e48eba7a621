/*
 * Simulates a DUKPT PIN pad and its host: an initial key and serial number plus a 21-bit
 * transaction counter yield a per-transaction PIN key for 16-digit PIN blocks. Load stores the key
 * halves and the serial number with its counter bits cleared. Derive ORs the counter back in, runs
 * one key-generation round per set counter bit and XORs in the PIN variant. DUKPTEncrypt needs an
 * earlier load; DUKPTGetClearPinBlock loads from its own arguments.
 */
#include "keytools/dukpt.h"

#include <openssl/crypto.h>

#include <bit>

#include "keytools/hex_tools.h"
#include "utils/des.h"
#include "utils/hex.h"

namespace tarvo {

using keytext::IsValidHexUpper;

namespace {

constexpr std::uint64_t kCounterBits = 0x1FFFFF;
constexpr std::uint64_t kKeyRegisterMask = 0xC0C0C0C000000000ULL;
// XORed into both halves of the final key to give the PIN encryption key.
constexpr std::uint64_t kPinVariant = 0x00000000000000FFULL;

// Callers pass exactly 16 valid digits; each digit shifts in four bits, so more than 16 would lose
// the leading ones.
std::uint64_t ParseHex64(std::string_view upper16) {
  std::uint64_t v = 0;
  for (char c : upper16) v = (v << 4) | static_cast<std::uint64_t>(HexDigitValue(c));
  return v;
}

std::string Hex64(std::uint64_t v) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out(16, '0');
  for (int i = 15; i >= 0; --i) {
    out[i] = kDigits[v & 0xF];
    v >>= 4;
  }
  return out;
}

bool ValidKey(std::string_view upper) {
  return (upper.size() == 16 || upper.size() == 32) && IsValidHexUpper(upper);
}

}  // namespace

DukptState::~DukptState() {
  OPENSSL_cleanse(&keyLeft_, sizeof keyLeft_);
  OPENSSL_cleanse(&keyRight_, sizeof keyRight_);
  OPENSSL_cleanse(&pekLeft_, sizeof pekLeft_);
  OPENSSL_cleanse(&pekRight_, sizeof pekRight_);
}

void DukptState::Load(std::uint64_t left, std::uint64_t right, bool doubleLength, std::string_view ksnPrefix,
                      std::uint64_t ksnRight) {
  keyLeft_ = left;
  keyRight_ = right;
  doubleLength_ = doubleLength;
  ksnPrefix_ = std::string(ksnPrefix);
  // A loaded serial number may carry counter bits of its own; they are
  // cleared so that the transaction counter alone decides the key.
  ksnBase_ = ksnRight & ~kCounterBits;
  counter_ = 0;
  loaded_ = true;
}

bool DukptState::DUKPTLoadKey(std::string_view init_key, std::string_view KSN) {
  const std::string key = ToUpperAscii(init_key);
  const std::string ksn = ToUpperAscii(KSN);
  if (ksn.size() != 16 || !IsValidHexUpper(ksn) || !ValidKey(key)) return false;
  const bool twoHalves = key.size() == 32;
  const std::uint64_t left = ParseHex64(std::string_view(key).substr(0, 16));
  const std::uint64_t right = twoHalves ? ParseHex64(std::string_view(key).substr(16)) : left;
  // The 16 digits are the left of the 20-digit serial number: its right
  // 64 bits are the last 12 digits followed by the (zero) low 16 bits.
  Load(left, right, twoHalves, std::string_view(ksn).substr(0, 4), ParseHex64(ksn) << 16);
  return true;
}

// Each set counter bit, from 0x100000 down, is ORed into the register copy b and runs one round on
// the key pair. Counter 5 (bits 4 and 1) takes two rounds, and the skip in DUKPTEncrypt keeps the
// rounds to at most ten.
void DukptState::Derive() {
  ksnRegister_ = ksnBase_ | counter_;
  std::uint64_t b = ksnRegister_ & ~kCounterBits;
  const std::uint64_t c = ksnRegister_ & kCounterBits;
  std::uint64_t kl = keyLeft_;
  std::uint64_t kr = keyRight_;
  const std::uint64_t mask = doubleLength_ ? kKeyRegisterMask : 0;
  DesKeySchedule schedule;
  for (std::uint64_t bit = 0x100000; bit != 0; bit >>= 1) {
    if ((c & bit) == 0) continue;
    b |= bit;
    // The non-reversible key generation process.
    schedule.SetKey(kl);
    const std::uint64_t cr2 = schedule.Encrypt(b ^ kr) ^ kr;
    // The mask goes on after the right half is made, so the new right comes from the unmasked pair
    // and the new left from the masked one; with mask 0 both halves stay equal.
    kl ^= mask;
    kr ^= mask;
    std::uint64_t cr1 = cr2;
    if (mask != 0) {
      schedule.SetKey(kl);
      cr1 = schedule.Encrypt(b ^ kr) ^ kr;
    }
    kl = cr1;
    kr = cr2;
  }
  pekLeft_ = kl ^ kPinVariant;
  pekRight_ = kr ^ kPinVariant;
  derived_ = true;
  OPENSSL_cleanse(&kl, sizeof kl);
  OPENSSL_cleanse(&kr, sizeof kr);
}

bool DukptState::DUKPTEncrypt(std::string& PinBlock, std::string& CurrentKSN) {
  const std::string block = ToUpperAscii(PinBlock);
  if (block.size() != 16 || !IsValidHexUpper(block) || !loaded_) return false;
  // Example: after 0x7FE (ten one-bits) comes 0x7FF with eleven; adding its lowest set bit 1 gives
  // 0x800, which is used.
  std::uint64_t next = static_cast<std::uint64_t>(counter_) + 1;
  // Values with more than ten one-bits are never used: adding the lowest set
  // bit reaches the next value with fewer, skipping only values with more.
  while (std::popcount(next) > 10) next += next & (~next + 1);
  if (next > kMaxCounter) {
    counter_ = kMaxCounter + 1;  // exhausted until the next load
    return false;
  }
  counter_ = static_cast<std::uint32_t>(next);
  Derive();

  const std::uint64_t clear = ParseHex64(block);
  std::uint64_t encrypted;
  // Double length: E(K1, D(K2, E(K1))) with the two PIN key halves. Single length: the block is
  // XORed with the key before and after one DES encryption.
  if (doubleLength_) {
    const DesKeySchedule k1(pekLeft_), k2(pekRight_);
    encrypted = k1.Encrypt(k2.Decrypt(k1.Encrypt(clear)));
  } else {
    const DesKeySchedule k(pekLeft_);
    encrypted = pekLeft_ ^ k.Encrypt(clear ^ pekLeft_);
  }
  PinBlock = Hex64(encrypted);
  CurrentKSN = ksnPrefix_ + Hex64(ksnRegister_);
  return true;
}

bool DukptState::DUKPTGetClearPinBlock(std::string_view cur_ksn, std::string_view init_key,
                                       std::string_view enc_pinblock, std::string& PinBlock) {
  std::string ksn = ToUpperAscii(cur_ksn);
  const std::string key = ToUpperAscii(init_key);
  const std::string encrypted = ToUpperAscii(enc_pinblock);
  if (!IsValidHexUpper(ksn) || !IsValidHexUpper(key) || !IsValidHexUpper(encrypted)) return false;
  // A 20-digit serial number keeps its first four digits for the KSNs that
  // later encryptions return; of 16 digits (the right 64 bits) they are FFFF.
  std::string prefix = "FFFF";
  if (ksn.size() == 20) {
    prefix = ksn.substr(0, 4);
    ksn.erase(0, 4);
  }
  if (ksn.size() != 16 || encrypted.size() != 16 || !ValidKey(key)) return false;

  const std::uint64_t ksnRight = ParseHex64(ksn);
  const bool twoHalves = key.size() == 32;
  const std::uint64_t left = ParseHex64(std::string_view(key).substr(0, 16));
  const std::uint64_t right = twoHalves ? ParseHex64(std::string_view(key).substr(16)) : left;
  Load(left, right, twoHalves, prefix, ksnRight);
  // Load cleared these bits from the base, so the counter is restored here, e.g. a KSN ending
  // 10E00003 gives counter 3. A field of 0x1FFFFF is not taken, and the counter stays 0.
  const std::uint64_t counter = ksnRight & kCounterBits;
  if (counter < kCounterBits) counter_ = static_cast<std::uint32_t>(counter);
  Derive();

  const std::uint64_t block = ParseHex64(encrypted);
  std::uint64_t clear;
  if (doubleLength_) {
    const DesKeySchedule k1(pekLeft_), k2(pekRight_);
    clear = k1.Decrypt(k2.Encrypt(k1.Decrypt(block)));
  } else {
    const DesKeySchedule k(pekLeft_);
    clear = pekLeft_ ^ k.Decrypt(block ^ pekLeft_);
  }
  PinBlock = Hex64(clear);
  return true;
}

// An accepted value is stored as is, even with more than ten one-bits; DUKPTEncrypt then starts
// from value plus one and skips from there.
void DukptState::set_dukpt_encryption_counter(std::int32_t value) noexcept {
  if (value < 0 || static_cast<std::uint32_t>(value) > kMaxSettableCounter) return;
  counter_ = static_cast<std::uint32_t>(value);
}

std::string DukptState::EncryptionKey() const {
  if (!derived_) return {};
  return doubleLength_ ? Hex64(pekLeft_) + Hex64(pekRight_) : Hex64(pekLeft_);
}

}  // namespace tarvo
