// The rules of the "DES & Triple DES Encryption" dialog without any widgets:
// its fields and their filters, which controls are enabled or shown, the
// three linked forms of the encrypted PIN block, and its three buttons with
// their messages. A thin Qt dialog shows it; message boxes show the returned
// message texts with an OK button.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "keytools/des_data_settings.h"

namespace tarvo {

enum class DesField : int {
  Key1,
  Key2,
  Key3,
  Pan,
  PanPad,
  Pin,
  PinPad,
  PinBlock,
  HexFormat,
  DecimalFormat,
  AtmFormat,
};
inline constexpr std::size_t kDesFieldCount = 11;

// The dialog's own texts.
struct DesDialogTexts {
  static constexpr std::string_view kTitle = "DES & Triple DES Encryption";
  static constexpr std::string_view kToolbarTooltip = "PIN Encryption Help";
  static constexpr std::string_view kKeyInfoGroup = "Key Info";
  static constexpr std::string_view kPinBlockGroup = "PIN Block";
  static constexpr std::string_view kEncryptedGroup = "Encrypted PIN Block";
  static constexpr std::array<std::string_view, 3> kKeyCountButtons = {
      "Single Key", "Triple Des, Double Length Key", "Triple Des, Triple Length Key"};
  static constexpr std::string_view kPinBlockTypeGroup = "PIN Block Type";
  static constexpr std::array<std::string_view, 2> kPinBlockTypeButtons = {"DES Algo.", "ANSI PIN Block"};
  static constexpr std::array<std::string_view, 3> kPanFormats = {"Right 12 No CD", "Rigth 12 With CD", "Left 12 "};
  static constexpr std::string_view kCreateButton = "<--Create PIN Block";
  static constexpr std::string_view kEncryptButton = "<-- Encrypt PIN Block";
  static constexpr std::string_view kDecryptButton = "--> Decrypt PIN Block";
  static constexpr std::array<std::string_view, kDesFieldCount> kFieldLabels = {
      "", "", "", "PAN", "PAN PAD", "PIN", "PIN PAD", "PIN Block", "Hex Format", "Decimal Format", "ATM Format"};

  static constexpr std::string_view kEmptyPinPad = "Pin PAD Char. can not be empty";
  static constexpr std::string_view kInvalidFirstKey = "Invalid First Key";
  static constexpr std::string_view kInvalidSecondKey = "Invalid Second Key";
  static constexpr std::string_view kInvalidThirdKey = "Invalid Third Key";
  static constexpr std::string_view kInvalidPinBlock = "Invalid PIN Block";
};

class DesDialogController {
 public:
  explicit DesDialogController(const DesDataSettings& profile, const DesDataSettings& defaults = DesDataDefaults());

  const std::string& Text(DesField field) const { return fields_[Index(field)]; }
  // The most characters the user may type into a field; 0 for no limit.
  static std::size_t MaxLength(DesField field);

  // The user changed a field: the text is filtered, cut to the field's limit
  // and stored (the caret goes to its end); an encrypted form updates the other
  // two. A decimal form with a group above 255 is no byte: it is refused with
  // kInvalidPinBlock and every field stays as it was. Returns the message to
  // show, or nullopt; the field then shows Text(field).
  std::optional<std::string_view> Edit(DesField field, std::string_view typed);

  int KeyCount() const { return keyCount_; }
  void SetKeyCount(int count);  // 0 single, 1 double length, 2 triple length
  int PinBlockType() const { return pinBlockType_; }
  void SetPinBlockType(int type);  // 0 "DES Algo.", 1 "ANSI PIN Block"
  int PanFormat() const { return panFormat_; }
  void SetPanFormat(int index);

  bool Key2Enabled() const { return keyCount_ >= 1; }
  bool Key3Enabled() const { return keyCount_ == 2; }
  bool PanFormatVisible() const { return pinBlockType_ == 1; }

  // The buttons. Each returns the message to show, or nullopt when it did its
  // work; on a message the fields stay as they were.
  std::optional<std::string_view> CreatePinBlock();
  std::optional<std::string_view> EncryptPinBlock();
  std::optional<std::string_view> DecryptPinBlock();

 private:
  static std::size_t Index(DesField f) { return static_cast<std::size_t>(f); }
  std::string& Field(DesField f) { return fields_[Index(f)]; }
  void SetEncryptedForms(const std::string& hex);
  std::optional<std::string_view> EditDecimalForm(std::string text);

  std::array<std::string, kDesFieldCount> fields_;
  int keyCount_ = 0;
  int pinBlockType_ = 0;
  int panFormat_ = 0;
};

// The toolbar button opens the device-key dialog instead of this one when the
// machine-wide value Keyf can be read and begins with "1".
bool UseDeviceKeyDialog(const std::optional<std::string>& keyf);

}  // namespace tarvo
