// "WScript.Shell": Run, Exec, ExpandEnvironmentStrings, Environment and
// CurrentDirectory.
//
// Each shell object keeps its own copy of the process environment, taken when
// it is created: Environment("PROCESS")(name) = value changes that copy, and
// the programs it starts receive it. The process's own environment is never
// changed, so scripts running side by side cannot disturb each other or the
// workbench. CurrentDirectory works the same way: it is the folder the
// object's programs start in.
//
// Commands are never given to a shell unless the script names one; see
// process_runner.h. %NAME% references in a command are expanded word by word
// after it is split, so a value with blanks stays one argument.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vbscript/dispatch.h"
#include "vbscript/object.h"
#include "vbscript/runtime/process_runner.h"

namespace tarvo::vbs::rt {

// "NAME=value" entries; names are looked up exactly first, then without
// regard to case.
class EnvironmentBlock {
 public:
  static std::shared_ptr<EnvironmentBlock> FromProcess();
  std::optional<std::string> Find(std::string_view name) const;
  void Set(std::string_view name, std::string_view value);
  bool Remove(std::string_view name);
  const std::vector<std::string>& entries() const { return entries_; }
  std::string Expand(std::string_view text) const;  // %NAME% references

 private:
  long Index(std::string_view name) const;
  std::vector<std::string> entries_;
};

class ShellObject : public TableObject<ShellObject> {
 public:
  static const DispatchTable<ShellObject>& Table();
  ShellObject();
  std::string_view TypeName() const override { return "IWshShell3"; }

 private:
  bool Start(const std::string& command, bool pipes, proc::Spawned& child, ScriptError& err);
  std::shared_ptr<EnvironmentBlock> env_;
  std::string cwd_;  // empty: the process's current folder
};

class EnvironmentObject : public TableObject<EnvironmentObject> {
 public:
  static const DispatchTable<EnvironmentObject>& Table();
  explicit EnvironmentObject(std::shared_ptr<EnvironmentBlock> env) : env_(std::move(env)) {}
  std::string_view TypeName() const override { return "IWshEnvironment"; }
  bool NewEnum(std::unique_ptr<Enumerator>& out, ScriptError& err) override;

 private:
  std::shared_ptr<EnvironmentBlock> env_;
};

class ExecObject : public TableObject<ExecObject> {
 public:
  static const DispatchTable<ExecObject>& Table();
  explicit ExecObject(const proc::Spawned& child);
  ~ExecObject() override;
  std::string_view TypeName() const override { return "IWshExec"; }

 private:
  bool Finished();
  pid_t pid_;
  bool done_ = false;
  int exit_code_ = 0;
  Variant stdin_, stdout_, stderr_;
};

}  // namespace tarvo::vbs::rt
