#include "vbscript/compiler.h"

#include <cmath>
#include <cstdlib>
#include <unordered_set>

#include "vbscript/convert.h"

namespace tarvo::vbs {
namespace {

// ---------------------------------------------------------------- tokens
enum class T : uint8_t {
  End, Newline, Colon, Ident, Number, String, Date,
  LParen, RParen, Comma, Dot, Plus, Minus, Star, Slash, Backslash, Caret, Amp,
  Eq, Ne, Lt, Gt, Le, Ge,
};

enum class KW : uint8_t {
  None, And, ByRef, ByVal, Call, Case, Class, Const, Default, Dim, Do, Each, Else, ElseIf,
  Empty, End, Eqv, Erase, Error, Exit, Explicit, False, For, Function, Get, GoTo, If, Imp, In,
  Is, Let, Loop, Me, Mod, New, Next, Not, Nothing, Null, On, Option, Or, Preserve, Private,
  Property, Public, ReDim, Resume, Select, Set, Step, Sub, Then, To, True, Until, Wend, While,
  With, Xor,
};

struct KwName {
  const char* name;
  KW kw;
  bool reserved;  // cannot be a variable name
};
constexpr KwName kKeywords[] = {
    {"and", KW::And, true}, {"byref", KW::ByRef, true}, {"byval", KW::ByVal, true},
    {"call", KW::Call, true}, {"case", KW::Case, true}, {"class", KW::Class, true},
    {"const", KW::Const, true}, {"default", KW::Default, false}, {"dim", KW::Dim, true},
    {"do", KW::Do, true}, {"each", KW::Each, true}, {"else", KW::Else, true},
    {"elseif", KW::ElseIf, true}, {"empty", KW::Empty, true}, {"end", KW::End, true},
    {"eqv", KW::Eqv, true}, {"erase", KW::Erase, true}, {"error", KW::Error, false},
    {"exit", KW::Exit, true}, {"explicit", KW::Explicit, false}, {"false", KW::False, true},
    {"for", KW::For, true}, {"function", KW::Function, true}, {"get", KW::Get, false},
    {"goto", KW::GoTo, true}, {"if", KW::If, true}, {"imp", KW::Imp, true}, {"in", KW::In, true},
    {"is", KW::Is, true}, {"let", KW::Let, true}, {"loop", KW::Loop, true}, {"me", KW::Me, true},
    {"mod", KW::Mod, true}, {"new", KW::New, true}, {"next", KW::Next, true},
    {"not", KW::Not, true}, {"nothing", KW::Nothing, true}, {"null", KW::Null, true},
    {"on", KW::On, true}, {"option", KW::Option, true}, {"or", KW::Or, true},
    {"preserve", KW::Preserve, false}, {"private", KW::Private, true},
    {"property", KW::Property, false}, {"public", KW::Public, true}, {"redim", KW::ReDim, true},
    {"resume", KW::Resume, true}, {"select", KW::Select, true}, {"set", KW::Set, true},
    {"step", KW::Step, false}, {"sub", KW::Sub, true}, {"then", KW::Then, true},
    {"to", KW::To, true}, {"true", KW::True, true}, {"until", KW::Until, true},
    {"wend", KW::Wend, true}, {"while", KW::While, true}, {"with", KW::With, true},
    {"xor", KW::Xor, true},
};

struct Token {
  T t = T::End;
  KW kw = KW::None;
  bool reserved = false;
  bool space_before = false;
  int line = 1, col = 1;
  std::string text;  // identifier spelling / string value
  Variant num;       // Number / Date
};

struct CompileFail {
  CompileError e;
};

[[noreturn]] void Fail(int number, int line, int col = 0) {
  CompileFail f;
  f.e.error = ScriptError::Make(number);
  f.e.error.source = "VBScript compilation error";
  f.e.line = line;
  f.e.column = col;
  throw f;
}

bool IsIdStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsIdChar(char c) { return IsIdStart(c) || (c >= '0' && c <= '9') || c == '_'; }

std::vector<Token> Lex(std::string_view s) {
  std::vector<Token> out;
  size_t i = 0;
  int line = 1;
  size_t line_start = 0;
  bool space = true;
  auto push = [&](Token tk) {
    tk.space_before = space;
    space = false;
    out.push_back(std::move(tk));
  };
  auto mk = [&](T t, size_t at) {
    Token tk;
    tk.t = t;
    tk.line = line;
    tk.col = int(at - line_start) + 1;
    return tk;
  };
  while (i < s.size()) {
    char c = s[i];
    if (c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == '\0') {
      ++i;
      space = true;
      continue;
    }
    if (c == '\r' || c == '\n') {
      push(mk(T::Newline, i));
      if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
      ++i;
      ++line;
      line_start = i;
      space = true;
      continue;
    }
    if (c == '\'') {
      while (i < s.size() && s[i] != '\r' && s[i] != '\n') ++i;
      continue;
    }
    if (c == '_') {
      // line continuation: "_" then blanks then end of line
      size_t j = i + 1;
      while (j < s.size() && (s[j] == ' ' || s[j] == '\t')) ++j;
      if (j >= s.size() || s[j] == '\r' || s[j] == '\n') {
        if (j < s.size() && s[j] == '\r' && j + 1 < s.size() && s[j + 1] == '\n') ++j;
        i = j + 1;
        ++line;
        line_start = i;
        space = true;
        continue;
      }
      Fail(1032, line, int(i - line_start) + 1);
    }
    if (c == '"') {
      Token tk = mk(T::String, i);
      ++i;
      std::string v;
      for (;;) {
        if (i >= s.size() || s[i] == '\r' || s[i] == '\n') Fail(1033, line, tk.col);
        if (s[i] == '"') {
          if (i + 1 < s.size() && s[i + 1] == '"') {
            v += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        v += s[i++];
      }
      tk.text = std::move(v);
      push(std::move(tk));
      continue;
    }
    if (c == '#') {
      Token tk = mk(T::Date, i);
      size_t j = i + 1;
      while (j < s.size() && s[j] != '#' && s[j] != '\r' && s[j] != '\n') ++j;
      if (j >= s.size() || s[j] != '#') Fail(1032, line, tk.col);
      double d;
      if (!ParseDate(s.substr(i + 1, j - i - 1), d) || !ValidDateValue(d)) Fail(1002, line, tk.col);
      tk.num = Variant::Date(d);
      i = j + 1;
      push(std::move(tk));
      continue;
    }
    if (c == '&' && i + 1 < s.size() &&
        (s[i + 1] == 'h' || s[i + 1] == 'H' || s[i + 1] == 'o' || s[i + 1] == 'O' ||
         (s[i + 1] >= '0' && s[i + 1] <= '7'))) {
      Token tk = mk(T::Number, i);
      int base = 8;
      size_t j = i + 1;
      if (s[j] == 'h' || s[j] == 'H') base = 16, ++j;
      else if (s[j] == 'o' || s[j] == 'O') ++j;
      uint64_t v = 0;
      size_t st = j;
      while (j < s.size()) {
        char d = s[j];
        int dv;
        if (d >= '0' && d <= '9') dv = d - '0';
        else if (base == 16 && d >= 'a' && d <= 'f') dv = d - 'a' + 10;
        else if (base == 16 && d >= 'A' && d <= 'F') dv = d - 'A' + 10;
        else break;
        if (dv >= base) Fail(1031, line, tk.col);
        v = v * base + dv;
        if (v > 0xFFFFFFFFull) Fail(1031, line, tk.col);
        ++j;
      }
      if (j == st) Fail(1031, line, tk.col);
      bool force_long = j < s.size() && s[j] == '&';
      if (force_long) ++j;
      if (v <= 0xFFFF && !force_long) tk.num = Variant::Integer(int16_t(uint16_t(v)));
      else tk.num = Variant::Long(int32_t(uint32_t(v)));
      i = j;
      push(std::move(tk));
      continue;
    }
    bool dot_number = c == '.' && i + 1 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '9' &&
                      (out.empty() || space ||
                       (out.back().t != T::Ident && out.back().t != T::RParen));
    if ((c >= '0' && c <= '9') || dot_number) {
      Token tk = mk(T::Number, i);
      size_t j = i;
      bool is_float = false;
      while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
      if (j < s.size() && s[j] == '.') {
        is_float = true;
        ++j;
        while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
      }
      if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
        size_t k = j + 1;
        if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
        if (k < s.size() && s[k] >= '0' && s[k] <= '9') {
          is_float = true;
          j = k;
          while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
        }
      }
      std::string txt(s.substr(i, j - i));
      double d = std::strtod(txt.c_str(), nullptr);
      if (!std::isfinite(d)) Fail(1031, line, tk.col);
      if (!is_float && d <= 32767) tk.num = Variant::Integer(int16_t(d));
      else if (!is_float && d <= 2147483647.0) tk.num = Variant::Long(int32_t(d));
      else tk.num = Variant::Double(d);
      if (j < s.size() && IsIdStart(s[j])) Fail(1025, line, int(j - line_start) + 1);
      i = j;
      push(std::move(tk));
      continue;
    }
    if (IsIdStart(c) || c == '[') {
      Token tk = mk(T::Ident, i);
      size_t j = i;
      if (c == '[') {
        ++j;
        while (j < s.size() && s[j] != ']' && s[j] != '\r' && s[j] != '\n') ++j;
        if (j >= s.size() || s[j] != ']') Fail(1007, line, tk.col);
        tk.text = std::string(s.substr(i + 1, j - i - 1));
        ++j;
      } else {
        while (j < s.size() && IsIdChar(s[j])) ++j;
        tk.text = std::string(s.substr(i, j - i));
        if (tk.text.size() > 255) Fail(1030, line, tk.col);
        std::string f = FoldCase(tk.text);
        if (f == "rem") {
          while (j < s.size() && s[j] != '\r' && s[j] != '\n') ++j;
          i = j;
          continue;
        }
        for (const auto& k : kKeywords)
          if (f == k.name) {
            tk.kw = k.kw;
            tk.reserved = k.reserved;
            break;
          }
      }
      i = j;
      push(std::move(tk));
      continue;
    }
    Token tk = mk(T::End, i);
    ++i;
    switch (c) {
      case ':': tk.t = T::Colon; break;
      case '(': tk.t = T::LParen; break;
      case ')': tk.t = T::RParen; break;
      case ',': tk.t = T::Comma; break;
      case '.': tk.t = T::Dot; break;
      case '+': tk.t = T::Plus; break;
      case '-': tk.t = T::Minus; break;
      case '*': tk.t = T::Star; break;
      case '/': tk.t = T::Slash; break;
      case '\\': tk.t = T::Backslash; break;
      case '^': tk.t = T::Caret; break;
      case '&': tk.t = T::Amp; break;
      case '=': tk.t = T::Eq; break;
      case '<':
        if (i < s.size() && s[i] == '>') tk.t = T::Ne, ++i;
        else if (i < s.size() && s[i] == '=') tk.t = T::Le, ++i;
        else tk.t = T::Lt;
        break;
      case '>':
        if (i < s.size() && s[i] == '=') tk.t = T::Ge, ++i;
        else tk.t = T::Gt;
        break;
      default:
        Fail(1032, line, tk.col);
    }
    push(std::move(tk));
  }
  Token end;
  end.t = T::End;
  end.line = line;
  out.push_back(end);
  return out;
}

// ---------------------------------------------------------------- parser
constexpr int kMaxNesting = 200;

// Binary operators, loosest first: each level binds tighter than the one
// before it, and all of them associate to the left. "Not" is a prefix
// between And and the comparisons; "Is" compares objects at the
// comparisons' level.
enum Level : int { kImp = 1, kEqv, kXor, kOr, kAnd, kCompare, kConcat, kAdd, kMod, kIntDiv, kMul };
struct BinaryOperator {
  T token;  // T::Ident for a keyword operator
  KW kw;
  Level level;
  Op op;
  bool is = false;  // the object comparison "Is"
};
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
  Parser(std::vector<Token> toks, Program& prog) : toks_(std::move(toks)), prog_(prog) {}

  void ParseProgram(FragmentKind kind) {
    if (kind == FragmentKind::Eval) {
      SkipNewlines();
      auto e = ParseExpr();
      SkipNewlines();
      if (Cur().t != T::End) Fail(1025, Cur().line, Cur().col);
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
        if (Cur().kw != KW::Explicit) Fail(1002, Cur().line, Cur().col);
        Next();
        prog_.option_explicit = true;
        EndOfStatement();
        continue;
      }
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
  bool AtEndOfStatement() const {
    return Cur().t == T::Newline || Cur().t == T::Colon || Cur().t == T::End ||
           (single_line_if_ > 0 && IsKw(KW::Else));
  }
  void EndOfStatement() {
    if (Cur().t == T::Newline || Cur().t == T::Colon) {
      Next();
      return;
    }
    if (Cur().t == T::End) return;
    Fail(1025, Cur().line, Cur().col);
  }
  void SkipSeparators() {
    while (Cur().t == T::Newline || Cur().t == T::Colon) Next();
  }
  void SkipNewlines() { SkipSeparators(); }

  std::string ExpectIdent() {
    if (Cur().t != T::Ident || Cur().reserved) Fail(1010, Cur().line, Cur().col);
    std::string n = Cur().text;
    Next();
    return n;
  }
  // After ".": any word, keywords included.
  std::string ExpectMemberName() {
    if (Cur().t != T::Ident) Fail(1010, Cur().line, Cur().col);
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
      if (is_default && IsKw(KW::Property) && Peek().kw != KW::Get) Fail(1058, line);
      ParseProc(cls, is_public, is_default);
      return true;
    }
    if (is_default) Fail(1056, line);
    if (IsKw(KW::Class)) {
      if (cls || modifier || in_proc_) Fail(1024, line);
      ParseClass();
      return true;
    }
    if (IsKw(KW::Const)) {
      Next();
      ParseConstList(cls, is_public);
      EndOfStatement();
      return true;
    }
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
    if (cls.member_index.count(key)) Fail(1041, line);
    cls.member_index[key] = int(cls.members.size());
    cls.members.push_back(std::move(m));
  }

  void ParseConstList(ClassDef* cls, bool is_public) {
    do {
      int line = Cur().line;
      std::string name = ExpectIdent();
      Expect(T::Eq, 1011);
      Variant v = ParseConstValue();
      std::string key = FoldCase(name);
      if (in_proc_) {
        if (cur_consts_->count(key)) Fail(1041, line);
        (*cur_consts_)[key] = v;
      } else if (cls) {
        // class constants are not allowed in VBScript classes either
        Fail(1048, line);
      } else {
        if (prog_.consts.count(key)) Fail(1041, line);
        prog_.consts[key] = v;
      }
    } while (Accept(T::Comma));
  }

  Variant ParseConstValue() {
    bool neg = false;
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
      std::string key = FoldCase(t.text);
      if (in_proc_ && cur_consts_->count(key)) v = (*cur_consts_)[key];
      else if (prog_.consts.count(key)) v = prog_.consts[key];
      else if (!FindBuiltinConst(key, v)) Fail(1045, t.line, t.col);
    } else {
      Fail(1045, t.line, t.col);
    }
    Next();
    if (neg) {
      if (v.type() == VT::Integer) v = v.RawInt() == -32768 ? Variant::Long(32768) : Variant::Integer(int16_t(-v.RawInt()));
      else if (v.type() == VT::Long) v = Variant::Long(int32_t(-v.RawInt()));
      else if (v.type() == VT::Double) v = Variant::Double(-v.RawDouble());
      else Fail(1045, t.line, t.col);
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
      if (Accept(T::LParen)) {
        d.is_array = true;
        if (!Accept(T::RParen)) {
          do {
            d.dims.push_back(ParseExpr());
          } while (Accept(T::Comma));
          Expect(T::RParen, 1006);
        }
      }
      if (!declare) {
      } else if (in_proc_) {
        DeclareLocal(name, line);
      } else {
        if (!global_dims_.insert(FoldCase(name)).second) Fail(1041, line);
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
    if (prog_.class_map.count(key)) Fail(1041, line);
    EndOfStatement();
    for (;;) {
      SkipSeparators();
      if (Cur().t == T::End) Fail(1014, Cur().line);
      if (IsKw(KW::End)) {
        Next();
        ExpectKw(KW::Class, 1047);
        break;
      }
      if (!ParseDeclaration(cls.get())) Fail(1024, Cur().line, Cur().col);
    }
    prog_.class_map[key] = cls.get();
    prog_.classes.push_back(std::move(cls));
  }

  void DeclareLocal(const std::string& name, int line) {
    std::string key = FoldCase(name);
    for (const auto& n : cur_proc_->local_names)
      if (n == key) Fail(1041, line);
    cur_proc_->local_names.push_back(key);
    cur_proc_->nlocals = int(cur_proc_->local_names.size());
  }

  void ParseProc(ClassDef* cls, bool is_public, bool is_default) {
    int line = Cur().line;
    auto proc = std::make_unique<Proc>();
    proc->line = line;
    proc->is_public = is_public;
    proc->is_default = is_default;
    KW kind = Cur().kw;
    Next();
    if (kind == KW::Property) {
      if (!cls) Fail(1048, line);
      if (AcceptKw(KW::Get)) proc->prop = PropKind::Get;
      else if (AcceptKw(KW::Let)) proc->prop = PropKind::Let;
      else if (AcceptKw(KW::Set)) proc->prop = PropKind::Set;
      else Fail(1049, Cur().line, Cur().col);
    }
    proc->is_function = kind == KW::Function || proc->prop == PropKind::Get;
    proc->name = ExpectIdent();
    if (in_proc_) Fail(1024, line);
    if (Accept(T::LParen)) {
      if (!Accept(T::RParen)) {
        do {
          Param p;
          if (AcceptKw(KW::ByVal)) p.byref = false;
          else AcceptKw(KW::ByRef);
          p.name = ExpectIdent();
          if (Accept(T::LParen)) {
            Expect(T::RParen, 1006);
            p.is_array = true;
          }
          for (const auto& q : proc->params)
            if (EqualsNoCase(q.name, p.name)) Fail(1041, line);
          proc->params.push_back(std::move(p));
        } while (Accept(T::Comma));
        Expect(T::RParen, 1006);
      }
    }
    if ((proc->prop == PropKind::Let || proc->prop == PropKind::Set) && proc->params.empty())
      Fail(1054, line);
    for (const auto& p : proc->params) proc->local_names.push_back(FoldCase(p.name));
    if (proc->is_function) {
      proc->result_slot = int(proc->local_names.size());
      proc->local_names.push_back(FoldCase(proc->name));
    }
    proc->nlocals = int(proc->local_names.size());
    EndOfStatement();
    in_proc_ = true;
    cur_proc_ = proc.get();
    std::unordered_map<std::string, Variant> consts;
    cur_consts_ = &consts;
    proc_kind_ = kind;
    proc->body = ParseBlock();
    if (!IsKw(KW::End)) Fail(1014, Cur().line, Cur().col);
    Next();
    if (kind == KW::Sub) ExpectKw(KW::Sub, 1016);
    else if (kind == KW::Function) ExpectKw(KW::Function, 1015);
    else ExpectKw(KW::Property, 1050);
    in_proc_ = false;
    cur_proc_ = nullptr;
    proc_consts_.emplace_back(proc.get(), std::move(consts));
    EndOfStatement();
    std::string key = FoldCase(proc->name);
    if (cls) {
      proc->cls = cls;
      auto it = cls->member_index.find(key);
      if (key == "class_initialize" || key == "class_terminate") {
        if (!proc->params.empty()) Fail(1053, line);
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
      if (*slot || m.field >= 0 || (proc->prop == PropKind::None && (m.get || m.let || m.set)) ||
          (proc->prop != PropKind::None && m.method))
        Fail(1041, line);
      *slot = proc.get();
      if (is_default) {
        if (!is_public) Fail(1057, line);
        if (cls->default_member >= 0 && cls->default_member != it->second) Fail(1052, line);
        cls->default_member = it->second;
      }
      cls->procs.push_back(std::move(proc));
    } else {
      if (prog_.proc_map.count(key)) Fail(1041, line);
      prog_.proc_map[key] = proc.get();
      prog_.procs.push_back(std::move(proc));
    }
  }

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
      if (IsKw(KW::Sub) || IsKw(KW::Function) || IsKw(KW::Class) || IsKw(KW::Public) ||
          IsKw(KW::Private) || (IsKw(KW::Property) && in_proc_))
        Fail(1024, Cur().line, Cur().col);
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
    if (++depth_ > kMaxNesting) Fail(28, line);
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
          st->preserve = AcceptKw(KW::Preserve);
          do {
            DimItem d;
            int l = Cur().line;
            std::string name = ExpectIdent();
            d.target = NewExpr(EK::Dynamic, l);
            d.target->name = name;
            d.target->key = FoldCase(name);
            d.is_array = true;
            Expect(T::LParen, 1005);
            do {
              d.dims.push_back(ParseExpr());
            } while (Accept(T::Comma));
            Expect(T::RParen, 1006);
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
          if (Cur().t != T::Dot && (Cur().t != T::Ident || (Cur().reserved && Cur().kw != KW::Me)))
            Fail(1010, Cur().line, Cur().col);
          auto st = NewStmt(SK::Set, line);
          st->target = ParseChain(false);
          Expect(T::Eq, 1011);
          st->value = ParseExpr();
          MarkAssigned(*st->target);
          return st;
        }
        case KW::Let: {
          Next();
          auto st = NewStmt(SK::Assign, line);
          st->target = ParseChain(false);
          Expect(T::Eq, 1011);
          st->value = ParseExpr();
          MarkAssigned(*st->target);
          return st;
        }
        case KW::Call: {
          Next();
          if (Cur().t != T::Dot && (Cur().t != T::Ident || (Cur().reserved && Cur().kw != KW::Me)))
            Fail(1010, Cur().line, Cur().col);
          auto st = NewStmt(SK::Call, line);
          auto callee = ParseChain(false);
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
        case KW::While: {
          Next();
          auto st = NewStmt(SK::Do, line);
          st->pre_cond = true;
          st->value = ParseExpr();
          EndOfStatement();
          ++loop_depth_do_;
          st->body = ParseBlock();
          --loop_depth_do_;
          ExpectKw(KW::Wend, 1018);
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
          st->with_depth = with_depth_;
          EndOfStatement();
          ++with_depth_;
          st->body = ParseBlock();
          --with_depth_;
          ExpectKw(KW::End, 1014);
          ExpectKw(KW::With, 1029);
          return st;
        }
        case KW::Exit: {
          Next();
          auto st = NewStmt(SK::Exit, line);
          if (AcceptKw(KW::For)) {
            if (!for_depth_) Fail(1039, line);
            st->exit = ExitKind::For;
          } else if (AcceptKw(KW::Do)) {
            if (!do_depth_) Fail(1039, line);
            st->exit = ExitKind::Do;
          } else if (IsKw(KW::Sub) || IsKw(KW::Function) || IsKw(KW::Property)) {
            KW k = Cur().kw;
            Next();
            if (!in_proc_ || k != proc_kind_) Fail(1039, line);
            st->exit = ExitKind::Proc;
          } else {
            Fail(1039, line);
          }
          return st;
        }
        case KW::On: {
          Next();
          ExpectKw(KW::Error, 1002);
          if (AcceptKw(KW::Resume)) {
            ExpectKw(KW::Next, 1002);
            return NewStmt(SK::OnErrorResume, line);
          }
          ExpectKw(KW::GoTo, 1002);
          if (Cur().t != T::Number || Cur().num.RawInt() != 0) Fail(1002, line);
          Next();
          return NewStmt(SK::OnErrorGoto0, line);
        }
        case KW::Next: Fail(1055, line, t.col);
        case KW::Loop: Fail(1038, line, t.col);
        case KW::Option: Fail(1042, line, t.col);
        case KW::Sub: case KW::Function: case KW::Class: case KW::Public: case KW::Private:
        case KW::Const:
          Fail(1024, line, t.col);
        default:
          break;
      }
    }
    if (t.t != T::Ident && t.t != T::Dot) Fail(1024, line, t.col);
    if (t.t == T::Ident && t.reserved && t.kw != KW::Me) Fail(1024, line, t.col);
    // assignment or call
    size_t start = pos_;
    auto chain = ParseChain(true);
    if (Accept(T::Eq)) {
      auto st = NewStmt(SK::Assign, line);
      st->target = std::move(chain);
      st->value = ParseExpr();
      MarkAssigned(*st->target);
      return st;
    }
    auto st = NewStmt(SK::Call, line);
    if (AtEndOfStatement()) {
      if (chain->k == EK::Call && chain->has_parens) {
        // foo(a): a lone argument in parentheses, passed by value
        if (chain->args.size() > 1) Fail(1044, line);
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
    auto callee = ParseChain(true, /*stop_before_last_args=*/true);
    auto c = NewExpr(EK::Call, line);
    c->a = std::move(callee);
    do {
      if (Cur().t == T::Comma) {
        c->args.push_back(NewExpr(EK::Const, Cur().line));  // omitted: Empty
        c->args.back()->literal = true;
        c->args.back()->value = Variant::ErrorValue(0x80020004);
        continue;
      }
      c->args.push_back(ParseExpr());
    } while (Accept(T::Comma));
    if (!AtEndOfStatement()) Fail(1025, Cur().line, Cur().col);
    st->value = std::move(c);
    return st;
  }

  void DeclareLocalIfNew(const std::string& name) {
    std::string key = FoldCase(name);
    for (const auto& n : cur_proc_->local_names)
      if (n == key) return;
    cur_proc_->local_names.push_back(key);
    cur_proc_->nlocals = int(cur_proc_->local_names.size());
  }

  // Simple names assigned to become implicit variables (without Option Explicit).
  void MarkAssigned(const Expr& target) {
    if (target.k == EK::Dynamic && target.idx == -1) assigned_.push_back({target.key, in_proc_ ? cur_proc_ : nullptr});
  }

  std::unique_ptr<Stmt> ParseIf(bool inline_only) {
    int line = Cur().line;
    Next();
    auto st = NewStmt(SK::If, line);
    st->conds.push_back(ParseExpr());
    ExpectKw(KW::Then, 1017);
    if (Cur().t != T::Newline && Cur().t != T::End && Cur().t != T::Colon) {
      // single-line form
      ++single_line_if_;
      st->blocks.push_back(ParseInlineBlock());
      if (AcceptKw(KW::Else)) {
        st->blocks.push_back(ParseInlineBlock());
        st->has_else = true;
      }
      --single_line_if_;
      if (AcceptKw(KW::End)) ExpectKw(KW::If, 1012);  // tolerated "... End If"
      return st;
    }
    if (inline_only) Fail(1025, Cur().line, Cur().col);
    st->blocks.push_back(ParseBlock());
    for (;;) {
      if (AcceptKw(KW::ElseIf)) {
        st->conds.push_back(ParseExpr());
        ExpectKw(KW::Then, 1017);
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
        ExpectKw(KW::End, 1014);
        ExpectKw(KW::If, 1012);
        return st;
      }
      ExpectKw(KW::End, 1014);
      ExpectKw(KW::If, 1012);
      return st;
    }
  }

  std::unique_ptr<Stmt> ParseSelect() {
    int line = Cur().line;
    Next();
    ExpectKw(KW::Case, 1021);
    auto st = NewStmt(SK::Select, line);
    st->value = ParseExpr();
    EndOfStatement();
    SkipSeparators();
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
      if (Cur().t == T::Colon || Cur().t == T::Newline) Next();
      cc.body = ParseBlock();
      st->cases.push_back(std::move(cc));
    }
    SkipSeparators();
    ExpectKw(KW::End, 1014);
    ExpectKw(KW::Select, 1022);
    return st;
  }

  std::unique_ptr<Stmt> ParseFor() {
    int line = Cur().line;
    Next();
    if (AcceptKw(KW::Each)) {
      auto st = NewStmt(SK::ForEach, line);
      st->target = ParseIdentExpr();
      MarkAssigned(*st->target);
      ExpectKw(KW::In, 1046);
      st->value = ParseExpr();
      EndOfStatement();
      ++for_depth_;
      st->body = ParseBlock();
      --for_depth_;
      ExpectKw(KW::Next, 1020);
      if (Cur().t == T::Ident && !Cur().reserved) Next();
      return st;
    }
    auto st = NewStmt(SK::For, line);
    st->target = ParseIdentExpr();
    MarkAssigned(*st->target);
    Expect(T::Eq, 1011);
    st->from = ParseExpr();
    ExpectKw(KW::To, 1013);
    st->to = ParseExpr();
    if (AcceptKw(KW::Step)) st->step = ParseExpr();
    EndOfStatement();
    ++for_depth_;
    st->body = ParseBlock();
    --for_depth_;
    ExpectKw(KW::Next, 1020);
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
    if (IsKw(KW::While) || IsKw(KW::Until)) {
      st->pre_cond = true;
      st->until = Cur().kw == KW::Until;
      Next();
      st->value = ParseExpr();
    } else if (!AtEndOfStatement()) {
      Fail(1028, Cur().line, Cur().col);
    }
    EndOfStatement();
    ++do_depth_;
    st->body = ParseBlock();
    --do_depth_;
    ExpectKw(KW::Loop, 1019);
    if (IsKw(KW::While) || IsKw(KW::Until)) {
      if (st->pre_cond) Fail(1025, Cur().line, Cur().col);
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
    if (++depth_ > kMaxNesting) Fail(28, Cur().line);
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
    if (++depth_ > kMaxNesting) Fail(28, l);
    auto e = NewExpr(EK::Not, l);
    e->a = ParseBinary(kCompare);
    --depth_;
    return e;
  }
  ExprP ParseUnary() {
    if (Cur().t == T::Minus || Cur().t == T::Plus) {
      bool neg = Cur().t == T::Minus;
      int l = Cur().line;
      Next();
      if (++depth_ > kMaxNesting) Fail(28, l);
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
        Expect(T::RParen, 1006);
        return e;
      }
      case T::Dot: {
        if (with_depth_ == 0) Fail(1010, line, t.col);
        auto w = NewExpr(EK::WithObj, line);
        w->idx = with_depth_ - 1;
        return w;  // the caller's chain loop reads ".name"
      }
      case T::Ident:
        break;
      default:
        Fail(1023, line, t.col);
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
        e->name = ExpectIdent();
        e->key = FoldCase(e->name);
        return e;
      }
      default:
        break;
    }
    if (t.reserved) Fail(1023, line, t.col);
    auto e = NewExpr(EK::Dynamic, line);
    e->name = t.text;
    e->key = FoldCase(t.text);
    Next();
    return e;
  }

  // primary { "." name | "(" args ")" }. In statement context with
  // stop_before_last_args the final "(...)" is left for the argument list.
  ExprP ParseChain(bool statement, bool stop_before_last_args = false) {
    if (++depth_ > kMaxNesting) Fail(28, Cur().line);
    auto e = ParsePrimary();
    bool with_start = e->k == EK::WithObj;
    for (;;) {
      // inside With, " .Name" after a blank starts a new With reference
      // ("WScript.Echo .Count"), it does not continue the chain
      bool with_ref = with_depth_ > 0 && Cur().space_before && !with_start;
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
      if (with_start) Fail(1010, Cur().line, Cur().col);
      if (Cur().t == T::LParen && e->k != EK::Const && e->k != EK::Paren) {
        if (stop_before_last_args) {
          // is this the last "(...)" of the chain?
          size_t save = pos_;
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
            if (Cur().t == T::Comma || Cur().t == T::RParen) {
              auto omitted = NewExpr(EK::Const, Cur().line);
              omitted->literal = true;
              omitted->value = Variant::ErrorValue(0x80020004);
              c->args.push_back(std::move(omitted));
              continue;
            }
            c->args.push_back(ParseExpr());
          } while (Accept(T::Comma));
          Expect(T::RParen, 1006);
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
  struct Assigned {
    std::string key;
    Proc* proc;
  };
  std::vector<Assigned> assigned_;
  std::vector<std::string> declared_globals_;
  std::vector<Assigned> redims_;
  std::unordered_set<std::string> global_dims_;
  std::vector<std::pair<Proc*, std::unordered_map<std::string, Variant>>> proc_consts_;

 private:
  std::vector<Token> toks_;
  size_t pos_ = 0;
  Program& prog_;
  bool in_proc_ = false;
  bool in_class_proc_ = false;
  Proc* cur_proc_ = nullptr;
  std::unordered_map<std::string, Variant>* cur_consts_ = nullptr;
  KW proc_kind_ = KW::None;
  int depth_ = 0;
  int with_depth_ = 0;
  int for_depth_ = 0, do_depth_ = 0, loop_depth_do_ = 0;
  int single_line_if_ = 0;
};

// ---------------------------------------------------------------- resolver
class Resolver {
 public:
  std::unordered_set<std::string> host_names;
  Resolver(Program& prog, FragmentKind kind, CompileEnv* env) : prog_(prog), kind_(kind), env_(env) {}

  void Run(Parser& parser) {
    // local constants per procedure
    for (auto& [proc, consts] : parser.proc_consts_) proc_consts_[proc] = std::move(consts);
    bool explicit_ = prog_.option_explicit || (env_ && env_->option_explicit);
    explicit_ = prog_.option_explicit || (env_ && env_->option_explicit);
    explicit_mode_ = explicit_;
    // global declarations
    for (const auto& n : parser.declared_globals_) DeclareGlobal(n);
    if (!explicit_) {
      for (const auto& a : parser.assigned_) {
        if (a.proc) {
          // implicit local unless a global or member of that name exists
          implicit_locals_[a.proc].push_back(a.key);
        } else if (!IsKnownName(a.key, nullptr) && !host_names.count(a.key)) {
          DeclareGlobal(a.key);
        }
      }
    }
    for (const auto& r : parser.redims_) implicit_locals_[r.proc].push_back(r.key);
    for (auto& [proc, names] : implicit_locals_) {
      for (const auto& k : names) {
        if (FindLocal(proc, k) >= 0 || IsKnownName(k, proc->cls) || host_names.count(k)) continue;
        proc->local_names.push_back(k);
        proc->nlocals = int(proc->local_names.size());
      }
    }
    cur_proc_ = env_ ? env_->proc : nullptr;
    cur_cls_ = env_ ? env_->cls : nullptr;
    frame_proc_ = cur_proc_;
    ResolveBlock(prog_.code);
    for (auto& p : prog_.procs) ResolveProc(*p);
    for (auto& c : prog_.classes)
      for (auto& p : c->procs) ResolveProc(*p);
    for (auto& c : prog_.classes) {
      cur_proc_ = nullptr;
      cur_cls_ = c.get();
      for (auto& d : c->field_arrays)
        for (auto& e : d.dims) Resolve(*e);
    }
  }

 private:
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

  static int FindLocal(const Proc* p, const std::string& key) {
    if (!p) return -1;
    for (size_t i = 0; i < p->local_names.size(); ++i)
      if (p->local_names[i] == key) return int(i);
    return -1;
  }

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
    cur_proc_ = &p;
    frame_proc_ = &p;
    cur_cls_ = p.cls;
    ResolveBlock(p.body);
    cur_proc_ = nullptr;
  }

  void ResolveBlock(Block& b) {
    for (auto& s : b) ResolveStmt(*s);
  }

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

  void ResolveName(Expr& e, bool assign, bool called) {
    const std::string& key = e.key;
    // 1. locals of the frame
    if (cur_proc_) {
      const auto& consts = proc_consts_[cur_proc_];
      int slot = FindLocal(cur_proc_, key);
      if (slot >= 0) {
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
        if (assign) Fail(501, e.line);
        e.k = EK::Const;
        e.value = c->second;
        return;
      }
      auto g = p->global_index.find(key);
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
    if (FindBuiltinConst(key, bc)) {
      if (assign) Fail(501, e.line);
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
    e.k = EK::Dynamic;  // named objects, names made later by ExecuteGlobal
  }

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
  std::unordered_map<const Proc*, std::unordered_map<std::string, Variant>> proc_consts_;
  std::unordered_map<Proc*, std::vector<std::string>> implicit_locals_;
};

}  // namespace

std::shared_ptr<Program> CompileScript(std::string_view source, FragmentKind kind, CompileEnv* env,
                                       CompileError& err, const std::vector<std::string>& host_names) {
  auto prog = std::make_shared<Program>();
  prog->source_bytes = source.size();
  try {
    Parser parser(Lex(source), *prog);
    parser.ParseProgram(kind);
    if (env && kind != FragmentKind::Script) prog->option_explicit |= env->option_explicit;
    Resolver resolver(*prog, kind, env);
    for (const auto& n : host_names) resolver.host_names.insert(FoldCase(n));
    resolver.Run(parser);
  } catch (CompileFail& f) {
    err = f.e;
    return nullptr;
  } catch (std::bad_alloc&) {
    err.error = ScriptError::Make(7);
    err.line = 0;
    return nullptr;
  }
  return prog;
}

}  // namespace tarvo::vbs
