// The compiled form of a script: a tree whose names are already resolved to
// local slots, global slots, class fields, procedures and built-ins, so that
// running it needs no name lookup on the hot path. Immutable once compiled.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "vbscript/object.h"

namespace tarvo::vbs {

struct Proc;
struct ClassDef;

enum class EK : uint8_t {
  Const,     // value
  Local,     // idx = frame slot
  Global,    // idx = global slot
  Field,     // idx = field of Me
  Dynamic,   // name resolved at run time (named objects, ExecuteGlobal names)
  ProcRef,   // proc (global procedure, or method of Me when proc->cls)
  Builtin,   // idx = builtin id
  Result,    // the function's own return value (idx = slot)
  Me,
  WithObj,   // idx = With depth
  Member,    // a.name
  Call,      // a(args) / a args: call or index
  Paren,     // (a): passes by value
  Neg, Not,
  Binary,    // op
  New,       // name / cls
  Is,
};

enum class Op : uint8_t {
  Add, Sub, Mul, Div, IntDiv, Mod, Pow, Concat,
  Eq, Ne, Lt, Gt, Le, Ge,
  And, Or, Xor, Eqv, Imp,
};

struct Expr {
  EK k;
  Op op = Op::Add;
  bool literal = false;  // a literal constant (comparison rules differ)
  int line = 0;
  int idx = -1;
  const Proc* proc = nullptr;
  const ClassDef* cls = nullptr;
  Variant value;
  std::string name;  // original spelling
  std::string key;   // folded name (Dynamic, Member)
  std::unique_ptr<Expr> a, b;
  std::vector<std::unique_ptr<Expr>> args;
  bool has_parens = false;  // Call: argument list was written in parentheses
};
using ExprP = std::unique_ptr<Expr>;

enum class SK : uint8_t {
  Call, Assign, Set, If, Select, For, ForEach, Do, With, Exit,
  Dim, ReDim, Erase, OnErrorResume, OnErrorGoto0, Nop,
};

enum class ExitKind : uint8_t { None, For, Do, Proc };

struct Stmt;
using Block = std::vector<std::unique_ptr<Stmt>>;

struct CaseClause {
  std::vector<ExprP> values;
  Block body;
};

struct DimItem {
  ExprP target;
  std::vector<ExprP> dims;  // empty: scalar; Dim a(): dynamic empty array
  bool is_array = false;
};

struct Stmt {
  SK k;
  int line = 0;
  ExprP target, value, from, to, step;
  std::vector<ExprP> conds;   // If: conditions
  std::vector<Block> blocks;  // If: one per cond (+ else as last when has_else)
  bool has_else = false;
  std::vector<CaseClause> cases;
  Block body;
  // Do: pre/post condition, until = negate
  bool pre_cond = false, until = false;
  ExitKind exit = ExitKind::None;
  bool preserve = false;
  int with_depth = 0;
  std::vector<DimItem> dims;
};

enum class PropKind : uint8_t { None, Get, Let, Set };

struct Param {
  std::string name;
  bool byref = true;
  bool is_array = false;  // Sub f(a())
};

struct Proc {
  std::string name;
  bool is_function = false;
  PropKind prop = PropKind::None;
  bool is_public = true;
  bool is_default = false;
  int line = 0;
  std::vector<Param> params;
  int nparams = 0;      // params.size(), set when the program is resolved
  int nlocals = 0;      // params first, then result (functions), then locals
  int result_slot = -1;
  std::vector<std::string> local_names;  // folded, by slot (for Execute/Eval)
  Block body;
  const ClassDef* cls = nullptr;
  // local array declarations with fixed bounds run when the proc is entered
};

struct ClassMember {
  std::string name;
  bool is_public = true;
  int field = -1;  // a variable
  const Proc* method = nullptr;  // Sub/Function
  const Proc* get = nullptr;
  const Proc* let = nullptr;
  const Proc* set = nullptr;
};

struct ClassDef {
  std::string name;
  std::vector<std::string> field_names;
  std::vector<ClassMember> members;
  std::unordered_map<std::string, int> member_index;  // folded name -> members[]
  int default_member = -1;
  const Proc* init = nullptr;
  const Proc* term = nullptr;
  std::vector<std::unique_ptr<Proc>> procs;
  std::vector<DimItem> field_arrays;  // Dim a(3) inside the class
};

// A compiled script (or an Execute/ExecuteGlobal fragment).
struct Program {
  // first member: destroyed last, after every node that points at its texts
  std::vector<std::unique_ptr<StrRep>> strings;  // immortal literal strings
  Block code;  // global code
  std::vector<std::unique_ptr<Proc>> procs;
  std::unordered_map<std::string, const Proc*> proc_map;  // folded
  std::vector<std::unique_ptr<ClassDef>> classes;
  std::unordered_map<std::string, const ClassDef*> class_map;
  std::vector<std::string> global_names;  // by slot (original spelling)
  std::unordered_map<std::string, int> global_index;  // folded -> slot
  std::vector<std::string> dyn_names;  // folded, by Dynamic id
  bool option_explicit = false;
  std::unordered_map<std::string, Variant> consts;  // global Const values (folded)
  size_t source_bytes = 0;
};

}  // namespace tarvo::vbs
