// Script and dialog input reaches the key tools as free text: every parser
// must refuse bad text without crashing, and the round trips must hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "keytools/des_dialog.h"
#include "keytools/key_tools.h"
#include "utils/des_encryptor.h"
#include "utils/tandem_time.h"
#include "utils/text.h"
#include "utils/triple_des.h"

namespace {

// Splits the input at '|' into up to six texts.
std::vector<std::string> Split(std::string_view data) {
  std::vector<std::string> parts(6);
  std::size_t i = 0;
  for (char c : data) {
    if (c == '|' && i + 1 < parts.size()) {
      ++i;
      continue;
    }
    parts[i].push_back(c);
  }
  return parts;
}

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarvo;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto p = Split(text);
  // The first byte is read as signed, and C++ keeps the sign of a remainder, so format runs from
  // -5 to 5: byte 0xFF gives -1 % 6 = -1. Empty input uses 1.
  const std::int16_t format = size > 0 ? static_cast<std::int16_t>(static_cast<std::int8_t>(data[0]) % 6) : 1;

  KeyTools tools;
  std::string block = p[1];
  if (tools.DesEncrypt(p[0], block)) {
    std::string back = block;
    Check(tools.DesDecrypt(p[0], back));
    // The decrypted block is compared with the upper-cased input, so the round trip holds for
    // input in either case.
    Check(back == ToUpperAscii(p[1]));
  }

  std::string pinBlock;
  if (tools.GeneratePinBlock(p[2], p[3], format, p[4], pinBlock)) {
    Check(pinBlock.size() == 16);
    std::string pin;
    // For format 0 the decode is only exercised; the recovered pin is compared only for the other
    // formats.
    if (tools.PinFromPinBlock(p[2], pinBlock, format, p[4], pin) && format != 0) Check(pin == p[3]);
  }
  std::string out;
  (void)tools.PinFromPinBlock(p[2], p[1], format, p[4], out);
  (void)tools.PanFromTrack2(p[0], out);
  // HexToDecimal reads p[1] as hex into out, and DecimalToHex must turn it back into the same hex
  // in upper case.
  if (tools.HexToDecimal(out, p[1])) {
    std::string hex;
    Check(tools.DecimalToHex(hex, out));
    Check(hex == ToUpperAscii(p[1]));
  }
  (void)tools.DecimalToHex(out, p[2]);
  (void)tools.HexToExpAscii(out, p[3]);

  std::string clear;
  (void)tools.DUKPTGetClearPinBlock(p[0], p[1], p[2], clear);
  if (tools.DUKPTLoadKey(p[3], p[4])) {
    // The counter is data[1] times 8191, from 0 to 2088705; data[1] = 2 gives 16382.
    tools.set_dukpt_encryption_counter(size > 1 ? static_cast<std::int32_t>(data[1]) * 8191 : 0);
    std::string enc = p[5], ksn;
    if (tools.DUKPTEncrypt(enc, ksn)) {
      KeyTools host;
      // A second KeyTools, given only the KSN and p[3], must recover the block that the first one
      // encrypted.
      Check(host.DUKPTGetClearPinBlock(ksn, p[3], enc, clear));
      Check(clear == ToUpperAscii(p[5]));
    }
  }

  DesDialogController dialog{MemoryDesDataSettings()};
  for (std::size_t i = 0; i < p.size(); ++i) {
    // Adding size to the index makes the input length shift which dialog field each part goes to.
    dialog.Edit(static_cast<DesField>((i * 3 + size) % kDesFieldCount), p[i]);
  }
  // Because format may be negative, these values run from -2 to 2 and from -1 to 1.
  dialog.SetKeyCount(format % 3);
  dialog.SetPinBlockType(format % 2);
  (void)dialog.CreatePinBlock();
  (void)dialog.EncryptPinBlock();
  (void)dialog.DecryptPinBlock();

  if (size >= 6) {
    char ts[kTandemTimestampTextSize];
    tandem_timestamp(data, ts);
  }
  if (size >= 8) {
    unsigned char outBytes[64];
    // Clearing the low three bits rounds size % 64 down to a multiple of 8: size 45 gives 40.
    const int length = static_cast<int>(size % 64) & ~7;
    (void)DesEncryptC(data, data, outBytes, length <= static_cast<int>(size) ? length : 0,
                      static_cast<int>(size % 32) <= static_cast<int>(size) ? static_cast<int>(size % 32) : 8);
    const CDESEncryptor encryptor(p[0].c_str());
    unsigned char buf[16] = {};
    // buf has 16 bytes and size % 17 is at most 16.
    encryptor.DESEncrypt(buf, buf, static_cast<int>(size % 17));
  }
  return 0;
}
