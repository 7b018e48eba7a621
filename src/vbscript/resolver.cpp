/*
 * Binds every name in a parsed script or fragment to what it refers to: a local, the function
 * result, a class field, a member or script procedure, a global, a constant, a built-in or a name
 * left to be found at run time. ResolveProgram fills a Resolver with case-folded host names and
 * calls Run once. Run first turns the parser's facts into globals and implicit locals, then walks
 * the top-level code, each procedure, each class method and the bounds of class field arrays.
 * ResolveName holds the lookup order; for fragments, the CompileEnv supplies the running frame,
 * its class and the main program.
 */
#include "vbscript/resolver.h"

#include <cmath>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>

#include "vbscript/convert.h"

namespace tarvo::vbs::syntax {
namespace {

// Holds the procedure and class being walked, so it is used for one Run only, after host_names is
// filled.
class Resolver {
 public:
  // Case-folded; a name listed here never becomes an implicit global or local.
  std::unordered_set<std::string> host_names;
  Resolver(Program& prog, FragmentKind kind, CompileEnv* env) : prog_(prog), kind_(kind), env_(env) {}

  void Run(ParseFacts& parser) {
    // local constants per procedure
    for (auto& [proc, consts] : parser.proc_consts) proc_consts_[proc] = std::move(consts);
    // Option Explicit may come from the program itself or from the environment running the
    // fragment.
    bool explicit_ = prog_.option_explicit || (env_ && env_->option_explicit);
    explicit_ = prog_.option_explicit || (env_ && env_->option_explicit);
    explicit_mode_ = explicit_;
    // global declarations
    for (const auto& n : parser.declared_globals) DeclareGlobal(n);
    // Without Option Explicit, an assignment inside a procedure queues the name as a candidate
    // local. At top level it declares a global unless the name is already known or belongs to the
    // host.
    if (!explicit_) {
      for (const auto& a : parser.assigned) {
        if (a.proc) {
          // implicit local unless a global or member of that name exists
          implicit_locals_[a.proc].push_back(a.key);
        } else if (!IsKnownName(a.key, nullptr) && !host_names.count(a.key)) {
          DeclareGlobal(a.key);
        }
      }
    }
    // ReDim of an undeclared name queues a local even under Option Explicit.
    for (const auto& r : parser.redims) implicit_locals_[r.proc].push_back(r.key);
    // Candidates are filtered only after every global is declared, so globals, members, host names
    // and repeats do not become locals. nlocals tracks the size of local_names.
    for (auto& [proc, names] : implicit_locals_) {
      for (const auto& k : names) {
        if (FindLocal(proc, k) >= 0 || IsKnownName(k, proc->cls) || host_names.count(k)) continue;
        proc->local_names.push_back(k);
        proc->nlocals = int(proc->local_names.size());
      }
    }
    // A fragment's top-level code resolves as if inside the environment's procedure and class, so
    // it sees that frame's locals and members.
    cur_proc_ = env_ ? env_->proc : nullptr;
    cur_cls_ = env_ ? env_->cls : nullptr;
    frame_proc_ = cur_proc_;
    ResolveBlock(prog_.code);
    for (auto& p : prog_.procs) ResolveProc(*p);
    for (auto& c : prog_.classes)
      for (auto& p : c->procs) ResolveProc(*p);
    // Field array bounds resolve with no procedure, so only members and script-level names apply
    // to them.
    for (auto& c : prog_.classes) {
      cur_proc_ = nullptr;
      cur_cls_ = c.get();
      for (auto& d : c->field_arrays)
        for (auto& e : d.dims) Resolve(*e);
    }
  }

 private:
  // In a script the first declaration wins and never shadows a procedure or class. The slot is the
  // position in global_names, so the third new name gets 2.
  void DeclareGlobal(const std::string& name) {
    std::string key = FoldCase(name);
    if (kind_ == FragmentKind::Script) {
      if (prog_.global_index.count(key)) return;
      if (prog_.proc_map.count(key) || prog_.class_map.count(key)) return;
      prog_.global_index[key] = int(prog_.global_names.size());
      prog_.global_names.push_back(name);
      return;
    }
    // fragments: Dim inside Execute of a procedure makes a local when the
    // frame has one of that name; otherwise a global of the instance
    if (env_ && env_->proc && FindLocal(env_->proc, key) >= 0) return;
    if (prog_.proc_map.count(key)) return;
    if (env_->main && env_->main->global_index.count(key)) return;
    env_->FindGlobal(key, name, true);
  }

  // Linear search with exact comparison, so callers pass folded keys; gives -1 when there is no
  // procedure.
  static int FindLocal(const Proc* p, const std::string& key) {
    if (!p) return -1;
    for (size_t i = 0; i < p->local_names.size(); ++i)
      if (p->local_names[i] == key) return int(i);
    return -1;
  }

  // Answers whether a name is taken, checking the given class, this program, the main program and
  // the environment's globals, procedures and frame class.
  bool IsKnownName(const std::string& key, const ClassDef* cls) {
    if (cls && cls->member_index.count(key)) return true;
    if (prog_.global_index.count(key) || prog_.proc_map.count(key) || prog_.consts.count(key))
      return true;
    if (env_) {
      if (env_->main && (env_->main->global_index.count(key) || env_->main->consts.count(key) ||
                         env_->main->proc_map.count(key)))
        return true;
      if (env_->FindGlobal(key, key, false) >= 0 || env_->FindProc(key)) return true;
      if (env_->cls && env_->cls->member_index.count(key)) return true;
    }
    return false;
  }

  void ResolveProc(Proc& p) {
    p.nparams = int(p.params.size());
    cur_proc_ = &p;
    frame_proc_ = &p;
    cur_cls_ = p.cls;
    ResolveBlock(p.body);
    cur_proc_ = nullptr;
  }

  void ResolveBlock(Block& b) {
    for (auto& s : b) ResolveStmt(*s);
  }

  // Targets resolve in assignment mode, so assigning to a constant fails the compile.
  void ResolveStmt(Stmt& s) {
    if (s.target) Resolve(*s.target, true);
    if (s.value) Resolve(*s.value);
    if (s.from) Resolve(*s.from);
    if (s.to) Resolve(*s.to);
    if (s.step) Resolve(*s.step);
    for (auto& c : s.conds) Resolve(*c);
    for (auto& b : s.blocks) ResolveBlock(b);
    for (auto& c : s.cases) {
      for (auto& v : c.values) Resolve(*v);
      ResolveBlock(c.body);
    }
    ResolveBlock(s.body);
    for (auto& d : s.dims) {
      Resolve(*d.target, true);
      for (auto& e : d.dims) Resolve(*e);
    }
  }

  // The first match wins, in the order of the numbered steps.
  void ResolveName(Expr& e, bool assign, bool called) {
    const std::string& key = e.key;
    // 1. locals of the frame
    if (cur_proc_) {
      const auto& consts = proc_consts_[cur_proc_];
      int slot = FindLocal(cur_proc_, key);
      if (slot >= 0) {
        // Inside Function f, "f = 1" binds to the result slot; "f(2)" skips it and later finds f
        // as a procedure.
        if (slot == cur_proc_->result_slot && called) {
          // f(x) inside f: a recursive call, not the return value
        } else {
          e.k = slot == cur_proc_->result_slot ? EK::Result : EK::Local;
          e.idx = slot;
          return;
        }
      }
      auto it = consts.find(key);
      if (it != consts.end()) {
        e.k = EK::Const;
        e.value = it->second;
        return;
      }
      if (env_ && kind_ != FragmentKind::Script && env_->proc == cur_proc_) {
        // fragment running in a frame: locals already handled above
      }
    }
    // 2. members of the class of Me
    if (cur_cls_) {
      auto it = cur_cls_->member_index.find(key);
      if (it != cur_cls_->member_index.end()) {
        const ClassMember& m = cur_cls_->members[it->second];
        if (m.field >= 0) {
          e.k = EK::Field;
          e.idx = m.field;
          return;
        }
        e.k = EK::ProcRef;
        e.cls = cur_cls_;
        e.idx = it->second;
        // A property uses its Get, then its Let, then its Set, so the node always carries some
        // procedure.
        e.proc = m.method ? m.method : m.get ? m.get : m.let ? m.let : m.set;
        return;
      }
    }
    // 3. script-level names
    const Program* mains[2] = {&prog_, env_ ? env_->main : nullptr};
    for (const Program* p : mains) {
      if (!p) continue;
      auto c = p->consts.find(key);
      if (c != p->consts.end()) {
        if (assign) Fail(kErrIllegalAssignment, e.line);
        e.k = EK::Const;
        e.value = c->second;
        return;
      }
      auto g = p->global_index.find(key);
      // A fragment's own global_index is skipped here; its globals are reached through
      // env_->FindGlobal instead.
      if (g != p->global_index.end() && (p != &prog_ || kind_ == FragmentKind::Script)) {
        e.k = EK::Global;
        e.idx = g->second;
        return;
      }
      auto pr = p->proc_map.find(key);
      if (pr != p->proc_map.end()) {
        e.k = EK::ProcRef;
        e.proc = pr->second;
        return;
      }
    }
    if (env_) {
      int g = env_->FindGlobal(key, e.name, false);
      if (g >= 0) {
        e.k = EK::Global;
        e.idx = g;
        return;
      }
      if (const Proc* pr = env_->FindProc(key)) {
        e.k = EK::ProcRef;
        e.proc = pr;
        return;
      }
    }
    // 4. built-ins
    Variant bc;
    // Built-in constants are tried before built-in functions, and assigning to them fails like
    // script constants.
    if (FindBuiltinConst(key, bc)) {
      if (assign) Fail(kErrIllegalAssignment, e.line);
      e.k = EK::Const;
      e.value = bc;
      return;
    }
    int b = FindBuiltin(key);
    if (b >= 0) {
      e.k = EK::Builtin;
      e.idx = b;
      return;
    }
    // 5. implicit variable of a fragment (Execute "x = 1" in a frame without x)
    if (assign && !explicit_mode_ && kind_ != FragmentKind::Script && env_) {
      int g = env_->FindGlobal(key, e.name, true);
      e.k = EK::Global;
      e.idx = g;
      return;
    }
    // Left for a run-time lookup.
    e.k = EK::Dynamic;  // named objects, names made later by ExecuteGlobal
  }

  // Only Dynamic nodes with idx -1 are looked up, so nodes already bound are kept. New binds a
  // class from this program, then the main program, then the environment. A call marks its callee
  // as called, so recursion works.
  void Resolve(Expr& e, bool assign = false, bool called = false) {
    switch (e.k) {
      case EK::Dynamic:
        if (e.idx == -1) ResolveName(e, assign, called);
        return;
      case EK::New: {
        auto it = prog_.class_map.find(e.key);
        if (it != prog_.class_map.end()) e.cls = it->second;
        else if (env_ && env_->main && env_->main->class_map.count(e.key))
          e.cls = env_->main->class_map.at(e.key);
        else if (env_) e.cls = env_->FindClass(e.key);
        return;
      }
      case EK::Call:
        Resolve(*e.a, false, true);
        for (auto& a : e.args) Resolve(*a);
        return;
      default:
        if (e.a) Resolve(*e.a);
        if (e.b) Resolve(*e.b);
        for (auto& a : e.args) Resolve(*a);
        return;
    }
  }

  Program& prog_;
  FragmentKind kind_;
  CompileEnv* env_;
  const Proc* cur_proc_ = nullptr;
  const Proc* frame_proc_ = nullptr;
  const ClassDef* cur_cls_ = nullptr;
  bool explicit_mode_ = false;
  // Procedure-level constants moved in from the parser's facts and searched after locals.
  std::unordered_map<const Proc*, std::unordered_map<std::string, Variant>> proc_consts_;
  std::unordered_map<Proc*, std::vector<std::string>> implicit_locals_;
};

}  // namespace

// Host names are folded before Run, so they match the folded keys that Run compares.
void ResolveProgram(Program& prog, FragmentKind kind, CompileEnv* env,
                    const std::vector<std::string>& host_names, ParseFacts& facts) {
  Resolver resolver(prog, kind, env);
  for (const auto& n : host_names) resolver.host_names.insert(FoldCase(n));
  resolver.Run(facts);
}

}  // namespace tarvo::vbs::syntax
