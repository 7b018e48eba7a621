/*
 * Checks how IdleExitMs picks the idle-exit time: the --idle-exit-ms option comes first, then the
 * environment text, then the fallback of 600 passed in.
 */
#include "utils/server_args.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvo {
namespace {

// args is taken by value so the pointers in argv stay valid for the call; argv holds only options,
// with no program name first.
std::optional<int> Parse(std::vector<std::string> args, const char* env) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  return IdleExitMs(argv, env, 600);
}

TEST(IdleExitMs, OptionOverEnvironmentOverFallback) {
  struct Case {
    std::vector<std::string> args;
    const char* env;
    std::optional<int> want;
  };
  // A zero option or an empty, negative or non-numeric environment value falls through to the next
  // source, while a missing option value or an unknown option gives nullopt.
  const Case cases[] = {
      {{}, nullptr, 600},
      {{}, "2000", 2000},
      {{}, "", 600},
      {{}, "-5", 600},
      {{}, "12x", 600},
      {{"--idle-exit-ms", "50"}, "2000", 50},
      {{"--idle-exit-ms", "0"}, "2000", 2000},
      {{"--idle-exit-ms"}, nullptr, std::nullopt},
      {{"--other"}, nullptr, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.args, c.env), c.want) << (c.env ? c.env : "(none)");
}

}  // namespace
}  // namespace tarvo
