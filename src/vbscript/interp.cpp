/*
 * Runs compiled VBScript programs by walking their statement and expression trees. Each public
 * entry (Run, FireEvent, CallByName, ExecuteGlobalApi, EvalApi) binds this interpreter to the
 * thread through InterpScope and runs under Guarded, which turns a thrown VbsError (script error)
 * or VbsAbort (interrupt, step limit, quit) into an ErrorInfo. Statements flow through ExecBlock
 * and ExecStmt; each procedure call gets a Frame whose slots point at its own locals, or at the
 * caller's variables for ByRef arguments. Many fast paths read Integer/Long locals and constants
 * in place before falling back to Eval and BinaryOp. Script class objects (ClassInstance) dispatch
 * their members back through InvokeMember.
 */
#include "vbscript/interp.h"

#include <random>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "vbscript/convert.h"

namespace tarvo::vbs {

namespace {
// The interpreter running on this thread. Throw reads its current line from it, and InterpScope
// sets and restores it around each API entry, so an instance run from inside another one's handler
// on the same thread hands the outer one back when it returns.
thread_local Interp* t_interp = nullptr;
// Procedures with at most this many locals keep them in a buffer on the C++ stack (CallProc);
// larger ones get heap arrays (CallProcLarge).
constexpr int kSmallFrame = 12;
// Source given to a runtime error that carries none of its own (Finish, SetErr, Abort).
constexpr const char* kRuntimeSource = "VBScript runtime error";

// Integer and Long operands: the result type VBScript gives (Integer while
// both are Integer and it fits, then Long, then Double).
[[gnu::always_inline]] inline Variant IntResult2(int64_t r, bool both_int) {
  // Example: Integer 30000 + Integer 30000 is 60000, past 32767, so the result is Long; Long
  // 2000000000 + Long 2000000000 does not fit 32 bits, so it becomes Double. The int64_t argument
  // holds any sum or product of two 32-bit values, so the range tests see the exact result.
  if (both_int && r >= -32768 && r <= 32767) return Variant::Integer(int16_t(r));
  if (r >= INT32_MIN && r <= INT32_MAX) return Variant::Long(int32_t(r));
  return Variant::Double(double(r));
}
// The same typing rule as IntResult2, written into an existing Variant instead of building a
// temporary.
[[gnu::always_inline]] inline void SetIntResult(Variant& dst, int64_t r, bool both_int) {
  if (both_int && r >= -32768 && r <= 32767) dst.SetInteger(int16_t(r));
  else if (r >= INT32_MIN && r <= INT32_MAX) dst.SetLong(int32_t(r));
  else dst.SetDouble(double(r));
}
[[gnu::always_inline]] inline void SetIntArith(Op op, const Variant& a, const Variant& b,
                                               Variant& dst) {
  // Both operands are widened to 64 bits before the operation; the largest product of two 32-bit
  // values is under 2^62, so nothing wraps before SetIntResult picks the type.
  int64_t x = a.RawInt(), y = b.RawInt();
  // Integer mixed with Long gives at least Long, as VBScript does.
  bool both_int = a.type() == VT::Integer && b.type() == VT::Integer;
  // Callers pass only operators up to Op::Mul; any operator other than Add and Sub is computed as
  // a product.
  SetIntResult(dst, op == Op::Add ? x + y : op == Op::Sub ? x - y : x * y, both_int);
}
[[gnu::always_inline]] inline bool IsIntType(VT t) {
  // Byte counts as integral here (For bounds), while BothIntLong below accepts only Integer and
  // Long.
  return t == VT::Integer || t == VT::Long || t == VT::Byte;
}
[[gnu::always_inline]] inline bool BothIntLong(const Variant& a, const Variant& b) {
  // The test below relies on Long coming right after Integer in VT.
  static_assert(uint8_t(VT::Long) == uint8_t(VT::Integer) + 1);
  // One unsigned subtraction per operand: Integer gives 0 and Long 1, while every other type,
  // including those below Integer which wrap around to large values, gives 2 or more.
  return uint8_t(uint8_t(a.type()) - uint8_t(VT::Integer)) <= 1 &&
         uint8_t(uint8_t(b.type()) - uint8_t(VT::Integer)) <= 1;
}
// Comparison of two Integer/Long values; -1 when op is not a comparison.
[[gnu::always_inline]] inline int IntCompare(Op op, int64_t x, int64_t y) {
  // Returns 1 or 0 for a comparison; the -1 default tells callers to take their general path,
  // since Add/Sub/Mul and other operators are not comparisons.
  switch (op) {
    case Op::Eq: return x == y;
    case Op::Ne: return x != y;
    case Op::Lt: return x < y;
    case Op::Gt: return x > y;
    case Op::Le: return x <= y;
    case Op::Ge: return x >= y;
    default: return -1;
  }
}
}  // namespace

// A kScriptQuit error is thrown as a VbsAbort rather than a VbsError; ExecBlock's On Error Resume
// Next handler catches only VbsError, so a quit ends the whole run instead of being skipped like
// an ordinary error.
[[noreturn]] void Throw(ScriptError err) {
  if (err.number == kScriptQuit) {
    VbsAbort a;
    a.info.number = kScriptQuit;
    a.info.description = err.description;
    a.info.line = t_interp ? t_interp->cur_line() : 0;
    throw a;
  }
  VbsError e;
  e.err = std::move(err);
  // The line is taken at the throw, from the statement the interpreter is on; 0 when no
  // interpreter is bound to this thread.
  e.line = t_interp ? t_interp->cur_line() : 0;
  throw e;
}

// Builds the error from the number and the detail text through ScriptError::Make, then throws it
// as above.
[[noreturn]] void Throw(int number, std::string detail) { Throw(ScriptError::Make(number, std::move(detail))); }

std::string ErrorInfo::Format() const {
  char buf[64];
  bool plain = number >= 0 && number <= 0xFFFF;
  std::snprintf(buf, sizeof buf, "\nLine:%d Error:%d Scode:%x", line, int(number),
                plain ? (0x800A0000u | unsigned(number)) : unsigned(number));
  return description + "\nSrc: " + source + buf;
}

// ------------------------------------------------------------------ host defaults
int Host::MsgBox(const std::string& prompt, int, const std::string&) {
  // The default host has no dialog: the prompt goes to standard output on a line of its own and
  // the result is 1, as if OK were pressed.
  std::fwrite(prompt.data(), 1, prompt.size(), stdout);
  std::fputc('\n', stdout);
  return 1;
}
std::optional<std::string> Host::InputBox(const std::string&, const std::string&,
                                          const std::string& default_text) {
  // Never cancels: the script gets the default text, as if the user accepted it unchanged.
  return default_text;
}
ObjectRef Host::GetObject(const std::string&, const std::string&) { return nullptr; }
ObjectRef Host::CreateObject(const std::string&) { return nullptr; }
std::uint32_t Host::Random() {
  // One generator per thread, seeded once from random_device on first use, so instances on
  // different threads never share its state.
  static thread_local std::mt19937 gen{std::random_device{}()};
  return static_cast<std::uint32_t>(gen());
}
ObjectRef Host::StandardStream(int) { return nullptr; }

Host& DefaultHost() {
  // Created on first use and shared by every Instance built without a host.
  static Host h;
  return h;
}

// ------------------------------------------------------------------ class instances
ClassInstance::ClassInstance(Interp* in, const ClassDef* c) : cls(c), interp(in) {
  // One Empty variant per field the class declares; NewObject fills array fields afterwards.
  fields.resize(c->field_names.size());
}

std::string_view ClassInstance::TypeName() const { return cls->name; }

int ClassInstance::FindMember(std::string_view name) const {
  auto it = cls->member_index.find(FoldCase(name));
  // Private members are hidden from callers outside the script, who see kNoMember just as for an
  // unknown name.
  if (it == cls->member_index.end() || !cls->members[it->second].is_public) return kNoMember;
  // Ids are the member index plus one; Invoke undoes the shift with id - 1 and handles
  // kDefaultMember separately.
  return it->second + 1;
}

bool ClassInstance::Invoke(int id, InvokeKind kind, std::span<Variant> args, Variant& result,
                           ScriptError& err) {
  // alive is a flag shared with the interpreter, which clears it in its destructor; an object kept
  // by the host after its interpreter is gone answers 438 instead of running script code.
  if (!interp || !alive || !*alive) {
    err = ScriptError::Make(kErrNoSuchMember);
    return false;
  }
  // Example: id 3 selects member 2; kDefaultMember selects the class's default member, and a class
  // without one fails the range check below with 438.
  int member = id == kDefaultMember ? cls->default_member : id - 1;
  if (member < 0 || member >= int(cls->members.size())) {
    err = ScriptError::Make(kErrNoSuchMember);
    return false;
  }
  try {
    // InvokeMember reports script errors by throwing; here they become a false return with err
    // filled, as native callers of Object::Invoke expect. A VbsAbort is not caught and still
    // unwinds to the running API call.
    return interp->InvokeMember(*this, member, kind, args, result, false);
  } catch (VbsError& e) {
    err = e.err;
    return false;
  }
}

void ClassInstance::LastRelease() const {
  // Class_Terminate runs at most once: terminated_ is set first, so the Release at the end, which
  // comes back here, takes the delete branch.
  if (!terminated_ && cls->term && interp && alive && *alive) {
    terminated_ = true;
    ResurrectForFinalizer();
    auto* self = const_cast<ClassInstance*>(this);
    // A last release can happen in the middle of any statement (a variable overwritten, a frame
    // unwound), so the running frame and line are saved and put back after the handler.
    Frame* saved_frame = interp->frame_;
    int saved_line = interp->cur_line_;
    try {
      // Runs the terminate procedure with this object as Me and no arguments; any error or abort
      // it raises is dropped below.
      interp->CallProcValues(*cls->term, self, {});
    } catch (VbsError&) {
      // errors in Class_Terminate are dropped, as the caller has moved on
    } catch (VbsAbort&) {
    }
    interp->SetFrame(saved_frame);
    interp->cur_line_ = saved_line;
    Release();
    return;
  }
  // No terminate handler, already terminated, or the interpreter is gone: the object is freed
  // without running script code.
  delete this;
}

// ------------------------------------------------------------------ Interp
Interp::Interp(std::shared_ptr<const Program> program, Host* host)
    : prog_(std::move(program)), host_(host ? host : &DefaultHost()) {
  // Without a host the process-wide DefaultHost is used, so host_ is never null.
  main = prog_.get();
  option_explicit = prog_->option_explicit;
  globals_.resize(prog_->global_names.size());
  // Top-level With blocks keep their objects in global_with_, which outlives any one statement and
  // is cleared in the destructor.
  global_frame_.with = &global_with_;
  err_obj_ = MakeErrObject(this);
}

Interp::~Interp() {
  // Class_Terminate of objects still held runs while the interpreter exists.
  Interp* saved = t_interp;
  // Clearing the globals can drop the last reference to script objects and run their
  // Class_Terminate; t_interp points here meanwhile so errors raised there get this interpreter's
  // line.
  t_interp = this;
  try {
    // Variables are emptied while the interpreter is still whole, so the terminate handlers they
    // trigger can run; any exception is swallowed because a destructor must not throw.
    for (auto& g : globals_) g.Clear();
    for (auto& g : extra_globals_) g.Clear();
    global_with_.clear();
  } catch (...) {
  }
  *alive_ = false;
  t_interp = saved;
}

int Interp::FindGlobal(const std::string& folded, const std::string& name, bool create) {
  // Only run-time globals are searched; compiled ones already have fixed slots in globals_.
  auto it = extra_global_index_.find(folded);
  if (it != extra_global_index_.end()) return it->second;
  if (!create) return -1;
  // Run-time slots are numbered after the compiled globals. Example: with 5 compiled globals the
  // first new variable gets slot 5 and lives in extra_globals_[0], so every user subtracts
  // globals_.size().
  int slot = int(globals_.size() + extra_globals_.size());
  extra_globals_.emplace_back();
  extra_global_index_[folded] = slot;
  (void)name;
  return slot;
}

const Proc* Interp::FindProc(const std::string& folded) {
  // Only procedures added by Execute or ExecuteGlobal fragments are here; names from the compiled
  // program are resolved when it is compiled.
  auto it = extra_procs_.find(folded);
  return it == extra_procs_.end() ? nullptr : it->second;
}

const ClassDef* Interp::FindClass(const std::string& folded) {
  // Classes from fragments only, as for FindProc; New on a class of the compiled program finds it
  // through Expr::cls.
  auto it = extra_classes_.find(folded);
  return it == extra_classes_.end() ? nullptr : it->second;
}

const Proc* Interp::FindAnyProc(const std::string& folded) const {
  // The compiled program is searched first, so a fragment procedure of the same name is only
  // reached when the program has none.
  auto it = prog_->proc_map.find(folded);
  if (it != prog_->proc_map.end()) return it->second;
  auto e = extra_procs_.find(folded);
  return e == extra_procs_.end() ? nullptr : e->second;
}

void Interp::AddNamedObject(std::string_view name, ObjectRef object, bool global_members) {
  // Lookup is by folded name and keeps only the last object for a name, while named_list_ keeps
  // the original spelling and every addition in order.
  named_[FoldCase(name)] = object;
  named_list_.emplace_back(std::string(name), object);
  if (global_members) global_members_.push_back(object);
}

void Interp::HandleSignals() {
  // fetch_and clears the poll bit and returns the bits as they were, so each request runs the hook
  // once; a request made while the hook runs sets the bit again and is seen next time.
  if (signals.fetch_and(static_cast<uint8_t>(~kPoll)) & kPoll) {
    if (poll_hook) poll_hook();
  }
  // Checked after the hook, so an interrupt that the hook's own events raise stops the script at
  // once.
  if (signals.load() & kInterrupt) Abort();
}

void Interp::Abort() {
  VbsAbort a;
  a.info.number = 0;
  // Number 0 for both causes; Finish turns it into -1 for the host. The interrupt bit decides the
  // text, any other abort from here being the step limit.
  a.info.description = (signals.load() & kInterrupt) ? "Script interrupted" : "Script step limit reached";
  a.info.source = kRuntimeSource;
  a.info.line = cur_line_;
  throw a;
}

void Interp::Enter() {
  // Only the outermost entry clears the interrupt and the step count; an event fired from a native
  // handler while the script is already running keeps them, so an interrupt still reaches the
  // outer run.
  if (depth_ == 0) {
    signals.fetch_and(static_cast<uint8_t>(~kInterrupt));
    steps_ = 0;
  }
}

bool Interp::Finish(const VbsError* e, const VbsAbort* a, ErrorInfo* error) {
  if (a) {
    // An abort is copied to the host as it is and leaves the script's error state untouched.
    if (error) *error = a->info;
    if (error && error->number == 0) error->number = -1;  // non-zero: a failure the host sees
    return false;
  }
  if (e) {
    // A runtime error also becomes the interpreter's current error state, with the default source
    // when it has none.
    err_state_ = e->err;
    if (err_state_.source.empty()) err_state_.source = kRuntimeSource;
    if (error) {
      error->number = e->err.number;
      error->description = e->err.description;
      error->source = e->err.source.empty() ? kRuntimeSource : e->err.source;
      error->line = e->line;
      error->column = 0;
    }
    return false;
  }
  return true;
}

namespace {
struct InterpScope {
  Interp* saved;
  // Binds this interpreter to the thread for one API call and restores the previous binding on
  // every exit, exceptions included.
  explicit InterpScope(Interp* i) : saved(t_interp) { t_interp = i; }
  ~InterpScope() { t_interp = saved; }
};
}  // namespace

template <typename Body>
bool Interp::Guarded(ErrorInfo* error, Body&& body) {
  // Enter runs before anything else, so the step count and interrupt are fresh for an outermost
  // call.
  Enter();
  Frame* const saved = frame_;
  const int savedDepth = depth_;
  try {
    body();
  } catch (VbsError& e) {
    // An error may leave frame_ and depth_ pointing into frames of calls that unwound, so both are
    // restored to the values at entry before Finish reports it.
    SetFrame(saved);
    depth_ = savedDepth;
    return Finish(&e, nullptr, error);
  } catch (VbsAbort& a) {
    SetFrame(saved);
    depth_ = savedDepth;
    return Finish(nullptr, &a, error);
  }
  // On success the calls inside have balanced depth_ themselves; only the frame is reset.
  SetFrame(saved);
  return true;
}

bool Interp::Run(ErrorInfo* error) {
  InterpScope scope(this);
  const bool ok = Guarded(error, [&] {
    SetFrame(&global_frame_);
    // Global code runs in the global frame, where EK::Global slots and the shared With stack are
    // reached.
    ExecBlock(prog_->code);
  });
  // On Error Resume Next set by global code ends with it, so a later ExecuteGlobal or Eval in the
  // global frame starts without it.
  global_frame_.resume_next = false;
  return ok;
}

bool Interp::FireEvent(std::string_view item, std::string_view event, std::span<Variant> args,
                       ErrorInfo* error) {
  // The handler name is folded "item_event": ("TarvoComm", "OnConnect") looks for
  // "tarvocomm_onconnect" in the program and then in fragments.
  std::string name = FoldCase(item);
  name += '_';
  name += FoldCase(event);
  const Proc* p = FindAnyProc(name);
  // No handler is no error, and nothing is bound to the thread.
  if (!p) return true;
  InterpScope scope(this);
  // Arguments are passed as values: a ByRef parameter binds to the element of args itself, so the
  // host sees what the handler assigns to it.
  return Guarded(error, [&] { CallProcValues(*p, nullptr, args); });
}

bool Interp::CallByName(std::string_view name, std::span<Variant> args, Variant* result,
                        ErrorInfo* error) {
  const Proc* p = FindAnyProc(FoldCase(name));
  InterpScope scope(this);
  // A missing procedure is reported through Finish like a runtime error (35 with the name as
  // detail), so it also becomes the script's error state.
  if (!p) {
    VbsError e;
    e.err = ScriptError::Make(kErrProcedureNotDefined, std::string(name));
    return Finish(&e, nullptr, error);
  }
  return Guarded(error, [&] {
    Variant r = CallProcValues(*p, nullptr, args);
    if (result) *result = std::move(r);
  });
}

bool Interp::ExecuteGlobalApi(std::string_view code, ErrorInfo* error) {
  InterpScope scope(this);
  // Runs the text at global scope whatever frame is current (ExecuteText switches to the global
  // frame).
  return Guarded(error, [&] { ExecuteText(code, true); });
}

bool Interp::EvalApi(std::string_view code, Variant* result, ErrorInfo* error) {
  InterpScope scope(this);
  return Guarded(error, [&] {
    // Host evaluations always see global scope; Guarded puts the previous frame back afterwards.
    SetFrame(&global_frame_);
    Variant r = EvalText(code);
    if (result) *result = std::move(r);
  });
}

std::optional<Variant> Interp::GetGlobal(std::string_view name) const {
  std::string key = FoldCase(name);
  auto it = prog_->global_index.find(key);
  // Compiled globals first, then those made at run time; the value is returned as a copy.
  if (it != prog_->global_index.end()) return globals_[it->second];
  auto e = extra_global_index_.find(key);
  if (e != extra_global_index_.end()) return extra_globals_[e->second - globals_.size()];
  return std::nullopt;
}

// ------------------------------------------------------------------ fragments
namespace {
[[noreturn]] void ThrowCompile(const CompileError& ce) {
  // A compile error in Execute, ExecuteGlobal or Eval text becomes a runtime error thrown at the
  // calling statement's line, so On Error Resume Next can skip it.
  ScriptError e = ce.error;
  Throw(std::move(e));
}
}  // namespace

void Interp::ExecuteText(std::string_view code, bool global) {
  Frame* f = frame_;
  // proc and cls tell the fragment compiler its scope: Execute text sees the current procedure's
  // variables and class, ExecuteGlobal text sees only global scope.
  proc = global ? nullptr : f->proc;
  cls = global ? nullptr : (f->me ? f->me->cls : nullptr);
  CompileError ce;
  auto frag = CompileScript(code, global ? FragmentKind::ExecuteGlobal : FragmentKind::Execute,
                            this, ce);
  // Cleared right after compiling so a later compile does not inherit this scope.
  proc = nullptr;
  cls = nullptr;
  if (!frag) ThrowCompile(ce);
  // A fragment's procedures and classes replace earlier fragment definitions of the same name;
  // FindAnyProc still prefers the compiled program's.
  for (auto& [k, p] : frag->proc_map) extra_procs_[k] = p;
  for (auto& [k, c] : frag->class_map) extra_classes_[k] = c;
  for (auto& [k, v] : frag->consts) {
    // Fragment constants become run-time globals, created when new and overwritten when they
    // already exist.
    int slot = FindGlobal(k, k, true);
    extra_globals_[slot - globals_.size()] = v;
  }
  // Fragments are kept for the life of the interpreter, as their procedures, classes and strings
  // stay in use after the text has run.
  fragments_.push_back(frag);
  Frame* saved = frame_;
  if (global) SetFrame(&global_frame_);
  // The frame's On Error state is saved and restored around the fragment, so an On Error statement
  // in the text does not carry over to the code after Execute.
  bool saved_resume = frame_->resume_next;
  try {
    ExecBlock(frag->code);
  } catch (...) {
    frame_->resume_next = saved_resume;
    SetFrame(saved);
    throw;
  }
  frame_->resume_next = saved_resume;
  SetFrame(saved);
}

Variant Interp::EvalText(std::string_view code) {
  Frame* f = frame_;
  proc = f->proc;
  cls = f->me ? f->me->cls : nullptr;
  CompileError ce;
  // Compiled as an expression in the current procedure's and class's scope.
  auto frag = CompileScript(code, FragmentKind::Eval, this, ce);
  proc = nullptr;
  cls = nullptr;
  if (!frag) ThrowCompile(ce);
  fragments_.push_back(frag);  // kept: the result may refer to its strings
  // The Eval fragment's one statement carries the expression in value.
  return Eval(*frag->code.front()->value);
}

// ------------------------------------------------------------------ statements
void Interp::SetErr(const VbsError& e) {
  // Records an error skipped under On Error Resume Next without throwing, with the default source
  // when it has none.
  err_state_ = e.err;
  if (err_state_.source.empty()) err_state_.source = kRuntimeSource;
}

// e is a + b, a - b or a * b whose operands are Integer/Long local variables
// or constants: a and b point at them.
[[gnu::always_inline]] inline bool Interp::IntOperands(const Expr& e, const Variant*& a,
                                                       const Variant*& b) {
  // Only Add, Sub and Mul (the operators up to Op::Mul) on locals or constants; a function's
  // result variable (EK::Result) does not qualify here.
  if (e.k != EK::Binary || e.op > Op::Mul) return false;
  const Expr& ea = *e.a;
  const Expr& eb = *e.b;
  // Slot pointers are read through the current frame; they stay valid while it runs.
  a = ea.k == EK::Local ? slots_[ea.idx] : ea.k == EK::Const ? &ea.value : nullptr;
  b = eb.k == EK::Local ? slots_[eb.idx] : eb.k == EK::Const ? &eb.value : nullptr;
  // The types are checked on each use, since a variable's type can change between runs of the
  // statement.
  return a && b && BothIntLong(*a, *b);
}

// a(i) on a one-dimensional array held in a local variable, i an Integer/Long
// local or constant within bounds: the element itself. Null otherwise, and
// the general path runs (and reports any error).
[[gnu::always_inline]] inline const Variant* Interp::LocalElem(const Expr& e) {
  if (e.k != EK::Call || e.args.size() != 1) return nullptr;
  const Expr& t = *e.a;
  // The array may be held in a local or in the function's result variable.
  if (t.k != EK::Local && t.k != EK::Result) return nullptr;
  const Variant& av = *slots_[t.idx];
  if (!av.IsArray()) return nullptr;
  const Expr& ie = *e.args[0];
  const Variant* iv =
      ie.k == EK::Local ? slots_[ie.idx] : ie.k == EK::Const ? &ie.value : nullptr;
  // A Byte, Double or string index, or one that is neither a local nor a constant, goes to the
  // general path, which converts it.
  if (!iv || (iv->type() != VT::Integer && iv->type() != VT::Long)) return nullptr;
  const ArrayData* a = av.Arr();
  // Multi-dimensional arrays go to the general path.
  if (a->ubounds.size() != 1) return nullptr;
  int64_t i = iv->RawInt();
  // Example: with upper bound 4, index 5 returns null, and the general path raises error 9.
  if (i < 0 || i > a->ubounds[0]) return nullptr;
  return &a->data[size_t(i)];
}

// a(i) = y, a(i) = b(j): a value read in place (a local or constant that is
// neither object nor array, or an element) stored straight into the element
// of an unshared one-dimensional array held in a local, i an Integer/Long
// local or constant within bounds. False: the general path runs.
bool Interp::StoreLocalElem(const Expr& t, const Expr& ve) {
  if (t.args.size() != 1 || (t.a->k != EK::Local && t.a->k != EK::Result)) return false;
  // The source is a local, a constant, or an element read in place by LocalElem.
  const Variant* src = ve.k == EK::Local   ? slots_[ve.idx]
                       : ve.k == EK::Const ? &ve.value
                                           : LocalElem(ve);
  // Objects and arrays go to the general path, where an object's value is taken through Deref
  // before it is stored.
  if (!src || src->IsObject() || src->IsArray()) return false;
  const Variant& av = *slots_[t.a->idx];
  const Expr& ie = *t.args[0];
  const Variant* iv =
      ie.k == EK::Local ? slots_[ie.idx] : ie.k == EK::Const ? &ie.value : nullptr;
  // BothIntLong on the same value tests that the index alone is Integer or Long.
  if (!iv || !BothIntLong(*iv, *iv) || !av.IsArray()) return false;
  ArrayData* a = av.Arr();
  // An array whose data is also held elsewhere (reference count above 1) is left to the general
  // path, which writes through MutableArr, so the other holder does not see the change.
  if (a->RefCount() != 1 || a->ubounds.size() != 1) return false;
  int64_t i = iv->RawInt();
  if (i < 0 || i > a->ubounds[0]) return false;
  a->data[size_t(i)] = *src;
  return true;
}

// x = y + 1 on Integer/Long local variables and constants, computed in place.
// Cannot fail, so it needs neither the statement dispatch nor error handling.
[[gnu::always_inline]] inline bool Interp::TryIntAssign(const Stmt& s) {
  if (s.k != SK::Assign) return false;
  // Only plain locals qualify, not the function's result variable.
  const Expr& t = *s.target;
  if (t.k != EK::Local) return false;
  const Variant *a, *b;
  if (!IntOperands(*s.value, a, b)) return false;
  // Set here because ExecStmt, which normally sets the line, is skipped.
  cur_line_ = s.line;
  // Written straight into the target's slot; no exception can arise, so no Resume Next handling is
  // needed.
  SetIntArith(s.value->op, *a, *b, *slots_[t.idx]);
  return true;
}

// A body of one statement (a loop body, an If branch, a short procedure) runs
// without the block machinery unless errors are being resumed.
[[gnu::always_inline]] inline Flow Interp::RunBody(const Block& b) {
  if (b.size() == 1) {
    // The integer assignment is tried first in any case, since it cannot fail.
    if (TryIntAssign(*b[0])) return Flow::Normal;
    // Under On Error Resume Next the single statement still goes through ExecBlock, whose handler
    // skips a failing statement.
    if (!frame_->resume_next) return ExecStmt(*b[0]);
  }
  return ExecBlock(b);
}

Flow Interp::ExecBlock(const Block& b) {
  for (const auto& sp : b) {
    const Stmt& s = *sp;
    // Integer assignments are tried before any dispatch, as they cannot fail.
    if (TryIntAssign(s)) continue;
    Flow f;
    // The resume state is read for each statement, since an On Error statement inside the block
    // changes it partway through.
    if (frame_->resume_next) {
      try {
        f = ExecStmt(s);
      } catch (VbsError& e) {
        // A skipped error is recorded for Err and the next statement runs; a VbsAbort is not
        // caught here and ends the run.
        SetErr(e);
        continue;
      }
    } else {
      f = ExecStmt(s);
    }
    // Exit statements come back as Flow values and end this block so the enclosing loop or
    // procedure can act on them.
    if (f != Flow::Normal) return f;
  }
  return Flow::Normal;
}

// Assignments and If statements, the most common, run in functions of their
// own; the rest share one.
[[gnu::always_inline]] inline Flow Interp::ExecStmt(const Stmt& s) {
  // Set before dispatch so an error thrown anywhere in the statement reports this line.
  cur_line_ = s.line;
  switch (s.k) {
    case SK::Assign: return ExecLet(s);
    case SK::If: return ExecIf(s);
    default: return ExecOther(s);
  }
}

Flow Interp::ExecLet(const Stmt& s) {
  const Expr& t = *s.target;
  // x = x & y on a local is left for the in-place append further down.
  if ((t.k == EK::Local || t.k == EK::Result) &&
      !(s.value->k == EK::Binary && s.value->op == Op::Concat)) {
    // (x = a + b on integer locals and constants was tried by the caller)
    const Expr& ve = *s.value;
    if (ve.k == EK::Binary) {
      // The slot is written only after both operands are evaluated, so x = x + f() sees x as it
      // was when f ran.
      EvalBinaryInto(ve, t.idx);
      return Flow::Normal;
    }
    const Variant* src = ve.k == EK::Local   ? slots_[ve.idx]
                         : ve.k == EK::Const ? &ve.value
                                             : LocalElem(ve);
    // Object sources skip this copy, since a Let stores the object's value through Deref below.
    if (src && !src->IsObject()) {
      // x = y, x = a(i): copy straight from the variable, constant or element
      *slots_[t.idx] = *src;
      return Flow::Normal;
    }
    Variant v = Eval(ve);
    // Let stores what Deref gives for an object, while a Set statement (ExecOther) stores the
    // reference itself.
    if (v.IsObject()) v = Deref(v);
    *slots_[t.idx] = std::move(v);
    return Flow::Normal;
  }
  // a(i) = y on an unshared local array is written in place; false falls through to the general
  // path.
  if (t.k == EK::Call && StoreLocalElem(t, *s.value)) return Flow::Normal;
  // fast path: x = x & tail appends in place
  if (s.value->k == EK::Binary && s.value->op == Op::Concat && s.value->a->k == t.k &&
      (t.k == EK::Local || t.k == EK::Global) && s.value->a->idx == t.idx) {
    Variant* var = VarRef(t, false);
    if (var && var->IsString()) {
      // The tail is evaluated first, and the variable is looked up again, since evaluating it can
      // run script code that assigns the variable or adds run-time globals, which can move
      // extra_globals_.
      Variant tail = Eval(*s.value->b);
      var = VarRef(t, false);
      if (var->IsString()) {
        // A string that would grow past kMaxStringLength raises 14 and is left unchanged.
        if (var->Str().size() + (tail.IsString() ? tail.Str().size() : 0) > kMaxStringLength)
          Throw(kErrOutOfStringSpace);
        if (tail.IsString()) var->AppendString(tail.Str());
        else if (!tail.IsNull()) var->AppendString(Str(tail));
        return Flow::Normal;
      }
      // The variable stopped being a string while the tail was evaluated: the ordinary & operator
      // decides the result.
      Variant cur = *var;
      ExecAssign(t, BinaryOp(Op::Concat, cur, tail), false);
      return Flow::Normal;
    }
  }
  Variant v = Eval(*s.value);
  if (v.IsObject()) v = Deref(v);
  ExecAssign(t, std::move(v), false);
  return Flow::Normal;
}

Flow Interp::ExecIf(const Stmt& s) {
  for (size_t i = 0; i < s.conds.size(); ++i) {
    // The first true condition picks its block; the rest are not evaluated. blocks has one more
    // entry than conds when there is an Else.
    if (EvalCond(*s.conds[i])) return RunBody(s.blocks[i]);
  }
  if (s.has_else) return RunBody(s.blocks.back());
  return Flow::Normal;
}

Flow Interp::ExecOther(const Stmt& s) {
  switch (s.k) {
    case SK::Assign: return ExecLet(s);
    case SK::If: return ExecIf(s);
    case SK::Call: {
      const Expr& e = *s.value;
      // A call statement asks for no value (want_value false), so a bare object name with
      // arguments is invoked rather than returned.
      if (e.k == EK::Call) EvalCall(e, false);
      else Eval(e);
      return Flow::Normal;
    }
    case SK::Set: {
      Variant v = Eval(*s.value);
      // Set with a value that is not an object raises 424 before anything is stored.
      if (!v.IsObject()) Throw(kErrObjectRequired);
      ExecAssign(*s.target, std::move(v), true);
      return Flow::Normal;
    }
    case SK::Select: {
      // The subject is evaluated once. Each Case value is evaluated in order until one compares
      // equal, so values after a match are never evaluated; no match runs Case Else when there is
      // one.
      Variant subject = Eval(*s.value);
      for (const auto& c : s.cases) {
        for (const auto& ve : c.values) {
          Variant v = Eval(*ve);
          if (CompareValues(subject, v, false, ve->literal) == 0) return ExecBlock(c.body);
        }
      }
      if (s.has_else) return ExecBlock(s.body);
      return Flow::Normal;
    }
    case SK::For: return ExecFor(s);
    case SK::ForEach: return ExecForEach(s);
    case SK::Do: return ExecDo(s);
    case SK::With: {
      Variant obj = Eval(*s.value);
      // Each frame has a With stack indexed by the nesting depth the compiler stored; a procedure
      // frame that has none gets local_with for the length of this statement.
      std::vector<Variant>* ws = frame_->with;
      std::vector<Variant> local_with;
      if (!ws) {
        frame_->with = ws = &local_with;
      }
      if (ws->size() <= size_t(s.with_depth)) ws->resize(s.with_depth + 1);
      // The previous object at this depth is saved and put back afterwards, so a With run again at
      // the same depth (global code run again through ExecuteGlobal) restores the outer one.
      Variant saved = std::move((*ws)[s.with_depth]);
      (*ws)[s.with_depth] = std::move(obj);
      Flow f;
      try {
        f = ExecBlock(s.body);
      } catch (...) {
        // On an error the stack is restored and a local stack is detached before local_with goes
        // out of scope, so frame_->with never points at a destroyed vector.
        if (frame_->with == ws) (*ws)[s.with_depth] = std::move(saved);
        if (ws == &local_with) frame_->with = nullptr;
        throw;
      }
      (*ws)[s.with_depth] = std::move(saved);
      if (ws == &local_with) frame_->with = nullptr;
      return f;
    }
    case SK::Exit:
      if (s.exit == ExitKind::Proc) {
        // Leaving a procedure with Exit Sub, Function or Property clears the current error.
        err_state_ = ScriptError{};
        return Flow::ExitProc;
      }
      // Exit For and Exit Do travel up as Flow values until the matching loop stops on them.
      return s.exit == ExitKind::For ? Flow::ExitFor : Flow::ExitDo;
    case SK::Dim: ExecDim(s, false); return Flow::Normal;
    case SK::ReDim: ExecDim(s, true); return Flow::Normal;
    case SK::Erase: {
      Variant* var = VarRef(*s.target, false);
      // Erase on anything but an array raises 13.
      if (!var || !var->IsArray()) Throw(kErrTypeMismatch);
      // An array declared with Dim and bounds keeps its shape, with every element cleared; a
      // dynamic array is replaced by an empty one.
      if (var->Arr()->fixed) {
        ArrayData* a = var->MutableArr();
        a->fixed = true;
        for (auto& el : a->data) el.Clear();
      } else {
        Ref<ArrayData> a(new ArrayData);
        *var = Variant::FromArray(a);
      }
      return Flow::Normal;
    }
    case SK::OnErrorResume:
      // Both On Error forms also clear the current error.
      frame_->resume_next = true;
      err_state_ = ScriptError{};
      return Flow::Normal;
    case SK::OnErrorGoto0:
      frame_->resume_next = false;
      err_state_ = ScriptError{};
      return Flow::Normal;
    case SK::Nop:
      return Flow::Normal;
  }
  return Flow::Normal;
}


// x = a + b, a - b or a * b on locals and constants: the pointers of its
// parts, which stay put while this frame runs.
[[gnu::always_inline]] inline bool Interp::PrepStep(const Block& body, LoopStep& out) {
  // Only a body that is exactly one assignment to a local of a + b, a - b or a * b qualifies.
  if (body.size() != 1) return false;
  const Stmt& s = *body[0];
  if (s.k != SK::Assign || s.target->k != EK::Local) return false;
  const Expr& e = *s.value;
  if (e.k != EK::Binary || e.op > Op::Mul) return false;
  // Operands may be locals, the function's result variable or constants; the pointers stay valid
  // while this frame runs, and their types are checked each turn by the loop.
  auto operand = [&](const Expr& x) -> const Variant* {
    if (x.k == EK::Local || x.k == EK::Result) return slots_[x.idx];
    return x.k == EK::Const ? &x.value : nullptr;
  };
  out.a = operand(*e.a);
  out.b = operand(*e.b);
  if (!out.a || !out.b) return false;
  out.dst = slots_[s.target->idx];
  out.op = e.op;
  out.line = s.line;
  return true;
}

// For on a local counter with Integer/Long bounds: the counter is compared
// and stepped in its slot, and a body of one integer assignment runs from
// pointers resolved before the first turn.
template <bool Up>
Flow Interp::ForLocalInt(const Stmt& s, Variant* counter, int64_t lim, int64_t st, bool is_int) {
  // Up is chosen by the sign of the step: counting up stops when the counter passes lim, counting
  // down when it falls below.
  LoopStep step;
  const bool fast = PrepStep(s.body, step);
  for (;;) {
    // The counter is read again each turn, since the body may assign it; a non-integral value is
    // converted to Double and truncated.
    int64_t i = IsIntType(counter->type()) ? counter->RawInt() : int64_t(Dbl(Variant(*counter)));
    if (Up ? i > lim : i < lim) break;
    // The prepared step runs only while both operands are still Integer or Long this turn;
    // otherwise the body runs in full.
    if (fast && BothIntLong(*step.a, *step.b)) {
      cur_line_ = step.line;
      SetIntArith(step.op, *step.a, *step.b, *step.dst);
    } else {
      Flow f = RunBody(s.body);
      // Exit For ends this loop; any other exit (Exit Do, Exit Sub) passes up to the enclosing
      // statement.
      if (f == Flow::ExitFor) break;
      if (f != Flow::Normal) return f;
    }
    Tick();
    int64_t n = IsIntType(counter->type()) ? counter->RawInt() : int64_t(Dbl(Variant(*counter)));
    n += st;
    // Example: For i = 1 To 32767 with Integer bounds runs 32767 turns; the last step gives 32768,
    // which no longer fits an Integer, so the counter becomes Long 32768 and the loop ends. A
    // value beyond the Long range raises 6.
    if (is_int && n >= -32768 && n <= 32767) counter->SetInteger(int16_t(n));
    else if (n >= INT32_MIN && n <= INT32_MAX) counter->SetLong(int32_t(n));
    else Throw(kErrOverflow);
  }
  return Flow::Normal;
}

Flow Interp::ExecFor(const Stmt& s) {
  // Start, end and step are evaluated once, before the first turn; changing them in the body does
  // not change the loop.
  Variant from = Deref(Eval(*s.from));
  Variant to = Deref(Eval(*s.to));
  Variant step = s.step ? Deref(Eval(*s.step)) : Variant::Integer(1);
  // A Null start, end or step raises 94.
  if (from.IsNull() || to.IsNull() || step.IsNull()) Throw(kErrInvalidUseOfNull);
  const Expr& var = *s.target;
  if (IsIntType(from.type()) && IsIntType(to.type()) && IsIntType(step.type())) {
    int64_t st = step.RawInt(), lim = to.RawInt();
    // The counter stays Integer while every bound and the step are Integer (or Byte); one Long
    // makes it Long.
    bool is_int = from.type() != VT::Long && to.type() != VT::Long && step.type() != VT::Long;
    // The counter gets the start value before the first test, so For i = 5 To 1 leaves i at 5 and
    // runs no turn.
    ExecAssign(var, from, false);
    // a local counter's slot stays put while this frame runs
    Variant* const local = var.k == EK::Local ? slots_[var.idx] : nullptr;
    if (local) {
      return st >= 0 ? ForLocalInt<true>(s, local, lim, st, is_int)
                     : ForLocalInt<false>(s, local, lim, st, is_int);
    }
    for (;;) {
      // A counter that is not a local (a global, a field, a run-time variable) is looked up again
      // each turn, as the body may move it.
      Variant* pv = local ? local : VarRef(var, false);
      int64_t i;
      if (pv && IsIntType(pv->type())) {
        i = pv->RawInt();
      } else {
        // When VarRef cannot address the counter, it is read through Eval and written through
        // ExecAssign below.
        Variant cur = pv ? *pv : Eval(var);
        i = IsIntType(cur.type()) ? cur.RawInt() : int64_t(Dbl(cur));
      }
      if (st >= 0 ? i > lim : i < lim) break;
      Flow f = RunBody(s.body);
      if (f == Flow::ExitFor) break;
      if (f != Flow::Normal) return f;
      Tick();
      pv = local ? local : VarRef(var, false);
      int64_t n;
      if (pv && IsIntType(pv->type())) {
        n = pv->RawInt();
      } else {
        Variant now = pv ? *pv : Eval(var);
        n = IsIntType(now.type()) ? now.RawInt() : int64_t(Dbl(now));
      }
      n += st;
      if (pv) {
        if (is_int && n >= -32768 && n <= 32767) pv->SetInteger(int16_t(n));
        else if (n >= INT32_MIN && n <= INT32_MAX) pv->SetLong(int32_t(n));
        else Throw(kErrOverflow);
        continue;
      }
      Variant nv;
      if (is_int && n >= -32768 && n <= 32767) nv = Variant::Integer(int16_t(n));
      else if (n >= INT32_MIN && n <= INT32_MAX) nv = Variant::Long(int32_t(n));
      else Throw(kErrOverflow);
      ExecAssign(var, std::move(nv), false);
    }
    return Flow::Normal;
  }
  // General path: the end and step are compared as Doubles, and the step is added with the +
  // operator, so the counter takes the type that addition gives.
  double st = Dbl(step), lim = Dbl(to);
  // the counter takes the type of the start value unless the others widen it
  Variant start = from;
  // Example: For x = "1" To 3 starts x as Double 1, while For x = 0 To 1 Step 0.5 starts with
  // Integer 0, which the first addition makes Double 0.5.
  if (from.IsString() || from.IsEmpty()) start = Variant::Double(Dbl(from));
  ExecAssign(var, start, false);
  for (;;) {
    double i = Dbl(Eval(var));
    if (st >= 0 ? i > lim : i < lim) break;
    Flow f = ExecBlock(s.body);
    if (f == Flow::ExitFor) break;
    if (f != Flow::Normal) return f;
    Tick();
    Variant now = Eval(var);
    ExecAssign(var, BinaryOp(Op::Add, now, step), false);
  }
  return Flow::Normal;
}

Flow Interp::ExecForEach(const Stmt& s) {
  Variant coll = Eval(*s.value);
  if (coll.IsArray()) {
    // The array data is held for the whole loop, so reassigning the array variable in the body
    // does not change what is walked.
    Ref<ArrayData> arr = coll.ArrRef();
    for (size_t i = 0; i < arr->data.size(); ++i) {
      // Elements are visited in storage order; object elements are assigned as with Set,
      // everything else as with Let.
      ExecAssign(*s.target, arr->data[i], arr->data[i].IsObject());
      Flow f = ExecBlock(s.body);
      if (f == Flow::ExitFor) break;
      if (f != Flow::Normal) return f;
      Tick();
    }
    return Flow::Normal;
  }
  // Nothing raises 91; a value that is neither an array nor an object raises 451.
  if (!coll.IsObject() || !coll.Obj()) Throw(coll.IsObject() ? kErrObjectNotSet : kErrNotACollection);
  ObjectRef obj = coll.ObjRef();
  std::unique_ptr<Enumerator> en;
  ScriptError err;
  // The object's own error is raised when it gives one; an object without an enumerator raises
  // 451.
  if (!obj->NewEnum(en, err) || !en) Throw(err ? err : ScriptError::Make(kErrNotACollection));
  Variant item;
  while (en->Next(item)) {
    bool is_obj = item.IsObject();
    ExecAssign(*s.target, std::move(item), is_obj);
    // item is reset after the move, so each Next starts from Empty.
    item = Variant();
    Flow f = ExecBlock(s.body);
    if (f == Flow::ExitFor) break;
    if (f != Flow::Normal) return f;
    Tick();
  }
  return Flow::Normal;
}

// A condition operand that is a local, a constant or an element a(i) of a
// local array with i a local or constant.
[[gnu::always_inline]] inline bool Interp::PrepOperand(const Expr& e, LoopOperand& out) {
  switch (e.k) {
    case EK::Local:
    case EK::Result:
      // Locals and constants are read through a pointer fixed when the loop starts.
      out.v = slots_[e.idx];
      return true;
    case EK::Const:
      out.v = &e.value;
      return true;
    case EK::Call: {
      if (e.args.size() != 1 || (e.a->k != EK::Local && e.a->k != EK::Result)) return false;
      const Expr& ie = *e.args[0];
      if (ie.k == EK::Local || ie.k == EK::Result) out.v = slots_[ie.idx];
      else if (ie.k == EK::Const) out.v = &ie.value;
      else return false;
      // For a(i) both the index and the array variable are kept as pointers; OperandValue combines
      // them on each turn, since either may change in the body.
      out.arr = slots_[e.a->idx];
      return true;
    }
    default:
      return false;
  }
}

namespace {
// The Integer/Long value of a prepared operand, read in place; null when it
// is anything else or an element out of range (the general path decides).
[[gnu::always_inline]] inline const Variant* OperandValue(const LoopOperand& o) {
  const Variant* v = o.v;
  if (o.arr) {
    // The array variable may have become something else in the body: the general path decides
    // then.
    if (!o.arr->IsArray() || !BothIntLong(*v, *v)) return nullptr;
    const ArrayData* a = o.arr->Arr();
    int64_t i = v->RawInt();
    // Only one-dimensional arrays with the index within 0 and the upper bound are read in place.
    if (a->ubounds.size() != 1 || i < 0 || i > a->ubounds[0]) return nullptr;
    v = &a->data[size_t(i)];
  }
  return BothIntLong(*v, *v) ? v : nullptr;
}
}  // namespace

// A comparison of Integer/Long operands; -1 when the general path must decide.
[[gnu::always_inline]] inline int Interp::FastCond(Op op, const LoopOperand& a,
                                                   const LoopOperand& b) {
  const Variant* x = OperandValue(a);
  // -1 leaves the decision to EvalCond, which raises any errors the general path would.
  if (!x) return -1;
  const Variant* y = OperandValue(b);
  if (!y) return -1;
  return IntCompare(op, x->RawInt(), y->RawInt());
}

// The condition's parts and a body of one integer assignment are resolved
// when the loop starts; each turn reads them in place and falls back to the
// general path for anything else.
Flow Interp::ExecDo(const Stmt& s) {
  // has_else marks a While...Wend loop here; an Exit Do inside one does not end it but passes up
  // to the enclosing Do.
  bool is_while_wend = s.has_else;
  const Expr* ce = s.value.get();
  LoopOperand ca, cb;
  // The fast condition applies only to a comparison whose two operands PrepOperand accepts;
  // anything else goes through EvalCond each turn.
  const bool fast_cond = ce && ce->k == EK::Binary && ce->op >= Op::Eq && ce->op <= Op::Ge &&
                         PrepOperand(*ce->a, ca) && PrepOperand(*ce->b, cb);
  LoopStep step;
  const bool fast_step = PrepStep(s.body, step);
  auto test = [&]() __attribute__((always_inline)) {
    int c = fast_cond ? FastCond(ce->op, ca, cb) : -1;
    if (c < 0) c = EvalCond(*ce);
    return c != 0;
  };
  for (;;) {
    // until flips the test: Do While x < 3 stops once the comparison is false, Do Until x >= 3
    // once it is true. A loop with no condition runs until an Exit or an error.
    if (s.pre_cond && ce && test() == s.until) break;
    if (fast_step && BothIntLong(*step.a, *step.b)) {
      cur_line_ = step.line;
      SetIntArith(step.op, *step.a, *step.b, *step.dst);
    } else {
      Flow f = RunBody(s.body);
      if (f == Flow::ExitDo && !is_while_wend) break;
      if (f != Flow::Normal) return f;
    }
    Tick();
    // The post-condition form (Loop While / Loop Until) tests after the body, so the body runs at
    // least once.
    if (!s.pre_cond && ce && test() == s.until) break;
  }
  return Flow::Normal;
}

void Interp::ExecDim(const Stmt& s, bool redim) {
  for (const auto& d : s.dims) {
    // Only array declarations do anything here; plain variables already exist as slots.
    if (!d.is_array) continue;
    Variant* var = VarRef(*d.target, true);
    if (!var) Throw(kErrIllegalAssignment);
    std::vector<int32_t> ub;
    for (const auto& e : d.dims) {
      int32_t u = Lng(Eval(*e));
      // An upper bound of -1 is allowed and gives an empty dimension; lower values raise 9.
      if (u < -1) Throw(kErrSubscriptOutOfRange);
      ub.push_back(u);
    }
    // More than 60 dimensions raise 9, matching the fixed index buffers elsewhere in this file.
    if (ub.size() > 60) Throw(kErrSubscriptOutOfRange);
    int64_t total = 1;
    for (int32_t u : ub) {
      // Example: Dim a(9, 9) holds 10 * 10 = 100 elements; more than 2^24 elements in all raise 7
      // before any memory is taken.
      total *= int64_t(u) + 1;
      if (total > (int64_t(1) << 24)) Throw(kErrOutOfMemory);
    }
    if (!redim) {
      // Dim a() makes an empty dynamic array; Dim a(n) makes a fixed one that ReDim refuses.
      if (d.dims.empty()) {
        *var = Variant::FromArray(Ref<ArrayData>(new ArrayData));
        continue;
      }
      Ref<ArrayData> a = ArrayData::Make(ub);
      a->fixed = true;
      *var = Variant::FromArray(a);
      continue;
    }
    // ReDim of an array declared with bounds by Dim raises 10.
    if (var->IsArray() && var->Arr()->fixed) Throw(kErrArrayLocked);
    if (s.preserve && var->IsArray() && !var->Arr()->ubounds.empty()) {
      ArrayData* old = var->Arr();
      // Preserve keeps the number of dimensions and every bound but the last; any other change
      // raises 9.
      if (old->ubounds.size() != ub.size()) Throw(kErrSubscriptOutOfRange);
      for (size_t k = 0; k + 1 < ub.size(); ++k)
        if (old->ubounds[k] != ub[k]) Throw(kErrSubscriptOutOfRange);
      // One dimension: the data is resized in place, keeping the leading elements and adding Empty
      // ones.
      if (ub.size() == 1) {
        ArrayData* a = var->MutableArr();
        a->data.resize(size_t(ub[0] + 1));
        a->ubounds = ub;
        continue;
      }
      Ref<ArrayData> a = ArrayData::Make(ub);
      size_t inner = 1;
      for (size_t k = 0; k + 1 < ub.size(); ++k) inner *= size_t(ub[k] + 1);
      size_t n = std::min(old->data.size(), a->data.size());
      // inner is the number of elements per step of the last index, so element i belongs to last
      // index i / inner. Example: ReDim Preserve a(1, 3) from a(1, 1): inner 2, and the 4 old
      // elements move to the first 4 places of the 8-element array; shrinking the last bound stops
      // the copy early.
      for (size_t i = 0; i < n && i / inner <= size_t(ub.back()); ++i) a->data[i] = old->data[i];
      *var = Variant::FromArray(a);
      continue;
    }
    *var = Variant::FromArray(ArrayData::Make(ub));
  }
}

Variant* Interp::VarRef(const Expr& e, bool create) {
  switch (e.k) {
    case EK::Local:
    case EK::Result:
      return slots_[e.idx];
    case EK::Global:
      if (size_t(e.idx) < globals_.size()) return &globals_[e.idx];
      return &extra_globals_[e.idx - globals_.size()];
    case EK::Field: {
      ClassInstance* me = Me();
      return &me->fields[e.idx];
    }
    case EK::Dynamic: {
      // A name already made at run time is found first.
      auto it = extra_global_index_.find(e.key);
      if (it != extra_global_index_.end()) return &extra_globals_[it->second - globals_.size()];
      if (!create) return nullptr;
      // A named object or a member of a global-members object returns null, so the caller routes
      // the use to that object rather than making a variable.
      if (named_.count(e.key)) return nullptr;
      for (auto& gm : global_members_)
        if (gm->FindMember(e.key) != kNoMember) return nullptr;
      // Under Option Explicit an undeclared name raises 500 instead of being created.
      if (prog_->option_explicit) Throw(kErrVariableUndefined, e.name);
      int slot = FindGlobal(e.key, e.name, true);
      return &extra_globals_[slot - globals_.size()];
    }
    default:
      return nullptr;
  }
}

ClassInstance* Interp::Me() {
  // Using Me, a field or a class member outside a class raises 1037.
  if (!frame_->me) Throw(kErrInvalidMe);
  return frame_->me;
}

void Interp::ExecAssign(const Expr& t, Variant value, bool is_set) {
  switch (t.k) {
    case EK::Local:
    case EK::Result:
      *slots_[t.idx] = std::move(value);
      return;
    case EK::Global:
      if (size_t(t.idx) < globals_.size()) globals_[t.idx] = std::move(value);
      else extra_globals_[t.idx - globals_.size()] = std::move(value);
      return;
    case EK::Field:
      Me()->fields[t.idx] = std::move(value);
      return;
    case EK::Dynamic: {
      // An existing run-time variable takes the value; otherwise a property of a global-members
      // object of that name is assigned, assigning a named object itself raises 501, and only then
      // is a new variable made.
      Variant* var = VarRef(t, false);
      if (var) {
        *var = std::move(value);
        return;
      }
      for (auto& gm : global_members_) {
        int id = gm->FindMember(t.key);
        if (id != kNoMember) {
          Variant args[1] = {std::move(value)};
          Variant r;
          ScriptError err;
          if (!gm->Invoke(id, is_set ? InvokeKind::PropertySet : InvokeKind::PropertyLet, args, r, err))
            Throw(err);
          return;
        }
      }
      if (named_.count(t.key)) Throw(kErrIllegalAssignment);
      var = VarRef(t, true);
      *var = std::move(value);
      return;
    }
    case EK::ProcRef: {
      // A property of Me named bare inside its class is assigned through its Let or Set.
      if (t.cls) {
        // a property of Me assigned by name inside the class
        Variant args[1] = {std::move(value)};
        Variant r;
        InvokeMember(*Me(), t.idx, is_set ? InvokeKind::PropertySet : InvokeKind::PropertyLet,
                     args, r, true);
        return;
      }
      Throw(kErrIllegalAssignment);
    }
    case EK::Member: {
      Variant args[1] = {std::move(value)};
      EvalMember(t, args, nullptr, false, is_set);  // assignment: value is the last argument
      return;
    }
    case EK::Call: {
      const Expr& target = *t.a;
      // Mid(...) = text as a statement overwrites characters instead of calling the Mid function.
      if (target.k == EK::Builtin && (std::string_view(GetBuiltin(target.idx).name) == "mid" ||
                                      std::string_view(GetBuiltin(target.idx).name) == "midb")) {
        ExecMidAssign(t, value);
        return;
      }
      std::vector<Variant> args;
      // One index on an array in a local or global goes straight to the element, with no argument
      // vector.
      if (t.args.size() == 1 &&
          (target.k == EK::Local || target.k == EK::Result || target.k == EK::Global)) {
        // a(i) = v on a one-dimensional array: no argument vector
        const Expr& ie = *t.args[0];
        // A local index is copied without Eval; any other is evaluated.
        Variant iv = ie.k == EK::Local ? *slots_[ie.idx] : Eval(ie);
        Variant* var = target.k == EK::Global ? VarRef(target, false) : slots_[target.idx];
        if (var->IsArray()) {
          // MutableArr before the write keeps other holders of the same array data from seeing the
          // change.
          ArrayData* a = var->MutableArr();
          if (a->ubounds.size() != 1) Throw(kErrSubscriptOutOfRange);
          int32_t i0 = Lng(iv);
          int64_t off = a->Offset(std::span<const int32_t>(&i0, 1));
          if (off < 0) Throw(kErrSubscriptOutOfRange);
          a->data[size_t(off)] = std::move(value);
          return;
        }
        // Not an array: the index becomes the first argument and the value is appended after it
        // for the object path below.
        args.reserve(2);
        args.push_back(std::move(iv));
      } else {
        EvalArgs(t.args, args);
      }
      args.push_back(std::move(value));
      // array element
      if (target.k == EK::Local || target.k == EK::Global || target.k == EK::Field ||
          target.k == EK::Result || (target.k == EK::Dynamic && VarRef(target, false))) {
        // Fetched only after the arguments are evaluated, since their evaluation may move or
        // change the variable.
        Variant* var = VarRef(target, false);
        if (var->IsArray()) {
          ArrayData* a = var->MutableArr();
          if (a->ubounds.size() != t.args.size()) Throw(kErrSubscriptOutOfRange);
          int32_t idx[64];
          for (size_t i = 0; i < t.args.size(); ++i) idx[i] = Lng(args[i]);
          // Offset returns a negative value for an index outside the bounds, which raises 9.
          int64_t off = a->Offset(std::span<const int32_t>(idx, t.args.size()));
          if (off < 0) Throw(kErrSubscriptOutOfRange);
          a->data[size_t(off)] = std::move(args.back());
          return;
        }
        if (var->IsObject()) {
          if (!var->Obj()) Throw(kErrObjectNotSet);
          ObjectRef o = var->ObjRef();
          Variant r;
          ScriptError err;
          if (!o->Invoke(kDefaultMember, is_set ? InvokeKind::PropertySet : InvokeKind::PropertyLet,
                         args, r, err))
            Throw(err);
          return;
        }
        Throw(kErrTypeMismatch);
      }
      if (target.k == EK::Member) {
        std::span<Variant> sp(args);
        // obj.Prop(i) = v
        Variant o = Eval(*target.a);
        if (!o.IsObject()) Throw(kErrObjectRequired);
        if (!o.Obj()) Throw(kErrObjectNotSet);
        ObjectRef ob = o.ObjRef();
        auto* ci = dynamic_cast<ClassInstance*>(ob.get());
        Variant r;
        if (ci) {
          auto it = ci->cls->member_index.find(target.key);
          if (it == ci->cls->member_index.end()) Throw(kErrNoSuchMember, target.name);
          // A private member is reachable only from code running in an object of the same class.
          bool inside = frame_->me && frame_->me->cls == ci->cls;
          if (!ci->cls->members[it->second].is_public && !inside) Throw(kErrNoSuchMember, target.name);
          InvokeMember(*ci, it->second, is_set ? InvokeKind::PropertySet : InvokeKind::PropertyLet,
                       sp, r, inside);
          return;
        }
        ScriptError err;
        // Native objects find the member by name themselves.
        if (!ob->InvokeByName(target.name, is_set ? InvokeKind::PropertySet : InvokeKind::PropertyLet,
                              sp, r, err))
          Throw(err);
        return;
      }
      if (target.k == EK::ProcRef && target.cls) {
        Variant r;
        InvokeMember(*Me(), target.idx, is_set ? InvokeKind::PropertySet : InvokeKind::PropertyLet,
                     args, r, true);
        return;
      }
      if (target.k == EK::Dynamic) {
        // A named object with indexes assigns its default member, always as Let.
        auto it = named_.find(target.key);
        if (it != named_.end()) {
          Variant r;
          ScriptError err;
          if (!it->second->Invoke(kDefaultMember, InvokeKind::PropertyLet, args, r, err)) Throw(err);
          return;
        }
        for (auto& gm : global_members_) {
          int id = gm->FindMember(target.key);
          if (id != kNoMember) {
            Variant r;
            ScriptError err;
            if (!gm->Invoke(id, is_set ? InvokeKind::PropertySet : InvokeKind::PropertyLet, args, r, err))
              Throw(err);
            return;
          }
        }
        // No variable, object or member of that name: 500 under Option Explicit, otherwise 13.
        if (prog_->option_explicit) Throw(kErrVariableUndefined, target.name);
        Throw(kErrTypeMismatch, target.name);
      }
      // assignment to the result of a call: a default property of the value
      Variant base = Eval(target);
      if (base.IsObject() && base.Obj()) {
        Variant r;
        ScriptError err;
        if (!base.Obj()->Invoke(kDefaultMember, InvokeKind::PropertyLet, args, r, err)) Throw(err);
        return;
      }
      // The element would belong to a temporary copy, so the assignment is dropped without error.
      if (base.IsArray()) return;  // an element of a temporary copy
      Throw(kErrIllegalAssignment);
    }
    case EK::WithObj:
    case EK::Me:
    case EK::Const:
    case EK::Builtin:
    default:
      // Me, a With object, a constant or a built-in function cannot be assigned: 501.
      Throw(kErrIllegalAssignment);
  }
}

// Mid(var, start[, length]) = text overwrites characters of var in place; the
// string never grows: at most length, Len(text) and the characters from start
// to the end are replaced.
void Interp::ExecMidAssign(const Expr& t, const Variant& text) {
  const Expr& target = *t.a;
  size_t n = t.args.size();
  if (n < 2 || n > 3) Throw(kErrWrongArgumentCount, target.name);
  Variant start = Eval(*t.args[1]);
  Variant length = n == 3 ? Eval(*t.args[2]) : Variant();
  Variant* var = VarRef(*t.args[0], true);
  if (!var) Throw(kErrWrongArgumentCount, target.name);
  if (var->IsNull() || text.IsNull() || start.IsNull() || length.IsNull()) Throw(kErrInvalidUseOfNull);
  int32_t st = Lng(start);
  std::string s = Str(*var);
  // start must point inside the string: it is 1-based, and Mid(s, 0) or a start past the end
  // raises 5.
  if (st < 1 || size_t(st) > s.size()) Throw(kErrInvalidCall);
  std::string r = Str(text);
  // Example: s = "abcdef", Mid(s, 2, 3) = "XYZW" replaces min(4, 5, 3) = 3 characters giving
  // "aXYZef"; Mid(s, 5) = "XYZ" replaces only 2, giving "abcdXY".
  size_t count = std::min(r.size(), s.size() - size_t(st - 1));
  if (n == 3) {
    int32_t len = Lng(length);
    if (len < 0) Throw(kErrInvalidCall);
    count = std::min(count, size_t(len));
  }
  s.replace(size_t(st - 1), count, r, 0, count);
  var = VarRef(*t.args[0], true);  // converting may have run script code
  *var = Variant::String(std::move(s));
}

// ------------------------------------------------------------------ expressions
// An If/While condition. Integer comparisons skip building a Boolean.
bool Interp::EvalCond(const Expr& e) {
  // Comparison operators only; anything else is evaluated and tested for truth.
  if (e.k == EK::Binary && e.op >= Op::Eq && e.op <= Op::Ge) {
    const Expr& ea = *e.a;
    const Expr& eb = *e.b;
    const Variant* pa =
        ea.k == EK::Local ? slots_[ea.idx] : ea.k == EK::Const ? &ea.value : LocalElem(ea);
    const Variant* pb =
        eb.k == EK::Local ? slots_[eb.idx] : eb.k == EK::Const ? &eb.value : LocalElem(eb);
    // Two Integer/Long operands read in place are compared without making a Boolean; any other
    // pair goes to EvalCondSlow.
    if (pa && pb && BothIntLong(*pa, *pb)) return IntCompare(e.op, pa->RawInt(), pb->RawInt()) != 0;
    return EvalCondSlow(e);
  }
  return Truth(Eval(e));
}

bool Interp::EvalCondSlow(const Expr& e) {
  Variant ta, tb;
  // Locals and constants are bound by reference; only other operands are evaluated into
  // temporaries.
  const Variant& a = e.a->k == EK::Local   ? *slots_[e.a->idx]
                     : e.a->k == EK::Const ? e.a->value
                                           : (ta = Eval(*e.a));
  const Variant& b = e.b->k == EK::Local   ? *slots_[e.b->idx]
                     : e.b->k == EK::Const ? e.b->value
                                           : (tb = Eval(*e.b));
  if (BothIntLong(a, b)) return IntCompare(e.op, a.RawInt(), b.RawInt()) != 0;
  // Other types go through the general operator with the operands' literal flags, then its value
  // is tested for truth.
  return Truth(BinaryOp(e.op, a, b, e.a->literal, e.b->literal));
}

// An operand that is neither a local nor a constant. A call of a global
// procedure goes straight to it.
[[gnu::always_inline]] inline Variant Interp::EvalOperand(const Expr& x) {
  if (x.k == EK::Call) {
    const Expr& t = *x.a;
    // A call of a global procedure binds its arguments from the expressions directly, skipping
    // EvalCall's dispatch.
    if (t.k == EK::ProcRef && !t.cls) return CallProc(*t.proc, nullptr, &x.args, {});
    return EvalCall(x, true);
  }
  return Eval(x);
}

// A binary operator's value into dst. Integer results are stored in place;
// dst is written only once both operands are evaluated.
[[gnu::always_inline]] inline void Interp::BinaryInto(const Expr& e, Variant& dst) {
  // operands that are variables or constants are read in place
  // (temporaries are built in place from the call's result)
  const EK ka = e.a->k, kb = e.b->k;
  // The left operand is evaluated before the right one, which matters when both call procedures
  // with side effects.
  Variant ta = ka == EK::Local || ka == EK::Const ? Variant() : EvalOperand(*e.a);
  const Variant& a = ka == EK::Local ? *slots_[e.a->idx] : ka == EK::Const ? e.a->value : ta;
  Variant tb = kb == EK::Local || kb == EK::Const ? Variant() : EvalOperand(*e.b);
  const Variant& b = kb == EK::Local ? *slots_[e.b->idx] : kb == EK::Const ? e.b->value : tb;
  // integer fast paths
  if (BothIntLong(a, b)) {
    int64_t x = a.RawInt(), y = b.RawInt();
    bool both_int = a.type() == VT::Integer && b.type() == VT::Integer;
    switch (e.op) {
      case Op::Add: SetIntResult(dst, x + y, both_int); return;
      case Op::Sub: SetIntResult(dst, x - y, both_int); return;
      case Op::Mul: SetIntResult(dst, x * y, both_int); return;
      default: {
        // The comparisons store a Boolean; any other operator (division, And, Mod ...) leaves the
        // switch with c at -1 and goes to BinaryOp.
        int c = IntCompare(e.op, x, y);
        if (c >= 0) {
          dst.SetBool(c != 0);
          return;
        }
        break;
      }
    }
  }
  // dst is written only here, after both operands exist, so a slot that is also an operand is read
  // before it is overwritten.
  dst = BinaryOp(e.op, a, b, e.a->literal, e.b->literal);
}

// x = a op b into a local or the function's result: the slot stays put
// while its frame runs, and is written once the operands are evaluated.
void Interp::EvalBinaryInto(const Expr& e, int slot) { BinaryInto(e, *slots_[slot]); }

Variant Interp::Eval(const Expr& e) {
  switch (e.k) {
    case EK::Const:
      return e.value;
    case EK::Local:
    case EK::Result:
      return *slots_[e.idx];
    case EK::Global:
      if (size_t(e.idx) < globals_.size()) return globals_[e.idx];
      return extra_globals_[e.idx - globals_.size()];
    case EK::Field:
      return Me()->fields[e.idx];
    case EK::Me:
      // Me as a value is a new reference to the running object.
      return Variant::FromObject(ObjectRef(Me()));
    case EK::WithObj: {
      std::vector<Variant>* ws = frame_->with;
      // A With reference outside a With block raises 505.
      if (!ws || ws->size() <= size_t(e.idx)) Throw(kErrInvalidReference);
      return (*ws)[e.idx];
    }
    case EK::Paren:
      return Eval(*e.a);
    case EK::Neg:
      return Negate(Eval(*e.a));
    case EK::Not:
      return NotOp(Eval(*e.a));
    case EK::Binary: {
      Variant r;
      BinaryInto(e, r);
      return r;
    }
    case EK::Is: {
      Variant a = Eval(*e.a);
      Variant b = Eval(*e.b);
      // Is needs two objects (424 otherwise) and compares identity, so two variables set to one
      // object give True.
      if (!a.IsObject() || !b.IsObject()) Throw(kErrObjectRequired);
      return Variant::Bool(a.Obj() == b.Obj());
    }
    case EK::New:
      return NewObject(e);
    case EK::Call:
      return EvalCall(e, true);
    case EK::Member:
      return EvalMember(e, {}, nullptr, true);
    case EK::ProcRef:
    case EK::Builtin: {
      // a procedure named without arguments
      const Expr* self = &e;
      if (e.k == EK::Builtin) {
        const BuiltinDef& b = GetBuiltin(e.idx);
        // A built-in named without arguments runs only when it needs none; one that needs some
        // raises 450.
        if (b.min_args > 0) Throw(kErrWrongArgumentCount, e.name);
        return b.fn(*this, {});
      }
      if (self->cls) {
        Variant r;
        // Inside a class a bare member name reads the member of Me as a property.
        InvokeMember(*Me(), e.idx, InvokeKind::PropertyGet, {}, r, true);
        return r;
      }
      // A procedure named alone is called with no arguments; CallProc raises 450 when it has
      // parameters.
      return CallProc(*e.proc, nullptr, nullptr, {});
    }
    case EK::Dynamic:
      return EvalDynamic(e, nullptr, true);
  }
  return {};
}

Variant Interp::NewObject(const Expr& e) {
  const ClassDef* c = e.cls;
  if (!c) c = FindClass(e.key);
  if (!c) {
    // New RegExp, when no script class has that name, is built from the "VBScript.RegExp" ProgID
    // through the host; failing that it raises 429.
    if (e.key == "regexp") {
      ObjectRef o = CreateObjectByProgId("VBScript.RegExp");
      if (o) return Variant::FromObject(o);
      Throw(kErrCannotCreateObject, e.name);
    }
    Throw(kErrClassNotDefined, e.name);
  }
  Ref<ClassInstance> obj(new ClassInstance(this, c));
  // The object shares the interpreter's alive flag, which keeps it from calling into a destroyed
  // interpreter.
  obj->alive = alive_;
  // fixed-size array fields
  Frame f;
  f.me = obj.get();
  Frame* saved = frame_;
  SetFrame(&f);
  try {
    for (const auto& d : c->field_arrays) {
      std::vector<int32_t> ub;
      for (const auto& x : d.dims) ub.push_back(Lng(Eval(*x)));
      auto it = c->member_index.find(FoldCase(d.target->name));
      Ref<ArrayData> a = d.dims.empty() ? Ref<ArrayData>(new ArrayData) : ArrayData::Make(ub);
      // A field declared with bounds becomes a fixed array; one declared with empty parentheses a
      // dynamic empty array.
      a->fixed = !d.dims.empty();
      obj->fields[c->members[it->second].field] = Variant::FromArray(a);
    }
  } catch (...) {
    SetFrame(saved);
    throw;
  }
  SetFrame(saved);
  // Class_Initialize runs only after the array fields exist, so it can use them.
  if (c->init) CallProcValues(*c->init, obj.get(), {});
  return Variant::FromObject(ObjectRef(obj));
}

void Interp::EvalArgs(const std::vector<ExprP>& exprs, std::vector<Variant>& out) {
  // One spare place so an assignment can append its value (ExecAssign) without reallocating.
  out.reserve(exprs.size() + 1);
  for (const auto& a : exprs) out.push_back(Eval(*a));
}

void Interp::WriteBack(const std::vector<ExprP>& exprs, std::span<Variant> vals) {
  for (size_t i = 0; i < exprs.size() && i < vals.size(); ++i) {
    const Expr& a = *exprs[i];
    // Native calls get arguments as values; what the callee changed in them is copied back to
    // arguments that are plain variables, as ByRef. Arguments that are expressions keep no change.
    if (a.k == EK::Local || a.k == EK::Result || a.k == EK::Global || a.k == EK::Field) {
      Variant* v = VarRef(a, false);
      if (v) *v = std::move(vals[i]);
    } else if (a.k == EK::Dynamic) {
      // an undeclared variable passed by reference comes into being
      Variant* v = VarRef(a, true);
      if (v) *v = std::move(vals[i]);
    }
  }
}

Variant Interp::Index(const Variant& arrv, std::span<Variant> args) {
  const ArrayData* a = arrv.Arr();
  if (a->ubounds.size() != args.size()) Throw(kErrSubscriptOutOfRange);
  int32_t idx[64];
  // Each index is converted with Lng, so 2.6 becomes a rounded Long and a string is parsed.
  for (size_t i = 0; i < args.size(); ++i) idx[i] = Lng(args[i]);
  int64_t off = a->Offset(std::span<const int32_t>(idx, args.size()));
  if (off < 0) Throw(kErrSubscriptOutOfRange);
  return a->data[size_t(off)];
}

Variant Interp::CallValue(const Variant& target, std::span<Variant> args, bool want_value,
                          const std::string& name) {
  if (target.IsArray()) {
    // An array named with empty parentheses is the array itself.
    if (args.empty()) return target;
    return Index(target, args);
  }
  if (target.IsObject()) {
    if (!target.Obj()) Throw(kErrObjectNotSet);
    ObjectRef o = target.ObjRef();
    Variant r;
    ScriptError err;
    // An object named without arguments where a value is wanted is the object itself; otherwise
    // its default member is called with the arguments.
    if (args.empty() && want_value) return target;
    if (!o->Invoke(kDefaultMember, InvokeKind::Method, args, r, err)) Throw(err);
    return r;
  }
  if (args.empty()) return target;
  // A value that is neither array nor object, given arguments, raises 13.
  Throw(kErrTypeMismatch, name);
}

Variant Interp::EvalCall(const Expr& e, bool want_value) {
  const Expr& t = *e.a;
  switch (t.k) {
    case EK::ProcRef: {
      if (t.cls) {
        const ClassMember& m = t.cls->members[t.idx];
        // A script method receives the argument expressions, so its ByRef parameters bind to the
        // caller's variables; a property Get receives their values.
        if (m.method) return CallProc(*m.method, Me(), &e.args, {});
        std::vector<Variant> args;
        EvalArgs(e.args, args);
        Variant r;
        InvokeMember(*Me(), t.idx, InvokeKind::PropertyGet, args, r, true);
        return r;
      }
      return CallProc(*t.proc, nullptr, &e.args, {});
    }
    case EK::Builtin: {
      const BuiltinDef& b = GetBuiltin(t.idx);
      int n = int(e.args.size());
      if (n < b.min_args || n > b.max_args) Throw(kErrWrongArgumentCount, b.name);
      // Up to 8 arguments are evaluated into a stack buffer, avoiding a vector for most built-in
      // calls.
      if (n <= 8) {
        Variant buf[8];
        for (int i = 0; i < n; ++i) buf[i] = Eval(*e.args[i]);
        return b.fn(*this, std::span<Variant>(buf, size_t(n)));
      }
      std::vector<Variant> args;
      EvalArgs(e.args, args);
      return b.fn(*this, args);
    }
    case EK::Member:
      return EvalMember(t, {}, &e, want_value);
    case EK::Dynamic:
      return EvalDynamic(t, &e, want_value);
    case EK::Local: case EK::Global: case EK::Field: case EK::Result: {
      // An in-range element of a one-dimensional local array is read without building index
      // vectors.
      if (const Variant* el = LocalElem(e)) return *el;
      Variant* var = VarRef(t, false);
      if (var->IsArray() && !e.args.empty()) {
        int32_t idx[64];
        const ArrayData* a = var->Arr();
        // The number of indexes must match the array's dimensions; more than 60 never reach the
        // 64-entry buffer.
        if (a->ubounds.size() != e.args.size() || e.args.size() > 60) Throw(kErrSubscriptOutOfRange);
        for (size_t i = 0; i < e.args.size(); ++i) {
          const Expr& ae = *e.args[i];
          if (ae.k == EK::Local) {
            const Variant& iv = *slots_[ae.idx];
            if (iv.type() == VT::Integer || iv.type() == VT::Long) {
              idx[i] = int32_t(iv.RawInt());
              continue;
            }
          }
          idx[i] = Lng(Eval(ae));
        }
        // The variable is fetched again after the indexes, as their evaluation can run script
        // code.
        var = VarRef(t, false);  // evaluating indexes may have changed the variable
        if (!var->IsArray()) Throw(kErrTypeMismatch);
        a = var->Arr();
        int64_t off = a->Offset(std::span<const int32_t>(idx, e.args.size()));
        if (off < 0) Throw(kErrSubscriptOutOfRange);
        return a->data[size_t(off)];
      }
      Variant target = *var;
      std::vector<Variant> args;
      EvalArgs(e.args, args);
      // With explicit parentheses, x = obj() calls the object's default member instead of
      // returning the object.
      Variant r = CallValue(target, args, want_value && !e.has_parens, t.name);
      // Only an object target can have changed the arguments (see WriteBack); array reads and
      // others need no copy back.
      if (target.IsObject()) WriteBack(e.args, args);
      return r;
    }
    default: {
      Variant target = Eval(t);
      std::vector<Variant> args;
      EvalArgs(e.args, args);
      return CallValue(target, args, want_value && !e.has_parens, t.name);
    }
  }
}

Variant Interp::EvalDynamic(const Expr& e, const Expr* call, bool want_value) {
  // variables made at run time
  auto gi = extra_global_index_.find(e.key);
  // The order of lookup: run-time variables, fragment procedures, named objects, members of
  // global-members objects.
  if (gi != extra_global_index_.end()) {
    Variant v = extra_globals_[gi->second - globals_.size()];
    if (!call) return v;
    std::vector<Variant> args;
    EvalArgs(call->args, args);
    return CallValue(v, args, want_value, e.name);
  }
  if (const Proc* p = FindProc(e.key)) return CallProc(*p, nullptr, call ? &call->args : nullptr, {});
  auto it = named_.find(e.key);
  if (it != named_.end()) {
    Variant v = Variant::FromObject(it->second);
    if (!call) return v;
    std::vector<Variant> args;
    EvalArgs(call->args, args);
    return CallValue(v, args, want_value, e.name);
  }
  for (auto& gm : global_members_) {
    int id = gm->FindMember(e.key);
    if (id == kNoMember) continue;
    std::vector<Variant> args;
    if (call) EvalArgs(call->args, args);
    Variant r;
    ScriptError err;
    // A copy of the reference is held because gm points into global_members_, which the call could
    // grow and move, and the object must outlive its own call.
    ObjectRef keep = gm;
    if (!keep->Invoke(id, call ? InvokeKind::Method : InvokeKind::PropertyGet, args, r, err))
      Throw(err);
    if (call) WriteBack(call->args, args);
    return r;
  }
  if (call) {
    // An unknown name called with no arguments under Option Explicit raises 500; with arguments,
    // or without Option Explicit, 13.
    if (prog_->option_explicit && call->args.empty()) Throw(kErrVariableUndefined, e.name);
    Throw(kErrTypeMismatch, e.name);
  }
  if (prog_->option_explicit) Throw(kErrVariableUndefined, e.name);
  // An unknown bare name reads as Empty unless Option Explicit is on.
  return {};
}

// obj.name with arguments. call is the Call node (null: no argument list), or
// for assignments (from ExecAssign) the args hold the value as last element
// and want_value is false with call null.
Variant Interp::EvalMember(const Expr& e, std::span<Variant> args, const Expr* call,
                           bool want_value, bool is_set) {
  Variant obj = Eval(*e.a);
  if (!obj.IsObject()) Throw(kErrObjectRequired, e.a->name.empty() ? std::string() : e.a->name);
  if (!obj.Obj()) Throw(kErrObjectNotSet);
  ObjectRef o = obj.ObjRef();
  // Error details name the member as "obj.member" when the object expression has a name.
  std::string qualified = e.a->name.empty() ? e.name : e.a->name + "." + e.name;
  std::vector<Variant> call_args;
  // Arguments are evaluated lazily, after the member is found, so a missing member raises 438
  // before any argument runs.
  auto eval_args = [&] {
    if (call && args.empty()) {
      EvalArgs(call->args, call_args);
      args = call_args;
    }
  };
  // An assignment arrives with no call node, want_value false and the value in args.
  bool assign = !want_value && !call && !args.empty();
  InvokeKind kind = assign ? InvokeKind::PropertyLet
                    : call ? InvokeKind::Method
                           : InvokeKind::PropertyGet;
  Variant r;
  // Script objects of this interpreter are handled directly; those of another interpreter go
  // through the Object interface below.
  if (auto* ci = dynamic_cast<ClassInstance*>(o.get()); ci && ci->interp == this) {
    auto it = ci->cls->member_index.find(e.key);
    if (it == ci->cls->member_index.end()) Throw(kErrNoSuchMember, qualified);
    bool inside = frame_->me && frame_->me->cls == ci->cls;
    if (!ci->cls->members[it->second].is_public && !inside) Throw(kErrNoSuchMember, qualified);
    const ClassMember& m = ci->cls->members[it->second];
    // A method called with an argument list gets the expressions, so ByRef parameters bind to the
    // caller's variables.
    if (m.method && call) return CallProc(*m.method, ci, &call->args, {});
    eval_args();
    if (assign && is_set) kind = InvokeKind::PropertySet;
    InvokeMember(*ci, it->second, kind, args, r, inside);
    return r;
  }
  ScriptError err;
  int id = o->FindMember(e.key);
  if (id == kNoMember) Throw(kErrNoSuchMember, qualified);
  eval_args();
  if (assign && is_set) kind = InvokeKind::PropertySet;
  if (!o->Invoke(id, kind, args, r, err)) {
    // A native object's error without a source is given the object's type name.
    if (err.source.empty()) err.source = std::string(o->TypeName());
    Throw(err);
  }
  if (call) WriteBack(call->args, args);
  return r;
}

// Calls a member of a script object: field, Sub/Function, or property.
bool Interp::InvokeMember(ClassInstance& obj, int member, InvokeKind kind, std::span<Variant> args,
                          Variant& result, bool from_inside) {
  const ClassMember& m = obj.cls->members[member];
  (void)from_inside;
  // Holds the object for the whole call, so code that drops its last reference does not free it
  // underneath.
  Ref<ClassInstance> keep(&obj);
  if (m.field >= 0) {
    Variant& f = obj.fields[m.field];
    if (kind == InvokeKind::PropertyLet || kind == InvokeKind::PropertySet) {
      if (args.size() == 1) {
        // A field assigned with Let takes Deref of the value; with Set it takes the reference
        // itself.
        f = kind == InvokeKind::PropertyLet ? Deref(args[0]) : args[0];
        return true;
      }
      // With indexes, the field must hold an array; the last argument is the value and the ones
      // before it the indexes.
      if (!f.IsArray()) Throw(kErrTypeMismatch);
      ArrayData* a = f.MutableArr();
      int32_t idx[64];
      size_t n = args.size() - 1;
      if (n > 60) Throw(kErrSubscriptOutOfRange);
      for (size_t i = 0; i < n; ++i) idx[i] = Lng(args[i]);
      int64_t off = a->Offset(std::span<const int32_t>(idx, n));
      if (off < 0) Throw(kErrSubscriptOutOfRange);
      a->data[size_t(off)] = args.back();
      return true;
    }
    // Reading a field with arguments indexes it or calls its object's default member, through
    // CallValue.
    result = CallValue(f, args, true, m.name);
    return true;
  }
  if (kind == InvokeKind::PropertyLet || kind == InvokeKind::PropertySet) {
    // A Set prefers Property Set and a Let prefers Property Let, each falling back to the other;
    // with neither, 438.
    const Proc* p = kind == InvokeKind::PropertySet ? (m.set ? m.set : m.let) : (m.let ? m.let : m.set);
    if (!p) Throw(kErrNoSuchMember, m.name);
    // The parameter count must match the arguments, the value included: Property Let Item(i, v)
    // takes two.
    if (p->params.size() != args.size()) Throw(kErrWrongArgumentCount, m.name);
    CallProcValues(*p, &obj, args);
    return true;
  }
  const Proc* p = m.method ? m.method : m.get;
  if (!p) Throw(kErrNoSuchMember, m.name);
  // A Get given more arguments than it declares is called without them, and the arguments index or
  // call what it returns.
  if (p->params.size() < args.size() && m.get == p) {
    // obj.Prop(i) where Prop returns an array or object
    Variant v = CallProcValues(*p, &obj, {});
    result = CallValue(v, args, true, m.name);
    return true;
  }
  result = CallProcValues(*p, &obj, args);
  return true;
}

Variant Interp::CallProcValues(const Proc& p, ClassInstance* me, std::span<Variant> values) {
  return CallProc(p, me, nullptr, values);
}

// Binds arguments and runs a procedure. exprs: arguments from the script
// (by-ref binds to the caller's variables); otherwise values (by-ref binds to
// the values themselves, so a native caller sees the changes).
Variant Interp::CallProc(const Proc& p, ClassInstance* me, const std::vector<ExprP>* exprs,
                         std::span<Variant> values) {
  size_t nargs = exprs ? exprs->size() : values.size();
  // The count must match exactly: a procedure has no optional parameters.
  if (nargs != size_t(p.nparams)) Throw(kErrWrongArgumentCount, p.name);
  // Calls nested deeper than max_depth raise 28 before anything is bound.
  if (depth_ >= max_depth) Throw(kErrOutOfStackSpace);
  Tick();
  const int n = p.nlocals;
  // Example: with kSmallFrame 12, a procedure with 20 locals goes to CallProcLarge.
  if (n > kSmallFrame) return CallProcLarge(p, me, exprs, values);
  // locals live on the C++ stack for small procedures; only the slots in
  // use are constructed
  alignas(Variant) unsigned char small_buf[sizeof(Variant) * kSmallFrame];
  Variant* slots[kSmallFrame];
  Variant* store = reinterpret_cast<Variant*>(small_buf);
  // Only the n slots in use are constructed, and the guard destroys exactly those on return or on
  // an exception.
  for (int i = 0; i < n; ++i) slots[i] = new (&store[i]) Variant();
  struct LocalsGuard {
    Variant* v;
    int n;
    ~LocalsGuard() {
      for (int i = 0; i < n; ++i) v[i].~Variant();
    }
  } guard{store, n};
  return RunProc(p, me, exprs, values, store, slots);
}

Variant Interp::CallProcLarge(const Proc& p, ClassInstance* me, const std::vector<ExprP>* exprs,
                              std::span<Variant> values) {
  const size_t n = size_t(p.nlocals);
  std::unique_ptr<Variant[]> store(new Variant[n]);
  std::unique_ptr<Variant*[]> slots(new Variant*[n]);
  for (size_t i = 0; i < n; ++i) slots[i] = &store[i];
  return RunProc(p, me, exprs, values, store.get(), slots.get());
}

// Binds the arguments to the slots of a new frame (store: its own variables;
// slots: where each variable lives, the caller's for by-reference arguments)
// and runs the body.
[[gnu::always_inline]] inline Variant Interp::RunProc(const Proc& p, ClassInstance* me,
                                                      const std::vector<ExprP>* exprs,
                                                      std::span<Variant> values, Variant* store,
                                                      Variant** slots) {
  const size_t nargs = size_t(p.nparams);
  Ref<ClassInstance> keep_me(me);
  // field arguments passed by reference keep their object alive
  ObjectRef keep_caller_me;
  for (size_t i = 0; i < nargs; ++i) {
    const Param& prm = p.params[i];
    if (exprs) {
      const Expr& a = *(*exprs)[i];
      if (prm.byref) {
        // A ByRef argument that is a variable makes the parameter slot point at the caller's
        // variable; an undeclared name is created first so it has one.
        if (a.k == EK::Local || a.k == EK::Result || a.k == EK::Global || a.k == EK::Field ||
            (a.k == EK::Dynamic && VarRef(a, true))) {
          // A field of the caller's Me passed ByRef keeps that object alive while the callee runs.
          if (a.k == EK::Field) keep_caller_me = ObjectRef(frame_->me);
          slots[i] = VarRef(a, false);
          continue;
        }
      }
      const Variant *x, *y;
      // Any other argument, and every ByVal one, is evaluated into the callee's own slot.
      if (IntOperands(a, x, y)) SetIntArith(a.op, *x, *y, store[i]);
      else store[i] = Eval(a);
    } else {
      // Native values: a ByRef parameter points into the caller's span, so the caller sees the
      // changes.
      if (prm.byref) slots[i] = &values[i];
      else store[i] = values[i];
    }
  }
  Frame f;
  f.proc = &p;
  f.slots = slots;
  f.me = me;
  Frame* saved = frame_;
  SetFrame(&f);
  // depth_ is raised after the arguments are bound, so their evaluation counts at the caller's
  // depth.
  ++depth_;
  try {
    RunBody(p.body);
  } catch (...) {
    --depth_;
    SetFrame(saved);
    throw;
  }
  --depth_;
  SetFrame(saved);
  // A Function's result variable is moved out before its slot is destroyed; a Sub returns Empty.
  if (p.result_slot >= 0) return std::move(store[p.result_slot]);
  return {};
}

ObjectRef Interp::CreateObjectByProgId(const std::string& progid) {
  ObjectRef o = host_->CreateObject(progid);
  // The host decides first; the process-wide registry is consulted only when the host gives
  // nothing and allows it.
  if (o || !host_->UseObjectRegistry()) return o;
  return ObjectRegistry::Global().Create(progid);
}

// ------------------------------------------------------------------ Instance
Instance::Instance(std::shared_ptr<const Program> program, Host* host)
    : impl_(std::make_unique<Interp>(std::move(program), host)) {}
Instance::~Instance() = default;
void Instance::AddNamedObject(std::string_view name, ObjectRef object, bool global_members) {
  impl_->AddNamedObject(name, std::move(object), global_members);
}
bool Instance::Run(ErrorInfo* error) { return impl_->Run(error); }
bool Instance::FireEvent(std::string_view item, std::string_view event, std::span<Variant> args,
                         ErrorInfo* error) {
  return impl_->FireEvent(item, event, args, error);
}
bool Instance::HasProcedure(std::string_view name) const {
  return impl_->FindAnyProc(FoldCase(name)) != nullptr;
}
bool Instance::Call(std::string_view name, std::span<Variant> args, Variant* result,
                    ErrorInfo* error) {
  return impl_->CallByName(name, args, result, error);
}
bool Instance::ExecuteGlobal(std::string_view code, ErrorInfo* error) {
  return impl_->ExecuteGlobalApi(code, error);
}
bool Instance::Eval(std::string_view expr, Variant* result, ErrorInfo* error) {
  return impl_->EvalApi(expr, result, error);
}
std::optional<Variant> Instance::GetGlobal(std::string_view name) const {
  return impl_->GetGlobal(name);
}
// Only sets a bit with an atomic fetch_or, so another thread can call it while the script runs;
// HandleSignals acts on it.
void Instance::Interrupt() { impl_->signals.fetch_or(Interp::kInterrupt); }
void Instance::RequestPoll() { impl_->signals.fetch_or(Interp::kPoll); }
void Instance::SetPollHook(std::function<void()> hook) { impl_->poll_hook = std::move(hook); }
// Read by the interpreter; 0 means no limit.
void Instance::SetStepLimit(uint64_t steps) { impl_->step_limit = steps; }
void Instance::SetMaxDepth(int depth) { impl_->max_depth = depth; }

std::shared_ptr<const Program> Compile(std::string_view source, ErrorInfo* error,
                                       const std::vector<std::string>& host_names) {
  CompileError ce;
  // A whole script is compiled without an interpreter, with the host's names.
  auto p = CompileScript(source, FragmentKind::Script, nullptr, ce, host_names);
  // The error is copied only when compiling fails and the caller gave somewhere to put it.
  if (!p && error) {
    error->number = ce.error.number;
    error->description = ce.error.description;
    error->source = ce.error.source.empty() ? "VBScript compilation error" : ce.error.source;
    error->line = ce.line;
    error->column = ce.column;
  }
  return p;
}

}  // namespace tarvo::vbs
