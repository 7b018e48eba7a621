// A DUKPT (ANSI X9.24 derived unique key per transaction) PIN pad and its
// host-side counterpart, both starting from the device's initial key.
//
// Single-length mode (16-digit initial key): the key register holds the key
// in both halves and no variant mask. Double-length mode (32 digits): left and
// right halves with the key register mask C0C0C0C000000000C0C0C0C000000000.
// Keys, KSNs and PIN blocks are hexadecimal text, upper case out, either case in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarvo {

class DukptState {
 public:
  static constexpr std::uint32_t kMaxCounter = 0x1FFFFF;        // 21 bits
  static constexpr std::uint32_t kMaxSettableCounter = 0x1FFFFE;

  DukptState() = default;
  DukptState(const DukptState&) = default;
  DukptState& operator=(const DukptState&) = default;
  ~DukptState();  // wipes the key material

  // init_key: 16 or 32 digits; KSN: the leftmost 16 digits of the 20-digit
  // initial key serial number. Counter := 0. False leaves the state alone.
  [[nodiscard]] bool DUKPTLoadKey(std::string_view init_key, std::string_view KSN);

  // The next transaction: PinBlock (16 digits) := its encrypted form,
  // CurrentKSN := the 20-digit key serial number used. The counter skips values
  // with more than ten one-bits; once past 0x1FFFFF every call fails until the
  // next load. False before any load.
  [[nodiscard]] bool DUKPTEncrypt(std::string& PinBlock, std::string& CurrentKSN);

  // The host side: cur_ksn (16 or 20 digits; of 20 the rightmost 16 count),
  // init_key (16 or 32) and enc_pinblock (16) give the clear PIN block. The
  // state then holds that key, KSN and counter, so a following DUKPTEncrypt
  // continues with the next counter value.
  [[nodiscard]] bool DUKPTGetClearPinBlock(std::string_view cur_ksn, std::string_view init_key,
                                           std::string_view enc_pinblock, std::string& PinBlock);

  std::int32_t dukpt_encryption_counter() const noexcept { return static_cast<std::int32_t>(counter_); }
  // Accepted for 0 to 0x1FFFFE, ignored otherwise.
  void set_dukpt_encryption_counter(std::int32_t value) noexcept;

  // The PIN encryption key of the latest derivation (16 or 32 digits), empty
  // before the first.
  std::string EncryptionKey() const;

  bool loaded() const noexcept { return loaded_; }
  bool double_length() const noexcept { return doubleLength_; }
  // The 64-bit KSN register of the latest derivation.
  std::uint64_t ksn_register() const noexcept { return ksnRegister_; }

 private:
  void Load(std::uint64_t left, std::uint64_t right, bool doubleLength, std::string_view ksnPrefix,
            std::uint64_t ksnRight);
  // Derives the PIN encryption key for the current counter into pekLeft_/pekRight_.
  void Derive();

  bool loaded_ = false;
  bool doubleLength_ = false;
  std::uint64_t keyLeft_ = 0;
  std::uint64_t keyRight_ = 0;
  std::string ksnPrefix_;          // the first four digits of the 20-digit KSN
  std::uint64_t ksnBase_ = 0;      // its right 64 bits with the counter bits cleared
  std::uint32_t counter_ = 0;
  std::uint64_t ksnRegister_ = 0;
  bool derived_ = false;
  std::uint64_t pekLeft_ = 0;
  std::uint64_t pekRight_ = 0;
};

}  // namespace tarvo
