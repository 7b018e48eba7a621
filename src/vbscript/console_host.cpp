#include "vbscript/console_host.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <thread>

#include "vbscript/engine.h"
#include "vbscript/runtime/fso_object.h"

namespace tarvo::vbs {
namespace {


bool FailWith(ScriptError& err, int n) {
  err = ScriptError::Make(n);
  return false;
}

// The standard streams as scripts see them (WScript.StdIn, StdOut, StdErr
// and FileSystemObject.GetStandardStream): text streams over the runner's
// streams. Output lines end in LF, the convention of this platform's
// consoles and pipes.
struct StandardStreams {
  StandardStreams(std::istream& in, std::ostream& out, std::ostream& err)
      : streams{Reading(in), Writing(out), Writing(err)} {}
  static ObjectRef Reading(std::istream& in) {
    return MakeObject<rt::TextStreamObject>(std::make_unique<TextStream>(std::make_unique<IstreamSource>(in)));
  }
  static ObjectRef Writing(std::ostream& out) {
    auto ts = std::make_unique<TextStream>(std::make_unique<OstreamSink>(out));
    ts->SetLineEnd("\n");
    return MakeObject<rt::TextStreamObject>(std::move(ts));
  }
  ObjectRef streams[3];
};

class ConsoleHost : public Host {
 public:
  ConsoleHost(std::ostream& out, std::istream& in, const StandardStreams& standard)
      : out_(out), in_(in), standard_(standard) {}
  ObjectRef CreateObject(const std::string& progid) override {
    // The file-system object of a console run reaches the standard streams.
    if (!EqualsNoCase(progid, "Scripting.FileSystemObject")) return {};
    return MakeObject<rt::FileSystemObject>([s = &standard_](int which) { return s->streams[which]; });
  }
  int MsgBox(const std::string& prompt, int, const std::string&) override {
    out_ << prompt << '\n' << std::flush;
    return 1;
  }
  std::optional<std::string> InputBox(const std::string& prompt, const std::string&,
                                      const std::string& def) override {
    out_ << prompt << '\n' << std::flush;
    std::string line;
    if (!std::getline(in_, line)) return def;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }

 private:
  std::ostream& out_;
  std::istream& in_;
  const StandardStreams& standard_;
};

class ArgumentsObject : public Object {
 public:
  explicit ArgumentsObject(std::vector<std::string> args) : args_(std::move(args)) {}
  std::string_view TypeName() const override { return "IArguments"; }
  int FindMember(std::string_view name) const override {
    static const MemberTable t{{"Item", 0}, {"Count", 1}, {"Length", 1}};
    return t.Find(name);
  }
  bool Invoke(int id, InvokeKind kind, std::span<Variant> a, Variant& result,
              ScriptError& err) override {
    if (kind == InvokeKind::PropertyLet || kind == InvokeKind::PropertySet) return FailWith(err, kErrNoSuchMember);
    if (id == 1) {
      result = Variant::Long(int32_t(args_.size()));
      return true;
    }
    if (a.size() != 1) return FailWith(err, kErrWrongArgumentCount);
    ScriptError conv;
    int32_t i = ToLong(a[0], conv);
    if (conv) {
      err = conv;
      return false;
    }
    if (i < 0 || size_t(i) >= args_.size()) return FailWith(err, kErrSubscriptOutOfRange);
    result = Variant::String(args_[size_t(i)]);
    return true;
  }
  bool NewEnum(std::unique_ptr<Enumerator>& out, ScriptError&) override {
    struct E : Enumerator {
      const std::vector<std::string>* v;
      size_t i = 0;
      bool Next(Variant& out) override {
        if (i >= v->size()) return false;
        out = Variant::String((*v)[i++]);
        return true;
      }
    };
    auto e = std::make_unique<E>();
    e->v = &args_;
    out = std::move(e);
    return true;
  }

 private:
  std::vector<std::string> args_;
};

class WScriptObject : public Object {
 public:
  WScriptObject(std::string name, std::string full, std::vector<std::string> args,
                std::ostream& out, const StandardStreams& standard, Host& host)
      : name_(std::move(name)), full_(std::move(full)),
        args_(MakeObject<ArgumentsObject>(std::move(args))), out_(out), standard_(standard), host_(host) {}
  std::string_view TypeName() const override { return "Object"; }
  int FindMember(std::string_view name) const override {
    static const MemberTable t{{"Echo", 1},        {"Arguments", 2},   {"Quit", 3},
                                    {"Sleep", 4},       {"ScriptName", 5},  {"ScriptFullName", 6},
                                    {"StdOut", 7},      {"StdErr", 8},      {"Version", 9},
                                    {"Name", 10},       {"Interactive", 11}, {"CreateObject", 12},
                                    {"StdIn", 13}};
    return t.Find(name);
  }
  bool Invoke(int id, InvokeKind kind, std::span<Variant> a, Variant& result,
              ScriptError& err) override {
    ScriptError conv;
    switch (id) {
      case 1: {
        std::string line;
        for (size_t i = 0; i < a.size(); ++i) {
          if (i) line += ' ';
          line += ToString(a[i], conv);
          if (conv) {
            err = conv;
            return false;
          }
        }
        out_ << line << '\n' << std::flush;
        return true;
      }
      case 2:
        if (a.empty()) {
          result = Variant::FromObject(args_);
          return true;
        }
        return args_->Invoke(0, InvokeKind::PropertyGet, a, result, err);
      case 3:
        exit_code = a.empty() ? 0 : ToLong(a[0], conv);
        err.number = kScriptQuit;
        err.description = "Quit";
        return false;
      case 4: {
        int32_t ms = a.empty() ? 0 : ToLong(a[0], conv);
        if (conv || ms < 0) return FailWith(err, kErrInvalidCall);
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return true;
      }
      case 5: result = Variant::String(name_); return true;
      case 6: result = Variant::String(full_); return true;
      case 13: result = Variant::FromObject(standard_.streams[0]); return true;
      case 7: result = Variant::FromObject(standard_.streams[1]); return true;
      case 8: result = Variant::FromObject(standard_.streams[2]); return true;
      case 9: result = Variant::String("5.8"); return true;
      case 10: result = Variant::String("Windows Script Host"); return true;
      case 11: result = Variant::Bool(false); return true;
      case 12: {
        if (a.empty()) return FailWith(err, kErrWrongArgumentCount);
        std::string id_text = ToString(a[0], conv);
        ObjectRef o = host_.CreateObject(id_text);
        if (!o) o = ObjectRegistry::Global().Create(id_text);
        if (!o) {
          err = ScriptError::Make(kErrCannotCreateObject, id_text);
          return false;
        }
        result = Variant::FromObject(o);
        return true;
      }
    }
    (void)kind;
    return FailWith(err, kErrNoSuchMember);
  }
  int32_t exit_code = 0;

 private:
  std::string name_, full_;
  ObjectRef args_;
  std::ostream& out_;
  const StandardStreams& standard_;
  Host& host_;
};

}  // namespace

int RunConsoleScript(std::string_view text, const std::string& script_path,
                     const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                     std::istream& in) {
  std::filesystem::path p(script_path);
  std::error_code ec;
  std::string full = std::filesystem::absolute(p, ec).string();
  ErrorInfo error;
  auto program = Compile(text, &error);
  if (!program) {
    err << error.Format() << '\n';
    return 1;
  }
  const StandardStreams standard(in, out, err);
  ConsoleHost host(out, in, standard);
  Instance script(program, &host);
  auto wscript = MakeObject<WScriptObject>(p.filename().string(), full, args, out, standard, host);
  script.AddNamedObject("WScript", wscript);
  bool ok = script.Run(&error);
  out.flush();
  if (ok) return 0;
  if (error.number == kScriptQuit) return wscript->exit_code;
  err << error.Format() << '\n';
  return 1;
}

}  // namespace tarvo::vbs
