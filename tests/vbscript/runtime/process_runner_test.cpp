/*
 * Tests for the process runner. Command lines are split into argv without a shell unless they name
 * cmd with /c or /k, and programs are looked up along the PATH of a given environment. Spawn
 * starts a child, optionally wired to pipes, whose stdout and stderr are read through TextStreams
 * sharing one ExecPipes. Children are collected with WaitForExit, PollExit, or ReapLater followed
 * by ReapFinished.
 */
#include "vbscript/runtime/process_runner.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace tarvo::vbs::proc {
namespace {

using Words = std::vector<std::string>;

// Copies this process's environment so spawned children see the usual PATH.
std::vector<std::string> CurrentEnv() {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  return env;
}

TEST(ProcessRunner, SplitsCommandLinesRespectingQuotes) {
  // Double quotes group words and are removed. A doubled quote inside quotes, or a backslash
  // before a quote, yields a literal quote. Quoted parts join adjoining text, while other
  // backslashes and characters such as ";" and "|" stay literal.
  const std::vector<std::pair<const char*, Words>> cases = {
      {"/bin/echo a  b", {"/bin/echo", "a", "b"}},
      {"  prog \"two words\" x", {"prog", "two words", "x"}},
      {"prog \"say \"\"hi\"\"\" end", {"prog", "say \"hi\"", "end"}},
      {"prog a\\\"b", {"prog", "a\"b"}},
      {"prog pre\"mid dle\"post", {"prog", "premid dlepost"}},
      {"prog \"\"", {"prog", ""}},
      {"prog C:\\dir\\file", {"prog", "C:\\dir\\file"}},
      {"prog ;rm -rf x|y", {"prog", ";rm", "-rf", "x|y"}},
      {"", {}},
  };
  for (const auto& [line, words] : cases) EXPECT_EQ(SplitCommandLine(line), words) << line;
}

TEST(ProcessRunner, OnlyAnExplicitShellGetsShellText) {
  // Only cmd or cmd.exe followed by /c or /k becomes /bin/sh -c with the rest of the line,
  // trailing space trimmed. Every other command, including an explicit sh -c, is split into words,
  // so "$HOME" and backquotes reach the program unexpanded.
  EXPECT_EQ(CommandToArgv("cmd /c echo a && echo b "), (Words{"/bin/sh", "-c", "echo a && echo b"}));
  EXPECT_EQ(CommandToArgv("CMD.EXE /C exit 3"), (Words{"/bin/sh", "-c", "exit 3"}));
  EXPECT_EQ(CommandToArgv("C:\\Windows\\System32\\cmd.exe /k dir"), (Words{"/bin/sh", "-c", "dir"}));
  EXPECT_EQ(CommandToArgv("sh -c \"echo $HOME; exit 2\""), (Words{"sh", "-c", "echo $HOME; exit 2"}));
  EXPECT_EQ(CommandToArgv("/bin/echo $HOME `id` ; ls"), (Words{"/bin/echo", "$HOME", "`id`", ";", "ls"}));
  // Without a /c or /k switch, cmd is passed on as an ordinary program name.
  EXPECT_EQ(CommandToArgv("cmd x"), (Words{"cmd", "x"}));
}

TEST(ProcessRunner, ResolvesAlongTheGivenPath) {
  // The search uses the PATH entry of the given list and skips missing directories. It returns an
  // empty string when nothing is found and returns a name containing a slash unchanged.
  EXPECT_EQ(ResolveProgram("sh", {"PATH=/nonexistent:/bin"}), "/bin/sh");
  EXPECT_EQ(ResolveProgram("no-such-program-here", {"PATH=/bin:/usr/bin"}), "");
  EXPECT_EQ(ResolveProgram("./rel", {}), "./rel");
}

TEST(ProcessRunner, RunWaitsAndReturnsTheExitCode) {
  Spawned s;
  // The request holds argv, environment, working directory and whether to attach pipes. Spawn
  // returns 0 on success and an errno value otherwise, such as ENOENT for an unknown program.
  ASSERT_EQ(Spawn({CommandToArgv("/bin/sh -c \"exit 7\""), CurrentEnv(), "", false}, s), 0);
  EXPECT_EQ(WaitForExit(s.pid), 7);
  ASSERT_EQ(Spawn({CommandToArgv("/bin/true"), CurrentEnv(), "", false}, s), 0);
  EXPECT_EQ(WaitForExit(s.pid), 0);
  EXPECT_EQ(Spawn({CommandToArgv("no-such-program-here"), CurrentEnv(), "", false}, s), ENOENT);
}

TEST(ProcessRunner, ShellMetacharactersReachTheProgramUntouched) {
  Spawned s;
  SpawnRequest req{CommandToArgv("/bin/echo a;b $HOME `x` \"c d\""), CurrentEnv(), "", true};
  ASSERT_EQ(Spawn(req, s), 0);
  ::close(s.stdin_fd);
  // Both readers share one ExecPipes, and the second argument picks stdout (0) or stderr (1).
  auto pipes = std::make_shared<ExecPipes>(s.stdout_fd, s.stderr_fd);
  TextStream out(std::make_unique<ExecPipeSource>(pipes, 0));
  std::string all;
  ASSERT_EQ(out.ReadAll(all), 0);
  EXPECT_EQ(all, "a;b $HOME `x` c d\n");
  EXPECT_EQ(WaitForExit(s.pid), 0);
}

TEST(ProcessRunner, ExecPipesDrainBothStreamsWithoutDeadlock) {
  // 200 KB to stderr first would block a child whose parent reads only stdout.
  Spawned s;
  // AtEndOfStream on stdout must report the end once the child closes it. The stderr bytes
  // buffered while reading stdout must stay available for the later ReadAll.
  SpawnRequest req{{"/bin/sh", "-c", "head -c 200000 /dev/zero >&2; echo out; echo err >&2; exit 4"},
                   CurrentEnv(), "", true};
  ASSERT_EQ(Spawn(req, s), 0);
  ::close(s.stdin_fd);
  auto pipes = std::make_shared<ExecPipes>(s.stdout_fd, s.stderr_fd);
  TextStream out(std::make_unique<ExecPipeSource>(pipes, 0));
  TextStream err(std::make_unique<ExecPipeSource>(pipes, 1));
  std::string line;
  ASSERT_EQ(out.ReadLine(line), 0);
  EXPECT_EQ(line, "out");
  bool end = false;
  ASSERT_EQ(out.AtEndOfStream(end), 0);
  EXPECT_TRUE(end);
  std::string all;
  ASSERT_EQ(err.ReadAll(all), 0);
  // Expects the 200000 bytes from head followed by "err\n", with nothing lost or reordered.
  EXPECT_EQ(all.size(), 200000u + 4u);
  EXPECT_EQ(all.substr(200000), "err\n");
  EXPECT_EQ(WaitForExit(s.pid), 4);
}

TEST(ProcessRunner, StdinWriteAfterChildExitFailsWithoutSigpipe) {
  Spawned s;
  // Once the child has exited nothing reads its stdin, so the 100000-byte write must fail with
  // false rather than end the test process through SIGPIPE.
  ASSERT_EQ(Spawn({{"/bin/true"}, CurrentEnv(), "", true}, s), 0);
  EXPECT_EQ(WaitForExit(s.pid), 0);
  ::close(s.stdout_fd);
  ::close(s.stderr_fd);
  PipeSink sink(s.stdin_fd);
  EXPECT_FALSE(sink.Write(std::string(100000, 'x')));
}

TEST(ProcessRunner, StdinFeedsTheChildAndWorkingDirectoryApplies) {
  char tmpl[] = "/tmp/vbsrt_proc_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  Spawned s;
  SpawnRequest req{{"/bin/sh", "-c", "pwd; cat; echo $TARVO_X"}, {"TARVO_X=set", "PATH=/bin:/usr/bin"},
                   tmpl, true};
  ASSERT_EQ(Spawn(req, s), 0);
  {
    // The sink lives only in this block; the test relies on leaving it to give cat end of input so
    // the child can finish.
    PipeSink in(s.stdin_fd);
    ASSERT_TRUE(in.Write("fed\n"));
  }
  auto pipes = std::make_shared<ExecPipes>(s.stdout_fd, s.stderr_fd);
  TextStream out(std::make_unique<ExecPipeSource>(pipes, 0));
  std::string all;
  ASSERT_EQ(out.ReadAll(all), 0);
  // The child runs in tmpl and sees only the given environment, so pwd prints tmpl, cat echoes the
  // fed line and TARVO_X expands to "set".
  EXPECT_EQ(all, std::string(tmpl) + "\nfed\nset\n");
  int code = -1;
  while (!PollExit(s.pid, &code)) ::usleep(1000);
  EXPECT_EQ(code, 0);
  std::filesystem::remove_all(tmpl);
}

TEST(ProcessRunner, ChildrenInheritNoOtherDescriptors) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);  // deliberately without close-on-exec
  Spawned s;
  // The shell reports whether the test's pipe descriptor is open inside the child. Spawn must keep
  // it out even though it lacks close-on-exec.
  std::string probe = "test -e /proc/self/fd/" + std::to_string(fds[0]) + " && echo leaked || echo clean";
  ASSERT_EQ(Spawn({{"/bin/sh", "-c", probe}, CurrentEnv(), "", true}, s), 0);
  ::close(s.stdin_fd);
  auto pipes = std::make_shared<ExecPipes>(s.stdout_fd, s.stderr_fd);
  TextStream out(std::make_unique<ExecPipeSource>(pipes, 0));
  std::string all;
  ASSERT_EQ(out.ReadAll(all), 0);
  EXPECT_EQ(all, "clean\n");
  EXPECT_EQ(WaitForExit(s.pid), 0);
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(ProcessRunner, UnwaitedChildrenAreReaped) {
  Spawned s;
  ASSERT_EQ(Spawn({{"/bin/true"}, CurrentEnv(), "", false}, s), 0);
  // After ReapLater, ReapFinished collects the pid. waitpid then reports ECHILD, which ends the
  // test within roughly two seconds of polling.
  ReapLater(s.pid);
  for (int i = 0; i < 2000; ++i) {
    ReapFinished();
    int status;
    if (::waitpid(s.pid, &status, WNOHANG) < 0 && errno == ECHILD) return;
    ::usleep(1000);
  }
  FAIL() << "child was never reaped";
}

}  // namespace
}  // namespace tarvo::vbs::proc
