/*
 * Tests the XPNET header helpers: building the 108-byte default header, and splitting a received
 * message into header and text by its big-endian text-pointer and length words. It also covers
 * refusing offsets that point past the data, listing pseudo-fields and display rows, and writing
 * single words. The fixed-size routing header is built and parsed as well. The local Header helper
 * patches a default header, so each case sets only the offsets it cares about and the rest stays
 * at default values.
 */
#include "comms/xpnet_header.h"

#include <gtest/gtest.h>

#include <map>

#include "utils/hex.h"

namespace tarvo {
namespace {

// Writes the text pointer big-endian into bytes 76-77, the text length into bytes 66-67 and the
// user-data size into byte 107. The string grows to textPtr bytes, padded with 'u'; for example
// Header(114, 2, 3) gives 114 bytes with byte 77 = 0x72, byte 67 = 2 and byte 107 = 3.
std::string Header(std::size_t textPtr, std::size_t textLength, unsigned char uSize = 0) {
  std::string h = XpnetHeader::MakeDefault();
  // std::max keeps all 108 bytes when textPtr is smaller, so the fixed-offset writes below stay
  // inside the string.
  h.resize(std::max(textPtr, h.size()), 'u');
  h[76] = static_cast<char>(textPtr >> 8);
  h[77] = static_cast<char>(textPtr & 0xFF);
  h[66] = static_cast<char>(textLength >> 8);
  h[67] = static_cast<char>(textLength & 0xFF);
  h[107] = static_cast<char>(uSize);
  return h;
}

TEST(XpnetHeader, DefaultHeaderBytes) {
  const std::string h = XpnetHeader::MakeDefault();
  ASSERT_EQ(h.size(), 108u);
  // Only word 2 (bytes 4-5) is 0xFFFF, and the text pointer holds 108, the header's own size, so a
  // default message's text starts right after it.
  std::string expected(108, '\0');
  expected[4] = expected[5] = '\xFF';
  expected[77] = 108;
  EXPECT_EQ(ToHex(h), ToHex(expected));
}

TEST(XpnetHeader, SplitsHeaderAndText) {
  // The text is exactly length bytes from the pointer; "trailer" past pointer plus length is
  // dropped.
  const std::string data = Header(108, 3) + "ABCtrailer";
  const auto s = XpnetHeader::SplitReceived(data);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->header.size(), 108u);
  EXPECT_EQ(s->text, "ABC");

  // User data between the fixed header and the text.
  const std::string withUser = Header(114, 2, 3) + "XY";
  // The header spans everything before the text pointer, here 114 bytes including the six padding
  // bytes after the fixed 108.
  const auto u = XpnetHeader::SplitReceived(withUser);
  ASSERT_TRUE(u);
  EXPECT_EQ(u->header.size(), 114u);
  EXPECT_EQ(u->text, "XY");

  // Length 0: empty text, the header is still the first "Text Ptr" bytes.
  const auto empty = XpnetHeader::SplitReceived(Header(108, 0) + "ignored");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->text.empty());
  EXPECT_EQ(empty->header.size(), 108u);
}

TEST(XpnetHeader, OffsetsFromThePeerAreChecked) {
  using E = XpnetHeader::Error;
  struct Case {
    std::string data;
    E error;
  };
  // Each case is valid input broken in one way, so the reported Error shows which check fired.
  const std::string full = Header(108, 3) + "ABC";
  // 76 bytes cannot reach the pointer word and 77 holds only its high byte; a length of 4 or
  // 0xFFFF over 3 text bytes runs past the data; a pointer of 108 into 100 bytes lies beyond the
  // end.
  const Case cases[] = {
      {full.substr(0, 76), E::TooShort},
      {full.substr(0, 77), E::TooShort},  // "Text Ptr" itself is cut
      {Header(108, 4) + "ABC", E::TextOutOfRange},
      {Header(108, 0xFFFF) + "ABC", E::TextOutOfRange},
      {Header(108, 0).substr(0, 100), E::TextPtrOutOfRange},
  };
  for (const auto& c : cases) {
    E e = E::None;
    EXPECT_FALSE(XpnetHeader::SplitReceived(c.data, &e));
    EXPECT_EQ(e, c.error) << c.data.size();
  }
  std::string hugePtr = Header(108, 0);
  // Setting the pointer's high byte makes it 0xFF6C, far past the 108-byte message.
  hugePtr[76] = '\xFF';
  E e;
  EXPECT_FALSE(XpnetHeader::SplitReceived(hugePtr, &e));
  EXPECT_EQ(e, E::TextPtrOutOfRange);
}

// Source and destination are 16-byte text fields at bytes 6 and 22, the fail word sits at bytes
// 64-65, the sequence number at 90-93 and the timestamp at 78-83; length comes from Header as 3.
TEST(XpnetHeader, PseudoFields) {
  std::string h = Header(108, 3);
  h.replace(6, 16, "SOURCE          ");
  h.replace(22, 16, "DEST            ");
  h[64] = 0; h[65] = 7;
  h.replace(90, 4, "\x01\x02\x03\x04");
  h.replace(78, 6, std::string("\x00\x00\x00\x00\x00\x01", 6));
  std::map<std::string, std::string> values;
  for (auto& [k, v] : PseudoFieldsFromHeader(h)) values[k] = v;
  EXPECT_EQ(values["#MSG-SOURCE"], "SOURCE          ");
  EXPECT_EQ(values["#MSG-DESTINATION"], "DEST            ");
  EXPECT_EQ(values["#MSG-NAME"], " ");
  EXPECT_EQ(ToHex(values["#MSG-FAIL"]), "0007");
  EXPECT_EQ(ToHex(values["#MSG-LENGTH"]), "0003");
  EXPECT_EQ(ToHex(values["#MSG-SEQ-NUM"]), "01020304");
  EXPECT_EQ(ToHex(values["#MSG-TIMESTAMP"]), "000000000001");
  // Every word also appears as #MSG[i] for byte offset 2*i, so #MSG[38] is the text pointer 0x006C
  // = 108, and 53 is the last index a 108-byte header holds.
  EXPECT_EQ(ToHex(values["#MSG[2]"]), "FFFF");
  EXPECT_EQ(ToHex(values["#MSG[38]"]), "006C");
  EXPECT_TRUE(values.count("#MSG[53]"));
  EXPECT_FALSE(values.count("#MSG[54]"));
  // A short header gives only what it holds.
  const auto shortOnes = PseudoFieldsFromHeader(h.substr(0, 10));
  // From 10 bytes only #MSG-NAME and the per-word entries survive; named fields whose bytes lie
  // past the end are left out.
  for (auto& [k, v] : shortOnes) EXPECT_TRUE(k == "#MSG-NAME" || k.rfind("#MSG[", 0) == 0) << k;
}

// SetWord writes the first two bytes of its argument at byte 2*index; extra bytes are ignored and
// a single byte gets a zero low byte, giving 0x5600. Index 54 is byte 108, past the header, so
// both calls fail.
TEST(XpnetHeader, SetWord) {
  std::string h = XpnetHeader::MakeDefault();
  EXPECT_TRUE(XpnetHeader::SetWord(h, 32, "\x12\x34zz"));
  EXPECT_EQ(*XpnetHeader::Word(h, 32), 0x1234);
  EXPECT_TRUE(XpnetHeader::SetWord(h, 48, "\x56"));
  EXPECT_EQ(*XpnetHeader::Word(h, 48), 0x5600);
  EXPECT_FALSE(XpnetHeader::SetWord(h, 54, "ab"));
  EXPECT_FALSE(XpnetHeader::Word(h, 54));
}

TEST(XpnetHeader, DisplayRows) {
  // U-Size 3 means three words of user data at bytes 108-113, which the replace at 108 fills.
  std::string h = Header(114, 0, 3);
  h.replace(6, 4, "AB\x01Z");
  h.replace(78, 6, std::string("\x00\x00\x00\x00\x00\x01", 6));
  h.replace(90, 4, "\xFF\xFF\xFF\xFF");
  h.replace(108, 6, "DATA\x7F!");
  const auto rows = FormatXpnetHeader(h);
  // Word-sized fields show signed values (0xFFFF as -1), non-printable bytes show as '.', and byte
  // 106-107 splits into two byte rows before the U-DATA row.
  ASSERT_EQ(rows.size(), 31u);
  EXPECT_EQ(rows[0], (XpnetHeaderRow{"MSG[0]", "Type", "0", "00 00 "}));
  EXPECT_EQ(rows[2], (XpnetHeaderRow{"MSG[2]", "Dest.", "-1", "FF FF "}));
  EXPECT_EQ(rows[3].offset, "MSG[3]");
  EXPECT_EQ(rows[3].value.substr(0, 4), "AB.Z");
  EXPECT_EQ(rows[18], (XpnetHeaderRow{"MSG[38]", "Text Ptr", "114", "00 72 "}));
  EXPECT_EQ(rows[19], (XpnetHeaderRow{"MSG[39]", "Timestamp", "1", "00 00 00 00 00 01 "}));
  EXPECT_EQ(rows[21], (XpnetHeaderRow{"MSG[45]", "Sequence #", "-1", "FF FF FF FF "}));
  EXPECT_EQ(rows[28], (XpnetHeaderRow{"MSG[53].<0:7>", "Gen. Route", "0", "00 "}));
  EXPECT_EQ(rows[29], (XpnetHeaderRow{"MSG[53].<8:15>", "U-Size", "3", "03 "}));
  EXPECT_EQ(rows[30], (XpnetHeaderRow{"U-DATA", "DATA", "DATA.!", "44 41 54 41 7F 21 "}));

  // A short header stops at the first field it cannot hold.
  EXPECT_EQ(FormatXpnetHeader(h.substr(0, 21)).size(), 3u);
  // U-Size pointing past the header: no U-DATA row, no read past the end.
  EXPECT_EQ(FormatXpnetHeader(h.substr(0, 110)).size(), 30u);
}

// With no overrides given, the output is four words, the destination blank-padded to 16 bytes, a
// count word of 6 and six 4-byte entries. Each entry is an id word followed by its default value.
TEST(RoutingHeader, BytesWithDefaultOverrides) {
  RoutingHeader r;
  r.destination = "ABC";
  r.overrides = RoutingHeader::OverridesFrom({});
  std::string out;
  r.AppendTo(out);
  EXPECT_EQ(ToHex(out),
            "5356" "534E" "0000" "0000"
            "41424320202020202020202020202020"
            "0006"
            "0002FFFF" "00200000" "00300000" "00310000" "00320000" "00330000");
  EXPECT_EQ(out.size(), RoutingHeader::kSize);
}

TEST(RoutingHeader, StationFlagOverridesAndLongNames) {
  RoutingHeader r;
  r.simulateStation = true;
  r.destination = "A-VERY-LONG-SYMBOLIC-NAME";
  // Values are taken word-sized: a 3-byte value keeps its first two bytes, a 1-byte value gets a
  // zero low byte, and nullopt or an empty view keeps 0000. In the output, the first entry's 0005
  // replaces the default FFFF.
  r.overrides = RoutingHeader::OverridesFrom(
      {std::string_view("\x00\x05", 2), std::string_view("\x00\x01\x99", 3), std::nullopt, std::string_view("\x7F", 1),
       std::nullopt, std::string_view("")});
  std::string out;
  r.AppendTo(out);
  // The station flag is the word at bytes 6-7, and a long destination is cut to 16 bytes.
  EXPECT_EQ(ToHex(out.substr(6, 2)), "0100");
  EXPECT_EQ(out.substr(8, 16), "A-VERY-LONG-SYMB");
  EXPECT_EQ(ToHex(out.substr(26)), "00020005" "00200001" "00300000" "00317F00" "00320000" "00330000");

  std::size_t used = 0;
  // Parse reports 50 bytes used, the routing header alone, and leaves the text after it unread.
  const auto parsed = RoutingHeader::Parse(out + "TEXT", &used);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(used, 50u);
  EXPECT_TRUE(parsed->simulateStation);
  EXPECT_EQ(parsed->destination, "A-VERY-LONG-SYMB");
  EXPECT_EQ(parsed->overrides, r.overrides);
}

TEST(RoutingHeader, ParseChecksLengths) {
  RoutingHeader r;
  r.destination = "X";
  r.overrides = RoutingHeader::OverridesFrom({});
  std::string out;
  r.AppendTo(out);
  // Every prefix shorter than the full header is refused.
  for (std::size_t n = 0; n < out.size(); ++n) EXPECT_FALSE(RoutingHeader::Parse(out.substr(0, n))) << n;
  std::string hugeCount = out;
  // Byte 24 is the high byte of the override count, so the count then promises more entries than
  // the data holds.
  hugeCount[24] = '\xFF';
  EXPECT_FALSE(RoutingHeader::Parse(hugeCount));
  EXPECT_FALSE(RoutingHeader::Parse("RTxx" + out.substr(4)));
}

}  // namespace
}  // namespace tarvo
