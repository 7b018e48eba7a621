/*
 * Holds the dialog's state as eleven text fields plus three option values, and applies each user
 * action to it. Every edit passes through a per-field character filter and MaxLength. Editing one
 * of the hex, decimal or ATM forms of the encrypted block rewrites the other two. Encrypt reads
 * PinBlock and writes all three encrypted forms, while decrypt reads only the hex form and writes
 * PinBlock, so the two move data in opposite directions over the same fields.
 */
#include "keytools/des_dialog.h"

#include <cstdio>

#include "keytools/hex_tools.h"
#include "keytools/pin_block.h"
#include "utils/des.h"
#include "utils/hex.h"

namespace tarvo {

using keytext::IsValidHexUpper;

namespace {

using T = DesDialogTexts;

enum class Filter { None, Hex, Digits, Atm };

// PanPad and PinPad reach the default and take any character; only MaxLength keeps them to one.
Filter FilterOf(DesField f) {
  switch (f) {
    case DesField::Key1:
    case DesField::Key2:
    case DesField::Key3:
    case DesField::PinBlock:
    case DesField::HexFormat:
      return Filter::Hex;
    case DesField::Pan:
    case DesField::Pin:
    case DesField::DecimalFormat:
      return Filter::Digits;
    case DesField::AtmFormat:
      return Filter::Atm;
    default:
      return Filter::None;
  }
}

// Rejected characters are dropped rather than refusing the edit, so "12-34" in a digit field
// becomes "1234". In a hex field a-f are raised first, so "ab" is kept as "AB".
std::string Apply(Filter filter, std::string_view typed) {
  std::string out;
  out.reserve(typed.size());
  for (char c : typed) {
    switch (filter) {
      case Filter::None:
        out.push_back(c);
        break;
      case Filter::Hex:
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) out.push_back(c);
        break;
      case Filter::Digits:
        if (c >= '0' && c <= '9') out.push_back(c);
        break;
      case Filter::Atm:
        if (c >= '0' && c <= '?') out.push_back(c);
        break;
    }
  }
  return out;
}

bool IsKey(const std::string& key) { return key.size() == 16 && IsValidHexUpper(key); }

// Precondition: hex16 has passed a 16-digit hex check, because FromHex's result is dereferenced
// without a test.
std::uint64_t Block64(const std::string& hex16) {
  const std::string bytes = *FromHex(hex16);
  return LoadDesBlock(reinterpret_cast<const unsigned char*>(bytes.data()));
}

std::string Hex64(std::uint64_t v) {
  unsigned char b[8];
  StoreDesBlock(v, b);
  return ToHex({reinterpret_cast<const char*>(b), 8});
}

}  // namespace

// Field texts are copied as stored, without filter or length limit; the options then go through
// their setters, so a stored key count of 5 becomes 0.
DesDialogController::DesDialogController(const DesDataSettings& profile, const DesDataSettings& defaults) {
  const DesData d = ReadDesData(profile, defaults);
  Field(DesField::Key1) = d.DesKey1;
  Field(DesField::Key2) = d.DesKey2;
  Field(DesField::Key3) = d.DesKey3;
  Field(DesField::Pan) = d.DesPan;
  Field(DesField::PanPad) = d.DesPanPad;
  Field(DesField::Pin) = d.DesPin;
  Field(DesField::PinPad) = d.DesPinPad;
  Field(DesField::PinBlock) = d.DesPinBlock;
  Field(DesField::HexFormat) = d.DesPBHEX;
  Field(DesField::DecimalFormat) = d.DesPBDEC;
  Field(DesField::AtmFormat) = d.DesPBATM;
  SetKeyCount(d.DesKeyCount);
  SetPinBlockType(d.DesPBType);
  SetPanFormat(d.DesPanFormat);
}

std::size_t DesDialogController::MaxLength(DesField field) {
  switch (field) {
    case DesField::Key1:
    case DesField::Key2:
    case DesField::Key3:
    case DesField::PinBlock:
    case DesField::HexFormat:
    case DesField::AtmFormat:
      return 16;
    case DesField::Pan:
      return 19;
    case DesField::PanPad:
    case DesField::PinPad:
      return 1;
    case DesField::DecimalFormat:
      return 24;
    case DesField::Pin:
      return 0;
  }
  return 0;
}

// An out-of-range value falls back to the first choice: SetKeyCount(3) stores 0, and
// SetPinBlockType(2) stores 0.
void DesDialogController::SetKeyCount(int count) { keyCount_ = (count >= 0 && count <= 2) ? count : 0; }
void DesDialogController::SetPinBlockType(int type) { pinBlockType_ = (type == 1) ? 1 : 0; }
void DesDialogController::SetPanFormat(int index) { panFormat_ = (index >= 0 && index <= 2) ? index : 0; }

// The filter runs before the cut, so dashes pasted into a PAN do not count toward its 19 digits.
// The decimal form is handed off before anything is stored because it can still be refused.
std::optional<std::string_view> DesDialogController::Edit(DesField field, std::string_view typed) {
  std::string text = Apply(FilterOf(field), typed);
  const std::size_t max = MaxLength(field);
  if (max != 0 && text.size() > max) text.resize(max);
  if (field == DesField::DecimalFormat) return EditDecimalForm(std::move(text));
  Field(field) = text;

  switch (field) {
    case DesField::HexFormat: {
      // Only the derived copies get the padding; the edited field keeps the odd text. Hex "ABC"
      // becomes "ABC0", giving ATM ":;<0" and decimal "171192".
      if (text.size() % 2 != 0) text.push_back('0');
      Field(DesField::AtmFormat) = HexToAtmText(text);
      Field(DesField::DecimalFormat) = HexToDecimalText(text);
      break;
    }
    case DesField::AtmFormat: {
      if (text.size() % 2 != 0) text.push_back('0');
      const std::string hex = AtmToHexText(text);
      Field(DesField::HexFormat) = hex;
      Field(DesField::DecimalFormat) = HexToDecimalText(hex);
      break;
    }
    default:
      break;
  }
  return std::nullopt;
}

// Example: "0650" is filled to "065000", groups 065 and 000 give hex "4100" and ATM "4100", and
// the decimal field itself keeps "0650".
std::optional<std::string_view> DesDialogController::EditDecimalForm(std::string text) {
  // Each group of three digits is one byte; a group still being typed is
  // filled with "0", so a first digit above 2 can never become a byte.
  std::string filled = text;
  while (filled.size() % 3 != 0) filled.push_back('0');
  std::string hex;
  for (std::size_t i = 0; i < filled.size(); i += 3) {
    const int v = (filled[i] - '0') * 100 + (filled[i + 1] - '0') * 10 + (filled[i + 2] - '0');
    // The refusal comes before any field is written, which is what leaves all three forms
    // unchanged.
    if (v > 255) return T::kInvalidPinBlock;
    char group[3];
    std::snprintf(group, sizeof group, "%02X", v);
    hex += group;
  }
  Field(DesField::DecimalFormat) = std::move(text);
  Field(DesField::HexFormat) = hex;
  Field(DesField::AtmFormat) = HexToAtmText(hex);
  return std::nullopt;
}

std::optional<std::string_view> DesDialogController::CreatePinBlock() {
  const std::string& pad = Text(DesField::PinPad);
  if (pad.empty()) return T::kEmptyPinPad;
  // DES Algo. maps to BuildPinBlock format 0; ANSI maps PAN format index 0, 1, 2 to formats 1, 2,
  // 3.
  const int format = (pinBlockType_ == 0) ? 0 : panFormat_ + 1;
  std::string block;
  // The PAN length is not checked here: the dialog builds blocks for any PAN.
  if (BuildPinBlock(Text(DesField::Pan), Text(DesField::Pin), format, pad, block)) {
    Field(DesField::PinBlock) = block;
  }
  return std::nullopt;
}

void DesDialogController::SetEncryptedForms(const std::string& hex) {
  Field(DesField::HexFormat) = hex;
  Field(DesField::DecimalFormat) = HexToDecimalText(hex);
  Field(DesField::AtmFormat) = HexToAtmText(hex);
}

// Single key: E(K1). Otherwise E(K3, D(K2, E(K1))), with K3 equal to K1 for a double-length key.
// Each key is checked just before its use.
std::optional<std::string_view> DesDialogController::EncryptPinBlock() {
  const std::string k1 = ToUpperAscii(Text(DesField::Key1));
  if (!IsKey(k1)) return T::kInvalidFirstKey;
  const std::string block = ToUpperAscii(Text(DesField::PinBlock));
  if (block.size() != 16 || !IsValidHexUpper(block)) return T::kInvalidPinBlock;
  std::uint64_t v = DesKeySchedule(Block64(k1)).Encrypt(Block64(block));
  if (keyCount_ >= 1) {
    const std::string k2 = ToUpperAscii(Text(DesField::Key2));
    if (!IsKey(k2)) return T::kInvalidSecondKey;
    v = DesKeySchedule(Block64(k2)).Decrypt(v);
    std::string k3 = k1;
    if (keyCount_ == 2) {
      k3 = ToUpperAscii(Text(DesField::Key3));
      if (!IsKey(k3)) return T::kInvalidThirdKey;
    }
    v = DesKeySchedule(Block64(k3)).Encrypt(v);
  }
  SetEncryptedForms(Hex64(v));
  return std::nullopt;
}

// Reads the hex form, not PinBlock, and reverses EncryptPinBlock as D(K1, E(K2, D(K3))). Decimal
// and ATM edits take part only through the hex form they rewrite.
std::optional<std::string_view> DesDialogController::DecryptPinBlock() {
  const std::string k1 = ToUpperAscii(Text(DesField::Key1));
  if (!IsKey(k1)) return T::kInvalidFirstKey;
  const std::string block = ToUpperAscii(Text(DesField::HexFormat));
  if (block.size() != 16 || !IsValidHexUpper(block)) return T::kInvalidPinBlock;
  std::uint64_t v = Block64(block);
  if (keyCount_ >= 1) {
    // The third key is the first one needed when undoing triple length.
    std::string k3 = k1;
    if (keyCount_ == 2) {
      k3 = ToUpperAscii(Text(DesField::Key3));
      if (!IsKey(k3)) return T::kInvalidThirdKey;
    }
    const std::string k2 = ToUpperAscii(Text(DesField::Key2));
    if (!IsKey(k2)) return T::kInvalidSecondKey;
    v = DesKeySchedule(Block64(k2)).Encrypt(DesKeySchedule(Block64(k3)).Decrypt(v));
  }
  v = DesKeySchedule(Block64(k1)).Decrypt(v);
  Field(DesField::PinBlock) = Hex64(v);
  return std::nullopt;
}

// An absent value, an empty one or any other first character gives false; only the first character
// is read, so "10" also counts.
bool UseDeviceKeyDialog(const std::optional<std::string>& keyf) { return keyf && !keyf->empty() && (*keyf)[0] == '1'; }

}  // namespace tarvo
