// Starting programs for "WScript.Shell" Run and Exec.
//
// A command reaches the program exactly as the script wrote it: the command
// line is split into words here (blanks separate words, double quotes group
// them, "" or \" inside quotes is a literal quote) and the program is started
// directly with posix_spawn. No shell sees the text unless the script asks
// for one: "sh -c ..." is simply a program with its arguments, and the other
// platform's "cmd /c REST" (also "cmd.exe", "/k") is mapped to
// sh -c "REST", REST taken verbatim.
//
// Children started without waiting are reaped later, so that they do not
// linger as zombies.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vbscript/runtime/text_stream.h"

namespace tarvo::vbs::proc {

std::vector<std::string> SplitCommandLine(std::string_view line);
// The argv to run for a script's command (see above); empty for a blank one.
std::vector<std::string> CommandToArgv(std::string_view command);

// The program file for argv[0]: as given when it holds a "/", else the first
// executable match along PATH of `env` ("NAME=value" entries). Empty when
// there is none.
std::string ResolveProgram(const std::string& name, const std::vector<std::string>& env);

struct SpawnRequest {
  std::vector<std::string> argv;
  std::vector<std::string> env;  // "NAME=value"
  std::string cwd;               // empty: the current one
  bool pipes = false;            // stdin/stdout/stderr through pipes (Exec)
};

struct Spawned {
  pid_t pid = -1;
  int stdin_fd = -1;
  int stdout_fd = -1;
  int stderr_fd = -1;
};

// 0 or an errno value (ENOENT when the program is not found).
int Spawn(const SpawnRequest& request, Spawned& out);

// Waits for the child and returns its exit code (128 + signal number when a
// signal ended it).
int WaitForExit(pid_t pid);
// True with *code set when the child has ended; false while it runs.
bool PollExit(pid_t pid, int* code);
// Hands a child that nobody waits for to the reaper.
void ReapLater(pid_t pid);
// Collects any finished children handed to ReapLater.
void ReapFinished();

// stdout and stderr of an Exec'd process. Reading one drains the other into
// memory as well, so that a child that fills its stderr pipe while the script
// reads stdout (or the reverse) never deadlocks.
class ExecPipes {
 public:
  ExecPipes(int stdout_fd, int stderr_fd);
  ~ExecPipes();
  ExecPipes(const ExecPipes&) = delete;
  ExecPipes& operator=(const ExecPipes&) = delete;
  long Read(int which, char* buf, size_t cap);  // which: 0 stdout, 1 stderr
  void CloseOne(int which);

 private:
  int fd_[2];
  std::string pending_[2];
};

// ByteSource over one of the two pipes.
class ExecPipeSource : public ByteSource {
 public:
  ExecPipeSource(std::shared_ptr<ExecPipes> pipes, int which) : pipes_(std::move(pipes)), which_(which) {}
  long Read(char* buf, size_t cap) override { return pipes_->Read(which_, buf, cap); }
  void Close() override { pipes_->CloseOne(which_); }

 private:
  std::shared_ptr<ExecPipes> pipes_;
  int which_;
};

// ByteSink into a child's stdin. A child that has gone away makes writes
// fail with an I/O error instead of killing this process with SIGPIPE.
class PipeSink : public ByteSink {
 public:
  explicit PipeSink(int fd) : fd_(fd) {}
  ~PipeSink() override { Close(); }
  bool Write(std::string_view bytes) override;
  bool Close() override;

 private:
  int fd_;
};

}  // namespace tarvo::vbs::proc
