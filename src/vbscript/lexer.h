// The lexer: script text to tokens. Shared by the parser and the resolver
// of the compiler; nothing outside the compiler uses it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vbscript/compiler.h"

namespace tarvo::vbs::syntax {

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

// Ends the compilation with the compile error `number` at line and column.
[[noreturn]] void Fail(int number, int line, int col = 0);

// The tokens of a script, ending in T::End; a character that starts no token
// fails the compilation.
std::vector<Token> Lex(std::string_view s);

}  // namespace tarvo::vbs::syntax
