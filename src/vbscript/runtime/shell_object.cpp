/*
 * Implements the shell object and its two helpers around one EnvironmentBlock per shell object,
 * copied from the process environment when the object is made, plus an optional starting folder.
 * Run and Exec split the command, expand %NAME% in each word against that block, and spawn through
 * proc with the block's entries and folder. Environment returns an EnvironmentObject that shares
 * the block through shared_ptr, so its assignments reach later Run, Exec and
 * ExpandEnvironmentStrings calls on the same shell object. Exec wraps the child's three pipes in
 * TextStreamObjects and polls the child for Status and ExitCode; children nobody waits on go to
 * ReapLater.
 */
#include "vbscript/runtime/shell_object.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "vbscript/runtime/fso_object.h"
#include "vbscript/runtime/script_args.h"

// The POSIX process environment array, declared here because unistd.h need not declare it;
// FromProcess copies it once.
extern char** environ;

namespace tarvo::vbs::rt {

namespace {

// What the other platform reports for a program it cannot start.
constexpr int32_t kErrFileNotFoundHresult = static_cast<int32_t>(0x80070002u);
// Start reports EACCES and EPERM from a spawn as the second of these, and any other failure as the
// first, each with a fixed text.
constexpr int32_t kErrAccessDeniedHresult = static_cast<int32_t>(0x80070005u);

}  // namespace

// ------------------------------------------------------------ EnvironmentBlock
std::shared_ptr<EnvironmentBlock> EnvironmentBlock::FromProcess() {
  auto block = std::make_shared<EnvironmentBlock>();
  // Entries are copied as they stand, including any without '='; a null environ leaves the block
  // empty.
  for (char** e = environ; e && *e; ++e) block->entries_.emplace_back(*e);
  return block;
}

// The name of an entry is the text before its first '=', or the whole entry if there is none. An
// exact match returns at once; otherwise the earliest case-insensitive match wins, else -1.
// Example: with entries Path=a and PATH=b, Index("PATH") is 1 and Index("path") is 0. An empty
// name never matches.
long EnvironmentBlock::Index(std::string_view name) const {
  if (name.empty()) return -1;
  long loose = -1;
  for (size_t i = 0; i < entries_.size(); ++i) {
    std::string_view e = entries_[i];
    size_t eq = e.find('=');
    std::string_view n = e.substr(0, eq);
    if (n == name) return static_cast<long>(i);
    if (loose < 0 && EqualsNoCase(n, name)) loose = static_cast<long>(i);
  }
  return loose;
}

std::optional<std::string> EnvironmentBlock::Find(std::string_view name) const {
  long i = Index(name);
  if (i < 0) return std::nullopt;
  const std::string& e = entries_[static_cast<size_t>(i)];
  size_t eq = e.find('=');
  // An entry without '=' gives an empty value, not nullopt.
  return eq == std::string::npos ? std::string() : e.substr(eq + 1);
}

void EnvironmentBlock::Set(std::string_view name, std::string_view value) {
  std::string entry = std::string(name) + "=" + std::string(value);
  long i = Index(name);
  // Replaces only when the entry found starts with name byte for byte; a match found only by
  // ignoring case gets a new entry appended instead, so setting FOO while Foo=1 exists leaves
  // both.
  if (i >= 0 && std::string_view(entries_[static_cast<size_t>(i)]).substr(0, name.size()) == name)
    entries_[static_cast<size_t>(i)] = std::move(entry);
  else
    entries_.push_back(std::move(entry));
}

bool EnvironmentBlock::Remove(std::string_view name) {
  long i = Index(name);
  if (i < 0) return false;
  // Only the one entry Index picks is removed, so an exact name goes before a case-insensitive one
  // and other duplicates stay.
  entries_.erase(entries_.begin() + i);
  return true;
}

// Scans %...% pairs from left to right; values are not rescanned. Example: "%X%%HOME%" with X
// unset and HOME=/h: X is unknown, so "%" is kept and scanning restarts at X; the next pair "%%"
// holds an empty name, which never matches, so "X%" is kept; then "%HOME%" becomes "/h", giving
// "%X%/h".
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
  // Copies what follows the last pair, including a lone % that has no partner.
  out.append(text.substr(i));
  return out;
}

// ------------------------------------------------------------ ShellObject
ShellObject::ShellObject() : env_(EnvironmentBlock::FromProcess()) {}

// Splits before expanding, so an expanded value with blanks stays one word, and a command whose
// first word is empty fails at once as file-not-found. The spawn gets this object's entries and
// cwd_, where empty means the process's folder.
bool ShellObject::Start(const std::string& command, bool pipes, proc::Spawned& child, ScriptError& err) {
  std::vector<std::string> argv = proc::CommandToArgv(command);
  for (std::string& word : argv) word = env_->Expand(word);
  if (argv.empty() || argv[0].empty()) return Fail(err, kErrFileNotFoundHresult, "The system cannot find the file specified.");
  // The pipes flag asks for the child's standard streams, which ExecObject reads through child's
  // descriptors.
  proc::SpawnRequest request{std::move(argv), env_->entries(), cwd_, pipes};
  int rc = proc::Spawn(request, child);
  if (rc == 0) return true;
  if (rc == EACCES || rc == EPERM) return Fail(err, kErrAccessDeniedHresult, "Access is denied.");
  return Fail(err, kErrFileNotFoundHresult, "The system cannot find the file specified.");
}

const DispatchTable<ShellObject>& ShellObject::Table() {
  using S = ShellObject;
  static const DispatchTable<S> table{
      {1, "Run", Arity(1, 3), kNoAssignment,
       [](S& self, Call& c) {
         const std::string command = c.Str(0);
         (void)c.Long(1, 1);  // window style: no windows to arrange here
         const bool wait = c.Bool(2, false);
         // A conversion error from any of the three arguments is checked once, after all are read.
         if (c.err) return false;
         proc::Spawned child;
         if (!self.Start(command, false, child, c.err)) return false;
         // With wait, Run blocks until the child exits and returns its exit code; otherwise the
         // child goes to ReapLater and Run returns 0 at once.
         if (wait) return c.Return(Variant::Long(proc::WaitForExit(child.pid)));
         proc::ReapLater(child.pid);
         return c.Return(Variant::Long(0));
       }},
      {2, "Exec", Arity(1), kNoAssignment,
       [](S& self, Call& c) {
         const std::string command = c.Str(0);
         if (c.err) return false;
         proc::Spawned child;
         if (!self.Start(command, true, child, c.err)) return false;
         return c.Return(Variant::FromObject(MakeObject<ExecObject>(child)));
       }},
      {3, "ExpandEnvironmentStrings", Arity(1), kNoAssignment,
       [](S& self, Call& c) {
         const std::string text = c.Str(0);
         // The && returns false without a value when reading the argument failed.
         return !c.err && c.Return(Variant::String(self.env_->Expand(text)));
       }},
      // "PROCESS", "SYSTEM", "USER" and "VOLATILE" all name the one
      // environment that programs started here receive.
      {4, "Environment", Arity(0, 1), kNoAssignment,
       [](S& self, Call& c) {
         // The type defaults to SYSTEM and is compared ignoring case; every accepted type gives a
         // new EnvironmentObject sharing env_, and any other string is an invalid call.
         const std::string type = c.Str(0, "SYSTEM");
         if (c.err) return false;
         for (const char* known : {"PROCESS", "SYSTEM", "USER", "VOLATILE"})
           if (EqualsNoCase(type, known)) return c.Return(Variant::FromObject(MakeObject<EnvironmentObject>(self.env_)));
         return c.Fail(kErrInvalidCall);
       }},
      {5, "CurrentDirectory", Arity(0), Arity(1),
       [](S& self, Call& c) {
         if (!c.assigning()) {
           std::error_code ec;
           // When current_path fails, ec is set and the result is an empty string, not an error.
           return c.Return(Variant::String(self.cwd_.empty() ? std::filesystem::current_path(ec).string() : self.cwd_));
         }
         const std::string dir = ToString(c.value(), c.err);
         if (c.err) return false;
         // Assigning needs an existing folder, and the stored value goes through NativePath and
         // GetAbsolutePathName.
         if (!fs::FolderExists(dir)) return c.Fail(kErrPathNotFound);
         self.cwd_ = fs::GetAbsolutePathName(fs::NativePath(dir));
         return true;
       }},
  };
  return table;
}

// ------------------------------------------------------------ EnvironmentObject
const DispatchTable<EnvironmentObject>& EnvironmentObject::Table() {
  using E = EnvironmentObject;
  // Count and Length share this handler, which gives the number of entries in the shared block,
  // including any without '='; both take and ignore up to 255 arguments.
  const auto count = [](E& self, Call& c) {
    return c.Return(Variant::Long(static_cast<int32_t>(self.env_->entries().size())));
  };
  static const DispatchTable<E> table{
      {kDefaultMember, "Item", Arity(1), Arity(2),
       [](E& self, Call& c) {
         // Reading a missing name gives an empty string, not an error. Assigning rejects an empty
         // name or one containing '=', since an entry's name ends at its first '='; that check
         // follows the value's conversion.
         const std::string name = c.Str(0);
         if (!c.assigning()) {
           if (c.err) return false;
           const std::optional<std::string> v = self.env_->Find(name);
           return c.Return(Variant::String(v ? *v : std::string()));
         }
         const std::string value = ToString(c.value(), c.err);
         if (c.err) return false;
         if (name.empty() || name.find('=') != std::string::npos) return c.Fail(kErrInvalidCall);
         self.env_->Set(name, value);
         return true;
       }},
      {1, "Count", Arity(0, 255), kNoAssignment, count},
      {2, "Length", Arity(0, 255), kNoAssignment, count},
      {3, "Remove", Arity(1), kNoAssignment,
       [](E& self, Call& c) {
         const std::string name = c.Str(0);
         if (c.err) return false;
         // A name that is not there is not an error.
         self.env_->Remove(name);
         return true;
       }},
  };
  return table;
}

// For Each yields the raw NAME=value strings as they were when the loop started.
bool EnvironmentObject::NewEnum(std::unique_ptr<Enumerator>& out, ScriptError&) {
  std::vector<Variant> items;
  for (const std::string& e : env_->entries()) items.push_back(Variant::String(e));
  out = std::make_unique<VectorEnumerator>(std::move(items));
  return true;
}

// ------------------------------------------------------------ ExecObject
ExecObject::ExecObject(const proc::Spawned& child) : pid_(child.pid) {
  // StdOut and StdErr share one ExecPipes holder, with source 0 for stdout and 1 for stderr. Each
  // stream object is made once here, so repeated StdOut reads return the same stream and keep its
  // read position.
  auto pipes = std::make_shared<proc::ExecPipes>(child.stdout_fd, child.stderr_fd);
  stdout_ = Variant::FromObject(MakeObject<TextStreamObject>(
      std::make_unique<TextStream>(std::make_unique<proc::ExecPipeSource>(pipes, 0))));
  stderr_ = Variant::FromObject(MakeObject<TextStreamObject>(
      std::make_unique<TextStream>(std::make_unique<proc::ExecPipeSource>(pipes, 1))));
  // Lines written to a program end in LF, as this platform's programs read them.
  auto in = std::make_unique<TextStream>(std::make_unique<proc::PipeSink>(child.stdin_fd));
  in->SetLineEnd("\n");
  stdin_ = Variant::FromObject(MakeObject<TextStreamObject>(std::move(in)));
}

ExecObject::~ExecObject() {
  // A child not yet seen to exit goes to ReapLater, so it is still collected after this object is
  // gone.
  if (!Finished()) proc::ReapLater(pid_);
}

bool ExecObject::Finished() {
  // Once PollExit reports an exit, done_ stays true and exit_code_ is kept, so later calls never
  // poll again.
  if (!done_) done_ = proc::PollExit(pid_, &exit_code_);
  return done_;
}

const DispatchTable<ExecObject>& ExecObject::Table() {
  using X = ExecObject;
  // Every property takes and ignores up to 255 arguments. Status is 1 once the child has exited,
  // else 0, and ExitCode stays 0 until then.
  static const DispatchTable<X> table{
      {1, "StdOut", Arity(0, 255), kNoAssignment, [](X& self, Call& c) { return c.Return(self.stdout_); }},
      {2, "StdErr", Arity(0, 255), kNoAssignment, [](X& self, Call& c) { return c.Return(self.stderr_); }},
      {3, "StdIn", Arity(0, 255), kNoAssignment, [](X& self, Call& c) { return c.Return(self.stdin_); }},
      {4, "Status", Arity(0, 255), kNoAssignment,
       [](X& self, Call& c) { return c.Return(Variant::Long(self.Finished() ? 1 : 0)); }},
      {5, "ExitCode", Arity(0, 255), kNoAssignment,
       [](X& self, Call& c) { return c.Return(Variant::Long(self.Finished() ? self.exit_code_ : 0)); }},
      {6, "ProcessID", Arity(0, 255), kNoAssignment,
       [](X& self, Call& c) { return c.Return(Variant::Long(static_cast<int32_t>(self.pid_))); }},
      {7, "Terminate", Arity(0, 255), kNoAssignment,
       [](X& self, Call&) {
         // SIGTERM is sent only while no exit has been seen, and Terminate does not wait; a later
         // Status call sees the end.
         if (!self.Finished()) ::kill(self.pid_, SIGTERM);
         return true;
       }},
  };
  return table;
}

}  // namespace tarvo::vbs::rt
