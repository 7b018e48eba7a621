// The key and PIN methods of the script utility object in one place: the
// same names, argument order, checks and results. Bad input gives false and
// leaves every result argument untouched. The object owns one DUKPT state.
// Nothing here logs or stores PINs, keys or PANs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "keytools/dukpt.h"
#include "keytools/hex_tools.h"
#include "keytools/pin_block.h"
#include "keytools/random_source.h"

namespace tarvo {

// Each stateless method forwards to the free function of the same name. Only the DUKPT methods are
// non-const, because they change the one DukptState member, so the loaded key and counter belong
// to each object.
class KeyTools {
 public:
  // Only a pointer to random is kept, so the source must outlive this object and every copy of it.
  explicit KeyTools(RandomSource& random = SecureRandomSource()) : random_(&random) {}

  bool DesEncrypt(std::string_view Key, std::string& Block) const { return tarvo::DesEncrypt(Key, Block); }
  bool DesDecrypt(std::string_view Key, std::string& Block) const { return tarvo::DesDecrypt(Key, Block); }
  bool GeneratePinBlock(std::string_view PAN, std::string_view ClearPin, std::int16_t PinBlockType,
                        std::string_view PinPad, std::string& PinBlock) const {
    return tarvo::GeneratePinBlock(PAN, ClearPin, PinBlockType, PinPad, PinBlock);
  }
  bool PinFromPinBlock(std::string_view PAN, std::string_view PinBlock, std::int16_t PinBlockType,
                       std::string_view PinPad, std::string& ClearPin) const {
    return tarvo::PinFromPinBlock(PAN, PinBlock, PinBlockType, PinPad, ClearPin);
  }
  bool PanFromTrack2(std::string_view Track2, std::string& PAN) const { return tarvo::PanFromTrack2(Track2, PAN); }
  // Passes the stored random source to the free GenerateRandomKey.
  bool GenerateRandomKey(std::string& Key) const { return tarvo::GenerateRandomKey(Key, *random_); }
  bool HexToDecimal(std::string& Decimal, std::string_view Hex) const { return tarvo::HexToDecimal(Decimal, Hex); }
  bool DecimalToHex(std::string& Hex, std::string_view Decimal) const { return tarvo::DecimalToHex(Hex, Decimal); }
  bool HexToExpAscii(std::string& ExpAscii, std::string_view Hex) const {
    return tarvo::HexToExpAscii(ExpAscii, Hex);
  }

  // A key must be loaded here, or by DUKPTGetClearPinBlock, before DUKPTEncrypt succeeds; either
  // load replaces the previous key and counter.
  bool DUKPTLoadKey(std::string_view init_key, std::string_view KSN) { return dukpt_.DUKPTLoadKey(init_key, KSN); }
  bool DUKPTEncrypt(std::string& PinBlock, std::string& CurrentKSN) {
    return dukpt_.DUKPTEncrypt(PinBlock, CurrentKSN);
  }
  bool DUKPTGetClearPinBlock(std::string_view cur_ksn, std::string_view init_key, std::string_view enc_pinblock,
                             std::string& PinBlock) {
    return dukpt_.DUKPTGetClearPinBlock(cur_ksn, init_key, enc_pinblock, PinBlock);
  }
  // Reflects the last load, encryption or setter call on dukpt_.
  std::int32_t dukpt_encryption_counter() const { return dukpt_.dukpt_encryption_counter(); }
  void set_dukpt_encryption_counter(std::int32_t value) { dukpt_.set_dukpt_encryption_counter(value); }
  std::string EncryptionKey() const { return dukpt_.EncryptionKey(); }

  // Read-only access to the DUKPT state for values without a forwarder, such as loaded() or
  // ksn_register().
  const DukptState& dukpt() const { return dukpt_; }

 private:
  // Non-owning; set once in the constructor.
  RandomSource* random_;
  DukptState dukpt_;
};

}  // namespace tarvo
