/*
 * Tests the reader for length-prefixed strings in the older binary archive format, the check that
 * recognises a predecessor document by its leading mark, and the refusal to load such a document.
 * ReadLegacyArchiveString moves pos past a string only when the whole string is present.
 */
#include "document/legacy_archive.h"

#include <gtest/gtest.h>

#include <string>

#include "document/tarvo_doc.h"
#include "model/notifier.h"

namespace tarvo {
namespace {

using namespace std::string_literals;

TEST(LegacyArchiveTest, ReadsEveryLengthPrefixForm) {
  struct Case {
    const char* name;
    std::string input;
    std::string bytes;
    bool wide;
    std::size_t end;
  };
  // A 0xFF byte escapes to a 16-bit little-endian length, and 0xFFFF escapes to a 32-bit one; a
  // 0xFF 0xFE 0xFF lead marks a wide string whose length counts two-byte characters. For example,
  // 0xFF 0x03 0x00 then abc gives length 3 and ends at 3 + 3 = 6.
  const Case cases[] = {
      {"byte length", "\x03" "abcX"s, "abc", false, 4},
      {"empty", "\x00"s, "", false, 1},
      {"16-bit length", "\xFF\x03\x00" "abc"s, "abc", false, 6},
      {"32-bit length", "\xFF\xFF\xFF\x03\x00\x00\x00" "abc"s, "abc", false, 10},
      {"wide, byte length", "\xFF\xFE\xFF\x02" "a\0b\0"s, "a\0b\0"s, true, 8},
      {"wide, 16-bit length", "\xFF\xFE\xFF\xFF\x01\x00" "a\0"s, "a\0"s, true, 8},
      {"wide, 65534 is a length", "\xFF\xFE\xFF\xFF\xFE\xFF"s + std::string(2 * 65534, 'x'),
       std::string(2 * 65534, 'x'), true, 6 + 2 * 65534},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t pos = 0;
    auto s = ReadLegacyArchiveString(c.input, pos);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->bytes, c.bytes);
    EXPECT_EQ(s->wide, c.wide);
    EXPECT_EQ(pos, c.end);
  }
}

TEST(LegacyArchiveTest, ShortOrCraftedInputIsRefusedWithoutReading) {
  const std::string cases[] = {
      ""s,
      "\x05" "ab"s,
      "\xFF\x03"s,
      "\xFF\x03\x00" "ab"s,
      "\xFF\xFF\xFF\xFF\xFF\xFF\xFF" "abc"s,          // 4 GiB announced
      "\xFF\xFE\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF" "ab"s,  // 8 GiB of wide characters
      "\xFF\xFE\xFF\x02" "a\0b"s,
      "\xFF\xFE"s,
  };
  for (const std::string& input : cases) {
    SCOPED_TRACE(testing::PrintToString(input));
    std::size_t pos = 0;
    EXPECT_FALSE(ReadLegacyArchiveString(input, pos).has_value());
    // On any refusal pos stays where it was, so none of the input counts as consumed.
    EXPECT_EQ(pos, 0u);
  }
  std::size_t beyond = 10;
  // A start position past the end of the input is refused as well.
  EXPECT_FALSE(ReadLegacyArchiveString("abc", beyond).has_value());
}

TEST(LegacyArchiveTest, DetectsThePredecessorMark) {
  const std::string version = "WinTarvo Version  3.10";
  // The whole announced string must be present and must begin with the eight-character mark,
  // compared with case; a shorter string or one cut short is not recognised.
  EXPECT_TRUE(IsLegacyDocument(std::string(1, char(version.size())) + version + "\x01\x00"s));
  EXPECT_TRUE(IsLegacyDocument("\x08WinTarvo"s));
  std::string wide = "\xFF\xFE\xFF"s + char(version.size());
  for (char c : version) wide += std::string{c, '\0'};
  EXPECT_TRUE(IsLegacyDocument(wide));

  EXPECT_FALSE(IsLegacyDocument("\x07WinTarv"s));
  EXPECT_FALSE(IsLegacyDocument("\x16WinTarvo Version  3.1"s));  // cut short
  EXPECT_FALSE(IsLegacyDocument("\x08winTarvo"s));
  EXPECT_FALSE(IsLegacyDocument("<TarvoDocument></TarvoDocument>"s));
  EXPECT_FALSE(IsLegacyDocument(""s));
}

TEST(LegacyArchiveTest, PredecessorDocumentIsRefusedAsBadFormat) {
  CTarvoDoc doc;
  RecordingNotifier n;
  const std::string version = "WinTarvo Version  2.50";
  Status r = doc.LoadFromBytes(std::string(1, char(version.size())) + version + "\x05\x24XXXX"s, n);
  EXPECT_FALSE(r);
  // The refusal comes back as a BadFormat status with a fixed text rather than as notifier
  // messages, and the document stays unmodified.
  EXPECT_EQ(r.CodeAs<DocError>(), DocError::BadFormat);
  EXPECT_EQ(r.text(), kLegacyFormatText);
  EXPECT_TRUE(n.messages.empty());
  EXPECT_FALSE(doc.IsModified());
}

}  // namespace
}  // namespace tarvo
