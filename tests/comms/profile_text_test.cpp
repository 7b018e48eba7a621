/*
 * Tests WriteProfileText and ReadProfileText, which convert between ProfileValue path/value pairs
 * and INI profile text. A path is written as a bracketed section with the text up to its last '/'
 * kept as it is, and the rest as the key. A path with no '/' goes to [General]. Reading also
 * accepts the percent-escaped, backslash-keyed, quoted form of the generic INI writer. Where both
 * forms hold a value, the profile's own section wins. Round trips of awkward names and values, and
 * the rule that a repeated path keeps its last value, hold in both directions.
 */
#include "comms/profile_text.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tarvo {

// gtest finds PrintTo by argument-dependent lookup, so it must sit in ProfileValue's namespace to
// print failures as path=value.
void PrintTo(const ProfileValue& v, std::ostream* os) { *os << v.path << "=" << v.value; }

namespace {

using Values = std::vector<ProfileValue>;

TEST(ProfileText, SectionsKeepTheirNames) {
  const Values values = {{"TCP/IP Config/Address", "127.0.0.1"},
                         {"TCP/IP Config/Port", "2000"},
                         {"TCP/IP Config/XPNET-PORT", "-1"},
                         {"Recent File List/File1", "/home/t/a b.tarvo"},
                         {"DESDATA/DesKeyCount", "1"},
                         {"Top", "x"}};
  // Sections come out in the order their values appear, with one empty line between sections.
  EXPECT_EQ(WriteProfileText(values),
            "[TCP/IP Config]\nAddress=127.0.0.1\nPort=2000\nXPNET-PORT=-1\n\n"
            "[Recent File List]\nFile1=/home/t/a b.tarvo\n\n"
            "[DESDATA]\nDesKeyCount=1\n\n"
            "[General]\nTop=x\n");
}

TEST(ProfileText, ReadsWhatItWritesAndWhatEarlierBuildsWrote) {
  struct Case {
    const char* text;
    Values values;
  };
  // A CRLF ending and blanks around '=' are trimmed. Generic section "TCP" with key
  // "IP%20Config\Address" joins into "TCP/IP Config/Address". Before any section, and in
  // [General], keys are top-level paths. Comments, lines without '=' and an unclosed header are
  // skipped. "[%General]" names a literal General section. @ByteArray is unwrapped, @Variant is
  // dropped, "@@" becomes "@", and hex escapes take one or two digits. A %U key becomes UTF-8, but
  // a percent in a value stays literal.
  const Case cases[] = {
      {"[TCP/IP Config]\nAddress=h\r\nPort = 7 \n", {{"TCP/IP Config/Address", "h"}, {"TCP/IP Config/Port", "7"}}},
      // The generic INI form of earlier builds.
      {"[TCP]\nIP%20Config\\Address=old\nIP%20Config\\XPNET-PORT=3000\n",
       {{"TCP/IP Config/Address", "old"}, {"TCP/IP Config/XPNET-PORT", "3000"}}},
      {"[Recent%20File%20List]\nFile1=\"/a/b c,d.tarvo\"\n", {{"Recent File List/File1", "/a/b c,d.tarvo"}}},
      {"[TCP%2FIP%20Config]\nPort=5\n", {{"TCP/IP Config/Port", "5"}}},
      // Both forms: the profile's own wins wherever it stands; the generic
      // one fills in what the own section lacks.
      {"[TCP]\nIP%20Config\\Address=old\nIP%20Config\\Port=9\n[TCP/IP Config]\nAddress=new\n",
       {{"TCP/IP Config/Address", "new"}, {"TCP/IP Config/Port", "9"}}},
      {"[TCP/IP Config]\nAddress=new\n[TCP]\nIP%20Config\\Address=old\n", {{"TCP/IP Config/Address", "new"}}},
      // Top-level values, comments, lines of nothing known.
      {"a=1\n; note\n# note\n[General]\nb=2\ngarbage\n[unclosed\nc=3\n", {{"a", "1"}, {"b", "2"}, {"c", "3"}}},
      {"[%General]\nk=v\n", {{"General/k", "v"}}},
      // Values: quotes, escapes, types the profile never holds.
      {"[S]\nq=\"  padded \\\"x\\\" \\\\ \\n\"\nb=@ByteArray(raw)\nv=@Variant(\\0\\0)\nat=@@x\nhex=\"\\x41\\x4\"\n",
       {{"S/q", "  padded \"x\" \\ \n"}, {"S/b", "raw"}, {"S/at", "@x"}, {"S/hex", "A\x04"}}},
      {"[S]\n%U00e9=%41\n", {{"S/\xC3\xA9", "%41"}}},
      {"", {}},
      {"[S]\n=empty key\nk=\n", {{"S/", "empty key"}, {"S/k", ""}}},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadProfileText(c.text), c.values) << c.text;
}

// Orders by path alone. The round trip below has unique paths, so std::sort's instability cannot
// change the comparison.
Values Sorted(Values v) {
  std::sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  return v;
}

// Each name or value hits a character or case the format must escape: '=', brackets, ';',
// backslash, blanks at the edges, '%', General versus %General, no section, an empty section or
// key, an embedded NUL, and UTF-8.
TEST(ProfileText, AwkwardNamesAndValuesComeBack) {
  const Values values = {
      {"TCP/IP Config/Address", " blank edges "},
      {"S/quote", "say \"hi\", then; go\\"},
      {"S/lines", "one\ntwo\r\tthree\x01"},
      {"S/at", "@Variant(x)"},
      {"S/k=ey", "v"},
      {"S/[k]", "v"},
      {"S/;k", "v"},
      {"S/k\\x", "v"},
      {"S/ k ", "v"},
      {"S/100%", "%41"},
      {"[x]/k", "v"},
      {"General/k", "real group"},
      {"%General/k", "odd group"},
      {"top", "v"},
      {"/k", "empty section"},
      {"S/", "empty key"},
      {std::string("N\0L/k", 5), std::string("a\0b", 3)},
      {"S/utf", "\xC3\xA9t\xC3\xA9"},
  };
  const std::string text = WriteProfileText(values);
  EXPECT_EQ(Sorted(ReadProfileText(text)), Sorted(values)) << text;
}

// A repeated path keeps its last value both ways, and the writer emits one line for it.
TEST(ProfileText, LastValueOfAPathWins) {
  EXPECT_EQ(WriteProfileText({{"S/k", "1"}, {"S/k", "2"}}), "[S]\nk=2\n");
  EXPECT_EQ(ReadProfileText("[S]\nk=1\nk=2\n"), (Values{{"S/k", "2"}}));
}

}  // namespace
}  // namespace tarvo
