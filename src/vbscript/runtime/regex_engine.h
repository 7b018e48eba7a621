// The regular expression engine behind `New RegExp`.
//
// Syntax is VBScript's (the JScript 5.5 dialect): literals and escapes
// (\n \r \t \f \v \xhh \uhhhh \cX \ddd octal), ".", classes [...] with ranges
// and negation, \d \D \w \W \s \S, anchors ^ $ \b \B, groups ( ) (?: ) and
// lookaheads (?= ) (?! ), alternation, greedy and lazy quantifiers * + ? {n}
// {n,} {n,m}, backreferences \1..\99.
//
// Matching is a backtracking machine with an explicit stack, so that long
// input never deepens the C++ stack; the only recursion is for lookaheads,
// bounded by the pattern's nesting depth, which the parser limits. A step and
// a stack budget turn catastrophic patterns into a "too complex" result
// instead of a hang. Text is bytes, one byte per character (Latin-1); case
// folding covers ASCII and the Latin-1 letters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::vbs {

struct RegexOptions {
  bool ignore_case = false;
  bool multiline = false;  // ^ and $ also match at line breaks
};

// A compile failure: the VBScript error number and its text.
struct RegexSyntaxError {
  int number = 0;
  std::string description;
};

enum class RegexStatus { kMatch, kNoMatch, kTooComplex };

// One group's span in the text; start < 0 when the group took no part.
struct RegexSpan {
  int64_t start = -1;
  int64_t end = -1;
  bool matched() const { return start >= 0; }
};

class RegexProgram {
 public:
  // Budget for one Search call: machine steps and backtrack entries.
  static constexpr uint64_t kDefaultStepLimit = 200'000'000;
  static constexpr size_t kDefaultStackLimit = 8'000'000;
  static constexpr int kMaxNesting = 200;
  static constexpr size_t kMaxProgramSize = 200'000;

  // Compiles; false with *error filled when the pattern is malformed.
  [[nodiscard]] bool Compile(std::string_view pattern, RegexOptions options,
                             RegexSyntaxError* error);

  // Finds the leftmost match starting at or after `from`. On kMatch,
  // groups[0] is the whole match and groups[i] the i-th capture.
  [[nodiscard]] RegexStatus Search(std::string_view text, size_t from,
                                   std::vector<RegexSpan>& groups) const {
    uint64_t steps = 0;
    return Search(text, from, groups, steps);
  }
  // The same, counting machine steps into `steps` against the step limit, so
  // that a loop of searches (global Replace, Execute) shares one budget.
  [[nodiscard]] RegexStatus Search(std::string_view text, size_t from, std::vector<RegexSpan>& groups,
                                   uint64_t& steps) const;

  size_t group_count() const { return group_count_; }  // captures, without group 0
  void set_limits(uint64_t steps, size_t stack) {
    step_limit_ = steps;
    stack_limit_ = stack;
  }

  // Instruction of the matching machine; public for the compiler in the .cpp.
  enum class Op : uint8_t {
    kChar,       // a = byte (folded when ignore_case)
    kAny,        // anything but '\n'
    kClass,      // a = class index
    kSplit,      // try a, on failure b
    kJmp,        // a
    kSave,       // a = register (group slot)
    kMark,       // a = register: remember the position (empty-loop guard)
    kCheck,      // a = register: fail unless the position moved since kMark
    kBol,
    kEol,
    kWordB,      // a = 1 for \B
    kBackref,    // a = group number
    kLook,       // a = 1 for negative; b = continuation; body follows
    kMatch,
  };
  struct Inst {
    Op op;
    uint32_t a = 0;
    uint32_t b = 0;
  };
  struct CharClass {
    uint64_t bits[4] = {0, 0, 0, 0};
    bool Has(unsigned char c) const { return (bits[c >> 6] >> (c & 63)) & 1u; }
    void Add(unsigned char c) { bits[c >> 6] |= uint64_t{1} << (c & 63); }
  };

 private:
  // A backtrack entry: a choice (resume at pc with pos) or the old value of
  // a register to restore while unwinding.
  struct Frame {
    uint32_t tag;  // high bit set: restore register (low bits); else choice pc
    uint32_t value;
  };
  // outer_frames: entries held by the runs a lookahead is nested in, so that
  // the stack budget covers them all.
  RegexStatus Run(size_t pc, std::string_view text, size_t pos, std::vector<int64_t>& regs,
                  std::vector<Frame>& stack, size_t outer_frames, uint64_t& steps,
                  size_t* end) const;

  std::vector<Inst> code_;
  std::vector<CharClass> classes_;
  size_t group_count_ = 0;
  size_t register_count_ = 0;
  RegexOptions options_;
  // Fast scan: the bytes a match can begin with (when it cannot be empty);
  // first_byte_ >= 0 when that is a single byte, found with memchr.
  bool use_first_set_ = false;
  CharClass first_set_;
  int first_byte_ = -1;
  bool anchored_start_ = false;
  uint64_t step_limit_ = kDefaultStepLimit;
  size_t stack_limit_ = kDefaultStackLimit;
};

// Latin-1 case folding to lower case.
unsigned char RegexFold(unsigned char c);

// Expands a replacement text for one match: $1..$99, $& (the match),
// $` (text before it), $' (text after it), $$ (a dollar). Other "$" sequences
// and references to groups the pattern does not have stay as written.
void RegexExpandReplacement(std::string_view replacement, std::string_view text,
                            const std::vector<RegexSpan>& groups, std::string& out);

}  // namespace tarvo::vbs
