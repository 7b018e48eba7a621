/*
 * Runs a script text at the console with a WScript object and a host built over the runner's three
 * streams. StandardStreams wraps those streams once as script text-stream objects; ConsoleHost
 * hands them out through StandardStream (so a file-system object it creates sees them), and
 * WScriptObject returns the same objects from StdIn, StdOut and StdErr. ConsoleEnvironment::Impl
 * owns the streams, host and WScript object together. RunConsoleScript compiles, builds that
 * environment, adds WScript as a named object, and runs. WScript.Quit ends the run as a
 * kScriptQuit error and leaves its code in the WScript object, which becomes the exit status.
 */
#include "vbscript/console_host.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <thread>

#include "vbscript/dispatch.h"
#include "vbscript/engine.h"
#include "vbscript/runtime/fso_object.h"
#include "vbscript/runtime/script_args.h"

namespace tarvo::vbs {
namespace {

// The standard streams as scripts see them (WScript.StdIn, StdOut, StdErr
// and FileSystemObject.GetStandardStream): text streams over the runner's
// streams. Output lines end in LF, the convention of this platform's
// consoles and pipes.
struct StandardStreams {
  // Slots are fixed: 0 input, 1 output, 2 error, matching StandardStream(which) and WScript's
  // StdIn, StdOut and StdErr.
  StandardStreams(std::istream& in, std::ostream& out, std::ostream& err)
      : streams{Reading(in), Writing(out), Writing(err)} {}
  static ObjectRef Reading(std::istream& in) {
    return MakeObject<rt::TextStreamObject>(std::make_unique<TextStream>(std::make_unique<IstreamSource>(in)));
  }
  static ObjectRef Writing(std::ostream& out) {
    auto ts = std::make_unique<TextStream>(std::make_unique<OstreamSink>(out));
    // Only the writing streams get an LF line end; the reading stream is left with TextStream's
    // own setting.
    ts->SetLineEnd("\n");
    return MakeObject<rt::TextStreamObject>(std::move(ts));
  }
  ObjectRef streams[3];
};

class ConsoleHost : public Host {
 public:
  ConsoleHost(std::ostream& out, std::istream& in, const StandardStreams& standard)
      : out_(out), in_(in), standard_(standard) {}
  // Any other progid yields an empty reference, so WScript.CreateObject falls through to the
  // global registry. The file-system object gets this host so that GetStandardStream reaches the
  // shared streams.
  ObjectRef CreateObject(const std::string& progid) override {
    // The file-system object of a console run reaches the standard streams.
    if (!EqualsNoCase(progid, "Scripting.FileSystemObject")) return {};
    return MakeObject<rt::FileSystemObject>(this);
  }
  // which indexes the array directly: 0 input, 1 output, 2 error.
  ObjectRef StandardStream(int which) override { return standard_.streams[which]; }
  // Buttons and title are ignored; the prompt is printed and the result is always 1.
  int MsgBox(const std::string& prompt, int, const std::string&) override {
    out_ << prompt << '\n' << std::flush;
    return 1;
  }
  std::optional<std::string> InputBox(const std::string& prompt, const std::string&,
                                      const std::string& def) override {
    out_ << prompt << '\n' << std::flush;
    std::string line;
    // At end of input or on a read failure, the default text is returned.
    if (!std::getline(in_, line)) return def;
    // Drops a trailing CR, so CRLF input gives the same text as LF input.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }

 private:
  std::ostream& out_;
  std::istream& in_;
  const StandardStreams& standard_;
};

// Argument list with zero-based Item as the default member; Count and Length share one lambda and
// accept up to 255 arguments, which they ignore.
class ArgumentsObject : public TableObject<ArgumentsObject> {
 public:
  explicit ArgumentsObject(std::vector<std::string> args) : args_(std::move(args)) {}
  std::string_view TypeName() const override { return "IArguments"; }

  static const DispatchTable<ArgumentsObject>& Table() {
    using A = ArgumentsObject;
    const auto count = [](A& self, Call& c) { return c.Return(Variant::Long(int32_t(self.args_.size()))); };
    static const DispatchTable<A> table{
        {kDefaultMember, "Item", Arity(1), kNoAssignment,
         [](A& self, Call& c) {
           const int32_t i = ToLong(c.args[0], c.err);
           if (c.err) return false;
           // With three arguments, Item(3) or Item(-1) fails with subscript out of range.
           if (i < 0 || size_t(i) >= self.args_.size()) return c.Fail(kErrSubscriptOutOfRange);
           return c.Return(Variant::String(self.args_[size_t(i)]));
         }},
        {1, "Count", Arity(0, 255), kNoAssignment, count},
        {2, "Length", Arity(0, 255), kNoAssignment, count},
    };
    return table;
  }

  bool NewEnum(std::unique_ptr<Enumerator>& out, ScriptError&) override {
    // The enumerator gets its own copy of the strings, so For Each walks them in order.
    std::vector<Variant> items;
    items.reserve(args_.size());
    for (const std::string& a : args_) items.push_back(Variant::String(a));
    out = std::make_unique<rt::VectorEnumerator>(std::move(items));
    return true;
  }

 private:
  std::vector<std::string> args_;
};

class WScriptObject : public TableObject<WScriptObject> {
 public:
  WScriptObject(std::string name, std::string full, std::vector<std::string> args,
                std::ostream& out, const StandardStreams& standard, Host& host)
      : name_(std::move(name)), full_(std::move(full)),
        args_(MakeObject<ArgumentsObject>(std::move(args))), out_(out), standard_(standard), host_(host) {}
  std::string_view TypeName() const override { return "Object"; }

  static const DispatchTable<WScriptObject>& Table() {
    using W = WScriptObject;
    static const DispatchTable<W> table{
        {1, "Echo", Arity(0, 255), kNoAssignment,
         [](W& self, Call& c) {
           // Arguments are joined with single spaces: Echo 1, "a" prints "1 a"; with no arguments
           // an empty line is printed. A conversion error stops before anything is written.
           std::string line;
           for (size_t i = 0; i < c.args.size(); ++i) {
             if (i) line += ' ';
             line += ToString(c.args[i], c.err);
             if (c.err) return false;
           }
           self.out_ << line << '\n' << std::flush;
           return true;
         }},
        // WScript.Arguments(i) indexes the list at once.
        {2, "Arguments", Arity(0, 1), kNoAssignment,
         [](W& self, Call& c) {
           // WScript.Arguments with no index returns the collection itself; with one it forwards
           // to the collection's default member, Item.
           if (c.args.empty()) return c.Return(Variant::FromObject(self.args_));
           return self.args_->Invoke(kDefaultMember, InvokeKind::PropertyGet, c.args, c.result, c.err);
         }},
        {3, "Quit", Arity(0, 1), kNoAssignment,
         [](W& self, Call& c) {
           // A failing conversion of the exit code is discarded rather than reported.
           ScriptError ignored;
           self.exit_code = c.args.empty() ? 0 : ToLong(c.args[0], ignored);
           // Failing with kScriptQuit unwinds the whole run; RunConsoleScript turns that error
           // into exit_code.
           return c.Fail(kScriptQuit, "Quit");
         }},
        {4, "Sleep", Arity(0, 1), kNoAssignment,
         [](W&, Call& c) {
           ScriptError conv;
           const int32_t ms = c.args.empty() ? 0 : ToLong(c.args[0], conv);
           // A negative or unconvertible delay is an invalid call; a valid one blocks the calling
           // thread.
           if (conv || ms < 0) return c.Fail(kErrInvalidCall);
           std::this_thread::sleep_for(std::chrono::milliseconds(ms));
           return true;
         }},
        {5, "ScriptName", Arity(0), kNoAssignment, [](W& self, Call& c) { return c.Return(Variant::String(self.name_)); }},
        {6, "ScriptFullName", Arity(0), kNoAssignment,
         [](W& self, Call& c) { return c.Return(Variant::String(self.full_)); }},
        {7, "StdOut", Arity(0), kNoAssignment,
         [](W& self, Call& c) { return c.Return(Variant::FromObject(self.standard_.streams[1])); }},
        {8, "StdErr", Arity(0), kNoAssignment,
         [](W& self, Call& c) { return c.Return(Variant::FromObject(self.standard_.streams[2])); }},
        {9, "Version", Arity(0), kNoAssignment, [](W&, Call& c) { return c.Return(Variant::String("5.8")); }},
        {10, "Name", Arity(0), kNoAssignment,
         [](W&, Call& c) { return c.Return(Variant::String("Windows Script Host")); }},
        {11, "Interactive", Arity(0), kNoAssignment, [](W&, Call& c) { return c.Return(Variant::Bool(false)); }},
        {12, "CreateObject", Arity(1, 2), kNoAssignment,
         [](W& self, Call& c) {
           const std::string id = c.Str(0);
           if (c.err) return false;
           // The host is asked first, then the global registry; when both give nothing the error
           // carries the requested id.
           ObjectRef o = self.host_.CreateObject(id);
           if (!o) o = ObjectRegistry::Global().Create(id);
           if (!o) {
             c.err = ScriptError::Make(kErrCannotCreateObject, id);
             return false;
           }
           return c.Return(Variant::FromObject(o));
         }},
        {13, "StdIn", Arity(0), kNoAssignment,
         [](W& self, Call& c) { return c.Return(Variant::FromObject(self.standard_.streams[0])); }},
    };
    return table;
  }

  // Read through ConsoleEnvironment::exitCode after the run.
  int32_t exit_code = 0;

 private:
  std::string name_, full_;
  ObjectRef args_;
  std::ostream& out_;
  const StandardStreams& standard_;
  Host& host_;
};

}  // namespace

// Member order matters: standard is built before host and wscript, which both keep references to
// it.
struct ConsoleEnvironment::Impl {
  Impl(const std::string& script_path, std::vector<std::string> args, std::ostream& out, std::ostream& err,
       std::istream& in)
      : standard(in, out, err), host(out, in, standard) {
    const std::filesystem::path p(script_path);
    std::error_code ec;
    // The error_code form keeps a failing absolute() from throwing; the full name is then empty.
    const std::string full = std::filesystem::absolute(p, ec).string();
    // ScriptName gets only the last path component, ScriptFullName the absolute path.
    wscript = MakeObject<WScriptObject>(p.filename().string(), full, std::move(args), out, standard, host);
  }
  StandardStreams standard;
  ConsoleHost host;
  Ref<WScriptObject> wscript;
};

ConsoleEnvironment::ConsoleEnvironment(const std::string& script_path, std::vector<std::string> args,
                                       std::ostream& out, std::ostream& err, std::istream& in)
    : impl_(std::make_unique<Impl>(script_path, std::move(args), out, err, in)) {}
ConsoleEnvironment::~ConsoleEnvironment() = default;
Host& ConsoleEnvironment::host() { return impl_->host; }
ObjectRef ConsoleEnvironment::wscript() const { return impl_->wscript; }
int32_t ConsoleEnvironment::exitCode() const { return impl_->wscript->exit_code; }

int RunConsoleScript(std::string_view text, const std::string& script_path,
                     const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                     std::istream& in) {
  ErrorInfo error;
  auto program = Compile(text, &error);
  // A compile error is written to err and gives status 1 without running anything.
  if (!program) {
    err << error.Format() << '\n';
    return 1;
  }
  // env is declared before script, so it is destroyed after the Instance that uses its host and
  // WScript object.
  ConsoleEnvironment env(script_path, args, out, err, in);
  Instance script(program, &env.host());
  script.AddNamedObject("WScript", env.wscript());
  const bool ok = script.Run(&error);
  out.flush();
  if (ok) return 0;
  // Quit surfaces as a failed run; its error number selects the stored exit code instead of an
  // error message.
  if (error.number == kScriptQuit) return env.exitCode();
  err << error.Format() << '\n';
  return 1;
}

}  // namespace tarvo::vbs
