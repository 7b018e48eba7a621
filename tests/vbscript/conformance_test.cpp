// Runs every tests/vbscript/*.vbs through the console runner in-process and
// compares stdout (plus stderr and the exit status when not 0) with the
// matching .expected file. A first line "' ARGS: a b" passes arguments; a line
// "' STDIN: text" feeds InputBox. VBS_UPDATE_EXPECTED=1 rewrites the files
// (review every change by hand: they state VBScript's behaviour).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "vbscript/console_host.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> ScriptNames() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(fs::path(TARVO_SOURCE_DIR) / "tests" / "vbscript"))
    if (e.path().extension() == ".vbs") names.push_back(e.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> HeaderValues(const std::string& text, const std::string& key) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("' " + key + ":", 0) != 0) continue;
    std::istringstream words(line.substr(key.size() + 3));
    std::string w;
    while (words >> w) out.push_back(w);
  }
  return out;
}

class Conformance : public ::testing::TestWithParam<std::string> {};

TEST_P(Conformance, MatchesExpected) {
  fs::path dir = fs::path(TARVO_SOURCE_DIR) / "tests" / "vbscript";
  fs::path script = dir / (GetParam() + ".vbs");
  fs::path expected = dir / (GetParam() + ".expected");
  std::string text = ReadFile(script);
  std::ostringstream out, err;
  std::string stdin_text;
  for (const auto& w : HeaderValues(text, "STDIN")) stdin_text += w + "\n";
  std::istringstream in(stdin_text);
  int rc = tarvo::vbs::RunConsoleScript(text, script.filename().string(), HeaderValues(text, "ARGS"),
                                        out, err, in);
  std::string got = out.str();
  if (rc != 0 || !err.str().empty()) got += "[stderr]\n" + err.str() + "[exit " + std::to_string(rc) + "]\n";
  if (const char* u = std::getenv("VBS_UPDATE_EXPECTED"); u && *u == '1') {
    std::ofstream(expected, std::ios::binary) << got;
    return;
  }
  ASSERT_TRUE(fs::exists(expected)) << expected;
  EXPECT_EQ(ReadFile(expected), got);
}

INSTANTIATE_TEST_SUITE_P(Scripts, Conformance, ::testing::ValuesIn(ScriptNames()),
                         [](const auto& info) { return info.param; });

}  // namespace
