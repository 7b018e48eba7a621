#include "workbench/runtime_params.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

RuntimeParams With(void (*set)(RuntimeParams&)) {
  RuntimeParams p;
  set(p);
  return p;
}

TEST(TokenizeCommandLine, QuotesBlanksAndTheRestOfTheLine) {
  struct Case {
    const char* line;
    std::vector<std::string> tokens;
  };
  const Case cases[] = {
      {"", {}},
      {"   ", {}},
      {"  doc   -lp   x  ", {"DOC", "-LP", "X"}},
      // The opening quote stays in the token, the closing one is dropped.
      {"\"a b\" c", {"\"A B", "C"}},
      {"\"a b\"c d", {"\"A B", "C", "D"}},
      // Blanks inside quotes are collapsed too.
      {"\"a    b\"", {"\"A B"}},
      // A quote without its closing quote runs to the end of the line.
      {"x \"abc def", {"X", "\"ABC DEF"}},
      // Two characters or fewer are not a quoted token.
      {"\"\"", {"\"\""}},
      {"\"\" x", {"\"", "X"}},
      // After -SP the rest of the line is one token, quotes and blanks kept.
      {"x -sp  a  \"b\"  c ", {"X", "-SP", "A \"B\" C"}},
      {"x -SP", {"X", "-SP"}},
      {"x \"-SP\" a b", {"X", "\"-SP", "A", "B"}},
  };
  for (const Case& c : cases) EXPECT_EQ(TokenizeCommandLine(c.line), c.tokens) << c.line;
}

TEST(ParseRuntimeParams, TableOfCommandLines) {
  struct Case {
    const char* line;
    RuntimeParams params;
    std::string error;  // empty: no error
  };
  const Case cases[] = {
      {"", {}, ""},
      {"doc.tarvo", {}, ""},
      {"\"/home/t/my  docs/test.tarvo\" -SA 10.1.2.3:2001 -RS Y -SN \"/home/t/Run  Me.ssf\" -SP alpha beta",
       With([](RuntimeParams& p) {
         p.ServerAddress = "10.1.2.3";
         p.ServerPort = 2001;
         p.RunScript = true;
         p.ScriptName = "/home/t/Run Me.ssf";
         p.ScriptParams = "ALPHA BETA";
       }),
       ""},
      {"doc -sa host.example:0 -lp $ppd1 -cx yes -uh y",
       With([](RuntimeParams& p) {
         p.ServerAddress = "HOST.EXAMPLE";
         p.ServerPort = 0;
         p.PpdName = "$PPD1";
         p.ConnectToXpnet = true;
         p.UseIE = true;
       }),
       ""},
      {"doc -SA h:65535", With([](RuntimeParams& p) { p.ServerAddress = "H";
        p.ServerPort = 65535; }), ""},
      // Names lose their quotes; values other than -SN keep them.
      {"doc \"-LP\" \"A B\"", With([](RuntimeParams& p) { p.PpdName = "\"A B"; }), ""},
      {"doc -SN \"a\"\"b\"c", With([](RuntimeParams& p) { p.ScriptName = "a"; }), "Invalid run-time param B"},
      // Flags: the first character decides; each parameter given again replaces the value.
      {"doc -RS YES", With([](RuntimeParams& p) { p.RunScript = true; }), ""},
      {"doc -RS N", {}, ""},
      {"doc -RS 1", {}, ""},
      {"doc -RS \"Y\"", {}, ""},
      {"doc -RS Y -RS N", {}, ""},
      {"doc -LP a -LP b", With([](RuntimeParams& p) { p.PpdName = "B"; }), ""},
      // -SP takes everything after it, parameters included.
      {"doc -SP x -RS Y", With([](RuntimeParams& p) { p.ScriptParams = "X -RS Y"; }), ""},
      {"doc -SP \"x  y\"", With([](RuntimeParams& p) { p.ScriptParams = "\"X Y\""; }), ""},
      {"doc -SP", {}, "Missing value for param -SP"},
      {"doc -LP", {}, "Missing value for param -LP"},
      // -SA: a value without ":", a port that is not digits, no address.
      {"doc -SA 10.1.2.3", {}, "Invalid value for param -SA 10.1.2.3\n Expected Format  nnn.nnn.nnn.nnn:nnnn or aaaaaaa:nnnnn"},
      {"doc -SA host:20x1", {}, "Invalid Port value 20X1 in Param -SA"},
      {"doc -SA host:", {}, "Invalid Port value  in Param -SA"},
      {"doc -SA host:-1", {}, "Invalid Port value -1 in Param -SA"},
      {"doc -SA host:2001:5", {}, "Invalid Port value 2001:5 in Param -SA"},
      {"doc -SA host:65536", {}, "Invalid Port value 65536 in Param -SA"},
      {"doc -SA host:99999999999999999999", {}, "Invalid Port value 99999999999999999999 in Param -SA"},
      {"doc -SA :2001", {}, "Invalid Server address pass in param -SA"},
      // A rejected -SA leaves an earlier one whole: address and port change together.
      {"doc -SA a:1 -SA :2", With([](RuntimeParams& p) { p.ServerAddress = "A";
         p.ServerPort = 1; }),
       "Invalid Server address pass in param -SA"},
      // The first error stops the parsing; what came before it stays.
      {"doc -LP ppd1 -XX 1 -CX Y", With([](RuntimeParams& p) { p.PpdName = "PPD1"; }), "Invalid run-time param -XX"},
      {"doc -LP ppd1 -SA nocolon -CX Y", With([](RuntimeParams& p) { p.PpdName = "PPD1"; }),
       "Invalid value for param -SA NOCOLON\n Expected Format  nnn.nnn.nnn.nnn:nnnn or aaaaaaa:nnnnn"},
      // Without a document the first parameter is taken for it.
      {"-SA h:1", {}, "Missing value for param H:1"},
  };
  for (const Case& c : cases) {
    const ParsedRuntimeParams parsed = ParseRuntimeParams(c.line);
    EXPECT_EQ(parsed.params, c.params) << c.line;
    EXPECT_EQ(parsed.status.ok(), c.error.empty()) << c.line;
    EXPECT_EQ(parsed.status.text(), c.error) << c.line;
  }
}

TEST(ParseCommandLine, ArgumentsFromTheShell) {
  struct Case {
    std::vector<std::string> args;
    std::string joined;
    std::string document;
    RuntimeParams params;
    std::string error;
  };
  const Case cases[] = {
      {{}, "", "", {}, ""},
      // The document path is the argument as given: case and blanks kept.
      {{"/tmp/My  Doc.tarvo", "-sn", "/tmp/My Script.ssf"},
       "\"/tmp/My  Doc.tarvo\" -sn \"/tmp/My Script.ssf\"",
       "/tmp/My  Doc.tarvo",
       With([](RuntimeParams& p) { p.ScriptName = "/tmp/My Script.ssf"; }),
       ""},
      {{"doc", "-SA", "127.0.0.1:2001", "-SP", "alpha beta", "gamma"},
       "doc -SA 127.0.0.1:2001 -SP \"alpha beta\" gamma",
       "doc",
       With([](RuntimeParams& p) {
         p.ServerAddress = "127.0.0.1";
         p.ServerPort = 2001;
         p.ScriptParams = "\"ALPHA BETA\" GAMMA";
       }),
       ""},
      {{"doc", "-LP", ""}, "doc -LP \"\"", "doc", With([](RuntimeParams& p) { p.PpdName = "\"\""; }), ""},
      {{"doc", "-RS"}, "doc -RS", "doc", {}, "Missing value for param -RS"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JoinCommandLine(c.args), c.joined);
    const CommandLine line = ParseCommandLine(c.args);
    EXPECT_EQ(line.documentPath, c.document) << c.joined;
    EXPECT_EQ(line.runtime.params, c.params) << c.joined;
    EXPECT_EQ(line.runtime.status.text(), c.error) << c.joined;
  }
}

// Every view takes -LP, -SA, -CX, -UH and -SN; only the first runs the script.
TEST(TakeComViewStart, OnlyTheFirstViewRunsTheScript) {
  RuntimeParams params =
      ParseCommandLine(std::vector<std::string>{"doc", "-SA", "127.0.0.1:2001", "-LP", "$ppd", "-RS", "Y", "-CX", "Y",
                                                "-UH", "YES", "-SN", "/tmp/Run.ssf"})
          .runtime.params;
  const ComViewStart first = TakeComViewStart(params);
  EXPECT_TRUE(first.runScript);
  EXPECT_EQ(first.ppdName, "$PPD");
  EXPECT_EQ(first.serverAddress, "127.0.0.1");
  EXPECT_EQ(first.serverPort, 2001);
  EXPECT_TRUE(first.connectToXpnet);
  EXPECT_EQ(first.ScriptExtension(), ".HTM");
  EXPECT_EQ(first.scriptName, "/tmp/Run.ssf");
  const ComViewStart second = TakeComViewStart(params);
  EXPECT_FALSE(second.runScript);
  ComViewStart expected = first;
  expected.runScript = false;
  EXPECT_EQ(second, expected);
  // Without -UH the scripts are plain script files.
  RuntimeParams plain;
  EXPECT_EQ(TakeComViewStart(plain).ScriptExtension(), ".SSF");
}

}  // namespace
}  // namespace tarvo
