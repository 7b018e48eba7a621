/*
 * Turns script text into a flat token vector in one left-to-right pass, keeping the current line
 * and the offset where it starts so every token gets a 1-based line and column. Blanks set a flag
 * that the next token records as space_before. Comments, Rem and line continuations produce no
 * tokens, while each line break produces one Newline token. Any lexical error throws CompileFail
 * through Fail, so a caller never sees a partial list, and a successful result always ends with a
 * T::End token.
 */
#include "vbscript/lexer.h"

#include <cmath>
#include <cstdlib>

#include "vbscript/convert.h"

namespace tarvo::vbs::syntax {
namespace {

struct KwName {
  const char* name;
  KW kw;
  bool reserved;  // cannot be a variable name
};
// Spellings are lowercase because names are compared after FoldCase; entries marked false, such as
// step or property, are keywords a script may still use as names.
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
// A byte above 127 cannot start an identifier, so it reaches the punctuation switch and fails as
// an invalid character.
bool IsIdStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsIdChar(char c) { return IsIdStart(c) || (c >= '0' && c <= '9') || c == '_'; }

}  // namespace

// Throws instead of returning, so lexing stops at the first error; the description comes from the
// error number and the source text is fixed.
[[noreturn]] void Fail(int number, int line, int col) {
  CompileFail f;
  f.e.error = ScriptError::Make(number);
  f.e.error.source = "VBScript compilation error";
  f.e.line = line;
  f.e.column = col;
  throw f;
}

std::vector<Token> Lex(std::string_view s) {
  std::vector<Token> out;
  size_t i = 0;
  int line = 1;
  size_t line_start = 0;
  // Starts true so the first token counts as preceded by blank space.
  bool space = true;
  auto push = [&](Token tk) {
    tk.space_before = space;
    space = false;
    out.push_back(std::move(tk));
  };
  // Columns are 1-based offsets from the current line start: a token 4 bytes past line_start gets
  // column 5.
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
      // CR LF is one line break and one Newline token; a lone CR or a lone LF each counts as its
      // own line.
      if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
      ++i;
      ++line;
      line_start = i;
      space = true;
      continue;
    }
    // The comment stops before the line break, so that line's Newline token is still produced on
    // the next pass.
    if (c == '\'') {
      while (i < s.size() && s[i] != '\r' && s[i] != '\n') ++i;
      continue;
    }
    if (c == '_') {
      // line continuation: "_" then blanks then end of line
      size_t j = i + 1;
      while (j < s.size() && (s[j] == ' ' || s[j] == '\t')) ++j;
      // An underscore followed only by blanks up to a line break or end of input joins the next
      // line to this one: no Newline token is pushed, but the line count still advances. At end of
      // input i lands one past the size, which just ends the loop.
      if (j >= s.size() || s[j] == '\r' || s[j] == '\n') {
        if (j < s.size() && s[j] == '\r' && j + 1 < s.size() && s[j + 1] == '\n') ++j;
        i = j + 1;
        ++line;
        line_start = i;
        space = true;
        continue;
      }
      // Any other underscore, such as one starting a name, is an invalid character.
      Fail(kErrInvalidCharacter, line, int(i - line_start) + 1);
    }
    if (c == '"') {
      Token tk = mk(T::String, i);
      ++i;
      std::string v;
      for (;;) {
        // A string cannot span lines; the error points at the opening quote's column.
        if (i >= s.size() || s[i] == '\r' || s[i] == '\n') Fail(kErrUnterminatedString, line, tk.col);
        if (s[i] == '"') {
          // A doubled quote stands for one quote character in the value.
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
      // An unclosed # fails as an invalid character, while text between the hashes that is not a
      // valid date fails as a syntax error.
      if (j >= s.size() || s[j] != '#') Fail(kErrInvalidCharacter, line, tk.col);
      double d;
      if (!ParseDate(s.substr(i + 1, j - i - 1), d) || !ValidDateValue(d)) Fail(kErrSyntax, line, tk.col);
      tk.num = Variant::Date(d);
      i = j + 1;
      push(std::move(tk));
      continue;
    }
    // & starts a number only before H, O or an octal digit; &8 or a lone & falls through and
    // becomes the Amp operator.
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
        // A digit the base does not allow, such as 8 in &O18, fails instead of ending the literal.
        if (dv >= base) Fail(kErrInvalidNumber, line, tk.col);
        v = v * base + dv;
        if (v > 0xFFFFFFFFull) Fail(kErrInvalidNumber, line, tk.col);
        ++j;
      }
      if (j == st) Fail(kErrInvalidNumber, line, tk.col);
      bool force_long = j < s.size() && s[j] == '&';
      if (force_long) ++j;
      // A value up to 0xFFFF without a trailing & becomes an Integer by reinterpreting its bits,
      // so &HFFFF is -1; &H10000 is Long 65536, &HFFFF& is Long 65535 and &HFFFFFFFF is Long -1.
      if (v <= 0xFFFF && !force_long) tk.num = Variant::Integer(int16_t(uint16_t(v)));
      else tk.num = Variant::Long(int32_t(uint32_t(v)));
      i = j;
      push(std::move(tk));
      continue;
    }
    // A dot before a digit starts a number like .5 unless it directly follows an identifier or a
    // closing parenthesis; in x.5 the dot stays a Dot token.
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
      // The exponent is taken only when a digit follows the optional sign; in 1e the e is left
      // over and rejected below.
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
      if (!std::isfinite(d)) Fail(kErrInvalidNumber, line, tk.col);
      // Whole literals take the smallest of Integer and Long that holds them: 32767 is Integer,
      // 32768 is Long, 2147483648 is Double; a dot or exponent always gives Double. Literals are
      // never negative here, since a minus sign is its own token.
      if (!is_float && d <= 32767) tk.num = Variant::Integer(int16_t(d));
      else if (!is_float && d <= 2147483647.0) tk.num = Variant::Long(int32_t(d));
      else tk.num = Variant::Double(d);
      // A letter directly after a number, as in 12abc, fails at the letter's column.
      if (j < s.size() && IsIdStart(s[j])) Fail(kErrExpectedEndOfStatement, line, int(j - line_start) + 1);
      i = j;
      push(std::move(tk));
      continue;
    }
    if (IsIdStart(c) || c == '[') {
      Token tk = mk(T::Ident, i);
      size_t j = i;
      // A bracketed name may hold any characters except ] and line breaks; it is stored without
      // brackets and skips the length and keyword checks.
      if (c == '[') {
        ++j;
        while (j < s.size() && s[j] != ']' && s[j] != '\r' && s[j] != '\n') ++j;
        if (j >= s.size() || s[j] != ']') Fail(kErrExpectedRBracket, line, tk.col);
        tk.text = std::string(s.substr(i + 1, j - i - 1));
        ++j;
      } else {
        while (j < s.size() && IsIdChar(s[j])) ++j;
        tk.text = std::string(s.substr(i, j - i));
        if (tk.text.size() > 255) Fail(kErrIdentifierTooLong, line, tk.col);
        std::string f = FoldCase(tk.text);
        // Only the whole word Rem starts a comment; a longer name such as remark stays an
        // identifier.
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
    // The type is replaced in the switch; i already points past c, so s[i] is the lookahead for
    // <>, <= and >=.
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
        Fail(kErrInvalidCharacter, line, tk.col);
    }
    push(std::move(tk));
  }
  // Appended without push, so its space_before stays false and its column stays 1.
  Token end;
  end.t = T::End;
  end.line = line;
  out.push_back(end);
  return out;
}

}  // namespace tarvo::vbs::syntax
