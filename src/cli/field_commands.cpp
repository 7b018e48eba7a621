// tarvo-cli field encode | decode | validate: one field definition given on
// the command line, its value turned into bytes, bytes into its value text,
// or the definition checked with the editor's rules.
#include <charconv>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "cli/command.h"
#include "document/keyword_table.h"
#include "model/document_options.h"
#include "model/field_def.h"
#include "utils/hex.h"

namespace tarvo::cli {
namespace {

// One table for encode, decode and validate: they share the definition's
// options.
constexpr OptionSpec kOptions[] = {
    {"type", OptionKind::Value},
    {"rep", OptionKind::Value},
    {"length", OptionKind::Value},
    {"explicit-length", OptionKind::Value},
    {"value", OptionKind::Value},
    {"hex", OptionKind::Value},
    {"date-format", OptionKind::Value},
    {"time-format", OptionKind::Value},
    {"min", OptionKind::Value},
    {"max", OptionKind::Value},
    {"length-type", OptionKind::Value},
    {"default", OptionKind::Value},
    {"template", OptionKind::Value},
    {"token-type", OptionKind::Value},
    {"token-id-length", OptionKind::Value},
    {"token-length-length", OptionKind::Value},
    {"numeric", OptionKind::Flag},
    {"variable", OptionKind::Flag},
    {"length-included", OptionKind::Flag},
    {"unsigned", OptionKind::Flag},
};

// Accepts only a text that is wholly a base-10 integer in [lo, hi]. from_chars must consume every
// character, so "12x" and "" fail, and so does "+5", because from_chars takes no leading '+'. For
// example "70000" with hi 65535 gives nullopt.
std::optional<long> ParseInteger(std::string_view text, long lo, long hi) {
  long v = 0;
  const auto* end = text.data() + text.size();
  const auto [p, ec] = std::from_chars(text.data(), end, v);
  if (ec != std::errc() || p != end || v < lo || v > hi) return std::nullopt;
  return v;
}

// Reads an enumeration keyword option into `out`; false after printing the
// error.
template <typename Enum>
bool ReadKeyword(const Args& args, std::string_view option, const KeywordTable& table, Enum& out,
                 bool required) {
  // A missing option is an error only when it is required. When it is optional, `out` is left as
  // it was, so the FieldDef default stays.
  const auto text = args.Value(option);
  if (!text) {
    if (required) Fail("field: missing --" + std::string(option));
    return !required;
  }
  // The keyword's 16-bit number is cast straight to the enumeration, so this relies on the table's
  // numbers being the enumeration's values.
  const Result<std::uint16_t> value = FindKeywordValue(table, *text);
  if (!value) {
    Fail("field: unknown --" + std::string(option) + " keyword '" + *text + "'");
    return false;
  }
  out = static_cast<Enum>(*value);
  return true;
}

// Same pattern as ReadKeyword: a missing optional option leaves `out` untouched. That is why each
// caller presets its default: length from the FieldDef, the token lengths 0, explicit length -1.
bool ReadNumber(const Args& args, std::string_view option, long lo, long hi, bool required, long& out) {
  const auto text = args.Value(option);
  if (!text) {
    if (required) Fail("field: missing --" + std::string(option));
    return !required;
  }
  const auto v = ParseInteger(*text, lo, hi);
  if (!v) {
    Fail("field: --" + std::string(option) + " must be a whole number from " + std::to_string(lo) +
         " to " + std::to_string(hi));
    return false;
  }
  out = *v;
  return true;
}

// The definition described by the options shared by every operation.
std::optional<FieldDef> ReadDefinition(const Args& args) {
  FieldDef f;
  f.name = "FIELD";
  long length = f.length;
  long tokenIdLength = 0;
  long tokenLengthLength = 0;
  // The reads run in this order and stop at the first failure, so at most one error is printed.
  // Type, rep and length are required; every other option keeps its default when absent.
  if (!ReadKeyword(args, "type", kFieldTypeKeywords, f.type, true) ||
      !ReadKeyword(args, "rep", kRepresentationKeywords, f.representation, true) ||
      !ReadNumber(args, "length", 0, 65535, true, length) ||
      !ReadKeyword(args, "date-format", kDateFormatKeywords, f.dateFormat, false) ||
      !ReadKeyword(args, "time-format", kTimeFormatKeywords, f.timeFormat, false) ||
      !ReadKeyword(args, "length-type", kLengthFieldTypeKeywords, f.lengthFieldType, false) ||
      !ReadKeyword(args, "token-type", kTokenTypeKeywords, f.tokenType, false) ||
      !ReadNumber(args, "token-id-length", 0, 65535, false, tokenIdLength) ||
      !ReadNumber(args, "token-length-length", 0, 65535, false, tokenLengthLength)) {
    return std::nullopt;
  }
  // ReadNumber bounded each of these to 0..65535, so narrowing them to uint16 keeps the value.
  f.length = static_cast<std::uint16_t>(length);
  f.tokenIdLength = static_cast<std::uint16_t>(tokenIdLength);
  f.tokenLengthLength = static_cast<std::uint16_t>(tokenLengthLength);
  // Flags and free-text options are not checked here. A missing --min, --max or --template becomes
  // an empty string.
  f.numeric = args.Flag("numeric");
  f.variableLength = args.Flag("variable");
  f.lengthIncluded = args.Flag("length-included");
  f.counterMin = args.Value("min").value_or("");
  f.counterMax = args.Value("max").value_or("");
  f.templateName = args.Value("template").value_or("");
  return f;
}

// Prints the bytes FieldDef::Encode makes from --value, as hex. Without --explicit-length, -1 is
// passed to Encode unchanged.
int Encode(const Args& args) {
  auto f = ReadDefinition(args);
  if (!f) return 1;
  long explicitLength = -1;
  if (!ReadNumber(args, "explicit-length", -1, 65535, false, explicitLength)) return 1;
  const auto value = Require(args, "value");
  if (!value) return 1;
  // In encode, --default becomes the definition's default value; validate puts --value there
  // instead.
  f->defaultValue = args.Value("default").value_or("");
  std::cout << ToHex(f->Encode(*value, static_cast<int>(explicitLength))) << '\n';
  return 0;
}

// When --hex is missing or bad, RequireHex reports it. --unsigned is the only document option set;
// every other option keeps its DocumentOptions default.
int Decode(const Args& args) {
  auto f = ReadDefinition(args);
  if (!f) return 1;
  const auto bytes = RequireHex(args, "field");
  if (!bytes) return 1;
  DocumentOptions options;
  options.useUnsigned = args.Flag("unsigned");
  std::cout << f->Decode(*bytes, options) << '\n';
  return 0;
}

int Validate(const Args& args) {
  auto f = ReadDefinition(args);
  if (!f) return 1;
  const auto value = Require(args, "value");
  if (!value) return 1;
  // The value under test goes in as the definition's default, so Validate checks it together with
  // the rest of the definition.
  f->defaultValue = *value;
  DocumentOptions options;
  options.useUnsigned = args.Flag("unsigned");
  const Status valid = f->Validate(options);
  if (valid) {
    std::cout << "OK\n";
    return 0;
  }
  // The rule's text is the result, blanks and line breaks included.
  std::cout << valid.text() << '\n';
  return 1;
}

// Only the first operand chooses the operation; Fail's return value becomes the exit status.
int Run(const Args& args) {
  const auto& pos = args.Operands();
  if (pos.empty()) return Fail("field: expected encode, decode or validate");
  if (pos[0] == "encode") return Encode(args);
  if (pos[0] == "decode") return Decode(args);
  if (pos[0] == "validate") return Validate(args);
  return Fail("field: unknown operation '" + pos[0] + "'");
}

// Registered under the word "field" during static initialisation; main prints this usage text
// sorted among the other commands.
const Registrar kRegistrar(
    "field",
    "  field encode --type TYPE --rep REP --length N [--numeric] [--variable]\n"
    "               [--explicit-length N] [--date-format F] [--time-format F] [--min N --max N]\n"
    "               [--length-type BYTESCOUNT|DIGITSCOUNT] [--length-included] [--default TEXT]\n"
    "               --value TEXT         value text to bytes (hex)\n"
    "  field decode --type TYPE --rep REP --length N [--unsigned] --hex HEX\n"
    "                                    bytes (hex) to value text\n"
    "  field validate (encode options) --value TEXT [--unsigned] [--template NAME]\n"
    "               [--token-type T] [--token-id-length N] [--token-length-length N]\n"
    "                                    OK, or the broken rule's message (exit 1)",
    {kOptions, 1}, Run);

}  // namespace
}  // namespace tarvo::cli
