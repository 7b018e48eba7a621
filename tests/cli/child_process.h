// Running a program as a child process for the CLI's contract tests: stdin
// from a file (/dev/null unless one is named), stdout and stderr into files
// the test reads afterwards.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace tarvo::testing {

inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Starts `program` with `args`; returns the child's pid (negative when the
// fork failed). A child that cannot open its files exits 126, one that
// cannot run the program 127.
inline pid_t SpawnWithFiles(const std::string& program, const std::vector<std::string>& args,
                            const std::filesystem::path& outPath, const std::filesystem::path& errPath,
                            const std::filesystem::path& inPath = "/dev/null") {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = ::open(inPath.c_str(), O_RDONLY);
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::execv(cargv[0], cargv.data());
    ::_exit(127);
  }
  return pid;
}

// A child process with its output in files.
class Child {
 public:
  Child(const std::string& program, const std::vector<std::string>& args, const std::filesystem::path& dir, const std::string& tag)
      : out_(dir / (tag + ".out")), err_(dir / (tag + ".err")) {
    pid_ = SpawnWithFiles(program, args, out_, err_);
  }
  ~Child() {
    if (pid_ > 0 && status_ < 0) {
      ::kill(pid_, SIGKILL);
      int w = 0;
      ::waitpid(pid_, &w, 0);
    }
  }
  // The exit status, or -1 when it did not end within the time (then killed).
  int Wait(std::chrono::seconds limit = std::chrono::seconds(60)) {
    if (status_ >= 0 || pid_ <= 0) return status_;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int w = 0;
    while (::waitpid(pid_, &w, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &w, 0);
        status_ = -1;
        pid_ = -1;
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    status_ = WIFEXITED(w) ? WEXITSTATUS(w) : 128 + WTERMSIG(w);
    return status_;
  }
  void Signal(int sig) const { ::kill(pid_, sig); }
  std::string out() const { return ReadFile(out_); }
  std::string err() const { return ReadFile(err_); }
  // Waits until the output matches, for at most ten seconds; the first group.
  std::string WaitFor(const std::regex& pattern, bool fromErr) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::smatch m;
    while (std::chrono::steady_clock::now() < deadline) {
      const std::string text = fromErr ? err() : out();
      if (std::regex_search(text, m, pattern)) return m[1];
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
  }

 private:
  std::filesystem::path out_;
  std::filesystem::path err_;
  pid_t pid_ = -1;
  int status_ = -1;
};

}  // namespace tarvo::testing
