/*
 * Turns a script's command text into an argv, finds the program along PATH and starts it with
 * posix_spawn, optionally with its standard streams on pipes. Spawn first collects finished
 * children from the mutex-guarded list that ReapLater fills, while WaitForExit and PollExit
 * collect the exit code of one child. ExecPipes serves reads of the child's stdout and stderr by
 * polling both and buffering whatever arrives on the pipe not asked for. PipeSink writes the
 * child's stdin with SIGPIPE blocked during each write.
 */
#include "vbscript/runtime/process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <mutex>

namespace tarvo::vbs::proc {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool EqualsNoCaseAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// A normal exit gives its status and death by a signal gives 128 plus its number (signal 9 gives
// 137); any other status gives 0.
int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 0;
}

std::mutex g_reap_mutex;
std::vector<pid_t> g_unreaped;

}  // namespace

// Example: the line a "b c" d\"e gives the words a, b c and d"e. A pair "" inside quotes adds one
// quote, and "" standing alone gives an empty word.
std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (true) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i >= line.size()) break;
    std::string word;
    bool quoted = false;
    for (; i < line.size(); ++i) {
      char c = line[i];
      if (!quoted && IsBlank(c)) break;
      // Backslash-quote is a literal quote inside or outside quotes; any other backslash is kept
      // as an ordinary byte.
      if (c == '\\' && i + 1 < line.size() && line[i + 1] == '"') {
        word.push_back('"');
        ++i;
      } else if (c == '"') {
        if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
          word.push_back('"');
          ++i;
        } else {
          quoted = !quoted;
        }
      } else {
        word.push_back(c);
      }
    }
    words.push_back(std::move(word));
  }
  return words;
}

// Example: for cmd.exe /C echo hi followed by blanks, the name after the last slash or backslash
// matches, the switch matches regardless of case, and the result is /bin/sh, -c, echo hi. The
// first word runs up to the first blank with any quotes kept. Any other command, including a cmd
// without /c or /k, goes whole to SplitCommandLine.
std::vector<std::string> CommandToArgv(std::string_view command) {
  size_t i = 0;
  while (i < command.size() && IsBlank(command[i])) ++i;
  size_t start = i;
  while (i < command.size() && !IsBlank(command[i])) ++i;
  std::string_view first = command.substr(start, i - start);
  size_t sep = first.find_last_of("\\/");
  std::string_view prog = sep == std::string_view::npos ? first : first.substr(sep + 1);
  if (EqualsNoCaseAscii(prog, "cmd") || EqualsNoCaseAscii(prog, "cmd.exe")) {
    while (i < command.size() && IsBlank(command[i])) ++i;
    size_t sw = i;
    while (i < command.size() && !IsBlank(command[i])) ++i;
    std::string_view flag = command.substr(sw, i - sw);
    if (EqualsNoCaseAscii(flag, "/c") || EqualsNoCaseAscii(flag, "/k")) {
      while (i < command.size() && IsBlank(command[i])) ++i;
      std::string rest(command.substr(i));
      while (!rest.empty() && IsBlank(rest.back())) rest.pop_back();
      return {"/bin/sh", "-c", rest};
    }
  }
  return SplitCommandLine(command);
}

// The last PATH= entry in env wins, and the fixed list is used when env has none. A candidate must
// be a regular file that access reports executable.
std::string ResolveProgram(const std::string& name, const std::vector<std::string>& env) {
  if (name.empty()) return "";
  if (name.find('/') != std::string::npos) return name;
  std::string path = "/usr/local/bin:/usr/bin:/bin";
  for (const std::string& e : env)
    if (e.rfind("PATH=", 0) == 0) path = e.substr(5);
  size_t pos = 0;
  // Using <= lets a trailing colon produce an empty final entry, searched as the current
  // directory: for /bin: the order is /bin, then ".".
  while (pos <= path.size()) {
    size_t colon = path.find(':', pos);
    std::string_view dir = std::string_view(path).substr(pos, colon == std::string::npos ? std::string::npos : colon - pos);
    if (dir.empty()) dir = ".";
    std::string candidate;
    candidate.reserve(dir.size() + 1 + name.size());
    candidate.append(dir).append(1, '/').append(name);
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
    if (colon == std::string::npos) break;
    pos = colon + 1;
  }
  return "";
}

// Returns ENOENT before creating anything when argv is empty or the program is not found. On any
// later failure every pipe end it opened is closed and out is left as it was.
int Spawn(const SpawnRequest& request, Spawned& out) {
  ReapFinished();
  if (request.argv.empty()) return ENOENT;
  std::string program = ResolveProgram(request.argv[0], request.env);
  if (program.empty()) return ENOENT;

  int in_pipe[2] = {-1, -1}, out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1};
  auto close_all = [&] {
    for (int* p : {in_pipe, out_pipe, err_pipe})
      for (int k = 0; k < 2; ++k)
        if (p[k] >= 0) ::close(p[k]);
  };
  // The pipes are close-on-exec so the parent's ends never reach this or any later child; the dup2
  // actions give the child copies on 0, 1 and 2 without that flag.
  if (request.pipes) {
    if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0 ||
        ::pipe2(err_pipe, O_CLOEXEC) != 0) {
      int e = errno;
      close_all();
      return e;
    }
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (request.pipes) {
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  }
  if (!request.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, request.cwd.c_str());
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  // The program gets stdin/stdout/stderr only: none of the workbench's own
  // sockets and files, whether or not they were opened close-on-exec.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif

  // The child starts with no blocked signals and default SIGPIPE/SIGCHLD
  // handling, whatever this process set up for itself.
  posix_spawnattr_t attr;
  // SIGINT and SIGQUIT are reset too, so a child starts with their default action even where this
  // process ignores or catches them.
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGCHLD);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  // The pointers refer into request's strings, which outlive the call; the const_cast only fits
  // posix_spawn's parameter type.
  std::vector<char*> argv, envp;
  for (const std::string& a : request.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : request.env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  pid_t pid = -1;
  int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    close_all();
    return rc;
  }
  out = Spawned{};
  out.pid = pid;
  // The parent closes the child's ends, so reading stdout or stderr can reach end of file when the
  // child's side closes, and closing stdin_fd gives the child end of file.
  if (request.pipes) {
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    out.stdin_fd = in_pipe[1];
    out.stdout_fd = out_pipe[0];
    out.stderr_fd = err_pipe[0];
  }
  return 0;
}

int WaitForExit(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 0;  // already collected elsewhere
  }
  return ExitCodeOf(status);
}

// Does not block. A waitpid error counts as ended, with code 0.
bool PollExit(pid_t pid, int* code) {
  int status = 0;
  pid_t r = ::waitpid(pid, &status, WNOHANG);
  if (r == 0) return false;
  *code = r < 0 ? 0 : ExitCodeOf(status);
  return true;
}

void ReapLater(pid_t pid) {
  std::lock_guard<std::mutex> lock(g_reap_mutex);
  g_unreaped.push_back(pid);
}

// Drops each pid for which waitpid returns nonzero, meaning the child was collected or cannot be
// waited for; pids of running children stay in the list.
void ReapFinished() {
  std::lock_guard<std::mutex> lock(g_reap_mutex);
  g_unreaped.erase(std::remove_if(g_unreaped.begin(), g_unreaped.end(),
                                  [](pid_t pid) {
                                    int status = 0;
                                    return ::waitpid(pid, &status, WNOHANG) != 0;
                                  }),
                   g_unreaped.end());
}

ExecPipes::ExecPipes(int stdout_fd, int stderr_fd) : fd_{stdout_fd, stderr_fd} {}

ExecPipes::~ExecPipes() {
  CloseOne(0);
  CloseOne(1);
}

// Setting -1 makes later calls do nothing and ends Read's loop for that side.
void ExecPipes::CloseOne(int which) {
  if (fd_[which] >= 0) ::close(fd_[which]);
  fd_[which] = -1;
}

// Bytes already buffered for which are served first. Otherwise the call blocks in poll on both
// open pipes; bytes for the other pipe go to its pending buffer, and bytes for which beyond cap
// are kept. Example: cap 10 and a 25-byte read on stdout returns 10 and keeps 15, which the next
// two calls return as 10 and 5. Returns 0 once which is closed with nothing pending, and -1 when
// poll fails for any reason other than interruption.
long ExecPipes::Read(int which, char* buf, size_t cap) {
  std::string& mine = pending_[which];
  if (!mine.empty()) {
    size_t n = std::min(cap, mine.size());
    mine.copy(buf, n);
    mine.erase(0, n);
    return static_cast<long>(n);
  }
  while (fd_[which] >= 0) {
    pollfd fds[2];
    int count = 0;
    int map[2];
    for (int k = 0; k < 2; ++k) {
      if (fd_[k] < 0) continue;
      fds[count] = {fd_[k], POLLIN, 0};
      map[count++] = k;
    }
    if (::poll(fds, static_cast<nfds_t>(count), -1) < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    for (int i = 0; i < count; ++i) {
      // POLLHUP and POLLERR lead to a read that returns 0 or fails and then closes that side;
      // skipping them would let poll report the same pipe at once on every pass.
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      int k = map[i];
      char chunk[16384];
      ssize_t n = ::read(fd_[k], chunk, sizeof chunk);
      // An interrupted read skips this pipe for this pass, and poll reports it again.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        CloseOne(k);
        continue;
      }
      if (k == which) {
        size_t take = std::min(cap, static_cast<size_t>(n));
        std::copy(chunk, chunk + take, buf);
        pending_[k].append(chunk + take, static_cast<size_t>(n) - take);
        return static_cast<long>(take);
      }
      pending_[k].append(chunk, static_cast<size_t>(n));
    }
  }
  return 0;
}

// Blocks SIGPIPE for this thread only while writing, loops over short writes and restores the
// caller's mask. Any write error other than an interruption ends the call with false.
bool PipeSink::Write(std::string_view bytes) {
  if (fd_ < 0) return false;
  sigset_t pipe_set, old;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_set, &old);
  bool ok = true;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // When the caller already had SIGPIPE blocked, the signal stays pending for the caller, as
      // it would without this function.
      if (errno == EPIPE && !sigismember(&old, SIGPIPE)) {
        // Take the SIGPIPE this write raised before unblocking again.
        timespec zero{0, 0};
        while (sigtimedwait(&pipe_set, nullptr, &zero) < 0 && errno == EINTR) {
        }
      }
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return ok;
}

// An already closed sink counts as success, and the descriptor is forgotten even when close fails.
bool PipeSink::Close() {
  if (fd_ < 0) return true;
  bool ok = ::close(fd_) == 0;
  fd_ = -1;
  return ok;
}

}  // namespace tarvo::vbs::proc
