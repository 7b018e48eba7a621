/*
 * Tests for the regex engine. Patterns compile with ignore-case and multiline flags, and Search
 * fills one span per group starting from a given offset. Syntax errors carry VBScript error
 * numbers, and a step budget turns runaway searches into kTooComplex. Replacement strings are
 * expanded from the spans of a match.
 */
#include "vbscript/runtime/regex_engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvo::vbs {
namespace {

// "pattern", text, flags -> the match and its groups as "whole|g1|g2",
// unmatched groups as "-", no match as "NOMATCH".
struct Case {
  const char* pattern;
  std::string text;
  const char* expected;
  // Both flags default to off; the rows that need them add the two trailing initialisers.
  bool ignore_case = false;
  bool multiline = false;
};

// Searches from offset 0 and renders the result in the table's format, with group 0 as the whole
// match.
std::string Describe(const RegexProgram& re, const std::string& text) {
  std::vector<RegexSpan> g;
  RegexStatus st = re.Search(text, 0, g);
  if (st == RegexStatus::kTooComplex) return "TOOCOMPLEX";
  if (st == RegexStatus::kNoMatch) return "NOMATCH";
  std::string out;
  for (size_t i = 0; i < g.size(); ++i) {
    if (i) out += '|';
    out += g[i].matched() ? text.substr(g[i].start, g[i].end - g[i].start) : "-";
  }
  return out;
}

TEST(RegexEngine, MatchesTableOfPatterns) {
  // "." does not match a newline, and lazy quantifiers stop at the first possible end. Alternation
  // takes the first branch that lets the whole pattern match, so "(a|ab)(c|bcd)(d*)" on "abcd"
  // gives "a", "bcd" and an empty third group.
  const std::vector<Case> cases = {
      {"abc", "xxabcxx", "abc"},
      {"a.c", "a\nc abc", "abc"},
      {"colou?r", "my color", "color"},
      {"\\d{3}-\\d{4}", "call 555-1234 now", "555-1234"},
      {"(\\w+)@(\\w+)\\.com", "mail bob@example.com", "bob@example.com|bob|example"},
      {"a*?b", "aaab", "aaab"},
      {"<.+>", "<a><b>", "<a><b>"},
      {"<.+?>", "<a><b>", "<a>"},
      {"(a|ab)(c|bcd)(d*)", "abcd", "abcd|a|bcd|"},
      {"^abc$", "abc", "abc"},
      {"^abc$", "x\nabc\ny", "NOMATCH"},
      {"^abc$", "x\nabc\ny", "abc", false, true},
      {"ABC", "xabcx", "abc", true},
      {"[a-c]+", "XBCAy", "BCA", true},
      {"[^a-c]+", "abcXYZ", "XYZ"},
      {"[^a]", "aA", "A"},
      {"[^a]", "aA", "NOMATCH", true},
      {"\\bfoo\\b", "foobar foo", "foo"},
      {"\\Bbar", "foobar", "bar"},
      {"(\\w)\\1", "abccd", "cc|c"},
      {"(a)|b", "b", "b|-"},
      {"x(?=y)", "xz xy", "x"},
      {"x(?!y)", "xy xz", "x"},
      {"(?:ab)+", "ababx", "abab"},
      {"a{2,3}", "aaaa", "aaa"},
      {"a{2,}", "aaaaa", "aaaaa"},
      {"a{2}", "a aa", "aa"},
      {"x{1", "x{1", "x{1"},
      {"\\x41\\u0042\\103", "ABC", "ABC"},
      {"\\t\\n", "a\t\nb", "\t\n"},
      {"[\\d.]+", "v1.25b", "1.25"},
      {"[a\\-z]+", "b-az", "-az"},
      {"(a*)*b", "aaab", "aaab|aaa"},
      {"(a*)+$", "aab", "|"},
      {"\\$\\d+", "cost $42", "$42"},
      {"caf\\xe9", "CAF\xC9", "CAF\xC9", true},
      {"", "abc", ""},
      {"a|", "b", ""},
      {"\\s+", "a \t b", " \t "},
      {"[]a", "a", "NOMATCH"},
      // Start-byte prefilter: a nullable or assertion-led start must not
      // skip positions where a match begins.
      {"(?=\\d)\\w+", "ab12", "12"},
      {"a?b", "xxb", "b"},
      {"(a|)c", "bc", "c|"},
      {"[^x]y", "xxzy", "zy"},
      {"\\Bb", "ab", "b"},
      {"x*", "abc", ""},
      {"(\\d)|Q", "zzq Q", "Q|-"},
      {"Q", "zzq", "q", true},
  };
  // Among the rows, "^" and "$" match inside lines only with multiline, and "[^a]" excludes "A"
  // too under ignore case. A group that took no part prints "-", "x{1" is literal, and "[]a"
  // matches nothing.
  for (const Case& c : cases) {
    RegexProgram re;
    RegexSyntaxError err;
    ASSERT_TRUE(re.Compile(c.pattern, {c.ignore_case, c.multiline}, &err))
        << c.pattern << ": " << err.description;
    EXPECT_EQ(Describe(re, c.text), c.expected) << "pattern " << c.pattern;
  }
}

TEST(RegexEngine, ReportsSyntaxErrorsWithVbscriptNumbers) {
  // A leading or stacked quantifier is 5018, an unclosed class 5019, an unclosed group 5020 and a
  // reversed range 5021. The other listed errors, including a named group, are 5017.
  const std::vector<std::pair<const char*, int>> cases = {
      {"*a", 5018}, {"a**", 5018}, {"a{2}{3}", 5018}, {"[abc", 5019}, {"(ab", 5020},
      {"ab)", 5017}, {"[z-a]", 5021}, {"a{3,1}", 5017}, {"abc\\", 5017}, {"(?<x>a)", 5017},
  };
  for (auto [pattern, number] : cases) {
    RegexProgram re;
    RegexSyntaxError err;
    EXPECT_FALSE(re.Compile(pattern, {}, &err)) << pattern;
    EXPECT_EQ(err.number, number) << pattern;
    EXPECT_FALSE(err.description.empty());
  }
}

TEST(RegexEngine, DeepNestingIsRejectedNotOverflowed) {
  // 5000 nested groups must be refused with 5017 at compile time rather than exhausting the stack.
  std::string deep(5000, '(');
  deep += "a" + std::string(5000, ')');
  RegexProgram re;
  RegexSyntaxError err;
  EXPECT_FALSE(re.Compile(deep, {}, &err));
  EXPECT_EQ(err.number, 5017);
}

TEST(RegexEngine, LongInputDoesNotDeepenTheStack) {
  // A million iterations of a starred group must match without recursion growing with the input.
  // Group 1 ends up holding the last "a", which starts two characters from the end.
  std::string text(1'000'000, 'a');
  text += 'b';
  RegexProgram re;
  ASSERT_TRUE(re.Compile("(a|c)*b", {}, nullptr));
  std::vector<RegexSpan> g;
  ASSERT_EQ(re.Search(text, 0, g), RegexStatus::kMatch);
  EXPECT_EQ(g[0].end, static_cast<int64_t>(text.size()));
  EXPECT_EQ(g[1].start, static_cast<int64_t>(text.size() - 2));
}

TEST(RegexEngine, CatastrophicBacktrackingHitsTheBudget) {
  RegexProgram re;
  ASSERT_TRUE(re.Compile("(a+)+$", {}, nullptr));
  // With a 2,000,000-step limit, nested quantifiers against 40 "a" followed by "!" run out of
  // budget, so Search returns kTooComplex instead of running on.
  re.set_limits(2'000'000, RegexProgram::kDefaultStackLimit);
  std::vector<RegexSpan> g;
  EXPECT_EQ(re.Search(std::string(40, 'a') + "!", 0, g), RegexStatus::kTooComplex);
}

TEST(RegexEngine, ALoopOfSearchesSharesOneBudget) {
  RegexProgram re;
  ASSERT_TRUE(re.Compile("a", {}, nullptr));
  re.set_limits(1000, RegexProgram::kDefaultStackLimit);
  std::vector<RegexSpan> g;
  // steps is passed to every Search and accumulates, so the 1000-step budget covers the whole
  // loop. Each match advances one character, and the loop ends with kTooComplex before all 2000
  // are consumed.
  uint64_t steps = 0;
  std::string text(2000, 'a');
  size_t found = 0;
  RegexStatus st;
  while ((st = re.Search(text, found, g, steps)) == RegexStatus::kMatch) found = g[0].end;
  EXPECT_EQ(st, RegexStatus::kTooComplex);
  EXPECT_LT(found, text.size());
}

TEST(RegexEngine, SearchFromOffsetFindsLaterMatches) {
  RegexProgram re;
  ASSERT_TRUE(re.Compile("\\d+", {}, nullptr));
  std::vector<RegexSpan> g;
  std::string text = "a1b22c333";
  // Offsets and spans are absolute positions in the text, so from offset 2 the match "22" spans 3
  // to 5. An offset past the end gives kNoMatch.
  ASSERT_EQ(re.Search(text, 2, g), RegexStatus::kMatch);
  EXPECT_EQ(g[0].start, 3);
  EXPECT_EQ(g[0].end, 5);
  EXPECT_EQ(re.Search(text, 10, g), RegexStatus::kNoMatch);
}

TEST(RegexEngine, ExpandsReplacementReferences) {
  RegexProgram re;
  ASSERT_TRUE(re.Compile("(\\w+) (\\w+)", {}, nullptr));
  std::string text = "<hello world>";
  std::vector<RegexSpan> g;
  ASSERT_EQ(re.Search(text, 0, g), RegexStatus::kMatch);
  // "$n" inserts group n, "$&" the whole match, "$`" and "$'" the text before and after, and "$$"
  // a dollar. Missing groups, "$0" and a stray "$" are copied literally, and with two groups "$10"
  // reads as group 1 followed by "0".
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"$2 $1", "world hello"},
      {"[$&]", "[hello world]"},
      {"$`|$'", "<|>"},
      {"$$1", "$1"},
      {"$3$0$x$", "$3$0$x$"},
      {"$10", "hello0"},
  };
  for (auto [rep, expected] : cases) {
    std::string out;
    RegexExpandReplacement(rep, text, g, out);
    EXPECT_EQ(out, expected) << rep;
  }
}

}  // namespace
}  // namespace tarvo::vbs
