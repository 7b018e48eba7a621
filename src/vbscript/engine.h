// Embedding API of the VBScript-compatible interpreter.
//
//   auto program = vbs::Compile(text, &error);          // once, shareable
//   vbs::Instance script(program, &host);               // one per station
//   script.AddNamedObject("TarvoComm", comm, /*global_members=*/false);
//   script.Run(&error);                                 // global code
//   script.FireEvent("TarvoComm", "OnConnect", {}, &error);
//
// An Instance is single-threaded; different instances of one Program may run
// on different threads. Interrupt() may be called from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "utils/clock.h"
#include "vbscript/object.h"

namespace tarvo::vbs {

struct Program;

// A compile or run-time error as a host reports it.
struct ErrorInfo {
  int32_t number = 0;
  std::string description;
  std::string source;  // "VBScript compilation error", "VBScript runtime error", or Err.Source
  int line = 0;        // 1-based; 0 when unknown
  int column = 0;
  explicit operator bool() const { return number != 0; }
  // "%s\nSrc: %s\nLine:%d Error:%d Scode:%x" as the script host shows it.
  std::string Format() const;
};

// Parses a script once. Null with *error filled on a compile error.
// host_names: names the host will provide (members of global-members objects,
// named objects) so that assigning them does not make a script variable.
std::shared_ptr<const Program> Compile(std::string_view source, ErrorInfo* error,
                                       const std::vector<std::string>& host_names = {});

// What the script may ask of its surroundings.
class Host {
 public:
  virtual ~Host() = default;
  // MsgBox: returns the button pressed (vbOK = 1 ...).
  virtual int MsgBox(const std::string& prompt, int buttons, const std::string& title);
  // InputBox: nullopt when cancelled (the script gets "").
  virtual std::optional<std::string> InputBox(const std::string& prompt, const std::string& title,
                                              const std::string& default_text);
  // GetObject(path, progid): null when it cannot bind (error 429).
  virtual ObjectRef GetObject(const std::string& path, const std::string& progid);
  // CreateObject for ProgIDs of the host; null to fall back on the registry.
  virtual ObjectRef CreateObject(const std::string& progid);
  // False keeps scripts away from the process-wide ProgID registry (the
  // file-system and shell objects): only CreateObject above can make objects.
  virtual bool UseObjectRegistry() const { return true; }
  // The time Now, Date, Time, Timer and Randomize read.
  virtual const Clock& clock() const { return SystemClock(); }
  // Random bits (temporary file names); a fresh generator by default.
  virtual std::uint32_t Random();
  // The standard stream `which` (0 input, 1 output, 2 error) as a text
  // stream object, for FileSystemObject.GetStandardStream; null when the
  // host has none.
  virtual ObjectRef StandardStream(int which);
};

// The host of scripts run without one: no boxes, no objects of its own.
Host& DefaultHost();

class Interp;

class Instance {
 public:
  explicit Instance(std::shared_ptr<const Program> program, Host* host = nullptr);
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  // A named global object: scripts reach it by name, and handlers named
  // "<name>_<event>" receive its events. With global_members its members are
  // also callable without qualification.
  void AddNamedObject(std::string_view name, ObjectRef object, bool global_members = false);

  // Runs the script's global code. False on an unhandled runtime error.
  bool Run(ErrorInfo* error);

  // Calls the procedure "<item>_<event>" when the script has one; a missing
  // handler is no error (returns true). A runtime error ends only this call.
  bool FireEvent(std::string_view item, std::string_view event, std::span<Variant> args,
                 ErrorInfo* error);
  bool HasProcedure(std::string_view name) const;
  // Calls a global procedure by name; error 35 when there is none.
  bool Call(std::string_view name, std::span<Variant> args, Variant* result, ErrorInfo* error);
  // ExecuteGlobal / Eval from the host.
  bool ExecuteGlobal(std::string_view code, ErrorInfo* error);
  bool Eval(std::string_view expr, Variant* result, ErrorInfo* error);
  // Reads a global variable (for tests and hosts).
  std::optional<Variant> GetGlobal(std::string_view name) const;

  // Stops the running script at the next loop turn or call (error 0 with the
  // description "Script interrupted"); safe from any thread. Cleared when the
  // next Run/FireEvent/Call starts.
  void Interrupt();
  // Asks the running script to call the poll hook at its next loop turn or
  // call; safe from any thread. A host whose script may run long (an
  // endless loop in an event handler) asks from a watchdog, and the hook
  // lets the host's own events run, among them the one that interrupts.
  void RequestPoll();
  void SetPollHook(std::function<void()> hook);
  // Aborts after this many loop turns and calls (0 = unlimited).
  void SetStepLimit(uint64_t steps);
  // Deepest nesting of script calls before error 28 (default 400).
  void SetMaxDepth(int depth);

  Interp& impl() { return *impl_; }

 private:
  std::unique_ptr<Interp> impl_;
};

}  // namespace tarvo::vbs
