// Internal: the interpreter behind vbs::Instance, shared by interp.cpp,
// ops.cpp and builtins.cpp.
#pragma once

#include <atomic>
#include <functional>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "vbscript/ast.h"
#include "vbscript/compiler.h"
#include "vbscript/engine.h"

namespace tarvo::vbs {

// A run-time error on its way to the nearest On Error Resume Next.
struct VbsError {
  ScriptError err;
  int line = 0;
};
// Interrupt and step limit: not catchable by the script.
struct VbsAbort {
  ErrorInfo info;
};

// Longest string a script may build (error 14 "Out of string space" beyond).
constexpr size_t kMaxStringLength = size_t(1) << 27;

[[noreturn]] void Throw(int number, std::string detail = {});
[[noreturn]] void Throw(ScriptError err);
inline void Check(ScriptError& err) {
  if (err) Throw(std::move(err));
}

// Operators (ops.cpp).
Variant BinaryOp(Op op, const Variant& a, const Variant& b, bool a_literal = false,
                 bool b_literal = false);
Variant Negate(const Variant& a);
Variant NotOp(const Variant& a);
// -1, 0, 1, or 2 when either side is Null. text: case-insensitive strings.
int CompareValues(const Variant& a, const Variant& b, bool a_literal, bool b_literal,
                  bool text = false);
std::string Str(const Variant& v);  // CStr or throw
double Dbl(const Variant& v);
int32_t Lng(const Variant& v);
bool Truth(const Variant& v);  // If/While condition: Null is False
Variant Deref(const Variant& v);  // default value of an object, else v

struct Frame {
  const Proc* proc = nullptr;
  Variant** slots = nullptr;
  class ClassInstance* me = nullptr;
  std::vector<Variant>* with = nullptr;
  bool resume_next = false;
};

enum class Flow : uint8_t { Normal, ExitFor, ExitDo, ExitProc };

class Interp;

// An operand of a loop condition resolved when the loop starts: a local or
// constant, or when arr is set the element *v of the array in local arr.
struct LoopOperand {
  const Variant* v = nullptr;
  const Variant* arr = nullptr;
};

// A loop body of one integer assignment, x = a + b, a - b or a * b on locals
// and constants, resolved when the loop starts: a local's slot stays put
// while its frame runs, and constants never change.
struct LoopStep {
  Variant* dst = nullptr;
  const Variant* a = nullptr;
  const Variant* b = nullptr;
  Op op = Op::Add;
  int line = 0;
};

class ClassInstance : public Object {
 public:
  ClassInstance(Interp* interp, const ClassDef* cls);
  std::string_view TypeName() const override;
  int FindMember(std::string_view name) const override;
  bool Invoke(int id, InvokeKind kind, std::span<Variant> args, Variant& result,
              ScriptError& err) override;

  const ClassDef* cls;
  std::vector<Variant> fields;
  Interp* interp;  // null once the instance is gone
  std::shared_ptr<bool> alive;

 protected:
  void LastRelease() const override;

 private:
  mutable bool terminated_ = false;
};

class Interp : public CompileEnv {
 public:
  Interp(std::shared_ptr<const Program> program, Host* host);
  ~Interp() override;

  // CompileEnv
  int FindGlobal(const std::string& folded, const std::string& name, bool create) override;
  const Proc* FindProc(const std::string& folded) override;
  const ClassDef* FindClass(const std::string& folded) override;

  // API
  void AddNamedObject(std::string_view name, ObjectRef object, bool global_members);
  bool Run(ErrorInfo* error);
  bool FireEvent(std::string_view item, std::string_view event, std::span<Variant> args,
                 ErrorInfo* error);
  bool CallByName(std::string_view name, std::span<Variant> args, Variant* result,
                  ErrorInfo* error);
  bool ExecuteGlobalApi(std::string_view code, ErrorInfo* error);
  bool EvalApi(std::string_view code, Variant* result, ErrorInfo* error);
  std::optional<Variant> GetGlobal(std::string_view name) const;

  // used by builtins and objects
  Variant CallProcValues(const Proc& p, ClassInstance* me, std::span<Variant> args);
  bool InvokeMember(ClassInstance& obj, int member, InvokeKind kind, std::span<Variant> args,
                    Variant& result, bool from_inside);
  void ExecuteText(std::string_view code, bool global);
  Variant EvalText(std::string_view code);
  ObjectRef CreateObjectByProgId(const std::string& progid);
  Host& host() { return *host_; }
  Object& err_object() { return *err_obj_; }
  ScriptError& err_state() { return err_state_; }
  int& cur_line() { return cur_line_; }
  float& last_rnd() { return last_rnd_; }
  uint32_t& rnd_seed() { return rnd_seed_; }
  Frame* frame() { return frame_; }
  const Proc* FindAnyProc(const std::string& folded) const;

  // Bit kInterrupt: stop the running script; bit kPoll: call poll_hook at
  // the next loop turn or call. One load tells the hot path that neither is
  // set.
  static constexpr uint8_t kInterrupt = 1;
  static constexpr uint8_t kPoll = 2;
  std::atomic<uint8_t> signals{0};
  std::function<void()> poll_hook;
  uint64_t step_limit = 0;
  int max_depth = 400;

 private:
  friend class ClassInstance;
  void Enter();
  bool Finish(const VbsError* e, const VbsAbort* a, ErrorInfo* error);
  // Runs one call from the host: a script error or abort ends only this call,
  // and the frame and call depth are back as they were.
  template <typename Body>
  bool Guarded(ErrorInfo* error, Body&& body);
  void Tick() {
    if (signals.load(std::memory_order_relaxed) != 0) HandleSignals();
    if (step_limit && ++steps_ > step_limit) Abort();
  }
  void HandleSignals();
  [[noreturn]] void Abort();

  Flow ExecBlock(const Block& b);
  Flow ExecStmt(const Stmt& s);
  Flow ExecLet(const Stmt& s);
  Flow ExecIf(const Stmt& s);
  Flow ExecOther(const Stmt& s);
  bool TryIntAssign(const Stmt& s);
  Flow RunBody(const Block& b);
  const Variant* LocalElem(const Expr& e);
  bool StoreLocalElem(const Expr& t, const Expr& ve);
  bool IntOperands(const Expr& e, const Variant*& a, const Variant*& b);
  bool PrepStep(const Block& body, LoopStep& out);
  bool PrepOperand(const Expr& e, LoopOperand& out);
  int FastCond(Op op, const LoopOperand& a, const LoopOperand& b);
  Flow ExecFor(const Stmt& s);
  template <bool Up>
  Flow ForLocalInt(const Stmt& s, Variant* counter, int64_t lim, int64_t st, bool is_int);
  Flow ExecForEach(const Stmt& s);
  Flow ExecDo(const Stmt& s);
  void ExecDim(const Stmt& s, bool redim);
  void ExecAssign(const Expr& target, Variant value, bool is_set);
  void ExecMidAssign(const Expr& t, const Variant& text);
  void SetErr(const VbsError& e);

  Variant Eval(const Expr& e);
  Variant EvalOperand(const Expr& x);
  void BinaryInto(const Expr& e, Variant& dst);
  void EvalBinaryInto(const Expr& e, int slot);
  bool EvalCond(const Expr& e);
  bool EvalCondSlow(const Expr& e);
  Variant EvalCall(const Expr& e, bool want_value);
  Variant EvalMember(const Expr& e, std::span<Variant> args, const Expr* call, bool want_value,
                     bool is_set = false);
  Variant EvalDynamic(const Expr& e, const Expr* call, bool want_value);
  Variant CallProc(const Proc& p, ClassInstance* me, const std::vector<ExprP>* exprs,
                   std::span<Variant> values);
  Variant CallProcLarge(const Proc& p, ClassInstance* me, const std::vector<ExprP>* exprs,
                        std::span<Variant> values);
  Variant RunProc(const Proc& p, ClassInstance* me, const std::vector<ExprP>* exprs,
                  std::span<Variant> values, Variant* store, Variant** slots);
  Variant CallValue(const Variant& target, std::span<Variant> args, bool want_value,
                    const std::string& name);
  Variant Index(const Variant& arr, std::span<Variant> args);
  Variant NewObject(const Expr& e);
  // pointer to a variable (Local, Global, Field, Result, Dynamic global); null otherwise
  Variant* VarRef(const Expr& e, bool create);
  void EvalArgs(const std::vector<ExprP>& exprs, std::vector<Variant>& out);
  void WriteBack(const std::vector<ExprP>& exprs, std::span<Variant> vals);
  ClassInstance* Me();

  std::shared_ptr<const Program> prog_;
  Host* host_;
  std::vector<Variant> globals_;
  std::deque<Variant> extra_globals_;
  std::unordered_map<std::string, int> extra_global_index_;
  std::unordered_map<std::string, const Proc*> extra_procs_;
  std::unordered_map<std::string, const ClassDef*> extra_classes_;
  std::vector<std::shared_ptr<Program>> fragments_;
  std::unordered_map<std::string, ObjectRef> named_;
  std::vector<std::pair<std::string, ObjectRef>> named_list_;
  std::vector<ObjectRef> global_members_;
  ObjectRef err_obj_;
  ScriptError err_state_;
  Frame global_frame_;
  std::vector<Variant> global_with_;
  Frame* frame_ = &global_frame_;
  // frame_->slots, read on every access to a local
  Variant** slots_ = nullptr;
  void SetFrame(Frame* f) {
    frame_ = f;
    slots_ = f->slots;
  }
  int cur_line_ = 0;
  int depth_ = 0;
  uint64_t steps_ = 0;
  bool ran_ = false;
  float last_rnd_ = 0;
  uint32_t rnd_seed_ = 0x50000;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  Interp* prev_interp_ = nullptr;
};

// Built-ins (builtins.cpp).
using BuiltinFn = Variant (*)(Interp&, std::span<Variant>);
struct BuiltinDef {
  const char* name;
  int min_args, max_args;
  BuiltinFn fn;
};
const BuiltinDef& GetBuiltin(int id);

// Objects the interpreter makes for scripts.
ObjectRef MakeErrObject(Interp* interp);
ObjectRef MakeProcRef(Interp* interp, const Proc* proc);

}  // namespace tarvo::vbs
