/*
 * Compiles a regular expression over single bytes into a program for a backtracking machine and
 * runs it. Parser builds a tree of Node entries in one vector, children named by index, with
 * character classes kept apart; Compiler turns that tree into Inst code in which capture group g
 * sets registers 2g and 2g+1 and each loop whose body can match empty gets a further guard
 * register. Compile also derives a first-byte filter and start anchoring, which Search uses to
 * skip start positions before calling Run. Run keeps choice points and register undo records on
 * one explicit stack and stops with kTooComplex past the step or stack limit.
 * RegexExpandReplacement expands $ references against the spans Search fills.
 */
#include "vbscript/runtime/regex_engine.h"

#include <cstring>

#include "vbscript/errors.h"

namespace tarvo::vbs {

namespace {

// Raises a to z, and the Latin-1 range 0xE0 to 0xFE except 0xF7, by 32; together with RegexFold it
// gives both cases of a byte.
unsigned char Upper(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 32);
  return c;
}

// ASCII only, so bytes from 0x80 up never count as word bytes for \w, \W, \b or \B.
bool IsWordByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

using CharClass = RegexProgram::CharClass;
using Inst = RegexProgram::Inst;
using Op = RegexProgram::Op;

enum class NK : uint8_t { Empty, Char, Any, Class, Bol, Eol, WordB, Backref, Group, Look, Concat, Alt, Repeat };

// kids index the same node vector. For Look, a is 1 when the lookahead is negative; for WordB, 1
// means \B.
struct Node {
  NK kind = NK::Empty;
  uint32_t a = 0;       // byte, class index, group number, negation flag
  int min = 0, max = 0;  // Repeat; max < 0 = unbounded
  bool greedy = true;
  bool capture = false;  // Group
  std::vector<int> kids;
};

// Builds the shorthand's set and ORs it, or for D, W and S its complement, into cls, so several
// shorthands in one class add up; \D alone gives every byte but 0 to 9.
void AddShorthand(CharClass& cls, char which) {
  CharClass set;
  switch (which) {
    case 'd': case 'D':
      for (int c = '0'; c <= '9'; ++c) set.Add(static_cast<unsigned char>(c));
      break;
    case 'w': case 'W':
      for (int c = 0; c < 256; ++c)
        if (IsWordByte(static_cast<unsigned char>(c))) set.Add(static_cast<unsigned char>(c));
      break;
    default:  // s, S
      for (unsigned char c : {' ', '\t', '\n', '\r', '\f', '\v'}) set.Add(c);
      break;
  }
  bool negate = which == 'D' || which == 'W' || which == 'S';
  for (int i = 0; i < 4; ++i) cls.bits[i] |= negate ? ~set.bits[i] : set.bits[i];
}

// Recursive descent with alternation lowest, then concatenation, then a quantified atom. Nodes are
// appended as they are parsed, and only the first error number is kept.
class Parser {
 public:
  Parser(std::string_view pattern, RegexOptions options, std::vector<Node>& nodes,
         std::vector<CharClass>& classes)
      : p_(pattern), opt_(options), nodes_(nodes), classes_(classes) {}

  // Root node index, or -1 with error() set.
  int ParseAll() {
    total_caps_ = CountCaptures();
    int root = ParseAlt();
    if (root < 0) return -1;
    if (i_ < p_.size()) return Fail(kErrRegexSyntax);  // a stray ')'
    return root;
  }
  int error() const { return error_; }
  // The groups actually opened, which Compile uses for the register layout.
  int captures() const { return next_cap_ - 1; }

 private:
  int Fail(int number) {
    if (!error_) error_ = number;
    return -1;
  }
  int Add(Node n) {
    nodes_.push_back(std::move(n));
    return static_cast<int>(nodes_.size() - 1);
  }
  // With ignore_case the stored byte is folded, so A is kept as a; Run folds each text byte the
  // same way before comparing.
  int AddChar(unsigned char c) {
    Node n;
    n.kind = NK::Char;
    n.a = opt_.ignore_case ? RegexFold(c) : c;
    return Add(std::move(n));
  }
  // Both cases of every member are added before negation, so with ignore_case the class [^a]
  // excludes both a and A.
  int AddClass(CharClass cls, bool negate) {
    if (opt_.ignore_case) {
      CharClass folded = cls;
      for (int c = 0; c < 256; ++c) {
        if (!cls.Has(static_cast<unsigned char>(c))) continue;
        folded.Add(RegexFold(static_cast<unsigned char>(c)));
        folded.Add(Upper(static_cast<unsigned char>(c)));
      }
      cls = folded;
    }
    if (negate)
      for (auto& w : cls.bits) w = ~w;
    classes_.push_back(cls);
    Node n;
    n.kind = NK::Class;
    n.a = static_cast<uint32_t>(classes_.size() - 1);
    return Add(std::move(n));
  }

  // Groups are numbered by their opening parenthesis over the whole pattern,
  // so a backreference may name a group that closes later.
  int CountCaptures() const {
    // Escaped bytes and class bodies are skipped, so \( and [(] are not counted, and neither is
    // any group that starts with "(?".
    int count = 0;
    for (size_t i = 0; i < p_.size(); ++i) {
      char c = p_[i];
      if (c == '\\') {
        ++i;
      } else if (c == '[') {
        ++i;
        if (i < p_.size() && p_[i] == '^') ++i;
        if (i < p_.size() && p_[i] == ']') ++i;
        while (i < p_.size() && p_[i] != ']') {
          if (p_[i] == '\\') ++i;
          ++i;
        }
      } else if (c == '(' && (i + 1 >= p_.size() || p_[i + 1] != '?')) {
        ++count;
      }
    }
    return count;
  }

  int ParseAlt() {
    // depth_ bounds nesting through groups, so a pattern nested too deeply is a syntax error
    // instead of deeper recursion. A single branch comes back as is, with no Alt node.
    if (++depth_ > RegexProgram::kMaxNesting) return Fail(kErrRegexSyntax);
    std::vector<int> alts;
    int first = ParseConcat();
    if (first < 0) return -1;
    alts.push_back(first);
    while (i_ < p_.size() && p_[i_] == '|') {
      ++i_;
      int next = ParseConcat();
      if (next < 0) return -1;
      alts.push_back(next);
    }
    --depth_;
    if (alts.size() == 1) return alts[0];
    Node n;
    n.kind = NK::Alt;
    n.kids = std::move(alts);
    return Add(std::move(n));
  }

  // Reads {n}, {n,} or {n,m} at i_; false (i_ unchanged) when the text is
  // not a quantifier, in which case "{" is a literal.
  bool ReadBraces(int& min, int& max) {
    size_t j = i_ + 1;
    auto number = [&](int& out) {
      size_t start = j;
      long v = 0;
      while (j < p_.size() && p_[j] >= '0' && p_[j] <= '9') {
        // Digits keep being read but stop adding once the value reaches a million, so the count
        // stays below ten million and fits an int.
        if (v < 1'000'000) v = v * 10 + (p_[j] - '0');
        ++j;
      }
      out = static_cast<int>(v);
      return j > start;
    };
    if (!number(min)) return false;
    max = min;
    if (j < p_.size() && p_[j] == ',') {
      ++j;
      // "{n,}" leaves max at -1, which means unbounded.
      if (!number(max)) max = -1;
    }
    if (j >= p_.size() || p_[j] != '}') return false;
    i_ = j + 1;
    return true;
  }

  bool AtQuantifier() {
    if (i_ >= p_.size()) return false;
    char c = p_[i_];
    if (c == '*' || c == '+' || c == '?') return true;
    if (c != '{') return false;
    size_t save = i_;
    int a, b;
    bool q = ReadBraces(a, b);
    i_ = save;
    return q;
  }

  // One quantifier may follow an atom, made lazy by a trailing '?'; a further quantifier, as in
  // a** or a+{2}, fails. An empty branch, such as either side of a lone "|", yields an Empty node.
  int ParseConcat() {
    std::vector<int> items;
    while (i_ < p_.size() && p_[i_] != '|' && p_[i_] != ')') {
      int atom = ParseAtom();
      if (atom < 0) return -1;
      if (AtQuantifier()) {
        int min = 0, max = -1;
        char c = p_[i_];
        if (c == '*') {
          ++i_;
        } else if (c == '+') {
          min = 1;
          ++i_;
        } else if (c == '?') {
          max = 1;
          ++i_;
        } else {
          (void)ReadBraces(min, max);
          // "{3,1}" is a syntax error. ReadBraces cannot fail here because AtQuantifier has
          // already checked the text.
          if (max >= 0 && max < min) return Fail(kErrRegexSyntax);
        }
        bool greedy = true;
        if (i_ < p_.size() && p_[i_] == '?') {
          greedy = false;
          ++i_;
        }
        if (AtQuantifier()) return Fail(kErrRegexQuantifier);
        Node n;
        n.kind = NK::Repeat;
        n.min = min;
        n.max = max;
        n.greedy = greedy;
        n.kids = {atom};
        atom = Add(std::move(n));
      }
      items.push_back(atom);
    }
    if (items.size() == 1) return items[0];
    Node n;
    n.kind = items.empty() ? NK::Empty : NK::Concat;
    n.kids = std::move(items);
    return Add(std::move(n));
  }

  int ParseAtom() {
    char c = p_[i_];
    switch (c) {
      case '^': {
        ++i_;
        Node n;
        n.kind = NK::Bol;
        return Add(std::move(n));
      }
      case '$': {
        ++i_;
        Node n;
        n.kind = NK::Eol;
        return Add(std::move(n));
      }
      case '.': {
        ++i_;
        Node n;
        n.kind = NK::Any;
        return Add(std::move(n));
      }
      case '(': return ParseGroup();
      case '[': return ParseClass();
      case '\\': return ParseEscape();
      // A quantifier with nothing before it fails. A "{" that does not form a quantifier is an
      // ordinary byte, as are "]" and "}".
      case '*': case '+': case '?': return Fail(kErrRegexQuantifier);
      case '{':
        if (AtQuantifier()) return Fail(kErrRegexQuantifier);
        ++i_;
        return AddChar('{');
      default:
        ++i_;
        return AddChar(static_cast<unsigned char>(c));
    }
  }

  // "(?:" groups without capturing, "(?=" and "(?!" are lookaheads, and any other "(?" fails. A
  // capturing group takes its number before its body is parsed, so numbering follows the opening
  // parentheses as CountCaptures counts them.
  int ParseGroup() {
    ++i_;  // (
    Node n;
    n.kind = NK::Group;
    if (i_ + 1 < p_.size() && p_[i_] == '?') {
      char k = p_[i_ + 1];
      if (k == ':') {
        n.capture = false;
      } else if (k == '=' || k == '!') {
        n.kind = NK::Look;
        n.a = k == '!';
      } else {
        return Fail(kErrRegexSyntax);
      }
      i_ += 2;
    } else if (i_ < p_.size() && p_[i_] == '?') {
      return Fail(kErrRegexSyntax);
    } else {
      n.capture = true;
      n.a = static_cast<uint32_t>(next_cap_++);
    }
    int body = ParseAlt();
    if (body < 0) return -1;
    // A body that ends without ')' reports the missing parenthesis.
    if (i_ >= p_.size() || p_[i_] != ')') return Fail(kErrRegexExpectedParen);
    ++i_;
    n.kids = {body};
    return Add(std::move(n));
  }

  // Octal escape of up to three digits, value at most 0377.
  unsigned char ReadOctal() {
    int v = 0;
    int digits = 0;
    // Example: \400 reads 4 and 0 to make 32, then stops because a third digit would give 256, so
    // the last 0 remains a literal byte.
    while (digits < 3 && i_ < p_.size() && p_[i_] >= '0' && p_[i_] <= '7') {
      int nv = v * 8 + (p_[i_] - '0');
      if (nv > 0377) break;
      v = nv;
      ++i_;
      ++digits;
    }
    return static_cast<unsigned char>(v);
  }

  // Reads a character escape after the backslash (i_ at the letter).
  // Returns the byte, or -2 for a \u above Latin-1 (matches nothing).
  int ReadCharEscape(bool in_class) {
    char e = p_[i_];
    switch (e) {
      case 'n': ++i_; return '\n';
      case 'r': ++i_; return '\r';
      case 't': ++i_; return '\t';
      case 'f': ++i_; return '\f';
      case 'v': ++i_; return '\v';
      case 'b':
        ++i_;
        return in_class ? '\b' : 'b';
      case 'x':
        if (i_ + 2 < p_.size() && HexValue(p_[i_ + 1]) >= 0 && HexValue(p_[i_ + 2]) >= 0) {
          int v = HexValue(p_[i_ + 1]) * 16 + HexValue(p_[i_ + 2]);
          i_ += 3;
          return v;
        }
        ++i_;
        return 'x';
      case 'u': {
        if (i_ + 4 < p_.size()) {
          int v = 0;
          bool ok = true;
          for (size_t k = 1; k <= 4; ++k) {
            int h = HexValue(p_[i_ + k]);
            if (h < 0) ok = false;
            v = v * 16 + (h < 0 ? 0 : h);
          }
          if (ok) {
            i_ += 5;
            return v > 0xFF ? -2 : v;
          }
        }
        ++i_;
        return 'u';
      }
      // Example: \cJ gives 'J' & 31, which is 10.
      case 'c':
        if (i_ + 1 < p_.size() && ((p_[i_ + 1] >= 'a' && p_[i_ + 1] <= 'z') ||
                                   (p_[i_ + 1] >= 'A' && p_[i_ + 1] <= 'Z'))) {
          int v = p_[i_ + 1] & 31;
          i_ += 2;
          return v;
        }
        // i_ is not advanced, so the c after the backslash is read next as an ordinary byte.
        return '\\';  // "\c" without a letter stands for itself
      default:
        // Reached by \0 outside a class (\1 to \9 are handled before) and by \0 to \7 inside one.
        // Any other escaped byte stands for itself, so \. is a dot.
        if (e >= '0' && e <= '7') return ReadOctal();
        ++i_;
        return static_cast<unsigned char>(e);
    }
  }

  int ParseEscape() {
    ++i_;  // backslash
    if (i_ >= p_.size()) return Fail(kErrRegexSyntax);
    char e = p_[i_];
    if (e == 'd' || e == 'D' || e == 'w' || e == 'W' || e == 's' || e == 'S') {
      ++i_;
      CharClass cls;
      AddShorthand(cls, e);
      return AddClass(cls, false);
    }
    if (e == 'b' || e == 'B') {
      ++i_;
      Node n;
      n.kind = NK::WordB;
      n.a = e == 'B';
      return Add(std::move(n));
    }
    // Up to three digits are read, then the longest prefix that names one of the total_caps_
    // groups wins. Example: with 12 groups \123 is group 12 followed by the byte 3; with 3 groups
    // \12 is group 1 followed by 2. When no prefix names a group, \8 and \9 are those bytes and
    // other digits start an octal escape, so \12 with no groups is byte 10.
    if (e >= '1' && e <= '9') {
      size_t j = i_;
      int v = 0;
      while (j < p_.size() && p_[j] >= '0' && p_[j] <= '9' && v <= 99) v = v * 10 + (p_[j++] - '0');
      // Prefer the longest number that names an existing group.
      for (size_t len = j - i_; len > 0; --len) {
        int g = 0;
        for (size_t k = 0; k < len; ++k) g = g * 10 + (p_[i_ + k] - '0');
        if (g >= 1 && g <= total_caps_) {
          i_ += len;
          Node n;
          n.kind = NK::Backref;
          n.a = static_cast<uint32_t>(g);
          return Add(std::move(n));
        }
      }
      if (e >= '8') {
        ++i_;
        return AddChar(static_cast<unsigned char>(e));
      }
      return AddChar(ReadOctal());
    }
    int ch = ReadCharEscape(false);
    if (ch == -2) return AddClass(CharClass{}, false);
    return AddChar(static_cast<unsigned char>(ch));
  }

  int ParseClass() {
    ++i_;  // [
    bool negate = false;
    if (i_ < p_.size() && p_[i_] == '^') {
      negate = true;
      ++i_;
    }
    CharClass cls;
    bool first = true;
    // One class item: a byte (>= 0), a shorthand set already merged (-1) or
    // a \u above Latin-1 (-2).
    auto item = [&](CharClass& target) -> int {
      char c = p_[i_];
      if (c != '\\') {
        ++i_;
        return static_cast<unsigned char>(c);
      }
      ++i_;
      // A backslash at the end of the pattern gives -3, reported as a missing bracket.
      if (i_ >= p_.size()) return -3;
      char e = p_[i_];
      if (e == 'd' || e == 'D' || e == 'w' || e == 'W' || e == 's' || e == 'S') {
        ++i_;
        AddShorthand(target, e);
        return -1;
      }
      if (e == '8' || e == '9') {
        ++i_;
        return e;
      }
      return ReadCharEscape(true);
    };
    while (true) {
      if (i_ >= p_.size()) return Fail(kErrRegexExpectedBracket);
      if (p_[i_] == ']' && !first) break;
      // So "[]a]" is an empty class followed by a and a literal ], and "[^]" matches every byte.
      if (p_[i_] == ']' && first) break;  // "[]" is an empty class
      first = false;
      int lo = item(cls);
      if (lo == -3) return Fail(kErrRegexExpectedBracket);
      // A '-' just before ']' is literal: "[a-]" holds a and '-'.
      if (i_ + 1 < p_.size() && p_[i_] == '-' && p_[i_ + 1] != ']') {
        ++i_;
        CharClass scratch;
        int hi = item(scratch);
        if (hi == -3) return Fail(kErrRegexExpectedBracket);
        if (lo == -1 || hi == -1) {
          // A set cannot bound a range: "-" is literal then.
          for (int k = 0; k < 4; ++k) cls.bits[k] |= scratch.bits[k];
          if (lo >= 0) cls.Add(static_cast<unsigned char>(lo));
          if (hi >= 0) cls.Add(static_cast<unsigned char>(hi));
          cls.Add('-');
          continue;
        }
        int l = lo == -2 ? 0x100 : lo, h = hi == -2 ? 0x10000 : hi;
        if (l > h) return Fail(kErrRegexRange);
        for (int c = l; c <= h && c < 256; ++c) cls.Add(static_cast<unsigned char>(c));
        continue;
      }
      if (lo >= 0) cls.Add(static_cast<unsigned char>(lo));
    }
    ++i_;  // ]
    return AddClass(cls, negate);
  }

  std::string_view p_;
  RegexOptions opt_;
  std::vector<Node>& nodes_;
  std::vector<CharClass>& classes_;
  size_t i_ = 0;
  int depth_ = 0;
  int total_caps_ = 0;
  int next_cap_ = 1;
  int error_ = 0;
};

// Emits code for a node tree in order, with children inline; registers from first_free_register on
// go to loop guards.
class Compiler {
 public:
  Compiler(const std::vector<Node>& nodes, std::vector<Inst>& code, size_t first_free_register)
      : nodes_(nodes), code_(code), next_register_(first_free_register) {}

  bool Emit(int id) {
    const Node& n = nodes_[id];
    // Checking the size at every node keeps a large pattern or repetition count from growing the
    // code past kMaxProgramSize.
    if (code_.size() > RegexProgram::kMaxProgramSize) return false;
    switch (n.kind) {
      case NK::Empty: return true;
      case NK::Char: Put({Op::kChar, n.a, 0}); return true;
      case NK::Any: Put({Op::kAny, 0, 0}); return true;
      case NK::Class: Put({Op::kClass, n.a, 0}); return true;
      case NK::Bol: Put({Op::kBol, 0, 0}); return true;
      case NK::Eol: Put({Op::kEol, 0, 0}); return true;
      case NK::WordB: Put({Op::kWordB, n.a, 0}); return true;
      case NK::Backref: Put({Op::kBackref, n.a, 0}); return true;
      case NK::Concat:
        for (int k : n.kids)
          if (!Emit(k)) return false;
        return true;
      // Group g saves its start in register 2g and its end in 2g+1; a non-capturing group emits
      // only its body.
      case NK::Group:
        if (!n.capture) return Emit(n.kids[0]);
        Put({Op::kSave, 2 * n.a, 0});
        if (!Emit(n.kids[0])) return false;
        Put({Op::kSave, 2 * n.a + 1, 0});
        return true;
      // The body ends in its own kMatch, which ends the inner Run, and b is patched to point past
      // it so the outer run continues there.
      case NK::Look: {
        size_t at = Put({Op::kLook, n.a, 0});
        if (!Emit(n.kids[0])) return false;
        Put({Op::kMatch, 0, 0});
        code_[at].b = Here();
        return true;
      }
      // For A|B|C the code is split(A, next) A jmp end, split(B, next) B jmp end, C, end. The a
      // side of each split is tried first, so earlier branches win.
      case NK::Alt: {
        std::vector<size_t> jumps;
        for (size_t k = 0; k < n.kids.size(); ++k) {
          size_t split = 0;
          bool last = k + 1 == n.kids.size();
          if (!last) split = Put({Op::kSplit, 0, 0});
          if (!last) code_[split].a = Here();
          if (!Emit(n.kids[k])) return false;
          if (!last) {
            jumps.push_back(Put({Op::kJmp, 0, 0}));
            code_[split].b = Here();
          }
        }
        for (size_t j : jumps) code_[j].a = Here();
        return true;
      }
      case NK::Repeat: return EmitRepeat(n);
    }
    return false;
  }

  // Whether a node can match without consuming a byte; assertions, backreferences and the empty
  // node count as able to.
  static bool Nullable(const std::vector<Node>& nodes, int id) {
    const Node& n = nodes[id];
    switch (n.kind) {
      case NK::Char: case NK::Any: case NK::Class: return false;
      case NK::Group: return Nullable(nodes, n.kids[0]);
      case NK::Concat:
        for (int k : n.kids)
          if (!Nullable(nodes, k)) return false;
        return true;
      case NK::Alt:
        for (int k : n.kids)
          if (Nullable(nodes, k)) return true;
        return false;
      case NK::Repeat: return n.min == 0 || Nullable(nodes, n.kids[0]);
      default: return true;
    }
  }

  size_t registers() const { return next_register_; }

 private:
  size_t Put(Inst in) {
    code_.push_back(in);
    return code_.size() - 1;
  }
  uint32_t Here() const { return static_cast<uint32_t>(code_.size()); }

  // The first min copies of the child are emitted inline, followed by either a loop or max minus
  // min optional copies. Example: greedy a{2,4} emits a a split a split a out, each split choosing
  // between the next copy and out, so taking out skips every remaining copy. Lazy repeats swap the
  // two targets so that out is tried first.
  bool EmitRepeat(const Node& n) {
    int child = n.kids[0];
    for (int k = 0; k < n.min; ++k) {
      if (!Emit(child)) return false;
      if (code_.size() > RegexProgram::kMaxProgramSize) return false;
    }
    if (n.max < 0) {
      // A child that can match empty gets a mark at the start of each pass and a check after it,
      // which fails a pass that consumed nothing; without it (a*)* would repeat empty passes until
      // the step limit. Each such loop takes a fresh register.
      bool guard = Nullable(nodes_, child);
      uint32_t reg = 0;
      if (guard) reg = static_cast<uint32_t>(next_register_++);
      size_t loop = Put({Op::kSplit, 0, 0});
      uint32_t body = Here();
      if (guard) Put({Op::kMark, reg, 0});
      if (!Emit(child)) return false;
      if (guard) Put({Op::kCheck, reg, 0});
      Put({Op::kJmp, static_cast<uint32_t>(loop), 0});
      uint32_t out = Here();
      code_[loop].a = n.greedy ? body : out;
      code_[loop].b = n.greedy ? out : body;
      return true;
    }
    std::vector<size_t> splits;
    for (int k = n.min; k < n.max; ++k) {
      size_t split = Put({Op::kSplit, 0, 0});
      splits.push_back(split);
      code_[split].a = Here();  // provisional: body
      if (!Emit(child)) return false;
      if (code_.size() > RegexProgram::kMaxProgramSize) return false;
    }
    uint32_t out = Here();
    for (size_t s : splits) {
      uint32_t body = code_[s].a;
      code_[s].a = n.greedy ? body : out;
      code_[s].b = n.greedy ? out : body;
    }
    return true;
  }

  const std::vector<Node>& nodes_;
  std::vector<Inst>& code_;
  size_t next_register_;
};

// Adds to `set` the bytes a match of the node can begin with; returns true
// when the node can also match the empty string (then what follows it may
// supply the first byte).
bool FirstSet(const std::vector<Node>& nodes, const std::vector<CharClass>& classes, int id,
              CharClass& set, bool ignore_case, int depth = 0) {
  auto all = [&] {
    for (auto& w : set.bits) w = ~uint64_t{0};
    return true;
  };
  // Past the nesting limit it claims every byte and an empty match, which can only widen the set.
  if (depth > RegexProgram::kMaxNesting) return all();
  const Node& n = nodes[id];
  switch (n.kind) {
    // Chars are stored folded, so with ignore_case their upper form is added too.
    case NK::Char:
      set.Add(static_cast<unsigned char>(n.a));
      if (ignore_case) set.Add(Upper(static_cast<unsigned char>(n.a)));
      return false;
    case NK::Any:
      for (int c = 0; c < 256; ++c)
        if (c != '\n') set.Add(static_cast<unsigned char>(c));
      return false;
    case NK::Class:
      for (int k = 0; k < 4; ++k) set.bits[k] |= classes[n.a].bits[k];
      return false;
    case NK::Backref: return all();
    case NK::Group: return FirstSet(nodes, classes, n.kids[0], set, ignore_case, depth + 1);
    case NK::Repeat:
      // A repeat with min 0 can match empty whatever its child, and a backreference above may
      // start with any byte.
      return FirstSet(nodes, classes, n.kids[0], set, ignore_case, depth + 1) || n.min == 0;
    // Adds the first sets of children up to and including the first one that cannot match empty.
    // Example: a?b gives a and b and cannot match empty.
    case NK::Concat:
      for (int k : n.kids)
        if (!FirstSet(nodes, classes, k, set, ignore_case, depth + 1)) return false;
      return true;
    case NK::Alt: {
      bool nullable = false;
      for (int k : n.kids) nullable = FirstSet(nodes, classes, k, set, ignore_case, depth + 1) || nullable;
      return nullable;
    }
    default:  // assertions and the empty pattern consume nothing
      return true;
  }
}

// Only a ^ at the front of the top level, alone or first in a concatenation, counts; one inside a
// group or an alternation does not.
bool StartsWithBol(const std::vector<Node>& nodes, int id) {
  const Node& n = nodes[id];
  if (n.kind == NK::Bol) return true;
  if (n.kind == NK::Concat && !n.kids.empty()) return StartsWithBol(nodes, n.kids[0]);
  return false;
}

}  // namespace

// Lowers A to Z, and 0xC0 to 0xDE except 0xD7, by 32.
unsigned char RegexFold(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 32);
  return c;
}

bool RegexProgram::Compile(std::string_view pattern, RegexOptions options, RegexSyntaxError* error) {
  code_.clear();
  classes_.clear();
  options_ = options;
  std::vector<Node> nodes;
  nodes.reserve(pattern.size() + 1);
  Parser parser(pattern, options, nodes, classes_);
  int root = parser.ParseAll();
  auto fail = [&](int number) {
    code_.clear();
    if (error) {
      error->number = number;
      error->description = std::string(ErrorText(number));
    }
    return false;
  };
  if (root < 0) return fail(parser.error());
  group_count_ = static_cast<size_t>(parser.captures());
  // Registers 0 to 2*groups+1 belong to captures, with loop guards after them; group 0's pair is
  // never saved, because Search takes group 0 from the start and end positions.
  Compiler compiler(nodes, code_, 2 * (group_count_ + 1));
  // Exceeding kMaxProgramSize reports a syntax error and leaves no code, so Search then finds
  // nothing.
  if (!compiler.Emit(root) || code_.size() > kMaxProgramSize) return fail(kErrRegexSyntax);
  code_.push_back({Op::kMatch, 0, 0});
  register_count_ = compiler.registers();
  first_set_ = CharClass{};
  // The filter is used only when the whole pattern cannot match empty. When exactly one byte can
  // start a match, Search looks for it with memchr. Example: abc gives only a, while with
  // ignore_case it gives a and A, so the class is scanned instead.
  use_first_set_ = !FirstSet(nodes, classes_, root, first_set_, options.ignore_case);
  first_byte_ = -1;
  if (use_first_set_) {
    int count = 0;
    for (int c = 0; c < 256; ++c)
      if (first_set_.Has(static_cast<unsigned char>(c))) {
        ++count;
        first_byte_ = c;
      }
    if (count != 1) first_byte_ = -1;
  }
  // In multiline mode ^ also matches after line breaks, so only without it does a leading ^ limit
  // matches to position 0.
  anchored_start_ = !options.multiline && StartsWithBol(nodes, root);
  return true;
}

// Backtracking interpreter from pc at pos: each choice pushes its untried alternative, each
// register write pushes the old value, and a failure pops back to the latest choice. The first
// path reaching kMatch wins, so results follow branch and quantifier priority rather than length.
// steps is shared across calls so one budget covers a whole search.
RegexStatus RegexProgram::Run(size_t pc, std::string_view text, size_t pos,
                              std::vector<int64_t>& regs, std::vector<Frame>& stack,
                              size_t outer_frames, uint64_t& steps, size_t* end) const {
  // A restore frame marks its tag with the top bit and stores the old register plus one, so the
  // unset value -1 fits as 0 in the unsigned field.
  constexpr uint32_t kRestore = 0x80000000u;
  stack.clear();
  const size_t n = text.size();
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  auto set_reg = [&](uint32_t r, int64_t v) {
    stack.push_back({kRestore | r, static_cast<uint32_t>(regs[r] + 1)});
    regs[r] = v;
  };
  while (true) {
    // outer_frames counts the stacks of enclosing lookaheads, so nesting cannot get past
    // stack_limit_ either.
    if (++steps > step_limit_ || outer_frames + stack.size() > stack_limit_) return RegexStatus::kTooComplex;
    const Inst& in = code_[pc];
    bool ok = true;
    switch (in.op) {
      case Op::kChar:
        ok = pos < n && (options_.ignore_case ? RegexFold(s[pos]) : s[pos]) == in.a;
        if (ok) {
          ++pos;
          ++pc;
        }
        break;
      case Op::kAny:
        ok = pos < n && s[pos] != '\n';
        if (ok) {
          ++pos;
          ++pc;
        }
        break;
      case Op::kClass:
        ok = pos < n && classes_[in.a].Has(s[pos]);
        if (ok) {
          ++pos;
          ++pc;
        }
        break;
      case Op::kSplit:
        stack.push_back({in.b, static_cast<uint32_t>(pos)});
        pc = in.a;
        break;
      case Op::kJmp:
        pc = in.a;
        break;
      case Op::kSave:
      case Op::kMark:
        set_reg(in.a, static_cast<int64_t>(pos));
        ++pc;
        break;
      // Fails a pass of a nullable loop that ended at the position its kMark recorded at the
      // start.
      case Op::kCheck:
        ok = regs[in.a] != static_cast<int64_t>(pos);
        ++pc;
        break;
      // With multiline, ^ matches after \n or \r and $ before them; without it they match only at
      // the start and end of the text.
      case Op::kBol:
        ok = pos == 0 || (options_.multiline && (s[pos - 1] == '\n' || s[pos - 1] == '\r'));
        ++pc;
        break;
      case Op::kEol:
        ok = pos == n || (options_.multiline && (s[pos] == '\n' || s[pos] == '\r'));
        ++pc;
        break;
      // a is 0 for \b, which needs a word byte on exactly one side, and 1 for \B, which needs both
      // sides alike.
      case Op::kWordB: {
        bool before = pos > 0 && IsWordByte(s[pos - 1]);
        bool after = pos < n && IsWordByte(s[pos]);
        ok = (before != after) == (in.a == 0);
        ++pc;
        break;
      }
      // A group not yet set matches the empty string; otherwise the captured bytes must follow,
      // compared folded with ignore_case.
      case Op::kBackref: {
        int64_t gs = regs[2 * in.a], ge = regs[2 * in.a + 1];
        if (gs >= 0 && ge >= gs) {
          size_t len = static_cast<size_t>(ge - gs);
          ok = pos + len <= n;
          for (size_t k = 0; ok && k < len; ++k) {
            unsigned char x = s[gs + k], y = s[pos + k];
            ok = options_.ignore_case ? RegexFold(x) == RegexFold(y) : x == y;
          }
          if (ok) pos += len;
        }
        ++pc;
        break;
      }
      // The body runs on a copy of the registers with its own stack, sharing steps, and never
      // moves pos. A positive lookahead that succeeds copies its captures through set_reg, so
      // backtracking undoes them; a negative one keeps none.
      case Op::kLook: {
        std::vector<int64_t> inner = regs;
        std::vector<Frame> inner_stack;
        size_t inner_end = 0;
        RegexStatus st =
            Run(pc + 1, text, pos, inner, inner_stack, outer_frames + stack.size(), steps, &inner_end);
        if (st == RegexStatus::kTooComplex) return st;
        bool matched = st == RegexStatus::kMatch;
        if (in.a == 0) {
          ok = matched;
          if (ok)
            for (size_t r = 0; r < regs.size(); ++r)
              if (inner[r] != regs[r]) set_reg(static_cast<uint32_t>(r), inner[r]);
        } else {
          ok = !matched;
        }
        pc = in.b;
        break;
      }
      case Op::kMatch:
        *end = pos;
        return RegexStatus::kMatch;
    }
    if (ok) continue;
    // Unwind to the most recent choice, restoring registers on the way.
    while (true) {
      // Nothing is left to try from this start position.
      if (stack.empty()) return RegexStatus::kNoMatch;
      Frame f = stack.back();
      stack.pop_back();
      if (f.tag & kRestore) {
        regs[f.tag & ~kRestore] = static_cast<int64_t>(f.value) - 1;
        continue;
      }
      pc = f.tag;
      pos = f.value;
      break;
    }
  }
}

// Tries each start from from onward, skipping positions the filter or anchoring rules out, and
// reports the first match. Group 0 spans the whole match, and groups that took no part stay
// unmatched.
RegexStatus RegexProgram::Search(std::string_view text, size_t from,
                                 std::vector<RegexSpan>& groups, uint64_t& steps) const {
  groups.assign(group_count_ + 1, RegexSpan{});
  if (code_.empty()) return RegexStatus::kNoMatch;
  // Positions, and register values plus one, have to fit the 32-bit frame fields.
  if (text.size() >= 0x7FFFFFF0u) return RegexStatus::kTooComplex;
  if (from > text.size()) return RegexStatus::kNoMatch;
  std::vector<int64_t> regs(register_count_, -1);
  std::vector<Frame> stack;
  for (size_t start = from; start <= text.size(); ++start) {
    // An anchored pattern is tried only at position 0, so a search that begins later finds
    // nothing.
    if (anchored_start_ && start > 0) break;
    // With the filter in use the pattern cannot match empty, so reaching the end of the text ends
    // the search.
    if (first_byte_ >= 0) {
      if (start >= text.size()) break;
      const void* hit = std::memchr(text.data() + start, first_byte_, text.size() - start);
      if (!hit) break;
      start = static_cast<size_t>(static_cast<const char*>(hit) - text.data());
    } else if (use_first_set_) {
      while (start < text.size() && !first_set_.Has(static_cast<unsigned char>(text[start]))) ++start;
      if (start >= text.size()) break;
    }
    // Registers are reset for each start so that captures from a failed attempt do not carry into
    // the next one.
    std::fill(regs.begin(), regs.end(), -1);
    size_t end = 0;
    RegexStatus st = Run(0, text, start, regs, stack, 0, steps, &end);
    if (st == RegexStatus::kTooComplex) return st;
    if (st == RegexStatus::kMatch) {
      groups[0] = {static_cast<int64_t>(start), static_cast<int64_t>(end)};
      for (size_t g = 1; g <= group_count_; ++g) {
        int64_t a = regs[2 * g], b = regs[2 * g + 1];
        if (a >= 0 && b >= a) groups[g] = {a, b};
      }
      return RegexStatus::kMatch;
    }
  }
  return RegexStatus::kNoMatch;
}

// $$ is a dollar, $& the match, $` the text before it, $' the text after it, and $n or $nn a
// group; a group that did not match adds nothing, and a $ at the end stays as is.
void RegexExpandReplacement(std::string_view rep, std::string_view text,
                            const std::vector<RegexSpan>& groups, std::string& out) {
  auto append_group = [&](size_t g) {
    if (g < groups.size() && groups[g].matched())
      out.append(text.substr(static_cast<size_t>(groups[g].start),
                             static_cast<size_t>(groups[g].end - groups[g].start)));
  };
  const size_t ncap = groups.empty() ? 0 : groups.size() - 1;
  for (size_t i = 0; i < rep.size(); ++i) {
    char c = rep[i];
    if (c != '$' || i + 1 >= rep.size()) {
      out.push_back(c);
      continue;
    }
    char d = rep[i + 1];
    if (d == '$') {
      out.push_back('$');
      ++i;
    } else if (d == '&') {
      append_group(0);
      ++i;
    } else if (d == '`') {
      if (!groups.empty() && groups[0].matched())
        out.append(text.substr(0, static_cast<size_t>(groups[0].start)));
      ++i;
    } else if (d == '\'') {
      if (!groups.empty() && groups[0].matched() && static_cast<size_t>(groups[0].end) <= text.size())
        out.append(text.substr(static_cast<size_t>(groups[0].end)));
      ++i;
    } else if (d >= '0' && d <= '9') {
      size_t one = static_cast<size_t>(d - '0');
      bool has_two = i + 2 < rep.size() && rep[i + 2] >= '0' && rep[i + 2] <= '9';
      size_t two = has_two ? one * 10 + static_cast<size_t>(rep[i + 2] - '0') : 0;
      if (has_two && two >= 1 && two <= ncap) {
        append_group(two);
        i += 2;
      } else if (one >= 1 && one <= ncap) {
        append_group(one);
        i += 1;
      } else {
        // $0, or a number that names no group, keeps the $, and the digits are copied by the
        // following passes of the loop.
        out.push_back('$');
      }
    } else {
      out.push_back('$');
    }
  }
}

}  // namespace tarvo::vbs
