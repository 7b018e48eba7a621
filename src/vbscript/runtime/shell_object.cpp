#include "vbscript/runtime/shell_object.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "vbscript/runtime/fso_object.h"
#include "vbscript/runtime/script_args.h"

extern char** environ;

namespace tarvo::vbs::rt {

namespace {

enum ShellMember { kRun = 1, kExec, kExpand, kEnvironment, kCurrentDirectory };
const MemberTable kShellMembers{{"Run", kRun}, {"Exec", kExec}, {"ExpandEnvironmentStrings", kExpand},
                                {"Environment", kEnvironment}, {"CurrentDirectory", kCurrentDirectory}};

enum EnvMember { kItem = kDefaultMember, kCount, kLength, kRemove };
const MemberTable kEnvMembers{{"Item", kItem}, {"Count", kCount}, {"Length", kLength}, {"Remove", kRemove}};

enum ExecMember { kStdOut = 1, kStdErr, kStdIn, kStatus, kExitCode, kProcessID, kTerminate };
const MemberTable kExecMembers{{"StdOut", kStdOut},     {"StdErr", kStdErr},       {"StdIn", kStdIn},
                               {"Status", kStatus},     {"ExitCode", kExitCode}, {"ProcessID", kProcessID},
                               {"Terminate", kTerminate}};

// What the other platform reports for a program it cannot start.
constexpr int32_t kErrFileNotFoundHresult = static_cast<int32_t>(0x80070002u);
constexpr int32_t kErrAccessDeniedHresult = static_cast<int32_t>(0x80070005u);

bool NoCaseEqual(std::string_view a, std::string_view b) { return EqualsNoCase(a, b); }

}  // namespace

// ------------------------------------------------------------ EnvironmentBlock
std::shared_ptr<EnvironmentBlock> EnvironmentBlock::FromProcess() {
  auto block = std::make_shared<EnvironmentBlock>();
  for (char** e = environ; e && *e; ++e) block->entries_.emplace_back(*e);
  return block;
}

long EnvironmentBlock::Index(std::string_view name) const {
  if (name.empty()) return -1;
  long loose = -1;
  for (size_t i = 0; i < entries_.size(); ++i) {
    std::string_view e = entries_[i];
    size_t eq = e.find('=');
    std::string_view n = e.substr(0, eq);
    if (n == name) return static_cast<long>(i);
    if (loose < 0 && NoCaseEqual(n, name)) loose = static_cast<long>(i);
  }
  return loose;
}

std::optional<std::string> EnvironmentBlock::Find(std::string_view name) const {
  long i = Index(name);
  if (i < 0) return std::nullopt;
  const std::string& e = entries_[static_cast<size_t>(i)];
  size_t eq = e.find('=');
  return eq == std::string::npos ? std::string() : e.substr(eq + 1);
}

void EnvironmentBlock::Set(std::string_view name, std::string_view value) {
  std::string entry = std::string(name) + "=" + std::string(value);
  long i = Index(name);
  if (i >= 0 && std::string_view(entries_[static_cast<size_t>(i)]).substr(0, name.size()) == name)
    entries_[static_cast<size_t>(i)] = std::move(entry);
  else
    entries_.push_back(std::move(entry));
}

bool EnvironmentBlock::Remove(std::string_view name) {
  long i = Index(name);
  if (i < 0) return false;
  entries_.erase(entries_.begin() + i);
  return true;
}

std::string EnvironmentBlock::Expand(std::string_view text) const {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    size_t open = text.find('%', i);
    if (open == std::string_view::npos) break;
    size_t close = text.find('%', open + 1);
    if (close == std::string_view::npos) break;
    out.append(text, i, open - i);
    std::optional<std::string> value = Find(text.substr(open + 1, close - open - 1));
    if (value) {
      out += *value;
      i = close + 1;
    } else {
      // An unknown name stays as written; its closing "%" may open the next.
      out.push_back('%');
      i = open + 1;
    }
  }
  out.append(text.substr(i));
  return out;
}

// ------------------------------------------------------------ ShellObject
ShellObject::ShellObject() : env_(EnvironmentBlock::FromProcess()) {}

int ShellObject::FindMember(std::string_view name) const { return kShellMembers.Find(name); }

bool ShellObject::Start(const std::string& command, bool pipes, proc::Spawned& child, ScriptError& err) {
  std::vector<std::string> argv = proc::CommandToArgv(command);
  for (std::string& word : argv) word = env_->Expand(word);
  if (argv.empty() || argv[0].empty()) return Fail(err, kErrFileNotFoundHresult, "The system cannot find the file specified.");
  proc::SpawnRequest request{std::move(argv), env_->entries(), cwd_, pipes};
  int rc = proc::Spawn(request, child);
  if (rc == 0) return true;
  if (rc == EACCES || rc == EPERM) return Fail(err, kErrAccessDeniedHresult, "Access is denied.");
  return Fail(err, kErrFileNotFoundHresult, "The system cannot find the file specified.");
}

bool ShellObject::Invoke(int id, InvokeKind kind, std::span<Variant> args, Variant& result,
                         ScriptError& err) {
  switch (id) {
    case kRun: {
      if (!IsGet(kind)) return WrongUse(err);
      if (!ArgCount(args, 1, 3, err)) return false;
      std::string command = ToString(args[0], err);
      if (err) return false;
      (void)LongArg(args, 1, err, 1);  // window style: no windows to arrange here
      bool wait = BoolArg(args, 2, err, false);
      if (err) return false;
      proc::Spawned child;
      if (!Start(command, false, child, err)) return false;
      if (!wait) {
        proc::ReapLater(child.pid);
        result = Variant::Long(0);
        return true;
      }
      result = Variant::Long(proc::WaitForExit(child.pid));
      return true;
    }
    case kExec: {
      if (!IsGet(kind)) return WrongUse(err);
      if (!ArgCount(args, 1, 1, err)) return false;
      std::string command = ToString(args[0], err);
      if (err) return false;
      proc::Spawned child;
      if (!Start(command, true, child, err)) return false;
      result = Variant::FromObject(MakeObject<ExecObject>(child));
      return true;
    }
    case kExpand: {
      if (!IsGet(kind)) return WrongUse(err);
      if (!ArgCount(args, 1, 1, err)) return false;
      std::string text = ToString(args[0], err);
      if (err) return false;
      result = Variant::String(env_->Expand(text));
      return true;
    }
    case kEnvironment: {
      // "PROCESS", "SYSTEM", "USER" and "VOLATILE" all name the one
      // environment that programs started here receive.
      if (!IsGet(kind)) return WrongUse(err);
      if (!ArgCount(args, 0, 1, err)) return false;
      std::string type = StrArg(args, 0, err, "SYSTEM");
      if (err) return false;
      if (!NoCaseEqual(type, "PROCESS") && !NoCaseEqual(type, "SYSTEM") && !NoCaseEqual(type, "USER") &&
          !NoCaseEqual(type, "VOLATILE"))
        return Fail(err, kErrInvalidCall);
      result = Variant::FromObject(MakeObject<EnvironmentObject>(env_));
      return true;
    }
    case kCurrentDirectory: {
      if (IsGet(kind)) {
        if (!ArgCount(args, 0, 0, err)) return false;
        std::error_code ec;
        result = Variant::String(cwd_.empty() ? std::filesystem::current_path(ec).string() : cwd_);
        return true;
      }
      if (!ArgCount(args, 1, 1, err)) return false;
      std::string dir = ToString(args[0], err);
      if (err) return false;
      if (!fs::FolderExists(dir)) return Fail(err, kErrPathNotFound);
      cwd_ = fs::GetAbsolutePathName(dir);
      return true;
    }
    default:
      return Fail(err, kErrNoSuchMember);
  }
}

// ------------------------------------------------------------ EnvironmentObject
int EnvironmentObject::FindMember(std::string_view name) const { return kEnvMembers.Find(name); }

bool EnvironmentObject::Invoke(int id, InvokeKind kind, std::span<Variant> args, Variant& result,
                               ScriptError& err) {
  switch (id) {
    case kItem: {
      if (IsPut(kind)) {
        if (!ArgCount(args, 2, 2, err)) return false;
        std::string name = ToString(args[0], err);
        std::string value = ToString(args[1], err);
        if (err) return false;
        if (name.empty() || name.find('=') != std::string::npos) return Fail(err, kErrInvalidCall);
        env_->Set(name, value);
        return true;
      }
      if (!ArgCount(args, 1, 1, err)) return false;
      std::string name = ToString(args[0], err);
      if (err) return false;
      std::optional<std::string> v = env_->Find(name);
      result = Variant::String(v ? *v : std::string());
      return true;
    }
    case kCount:
    case kLength:
      if (!IsGet(kind)) return WrongUse(err);
      result = Variant::Long(static_cast<int32_t>(env_->entries().size()));
      return true;
    case kRemove: {
      if (!IsGet(kind)) return WrongUse(err);
      if (!ArgCount(args, 1, 1, err)) return false;
      std::string name = ToString(args[0], err);
      if (err) return false;
      env_->Remove(name);
      return true;
    }
    default:
      return Fail(err, kErrNoSuchMember);
  }
}

bool EnvironmentObject::NewEnum(std::unique_ptr<Enumerator>& out, ScriptError&) {
  std::vector<Variant> items;
  for (const std::string& e : env_->entries()) items.push_back(Variant::String(e));
  out = std::make_unique<VectorEnumerator>(std::move(items));
  return true;
}

// ------------------------------------------------------------ ExecObject
ExecObject::ExecObject(const proc::Spawned& child) : pid_(child.pid) {
  auto pipes = std::make_shared<proc::ExecPipes>(child.stdout_fd, child.stderr_fd);
  stdout_ = Variant::FromObject(MakeObject<TextStreamObject>(
      std::make_unique<TextStream>(std::make_unique<proc::ExecPipeSource>(pipes, 0))));
  stderr_ = Variant::FromObject(MakeObject<TextStreamObject>(
      std::make_unique<TextStream>(std::make_unique<proc::ExecPipeSource>(pipes, 1))));
  stdin_ = Variant::FromObject(MakeObject<TextStreamObject>(
      std::make_unique<TextStream>(std::make_unique<proc::PipeSink>(child.stdin_fd))));
}

ExecObject::~ExecObject() {
  if (!Finished()) proc::ReapLater(pid_);
}

bool ExecObject::Finished() {
  if (!done_) done_ = proc::PollExit(pid_, &exit_code_);
  return done_;
}

int ExecObject::FindMember(std::string_view name) const { return kExecMembers.Find(name); }

bool ExecObject::Invoke(int id, InvokeKind kind, std::span<Variant> args, Variant& result,
                        ScriptError& err) {
  if (!IsGet(kind)) return WrongUse(err);
  switch (id) {
    case kStdOut: result = stdout_; return true;
    case kStdErr: result = stderr_; return true;
    case kStdIn: result = stdin_; return true;
    case kStatus: result = Variant::Long(Finished() ? 1 : 0); return true;
    case kExitCode:
      result = Variant::Long(Finished() ? exit_code_ : 0);
      return true;
    case kProcessID: result = Variant::Long(static_cast<int32_t>(pid_)); return true;
    case kTerminate:
      if (!Finished()) ::kill(pid_, SIGTERM);
      return true;
    default:
      return Fail(err, kErrNoSuchMember);
  }
}

}  // namespace tarvo::vbs::rt
