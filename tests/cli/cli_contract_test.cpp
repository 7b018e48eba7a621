// The contract of tarvo-cli as scripts see it: the built program is run as a
// child process and its exit status, standard output and standard error are
// compared byte for byte (or, where a value changes from run to run, against
// a pattern).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/child_process.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

// What one run of tarvo-cli left behind. status stays -1 when RunCli gave up (the fork failed or
// the minute ran out), and no table row expects -1, so such a run fails its row as well as raising
// its own failure. Otherwise status is the exit code, or 128 plus the signal number when a signal
// ended the child; SIGKILL, signal 9, gives 137.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

using testing::ReadFile;

// Creates or truncates the file and writes the bytes in binary mode. A "\r\n" or a missing final
// line break therefore reaches the child exactly as the test wrote it. A file that cannot be
// opened is not reported here; it only shows up later as a wrong result.
void WriteFile(const fs::path& p, std::string_view text) {
  std::ofstream(p, std::ios::binary) << text;
}

// Runs tarvo-cli with `args`, stdin from /dev/null or, when `input` is
// given, from a file holding it, output into files of `dir`. A run that does
// not end within a minute is killed and fails the test.
Outcome RunCli(const std::vector<std::string>& args, const fs::path& dir,
               const std::optional<std::string>& input = std::nullopt) {
  // The names are fixed inside dir, so each run overwrites the previous run's output files. Runs
  // must therefore follow one another, never overlap. Outcome keeps its own copy of the text, so
  // earlier results stay valid after later runs.
  const fs::path outPath = dir / "stdout";
  const fs::path errPath = dir / "stderr";
  // Without input the child reads /dev/null. A command that reads standard input then sees end of
  // file at once instead of blocking on the terminal that runs the tests.
  fs::path inPath = "/dev/null";
  // The text goes through a file named stdin in dir rather than a pipe, so the whole input exists
  // before the child starts. Each run that passes input overwrites that file.
  if (input) {
    inPath = dir / "stdin";
    WriteFile(inPath, *input);
  }
  // A child that cannot open one of the three files exits 126, and one that cannot run the program
  // exits 127. Both arrive here as an ordinary exit status, not as a fork failure. Only a negative
  // pid means the fork itself failed.
  const pid_t pid = testing::SpawnWithFiles(TARVO_CLI_PATH, args, outPath, errPath, inPath);
  Outcome o;
  // No child exists in this case, so there is nothing to wait for or kill. The Outcome keeps
  // status -1 and empty streams.
  if (pid < 0) {
    ADD_FAILURE() << "fork failed";
    return o;
  }
  // The loop polls with WNOHANG rather than blocking in waitpid, so that it can notice the
  // deadline. The limit is measured on the steady clock, so changes to the wall clock cannot
  // stretch or cut it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  int wstatus = 0;
  // waitpid returns 0 while the child still runs. It returns the pid once the child has ended,
  // which leaves the loop with wstatus filled in.
  while (::waitpid(pid, &wstatus, WNOHANG) == 0) {
    // After the deadline the child is killed with SIGKILL and then reaped by a blocking waitpid,
    // so no zombie is left behind. The early return keeps status at -1 and does not read the
    // output files.
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &wstatus, 0);
      // ADD_FAILURE marks the test failed but lets it continue, so the remaining rows of a table
      // still run after a hung command.
      ADD_FAILURE() << "tarvo-cli did not finish within a minute";
      return o;
    }
    // A 5 ms sleep between polls keeps the wait from spinning on the CPU. It also means each run
    // costs at least one such pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Exit code 3 gives status 3, and death by signal 9 gives 137, the same rule Child::Wait uses.
  // Tables compare this number with Case::status.
  o.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  // The files are read only after the child has been reaped, so everything it wrote to them is
  // already there.
  o.out = ReadFile(outPath);
  o.err = ReadFile(errPath);
  return o;
}

// A tiny document whose one message carries any bytes in an ASCII field,
// so that the JSON output meets bytes that are not printable.
constexpr std::string_view kRawDocument = R"(<TarvoDocument>
    <Fields>
        <Field>
            <Name>KIND</Name>
            <Type>CONSTANT</Type>
            <Repersentation>ASCII</Repersentation>
            <Value>RW</Value>
            <Length>2</Length>
        </Field>
        <Field>
            <Name>PAYLOAD</Name>
            <Type>CONSTANT</Type>
            <Repersentation>ASCII</Repersentation>
            <Value>ABC</Value>
            <Length>14</Length>
        </Field>
    </Fields>
    <Templates>
        <Template>
            <Name>RAW</Name>
            <Entry>
                <Type>FIELD</Type>
                <FieldName>KIND</FieldName>
                <BIT>0</BIT>
                <Occurs>1</Occurs>
            </Entry>
            <Entry>
                <Type>FIELD</Type>
                <FieldName>PAYLOAD</FieldName>
                <BIT>0</BIT>
                <Occurs>1</Occurs>
            </Entry>
        </Template>
    </Templates>
    <Conditions>
        <Condition>
            <Name>IS-RAW</Name>
            <Entry>
                <Type>COND_FLD_COMP</Type>
                <FieldName>KIND</FieldName>
                <Operation>OPER_EQUAL</Operation>
                <Value>RW</Value>
            </Entry>
        </Condition>
    </Conditions>
    <Messages>
        <Message>
            <Name>RAW-MSG</Name>
            <Template>RAW</Template>
            <Condition>IS-RAW</Condition>
        </Message>
    </Messages>
</TarvoDocument>
)";

// A document with faults the engine records while it still builds: two field
// conditions that cannot be evaluated (GUARDED-MSG builds, with two errors),
// and a template naming a field that does not exist (HAUNTED-MSG fails).
constexpr std::string_view kBrokenDocument = R"(<TarvoDocument>
    <Fields>
        <Field>
            <Name>KIND</Name>
            <Type>CONSTANT</Type>
            <Repersentation>ASCII</Repersentation>
            <Value>GD</Value>
            <Length>2</Length>
        </Field>
        <Field>
            <Name>NOTE</Name>
            <Type>CONSTANT</Type>
            <Repersentation>ASCII</Repersentation>
            <Value>NT</Value>
            <Length>2</Length>
        </Field>
    </Fields>
    <Templates>
        <Template>
            <Name>GUARDED</Name>
            <Entry>
                <Type>FIELD</Type>
                <FieldName>KIND</FieldName>
                <BIT>0</BIT>
                <Occurs>1</Occurs>
            </Entry>
            <Entry>
                <Type>FIELD</Type>
                <FieldName>NOTE</FieldName>
                <BIT>0</BIT>
                <Occurs>1</Occurs>
                <Condition>NO-SUCH-CONDITION</Condition>
            </Entry>
            <Entry>
                <Type>FIELD</Type>
                <FieldName>NOTE</FieldName>
                <BIT>0</BIT>
                <Occurs>1</Occurs>
                <Condition>SELF-REFERENCE</Condition>
            </Entry>
        </Template>
        <Template>
            <Name>GHOSTLY</Name>
            <Entry>
                <Type>FIELD</Type>
                <FieldName>GHOST</FieldName>
                <BIT>0</BIT>
                <Occurs>1</Occurs>
            </Entry>
        </Template>
    </Templates>
    <Conditions>
        <Condition>
            <Name>SELF-REFERENCE</Name>
            <Entry>
                <Type>COND_COND</Type>
                <FieldName>SELF-REFERENCE</FieldName>
            </Entry>
        </Condition>
        <Condition>
            <Name>IS-GD</Name>
            <Entry>
                <Type>COND_FLD_COMP</Type>
                <FieldName>KIND</FieldName>
                <Operation>OPER_EQUAL</Operation>
                <Value>GD</Value>
            </Entry>
        </Condition>
    </Conditions>
    <Messages>
        <Message>
            <Name>GUARDED-MSG</Name>
            <Template>GUARDED</Template>
            <Condition>IS-GD</Condition>
        </Message>
        <Message>
            <Name>HAUNTED-MSG</Name>
            <Template>GHOSTLY</Template>
            <Condition>IS-GD</Condition>
        </Message>
    </Messages>
</TarvoDocument>
)";

// Echoes how many arguments the script got and each of them.
constexpr std::string_view kArgsScript =
    "Dim i\r\n"
    "WScript.Echo WScript.Arguments.Count\r\n"
    "For i = 0 To WScript.Arguments.Count - 1 : WScript.Echo WScript.Arguments(i) : Next\r\n";

// What a stream must hold: exactly the text, the text somewhere in it, or a
// match of the whole stream against a regular expression.
struct Expect {
  // Exact is the default. An Expect built without a How therefore compares the whole stream byte
  // for byte.
  enum class How { Exact, Contains, Matches } how = How::Exact;
  std::string text;
};
// Is("") is how rows say a stream must stay empty.
Expect Is(std::string text) { return {Expect::How::Exact, std::move(text)}; }
// Contains checks a substring at any position. Has("x") passes for "axb" too, so rows use it where
// the surrounding text is long or may vary.
Expect Has(std::string text) { return {Expect::How::Contains, std::move(text)}; }
// The pattern is compiled as a std::regex using the default ECMAScript grammar. Literal dots,
// brackets and parentheses in it must be escaped, as kMean and the show row do.
Expect Like(std::string pattern) { return {Expect::How::Matches, std::move(pattern)}; }

// The stream argument only labels the failure message, for example "stdout". All three branches
// use EXPECT_, so a mismatch never stops the row's other checks.
void Check(const Expect& e, const std::string& actual, const char* stream) {
  switch (e.how) {
    case Expect::How::Exact: EXPECT_EQ(actual, e.text) << stream; break;
    // The actual stream is printed on failure, because a failed find would otherwise show only
    // npos.
    case Expect::How::Contains: EXPECT_NE(actual.find(e.text), std::string::npos) << stream << ": " << actual; break;
    // regex_match must cover the whole stream, unlike regex_search. Every pattern therefore has to
    // include the trailing "\n"; "[0-9A-F]{16}" alone would not match "0123456789ABCDEF\n".
    case Expect::How::Matches: EXPECT_TRUE(std::regex_match(actual, std::regex(e.text))) << stream << ": " << actual; break;
  }
}

// One row of a table test: a label, the arguments, and what the exit status, stdout and stderr
// must be. RunTable runs the rows in order and checks all three for each row.
struct Case {
  std::string name;
  // {doc} is the example document, {raw} and {broken} the documents above,
  // {args.vbs} the script above, {dir} the test's own folder.
  std::vector<std::string> args;
  // This is the exact process status, so 1 for the CLI's usage and engine errors and 0 for
  // success. The -1 that RunCli leaves on a timeout never matches it.
  int status;
  Expect out;
  Expect err;
};

// Every test in this suite shares one folder, created once per process before the first test and
// removed after the last. Rows and tests write files into it, such as resaved.tarvo and
// copy-into.tarvo, that later rows then read.
class CliContractTest : public ::testing::Test {
 protected:
  // The folder name includes this process's pid, so two test processes running at once get
  // separate folders. remove_all first clears whatever an earlier process with the same pid may
  // have left.
  static void SetUpTestSuite() {
    dir_ = new fs::path(fs::temp_directory_path() / ("tarvo-cli-test-" + std::to_string(::getpid())));
    fs::remove_all(*dir_);
    fs::create_directories(*dir_);
    // The three fixed inputs are written before any test runs, so the {raw}, {broken} and
    // {args.vbs} placeholders always name files that exist.
    WriteFile(*dir_ / "raw.tarvo", kRawDocument);
    WriteFile(*dir_ / "broken.tarvo", kBrokenDocument);
    WriteFile(*dir_ / "args.vbs", kArgsScript);
  }
  // Removing the folder also removes the files the tests created there. dir_ is reset to null, so
  // any use of it after the suite ends would dereference null.
  static void TearDownTestSuite() {
    fs::remove_all(*dir_);
    delete dir_;
    dir_ = nullptr;
  }

  // Replaces every placeholder in one argument. For example "{dir}/resaved.tarvo" becomes
  // "<temp>/tarvo-cli-test-<pid>/resaved.tarvo". {doc} and {hello.vbs} point into the source tree
  // under TARVO_SOURCE_DIR, and the rest point into dir_.
  static std::string Expand(std::string arg) {
    const std::pair<std::string, std::string> names[] = {
        {"{doc}", std::string(TARVO_SOURCE_DIR) + "/examples/iso8583_base24.tarvo"},
        {"{hello.vbs}", std::string(TARVO_SOURCE_DIR) + "/examples/hello.vbs"},
        {"{raw}", (*dir_ / "raw.tarvo").string()},
        {"{broken}", (*dir_ / "broken.tarvo").string()},
        {"{args.vbs}", (*dir_ / "args.vbs").string()},
        {"{dir}", dir_->string()},
    };
    // The names are tried in array order. An argument may hold several placeholders, or one
    // placeholder several times; "{dir}/a {dir}/b" expands both.
    for (const auto& [from, to] : names)
      for (auto at = arg.find(from); at != std::string::npos; at = arg.find(from, at + to.size()))
        arg.replace(at, from.size(), to);
    return arg;
  }

  // args is taken by value so that it can be expanded in place without touching the caller's
  // vector. Only the arguments are expanded; the input text goes to the child as given.
  static Outcome Run(std::vector<std::string> args, const std::optional<std::string>& input = std::nullopt) {
    for (auto& a : args) a = Expand(std::move(a));
    return RunCli(args, *dir_, input);
  }

  // The hex line a successful run printed, without its line break.
  static std::string HexOf(std::vector<std::string> args) {
    // HexOf is for runs that must succeed. Status 0 and an empty stderr are checked here, so
    // callers do not repeat those checks.
    const Outcome o = Run(std::move(args));
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    // Output such as "ABCD\n" passes and gives "ABCD". Output that is empty, or that does not end
    // in a line break, is reported as a failure.
    EXPECT_TRUE(!o.out.empty() && o.out.back() == '\n');
    // An empty stdout returns an empty string instead of calling substr on size 0 minus 1. Callers
    // that need real bytes ASSERT that the result is not empty.
    return o.out.empty() ? std::string() : o.out.substr(0, o.out.size() - 1);
  }

  // Every row runs even when an earlier row failed, because all checks are EXPECT_. Rows run in
  // order, so a row may depend on a file an earlier row of the same table wrote.
  static void RunTable(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
      // The trace puts the row's name on every failure raised inside this iteration, including
      // those raised in Check.
      SCOPED_TRACE(c.name);
      const Outcome o = Run(c.args);
      // stderr is streamed with the status check, so an unexpected exit code shows the CLI's own
      // error text.
      EXPECT_EQ(o.status, c.status) << o.err;
      Check(c.out, o.out, "stdout");
      Check(c.err, o.err, "stderr");
    }
  }

  // This is a pointer to a path that exists only between SetUpTestSuite and TearDownTestSuite.
  // Expand, Run and the tests dereference it and so must run only inside the suite.
  static fs::path* dir_;
};

// The pointer stays null until SetUpTestSuite allocates the path.
fs::path* CliContractTest::dir_ = nullptr;

// The example's network echo with its date and time set, so that the bytes
// do not depend on the clock.
const std::vector<std::string> kEchoBuild = {"build", "--doc", "{doc}", "--message", "NET-ECHO-0800",
                                             "--set", "NET-TRANSMIT-DT=0102030405"};
// The exact line kEchoBuild prints, without its line break, as the "build" row asserts. Decode,
// show and recompute tests feed it back as input, so a change to the example document that alters
// these bytes must be made here as well.
const std::string kEchoHex =
    "F0F8F0F082200001008008000400000100000000010203040500000106476173E3C5D9D4F0F0F0F100000003010000000000000000";

// The authorisation request with every date and time field set.
const std::vector<std::string> kAuthBuild = {"build",      "--doc",  "{doc}", "--message", "AUTH-REQUEST-0100",
                                             "--set",      "TRANSMIT-DT=0102030405",     "--set",
                                             "LOCAL-TIME=030405",  "--set", "LOCAL-DATE=0102"};

// args is taken by value, so the shared constants such as kEchoBuild stay unchanged. With({"a"},
// {"b", "c"}) gives {"a", "b", "c"}. Calls nest to join three lists.
std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// n ASCII blanks as hex.
std::string Blanks(std::size_t n) {
  // Each blank adds two hex digits. Blanks(3) gives "202020", and Blanks(13) gives 26 digits.
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += "20";
  return out;
}

// The line break is part of the constant, so Has(kUsageLine + "\ncommands:\n  ") requires a blank
// line between the usage line and "commands:".
const std::string kUsageLine = "usage: tarvo-cli COMMAND [ARGS]...\n";
// This is a regular expression for Like. The escaped parentheses match the literal "(3 runs)".
// Because regex_match covers the whole stream, stderr of a --repeat 3 run must be exactly this one
// line.
const std::string kMean = "mean: [0-9]+ ns per message \\(3 runs\\)\n";

// Pins the top-level dispatch. help and --help write to stdout with status 0. A missing or unknown
// command writes to stderr with status 1, and only the usage line is required there.
TEST_F(CliContractTest, CommandWordsAndHelp) {
  RunTable({
      {"help lists every command", {"help"}, 0, Has("  recompute --doc FILE --hex HEX [--set PATH=VALUE]..."), Is("")},
      // The first command depends on the build ("answer" and "send" come
      // with Qt); the list below checks that every one is there.
      {"--help", {"--help"}, 0, Has(kUsageLine + "\ncommands:\n  "), Is("")},
      {"no command", {}, 1, Is(""), Has(kUsageLine)},
      {"unknown command", {"frobnicate"}, 1, Is(""), Has("tarvo-cli: unknown command 'frobnicate'\n" + kUsageLine)},
  });
  // Each command word must appear at the start of an indented line and be followed by a blank. "\n
  // des " therefore cannot be satisfied by the "decode" line, so each word is checked on its own,
  // whatever order the build lists them in.
  const Outcome help = Run({"help"});
  for (const char* word : {"build", "convert", "decode", "des", "doc", "dukpt", "ebcdic", "field", "key", "pinblock",
                           "recompute", "reply", "timestamp", "track2", "vbs"})
    EXPECT_NE(help.out.find(std::string("\n  ") + word + " "), std::string::npos) << word;
}

// Every command checks its arguments against the options it declares.
TEST_F(CliContractTest, OptionErrors) {
  // Every error row expects status 1, an empty stdout and one exact stderr line. Parsing errors
  // are thus reported before any command does its work or prints anything. A "--" word after a
  // value-taking option is treated as a missing value, not as the value.
  RunTable({
      {"option name taken for a value", {"build", "--doc", "{doc}", "--message", "--trace"}, 1, Is(""),
       Is("tarvo-cli: missing value for --message\n")},
      {"value missing at the end", {"build", "--doc", "{doc}", "--message"}, 1, Is(""),
       Is("tarvo-cli: missing value for --message\n")},
      {"value missing before a flag", {"decode", "--hex", "--json", "--doc", "{doc}"}, 1, Is(""),
       Is("tarvo-cli: missing value for --hex\n")},
      {"--set missing its value", {"recompute", "--doc", "{doc}", "--hex", kEchoHex, "--set", "--header"}, 1, Is(""),
       Is("tarvo-cli: missing value for --set\n")},
      {"unknown option", {"build", "--doc", "{doc}", "--message", "NET-ECHO-0800", "--bogus"}, 1, Is(""),
       Is("tarvo-cli: unknown option '--bogus'\n")},
      {"unknown option with a value glued on", {"des", "encrypt", "--key=0123456789ABCDEF"}, 1, Is(""),
       Is("tarvo-cli: unknown option '--key=0123456789ABCDEF'\n")},
      {"option of another command", {"timestamp", "--hex", "00"}, 1, Is(""),
       Is("tarvo-cli: unknown option '--hex'\n")},
      {"single-use option twice", {"build", "--doc", "{doc}", "--message", "A", "--message", "B"}, 1, Is(""),
       Is("tarvo-cli: --message may be given only once\n")},
      {"flag twice", {"timestamp", "--now", "--now"}, 1, Is(""), Is("tarvo-cli: --now may be given only once\n")},
      {"stray argument", {"build", "--doc", "{doc}", "--message", "NET-ECHO-0800", "NET-STAN=000002"}, 1, Is(""),
       Is("tarvo-cli: unexpected argument 'NET-STAN=000002'\n")},
      {"second operation word", {"des", "encrypt", "decrypt", "--key", "0123456789ABCDEF", "--data", "00"}, 1,
       Is(""), Is("tarvo-cli: unexpected argument 'decrypt'\n")},
      // A value may start with a single "-".
      {"negative value", {"field", "encode", "--type", "CONSTANT", "--rep", "NUMERIC", "--length", "2", "--value",
                          "-300"}, 0, Is("FED4\n"), Is("")},
      {"value that is a lone dash", {"ebcdic", "to-ebcdic", "--text", "-"}, 0, Is("60\n"), Is("")},
      {"empty value", {"field", "encode", "--type", "CONSTANT", "--rep", "ASCII", "--length", "3", "--value", ""}, 0,
       Is("202020\n"), Is("")},
  });
}

// The DES rows check known answers. The third triple DES row decrypts the ciphertext the row
// before it produced, so the pair also checks the round trip. The timestamp range is 0 to 2^48 − 1
// = 281474976710655, the value in both the largest-value row and the error text.
TEST_F(CliContractTest, EbcdicDesAndTimestamps) {
  // "timestamp now" and "largest timestamp" are matched with patterns, because their digits change
  // from run to run. All other rows compare exactly.
  RunTable({
      {"to-ebcdic", {"ebcdic", "to-ebcdic", "--text", "TARVO 0100"}, 0, Is("E3C1D9E5D640F0F1F0F0\n"), Is("")},
      {"to-ascii", {"ebcdic", "to-ascii", "--hex", "e3c1d9e5d640f0f1f0f0"}, 0, Is("TARVO 0100\n"), Is("")},
      {"to-ascii odd hex", {"ebcdic", "to-ascii", "--hex", "E3C"}, 1, Is(""),
       Is("tarvo-cli: ebcdic: --hex is not an even number of hexadecimal digits\n")},
      {"to-ascii not hex", {"ebcdic", "to-ascii", "--hex", "ZZ"}, 1, Is(""),
       Is("tarvo-cli: ebcdic: --hex is not an even number of hexadecimal digits\n")},
      {"to-ebcdic without --text", {"ebcdic", "to-ebcdic"}, 1, Is(""), Is("tarvo-cli: missing --text\n")},
      {"ebcdic without operation", {"ebcdic"}, 1, Is(""), Is("tarvo-cli: ebcdic: expected to-ebcdic or to-ascii\n")},
      {"ebcdic unknown operation", {"ebcdic", "rot13"}, 1, Is(""), Is("tarvo-cli: ebcdic: unknown operation 'rot13'\n")},

      // FIPS 81 / the classic "Now is t" block, then a three-key triple DES pair.
      {"des", {"des", "encrypt", "--key", "0123456789ABCDEF", "--data", "4E6F772069732074"}, 0, Is("3FA40E8A984D4815\n"),
       Is("")},
      {"triple des", {"des", "encrypt", "--key", "0123456789ABCDEF23456789ABCDEF01456789ABCDEF0123", "--data",
                      "5468652071756663"}, 0, Is("A826FD8CE53B855F\n"), Is("")},
      {"triple des decrypt", {"des", "decrypt", "--key", "0123456789ABCDEF23456789ABCDEF01456789ABCDEF0123", "--data",
                              "A826FD8CE53B855F"}, 0, Is("5468652071756663\n"), Is("")},
      {"des short key", {"des", "encrypt", "--key", "0123", "--data", "4E6F772069732074"}, 1, Is(""),
       Is("tarvo-cli: des: the key must be 16, 32 or 48 hexadecimal digits and the data a multiple of 16\n")},
      {"des without --key", {"des", "encrypt", "--data", "4E6F772069732074"}, 1, Is(""), Is("tarvo-cli: missing --key\n")},
      {"des --data without value", {"des", "encrypt", "--data", "--key", "0123456789ABCDEF"}, 1, Is(""),
       Is("tarvo-cli: missing value for --data\n")},
      {"des without operation", {"des"}, 1, Is(""), Is("tarvo-cli: des: expected encrypt or decrypt\n")},
      {"des unknown operation", {"des", "hash"}, 1, Is(""), Is("tarvo-cli: des: unknown operation 'hash'\n")},

      {"timestamp", {"timestamp", "--value", "8640000"}, 0, Is("1975/01/01 00:00:00.00\n"), Is("")},
      {"largest timestamp", {"timestamp", "--value", "281474976710655"}, 0, Like("[0-9]{4,5}/[0-9]{2}/[0-9]{2} [0-9:.]{11}\n"),
       Is("")},
      {"timestamp now", {"timestamp", "--now"}, 0, Like("20[0-9]{2}/[01][0-9]/[0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-5][0-9]\\.[0-9]{2}\n"),
       Is("")},
      {"negative timestamp", {"timestamp", "--value", "-1"}, 1, Is(""),
       Is("tarvo-cli: timestamp: --value must be a decimal number from 0 to 281474976710655\n")},
      {"timestamp beyond 48 bits", {"timestamp", "--value", "281474976710656"}, 1, Is(""),
       Is("tarvo-cli: timestamp: --value must be a decimal number from 0 to 281474976710655\n")},
      {"timestamp without option", {"timestamp"}, 1, Is(""), Is("tarvo-cli: timestamp: give --value N or --now\n")},
  });
}

// Pins field encode, decode and validate for one field defined entirely by options. Failed
// validation prints the engine's message on stdout, not stderr, with status 1, as the "validate
// broken rule" row shows.
TEST_F(CliContractTest, Fields) {
  // This two-byte NUMERIC constant is shared by the decode rows through With. The same bytes FFFE
  // decode as -2 by default and as 65534 with --unsigned, since 65536 − 2 = 65534.
  const std::vector<std::string> numeric2 = {"--type", "CONSTANT", "--rep", "NUMERIC", "--length", "2"};
  RunTable({
      {"ascii padded", {"field", "encode", "--type", "CONSTANT", "--rep", "ASCII", "--length", "5", "--value", "AB"}, 0,
       Is("4142202020\n"), Is("")},
      {"ebcdic numeric", {"field", "encode", "--type", "CONSTANT", "--rep", "EBCDIC", "--length", "3", "--numeric",
                          "--value", "12"}, 0, Is("F0F1F2\n"), Is("")},
      {"packed decimal", {"field", "encode", "--type", "CONSTANT", "--rep", "PACKEDDECIMAL", "--length", "4",
                          "--value", "12345"}, 0, Is("00012345\n"), Is("")},
      {"binary repeats", {"field", "encode", "--type", "CONSTANT", "--rep", "BINARY", "--length", "4", "--value", "AB"},
       0, Is("ABABABAB\n"), Is("")},
      {"numeric signed decode", With({"field", "decode"}, numeric2), 1, Is(""),
       Is("tarvo-cli: missing --hex\n")},
      {"numeric decode", With(With({"field", "decode"}, numeric2), {"--hex", "FFFE"}), 0,
       Is("-2\n"), Is("")},
      {"numeric decode unsigned",
       With(With({"field", "decode"}, numeric2), {"--unsigned", "--hex", "FFFE"}), 0,
       Is("65534\n"), Is("")},
      {"validate ok", {"field", "validate", "--type", "COUNTER", "--rep", "ASCII", "--length", "3", "--min", "1",
                       "--max", "9", "--value", "7"}, 0, Is("OK\n"), Is("")},
      {"validate broken rule", {"field", "validate", "--type", "PRIBITMAP", "--rep", "BINARY", "--length", "8",
                                "--value", "F23A0000000000"}, 1, Is("Field Value must be 16 digits long. \n"), Is("")},
      {"missing --type", {"field", "encode", "--rep", "ASCII", "--length", "2", "--value", "A"}, 1, Is(""),
       Is("tarvo-cli: field: missing --type\n")},
      {"unknown keyword", {"field", "encode", "--type", "WIDGET", "--rep", "ASCII", "--length", "2", "--value", "A"}, 1,
       Is(""), Is("tarvo-cli: field: unknown --type keyword 'WIDGET'\n")},
      {"length not a number", {"field", "encode", "--type", "CONSTANT", "--rep", "ASCII", "--length", "two", "--value",
                               "A"}, 1, Is(""), Is("tarvo-cli: field: --length must be a whole number from 0 to 65535\n")},
      {"--value before a flag", {"field", "encode", "--type", "CONSTANT", "--rep", "ASCII", "--length", "2", "--value",
                                 "--numeric"}, 1, Is(""), Is("tarvo-cli: missing value for --value\n")},
      {"decode bad hex", With(With({"field", "decode"}, numeric2), {"--hex", "FFF"}), 1,
       Is(""), Is("tarvo-cli: field: --hex is not an even number of hexadecimal digits\n")},
      {"no operation", {"field"}, 1, Is(""), Is("tarvo-cli: field: expected encode, decode or validate\n")},
      {"unknown operation", {"field", "print"}, 1, Is(""), Is("tarvo-cli: field: unknown operation 'print'\n")},
  });
}

// The ANSI X9.24 test key, serial number and PIN block.
TEST_F(CliContractTest, KeyTools) {
  // The initial key is spliced into several DUKPT rows with With. A change to it changes every
  // expected ciphertext in those rows.
  const std::vector<std::string> ipek = {"--initial-key", "6AC292FAA1315B4D858AB3A3D7D5933A"};
  // The rows pair up. The generated PIN block 041274EDCBA9876F decodes back to 1234. "dukpt
  // encrypt" with --count 2 prints one line per counter, with the KSN suffix 0001 and then 0002,
  // and "dukpt decrypt" takes the second line's KSN and block back to the clear block.
  RunTable({
      {"pin block", {"pinblock", "generate", "--pan", "4012345678909", "--pin", "1234", "--format", "1", "--pad", "F"},
       0, Is("041274EDCBA9876F\n"), Is("")},
      {"pin from block", {"pinblock", "decode", "--pan", "4012345678909", "--pinblock", "041274EDCBA9876F", "--format",
                          "1", "--pad", "F"}, 0, Is("1234\n"), Is("")},
      {"pin block bad pin", {"pinblock", "generate", "--pan", "4012345678909", "--pin", "12AB", "--format", "1", "--pad",
                             "F"}, 1, Is(""), Has("tarvo-cli: pinblock: cannot build the block")},
      {"pin block without --pan", {"pinblock", "generate", "--pin", "1234", "--format", "1", "--pad", "F"}, 1, Is(""),
       Is("tarvo-cli: missing --pan\n")},
      {"pin block format not a number", {"pinblock", "generate", "--pan", "4012345678909", "--pin", "1234", "--format",
                                         "one", "--pad", "F"}, 1, Is(""),
       Is("tarvo-cli: pinblock: --format must be an integer\n")},
      {"pinblock without operation", {"pinblock"}, 1, Is(""), Is("tarvo-cli: pinblock: expected generate or decode\n")},

      {"dukpt encrypt", With(With({"dukpt", "encrypt"}, ipek),
                             {"--ksn", "FFFF9876543210E0", "--pinblock", "041274EDCBA9876F", "--count", "2"}),
       0, Is("FFFF9876543210E00001 1B9C1845EB993A7A\nFFFF9876543210E00002 10A01C8D02C69107\n"), Is("")},
      {"dukpt decrypt", With(With({"dukpt", "decrypt"}, ipek),
                             {"--ksn", "FFFF9876543210E00002", "--pinblock", "10A01C8D02C69107"}),
       0, Is("041274EDCBA9876F\n"), Is("")},
      {"dukpt count zero", With(With({"dukpt", "encrypt"}, ipek),
                                {"--ksn", "FFFF9876543210E0", "--pinblock", "041274EDCBA9876F", "--count", "0"}),
       1, Is(""), Is("tarvo-cli: dukpt: --count must be a number from 1 to 2097152\n")},
      {"dukpt short key", {"dukpt", "encrypt", "--initial-key", "6AC2", "--ksn", "FFFF9876543210E0", "--pinblock",
                           "041274EDCBA9876F"}, 1, Is(""),
       Is("tarvo-cli: dukpt: --initial-key must be 16 or 32 hexadecimal digits and --ksn 16\n")},
      {"dukpt without --ksn", With(With({"dukpt", "decrypt"}, ipek), {"--pinblock", "00"}), 1,
       Is(""), Is("tarvo-cli: missing --ksn\n")},

      {"track2", {"track2", "pan", "--track2", ";4012345678909=25121011234?"}, 0, Is("4012345678909\n"), Is("")},
      {"track2 without --track2", {"track2", "pan"}, 1, Is(""), Is("tarvo-cli: missing --track2\n")},
      {"track2 without operation", {"track2"}, 1, Is(""), Is("tarvo-cli: track2: expected pan\n")},

      {"random key", {"key", "random"}, 0, Like("[0-9A-F]{16}\n"), Is("")},
      {"key without operation", {"key"}, 1, Is(""), Is("tarvo-cli: key: expected random\n")},
      {"key takes no option", {"key", "random", "--length", "16"}, 1, Is(""), Is("tarvo-cli: unknown option '--length'\n")},

      {"hex to decimal", {"convert", "hex-to-decimal", "--value", "FF00"}, 0, Is("255000\n"), Is("")},
      {"decimal to hex", {"convert", "decimal-to-hex", "--value", "255000"}, 0, Is("FF00\n"), Is("")},
      {"hex to atm", {"convert", "hex-to-atm", "--value", "1A2F"}, 0, Is("1:2?\n"), Is("")},
      {"decimal out of range", {"convert", "decimal-to-hex", "--value", "256"}, 1, Is(""),
       Is("tarvo-cli: convert: --value must be groups of three digits, each 000 to 255\n")},
      {"odd hex", {"convert", "hex-to-decimal", "--value", "FFF"}, 1, Is(""),
       Is("tarvo-cli: convert: --value must be an even number of hexadecimal digits\n")},
      {"convert without --value", {"convert", "hex-to-atm"}, 1, Is(""), Is("tarvo-cli: missing --value\n")},
  });
}

// Keys, PINs and PIN blocks given as "-" come from standard input, a line
// each in the order of the options, and give what the same values on the
// command line give; only those options read it, and no error repeats a
// value that was read.
TEST_F(CliContractTest, SecretsFromStandardInput) {
  // The same known values as in KeyTools, so each row here should print what the equivalent
  // command-line row prints there.
  const std::string key = "0123456789ABCDEF";
  const std::string ipek = "6AC292FAA1315B4D858AB3A3D7D5933A";
  // Like Case, but with the text that RunCli writes to the stdin file before starting the child.
  // An empty input still becomes an empty file rather than /dev/null.
  struct InputCase {
    std::string name;
    std::vector<std::string> args;
    std::string input;
    int status;
    Expect out;
    Expect err;
  };
  // The rows cover line order, CRLF, a missing final break, too few lines, an overlong line of
  // 5000 digits, an empty line, and options that take "-" literally. In the "--data - --key -" row
  // the first line is the data, because lines are consumed in the order of the options.
  const InputCase cases[] = {
      {"des key", {"des", "encrypt", "--key", "-", "--data", "4E6F772069732074"}, key + "\n", 0,
       Is("3FA40E8A984D4815\n"), Is("")},
      {"des lines follow the options' order", {"des", "encrypt", "--data", "-", "--key", "-"},
       "4E6F772069732074\n" + key + "\n", 0, Is("3FA40E8A984D4815\n"), Is("")},
      {"CRLF and no final line break", {"des", "encrypt", "--key", "-", "--data", "-"},
       key + "\r\n4E6F772069732074", 0, Is("3FA40E8A984D4815\n"), Is("")},
      {"pin", {"pinblock", "generate", "--pan", "4012345678909", "--pin", "-", "--format", "1", "--pad", "F"},
       "1234\n", 0, Is("041274EDCBA9876F\n"), Is("")},
      {"pin block", {"pinblock", "decode", "--pan", "4012345678909", "--pinblock", "-", "--format", "1", "--pad", "F"},
       "041274EDCBA9876F\n", 0, Is("1234\n"), Is("")},
      {"dukpt encrypt", {"dukpt", "encrypt", "--initial-key", "-", "--ksn", "FFFF9876543210E0", "--pinblock", "-"},
       ipek + "\n041274EDCBA9876F\n", 0, Is("FFFF9876543210E00001 1B9C1845EB993A7A\n"), Is("")},
      {"dukpt decrypt", {"dukpt", "decrypt", "--pinblock", "-", "--ksn", "FFFF9876543210E00002", "--initial-key", "-"},
       "10A01C8D02C69107\n" + ipek + "\n", 0, Is("041274EDCBA9876F\n"), Is("")},
      {"nothing on standard input", {"des", "encrypt", "--key", "-", "--data", "4E6F772069732074"}, "", 1, Is(""),
       Is("tarvo-cli: des: standard input has no line for --key\n")},
      {"one line for two values", {"des", "encrypt", "--key", "-", "--data", "-"}, key + "\n", 1, Is(""),
       Is("tarvo-cli: des: standard input has no line for --data\n")},
      {"a line too long", {"pinblock", "generate", "--pan", "4012345678909", "--pin", "-", "--format", "1", "--pad",
                           "F"}, std::string(5000, '1') + "\n", 1, Is(""),
       Is("tarvo-cli: pinblock: the line of standard input for --pin is too long\n")},
      {"a bad key read is not repeated", {"des", "encrypt", "--key", "-", "--data", "4E6F772069732074"},
       "0123SECRET\n", 1, Is(""),
       Is("tarvo-cli: des: the key must be 16, 32 or 48 hexadecimal digits and the data a multiple of 16\n")},
      {"an empty line is an empty value", {"dukpt", "decrypt", "--initial-key", "-", "--ksn", "FFFF9876543210E00002",
                                           "--pinblock", "-"}, "\n10A01C8D02C69107\n", 1, Is(""),
       Has("tarvo-cli: dukpt: --ksn must be 20 (or 16) hexadecimal digits")},
      // Other options take "-" as it stands.
      {"a PAN of '-'", {"pinblock", "generate", "--pan", "-", "--pin", "1234", "--format", "1", "--pad", "F"},
       "4012345678909\n", 1, Is(""), Has("tarvo-cli: pinblock: cannot build the block")},
      {"a KSN of '-'", {"dukpt", "decrypt", "--initial-key", ipek, "--ksn", "-", "--pinblock", "10A01C8D02C69107"},
       "FFFF9876543210E00002\n", 1, Is(""), Has("tarvo-cli: dukpt: --ksn must be 20 (or 16) hexadecimal digits")},
  };
  // Rows run in order and share the stdin, stdout and stderr files in dir_. Each run rewrites
  // them, so no row sees another row's data.
  for (const InputCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Passing c.input, even an empty one, makes RunCli write the stdin file. The "nothing on
    // standard input" row therefore reads an empty file.
    const Outcome o = Run(c.args, c.input);
    EXPECT_EQ(o.status, c.status) << o.err;
    Check(c.out, o.out, "stdout");
    Check(c.err, o.err, "stderr");
    // Only the "bad key" row feeds the word SECRET, but the check runs on every row. No error
    // message may echo a value that came from standard input.
    EXPECT_EQ(o.err.find("SECRET"), std::string::npos);
  }
}

// The rows depend on their order. "resave" writes resaved.tarvo into dir_, and the next row checks
// it gives the same counts as the example, so a resave that drops definitions fails there.
TEST_F(CliContractTest, Documents) {
  // The definition counts of the example document, in the order doc check prints them. Adding to
  // or removing from examples/iso8583_base24.tarvo changes this text.
  const std::string counts =
      "Fields 87\nTemplates 11\nFieldGroups 6\nConditions 9\nMessages 8\nDescriptionTables 3\nTokens 2\n";
  RunTable({
      {"check", {"doc", "check", "{doc}"}, 0, Is(counts), Is("")},
      {"resave", {"doc", "resave", "{doc}", "{dir}/resaved.tarvo"}, 0, Is(""), Is("")},
      {"check the resaved copy", {"doc", "check", "{dir}/resaved.tarvo"}, 0, Is(counts), Is("")},
      {"check a missing file", {"doc", "check", "{dir}/none.tarvo"}, 1, Is(""),
       Is("tarvo-cli: Unable to open " + (*dir_ / "none.tarvo").string() + ": No such file or directory\n")},
      {"check without FILE", {"doc", "check"}, 1, Is(""), Is("tarvo-cli: doc check: expected one FILE\n")},
      {"resave without OUT", {"doc", "resave", "{doc}"}, 1, Is(""), Is("tarvo-cli: doc resave: expected IN and OUT\n")},
      {"doc without operation", {"doc"}, 1, Is(""), Is("tarvo-cli: doc: expected check, resave, validate or copy\n")},
      {"doc takes no option", {"doc", "check", "{doc}", "--verbose"}, 1, Is(""),
       Is("tarvo-cli: unknown option '--verbose'\n")},
  });
}

// A document whose every definition is used and every name resolves, and
// the same with a field that nothing uses (a warning, not an error).
constexpr std::string_view kSoundDocument = R"(<TarvoDocument>
    <Fields>
        <Field>
            <Name>KIND</Name>
            <Type>CONSTANT</Type>
            <Repersentation>ASCII</Repersentation>
            <Value>OK</Value>
            <Length>2</Length>
        </Field>
    </Fields>
    <Templates>
        <Template>
            <Name>PLAIN</Name>
            <Entry>
                <Type>FIELD</Type>
                <FieldName>KIND</FieldName>
                <BIT>0</BIT>
                <Occurs>1</Occurs>
            </Entry>
        </Template>
    </Templates>
    <Messages>
        <Message>
            <Name>PLAIN-MSG</Name>
            <Template>PLAIN</Template>
        </Message>
    </Messages>
</TarvoDocument>
)";

// The exact stdout of doc validate for kSoundDocument. It includes trailing blanks, tabs and the
// spellings the report uses, so any change in spacing breaks the exact comparison.
constexpr std::string_view kSoundReport =
    "\nField KIND Information \n"
    "\tField Name :\tKIND\n"
    "\tField Type :\tConstant\n"
    "\tField Representation :\tAscii\n"
    "\tField Length :\t2\n"
    "\tFlags\tVariable Length : False \tNumeric : False\n"
    "\tField Value :\tOK\n"
    "\tField Describtion Table :\t\n"
    "\tConditions Using Field KIND\n"
    "\tTemplates Using Field KIND\n"
    "\t\tPLAIN\n"
    "\tField Groups Using Field KIND\n"
    "\nTemplate PLAIN Information \n"
    "\tEntries For Template PLAIN \n"
    "\t\tBit   0  \tEntry KIND \tOccurs 1 \tCondition  \tOptional False\n"
    "\tFields Using Template PLAIN\n"
    "\tMessages Using Template PLAIN\n"
    "\t\tPLAIN-MSG\n"
    "\tTokens Using Template PLAIN\n"
    "\nMessage PLAIN-MSG Information \n"
    "\tMessage Name :\tPLAIN-MSG\n"
    "\tMessage Template :\tPLAIN\n"
    "\tMessage Condition :\t\n"
    "\tMessage Reply :\t\n"
    "\tIncoming Field Groups:\t\n"
    "\tOutgoing Field Groups:\t\n"
    "\tMessages Using Message PLAIN-MSG\n"
    "\n Warning List: \n"
    "\n Error List: \n"
    "\n Total Number of Warnings : 0\n"
    " Total Number of Errors   : 0\n";

// Writes its own three files, then checks that warnings alone exit 0, that errors exit 1 with the
// report still on stdout, and that load failures go to stderr.
TEST_F(CliContractTest, DocumentValidation) {
  WriteFile(*dir_ / "sound.tarvo", kSoundDocument);
  // This copy of the sound document differs only by a field SPARE that no template uses, which
  // should bring exactly one warning.
  std::string unused(kSoundDocument);
  // A replace of length 0 inserts the new field just before the first "    </Fields>", making
  // SPARE the last field. If the text were missing, find would give npos and replace would throw
  // std::out_of_range.
  unused.replace(unused.find("    </Fields>"), 0,
                 "        <Field>\n            <Name>SPARE</Name>\n            <Type>CONSTANT</Type>\n"
                 "            <Repersentation>ASCII</Repersentation>\n            <Length>1</Length>\n"
                 "        </Field>\n");
  WriteFile(*dir_ / "unused.tarvo", unused);
  // The text is cut off inside its first tag, so it is not well-formed XML. The expected stderr
  // shows the parser's message followed by the CLI's own.
  WriteFile(*dir_ / "garbled.tarvo", "<TarvoDocument");
  // kBrokenDocument has two errors in the summary. Of its faults, only the missing field and the
  // missing condition are counted; the self-referring condition does not appear in the validate
  // report.
  RunTable({
      {"sound document", {"doc", "validate", "{dir}/sound.tarvo"}, 0, Is(std::string(kSoundReport)), Is("")},
      {"a warning alone passes", {"doc", "validate", "{dir}/unused.tarvo"}, 0,
       Has("\tWarning : Field SPARE Is not Being Used\n"
           "\nTemplate PLAIN Information \n"),
       Is("")},
      {"warning in the summary", {"doc", "validate", "{dir}/unused.tarvo"}, 0,
       Has("\n Warning List: \n\tField SPARE Is not Being Used\n\n Error List: \n"
           "\n Total Number of Warnings : 1\n Total Number of Errors   : 0\n"),
       Is("")},
      {"errors fail", {"doc", "validate", "{broken}"}, 1,
       Has("\t\tBit   0  \tEntry GHOST \tOccurs 1 \tCondition  \tOptional False\n"
           "\t\tError   : Template GHOSTLY is using Field GHOST that does not exist\n"),
       Is("")},
      {"errors in the summary", {"doc", "validate", "{broken}"}, 1,
       Has("\n Warning List: \n\n Error List: \n"
           "\tTemplate GHOSTLY is using Field GHOST that does not exist\n"
           "\tTemplate GUARDED is using Condition NO-SUCH-CONDITION that does not exist\n"
           "\n Total Number of Warnings : 0\n Total Number of Errors   : 2\n"),
       Is("")},
      {"missing file", {"doc", "validate", "{dir}/none.tarvo"}, 1, Is(""),
       Is("tarvo-cli: Unable to open " + (*dir_ / "none.tarvo").string() + ": No such file or directory\n")},
      {"not a document", {"doc", "validate", "{dir}/garbled.tarvo"}, 1, Is(""),
       Is("XML Parser Error, load failed\ntarvo-cli: Unexpected file format.\n")},
      {"without FILE", {"doc", "validate"}, 1, Is(""), Is("tarvo-cli: doc validate: expected one FILE\n")},
      {"two FILEs", {"doc", "validate", "{dir}/sound.tarvo", "{dir}/sound.tarvo"}, 1, Is(""),
       Is("tarvo-cli: doc validate: expected one FILE\n")},
  });
  // The report ends where the summary ends.
  const Outcome o = Run({"doc", "validate", "{broken}"});
  // ends_with requires C++20. The check is that nothing follows the error total, neither a
  // trailing line nor a second report.
  EXPECT_TRUE(o.out.ends_with(" Total Number of Errors   : 2\n")) << o.out;
}

// doc copy between the example and a copy of the raw document: clashes are
// reported with the workbench's text after the others are copied, and the
// destination is only rewritten when something was copied.
TEST_F(CliContractTest, DocumentCopy) {
  // The destination is a copy of kRawDocument, so it starts with the raw document's 2 fields, 1
  // template, 1 condition and 1 message. Every later count builds on these.
  const std::string into = (*dir_ / "copy-into.tarvo").string();
  // This is the text reported for a field that already exists at the destination without
  // --overwrite. It goes to stderr, and the command exits 1.
  const std::string clash = " Error Copying KIND\n Use Overwrite Check Box \n";
  // Templates, conditions and description tables stay at 1, 1 and 0, because these tests never
  // copy those kinds. The others are parameters. After PAN and PROC-CODE are copied, fields go
  // from 2 to 4.
  auto counts = [](int fields, int groups, int messages, int tokens) {
    return "Fields " + std::to_string(fields) + "\nTemplates 1\nFieldGroups " + std::to_string(groups) +
           "\nConditions 1\nMessages " + std::to_string(messages) + "\nDescriptionTables 0\nTokens " +
           std::to_string(tokens) + "\n";
  };
  // Every copy call goes from the example to the same destination file, so each row adds to what
  // earlier rows copied.
  auto copy = [](std::vector<std::string> more) {
    return With({"doc", "copy", "--from", "{doc}", "--to", "{dir}/copy-into.tarvo"}, more);
  };
  // The destination is rewritten at the start of the test, so a rerun within the same process
  // starts from the raw document again.
  WriteFile(into, kRawDocument);
  // Counts trace the rows. The RESPONSE category brings 2 field groups, NET-ECHO-0800 makes 2
  // messages, and token B4 makes 1 token. The duplicate C0 row adds one token only, which the
  // later "unchanged counts" row confirms as 2.
  RunTable({
      {"fields", copy({"--kind", "Fields", "--name", "PAN", "--name", "PROC-CODE"}), 0, Is(""), Is("")},
      {"the fields are there", {"doc", "check", into}, 0, Is(counts(4, 0, 1, 0)), Is("")},
      {"a category copies its field groups", copy({"--kind", "Field Group Category", "--name", "RESPONSE"}), 0,
       Is(""), Is("")},
      {"a message without its template", copy({"--kind", "Messages", "--name", "NET-ECHO-0800"}), 0, Is(""),
       Is("")},
      {"a token under its key", copy({"--kind", "Tokens", "--name", "B24-TOKENS B4"}), 0, Is(""), Is("")},
      {"everything arrived", {"doc", "check", into}, 0, Is(counts(4, 2, 2, 1)), Is("")},
      {"a name given twice is copied once", copy({"--kind", "Tokens", "--name", "B24-TOKENS C0", "--name",
                                                  "B24-TOKENS C0"}),
       0, Is(""), Is("")},
  });

  // Copying back what the raw document already has clashes.
  const std::string before = ReadFile(into);
  // Copies fields from the raw document back into a destination that already holds both of them,
  // KIND and PAYLOAD. Without --overwrite each name clashes.
  auto back = [](std::vector<std::string> more) {
    return With({"doc", "copy", "--from", "{raw}", "--to", "{dir}/copy-into.tarvo", "--kind", "Fields"}, more);
  };
  // When every requested name clashes, nothing is copied. The file must then stay byte for byte as
  // it was, which the next line checks against the text read before the run.
  RunTable({{"a clash only", back({"--name", "KIND"}), 1, Is(""), Is(clash)}});
  EXPECT_EQ(ReadFile(into), before) << "nothing copied, nothing written";
  // A clash or a missing source name still gives status 1, while the other names are handled.
  // --overwrite turns the clash into a successful replacement. The field count stays 4, because
  // replacing does not add a field.
  RunTable({
      {"the other is copied despite the clash", back({"--name", "PAYLOAD", "--name", "KIND"}), 1, Is(""),
       Is(clash + " Error Copying PAYLOAD\n Use Overwrite Check Box \n")},
      {"overwrite replaces", back({"--name", "KIND", "--overwrite"}), 0, Is(""), Is("")},
      {"a name the source lacks", back({"--name", "NOPE", "--name", "KIND"}), 1, Is(""),
       Is(clash + "tarvo-cli: doc copy: " + Expand("{raw}") + " has no Fields 'NOPE'\n")},
      {"unchanged counts", {"doc", "check", into}, 0, Is(counts(4, 2, 2, 2)), Is("")},
  });

  // These rows must fail before anything is written. The "same document" row names the destination
  // through "{dir}/./", so the comparison has to see past the "." segment rather than compare the
  // text.
  RunTable({
      {"unknown kind", copy({"--kind", "fields", "--name", "PAN"}), 1, Is(""),
       Is("tarvo-cli: doc copy: unknown --kind 'fields' (one of: Description Tables, Fields, Field Groups, "
          "Field Group Category, Templates, Conditions, Messages, Tokens)\n")},
      {"same document", {"doc", "copy", "--from", into, "--to", "{dir}/./copy-into.tarvo", "--kind", "Fields",
                         "--name", "PAN", "--overwrite"},
       1, Is(""), Is("tarvo-cli: doc copy: --from and --to name the same document\n")},
      {"missing --name", copy({"--kind", "Fields"}), 1, Is(""), Is("tarvo-cli: missing --name\n")},
      {"missing --from", {"doc", "copy", "--to", into, "--kind", "Fields", "--name", "PAN"}, 1, Is(""),
       Is("tarvo-cli: missing --from\n")},
      {"missing --kind", copy({"--name", "PAN"}), 1, Is(""), Is("tarvo-cli: missing --kind\n")},
      {"destination that does not exist",
       {"doc", "copy", "--from", "{doc}", "--to", "{dir}/none.tarvo", "--kind", "Fields", "--name", "PAN"}, 1,
       Is(""), Is("tarvo-cli: Unable to open " + (*dir_ / "none.tarvo").string() + ": No such file or directory\n")},
      {"stray operand", With(copy({"--kind", "Fields", "--name", "PAN"}), {"extra"}), 1, Is(""),
       Is("tarvo-cli: doc copy: expected no operands after copy\n")},
      {"copy options belong to copy", {"doc", "check", "{doc}", "--overwrite"}, 1, Is(""),
       Is("tarvo-cli: doc check: --overwrite is an option of doc copy\n")},
  });
  // The run against a missing destination must not create it. "none.tarvo" is the name the error
  // rows use throughout.
  EXPECT_FALSE(fs::exists(*dir_ / "none.tarvo"));
}

// After the script file every argument belongs to the script. The args row therefore expects a
// count of 3 and then the three words as given, and an option placed before the file is still an
// error of the CLI.
TEST_F(CliContractTest, Scripts) {
  RunTable({
      {"hello", {"vbs", "{hello.vbs}", "Tester"}, 0,
       Is("Hello, Tester!\n0100 financial\n0110 financial\n0200 financial\n0210 financial\n0800 network management\n"
          "sum of 1..10 = 55 ; 0xBEEF\n"),
       Is("")},
      // After the script file every argument is the script's, options included.
      {"arguments pass through", {"vbs", "{args.vbs}", "--trace", "-x", "--hex"}, 0, Is("3\n--trace\n-x\n--hex\n"),
       Is("")},
      {"option before the script", {"vbs", "--trace", "{args.vbs}"}, 1, Is(""), Is("tarvo-cli: unknown option '--trace'\n")},
      {"no script", {"vbs"}, 1, Is(""), Is("tarvo-cli: vbs: expected a script file\n")},
      {"missing script", {"vbs", "{dir}/none.vbs"}, 1, Is(""),
       Is("tarvo-cli: vbs: cannot read '" + (*dir_ / "none.vbs").string() + "'\n")},
  });
}

// Every build row starts from kEchoBuild, so the date and time field is fixed and the bytes can be
// compared exactly. The --repeat 3 row expects the STAN counter at 3 and the timing line on
// stderr.
TEST_F(CliContractTest, Build) {
  // The broken-document rows show that engine errors leave stdout empty and give status 1, one
  // stderr line each. This holds even for GUARDED-MSG, whose build completes. --trace adds the
  // build trace to stderr ahead of the error.
  RunTable({
      {"build", kEchoBuild, 0, Is(kEchoHex + "\n"), Is("")},
      {"build with --set", With(kEchoBuild, {"--set", "NET-STAN=424242"}), 0,
       Is("F0F8F0F082200001008008000400000100000000010203040542424206476173E3C5D9D4F0F0F0F100000003010000000000000000\n"),
       Is("")},
      // NET-STAN is a counter: each run in the process advances it, and the
      // last run's bytes are printed.
      {"build repeated", With(kEchoBuild, {"--repeat", "3"}), 0,
       Is("F0F8F0F082200001008008000400000100000000010203040500000306476173E3C5D9D4F0F0F0F100000003010000000000000000\n"),
       Like(kMean)},
      {"refused value", With(kEchoBuild, {"--set", "NET-STAN=ABC"}), 1, Is(""),
       Is("tarvo-cli: build: NET-STAN:  Numeric Value is expected \n")},
      {"--set without =", With(kEchoBuild, {"--set", "NET-STAN"}), 1, Is(""),
       Is("tarvo-cli: build: --set expects PATH=VALUE, got 'NET-STAN'\n")},
      {"--set of a missing field", With(kEchoBuild, {"--set", "NO-SUCH=1"}), 1, Is(""),
       Is("tarvo-cli: build: NO-SUCH: Field Not Found\n")},
      {"unknown message", {"build", "--doc", "{doc}", "--message", "NO-SUCH-MESSAGE"}, 1, Is(""),
       Is("tarvo-cli: build: Error: Unable to Find Message NO-SUCH-MESSAGE\n")},
      {"missing --message", {"build", "--doc", "{doc}"}, 1, Is(""), Is("tarvo-cli: missing --message\n")},
      {"missing --doc", {"build", "--message", "NET-ECHO-0800"}, 1, Is(""), Is("tarvo-cli: missing --doc\n")},
      {"repeat zero", With(kEchoBuild, {"--repeat", "0"}), 1, Is(""),
       Is("tarvo-cli: --repeat expects a count from 1 to 100000000\n")},
      // Engine errors: every one on its own line, no bytes, exit 1, also when
      // the build itself went through.
      {"build with recorded errors", {"build", "--doc", "{broken}", "--message", "GUARDED-MSG"}, 1, Is(""),
       Is("tarvo-cli: build: Error : Can not find Condition  NO-SUCH-CONDITION\n"
          "tarvo-cli: build: Error : Condition SELF-REFERENCE refers to itself\n")},
      {"failed build", {"build", "--doc", "{broken}", "--message", "HAUNTED-MSG"}, 1, Is(""),
       Is("tarvo-cli: build: Error: Unable to Find Field GHOST\n")},
      {"failed build traced", {"build", "--doc", "{broken}", "--message", "HAUNTED-MSG", "--trace"}, 1, Is(""),
       Is("Building Message HAUNTED-MSG Using Template GHOSTLY\n\tBuilding Template GHOSTLY\n"
          "\t\tError: Unable to Find Field GHOST\ntarvo-cli: build: Error: Unable to Find Field GHOST\n")},
  });
}

// The full kEchoHex decodes as NET-ECHO-0800 with a length of 53 bytes. Its first 40 hex digits,
// 20 bytes, match no message, so the JSON row shows "Unknown Message" with #MSG-LENGTH 20 and the
// fields as far as they were decoded.
TEST_F(CliContractTest, Decode) {
  RunTable({
      {"decode", {"decode", "--doc", "{doc}", "--hex", kEchoHex}, 0,
       Is("NET-ECHO-0800\n#MSG-LENGTH[0] = 53\nNET-MSG-TYPE-0800[0] = 0800\nNET-BITMAP-0800[0] = 8220000100800800\n"
          "NET-SEC-BITMAP-0800[0] = 0400000100000000\nNET-TRANSMIT-DT[0] = 0102030405\nNET-STAN[0] = 000001\n"
          "NET-INST-ID-LEN[0] = 06\nNET-INST-ID[0] = 476173\nNET-TERMINAL-ID[0] = TERM0001\n"
          "NET-KEY-CHECK[0] = 000000\nNET-MGMT-CODE-BCD[0] = 0301\nNET-SEC-CODE[0] = 0000000000000000\n"),
       Is("")},
      {"decode described", {"decode", "--doc", "{doc}", "--hex", kEchoHex, "--describe"}, 0,
       Has("\nNET-BITMAP-0800[0] = 8220000100800800  [Bits 1 7 11 32 41 53 ]\n"
           "NET-SEC-BITMAP-0800[0] = 0400000100000000  [Bits 70 96 ]\nNET-TRANSMIT-DT[0] = 0102030405\n"),
       Is("")},
      {"decode json", {"decode", "--doc", "{doc}", "--hex", kEchoHex.substr(0, 40), "--json"}, 0,
       Is("{\"message\":\"Unknown Message\",\"fields\":[{\"path\":\"#MSG-LENGTH[0]\",\"value\":\"20\",\"offset\":0,"
          "\"length\":2},{\"path\":\"ISO-LITERAL[0]\",\"value\":\"\\u00f0\\u00f8\\u00f0\",\"offset\":0,\"length\":3},"
          "{\"path\":\"B24-HEADER[0]\",\"value\":\"\\u00f0\\u0082 \\u0000\\u0001\\u0000\\u0080\\u0008\\u0000\",\"offset\":3,"
          "\"length\":9},{\"path\":\"MSG-TYPE-0430[0]\",\"value\":\"\\u0004\\u0000\\u0000\\u0001\",\"offset\":12,\"length\":4}]}\n"),
       Is("")},
      {"decode json described", {"decode", "--doc", "{doc}", "--hex", kEchoHex, "--json", "--describe"}, 0,
       Has(",{\"path\":\"NET-SEC-BITMAP-0800[0]\",\"value\":\"0400000100000000\",\"description\":\"Bits 70 96 \","
           "\"offset\":12,\"length\":8},{\"path\":\"NET-TRANSMIT-DT[0]\",\"value\":\"0102030405\",\"description\":\"\","),
       Is("")},
      {"decode repeated", {"decode", "--doc", "{doc}", "--hex", kEchoHex, "--repeat", "3"}, 0,
       Has("NET-ECHO-0800\n#MSG-LENGTH[0] = 53\n"), Like(kMean)},
      {"bad hex", {"decode", "--doc", "{doc}", "--hex", "F0F"}, 1, Is(""),
       Is("tarvo-cli: decode: --hex is not an even number of hexadecimal digits\n")},
      {"missing --hex", {"decode", "--doc", "{doc}"}, 1, Is(""), Is("tarvo-cli: missing --hex\n")},
      {"unknown option", {"decode", "--doc", "{doc}", "--hex", kEchoHex, "--xml"}, 1, Is(""),
       Is("tarvo-cli: unknown option '--xml'\n")},
  });
}

// The detail window's copied text: every field line with its offset,
// length, bit path and described value; the date and time is the clock's.
TEST_F(CliContractTest, Show) {
  // The clock line is matched as a pattern with its CRLF. Rows that use it must use Like, and they
  // must escape the literal dots and brackets of the rest of their text.
  const std::string time = "Date & Time : [0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{2} \t Seq-Num: \r\n";
  // A second echo that differs from kEchoHex only in NET-STAN (000002 instead of 000001). The
  // compare row therefore lists exactly that one field with both values.
  const std::string echo2 = HexOf(With(kEchoBuild, {"--set", "NET-STAN=000002"}));
  // Comparing kEchoHex with itself prints only the heading lines. Input that cannot be decoded is
  // shown as its raw bytes, including the zero byte: std::string("AB\0C", 4) keeps all four bytes.
  RunTable({
      {"show", {"show", "--doc", "{doc}", "--hex", kEchoHex}, 0,
       Like(time +
            "Length: 53\t\t\tFail: 0\r\n"
            "From: \t\tTo: \t\tNET-ECHO-0800\r\n\r\n"
            "Off\\. Len   Bit   Field Name \t Field Value \r\n"
            "0000 004         NET-MSG-TYPE-0800 \t \\[0800\\] \r\n"
            "0004 008         NET-BITMAP-0800  \t \\[8220000100800800\\] Bits 1 7 11 32 41 53 \r\n"
            "0012 008       1 NET-SEC-BITMAP-0800 \t \\[0400000100000000\\] Bits 70 96 \r\n"
            "0020 005       7 NET-TRANSMIT-DT  \t \\[0102030405\\] \r\n"
            "0025 003      11 NET-STAN         \t \\[000001\\] \r\n"
            "0028 001      32 NET-INST-ID-LEN  \t \\[06\\] \r\n"
            "0029 003      32 NET-INST-ID      \t \\[476173\\] \r\n"
            "0032 008      41 NET-TERMINAL-ID  \t \\[TERM0001\\] \r\n"
            "0040 003      53 NET-KEY-CHECK    \t \\[000000\\] \r\n"
            "0043 002      70 NET-MGMT-CODE-BCD \t \\[0301\\] \r\n"
            "0045 008      96 NET-SEC-CODE     \t \\[0000000000000000\\] \r\n"),
       Is("")},
      {"unrecognised bytes are shown as they are", {"show", "--doc", "{doc}", "--hex", "41420043"}, 0,
       Is(std::string("AB\0C", 4)), Is("")},
      {"compare", {"show", "--doc", "{doc}", "--hex", kEchoHex, "--compare", echo2}, 0,
       Is("Message\tName\t\tSource\t\t\tDestination\t\tSeq-Num\r\n"
          "First\tNET-ECHO-0800\t\t\t\t\r\n"
          "Second\tNET-ECHO-0800\t\t\t\t\r\n\r\n\r\n" +
          std::string(67, '-') + "\r\nNET-STAN\r\n\t\t[000001]\r\n\t\t[000002]\r\n"),
       Is("")},
      {"compare with itself", {"show", "--doc", "{doc}", "--hex", kEchoHex, "--compare", kEchoHex}, 0,
       Is("Message\tName\t\tSource\t\t\tDestination\t\tSeq-Num\r\n"
          "First\tNET-ECHO-0800\t\t\t\t\r\n"
          "Second\tNET-ECHO-0800\t\t\t\t\r\n\r\n\r\n"),
       Is("")},
      {"first not decoded", {"show", "--doc", "{doc}", "--hex", "41", "--compare", kEchoHex}, 1, Is(""),
       Is("tarvo-cli: show: Could not Decode First Message\n")},
      {"second not decoded", {"show", "--doc", "{doc}", "--hex", kEchoHex, "--compare", "41"}, 1, Is(""),
       Is("tarvo-cli: show: Could not Decode Second Message\n")},
      {"bad compare hex", {"show", "--doc", "{doc}", "--hex", kEchoHex, "--compare", "4G"}, 1, Is(""),
       Is("tarvo-cli: show: --compare is not hexadecimal digits\n")},
  });
}

// Every byte outside printable ASCII is the JSON escape of its Latin-1 code
// point; tab, line feed and carriage return keep their short escapes, and a
// backslash before "b" or "f" in the data stays a backslash.
TEST_F(CliContractTest, DecodeJsonEscapesBytesThatAreNotPrintable) {
  // KIND "RW", then 14 payload bytes.
  const std::string hex = "5257" "0008090A0C0D1F225C627F80FF41";
  // The first two bytes match the IS-RAW condition's value, so RAW-MSG is chosen. The 14 payload
  // bytes fill PAYLOAD exactly, and #MSG-LENGTH is 2 + 14 = 16.
  const Outcome o = Run({"decode", "--doc", "{raw}", "--json", "--hex", hex});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out,
            "{\"message\":\"RAW-MSG\",\"fields\":["
            "{\"path\":\"#MSG-LENGTH[0]\",\"value\":\"16\",\"offset\":0,\"length\":2},"
            "{\"path\":\"KIND[0]\",\"value\":\"RW\",\"offset\":0,\"length\":2},"
            "{\"path\":\"PAYLOAD[0]\",\"value\":"
            "\"\\u0000\\u0008\\t\\n\\u000c\\r\\u001f\\\"\\\\b\\u007f\\u0080\\u00ffA\","
            "\"offset\":2,\"length\":14}]}\n");

  // The text \f\\u0008 as bytes.
  const Outcome slashes = Run({"decode", "--doc", "{raw}", "--json", "--hex", "5257" "5C665C5C5C753030303820202020"});
  // Only the PAYLOAD entry is searched for, not the whole output. The status is checked without
  // streaming stderr.
  EXPECT_EQ(slashes.status, 0);
  // Every backslash of the data is doubled and "u0008" stays plain text. The data "\f" becomes \\f
  // in the JSON, not a form-feed escape, and the four blanks pad the 10 text bytes to 14.
  EXPECT_NE(slashes.out.find("{\"path\":\"PAYLOAD[0]\",\"value\":\"\\\\f\\\\\\\\\\\\u0008    \",\"offset\":2,\"length\":14}]}\n"),
            std::string::npos)
      << slashes.out;
}

// The request comes from an earlier build. If that build fails, the ASSERT stops the test, rather
// than running reply rows with empty hex.
TEST_F(CliContractTest, Reply) {
  // HexOf has already checked status 0 and an empty stderr for this build.
  const std::string request = HexOf(kAuthBuild);
  ASSERT_FALSE(request.empty());
  // Everything but the settlement date (today's MMDD) is carried or fixed.
  const std::string reply =
      "49534F303236303030303030303131304632334130303031304538303830303030303030303030303030303030303034313634373631"
      "373339303031303130303130303030303030303030303030303130303030303130323033303430353030303030313033303430353031"
      "3032(3[0-9]){4}303634373631373330303030303030303030303120202020202030305445524D303030312020202020202020383430"
      "303738262030303030333030303738212043303030303236204352303731313233202020202020202020202020202020202020212042"
      "343030303230203035313530303031303030303030303030303020";
  // In the reply pattern each (3[0-9]) group is one ASCII digit written as hex, 30 to 39. Four
  // groups match any MMDD date, and every other byte of the reply is fixed.
  RunTable({
      {"reply", {"reply", "--doc", "{doc}", "--hex", request}, 0, Like("AUTH-RESPONSE-0110\n" + reply + "\n"), Is("")},
      {"reply repeated", {"reply", "--doc", "{doc}", "--hex", request, "--repeat", "3"}, 0,
       Like("AUTH-RESPONSE-0110\n" + reply + "\n"), Like(kMean)},
      {"not recognised", {"reply", "--doc", "{doc}", "--hex", "0102"}, 1, Is(""), Is("tarvo-cli: no reply\n")},
      {"reply bad hex", {"reply", "--doc", "{doc}", "--hex", "010"}, 1, Is(""),
       Is("tarvo-cli: reply: --hex is not an even number of hexadecimal digits\n")},
      {"--var without =", {"reply", "--doc", "{doc}", "--hex", request, "--var", "X"}, 1, Is(""),
       Is("tarvo-cli: reply: --var expects NAME=VALUE, got 'X'\n")},
      {"--var without value", {"reply", "--doc", "{doc}", "--hex", request, "--var"}, 1, Is(""),
       Is("tarvo-cli: missing value for --var\n")},
      {"missing --doc", {"reply", "--hex", request}, 1, Is(""), Is("tarvo-cli: missing --doc\n")},
  });
}

// Recompute decodes the bytes with the document, applies the --set values and prints the rebuilt
// bytes. With no --set it must print its input unchanged.
TEST_F(CliContractTest, RecomputeChangesValuesOfABuiltMessage) {
  // RAW-MSG built with no changes: the KIND bytes, then ABC padded with blanks to the 14-byte
  // length, 16 bytes in all.
  const std::string built = HexOf({"build", "--doc", "{raw}", "--message", "RAW-MSG"});
  // 4 hex digits of KIND plus 28 of payload give the 32-digit line.
  EXPECT_EQ(built, "52574142432020202020202020202020");
  // Paths are matched without regard to case, and [0] names the first occurrence. In "later --set
  // wins", Q replaces XYZ and is padded with 13 blanks to 14 bytes. Fifteen X's, one more than the
  // length, are refused.
  RunTable({
      {"unchanged", {"recompute", "--doc", "{raw}", "--hex", built}, 0, Is(built + "\n"), Is("")},
      {"one value", {"recompute", "--doc", "{raw}", "--hex", built, "--set", "PAYLOAD=XYZ"}, 0,
       Is("525758595A2020202020202020202020\n"), Is("")},
      {"later --set wins", {"recompute", "--doc", "{raw}", "--hex", built, "--set", "payload=XYZ", "--set",
                            "PAYLOAD[0]=Q"}, 0, Is("525751" + Blanks(13) + "\n"), Is("")},
      {"repeated", {"recompute", "--doc", "{raw}", "--hex", built, "--set", "PAYLOAD=XYZ", "--repeat", "3"}, 0,
       Is("525758595A2020202020202020202020\n"), Like(kMean)},
      {"refused value", {"recompute", "--doc", "{raw}", "--hex", built, "--set", "PAYLOAD=" + std::string(15, 'X')}, 1,
       Is(""), Has("tarvo-cli: recompute: PAYLOAD: ")},
      {"missing field", {"recompute", "--doc", "{raw}", "--hex", built, "--set", "NOPE=1"}, 1, Is(""),
       Is("tarvo-cli: recompute: NOPE: Field Not Found\n")},
      {"--set without =", {"recompute", "--doc", "{raw}", "--hex", built, "--set", "PAYLOAD"}, 1, Is(""),
       Is("tarvo-cli: recompute: --set expects PATH=VALUE, got 'PAYLOAD'\n")},
      {"bad hex", {"recompute", "--doc", "{raw}", "--hex", "52574"}, 1, Is(""),
       Is("tarvo-cli: recompute: --hex is not an even number of hexadecimal digits\n")},
      {"missing --hex", {"recompute", "--doc", "{raw}"}, 1, Is(""), Is("tarvo-cli: missing --hex\n")},
      {"missing --doc", {"recompute", "--hex", built}, 1, Is(""), Is("tarvo-cli: missing --doc\n")},
      {"unknown option", {"recompute", "--doc", "{raw}", "--hex", built, "--message", "RAW-MSG"}, 1, Is(""),
       Is("tarvo-cli: unknown option '--message'\n")},
      // Engine errors met while decoding fail the command like a build's.
      {"engine errors", {"recompute", "--doc", "{broken}", "--hex", "4744"}, 1, Is(""),
       Is("tarvo-cli: recompute: Error : Can not find Condition  NO-SUCH-CONDITION\n"
          "tarvo-cli: recompute: Error : Condition SELF-REFERENCE refers to itself\n")},
  });
}

// Bytes no definition recognises are recomputed as the last template tried
// decoded them when it decoded all of them; otherwise nothing is printed.
TEST_F(CliContractTest, RecomputeOfUnrecognisedBytes) {
  // The note goes to stderr while status stays 0. This is the one success case in this file whose
  // stderr is not empty.
  const std::string note =
      "tarvo-cli: recompute: not recognised as any message definition; recomputed as the last template tried "
      "decoded it\n";
  // "5858" does not match IS-RAW, so no message applies. The 16 bytes still fill the template
  // exactly, so Z is set and padded. The 3-byte input does not, so the command fails with empty
  // stdout.
  RunTable({
      {"whole decode", {"recompute", "--doc", "{raw}", "--hex", "5858" "4142432020202020202020202020", "--set",
                        "PAYLOAD=Z"}, 0, Is("58585A" + Blanks(13) + "\n"),
       Is(note)},
      {"partial decode", {"recompute", "--doc", "{raw}", "--hex", "585841"}, 1, Is(""),
       Is("tarvo-cli: recompute: not recognised as any message definition, and the last template tried does not "
          "decode all of its bytes\n")},
  });
}

// Recomputing the built request with --set gives the bytes a build with the
// same --set gives: the change settles lengths, bitmaps and token buffers
// the same way.
TEST_F(CliContractTest, RecomputeMatchesBuildWithTheSameChanges) {
  // The authorisation request as built with fixed dates is 361 bytes, that is 722 hex digits.
  // RecomputeWithHeader relies on the same size.
  const std::string built = HexOf(kAuthBuild);
  ASSERT_EQ(built.size(), 2u * 361u);
  // Each set changes more than one value. The second lengthens the PAN to 19 digits with its
  // length field, and the third sets a field inside a token and the terminal ID.
  for (const std::vector<std::string>& sets : std::vector<std::vector<std::string>>{
           {"--set", "STAN=424242"},
           {"--set", "STAN=424242", "--set", "PAN-LEN=19", "--set", "PAN=4111111111111111111"},
           {"--set", "B24-TOKENS.TKN-C0-CVV2=999", "--set", "TERMINAL-ID=T2"},
       }) {
    // The trace names the set by the value of its first --set, which is enough to tell the three
    // sets apart.
    SCOPED_TRACE(sets[1]);
    std::vector<std::string> buildArgs = kAuthBuild;
    buildArgs.insert(buildArgs.end(), sets.begin(), sets.end());
    std::vector<std::string> recomputeArgs = {"recompute", "--doc", "{doc}", "--hex", built};
    recomputeArgs.insert(recomputeArgs.end(), sets.begin(), sets.end());
    // The build with the changes is the reference. Recompute starts from the unchanged bytes and
    // must arrive at the same result.
    const std::string expected = HexOf(buildArgs);
    // Each set must actually change the bytes. Otherwise two unchanged outputs would make the
    // equality below pass without testing anything.
    EXPECT_NE(expected, built);
    EXPECT_EQ(HexOf(recomputeArgs), expected);
  }
}

// The 108-byte header in front of the data: Type 0001, Dest. FFFF, source and
// destination names, Fail 0005, Length, Text Ptr 114 with three words of
// user data ("USERDA"), sequence number 7. Bytes after Length are not part of
// the message.
std::string Header(std::string_view lengthWord) {
  // zeros(from, to) covers byte offsets from up to, but not including, to. zeros(38, 64) gives 26
  // zero bytes, 52 digits, so each field below starts at the offset its comment implies.
  const auto zeros = [](std::size_t from, std::size_t to) { return std::string(2 * (to - from), '0'); };
  // The first 6 bytes, offsets 0 to 5. The two 16-byte name fields that follow fill offsets 6 to
  // 21 and 22 to 37.
  std::string h = "0001" "0000" "FFFF";
  h += "535243" + Blanks(13);  // Sym. Source "SRC"
  h += "445354" + Blanks(13);  // Sym. Dest. "DST"
  h += zeros(38, 64);
  // Fail sits at byte 64 and the Length word at bytes 66-67. The test's replace at 2 * 64 targets
  // this word.
  h += "0005";  // Fail
  h += lengthWord;
  h += zeros(68, 76);
  // The Text Ptr word at bytes 76-77 gives 0x72 = 114, which is where the data begins. That is
  // also the total size this function builds.
  h += "0072";  // Text Ptr 114
  h += zeros(78, 90);
  // The sequence number fills bytes 90-93. Zeros then fill bytes 94 to 106.
  h += "00000007";  // Sequence #
  h += zeros(94, 107);
  // The U-Size byte 107 is followed by 3 words, 6 bytes, of user data at 108 to 113. The header
  // therefore ends at 114, matching Text Ptr.
  h += "03";            // U-Size
  h += "555345524441";  // user data
  return h;
}

// With --header, recompute reads the header first and takes the Length word as the data size. It
// then rewrites Length after the changes and drops whatever follows the data, such as the EEEE
// here.
TEST_F(CliContractTest, RecomputeWithHeader) {
  // 114 bytes is 228 hex digits, the offset Text Ptr names.
  ASSERT_EQ(Header("0169").size(), 2u * 114u);
  // The length word "0169" matches this data, since 0x0169 = 361.
  const std::string data = HexOf(kAuthBuild);  // 361 = 0x0169 bytes
  ASSERT_EQ(data.size(), 2u * 361u);
  const std::string input = Header("0169") + data + "EEEE";

  // Unchanged: the header and the data come back, the trailing bytes do not.
  EXPECT_EQ(HexOf({"recompute", "--doc", "{doc}", "--header", "--hex", input}), Header("0169") + data);

  // A longer PAN makes the data 364 = 0x016C bytes; the header's Length says
  // so, and the pseudo-fields set go into their words (Fail, word 48).
  const std::string longer = HexOf(With(kAuthBuild, {"--set", "PAN-LEN=19", "--set", "PAN=4111111111111111111"}));
  ASSERT_EQ(longer.size(), 2u * 364u);
  // The longer PAN grows the data by 3 bytes to 0x016C = 364. #MSG-FAIL=9 replaces the Fail word
  // at byte 64. #MSG[48]=513 writes 0x0201 into word 48, that is bytes 96-97.
  std::string header = Header("016C");
  header.replace(2 * 64, 4, "0009");
  header.replace(2 * 96, 4, "0201");
  EXPECT_EQ(HexOf({"recompute", "--doc", "{doc}", "--header", "--hex", input, "--set", "PAN-LEN=19", "--set",
                   "PAN=4111111111111111111", "--set", "#MSG-FAIL=9", "--set", "#MSG[48]=513"}),
            header + longer);

  // 152 hex digits are 76 bytes. They contain the Length word but stop just before Text Ptr at
  // 76-77, and the command still reports no header. Setting Text Ptr to 0x40 = 64, before the
  // Length word at 66, is refused the same way.
  RunTable({
      {"too short for a header", {"recompute", "--doc", "{doc}", "--header", "--hex", Header("0169").substr(0, 152)},
       1, Is(""), Is("tarvo-cli: recompute: --hex holds no header up to its Length word (bytes 66-67)\n")},
      {"Text Ptr before the Length word",
       {"recompute", "--doc", "{doc}", "--header", "--hex", std::string(Header("0169")).replace(2 * 76, 4, "0040") + data},
       1, Is(""), Is("tarvo-cli: recompute: --hex holds no header up to its Length word (bytes 66-67)\n")},
      {"header flag takes no value", {"recompute", "--doc", "{doc}", "--header", "yes", "--hex", input}, 1, Is(""),
       Is("tarvo-cli: unexpected argument 'yes'\n")},
  });
}

}  // namespace
}  // namespace tarvo
