/*
 * Checks the DES key dialog's data and controller. ReadDesData lays a settings profile over
 * built-in defaults, and DesDialogController keeps the dialog's field texts. It filters every
 * edit, keeps the hex, decimal and ATM forms of the encrypted PIN block in step, and runs the
 * create, encrypt and decrypt actions. Each test builds a controller from a MemoryDesDataSettings
 * profile, drives it through Edit, the Set calls and the actions, then reads fields back through
 * Text. An action or edit that returns a message has refused, and the tests check that the fields
 * it would touch keep their earlier text.
 */
#include "keytools/des_dialog.h"

#include <gtest/gtest.h>

#include <string>

#include "utils/triple_des.h"

namespace tarvo {
namespace {

using T = DesDialogTexts;

// Only the two keys set in the profile replace defaults; the PAN, PIN pad character and PIN block
// type still come from the defaults.
TEST(DesData, ProfileValuesWinOverDefaults) {
  MemoryDesDataSettings profile;
  profile.SetString("DesKey1", "1111111111111111");
  profile.SetInteger("DesKeyCount", 2);
  const DesData d = ReadDesData(profile);
  EXPECT_EQ(d.DesKey1, "1111111111111111");
  EXPECT_EQ(d.DesKeyCount, 2);
  EXPECT_EQ(d.DesPan, "1234567890123456");
  EXPECT_EQ(d.DesPinPad, "F");
  EXPECT_EQ(d.DesPBType, 0);
}

// The default samples must agree with each other, so a fresh dialog shows a key set, a clear block
// and three encrypted forms that the controller itself would produce.
TEST(DesData, DefaultsAreConsistentSamples) {
  const DesData d = ReadDesData(MemoryDesDataSettings());
  EXPECT_EQ(d.DesKey3, d.DesKey1);
  EXPECT_NE(d.DesKey2, d.DesKey1);
  // The clear block is the PIN padded with 'F' to 16 characters, so a 4-digit PIN gets twelve
  // 'F's.
  EXPECT_EQ(d.DesPinBlock, d.DesPin + std::string(16 - d.DesPin.size(), 'F'));
  std::string enc;
  ASSERT_TRUE(DesEncryptHex(d.DesKey1, d.DesPinBlock, enc));
  EXPECT_EQ(d.DesPBHEX, enc);
  // The three forms of the same value.
  DesDialogController c{MemoryDesDataSettings()};
  // Editing the hex form rewrites the other two forms, which must then equal the stored defaults.
  c.Edit(DesField::HexFormat, d.DesPBHEX);
  EXPECT_EQ(c.Text(DesField::DecimalFormat), d.DesPBDEC);
  EXPECT_EQ(c.Text(DesField::AtmFormat), d.DesPBATM);
}

// Edit drops characters a field does not allow and cuts to the field's length without returning a
// message. Traced: Key1 keeps hex digits, upper-cased and cut to 16; PinBlock drops 'g' and
// upper-cases 'f'; Pan keeps 19 digits; PinPad keeps one character and its case; AtmFormat drops
// '@', 'A' and 'B'.
TEST(DesDialog, FieldsAreFilteredAndCut) {
  DesDialogController c{MemoryDesDataSettings()};
  struct Case {
    DesField field;
    const char* typed;
    const char* stored;
  };
  const Case cases[] = {
      {DesField::Key1, "01 23-ab cdxyzEF0123456789ABCDEF", "0123ABCDEF012345"},
      {DesField::PinBlock, "12g4ffff", "124FFFF"},
      {DesField::Pan, "4012-3456-7890-9999-1234", "4012345678909999123"},
      {DesField::Pin, "12a34", "1234"},
      {DesField::PinPad, "fx", "f"},
      {DesField::AtmFormat, "12:;@AB?", "12:;?"},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(c.Edit(k.field, k.typed), std::nullopt) << k.typed;
    EXPECT_EQ(c.Text(k.field), k.stored);
  }
}

// The key count selects how many keys are used, so Key2 opens from count 1 and Key3 from count 2;
// the PAN format list shows only for PIN block type 1.
TEST(DesDialog, EnabledAndShownControls) {
  DesDialogController c{MemoryDesDataSettings()};
  EXPECT_FALSE(c.Key2Enabled());
  EXPECT_FALSE(c.Key3Enabled());
  c.SetKeyCount(1);
  EXPECT_TRUE(c.Key2Enabled());
  EXPECT_FALSE(c.Key3Enabled());
  c.SetKeyCount(2);
  EXPECT_TRUE(c.Key3Enabled());
  EXPECT_FALSE(c.PanFormatVisible());
  c.SetPinBlockType(1);
  EXPECT_TRUE(c.PanFormatVisible());
}

// The ATM form writes hex digits A to F as ':' ';' '<' '=' '>' '?', and the decimal form writes
// each byte as three digits: "1A2F" gives "1:2?" and 0x1A=026, 0x2F=047.
TEST(DesDialog, EncryptedFormsFollowEachOther) {
  DesDialogController c{MemoryDesDataSettings()};
  c.Edit(DesField::HexFormat, "1a2f");
  EXPECT_EQ(c.Text(DesField::HexFormat), "1A2F");
  EXPECT_EQ(c.Text(DesField::AtmFormat), "1:2?");
  EXPECT_EQ(c.Text(DesField::DecimalFormat), "026047");

  // Converted as "ABC0": bytes 0xAB=171 and 0xC0=192, and ATM ":;<0", while the hex field keeps
  // what was typed.
  c.Edit(DesField::HexFormat, "ABC");  // odd: a "0" is added for the conversion
  EXPECT_EQ(c.Text(DesField::HexFormat), "ABC");
  EXPECT_EQ(c.Text(DesField::AtmFormat), ":;<0");
  EXPECT_EQ(c.Text(DesField::DecimalFormat), "171192");

  // ">?1" reads as hex "EF1"; the conversion pads it to "EF10", which is also what the hex field
  // then shows, so 0xEF=239 and 0x10=016.
  c.Edit(DesField::AtmFormat, ">?1");
  EXPECT_EQ(c.Text(DesField::AtmFormat), ">?1");
  EXPECT_EQ(c.Text(DesField::HexFormat), "EF10");
  EXPECT_EQ(c.Text(DesField::DecimalFormat), "239016");

  // Groups 255, 000 and 100 become bytes FF, 00 and 64.
  c.Edit(DesField::DecimalFormat, "2550001");  // filled to 255000100
  EXPECT_EQ(c.Text(DesField::DecimalFormat), "2550001");
  EXPECT_EQ(c.Text(DesField::HexFormat), "FF0064");
  EXPECT_EQ(c.Text(DesField::AtmFormat), "??0064");
}

// A decimal group above 255 is no byte: the edit is refused with the
// dialog's message and no form changes, whether the group is complete or
// still being typed (filled with "0" it is already above 255).
TEST(DesDialog, DecimalGroupAbove255IsRefused) {
  // Each group is filled with '0' to three digits before its check: "3" becomes 300 and "26"
  // becomes 260, both refused, while "25" becomes 250 and "2" becomes 200. The 24-digit cases are
  // eight full groups; the 23-digit one ends in "25", filled to 250.
  struct Case {
    const char* typed;
    bool refused;
  };
  const Case cases[] = {
      {"256", true},    {"255", false}, {"3", true},         {"26", true},   {"25", false},
      {"000999", true}, {"2", false},   {"255255255255255255255255", false},
      {"255255255255255255255256", true}, {"25525525525525525525525", false},
  };
  for (const auto& k : cases) {
    DesDialogController c{MemoryDesDataSettings()};
    c.Edit(DesField::HexFormat, "1A2F");
    const auto message = c.Edit(DesField::DecimalFormat, k.typed);
    if (!k.refused) {
      EXPECT_EQ(message, std::nullopt) << k.typed;
      EXPECT_EQ(c.Text(DesField::DecimalFormat), k.typed);
      // An accepted decimal entry of eight groups yields 16 hex digits, within the hex field's
      // limit.
      EXPECT_LE(c.Text(DesField::HexFormat).size(), DesDialogController::MaxLength(DesField::HexFormat));
      continue;
    }
    // The forms still hold what "1A2F" set before the refused edit.
    EXPECT_EQ(message, T::kInvalidPinBlock) << k.typed;
    EXPECT_EQ(c.Text(DesField::DecimalFormat), "026047") << k.typed;
    EXPECT_EQ(c.Text(DesField::HexFormat), "1A2F") << k.typed;
    EXPECT_EQ(c.Text(DesField::AtmFormat), "1:2?") << k.typed;
  }
}

// With type 0 the clear block is the PIN padded with 'F'; type 1 uses the PAN, and the chosen PAN
// format decides the result, with list entries 0 and 2 giving the same block here.
TEST(DesDialog, CreatePinBlock) {
  MemoryDesDataSettings profile;
  profile.SetString("DesPan", "4012345678909");
  profile.SetString("DesPin", "1234");
  DesDialogController c{profile};
  ASSERT_EQ(c.CreatePinBlock(), std::nullopt);
  EXPECT_EQ(c.Text(DesField::PinBlock), "1234FFFFFFFFFFFF");

  c.SetPinBlockType(1);
  struct Case {
    int list;
    const char* block;
  };
  for (const Case k : {Case{0, "041274EDCBA9876F"}, Case{1, "041235DCBA9876F6"}, Case{2, "041274EDCBA9876F"}}) {
    c.SetPanFormat(k.list);
    ASSERT_EQ(c.CreatePinBlock(), std::nullopt);
    EXPECT_EQ(c.Text(DesField::PinBlock), k.block) << k.list;
  }

  // Here a short PAN is accepted.
  c.Edit(DesField::Pan, "12345");
  // A 5-digit PAN still yields a full 16-digit block under PAN format 1.
  c.SetPanFormat(1);
  ASSERT_EQ(c.CreatePinBlock(), std::nullopt);
  EXPECT_EQ(c.Text(DesField::PinBlock), "041234FFFFFEDCBA");

  // With no PIN pad character the action refuses and the block keeps its previous value.
  c.Edit(DesField::PinPad, "");
  const std::string before = c.Text(DesField::PinBlock);
  EXPECT_EQ(c.CreatePinBlock(), T::kEmptyPinPad);
  EXPECT_EQ(c.Text(DesField::PinBlock), before);
}

// The key count picks one, two or three keys, and the expected result is DesEncryptHex on Key1,
// Key1+Key2 or Key1+Key2+Key3 joined, i.e. 16, 32 or 48 hex digits.
TEST(DesDialog, EncryptAndDecryptForEachKeyLength) {
  const char* k1 = "0123456789ABCDEF";
  const char* k2 = "23456789ABCDEF01";
  const char* k3 = "456789ABCDEF0123";
  struct Case {
    int keyCount;
    std::string key;
  };
  const Case cases[] = {{0, k1}, {1, std::string(k1) + k2}, {2, std::string(k1) + k2 + k3}};
  for (const auto& k : cases) {
    DesDialogController c{MemoryDesDataSettings()};
    c.SetKeyCount(k.keyCount);
    c.Edit(DesField::Key1, k1);
    c.Edit(DesField::Key2, k2);
    c.Edit(DesField::Key3, k3);
    c.Edit(DesField::PinBlock, "5468652071756663");
    ASSERT_EQ(c.EncryptPinBlock(), std::nullopt);
    std::string expected;
    ASSERT_TRUE(DesEncryptHex(k.key, "5468652071756663", expected));
    EXPECT_EQ(c.Text(DesField::HexFormat), expected) << k.keyCount;
    if (k.keyCount == 2) {
      EXPECT_EQ(expected, "A826FD8CE53B855F");
    }

    // Decryption reads the hex form and rewrites the clear block, so emptying the block first
    // shows it was written again.
    c.Edit(DesField::PinBlock, "");
    ASSERT_EQ(c.DecryptPinBlock(), std::nullopt);
    EXPECT_EQ(c.Text(DesField::PinBlock), "5468652071756663") << k.keyCount;
  }
}

// The hex form gets the same text as the block so decryption has an input of the same quality. Key
// checks stop at the first bad key in use, but when both Key2 and Key3 are bad the two actions
// name different keys; with count 1 a bad Key3 is never checked. On refusal neither the hex form
// nor the clear block changes.
TEST(DesDialog, Messages) {
  struct Case {
    int keyCount;
    const char* key1;
    const char* key2;
    const char* key3;
    const char* block;
    std::string_view encryptMessage;
    std::string_view decryptMessage;
  };
  const char* good = "0123456789ABCDEF";
  const Case cases[] = {
      {0, "0123", good, good, "1234FFFFFFFFFFFF", T::kInvalidFirstKey, T::kInvalidFirstKey},
      {0, good, good, good, "1234FF", T::kInvalidPinBlock, T::kInvalidPinBlock},
      {1, good, "01", good, "1234FFFFFFFFFFFF", T::kInvalidSecondKey, T::kInvalidSecondKey},
      {2, good, good, "01", "1234FFFFFFFFFFFF", T::kInvalidThirdKey, T::kInvalidThirdKey},
      {2, good, "01", "01", "1234FFFFFFFFFFFF", T::kInvalidSecondKey, T::kInvalidThirdKey},
      {1, good, good, "01", "1234FFFFFFFFFFFF", std::string_view(), std::string_view()},  // third not needed
  };
  for (const auto& k : cases) {
    DesDialogController c{MemoryDesDataSettings()};
    c.SetKeyCount(k.keyCount);
    c.Edit(DesField::Key1, k.key1);
    c.Edit(DesField::Key2, k.key2);
    c.Edit(DesField::Key3, k.key3);
    c.Edit(DesField::PinBlock, k.block);
    c.Edit(DesField::HexFormat, k.block);
    const std::string hexBefore = c.Text(DesField::HexFormat);
    const std::string blockBefore = c.Text(DesField::PinBlock);
    const auto enc = c.EncryptPinBlock();
    if (k.encryptMessage.empty()) {
      EXPECT_EQ(enc, std::nullopt);
      continue;
    }
    EXPECT_EQ(enc, k.encryptMessage) << k.keyCount << " " << k.key2;
    EXPECT_EQ(c.Text(DesField::HexFormat), hexBefore);
    EXPECT_EQ(c.DecryptPinBlock(), k.decryptMessage) << k.keyCount << " " << k.key2;
    EXPECT_EQ(c.Text(DesField::PinBlock), blockBefore);
  }
}

// Stored integers outside the ranges the dialog offers are replaced by choice 0.
TEST(DesDialog, OutOfRangeSettingsFallBackToTheFirstChoice) {
  MemoryDesDataSettings profile;
  profile.SetInteger("DesKeyCount", 7);
  profile.SetInteger("DesPBType", -1);
  profile.SetInteger("DesPanFormat", 3);
  DesDialogController c{profile};
  EXPECT_EQ(c.KeyCount(), 0);
  EXPECT_EQ(c.PinBlockType(), 0);
  EXPECT_EQ(c.PanFormat(), 0);
}

// A missing or empty setting counts as "0"; text after a leading "1" does not change the answer.
TEST(DesDialog, DeviceKeyDialogChoice) {
  EXPECT_FALSE(UseDeviceKeyDialog(std::nullopt));
  EXPECT_FALSE(UseDeviceKeyDialog(std::string()));
  EXPECT_FALSE(UseDeviceKeyDialog(std::string("0")));
  EXPECT_TRUE(UseDeviceKeyDialog(std::string("1")));
  EXPECT_TRUE(UseDeviceKeyDialog(std::string("1 yes")));
}

}  // namespace
}  // namespace tarvo
