/*
 * Tests the XPNET host header helpers in model/host_header.h: big-endian reads and writes of
 * header numbers and 16-bit words, splitting received data into header and text under a strict or
 * a clamping policy, the pseudo-field definitions and the values taken from a header, the display
 * rows, and the routing header's bytes and parsing. Most cases start from the local Header helper.
 * It builds the default 108-byte header with chosen "Text Ptr", "Length" and U-Size bytes. Word N
 * sits at byte 2N, so word 38 ("Text Ptr") is bytes 76–77, word 33 ("Length") is bytes 66–67 and
 * word 32 ("Fail") is bytes 64–65.
 */
#include "model/host_header.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "utils/hex.h"

namespace tarvo {
namespace {

// Builds a default header with textPtr written big-endian at 76–77, textLength at 66–67 and uSize
// at 107, the low byte of word 53. It is padded with 'u' up to textPtr, so Header(114, 2, 3) is
// 114 bytes with six 'u' bytes of user data at 108..113.
std::string Header(std::size_t textPtr, std::size_t textLength, unsigned char uSize = 0) {
  std::string h = XpnetHeader::MakeDefault();
  // The max keeps the default 108 bytes when textPtr is smaller, so the fixed fields written below
  // always exist.
  h.resize(std::max(textPtr, h.size()), 'u');
  h[76] = static_cast<char>(textPtr >> 8);
  h[77] = static_cast<char>(textPtr & 0xFF);
  h[66] = static_cast<char>(textLength >> 8);
  h[67] = static_cast<char>(textLength & 0xFF);
  h[107] = static_cast<char>(uSize);
  return h;
}

// True when the view lies inside data (an empty view anywhere counts).
bool Inside(std::string_view view, std::string_view data) {
  // An empty view may carry any data pointer, so it is accepted without comparing pointers.
  if (view.empty()) return true;
  // The pointer comparisons only mean something when view was cut from data's own buffer, which is
  // how Split results are checked below.
  return view.data() >= data.data() && view.data() + view.size() <= data.data() + data.size();
}

TEST(XpnetHeader, DefaultHeaderBytes) {
  const std::string h = XpnetHeader::MakeDefault();
  ASSERT_EQ(h.size(), 108u);
  std::string expected(108, '\0');
  // Apart from these bytes the default is all zeros: word 2 is 0xFFFF, and byte 77 makes "Text
  // Ptr" 108, pointing just past the fixed header.
  expected[4] = expected[5] = '\xFF';
  expected[77] = 108;
  EXPECT_EQ(ToHex(h), ToHex(expected));
}

TEST(XpnetHeader, NumbersAndWordsAreBigEndian) {
  std::string h = XpnetHeader::MakeDefault();
  h.replace(72, 4, "\x01\x02\x03\x04");
  h.replace(78, 6, std::string("\x00\x00\x01\x00\x00\x02", 6));
  // The same four bytes read as 2 or 4 bytes give their big-endian value, so a narrower read takes
  // the leading bytes.
  EXPECT_EQ(XpnetHeader::Number(h, 72, 2), 0x0102u);
  EXPECT_EQ(XpnetHeader::Number(h, 72, 4), 0x01020304u);
  EXPECT_EQ(XpnetHeader::Number(h, 78, 6), 0x000001000002u);
  EXPECT_EQ(XpnetHeader::Word(h, 2), 0xFFFF);
  EXPECT_EQ(XpnetHeader::Word(h, 38), 108);
  // Nothing is read past the end, however large the position.
  EXPECT_FALSE(XpnetHeader::Number(h, 104, 6));
  // A position near SIZE_MAX would wrap when the width is added, and the read must still be
  // refused.
  EXPECT_FALSE(XpnetHeader::Number(h, SIZE_MAX, 2));
  // Nine bytes are refused even at position 0, where 108 bytes are available.
  EXPECT_FALSE(XpnetHeader::Number(h, 0, 9));
  // Word 54 would be bytes 108–109, one word past the fixed header.
  EXPECT_FALSE(XpnetHeader::Word(h, 54));
  // Five bytes end halfway through word 2, which needs bytes 4 and 5.
  EXPECT_FALSE(XpnetHeader::Word(h.substr(0, 5), 2));
  // Doubling this index wraps to byte 0 in size_t, and the read must still fail instead of
  // returning word 0.
  EXPECT_FALSE(XpnetHeader::Word(h, SIZE_MAX / 2 + 1));
}

TEST(XpnetHeader, SetWord) {
  std::string h = XpnetHeader::MakeDefault();
  // WordFromBytes takes the first two bytes big-endian and ignores the rest, so "\x12\x34zz" gives
  // 0x1234.
  EXPECT_TRUE(XpnetHeader::SetWord(h, 32, XpnetHeader::WordFromBytes("\x12\x34zz")));
  EXPECT_EQ(*XpnetHeader::Word(h, 32), 0x1234);
  EXPECT_EQ(ToHex(h.substr(64, 2)), "1234");
  // A single byte becomes the high byte with a zero low byte: 0x5600.
  EXPECT_TRUE(XpnetHeader::SetWord(h, 48, XpnetHeader::WordFromBytes("\x56")));
  EXPECT_EQ(*XpnetHeader::Word(h, 48), 0x5600);
  EXPECT_EQ(XpnetHeader::WordFromBytes(""), 0);
  const std::string before = h;
  // A failing SetWord returns a Status that has a message and leaves the header untouched, as the
  // next lines check.
  const Status past = XpnetHeader::SetWord(h, 54, 0x6162);
  EXPECT_FALSE(past.ok());
  EXPECT_FALSE(past.text().empty());
  EXPECT_EQ(h, before);
  EXPECT_FALSE(XpnetHeader::Word(h, 54));
}

TEST(XpnetHeader, SplitsHeaderAndText) {
  // On well-formed input both policies must give the same header and text.
  for (const SplitPolicy policy : {SplitPolicy::Strict, SplitPolicy::Clamp}) {
    // "Text Ptr" 108 and "Length" 3 make the text the three bytes after the header, and the
    // trailing bytes are left out.
    const std::string data = Header(108, 3) + "ABCtrailer";
    const auto s = XpnetHeader::Split(data, policy);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->header.size(), 108u);
    EXPECT_EQ(s->text, "ABC");

    // User data between the fixed header and the text.
    const std::string withUser = Header(114, 2, 3) + "XY";
    // The header view runs to "Text Ptr", so it includes the six user bytes: 114 in all.
    const auto u = XpnetHeader::Split(withUser, policy);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->header.size(), 114u);
    EXPECT_EQ(u->text, "XY");

    // Length 0: empty text, the header is still the first "Text Ptr" bytes.
    const auto empty = XpnetHeader::Split(Header(108, 0) + "ignored", policy);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->text.empty());
    EXPECT_EQ(empty->header.size(), 108u);
  }
}

TEST(XpnetHeader, StrictSplitRefusesOffsetsPastTheData) {
  struct Case {
    std::string data;
    SplitError error;
    std::string text;
  };
  const std::string full = Header(108, 3) + "ABC";
  // A high byte of 0xFF over the default low byte 108 makes "Text Ptr" 0xFF6C = 65388, far past
  // the data.
  std::string hugePtr = Header(108, 0);
  hugePtr[76] = '\xFF';
  // The cases run from a cut inside "Text Ptr" to offsets past the end. Each gives its own
  // SplitError and a message that states the numbers involved.
  const Case cases[] = {
      {full.substr(0, 76), SplitError::TooShort, "Received data of 76 bytes is too short for an XPNET header"},
      {full.substr(0, 77), SplitError::TooShort,  // "Text Ptr" itself is cut
       "Received data of 77 bytes is too short for an XPNET header"},
      {Header(108, 4) + "ABC", SplitError::TextOutOfRange,
       "XPNET header \"Length\" 4 is more than the 3 bytes after the header"},
      {Header(108, 0xFFFF) + "ABC", SplitError::TextOutOfRange,
       "XPNET header \"Length\" 65535 is more than the 3 bytes after the header"},
      {Header(108, 0).substr(0, 100), SplitError::TextPtrOutOfRange,
       "XPNET header \"Text Ptr\" 108 is past the end of the data (100 bytes)"},
      {hugePtr, SplitError::TextPtrOutOfRange,
       "XPNET header \"Text Ptr\" 65388 is past the end of the data (108 bytes)"},
  };
  for (const auto& c : cases) {
    const auto s = XpnetHeader::Split(c.data, SplitPolicy::Strict);
    // The data size is streamed to tell the cases apart in a failure report.
    ASSERT_FALSE(s) << c.data.size();
    EXPECT_EQ(s.status().CodeAs<SplitError>(), c.error) << c.data.size();
    // On failure, text() of the result carries the error message.
    EXPECT_EQ(s.text(), c.text);
  }
}

// The clamping policy never fails. It shortens the header and text to what the data holds, and
// both views must point into the input.
TEST(XpnetHeader, ClampedSplitKeepsToTheData) {
  struct Case {
    const char* what;
    std::string data;
    std::size_t headerSize;
    std::string text;
  };
  std::string ptrPast = Header(108, 3) + "ABCDEF";
  // 0x7F over the low byte 108 makes "Text Ptr" 0x7F6C. The header is clamped to all 114 bytes and
  // the text is empty.
  ptrPast[76] = '\x7F';
  std::string lengthPast = Header(108, 10) + "ABC";
  // "Length" 10 over 3 trailing bytes gives the 3 bytes, and a cut before "Text Ptr" gives empty
  // views.
  const Case cases[] = {
      {"76 bytes", (Header(108, 3) + "ABC").substr(0, 76), 0, ""},
      {"Text Ptr past the end", ptrPast, ptrPast.size(), ""},
      {"Length past the end", lengthPast, 108, "ABC"},
      {"Length 0, U-Size 3, Text Ptr 114", Header(114, 0, 3) + "ignored", 114, ""},
      {"Text Ptr 114 with user data", Header(114, 3, 3) + "XYZ", 114, "XYZ"},
  };
  for (const auto& c : cases) {
    const auto s = XpnetHeader::Split(c.data, SplitPolicy::Clamp);
    ASSERT_TRUE(s) << c.what;
    EXPECT_EQ(s->header.size(), c.headerSize) << c.what;
    EXPECT_EQ(s->text, c.text) << c.what;
    EXPECT_TRUE(Inside(s->header, c.data) && Inside(s->text, c.data)) << c.what;
    if (!s->header.empty()) {
      // A non-empty header view always starts at the first byte of the input.
      EXPECT_EQ(s->header.data(), c.data.data()) << c.what;
    }
  }
  // Every cut of a header stays inside what is there.
  const std::string whole = Header(114, 3, 3) + "XYZ";
  // Every prefix from 0 bytes up to the whole 117 bytes is tried.
  for (std::size_t n = 0; n <= whole.size(); ++n) {
    const std::string_view data = std::string_view(whole).substr(0, n);
    const auto s = XpnetHeader::Split(data, SplitPolicy::Clamp);
    ASSERT_TRUE(s) << n;
    EXPECT_TRUE(Inside(s->header, data) && Inside(s->text, data)) << n;
    // Up to 76 bytes not even the first byte of "Text Ptr" is present, so both views are empty.
    // Longer cuts are only checked to stay inside the data.
    if (n < 77) {
      EXPECT_TRUE(s->header.empty() && s->text.empty()) << n;
    }
  }
}

// The "Fail" word (bytes 64–65) is returned with the split. Here byte 65 = 9 gives 9.
TEST(XpnetHeader, SplitGivesTheFailWord) {
  std::string header = XpnetHeader::MakeDefault();
  header[67] = 3;  // "Length"
  header[65] = 9;  // "Fail"
  // Sixteen bytes of text at offset 6 fill a header field without touching "Length" or "Fail".
  std::memcpy(&header[6], "STATION1        ", 16);
  const std::string input = header + "ABCDEF";
  for (const SplitPolicy policy : {SplitPolicy::Strict, SplitPolicy::Clamp}) {
    const auto s = XpnetHeader::Split(input, policy);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->header.size(), 108u);
    EXPECT_EQ(s->text, "ABC");
    EXPECT_EQ(s->fail, 9);
  }
}

// Each pseudo field is a CONSTANT definition with a fixed representation and length.
// #MSG-TIMESTAMP is expected to be ASCII yet numeric.
TEST(PseudoFields, DefinitionsAreConstants) {
  struct Case {
    std::string_view name;
    Representation representation;
    std::uint16_t length;
    bool numeric;
  };
  const Case cases[] = {
      {"#MSG-LENGTH", Representation::NUMERIC, 2, true},
      {"#MSG-FAIL", Representation::NUMERIC, 2, true},
      {"#MSG", Representation::NUMERIC, 2, true},
      {"#MSG-SOURCE", Representation::ASCII, 16, false},
      {"#MSG-DESTINATION", Representation::ASCII, 16, false},
      {"#MSG-NAME", Representation::ASCII, 40, false},
      {"#MSG-SEQ-NUM", Representation::NUMERIC, 4, true},
      {"#MSG-TIMESTAMP", Representation::ASCII, 30, true},
  };
  for (const auto& c : cases) {
    const FieldDef* d = FindPseudoField(c.name);
    ASSERT_NE(d, nullptr) << c.name;
    EXPECT_EQ(d->name, c.name);
    EXPECT_EQ(d->type, FieldType::CONSTANT) << c.name;
    EXPECT_EQ(d->representation, c.representation) << c.name;
    EXPECT_EQ(d->length, c.length) << c.name;
    EXPECT_EQ(d->numeric, c.numeric) << c.name;
  }
  // Lookup matches the exact name only. Case, an index suffix, a missing '#' or a bare prefix all
  // find nothing.
  for (const char* other : {"#MSG[2]", "#msg-fail", "#MSG-", "MSG-FAIL", "", "#"}) {
    EXPECT_EQ(FindPseudoField(other), nullptr) << other;
  }
}

// PseudoFieldsFromHeader lists each named field with its bytes and header offset, followed by one
// entry for each whole word.
TEST(PseudoFields, ValuesFromAHeader) {
  std::string h = Header(108, 3);
  h.replace(6, 16, "SOURCE          ");
  h.replace(22, 16, "DEST            ");
  h[64] = 0; h[65] = 7;
  h.replace(90, 4, "\x01\x02\x03\x04");
  h.replace(78, 6, std::string("\x00\x00\x00\x00\x00\x01", 6));
  const auto list = PseudoFieldsFromHeader(h);
  std::map<std::string, PseudoFieldValue> values;
  for (const auto& v : list) {
    // Word entries share the name kMsgWord and are keyed here by their index as "#MSG[n]", so they
    // do not overwrite each other.
    values[v.name == kMsgWord ? "#MSG[" + std::to_string(v.index) + "]" : std::string(v.name)] = v;
  }
  EXPECT_EQ(values["#MSG-SOURCE"].bytes, "SOURCE          ");
  EXPECT_EQ(values["#MSG-SOURCE"].offset, 6u);
  EXPECT_EQ(values["#MSG-DESTINATION"].bytes, "DEST            ");
  EXPECT_EQ(values["#MSG-NAME"].bytes, " ");
  EXPECT_EQ(ToHex(values["#MSG-FAIL"].bytes), "0007");
  // The offset is the field's first byte in the header: "Fail" is word 32, byte 64.
  EXPECT_EQ(values["#MSG-FAIL"].offset, 64u);
  EXPECT_EQ(ToHex(values["#MSG-LENGTH"].bytes), "0003");
  EXPECT_EQ(ToHex(values["#MSG-SEQ-NUM"].bytes), "01020304");
  // Bytes 00 00 00 00 00 01: one hundredth after the host's epoch.
  EXPECT_EQ(values["#MSG-TIMESTAMP"].bytes, "1974/12/31 00:00:00.01");
  EXPECT_EQ(ToHex(values["#MSG[2]"].bytes), "FFFF");
  EXPECT_EQ(values["#MSG[2]"].offset, 4u);
  EXPECT_EQ(ToHex(values["#MSG[38]"].bytes), "006C");
  // Words 0..53 cover all 108 bytes, and word 54 would start past the header.
  EXPECT_TRUE(values.count("#MSG[53]"));
  EXPECT_FALSE(values.count("#MSG[54]"));
  // The order a message lists them in.
  ASSERT_EQ(list.size(), 7u + 54u);
  const std::string_view order[] = {kMsgSource, kMsgDestination, kMsgName, kMsgFail,
                                    kMsgLength, kMsgSeqNum,      kMsgTimestamp};
  for (std::size_t i = 0; i < std::size(order); ++i) EXPECT_EQ(list[i].name, order[i]) << i;

  // A short header gives only what it holds.
  const auto shortOnes = PseudoFieldsFromHeader(h.substr(0, 10));
  std::map<std::string, std::string> cut;
  int words = 0;
  for (const auto& v : shortOnes) {
    if (v.name == kMsgWord) {
      ++words;
      continue;
    }
    cut[std::string(v.name)] = v.bytes;
  }
  EXPECT_EQ(words, 5);
  // "Source" starts at byte 6, so only bytes 6..9 are left.
  EXPECT_EQ(cut["#MSG-SOURCE"], "SOUR");
  EXPECT_EQ(cut["#MSG-NAME"], " ");
  for (const char* name : {"#MSG-DESTINATION", "#MSG-FAIL", "#MSG-LENGTH", "#MSG-SEQ-NUM", "#MSG-TIMESTAMP"}) {
    // at() would throw on a missing name, so this also checks that every named field is listed.
    EXPECT_EQ(cut.at(name), "") << name;
  }
}

// FormatXpnetHeader gives one row for each header field. Multi-byte fields are shown as signed
// numbers, non-printable bytes as '.', and the hex column has a space after each byte.
TEST(XpnetHeader, DisplayRows) {
  std::string h = Header(114, 0, 3);
  h.replace(6, 4, "AB\x01Z");
  h.replace(78, 6, std::string("\x00\x00\x00\x00\x00\x01", 6));
  h.replace(90, 4, "\xFF\xFF\xFF\xFF");
  h.replace(108, 6, "DATA\x7F!");
  // Thirty fixed rows plus a U-DATA row, since U-Size is 3 and "Text Ptr" 114 leaves user bytes.
  const auto rows = FormatXpnetHeader(h);
  ASSERT_EQ(rows.size(), 31u);
  EXPECT_EQ(rows[0], (XpnetHeaderRow{"MSG[0]", "Type", "0", "00 00 "}));
  EXPECT_EQ(rows[2], (XpnetHeaderRow{"MSG[2]", "Dest.", "-1", "FF FF "}));
  EXPECT_EQ(rows[3].offset, "MSG[3]");
  EXPECT_EQ(rows[3].value.substr(0, 4), "AB.Z");
  EXPECT_EQ(rows[18], (XpnetHeaderRow{"MSG[38]", "Text Ptr", "114", "00 72 "}));
  EXPECT_EQ(rows[19], (XpnetHeaderRow{"MSG[39]", "Timestamp", "1", "00 00 00 00 00 01 "}));
  // All four bytes 0xFF read as a signed 32-bit number, so the value is -1.
  EXPECT_EQ(rows[21], (XpnetHeaderRow{"MSG[45]", "Sequence #", "-1", "FF FF FF FF "}));
  EXPECT_EQ(rows[28], (XpnetHeaderRow{"MSG[53].<0:7>", "Gen. Route", "0", "00 "}));
  EXPECT_EQ(rows[29], (XpnetHeaderRow{"MSG[53].<8:15>", "U-Size", "3", "03 "}));
  EXPECT_EQ(rows[30], (XpnetHeaderRow{"U-DATA", "DATA", "DATA.!", "44 41 54 41 7F 21 "}));

  // A short header stops at the first field it cannot hold.
  EXPECT_EQ(FormatXpnetHeader(h.substr(0, 21)).size(), 3u);
  // U-Size pointing past the header: no U-DATA row, no read past the end.
  EXPECT_EQ(FormatXpnetHeader(h.substr(0, 110)).size(), 30u);
  EXPECT_TRUE(FormatXpnetHeader("").empty());
}

// Every row's word label and name, in order: the layout as the display
// shows it.
TEST(XpnetHeader, DisplayLabelsFollowTheLayout) {
  const std::pair<const char*, const char*> expected[] = {
      {"MSG[0]", "Type"},         {"MSG[1]", "Source"},       {"MSG[2]", "Dest."},
      {"MSG[3]", "Sym. Source"},  {"MSG[11]", "Sym. Dest."},  {"MSG[19]", "Src Class"},
      {"MSG[23]", "Payload Len"}, {"MSG[24]", "Filler"},      {"MSG[27]", "Symbolic"},
      {"MSG[28]", "Tracking"},    {"MSG[29]", "Priority"},    {"MSG[30]", "Category"},
      {"MSG[31]", "Sub-Cat."},    {"MSG[32]", "Fail"},        {"MSG[33]", "Length"},
      {"MSG[34]", "Status"},      {"MSG[35]", "Error"},       {"MSG[36]", "TAG"},
      {"MSG[38]", "Text Ptr"},    {"MSG[39]", "Timestamp"},   {"MSG[42]", "TS Limit"},
      {"MSG[45]", "Sequence #"},  {"MSG[47]", "Disposition"}, {"MSG[48]", "Pro^1"},
      {"MSG[49]", "Pro^2"},       {"MSG[50]", "Pro^3"},       {"MSG[51]", "Pro^4"},
      {"MSG[52]", "Connect ID"},  {"MSG[53].<0:7>", "Gen. Route"}, {"MSG[53].<8:15>", "U-Size"},
  };
  // The default header has U-Size 0, so exactly the 30 fixed rows come out.
  const auto rows = FormatXpnetHeader(XpnetHeader::MakeDefault());
  ASSERT_EQ(rows.size(), std::size(expected));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].offset, expected[i].first) << i;
    EXPECT_EQ(rows[i].name, expected[i].second) << i;
  }
  // "Filler" shows its first two bytes; its HEX column all six.
  EXPECT_EQ(rows[7].hex, "00 00 00 00 00 00 ");
}

// A routing header is 50 bytes: 8 fixed leading bytes, a 16-byte destination padded with spaces, a
// 2-byte override count, then six 4-byte overrides, each a word number followed by a value.
TEST(RoutingHeader, BytesWithDefaultOverrides) {
  RoutingHeader r;
  r.destination = "ABC";
  // An empty list gives the default overrides: 0xFFFF for the first and zero for the other five.
  r.overrides = RoutingHeader::OverridesFrom({});
  std::string out;
  r.AppendTo(out);
  EXPECT_EQ(ToHex(out),
            "5356" "534E" "0000" "0000"
            "41424320202020202020202020202020"
            "0006"
            "0002FFFF" "00200000" "00300000" "00310000" "00320000" "00330000");
  EXPECT_EQ(out.size(), RoutingHeader::kSize);
  EXPECT_EQ(r.size(), RoutingHeader::kSize);
}

TEST(RoutingHeader, StationFlagOverridesAndLongNames) {
  RoutingHeader r;
  r.simulateStation = true;
  r.destination = "A-VERY-LONG-SYMBOLIC-NAME";
  // Each given value goes through the two-byte rule of WordFromBytes: three bytes keep their first
  // two, one byte becomes the high byte, and an empty value gives zero.
  r.overrides = RoutingHeader::OverridesFrom(
      {std::string_view("\x00\x05", 2), std::string_view("\x00\x01\x99", 3), std::nullopt, std::string_view("\x7F", 1),
       std::nullopt, std::string_view("")});
  std::string out;
  r.AppendTo(out);
  // simulateStation sets bytes 6–7 to 0x0100.
  EXPECT_EQ(ToHex(out.substr(6, 2)), "0100");
  // A destination longer than 16 bytes is cut to its first 16.
  EXPECT_EQ(out.substr(8, 16), "A-VERY-LONG-SYMB");
  EXPECT_EQ(ToHex(out.substr(26)), "00020005" "00200001" "00300000" "00317F00" "00320000" "00330000");

  // Parse ignores bytes after the header, and size() counts only the header's 50 bytes.
  const auto parsed = RoutingHeader::Parse(out + "TEXT");
  ASSERT_TRUE(parsed) << parsed.text();
  EXPECT_EQ(parsed->size(), 50u);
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
  // Every proper prefix of a valid header fails to parse.
  for (std::size_t n = 0; n < out.size(); ++n) EXPECT_FALSE(RoutingHeader::Parse(out.substr(0, n))) << n;
  // The fixed part is 8 + 16 + 2 = 26 bytes.
  EXPECT_EQ(RoutingHeader::Parse(out.substr(0, 25)).text(), "Routing header of 25 bytes is shorter than 26 bytes");
  // Forty-nine bytes leave 23 after the fixed part, which is room for five whole 4-byte overrides.
  EXPECT_EQ(RoutingHeader::Parse(out.substr(0, 49)).text(),
            "Routing header announces 6 word overrides; the data holds 5");
  std::string hugeCount = out;
  // A high count byte of 0xFF announces at least 0xFF00 overrides, far more than the data holds.
  hugeCount[24] = '\xFF';
  EXPECT_FALSE(RoutingHeader::Parse(hugeCount));
  const auto wrongStart = RoutingHeader::Parse("RTxx" + out.substr(4));
  EXPECT_FALSE(wrongStart);
  EXPECT_EQ(wrongStart.text(), "Routing header does not start with \"SVSN\"");
  // No overrides at all is a header of its fixed part only.
  std::string bare = out.substr(0, 26);
  // A count of zero makes the 26-byte fixed part a complete header.
  bare[24] = bare[25] = '\0';
  const auto none = RoutingHeader::Parse(bare);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->size(), 26u);
}

}  // namespace
}  // namespace tarvo
