#include "engine/trace_finder.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvo {
namespace {

constexpr std::string_view kText =
    "Building Message AUTH Using Template T\n"
    "\tAdding Field AUTH-CODE Value Of [auth]\n"
    "\tAdding Field AUTHX Value Of [12]\n";

struct FindCase {
  const char* what;
  TextRange selection;
  TraceFindOptions options;
  std::optional<std::size_t> found;  // where the match begins
};

TEST(TraceFinder, FindsByDirectionWordAndCase) {
  const std::size_t second = kText.find("AUTH-CODE");
  const std::size_t value = kText.find("auth]");
  const std::size_t third = kText.find("AUTHX");
  const FindCase cases[] = {
      // Down from the start finds the first, ignoring case.
      {"auth", {0, 0}, {}, kText.find("AUTH")},
      // Down starts after the selection, so "Find next" moves on.
      {"auth", {17, 4}, {}, second},
      {"auth", {second, 4}, {}, value},
      {"auth", {value, 4}, {}, third},
      // Past the last one: no wrap to the top.
      {"auth", {third, 4}, {}, std::nullopt},
      // Match case: the lower-case value only, then nothing.
      {"auth", {0, 0}, {.matchCase = true}, value},
      {"auth", {value, 4}, {.matchCase = true}, std::nullopt},
      {"AUTH", {second, 4}, {.matchCase = true}, third},
      // Whole word: "-" and "[" end a word, "X" does not.
      {"auth", {second + 1, 0}, {.wholeWord = true}, value},
      {"auth", {value + 1, 0}, {.wholeWord = true}, std::nullopt},
      {"AUTH-CODE", {0, 0}, {.wholeWord = true}, second},
      // Up ends before the selection's start and stops at the top.
      {"auth", {third, 4}, {.down = false}, value},
      {"auth", {value, 4}, {.down = false}, second},
      {"auth", {second, 4}, {.down = false}, kText.find("AUTH")},
      {"auth", {kText.find("AUTH"), 4}, {.down = false}, std::nullopt},
      {"Adding", {kText.size(), 0}, {.down = false}, kText.rfind("Adding")},
      {"AUTHX", {0, 0}, {.wholeWord = true, .matchCase = true, .down = false}, std::nullopt},
      // A selection beyond the text is taken as its end.
      {"T", {kText.size() + 50, 7}, {}, std::nullopt},
      {"Template", {kText.size() + 50, 7}, {.down = false}, kText.find("Template")},
      // Nothing to find.
      {"", {0, 0}, {}, std::nullopt},
      {"not there", {0, 0}, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto r = FindInTrace(kText, c.what, c.selection, c.options);
    SCOPED_TRACE(std::string(c.what) + " from " + std::to_string(c.selection.begin));
    ASSERT_EQ(r.has_value(), c.found.has_value());
    if (!r) continue;
    EXPECT_EQ(r->begin, *c.found);
    EXPECT_EQ(r->length, std::string_view(c.what).size());
  }
}

TEST(TraceFinder, FoldsLatin1LettersAndTreatsThemAsWordCharacters) {
  const std::string text = "caf\xC9 CAF\xE9 caf\xE9s";
  EXPECT_EQ(FindInTrace(text, "caf\xE9", {0, 0}, {}), (TextRange{0, 4}));
  EXPECT_EQ(FindInTrace(text, "caf\xE9", {0, 4}, {.matchCase = true}), (TextRange{10, 4}));
  // "é" is part of the word "cafés", so the whole word "café" is not there.
  EXPECT_EQ(FindInTrace(text, "caf\xE9", {5, 4}, {.wholeWord = true}), std::nullopt);
  // Tabs and newlines are found as they stand.
  EXPECT_EQ(FindInTrace("a\tb\nc", "b\nc", {0, 0}, {}), (TextRange{2, 3}));
}

}  // namespace
}  // namespace tarvo
