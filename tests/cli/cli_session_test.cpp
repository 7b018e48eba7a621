// The contract of `tarvo-cli send` and `tarvo-cli answer` as scripts see it:
// the programs run as child processes on loopback, talking to each other
// directly and through the host simulator, and their exit statuses and
// output are checked (log lines against patterns: they start with the time).
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/child_process.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

const std::string kDoc = std::string(TARVO_SOURCE_DIR) + "/examples/iso8583_base24.tarvo";

using testing::Child;
using testing::ReadFile;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

class CliSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name make the directory unique across concurrent test binaries and
    // across the tests of one run, so a case.vbs written by one test never meets another's.
    dir_ = fs::temp_directory_path() / ("tarvo-cli-session-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  // remove_all also deletes whatever the children or the test wrote inside the directory.
  void TearDown() override { fs::remove_all(dir_); }

  // Each call starts a new process of the CLI at TARVO_CLI_PATH; tests read its exit status
  // through Wait and its captured streams through out and err.
  std::unique_ptr<Child> Cli(const std::vector<std::string>& args, const std::string& tag) {
    return std::make_unique<Child>(TARVO_CLI_PATH, args, dir_, tag);
  }
  // An answering session on a free port; its port.
  std::string StartAnswer(std::unique_ptr<Child>& answer, std::vector<std::string> extra = {}) {
    // Port 0 lets the system pick a free port, so concurrent runs do not collide; the child
    // reports the port it actually got in its listening line.
    std::vector<std::string> args{"answer", "--doc", kDoc, "--listen", "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    answer = Cli(args, "answer");
    // The regex's single capture group holds the port digits; callers treat an empty result as a
    // failed start, hence their ASSERT_FALSE(port.empty()).
    return answer->WaitFor(std::regex("answer: listening on 127\\.0\\.0\\.1:([0-9]+)\n"), true);
  }

  fs::path dir_;
};

// Matches the HH:MM:SS.cc stamp that opens every log line, for example 14:03:07.25, with exactly
// two digits after the dot.
const std::string kTime = "[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{2}";

TEST_F(CliSessionTest, SendAndAnswerOverLoopback) {
  std::unique_ptr<Child> answer;
  // Both sides get --count 2, so each exits on its own once two exchanges are done and Wait needs
  // no signal.
  const std::string port = StartAnswer(answer, {"--count", "2"});
  ASSERT_FALSE(port.empty()) << answer->err();
  auto send = Cli({"send", "--doc", kDoc, "--server", "127.0.0.1:" + port, "--message", "AUTH-REQUEST-0100",
                   "--set", "STAN=424242", "--count", "2"},
                  "send");
  ASSERT_EQ(send->Wait(), 0) << send->err();
  ASSERT_EQ(answer->Wait(), 0) << answer->err();

  const auto sent = Lines(send->out());
  // At least four lines, because the field lines printed under each received reply push the total
  // above the two sent and two received lines.
  ASSERT_GE(sent.size(), 4u);
  EXPECT_TRUE(std::regex_match(sent[0], std::regex(kTime + " Message AUTH-REQUEST-0100 sent to P1\\^ISO\\^HOST")))
      << sent[0];
  // Both sends are logged before the first reply arrives, which is why entries 0 and 1 are sent
  // lines and entry 2 is a received one.
  EXPECT_TRUE(std::regex_match(sent[1], std::regex(kTime + " Message AUTH-REQUEST-0100 sent to P1\\^ISO\\^HOST")));
  EXPECT_TRUE(std::regex_match(sent[2], std::regex(kTime + " Message AUTH-RESPONSE-0110 Received From Network")))
      << sent[2];
  // The reply's fields follow its line; the reply carries the request's STAN.
  EXPECT_NE(send->out().find("\n  STAN[0] = 424242\n"), std::string::npos);
  EXPECT_NE(send->out().find("\n  RESP-CODE[0] = 00\n"), std::string::npos);
  // A successful send writes nothing to stderr.
  EXPECT_EQ(send->err(), "");

  const auto answered = Lines(answer->out());
  // Exactly four lines, since answer prints no field lines: entries 0 and 1 are the first receipt
  // and its reply, and entry 3 is the second reply.
  ASSERT_EQ(answered.size(), 4u) << answer->out();
  EXPECT_TRUE(std::regex_match(answered[0], std::regex(kTime + " Message AUTH-REQUEST-0100 Received From Network")));
  EXPECT_TRUE(std::regex_match(answered[1], std::regex(kTime + " Message AUTH-RESPONSE-0110 sent to P1\\^ISO\\^HOST")));
  EXPECT_TRUE(std::regex_match(answered[3], std::regex(kTime + " Message AUTH-RESPONSE-0110 sent to P1\\^ISO\\^HOST")));
}

TEST_F(CliSessionTest, SendJsonGivesOneObjectPerLogLine) {
  std::unique_ptr<Child> answer;
  const std::string port = StartAnswer(answer, {"--count", "1"});
  ASSERT_FALSE(port.empty());
  auto send = Cli({"send", "--doc", kDoc, "--server", "127.0.0.1:" + port, "--message", "NET-ECHO-0800", "--json"},
                  "send");
  ASSERT_EQ(send->Wait(), 0) << send->err();
  const auto lines = Lines(send->out());
  ASSERT_EQ(lines.size(), 2u) << send->out();
  // With --json every log line becomes one object; the sent line carries tag 0 and no fields.
  EXPECT_TRUE(std::regex_match(lines[0], std::regex("\\{\"line\":\"" + kTime +
                                                    " Message NET-ECHO-0800 sent to P1\\^ISO\\^HOST\",\"name\":"
                                                    "\"NET-ECHO-0800\",\"direction\":\"sent\",\"tag\":0\\}")))
      << lines[0];
  // regex_search anchored with ^ checks only the start of the object, because the fields array
  // that follows is long; regex_match would need the whole line spelled out.
  EXPECT_TRUE(std::regex_search(lines[1], std::regex("^\\{\"line\":\"" + kTime +
                                                     " Message NET-ECHO-RESP-0810 Received From Network\",\"name\":"
                                                     "\"NET-ECHO-RESP-0810\",\"direction\":\"received\",\"tag\":1,"
                                                     "\"message\":\"NET-ECHO-RESP-0810\",\"fields\":\\[\\{\"path\":")))
      << lines[1];
  EXPECT_EQ(answer->Wait(), 0);
}

TEST_F(CliSessionTest, SendAndAnswerThroughTheHostSimulator) {
  // The host simulator listens on a system-chosen port and is limited to two stations, exactly the
  // answer and send children started below.
  Child xpnet(TARVOXPNET_PATH, {"--headless", "--port", "0", "--max-stations", "2"}, dir_, "xpnet");
  const std::string port = xpnet.WaitFor(std::regex("listening on 127\\.0\\.0\\.1:([0-9]+)\n"), false);
  ASSERT_FALSE(port.empty()) << xpnet.out();
  // The answering station connects first, the sender second: the host
  // simulator pairs them.
  auto answer = Cli({"answer", "--doc", kDoc, "--server", "127.0.0.1:" + port, "--count", "3"}, "answer");
  // The pause is how the test makes the answering station connect first; without it the sender
  // could reach the simulator before its partner.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  auto send = Cli({"send", "--doc", kDoc, "--server", "127.0.0.1:" + port, "--message", "AUTH-REQUEST-0100",
                   "--count", "3"},
                  "send");
  EXPECT_EQ(send->Wait(), 0) << send->err();
  EXPECT_EQ(answer->Wait(), 0) << answer->err();
  // Six lines: a receipt and a reply for each of the three requests.
  EXPECT_EQ(Lines(answer->out()).size(), 6u) << answer->out();
  int replies = 0;
  // Replies are counted rather than checked by position, because field lines sit between the
  // received lines.
  for (const auto& l : Lines(send->out()))
    if (std::regex_match(l, std::regex(kTime + " Message AUTH-RESPONSE-0110 Received From Network"))) ++replies;
  EXPECT_EQ(replies, 3);
  // The simulator keeps running until signalled; SIGTERM must end it with status 0 within ten
  // seconds.
  xpnet.Signal(SIGTERM);
  EXPECT_EQ(xpnet.Wait(std::chrono::seconds(10)), 0);
}

TEST_F(CliSessionTest, SendTimesOutWithStatusTwo) {
  // A peer that accepts and never answers.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // A zero-filled address has port 0, so bind takes a free port, which getsockname then reads
  // back.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // After listen the kernel completes connections by itself, so send connects although nothing
  // ever calls accept or reads.
  ASSERT_EQ(::listen(fd, 4), 0);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  const std::string port = std::to_string(ntohs(a.sin_port));
  auto send = Cli({"send", "--doc", kDoc, "--server", "127.0.0.1:" + port, "--message", "NET-ECHO-0800", "--timeout",
                   "1"},
                  "send");
  // Status 2 marks a timeout, kept apart from status 1, which ErrorsExitWithStatusOne expects for
  // errors.
  EXPECT_EQ(send->Wait(), 2);
  // With no --count given, one reply is expected, so the message counts 0 of 1 within the 1 s
  // timeout.
  EXPECT_EQ(send->err(), "tarvo-cli: send: 0 of 1 replies within 1 s\n");
  ::close(fd);
}

TEST_F(CliSessionTest, ErrorsExitWithStatusOne) {
  // A port nobody listens on: bind one, close it.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The socket is bound but never listens and is then closed, so connecting to its port is
  // refused.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  const std::string closed = std::to_string(ntohs(a.sin_port));
  ::close(fd);

  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"send", "--doc", kDoc, "--server", "127.0.0.1:" + closed, "--message", "NET-ECHO-0800"},
       "tarvo-cli: send: Unble to connect, socket error 111 \n"},
      {{"send", "--doc", kDoc, "--message", "NET-ECHO-0800"}, "tarvo-cli: missing --server\n"},
      {{"send", "--doc", kDoc, "--server", "127.0.0.1", "--message", "NET-ECHO-0800"},
       "tarvo-cli: send: --server expects HOST:PORT, got '127.0.0.1'\n"},
      {{"send", "--doc", kDoc, "--server", "127.0.0.1:1", "--message", "NOPE"},
       "tarvo-cli: send: the document has no message NOPE\n"},
      {{"send", "--doc", kDoc, "--server", "127.0.0.1:1", "--message", "NET-ECHO-0800", "--count", "0"},
       "tarvo-cli: send: --count expects a count from 1 to 100000000, got '0'\n"},
      {{"answer", "--doc", kDoc, "--listen", "0", "--server", "127.0.0.1:1"},
       "tarvo-cli: answer: give either --listen PORT or --server HOST:PORT\n"},
      {{"answer", "--doc", kDoc, "--listen", "70000"},
       "tarvo-cli: answer: --listen expects a port from 0 to 65535, got '70000'\n"},
  };
  for (const Case& c : cases) {
    auto child = Cli(c.args, "case");
    EXPECT_EQ(child->Wait(), 1) << c.args[0];
    // On each error the CLI writes nothing to stdout and exactly one stderr line.
    EXPECT_EQ(child->out(), "") << c.err;
    EXPECT_EQ(child->err(), c.err);
  }
}

TEST_F(CliSessionTest, AnswerEndsOnSigtermAndAfterItsTime) {
  std::unique_ptr<Child> answer;
  ASSERT_FALSE(StartAnswer(answer).empty());
  // SIGTERM must end an idle answer with status 0, not with the signal's default death.
  answer->Signal(SIGTERM);
  EXPECT_EQ(answer->Wait(std::chrono::seconds(10)), 0);

  const auto start = std::chrono::steady_clock::now();
  auto timed = Cli({"answer", "--doc", kDoc, "--listen", "0", "--for", "1"}, "timed");
  EXPECT_EQ(timed->Wait(std::chrono::seconds(10)), 0);
  // The 900 ms lower bound checks that --for 1 did not end the session early; the only upper bound
  // is the 10 s wait.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
}


// ---- run: a session script without a window ---------------------------------------

// How a run ends, by what the script does.
TEST_F(CliSessionTest, RunEndsWithTheScriptsStatus) {
  // One row per script: its expected exit status plus stdout and stderr checks, with extra
  // arguments appended after --script.
  const struct {
    const char* name;
    const char* script;
    std::vector<std::string> extra;
    int status;
    const char* out;  // a pattern stdout must hold ("" = anything)
    const char* err;  // a pattern stderr must hold ("" = must be empty)
  } cases[] = {
      {"quit", "TarvoComm.Log \"before\"\nWScript.Quit 7\nTarvoComm.Log \"after\"\n", {}, 7,
       "^[0-9:.]{11} before\n$", ""},
      {"done", "TarvoComm.Log \"only line\"\nWScript.Echo TarvoComm.Connected\n", {}, 0,
       "^[0-9:.]{11} only line\nFalse\n$", ""},
      {"params", "WScript.Echo \"[\" & TarvoComm.GetRuntimeParams() & \"]\"\n", {"--params", "-X 1 two"}, 0,
       "^\\[-X 1 two\\]\n$", ""},
      {"runtime error", "TarvoComm.Log \"start\"\nx = 1 / 0\n", {}, 1, "start\n",
       "Division by zero\nSrc: VBScript runtime error\nLine:2 Error:11"},
      {"compile error", "If x Then\n", {}, 1, "^$", "Src: VBScript compilation error\nLine:"},
      {"error in a handler", "Sub TarvoComm_OnStopScript\n Err.Raise 5\nEnd Sub\n", {}, 1, "",
       "Invalid procedure call or argument"},
      {"endless", "Do : n = n + 1 : Loop\n", {"--timeout", "1"}, 2, "",
       "tarvo-cli: run: the script was still running after 1 s"},
      // A pending timer keeps the run going until it has expired.
      {"timer", "TarvoTimer.AddTimer 300, \"k\", \"d\"\nSub TarvoTimer_OnTimerExpired(k, d) : TarvoComm.Log \"expired \" & k & d : End Sub\n",
       {}, 0, "expired kd\n$", ""},
      {"quit from a timer", "TarvoTimer.AddTimer 100, \"k\", \"\"\nSub TarvoTimer_OnTimerExpired(k, d) : WScript.Quit 3 : End Sub\n", {}, 3,
       "", ""},
      {"stop handler runs", "Sub TarvoComm_OnStopScript : TarvoComm.Log \"stopped\" : End Sub\n", {}, 0,
       "stopped\n$", ""},
  };
  // Every case rewrites the same case.vbs, so the rows run one after another and never share a
  // script.
  for (const auto& c : cases) {
    const fs::path script = dir_ / "case.vbs";
    // The temporary ofstream flushes and closes at the end of this statement, before the child
    // starts and reads the file; binary mode keeps the newlines unchanged.
    std::ofstream(script, std::ios::binary) << c.script;
    std::vector<std::string> args{"run", "--doc", kDoc, "--script", script.string()};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    auto run = Cli(args, "run");
    // Thirty seconds leaves room for the "endless" row, which must itself end after its own 1 s
    // --timeout with status 2.
    EXPECT_EQ(run->Wait(std::chrono::seconds(30)), c.status) << c.name << "\n" << run->err();
    EXPECT_TRUE(std::regex_search(run->out(), std::regex(c.out))) << c.name << ": " << run->out();
    // An empty err means stderr must be empty; otherwise err is looked for as a plain substring,
    // not as a regex, unlike out.
    if (*c.err == '\0') {
      EXPECT_EQ(run->err(), "") << c.name;
    } else {
      EXPECT_NE(run->err().find(c.err), std::string::npos) << c.name << ": " << run->err();
    }
  }
}

// The example's regression script against the example's automatic replies:
// PASS and status 0.
TEST_F(CliSessionTest, RunTheExampleScriptAgainstAutomaticReplies) {
  std::unique_ptr<Child> answer;
  // One exchange is enough, since the script sends a single AUTH-REQUEST-0100 and then checks the
  // reply.
  const std::string port = StartAnswer(answer, {"--count", "1"});
  ASSERT_FALSE(port.empty()) << answer->err();
  const std::string script = std::string(TARVO_SOURCE_DIR) + "/examples/iso8583_base24.SSF";
  auto run = Cli({"run", "--doc", kDoc, "--script", script, "--xpnet", "--server", "127.0.0.1:" + port}, "run");
  EXPECT_EQ(run->Wait(), 0) << run->err();
  const std::vector<std::string> lines = Lines(run->out());
  // Four lines: entry 0 is not checked, then come the request, the reply and the script's PASS
  // verdict built from RESP-CODE 00.
  ASSERT_EQ(lines.size(), 4u) << run->out();
  EXPECT_TRUE(std::regex_match(lines[1], std::regex(kTime + " Message AUTH-REQUEST-0100 sent to .*"))) << lines[1];
  EXPECT_TRUE(std::regex_match(lines[2], std::regex(kTime + " Message AUTH-RESPONSE-0110 Received From Network")))
      << lines[2];
  EXPECT_TRUE(std::regex_match(lines[3], std::regex(kTime + " PASS: AUTH-RESPONSE-0110 approved \\(RESP-CODE 00\\)")))
      << lines[3];
  EXPECT_EQ(answer->Wait(), 0);
}

TEST_F(CliSessionTest, RunReportsAScriptThatCannotBeRead) {
  const std::string missing = (dir_ / "missing.SSF").string();
  auto run = Cli({"run", "--doc", kDoc, "--script", missing}, "run");
  // A script that cannot be opened ends the run with status 1 and the file-error text shown below.
  EXPECT_EQ(run->Wait(), 1);
  EXPECT_NE(run->err().find("Error : The file could not be located.\nOperation : Open\nFile : " + missing),
            std::string::npos)
      << run->err();
  // Even with the script also missing, the reported error is the malformed --server value.
  auto bad = Cli({"run", "--doc", kDoc, "--script", missing, "--server", "nowhere"}, "bad");
  EXPECT_EQ(bad->Wait(), 1);
  EXPECT_NE(bad->err().find("--server expects HOST:PORT"), std::string::npos) << bad->err();
}

}  // namespace
}  // namespace tarvo
