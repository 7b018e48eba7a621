/*
 * Turns a token vector into a Program by recursive descent over a single cursor. Top-level
 * statements are added to prog.code, procedures to the procedure map or to their class's members,
 * and classes to the class map. Expressions are parsed by precedence climbing over the
 * kBinaryOperators table, with signs, Not and ^ handled below it. While parsing, the Parser
 * collects assigned names, script-level declarations, ReDim targets and each procedure's
 * constants, and returns them in ParseFacts. Errors go through Fail with a code and position, and
 * one shared depth counter limits nesting.
 */
#include "vbscript/parser.h"

#include <cmath>
#include <cstdlib>
#include <unordered_set>

#include "vbscript/convert.h"

namespace tarvo::vbs::syntax {
namespace {

// depth_ rises with each statement, expression, Not, signed operand and chain under way; past this
// the parse fails with kErrOutOfStackSpace rather than recursing deeper.
constexpr int kMaxNesting = 200;

// Binary operators, loosest first: each level binds tighter than the one
// before it, and all of them associate to the left. "Not" is a prefix
// between And and the comparisons; "Is" compares objects at the
// comparisons' level.
enum Level : int { kImp = 1, kEqv, kXor, kOr, kAnd, kCompare, kConcat, kAdd, kMod, kIntDiv, kMul };
// One row of the operator table: token, plus kw when token is T::Ident, selects the row; level is
// its binding strength and op the node's operator.
struct BinaryOperator {
  T token;  // T::Ident for a keyword operator
  KW kw;
  Level level;
  Op op;
  bool is = false;  // the object comparison "Is"
};
// PeekBinary takes the first matching row. Is shares Op::Eq and the comparison level but is
// flagged so ParseBinary builds an EK::Is node. Because Mod is looser than *, 7 Mod 2 * 3 parses
// as 7 Mod (2 * 3), which is 1.
constexpr BinaryOperator kBinaryOperators[] = {
    {T::Ident, KW::Imp, kImp, Op::Imp},      {T::Ident, KW::Eqv, kEqv, Op::Eqv},
    {T::Ident, KW::Xor, kXor, Op::Xor},      {T::Ident, KW::Or, kOr, Op::Or},
    {T::Ident, KW::And, kAnd, Op::And},      {T::Eq, KW::None, kCompare, Op::Eq},
    {T::Ne, KW::None, kCompare, Op::Ne},     {T::Lt, KW::None, kCompare, Op::Lt},
    {T::Gt, KW::None, kCompare, Op::Gt},     {T::Le, KW::None, kCompare, Op::Le},
    {T::Ge, KW::None, kCompare, Op::Ge},     {T::Ident, KW::Is, kCompare, Op::Eq, true},
    {T::Amp, KW::None, kConcat, Op::Concat}, {T::Plus, KW::None, kAdd, Op::Add},
    {T::Minus, KW::None, kAdd, Op::Sub},     {T::Ident, KW::Mod, kMod, Op::Mod},
    {T::Backslash, KW::None, kIntDiv, Op::IntDiv}, {T::Star, KW::None, kMul, Op::Mul},
    {T::Slash, KW::None, kMul, Op::Div},
};

class Parser {
 public:
  // toks_ must be non-empty because Cur indexes it directly; Next and Peek never go past its last
  // token, so at the end Cur keeps returning that token.
  Parser(std::vector<Token> toks, Program& prog) : toks_(std::move(toks)), prog_(prog) {}

  // An Eval fragment is one expression wrapped in a Call statement, followed only by separators.
  // Otherwise each top-level statement is tried as Option Explicit, then as a declaration, then as
  // a statement. Each must end with a separator or the end.
  void ParseProgram(FragmentKind kind) {
    if (kind == FragmentKind::Eval) {
      SkipNewlines();
      auto e = ParseExpr();
      SkipNewlines();
      if (Cur().t != T::End) Fail(kErrExpectedEndOfStatement, Cur().line, Cur().col);
      auto st = NewStmt(SK::Call, e->line);
      st->value = std::move(e);
      prog_.code.push_back(std::move(st));
      return;
    }
    for (;;) {
      SkipSeparators();
      if (Cur().t == T::End) break;
      if (Cur().kw == KW::Option) {
        Next();
        if (Cur().kw != KW::Explicit) Fail(kErrSyntax, Cur().line, Cur().col);
        Next();
        prog_.option_explicit = true;
        EndOfStatement();
        continue;
      }
      // A plain Dim at script level has no modifier and no class, so ParseDeclaration declines it
      // and ParseStatement handles it.
      if (ParseDeclaration(nullptr)) continue;
      auto st = ParseStatement(false);
      if (st) prog_.code.push_back(std::move(st));
      EndOfStatement();
    }
  }

 private:
  const Token& Cur() const { return toks_[pos_]; }
  const Token& Peek(int n = 1) const {
    size_t p = pos_ + n;
    return p < toks_.size() ? toks_[p] : toks_.back();
  }
  void Next() {
    if (pos_ + 1 < toks_.size()) ++pos_;
  }
  bool Accept(T t) {
    if (Cur().t == t) {
      Next();
      return true;
    }
    return false;
  }
  bool AcceptKw(KW k) {
    if (Cur().t == T::Ident && Cur().kw == k) {
      Next();
      return true;
    }
    return false;
  }
  void Expect(T t, int err) {
    if (!Accept(t)) Fail(err, Cur().line, Cur().col);
  }
  void ExpectKw(KW k, int err) {
    if (!AcceptKw(k)) Fail(err, Cur().line, Cur().col);
  }
  bool IsKw(KW k) const { return Cur().t == T::Ident && Cur().kw == k; }
  // Inside a single-line If, Else also ends a statement, so If x Then a = 1 Else a = 2 splits
  // before Else.
  bool AtEndOfStatement() const {
    return Cur().t == T::Newline || Cur().t == T::Colon || Cur().t == T::End ||
           (single_line_if_ > 0 && IsKw(KW::Else));
  }
  // Consumes exactly one newline or colon; at T::End nothing is consumed, so the calling loop sees
  // the end itself.
  void EndOfStatement() {
    if (Cur().t == T::Newline || Cur().t == T::Colon) {
      Next();
      return;
    }
    if (Cur().t == T::End) return;
    Fail(kErrExpectedEndOfStatement, Cur().line, Cur().col);
  }
  void SkipSeparators() {
    while (Cur().t == T::Newline || Cur().t == T::Colon) Next();
  }
  void SkipNewlines() { SkipSeparators(); }

  std::string ExpectIdent() {
    // Reserved words are rejected here, while ExpectMemberName accepts them.
    if (Cur().t != T::Ident || Cur().reserved) Fail(kErrExpectedIdentifier, Cur().line, Cur().col);
    std::string n = Cur().text;
    Next();
    return n;
  }
  // After ".": any word, keywords included.
  std::string ExpectMemberName() {
    if (Cur().t != T::Ident) Fail(kErrExpectedIdentifier, Cur().line, Cur().col);
    std::string n = Cur().text;
    Next();
    return n;
  }

  std::unique_ptr<Stmt> NewStmt(SK k, int line) {
    auto s = std::make_unique<Stmt>();
    s->k = k;
    s->line = line;
    return s;
  }
  ExprP NewExpr(EK k, int line) {
    auto e = std::make_unique<Expr>();
    e->k = k;
    e->line = line;
    return e;
  }
  // String literals become reps owned by prog_.strings with refs set to kImmortal, and the Variant
  // points at the rep, so the rep lives as long as the Program.
  Variant Intern(std::string s) {
    auto rep = std::make_unique<StrRep>();
    rep->refs = StrRep::kImmortal;
    rep->s = std::move(s);
    Variant v = Variant::ImmortalString(rep.get());
    prog_.strings.push_back(std::move(rep));
    return v;
  }

  // ---------------- declarations (Sub, Function, Class, Dim, Const ...)
  // Handles Sub/Function/Property/Class and Public/Private/Dim/Const at
  // script or class level. Returns false when the statement is none of these.
  bool ParseDeclaration(ClassDef* cls) {
    bool is_public = true, is_private = false, is_default = false;
    // save lets modifier tell whether Public or Private was consumed; only Public Default sets
    // is_default.
    size_t save = pos_;
    int line = Cur().line;
    if (IsKw(KW::Public)) {
      Next();
      if (IsKw(KW::Default)) {
        Next();
        is_default = true;
      }
    } else if (IsKw(KW::Private)) {
      Next();
      is_public = false;
      is_private = true;
    }
    bool modifier = pos_ != save;
    if (IsKw(KW::Sub) || IsKw(KW::Function) || IsKw(KW::Property)) {
      // Peek is the word after Property: Public Default may precede Sub, Function or Property Get,
      // while Property Let or Set fails.
      if (is_default && IsKw(KW::Property) && Peek().kw != KW::Get) Fail(kErrDefaultOnPropertyGet, line);
      ParseProc(cls, is_public, is_default);
      return true;
    }
    if (is_default) Fail(kErrDefaultOnProcedures, line);
    if (IsKw(KW::Class)) {
      // A Class must be at script level, outside any procedure and without Public or Private.
      if (cls || modifier || in_proc_) Fail(kErrExpectedStatement, line);
      ParseClass();
      return true;
    }
    if (IsKw(KW::Const)) {
      Next();
      ParseConstList(cls, is_public);
      EndOfStatement();
      return true;
    }
    // Handles lists led by Public or Private, and Dim inside a class. In a class each name becomes
    // a field numbered by its position in field_names, arrays keep their bounds in field_arrays,
    // and nothing is declared global or local. At script level the list becomes a Dim statement.
    if (modifier || (cls && IsKw(KW::Dim))) {
      if (IsKw(KW::Dim)) Next();
      auto st = NewStmt(SK::Dim, line);
      ParseDimList(*st, /*declare=*/cls == nullptr);
      if (cls) {
        for (auto& d : st->dims) {
          ClassMember m;
          m.name = d.target->name;
          m.is_public = is_public && !is_private;
          m.field = int(cls->field_names.size());
          cls->field_names.push_back(d.target->name);
          AddMember(*cls, std::move(m), line);
          if (d.is_array) cls->field_arrays.push_back(std::move(d));
        }
      } else {
        prog_.code.push_back(std::move(st));
      }
      EndOfStatement();
      return true;
    }
    return false;
  }

  void AddMember(ClassDef& cls, ClassMember m, int line) {
    std::string key = FoldCase(m.name);
    // Member names are unique per class after case folding; member_index maps the folded name to
    // its position in members.
    if (cls.member_index.count(key)) Fail(kErrNameRedefined, line);
    cls.member_index[key] = int(cls.members.size());
    cls.members.push_back(std::move(m));
  }

  void ParseConstList(ClassDef* cls, bool is_public) {
    do {
      int line = Cur().line;
      std::string name = ExpectIdent();
      Expect(T::Eq, kErrExpectedEquals);
      Variant v = ParseConstValue();
      std::string key = FoldCase(name);
      // Inside a procedure constants go into the map cur_consts_ points at, later saved in
      // proc_consts_. At script level they go into prog_.consts, and at class level they fail. A
      // repeated name in one scope fails.
      if (in_proc_) {
        if (cur_consts_->count(key)) Fail(kErrNameRedefined, line);
        (*cur_consts_)[key] = v;
      } else if (cls) {
        // class constants are not allowed in VBScript classes either
        Fail(kErrMustBeInClass, line);
      } else {
        if (prog_.consts.count(key)) Fail(kErrNameRedefined, line);
        prog_.consts[key] = v;
      }
    } while (Accept(T::Comma));
  }

  Variant ParseConstValue() {
    bool neg = false;
    // Any run of signs is allowed and only its parity counts: - -5 gives 5.
    while (Cur().t == T::Minus || Cur().t == T::Plus) {
      if (Cur().t == T::Minus) neg = !neg;
      Next();
    }
    const Token& t = Cur();
    Variant v;
    if (t.t == T::Number || t.t == T::Date) v = t.num;
    else if (t.t == T::String) v = Intern(t.text);
    else if (t.kw == KW::True) v = Variant::Bool(true);
    else if (t.kw == KW::False) v = Variant::Bool(false);
    else if (t.kw == KW::Null) v = Variant::Null();
    else if (t.kw == KW::Empty) v = Variant();
    else if (t.kw == KW::Nothing) v = Variant::Nothing();
    else if (t.t == T::Ident && !t.reserved) {
      // A name may refer to a constant already defined: the procedure's own first, then the
      // script's, then FindBuiltinConst.
      std::string key = FoldCase(t.text);
      if (in_proc_ && cur_consts_->count(key)) v = (*cur_consts_)[key];
      else if (prog_.consts.count(key)) v = prog_.consts[key];
      else if (!FindBuiltinConst(key, v)) Fail(kErrExpectedLiteralConstant, t.line, t.col);
    } else {
      Fail(kErrExpectedLiteralConstant, t.line, t.col);
    }
    Next();
    if (neg) {
      // Integer -32768 cannot be negated within Integer, so it becomes Long 32768. Only Integer,
      // Long and Double can be negated, so -"a" or -True fails.
      if (v.type() == VT::Integer) v = v.RawInt() == -32768 ? Variant::Long(32768) : Variant::Integer(int16_t(-v.RawInt()));
      else if (v.type() == VT::Long) v = Variant::Long(int32_t(-v.RawInt()));
      else if (v.type() == VT::Double) v = Variant::Double(-v.RawDouble());
      else Fail(kErrExpectedLiteralConstant, t.line, t.col);
    }
    return v;
  }

  void ParseDimList(Stmt& st, bool declare = true) {
    do {
      DimItem d;
      int line = Cur().line;
      std::string name = ExpectIdent();
      d.target = NewExpr(EK::Dynamic, line);
      d.target->name = name;
      d.target->key = FoldCase(name);
      // Empty parentheses mark a dynamic array: is_array is set but no bounds are stored.
      if (Accept(T::LParen)) {
        d.is_array = true;
        if (!Accept(T::RParen)) {
          do {
            d.dims.push_back(ParseExpr());
          } while (Accept(T::Comma));
          Expect(T::RParen, kErrExpectedRParen);
        }
      }
      // Class fields are registered by ParseDeclaration instead. Inside a procedure the name gets
      // a local slot; at script level a repeat in global_dims_ fails.
      if (!declare) {
      } else if (in_proc_) {
        DeclareLocal(name, line);
      } else {
        if (!global_dims_.insert(FoldCase(name)).second) Fail(kErrNameRedefined, line);
        declared_globals_.push_back(name);
      }
      st.dims.push_back(std::move(d));
    } while (Accept(T::Comma));
  }

  void ParseClass() {
    int line = Cur().line;
    Next();
    std::string name = ExpectIdent();
    auto cls = std::make_unique<ClassDef>();
    cls->name = name;
    std::string key = FoldCase(name);
    // The name is checked before the body, but the class enters class_map only after End Class;
    // running out of tokens first fails.
    if (prog_.class_map.count(key)) Fail(kErrNameRedefined, line);
    EndOfStatement();
    for (;;) {
      SkipSeparators();
      if (Cur().t == T::End) Fail(kErrExpectedEnd, Cur().line);
      if (IsKw(KW::End)) {
        Next();
        ExpectKw(KW::Class, kErrExpectedClass);
        break;
      }
      if (!ParseDeclaration(cls.get())) Fail(kErrExpectedStatement, Cur().line, Cur().col);
    }
    prog_.class_map[key] = cls.get();
    prog_.classes.push_back(std::move(cls));
  }

  void DeclareLocal(const std::string& name, int line) {
    std::string key = FoldCase(name);
    // Scans every slot name, parameters and the result slot included, so Dim f inside Function F
    // fails as a redefinition.
    for (const auto& n : cur_proc_->local_names)
      if (n == key) Fail(kErrNameRedefined, line);
    cur_proc_->local_names.push_back(key);
    cur_proc_->nlocals = int(cur_proc_->local_names.size());
  }

  // Slots are laid out as parameters in order, then the result slot for a Function or Property
  // Get, then locals added by Dim. For Function F(a, b), a is 0, b is 1 and f is result slot 2.
  void ParseProc(ClassDef* cls, bool is_public, bool is_default) {
    int line = Cur().line;
    auto proc = std::make_unique<Proc>();
    proc->line = line;
    proc->is_public = is_public;
    proc->is_default = is_default;
    KW kind = Cur().kw;
    Next();
    if (kind == KW::Property) {
      if (!cls) Fail(kErrMustBeInClass, line);
      if (AcceptKw(KW::Get)) proc->prop = PropKind::Get;
      else if (AcceptKw(KW::Let)) proc->prop = PropKind::Let;
      else if (AcceptKw(KW::Set)) proc->prop = PropKind::Set;
      else Fail(kErrExpectedLetSetGet, Cur().line, Cur().col);
    }
    proc->is_function = kind == KW::Function || proc->prop == PropKind::Get;
    proc->name = ExpectIdent();
    // Nested procedures fail here, after the name has been read.
    if (in_proc_) Fail(kErrExpectedStatement, line);
    if (Accept(T::LParen)) {
      if (!Accept(T::RParen)) {
        do {
          Param p;
          // ByVal clears byref; ByRef or no keyword leaves Param's default.
          if (AcceptKw(KW::ByVal)) p.byref = false;
          else AcceptKw(KW::ByRef);
          p.name = ExpectIdent();
          if (Accept(T::LParen)) {
            Expect(T::RParen, kErrExpectedRParen);
            p.is_array = true;
          }
          for (const auto& q : proc->params)
            if (EqualsNoCase(q.name, p.name)) Fail(kErrNameRedefined, line);
          proc->params.push_back(std::move(p));
        } while (Accept(T::Comma));
        Expect(T::RParen, kErrExpectedRParen);
      }
    }
    // Property Let and Set need at least one parameter.
    if ((proc->prop == PropKind::Let || proc->prop == PropKind::Set) && proc->params.empty())
      Fail(kErrPropertyLetSetArgument, line);
    for (const auto& p : proc->params) proc->local_names.push_back(FoldCase(p.name));
    if (proc->is_function) {
      proc->result_slot = int(proc->local_names.size());
      proc->local_names.push_back(FoldCase(proc->name));
    }
    proc->nlocals = int(proc->local_names.size());
    EndOfStatement();
    // The body is parsed with this procedure's slots and a fresh constant map in scope; the map
    // moves into proc_consts_ once End is read.
    in_proc_ = true;
    cur_proc_ = proc.get();
    std::unordered_map<std::string, Variant> consts;
    cur_consts_ = &consts;
    proc_kind_ = kind;
    proc->body = ParseBlock();
    if (!IsKw(KW::End)) Fail(kErrExpectedEnd, Cur().line, Cur().col);
    Next();
    if (kind == KW::Sub) ExpectKw(KW::Sub, kErrExpectedSub);
    else if (kind == KW::Function) ExpectKw(KW::Function, kErrExpectedFunction);
    else ExpectKw(KW::Property, kErrExpectedProperty);
    in_proc_ = false;
    cur_proc_ = nullptr;
    proc_consts_.emplace_back(proc.get(), std::move(consts));
    EndOfStatement();
    std::string key = FoldCase(proc->name);
    if (cls) {
      proc->cls = cls;
      auto it = cls->member_index.find(key);
      // Class_Initialize and Class_Terminate take no parameters and are bound to init or term, yet
      // still become ordinary members below.
      if (key == "class_initialize" || key == "class_terminate") {
        if (!proc->params.empty()) Fail(kErrInitTerminateArguments, line);
        (key == "class_initialize" ? cls->init : cls->term) = proc.get();
      }
      if (it == cls->member_index.end()) {
        ClassMember m;
        m.name = proc->name;
        m.is_public = is_public;
        cls->member_index[key] = int(cls->members.size());
        cls->members.push_back(m);
        it = cls->member_index.find(key);
      }
      ClassMember& m = cls->members[it->second];
      const Proc** slot = proc->prop == PropKind::Get   ? &m.get
                          : proc->prop == PropKind::Let ? &m.let
                          : proc->prop == PropKind::Set ? &m.set
                                                        : &m.method;
      // Get, Let and Set of one property share a member, each in its own slot. A filled slot, a
      // same-named field, or mixing a plain Sub or Function with accessors fails.
      if (*slot || m.field >= 0 || (proc->prop == PropKind::None && (m.get || m.let || m.set)) ||
          (proc->prop != PropKind::None && m.method))
        Fail(kErrNameRedefined, line);
      *slot = proc.get();
      if (is_default) {
        if (!is_public) Fail(kErrDefaultMustBePublic, line);
        // The default member must be public and single, though Get and Let of one property may
        // both be Default since they share a member index.
        if (cls->default_member >= 0 && cls->default_member != it->second) Fail(kErrMultipleDefaults, line);
        cls->default_member = it->second;
      }
      cls->procs.push_back(std::move(proc));
    } else {
      // Script-level procedure names must be unique after case folding.
      if (prog_.proc_map.count(key)) Fail(kErrNameRedefined, line);
      prog_.proc_map[key] = proc.get();
      prog_.procs.push_back(std::move(proc));
    }
  }

  // A block stops at the end of input or any closing word; the construct that opened it checks
  // that the word is the one it expects.
  bool AtBlockEnd() const {
    if (Cur().t == T::End) return true;
    if (Cur().t != T::Ident) return false;
    switch (Cur().kw) {
      case KW::End: case KW::Next: case KW::Loop: case KW::Wend: case KW::Else:
      case KW::ElseIf: case KW::Case:
        return true;
      default:
        return false;
    }
  }

  Block ParseBlock() {
    Block b;
    for (;;) {
      SkipSeparators();
      if (AtBlockEnd()) return b;
      // Declarations cannot appear inside a block; Const can and is parsed here, because
      // ParseStatement rejects it.
      if (IsKw(KW::Sub) || IsKw(KW::Function) || IsKw(KW::Class) || IsKw(KW::Public) ||
          IsKw(KW::Private) || (IsKw(KW::Property) && in_proc_))
        Fail(kErrExpectedStatement, Cur().line, Cur().col);
      if (IsKw(KW::Const)) {
        int line = Cur().line;
        Next();
        if (!in_proc_) {
          ParseConstList(nullptr, true);
        } else {
          ParseConstList(nullptr, true);
        }
        (void)line;
        EndOfStatement();
        continue;
      }
      auto st = ParseStatement(false);
      if (st) b.push_back(std::move(st));
      EndOfStatement();
    }
  }

  // Statements of a single-line If up to Else or the end of the line.
  Block ParseInlineBlock() {
    Block b;
    for (;;) {
      auto st = ParseStatement(true);
      if (st) b.push_back(std::move(st));
      // A colon followed by a newline, the end or Else finishes the block; any other token after a
      // statement is left for ParseIf.
      if (Cur().t == T::Colon) {
        Next();
        if (Cur().t == T::Newline || Cur().t == T::End || IsKw(KW::Else)) return b;
        continue;
      }
      return b;
    }
  }

  std::unique_ptr<Stmt> ParseStatement(bool inline_if) {
    const Token& t = Cur();
    int line = t.line;
    if (++depth_ > kMaxNesting) Fail(kErrOutOfStackSpace, line);
    struct DepthGuard {
      int& d;
      ~DepthGuard() { --d; }
    } guard{depth_};
    if (t.t == T::Ident) {
      switch (t.kw) {
        case KW::Dim: {
          Next();
          auto st = NewStmt(SK::Dim, line);
          ParseDimList(*st);
          return st;
        }
        case KW::ReDim: {
          Next();
          auto st = NewStmt(SK::ReDim, line);
          // ReDim needs parentheses with at least one bound per name; Preserve applies to the
          // whole statement.
          st->preserve = AcceptKw(KW::Preserve);
          do {
            DimItem d;
            int l = Cur().line;
            std::string name = ExpectIdent();
            d.target = NewExpr(EK::Dynamic, l);
            d.target->name = name;
            d.target->key = FoldCase(name);
            d.is_array = true;
            Expect(T::LParen, kErrExpectedLParen);
            do {
              d.dims.push_back(ParseExpr());
            } while (Accept(T::Comma));
            Expect(T::RParen, kErrExpectedRParen);
            // ReDim uses the variable in scope (a field, a global) and
            // declares a local only when there is none
            if (in_proc_) redims_.push_back({FoldCase(name), cur_proc_});
            else declared_globals_.push_back(name);
            st->dims.push_back(std::move(d));
          } while (Accept(T::Comma));
          return st;
        }
        case KW::Erase: {
          Next();
          auto st = NewStmt(SK::Erase, line);
          st->target = ParseIdentExpr();
          return st;
        }
        case KW::Set: {
          Next();
          // The target must start with a With dot, a non-reserved name, or Me.
          if (Cur().t != T::Dot && (Cur().t != T::Ident || (Cur().reserved && Cur().kw != KW::Me)))
            Fail(kErrExpectedIdentifier, Cur().line, Cur().col);
          auto st = NewStmt(SK::Set, line);
          st->target = ParseChain(false);
          Expect(T::Eq, kErrExpectedEquals);
          st->value = ParseExpr();
          MarkAssigned(*st->target);
          return st;
        }
        case KW::Let: {
          Next();
          auto st = NewStmt(SK::Assign, line);
          st->target = ParseChain(false);
          Expect(T::Eq, kErrExpectedEquals);
          st->value = ParseExpr();
          MarkAssigned(*st->target);
          return st;
        }
        case KW::Call: {
          Next();
          if (Cur().t != T::Dot && (Cur().t != T::Ident || (Cur().reserved && Cur().kw != KW::Me)))
            Fail(kErrExpectedIdentifier, Cur().line, Cur().col);
          auto st = NewStmt(SK::Call, line);
          auto callee = ParseChain(false);
          // Call Foo without parentheses still yields a Call node, so Call Foo and Call Foo(1)
          // reach the statement in the same shape.
          if (callee->k != EK::Call) {
            auto c = NewExpr(EK::Call, line);
            c->a = std::move(callee);
            callee = std::move(c);
          }
          st->value = std::move(callee);
          return st;
        }
        case KW::If: return ParseIf(inline_if);
        case KW::Select: return ParseSelect();
        case KW::For: return ParseFor();
        case KW::Do: return ParseDo();
        // While...Wend reuses the Do statement with a leading condition. It raises loop_depth_do_,
        // not do_depth_, so Exit Do in its body fails unless a Do loop encloses it.
        case KW::While: {
          Next();
          auto st = NewStmt(SK::Do, line);
          st->pre_cond = true;
          st->value = ParseExpr();
          EndOfStatement();
          ++loop_depth_do_;
          st->body = ParseBlock();
          --loop_depth_do_;
          ExpectKw(KW::Wend, kErrExpectedWend);
          st->k = SK::Do;
          st->from = nullptr;
          st->exit = ExitKind::None;
          st->has_else = true;  // marks While...Wend (Exit Do does not apply)
          return st;
        }
        case KW::With: {
          Next();
          auto st = NewStmt(SK::With, line);
          st->value = ParseExpr();
          // with_depth counts the With blocks around this one; a leading dot in the body becomes a
          // WithObj with idx with_depth_ - 1, the innermost With.
          st->with_depth = with_depth_;
          EndOfStatement();
          ++with_depth_;
          st->body = ParseBlock();
          --with_depth_;
          ExpectKw(KW::End, kErrExpectedEnd);
          ExpectKw(KW::With, kErrExpectedWith);
          return st;
        }
        case KW::Exit: {
          Next();
          auto st = NewStmt(SK::Exit, line);
          // Exit For and Exit Do must sit inside such a loop. Exit Sub, Function or Property must
          // match the enclosing procedure's kind, so Exit Function inside a Sub fails.
          if (AcceptKw(KW::For)) {
            if (!for_depth_) Fail(kErrInvalidExit, line);
            st->exit = ExitKind::For;
          } else if (AcceptKw(KW::Do)) {
            if (!do_depth_) Fail(kErrInvalidExit, line);
            st->exit = ExitKind::Do;
          } else if (IsKw(KW::Sub) || IsKw(KW::Function) || IsKw(KW::Property)) {
            KW k = Cur().kw;
            Next();
            if (!in_proc_ || k != proc_kind_) Fail(kErrInvalidExit, line);
            st->exit = ExitKind::Proc;
          } else {
            Fail(kErrInvalidExit, line);
          }
          return st;
        }
        case KW::On: {
          Next();
          ExpectKw(KW::Error, kErrSyntax);
          // Only On Error Resume Next and On Error GoTo 0 are accepted; any label or nonzero
          // number fails.
          if (AcceptKw(KW::Resume)) {
            ExpectKw(KW::Next, kErrSyntax);
            return NewStmt(SK::OnErrorResume, line);
          }
          ExpectKw(KW::GoTo, kErrSyntax);
          if (Cur().t != T::Number || Cur().num.RawInt() != 0) Fail(kErrSyntax, line);
          Next();
          return NewStmt(SK::OnErrorGoto0, line);
        }
        case KW::Next: Fail(kErrUnexpectedNext, line, t.col);
        case KW::Loop: Fail(kErrLoopWithoutDo, line, t.col);
        case KW::Option: Fail(kErrMustBeFirstStatement, line, t.col);
        case KW::Sub: case KW::Function: case KW::Class: case KW::Public: case KW::Private:
        case KW::Const:
          Fail(kErrExpectedStatement, line, t.col);
        default:
          break;
      }
    }
    // An ordinary statement starts with a name or a With dot; reserved words other than Me fail.
    if (t.t != T::Ident && t.t != T::Dot) Fail(kErrExpectedStatement, line, t.col);
    if (t.t == T::Ident && t.reserved && t.kw != KW::Me) Fail(kErrExpectedStatement, line, t.col);
    // assignment or call
    size_t start = pos_;
    auto chain = ParseChain(true);
    // At statement level an = after the target means assignment, not comparison.
    if (Accept(T::Eq)) {
      auto st = NewStmt(SK::Assign, line);
      st->target = std::move(chain);
      st->value = ParseExpr();
      MarkAssigned(*st->target);
      return st;
    }
    auto st = NewStmt(SK::Call, line);
    if (AtEndOfStatement()) {
      // When the chain ends the statement, foo(a) passes its lone argument wrapped in Paren, by
      // value. foo(a, b) without Call fails. A bare name or member becomes a Call with no
      // arguments.
      if (chain->k == EK::Call && chain->has_parens) {
        // foo(a): a lone argument in parentheses, passed by value
        if (chain->args.size() > 1) Fail(kErrParenthesesCallingSub, line);
        for (auto& a : chain->args) {
          auto p = NewExpr(EK::Paren, a->line);
          p->a = std::move(a);
          a = std::move(p);
        }
        chain->has_parens = false;
      } else if (chain->k != EK::Call) {
        auto c = NewExpr(EK::Call, line);
        c->a = std::move(chain);
        chain = std::move(c);
      }
      st->value = std::move(chain);
      return st;
    }
    // "callee arg, arg": re-read the callee without a trailing argument list
    pos_ = start;
    // Arguments follow without parentheses, as in foo (a), b. The first parse read foo(a) as a
    // call, so the callee is read again, stopping before its last parenthesized group, and (a) and
    // b become the arguments.
    auto callee = ParseChain(true, /*stop_before_last_args=*/true);
    auto c = NewExpr(EK::Call, line);
    c->a = std::move(callee);
    do {
      // continue jumps to the loop test, which consumes the comma, so foo , 2 yields an omitted
      // marker and then 2.
      if (Cur().t == T::Comma) {
        c->args.push_back(NewExpr(EK::Const, Cur().line));  // omitted: Empty
        c->args.back()->literal = true;
        c->args.back()->value = Variant::ErrorValue(0x80020004);
        continue;
      }
      c->args.push_back(ParseExpr());
    } while (Accept(T::Comma));
    if (!AtEndOfStatement()) Fail(kErrExpectedEndOfStatement, Cur().line, Cur().col);
    st->value = std::move(c);
    return st;
  }

  // Like DeclareLocal, but a name already present is kept silently instead of failing.
  void DeclareLocalIfNew(const std::string& name) {
    std::string key = FoldCase(name);
    for (const auto& n : cur_proc_->local_names)
      if (n == key) return;
    cur_proc_->local_names.push_back(key);
    cur_proc_->nlocals = int(cur_proc_->local_names.size());
  }

  // Simple names assigned to become implicit variables (without Option Explicit).
  void MarkAssigned(const Expr& target) {
    // Each entry carries the procedure it was assigned in, or null at script level; member and
    // call targets are not recorded.
    if (target.k == EK::Dynamic && target.idx == -1) assigned_.push_back({target.key, in_proc_ ? cur_proc_ : nullptr});
  }

  std::unique_ptr<Stmt> ParseIf(bool inline_only) {
    int line = Cur().line;
    Next();
    auto st = NewStmt(SK::If, line);
    st->conds.push_back(ParseExpr());
    ExpectKw(KW::Then, kErrExpectedThen);
    // Text after Then on the same line makes the If single-line: one block, an optional Else block
    // and a tolerated End If. In block form blocks run parallel to conds, with the Else block last
    // and marked by has_else.
    if (Cur().t != T::Newline && Cur().t != T::End && Cur().t != T::Colon) {
      // single-line form
      ++single_line_if_;
      st->blocks.push_back(ParseInlineBlock());
      if (AcceptKw(KW::Else)) {
        st->blocks.push_back(ParseInlineBlock());
        st->has_else = true;
      }
      --single_line_if_;
      if (AcceptKw(KW::End)) ExpectKw(KW::If, kErrExpectedIf);  // tolerated "... End If"
      return st;
    }
    // A block If cannot start inside a single-line If.
    if (inline_only) Fail(kErrExpectedEndOfStatement, Cur().line, Cur().col);
    st->blocks.push_back(ParseBlock());
    for (;;) {
      if (AcceptKw(KW::ElseIf)) {
        st->conds.push_back(ParseExpr());
        ExpectKw(KW::Then, kErrExpectedThen);
        // ElseIf c Then x = 1 keeps a statement on its line, and the lines after it join the same
        // block until the next ElseIf, Else or End.
        if (Cur().t != T::Newline && Cur().t != T::Colon) {
          ++single_line_if_;
          Block b = ParseInlineBlock();
          --single_line_if_;
          Block rest = ParseBlock();
          for (auto& s : rest) b.push_back(std::move(s));
          st->blocks.push_back(std::move(b));
        } else {
          st->blocks.push_back(ParseBlock());
        }
        continue;
      }
      if (AcceptKw(KW::Else)) {
        st->blocks.push_back(ParseBlock());
        st->has_else = true;
        ExpectKw(KW::End, kErrExpectedEnd);
        ExpectKw(KW::If, kErrExpectedIf);
        return st;
      }
      ExpectKw(KW::End, kErrExpectedEnd);
      ExpectKw(KW::If, kErrExpectedIf);
      return st;
    }
  }

  std::unique_ptr<Stmt> ParseSelect() {
    int line = Cur().line;
    Next();
    ExpectKw(KW::Case, kErrExpectedCase);
    auto st = NewStmt(SK::Select, line);
    st->value = ParseExpr();
    EndOfStatement();
    SkipSeparators();
    // Each Case holds one or more values and a block. Case Else ends the list and its block goes
    // in st->body. Anything other than Case or End after the header fails.
    while (AcceptKw(KW::Case)) {
      CaseClause cc;
      if (AcceptKw(KW::Else)) {
        st->has_else = true;
        st->body = ParseBlock();
        break;
      }
      do {
        cc.values.push_back(ParseExpr());
      } while (Accept(T::Comma));
      // The separator after the values is optional; ParseBlock skips any more.
      if (Cur().t == T::Colon || Cur().t == T::Newline) Next();
      cc.body = ParseBlock();
      st->cases.push_back(std::move(cc));
    }
    SkipSeparators();
    ExpectKw(KW::End, kErrExpectedEnd);
    ExpectKw(KW::Select, kErrExpectedSelect);
    return st;
  }

  std::unique_ptr<Stmt> ParseFor() {
    int line = Cur().line;
    Next();
    // For Each takes a bare name as its variable. In both forms a name after Next is consumed
    // without being checked, and for_depth_ is raised so Exit For is allowed in the body.
    if (AcceptKw(KW::Each)) {
      auto st = NewStmt(SK::ForEach, line);
      st->target = ParseIdentExpr();
      MarkAssigned(*st->target);
      ExpectKw(KW::In, kErrExpectedIn);
      st->value = ParseExpr();
      EndOfStatement();
      ++for_depth_;
      st->body = ParseBlock();
      --for_depth_;
      ExpectKw(KW::Next, kErrExpectedNext);
      if (Cur().t == T::Ident && !Cur().reserved) Next();
      return st;
    }
    auto st = NewStmt(SK::For, line);
    st->target = ParseIdentExpr();
    MarkAssigned(*st->target);
    Expect(T::Eq, kErrExpectedEquals);
    st->from = ParseExpr();
    ExpectKw(KW::To, kErrExpectedTo);
    st->to = ParseExpr();
    // Step is optional; without it st->step is left unset.
    if (AcceptKw(KW::Step)) st->step = ParseExpr();
    EndOfStatement();
    ++for_depth_;
    st->body = ParseBlock();
    --for_depth_;
    ExpectKw(KW::Next, kErrExpectedNext);
    if (Cur().t == T::Ident && !Cur().reserved) {
      Next();
      // "Next i, j" closes two loops; only the simple form is supported
    }
    return st;
  }

  std::unique_ptr<Stmt> ParseDo() {
    int line = Cur().line;
    Next();
    auto st = NewStmt(SK::Do, line);
    // The condition goes after Do or after Loop, not both, and until marks the Until form. A Do
    // with neither has no value.
    if (IsKw(KW::While) || IsKw(KW::Until)) {
      st->pre_cond = true;
      st->until = Cur().kw == KW::Until;
      Next();
      st->value = ParseExpr();
    } else if (!AtEndOfStatement()) {
      Fail(kErrExpectedWhileUntilOrEnd, Cur().line, Cur().col);
    }
    EndOfStatement();
    ++do_depth_;
    st->body = ParseBlock();
    --do_depth_;
    ExpectKw(KW::Loop, kErrExpectedLoop);
    if (IsKw(KW::While) || IsKw(KW::Until)) {
      if (st->pre_cond) Fail(kErrExpectedEndOfStatement, Cur().line, Cur().col);
      st->until = Cur().kw == KW::Until;
      Next();
      st->value = ParseExpr();
    }
    return st;
  }

  ExprP ParseIdentExpr() {
    int line = Cur().line;
    std::string name = ExpectIdent();
    auto e = NewExpr(EK::Dynamic, line);
    e->name = name;
    e->key = FoldCase(name);
    return e;
  }

  // ---------------- expressions
  ExprP ParseExpr() {
    // Every full expression starts at the loosest level, Imp.
    if (++depth_ > kMaxNesting) Fail(kErrOutOfStackSpace, Cur().line);
    auto e = ParseBinary(kImp);
    --depth_;
    return e;
  }
  ExprP Bin(Op op, ExprP a, ExprP b, int line) {
    auto e = NewExpr(EK::Binary, line);
    e->op = op;
    e->a = std::move(a);
    e->b = std::move(b);
    return e;
  }
  const BinaryOperator* PeekBinary() const {
    // Keyword rows match only an identifier with the same keyword; symbol rows match the token
    // alone.
    for (const BinaryOperator& o : kBinaryOperators)
      if (Cur().t == o.token && (o.token != T::Ident || Cur().kw == o.kw)) return &o;
    return nullptr;
  }

  // An expression of operators at `min` or tighter.
  ExprP ParseBinary(int min) {
    ExprP e = ParseUnary();  // which takes a leading "Not" too
    for (const BinaryOperator* o; (o = PeekBinary()) && o->level >= min;) {
      const int l = Cur().line;
      Next();
      Op op = o->op;
      // "=<" and "=>" are accepted spellings of <= and >=
      if (op == Op::Eq && !o->is && Cur().t == T::Lt && !Cur().space_before) op = Op::Le, Next();
      else if (op == Op::Eq && !o->is && Cur().t == T::Gt && !Cur().space_before) op = Op::Ge, Next();
      // The right operand is parsed one level tighter, so equal levels associate left: a - b - c
      // is (a - b) - c. In 1 + 2 * 3, the tighter * is taken inside the right operand of +.
      ExprP rhs = ParseBinary(o->level + 1);
      if (o->is) {
        auto is = NewExpr(EK::Is, l);
        is->a = std::move(e);
        is->b = std::move(rhs);
        e = std::move(is);
      } else {
        e = Bin(op, std::move(e), std::move(rhs), l);
      }
    }
    return e;
  }
  ExprP ParseNot() {
    const int l = Cur().line;
    Next();
    if (++depth_ > kMaxNesting) Fail(kErrOutOfStackSpace, l);
    auto e = NewExpr(EK::Not, l);
    // Not covers everything down to the comparisons, so Not a = b And c parses as (Not (a = b))
    // And c.
    e->a = ParseBinary(kCompare);
    --depth_;
    return e;
  }
  ExprP ParseUnary() {
    // Signs nest recursively and unary plus disappears. A sign binds looser than ^, so -2 ^ 2 is
    // -(2 ^ 2), which is -4.
    if (Cur().t == T::Minus || Cur().t == T::Plus) {
      bool neg = Cur().t == T::Minus;
      int l = Cur().line;
      Next();
      if (++depth_ > kMaxNesting) Fail(kErrOutOfStackSpace, l);
      auto inner = ParseUnary();
      --depth_;
      if (!neg) return inner;
      // fold negative literals so that -32768 stays an Integer
      if (inner->k == EK::Const && inner->literal) {
        Variant& v = inner->value;
        if (v.type() == VT::Integer) {
          v = Variant::Integer(int16_t(-v.RawInt()));
          return inner;
        }
        if (v.type() == VT::Long) {
          // A Long literal 32768 becomes Integer -32768, and a Double literal 2147483648 becomes
          // Long -2147483648; other values are negated in their own type.
          if (v.RawInt() == 32768) v = Variant::Integer(-32768);
          else v = Variant::Long(int32_t(-v.RawInt()));
          return inner;
        }
        if (v.type() == VT::Double) {
          v = v.RawDouble() == 2147483648.0 ? Variant::Long(INT32_MIN) : Variant::Double(-v.RawDouble());
          return inner;
        }
      }
      auto e = NewExpr(EK::Neg, l);
      e->a = std::move(inner);
      return e;
    }
    if (IsKw(KW::Not)) return ParseNot();
    return ParsePow();
  }
  ExprP ParsePow() {
    auto e = ParseChain(false);
    // ^ associates left, so 2 ^ 3 ^ 2 is (2 ^ 3) ^ 2, which is 64. The exponent may carry one
    // sign, so 2 ^ -1 becomes 2 ^ Neg(1).
    while (Cur().t == T::Caret) {
      int l = Cur().line;
      Next();
      ExprP rhs;
      if (Cur().t == T::Minus || Cur().t == T::Plus) {
        bool neg = Cur().t == T::Minus;
        Next();
        rhs = ParseChain(false);
        if (neg) {
          auto n = NewExpr(EK::Neg, l);
          n->a = std::move(rhs);
          rhs = std::move(n);
        }
      } else {
        rhs = ParseChain(false);
      }
      e = Bin(Op::Pow, std::move(e), std::move(rhs), l);
    }
    return e;
  }

  ExprP ParsePrimary() {
    const Token& t = Cur();
    int line = t.line;
    switch (t.t) {
      case T::Number:
      case T::Date: {
        auto e = NewExpr(EK::Const, line);
        e->value = t.num;
        // literal marks values written in the source; negative-literal folding and CompareValues'
        // literal flags depend on it.
        e->literal = true;
        Next();
        return e;
      }
      case T::String: {
        auto e = NewExpr(EK::Const, line);
        e->value = Intern(t.text);
        e->literal = true;
        Next();
        return e;
      }
      case T::LParen: {
        Next();
        auto e = NewExpr(EK::Paren, line);
        e->a = ParseExpr();
        Expect(T::RParen, kErrExpectedRParen);
        return e;
      }
      case T::Dot: {
        if (with_depth_ == 0) Fail(kErrExpectedIdentifier, line, t.col);
        auto w = NewExpr(EK::WithObj, line);
        w->idx = with_depth_ - 1;
        return w;  // the caller's chain loop reads ".name"
      }
      case T::Ident:
        break;
      default:
        Fail(kErrExpectedExpression, line, t.col);
    }
    switch (t.kw) {
      case KW::True: case KW::False: case KW::Null: case KW::Empty: case KW::Nothing: {
        auto e = NewExpr(EK::Const, line);
        e->literal = true;
        e->value = t.kw == KW::True    ? Variant::Bool(true)
                   : t.kw == KW::False ? Variant::Bool(false)
                   : t.kw == KW::Null  ? Variant::Null()
                   : t.kw == KW::Nothing ? Variant::Nothing()
                                         : Variant();
        Next();
        return e;
      }
      case KW::Me: {
        if (!in_proc_ || !cur_proc_ || !in_class_proc_) {
          // Me outside a class: allowed only inside class procedures
        }
        Next();
        return NewExpr(EK::Me, line);
      }
      case KW::New: {
        Next();
        auto e = NewExpr(EK::New, line);
        // New takes a class name, stored case folded in key.
        e->name = ExpectIdent();
        e->key = FoldCase(e->name);
        return e;
      }
      default:
        break;
    }
    // Other reserved words cannot start an expression; any other identifier becomes a Dynamic name
    // with a case-folded key.
    if (t.reserved) Fail(kErrExpectedExpression, line, t.col);
    auto e = NewExpr(EK::Dynamic, line);
    e->name = t.text;
    e->key = FoldCase(t.text);
    Next();
    return e;
  }

  // primary { "." name | "(" args ")" }. In statement context with
  // stop_before_last_args the final "(...)" is left for the argument list.
  ExprP ParseChain(bool statement, bool stop_before_last_args = false) {
    if (++depth_ > kMaxNesting) Fail(kErrOutOfStackSpace, Cur().line);
    auto e = ParsePrimary();
    bool with_start = e->k == EK::WithObj;
    for (;;) {
      // inside With, " .Name" after a blank starts a new With reference
      // ("WScript.Echo .Count"), it does not continue the chain
      bool with_ref = with_depth_ > 0 && Cur().space_before && !with_start;
      // A dot continues the chain unless it starts a new With reference or follows a constant, so
      // a literal never gets members.
      if (Cur().t == T::Dot && !with_ref && (with_start || e->k != EK::Const)) {
        with_start = false;
        int l = Cur().line;
        Next();
        auto m = NewExpr(EK::Member, l);
        m->name = ExpectMemberName();
        m->key = FoldCase(m->name);
        m->a = std::move(e);
        e = std::move(m);
        continue;
      }
      // A leading With dot must be followed by a member name.
      if (with_start) Fail(kErrExpectedIdentifier, Cur().line, Cur().col);
      // Parentheses after a constant or a parenthesized expression do not form a call.
      if (Cur().t == T::LParen && e->k != EK::Const && e->k != EK::Paren) {
        if (stop_before_last_args) {
          // is this the last "(...)" of the chain?
          size_t save = pos_;
          // The group is skipped to see what follows. Only a group followed by neither a dot nor
          // another group is the last one, and it is left for the statement's argument list.
          SkipBalanced();
          bool last = Cur().t != T::Dot && Cur().t != T::LParen;
          pos_ = save;
          if (last) break;
        }
        int l = Cur().line;
        Next();
        auto c = NewExpr(EK::Call, l);
        c->has_parens = true;
        if (!Accept(T::RParen)) {
          do {
            // An empty slot before a comma or the closing parenthesis becomes an omitted marker:
            // f(, 2) and f(1, ) both have two arguments.
            if (Cur().t == T::Comma || Cur().t == T::RParen) {
              auto omitted = NewExpr(EK::Const, Cur().line);
              omitted->literal = true;
              omitted->value = Variant::ErrorValue(0x80020004);
              c->args.push_back(std::move(omitted));
              continue;
            }
            c->args.push_back(ParseExpr());
          } while (Accept(T::Comma));
          Expect(T::RParen, kErrExpectedRParen);
        }
        c->a = std::move(e);
        e = std::move(c);
        continue;
      }
      break;
    }
    --depth_;
    (void)statement;
    return e;
  }

  // Starts on an opening parenthesis and moves past its matching close; at a newline or the end it
  // stops without consuming that token.
  void SkipBalanced() {
    int d = 0;
    do {
      if (Cur().t == T::LParen) ++d;
      else if (Cur().t == T::RParen) --d;
      else if (Cur().t == T::End || Cur().t == T::Newline) return;
      Next();
    } while (d > 0);
  }

 public:
  using Assigned = ParseFacts::Assigned;
  // Names assigned or used as loop variables, each paired with its procedure.
  std::vector<Assigned> assigned_;
  // Script-level names from Dim, Public, Private and ReDim, in source order.
  std::vector<std::string> declared_globals_;
  // ReDim targets inside procedures, left for a later pass to resolve.
  std::vector<Assigned> redims_;
  // Folded script-level Dim names, used only to detect repeats; ParseProgram does not return it.
  std::unordered_set<std::string> global_dims_;
  // Each procedure's Const map, paired with the procedure it belongs to.
  std::vector<std::pair<Proc*, std::unordered_map<std::string, Variant>>> proc_consts_;

 private:
  std::vector<Token> toks_;
  size_t pos_ = 0;
  Program& prog_;
  // in_proc_, cur_proc_, cur_consts_ and proc_kind_ describe the procedure being parsed and are
  // set together in ParseProc.
  bool in_proc_ = false;
  bool in_class_proc_ = false;
  Proc* cur_proc_ = nullptr;
  std::unordered_map<std::string, Variant>* cur_consts_ = nullptr;
  KW proc_kind_ = KW::None;
  int depth_ = 0;
  int with_depth_ = 0;
  // for_depth_ and do_depth_ count enclosing loops so Exit For and Exit Do can be checked.
  int for_depth_ = 0, do_depth_ = 0, loop_depth_do_ = 0;
  // Above zero while a single-line If is parsed, making Else end a statement.
  int single_line_if_ = 0;
};

}  // namespace

// Fills prog in place and moves the collected facts into the returned ParseFacts.
ParseFacts ParseProgram(std::vector<Token> tokens, Program& prog, FragmentKind kind) {
  Parser parser(std::move(tokens), prog);
  parser.ParseProgram(kind);
  return ParseFacts{std::move(parser.assigned_), std::move(parser.declared_globals_), std::move(parser.redims_),
                    std::move(parser.proc_consts_)};
}

}  // namespace tarvo::vbs::syntax
