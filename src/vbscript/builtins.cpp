// Built-in functions, constants and the Err object.
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "vbscript/convert.h"
#include "vbscript/dispatch.h"
#include "vbscript/interp.h"

namespace tarvo::vbs {
namespace {

using Args = std::span<Variant>;

// An argument counts as given only when its slot exists and does not hold an Error variant with
// the code 0x80020004. A slot holding that code is treated exactly like a missing one, so callers
// fall back to their defaults.
bool Given(const Args& a, size_t i) {
  return i < a.size() && !(a[i].type() == VT::Error && int32_t(a[i].RawInt()) == int32_t(0x80020004));
}
Variant S(std::string s) { return Variant::String(std::move(s)); }
// Reads an optional Long argument and falls back to def when the slot is absent or skipped. For
// example, Replace calls ArgLng(a, 3, 1) for its start, which gives 1 when only three arguments
// were passed.
int32_t ArgLng(const Args& a, size_t i, int32_t def) { return Given(a, i) ? Lng(a[i]) : def; }

// --------------------------------------------------------------- conversion
Variant FnCStr(Interp&, Args a) { return S(Str(a[0])); }
Variant FnCDbl(Interp&, Args a) { return Variant::Double(Dbl(a[0])); }
Variant FnCSng(Interp&, Args a) {
  double d = Dbl(a[0]);
  // The magnitude is checked against the largest finite float before narrowing, so a double that
  // is too large raises Overflow instead of being cast to float.
  if (std::fabs(d) > 3.402823466e38) Throw(kErrOverflow);
  return Variant::Single(float(d));
}
Variant FnCLng(Interp&, Args a) { return Variant::Long(Lng(a[0])); }
Variant FnCInt(Interp&, Args a) {
  ScriptError err;
  // ToInteger reports a failed conversion through err instead of throwing, and err is handed to
  // Check before the value is used.
  int16_t v = ToInteger(a[0], err);
  Check(err);
  return Variant::Integer(v);
}
Variant FnCByte(Interp&, Args a) {
  int32_t v = Lng(a[0]);
  // The value is converted to Long first, and only 0..255 is accepted. For example, 256 or -1
  // raise Overflow rather than wrapping.
  if (v < 0 || v > 255) Throw(kErrOverflow);
  return Variant::Byte(uint8_t(v));
}
Variant FnCBool(Interp&, Args a) {
  ScriptError err;
  bool b = ToBool(a[0], err);
  Check(err);
  return Variant::Bool(b);
}
Variant FnCCur(Interp&, Args a) {
  // A Currency argument is returned as it is, which avoids a round trip through double that would
  // lose digits on amounts beyond 2^53 ten-thousandths.
  if (a[0].type() == VT::Currency) return a[0];
  // Currency is stored as a whole count of ten-thousandths. For example, 1.23456 scales to
  // 12345.6, which nearbyint rounds to 12346.
  double d = Dbl(a[0]) * 10000.0;
  // The negated less-than also rejects NaN, because every comparison with NaN is false. The bound
  // of 9.2e18 stays just under the int64 limit, so the cast below cannot overflow.
  if (!(std::fabs(d) < 9.2e18)) Throw(kErrOverflow);
  return Variant::Currency(int64_t(std::nearbyint(d)));
}
Variant FnCDate(Interp&, Args a) {
  Variant v = Deref(a[0]);
  if (v.type() == VT::Date) return v;
  if (v.IsString()) {
    double d;
    // A string is tried first as a date literal and then as a plain number, which must fall in the
    // valid date range. Any other string is a Type mismatch.
    if (ParseDate(v.Str(), d)) return Variant::Date(d);
    if (ParseNumber(v.Str(), d) && ValidDateValue(d)) return Variant::Date(d);
    Throw(kErrTypeMismatch);
  }
  // Null is rejected here. A number outside the date range raises Overflow, while a string that
  // fails both parses raises Type mismatch.
  if (v.IsNull()) Throw(kErrInvalidUseOfNull);
  double d = Dbl(v);
  if (!ValidDateValue(d)) Throw(kErrOverflow);
  return Variant::Date(d);
}

// Builds the digits least significant first and reverses them at the end. For example, 8 in base 8
// yields "01", which reverses to "10". Zero needs its own case because the loop would otherwise
// produce an empty string.
std::string ToBase(uint32_t v, int base) {
  if (v == 0) return "0";
  std::string s;
  while (v) {
    int d = int(v % base);
    s += char(d < 10 ? '0' + d : 'A' + d - 10);
    v /= base;
  }
  std::reverse(s.begin(), s.end());
  return s;
}
Variant HexOct(Args a, int base) {
  Variant v = Deref(a[0]);
  // Null passes through unchanged, and Empty formats as "0".
  if (v.IsNull()) return v;
  if (v.IsEmpty()) return S("0");
  int32_t n = Lng(v);
  uint32_t u = uint32_t(n);
  // Negative values of the 16-bit-or-smaller types print as 16-bit two's complement, while a
  // negative Long keeps all 32 bits. For example, Hex(CInt(-1)) gives "FFFF" and Hex(CLng(-1))
  // gives "FFFFFFFF".
  if (n < 0 && (v.type() == VT::Integer || v.type() == VT::Byte || v.type() == VT::Boolean) && n >= -32768)
    u = uint16_t(n);
  return S(ToBase(u, base));
}
Variant FnHex(Interp&, Args a) { return HexOct(a, 16); }
Variant FnOct(Interp&, Args a) { return HexOct(a, 8); }
Variant FnAsc(Interp&, Args a) {
  if (a[0].IsNull()) Throw(kErrInvalidUseOfNull);
  std::string s = Str(a[0]);
  if (s.empty()) Throw(kErrInvalidCall);
  // The unsigned char cast keeps bytes above 127 positive, so the result always lies in 0..255. An
  // empty string raises Invalid procedure call.
  return Variant::Integer(int16_t((unsigned char)s[0]));
}
Variant FnChr(Interp&, Args a) {
  int32_t n = Lng(a[0]);
  // Only byte values are accepted, and the result is a one-character string.
  if (n < 0 || n > 255) Throw(kErrInvalidCall);
  return S(std::string(1, char(n)));
}
Variant FnChrW(Interp&, Args a) {
  int32_t n = Lng(a[0]);
  // The accepted range covers both signed and unsigned 16-bit codes, but only 0..255 keep their
  // own byte.
  if (n < -32768 || n > 65535) Throw(kErrInvalidCall);
  // characters beyond Latin-1 have no byte of their own
  return S(std::string(1, n >= 0 && n <= 255 ? char(n) : '?'));
}

// --------------------------------------------------------------- inspection
Variant FnIsEmpty(Interp&, Args a) { return Variant::Bool(a[0].IsEmpty()); }
Variant FnIsNull(Interp&, Args a) { return Variant::Bool(a[0].IsNull()); }
Variant FnIsArray(Interp&, Args a) { return Variant::Bool(a[0].IsArray()); }
Variant FnIsObject(Interp&, Args a) { return Variant::Bool(a[0].IsObject()); }
// Empty and every numeric type count as numeric. A string counts only when ParseNumber accepts it.
// Date, Null, Error, arrays and objects fall to the default and report false.
Variant FnIsNumeric(Interp&, Args a) {
  const Variant& v = a[0];
  switch (v.type()) {
    case VT::Empty: case VT::Integer: case VT::Long: case VT::Single: case VT::Double:
    case VT::Currency: case VT::Boolean: case VT::Byte:
      return Variant::Bool(true);
    case VT::String: {
      double d;
      return Variant::Bool(ParseNumber(v.Str(), d));
    }
    default:
      return Variant::Bool(false);
  }
}
// Only Date variants and strings that ParseDate accepts count as dates. Numbers and numeric
// strings report false, even though CDate accepts a numeric string that lies in the date range.
Variant FnIsDate(Interp&, Args a) {
  if (a[0].type() == VT::Date) return Variant::Bool(true);
  if (!a[0].IsString()) return Variant::Bool(false);
  double d;
  return Variant::Bool(ParseDate(a[0].Str(), d));
}
Variant FnTypeName(Interp&, Args a) {
  const Variant& v = a[0];
  switch (v.type()) {
    case VT::Empty: return S("Empty");
    case VT::Null: return S("Null");
    case VT::Integer: return S("Integer");
    case VT::Long: return S("Long");
    case VT::Single: return S("Single");
    case VT::Double: return S("Double");
    case VT::Currency: return S("Currency");
    case VT::Date: return S("Date");
    case VT::String: return S("String");
    case VT::Boolean: return S("Boolean");
    case VT::Byte: return S("Byte");
    case VT::Error: return S("Error");
    case VT::Array: return S("Variant()");
    // An Object variant with a null pointer reports "Nothing"; otherwise the object supplies its
    // own type name.
    case VT::Object: return S(v.Obj() ? std::string(v.Obj()->TypeName()) : "Nothing");
  }
  // This is reached only when type() returns a value outside the cases listed above.
  return S("Unknown");
}
Variant FnVarType(Interp&, Args a) {
  const Variant& v = a[0];
  // Every array reports 8204, which is vbarray (8192) plus vbvariant (12) from the constant table
  // below.
  if (v.IsArray()) return Variant::Integer(8204);
  // Any other value reports the numeric value of its VT enumerator as an Integer.
  return Variant::Integer(int16_t(v.type()));
}

// --------------------------------------------------------------- strings
Variant FnLen(Interp&, Args a) {
  if (a[0].IsNull()) return a[0];
  // A String variant is measured in place, which avoids the copy that Str would make.
  if (a[0].IsString()) return Variant::Long(int32_t(a[0].Str().size()));
  // Other types are measured by their string form; for example, Len(123) is 3.
  return Variant::Long(int32_t(Str(a[0]).size()));
}
Variant FnLeft(Interp&, Args a) {
  if (a[0].IsNull()) return a[0];
  int32_t n = Lng(a[1]);
  if (n < 0) Throw(kErrInvalidCall);
  std::string s = Str(a[0]);
  // substr clamps a count longer than the string, so Left("ab", 5) is "ab".
  return S(s.substr(0, size_t(n)));
}
Variant FnRight(Interp&, Args a) {
  if (a[0].IsNull()) return a[0];
  int32_t n = Lng(a[1]);
  if (n < 0) Throw(kErrInvalidCall);
  std::string s = Str(a[0]);
  // k clamps n to the string length. This makes Right("abc", 10) equal "abc" and keeps s.size() -
  // k from underflowing.
  size_t k = std::min(s.size(), size_t(n));
  return S(s.substr(s.size() - k));
}
Variant FnMid(Interp&, Args a) {
  if (a[0].IsNull()) return a[0];
  int32_t st = Lng(a[1]);
  if (st < 1) Throw(kErrInvalidCall);
  std::string s = Str(a[0]);
  // st is 1-based. A start past the end gives "" rather than failing, so substr is never called
  // with a start beyond the string.
  if (size_t(st) > s.size()) return S("");
  if (!Given(a, 2)) return S(s.substr(size_t(st - 1)));
  int32_t n = Lng(a[2]);
  if (n < 0) Throw(kErrInvalidCall);
  // For example, Mid("hello", 2, 3) takes substr(1, 3), which is "ell".
  return S(s.substr(size_t(st - 1), size_t(n)));
}
// Only a given compare argument equal to 1 selects case-insensitive matching. A value of 0, 2 or
// anything else compares bytes exactly.
bool TextCompare(const Args& a, size_t i) { return Given(a, i) && Lng(a[i]) == 1; }
// Text mode searches FoldCase copies of both strings, and the position it returns is used by
// callers as an index into the original. npos means no match.
size_t FindStr(std::string_view hay, std::string_view needle, size_t from, bool text) {
  if (!text) return hay.find(needle, from);
  std::string h = FoldCase(hay), n = FoldCase(needle);
  return h.find(n, from);
}
// from is the last position at which a match may start.
size_t RFindStr(std::string_view hay, std::string_view needle, size_t from, bool text) {
  if (!text) return hay.rfind(needle, from);
  std::string h = FoldCase(hay), n = FoldCase(needle);
  return h.rfind(n, from);
}
Variant FnInStr(Interp&, Args a) {
  size_t i = 0;
  int32_t start = 1;
  // With three or more arguments, the first one is the 1-based start and the two strings shift one
  // slot right. With two arguments, start stays 1.
  if (a.size() >= 3) {
    if (a[0].IsNull()) Throw(kErrInvalidUseOfNull);
    start = Lng(a[0]);
    i = 1;
    if (start < 1) Throw(kErrInvalidCall);
  }
  if (a.size() < 2 + i) Throw(kErrWrongArgumentCount);
  if (a[i].IsNull() || a[i + 1].IsNull()) return Variant::Null();
  std::string h = Str(a[i]), n = Str(a[i + 1]);
  // The compare mode is read only when four arguments are present, which means only when a start
  // was given.
  bool text = a.size() >= 4 ? TextCompare(a, 3) : false;
  // A start beyond the haystack returns 0, even when the needle is empty.
  if (size_t(start) > h.size()) return Variant::Long(0);
  // An empty needle matches at the start itself; for example, InStr(3, "abcd", "") is 3.
  if (n.empty()) return Variant::Long(start);
  size_t p = FindStr(h, n, size_t(start - 1), text);
  // Converts the 0-based position to 1-based, with 0 meaning not found. For example, InStr("abcd",
  // "cd") finds index 2 and returns 3.
  return Variant::Long(p == std::string::npos ? 0 : int32_t(p + 1));
}
Variant FnInStrRev(Interp&, Args a) {
  // Null in either string gives Null before start is checked.
  if (a[0].IsNull() || a[1].IsNull()) return Variant::Null();
  std::string h = Str(a[0]), n = Str(a[1]);
  int32_t start = ArgLng(a, 2, -1);
  // A start of -1 means the search begins at the end of the string. A start of 0 or any other
  // negative value is invalid.
  if (start == 0 || start < -1) Throw(kErrInvalidCall);
  bool text = TextCompare(a, 3);
  if (start == -1) start = int32_t(h.size());
  if (size_t(start) > h.size()) return Variant::Long(0);
  if (n.empty()) return Variant::Long(start);
  // A needle longer than the searched prefix cannot fit, so the function returns 0 before the
  // subtraction below could underflow.
  if (n.size() > size_t(start)) return Variant::Long(0);
  // The last allowed match start is start minus the needle length, so a match must end at or
  // before position start. For example, InStrRev("abcabc", "bc", 5) searches from index 3, finds
  // index 1 and returns 2.
  size_t p = RFindStr(h, n, size_t(start) - n.size(), text);
  return Variant::Long(p == std::string::npos ? 0 : int32_t(p + 1));
}
Variant FnReplace(Interp&, Args a) {
  if (a[0].IsNull()) return a[0];
  std::string s = Str(a[0]), f = Str(a[1]), r = Str(a[2]);
  int32_t start = ArgLng(a, 3, 1);
  int32_t count = ArgLng(a, 4, -1);
  if (start < 1 || count < -1) Throw(kErrInvalidCall);
  bool text = TextCompare(a, 5);
  // A start past the end of the string gives an empty result.
  if (size_t(start) > s.size()) return S("");
  s = s.substr(size_t(start - 1));  // the result starts at start, as VBScript does
  // An empty find string or a count of 0 returns the tail from start with nothing replaced.
  if (f.empty() || count == 0) return S(s);
  std::string out;
  size_t pos = 0;
  int32_t done = 0;
  // Folded copies are built once, outside the loop. In text mode, matches are located in folded_s,
  // but the text copied into out comes from s.
  std::string folded_s = text ? FoldCase(s) : std::string(), folded_f = text ? FoldCase(f) : std::string();
  for (;;) {
    size_t p = text ? folded_s.find(folded_f, pos) : s.find(f, pos);
    // A count of -1 means no limit. With a count of 2, the loop stops after the second
    // replacement.
    if (p == std::string::npos || (count >= 0 && done >= count)) break;
    out.append(s, pos, p - pos);
    out += r;
    // The size is checked after every replacement, so repeated growth stops at kMaxStringLength.
    if (out.size() > kMaxStringLength) Throw(kErrOutOfStringSpace);
    // Scanning resumes after the match, so inserted text is never rescanned. For example,
    // Replace("aaa", "a", "aa") gives "aaaaaa".
    pos = p + f.size();
    ++done;
  }
  // Appends whatever follows the last match.
  out.append(s, pos, std::string::npos);
  return S(std::move(out));
}
Variant Trimmed(Args a, bool left, bool right) {
  if (a[0].IsNull()) return a[0];
  std::string s = Str(a[0]);
  size_t b = 0, e = s.size();
  // Only the space character is trimmed; tabs and other whitespace stay.
  if (left)
    while (b < e && s[b] == ' ') ++b;
  // The condition e > b stops the right-hand scan at b, so a string of only spaces becomes empty.
  if (right)
    while (e > b && s[e - 1] == ' ') --e;
  return S(s.substr(b, e - b));
}
Variant FnTrim(Interp&, Args a) { return Trimmed(a, true, true); }
Variant FnLTrim(Interp&, Args a) { return Trimmed(a, true, false); }
Variant FnRTrim(Interp&, Args a) { return Trimmed(a, false, true); }
Variant FnUCase(Interp&, Args a) {
  if (a[0].IsNull()) return a[0];
  std::string s = Str(a[0]);
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return S(std::move(s));
}
Variant FnLCase(Interp&, Args a) {
  if (a[0].IsNull()) return a[0];
  return S(FoldCase(Str(a[0])));
}
Variant FnSpace(Interp&, Args a) {
  int32_t n = Lng(a[0]);
  if (n < 0) Throw(kErrInvalidCall);
  // The count is checked against kMaxStringLength before the string is allocated.
  if (size_t(n) > kMaxStringLength) Throw(kErrOutOfStringSpace);
  return S(std::string(size_t(n), ' '));
}
Variant FnString(Interp&, Args a) {
  int32_t n = Lng(a[0]);
  // The count is validated before the Null check, so String(-1, Null) still fails.
  if (n < 0) Throw(kErrInvalidCall);
  if (size_t(n) > kMaxStringLength) Throw(kErrOutOfStringSpace);
  if (a[1].IsNull()) return a[1];
  char c;
  if (a[1].IsString()) {
    // A string fill uses its first character, and an empty string is invalid.
    if (a[1].Str().empty()) Throw(kErrInvalidCall);
    c = a[1].Str()[0];
  } else {
    // A number uses only its low byte; for example, String(3, 321) repeats char code 65 three
    // times because 321 & 0xFF is 65.
    c = char(Lng(a[1]) & 0xFF);
  }
  return S(std::string(size_t(n), c));
}
Variant FnStrComp(Interp&, Args a) {
  if (a[0].IsNull() || a[1].IsNull()) return Variant::Null();
  std::string x = Str(a[0]), y = Str(a[1]);
  bool text = TextCompare(a, 2);
  if (text) x = FoldCase(x), y = FoldCase(y);
  int c = x.compare(y);
  // Clamps the result of std::string::compare to -1, 0 or 1. In text mode, both strings were
  // folded first.
  return Variant::Integer(int16_t(c < 0 ? -1 : c > 0 ? 1 : 0));
}
Variant FnStrReverse(Interp&, Args a) {
  // Unlike most string functions here, StrReverse raises an error on Null instead of passing it
  // through.
  if (a[0].IsNull()) Throw(kErrInvalidUseOfNull);
  std::string s = Str(a[0]);
  std::reverse(s.begin(), s.end());
  return S(std::move(s));
}
// AscW shares Asc, so it also returns the first byte.
Variant FnAscW(Interp& in, Args a) { return FnAsc(in, a); }

// --------------------------------------------------------------- arrays
Variant FnArray(Interp&, Args a) {
  // Copies each argument into a new one-dimensional array; a call with no arguments gives an empty
  // array.
  std::vector<Variant> v(a.begin(), a.end());
  return Variant::FromArray(ArrayData::Make1D(std::move(v)));
}
const ArrayData& ArrArg(const Variant& v) {
  // Any argument that is not an array raises Type mismatch.
  if (!v.IsArray()) Throw(kErrTypeMismatch);
  return *v.Arr();
}
Variant FnUBound(Interp&, Args a) {
  const ArrayData& arr = ArrArg(a[0]);
  int32_t d = ArgLng(a, 1, 1);
  // d is the 1-based dimension, and it must not exceed the number of stored upper bounds.
  if (d < 1 || size_t(d) > arr.ubounds.size()) Throw(kErrSubscriptOutOfRange);
  return Variant::Long(arr.ubounds[size_t(d - 1)]);
}
Variant FnLBound(Interp&, Args a) {
  const ArrayData& arr = ArrArg(a[0]);
  int32_t d = ArgLng(a, 1, 1);
  if (d < 1 || size_t(d) > arr.ubounds.size()) Throw(kErrSubscriptOutOfRange);
  // The dimension is validated as in UBound, and then 0 is reported for every valid dimension.
  return Variant::Long(0);
}
Variant FnSplit(Interp&, Args a) {
  if (a[0].IsNull()) Throw(kErrInvalidUseOfNull);
  std::string s = Str(a[0]);
  // The delimiter defaults to a single space when it is absent or skipped.
  std::string d = Given(a, 1) ? Str(a[1]) : " ";
  int32_t count = ArgLng(a, 2, -1);
  if (count < -1) Throw(kErrInvalidCall);
  bool text = TextCompare(a, 3);
  std::vector<Variant> parts;
  // An empty input or a count of 0 gives an empty array. This is checked before the delimiter is
  // examined.
  if (s.empty() || count == 0) return Variant::FromArray(ArrayData::Make1D({}));
  // An empty delimiter returns the whole string as the only element.
  if (d.empty()) {
    parts.push_back(S(s));
    return Variant::FromArray(ArrayData::Make1D(std::move(parts)));
  }
  size_t pos = 0;
  for (;;) {
    // The loop stops one short of count so that the final push holds the unsplit rest. For
    // example, Split("a,b,c", ",", 2) gives "a" and "b,c".
    if (count > 0 && int32_t(parts.size()) == count - 1) break;
    size_t p = FindStr(s, d, pos, text);
    if (p == std::string::npos) break;
    parts.push_back(S(s.substr(pos, p - pos)));
    pos = p + d.size();
  }
  // The tail is always pushed, so a trailing delimiter yields a final empty element: "a," gives
  // "a" and "".
  parts.push_back(S(s.substr(pos)));
  return Variant::FromArray(ArrayData::Make1D(std::move(parts)));
}
Variant FnJoin(Interp&, Args a) {
  const ArrayData& arr = ArrArg(a[0]);
  // Only one-dimensional arrays can be joined.
  if (arr.ubounds.size() > 1) Throw(kErrInvalidCall);
  std::string d = Given(a, 1) ? Str(a[1]) : " ";
  std::string out;
  for (size_t i = 0; i < arr.data.size(); ++i) {
    // A delimiter precedes every element after the first, including Null elements, which add no
    // text of their own.
    if (i) out += d;
    if (out.size() > kMaxStringLength) Throw(kErrOutOfStringSpace);
    const Variant& v = arr.data[i];
    if (v.IsString()) out.append(v.Str());
    else if (!v.IsNull()) out += Str(v);
  }
  return S(std::move(out));
}
Variant FnFilter(Interp&, Args a) {
  const ArrayData& arr = ArrArg(a[0]);
  if (arr.ubounds.size() > 1) Throw(kErrInvalidCall);
  std::string val = Str(a[1]);
  // When include is false, Filter keeps the elements that do not contain val.
  bool include = Given(a, 2) ? Truth(a[2]) : true;
  bool text = TextCompare(a, 3);
  std::vector<Variant> out;
  for (const auto& v : arr.data) {
    std::string s = Str(v);
    bool has = FindStr(s, val, 0, text) != std::string::npos;
    // Kept elements are stored as their string form, even when the source element held a number.
    if (has == include) out.push_back(S(s));
  }
  return Variant::FromArray(ArrayData::Make1D(std::move(out)));
}

// --------------------------------------------------------------- maths
Variant FnAbs(Interp&, Args a) {
  Variant v = Deref(a[0]);
  switch (v.type()) {
    case VT::Null: return v;
    case VT::Empty: return Variant::Integer(0);
    case VT::Integer:
      // -32768 has no positive Integer, so the result widens to Long 32768.
      return v.RawInt() == -32768 ? Variant::Long(32768) : Variant::Integer(int16_t(std::abs(v.RawInt())));
    case VT::Long:
      // INT32_MIN likewise widens, to Double 2147483648.
      if (v.RawInt() == INT32_MIN) return Variant::Double(2147483648.0);
      return Variant::Long(int32_t(std::abs(v.RawInt())));
    case VT::Byte: return v;
    // A Boolean becomes an Integer holding the absolute value of its raw value.
    case VT::Boolean: return Variant::Integer(int16_t(std::abs(v.RawInt())));
    // Currency keeps its scaled integer form, so its absolute value needs no conversion.
    case VT::Currency: return Variant::Currency(std::abs(v.RawInt()));
    case VT::Single: return Variant::Single(std::fabs(float(v.RawDouble())));
    // Strings, Dates and any other type go through Dbl and come back as Double.
    default: return Variant::Double(std::fabs(Dbl(v)));
  }
}
// When floor is true, this gives Int, which rounds toward minus infinity; otherwise it gives Fix,
// which rounds toward zero. For example, Int(-2.5) is -3 and Fix(-2.5) is -2. Null is returned as
// it is.
Variant IntFix(Args a, bool floor) {
  Variant v = Deref(a[0]);
  switch (v.type()) {
    case VT::Null: return v;
    case VT::Empty: return Variant::Integer(0);
    case VT::Integer: case VT::Long: case VT::Byte: return v;
    case VT::Boolean: return Variant::Integer(int16_t(v.RawInt()));
    case VT::Currency: {
      int64_t x = v.RawInt();
      int64_t q = x / 10000;
      // Works on the scaled integer: -25000 (that is, -2.5) divides to -2 with a remainder, so Int
      // steps down to -3 and returns -30000, while Fix keeps -20000.
      if (floor && x < 0 && x % 10000) --q;
      return Variant::Currency(q * 10000);
    }
    case VT::Single: {
      float f = float(v.RawDouble());
      return Variant::Single(floor ? std::floor(f) : std::trunc(f));
    }
    case VT::Date: {
      double d = v.RawDouble();
      // Date keeps its type, so Int or Fix of a date-time drops the time of day.
      return Variant::Date(floor ? std::floor(d) : std::trunc(d));
    }
    default: {
      double d = Dbl(v);
      return Variant::Double(floor ? std::floor(d) : std::trunc(d));
    }
  }
}
Variant FnInt(Interp&, Args a) { return IntFix(a, true); }
Variant FnFix(Interp&, Args a) { return IntFix(a, false); }
Variant FnRound(Interp&, Args a) {
  Variant v = Deref(a[0]);
  if (v.IsNull()) return v;
  // n is the number of decimal places and defaults to 0.
  int32_t n = ArgLng(a, 1, 0);
  if (n < 0) Throw(kErrInvalidCall);
  // Integral types are already whole, so they are returned unchanged.
  if (v.type() == VT::Integer || v.type() == VT::Long || v.type() == VT::Byte) return v;
  double d = Dbl(v);
  double scale = std::pow(10.0, n);
  double x = d * scale;
  // banker's rounding on the scaled value, tolerant of binary noise
  double fl = std::floor(x);
  double diff = x - fl;
  double r;
  // When the scaled value lies within 1e-9 of a half, the even neighbour is chosen. For example,
  // 2.5 gives 2 and 3.5 gives 4. Round(2.345, 2) scales to about 234.5, whose floor 234 is even,
  // so the result is 2.34.
  if (std::fabs(diff - 0.5) < 1e-9) r = std::fmod(fl, 2.0) == 0 ? fl : fl + 1;
  else r = std::nearbyint(x);
  r /= scale;
  if (v.type() == VT::Single) return Variant::Single(float(r));
  // Currency results are scaled back to ten-thousandths.
  if (v.type() == VT::Currency) return Variant::Currency(int64_t(std::nearbyint(r * 10000)));
  return Variant::Double(r);
}
Variant FnSgn(Interp&, Args a) {
  // Null raises an error here instead of being passed through.
  if (a[0].IsNull()) Throw(kErrInvalidUseOfNull);
  double d = Dbl(a[0]);
  return Variant::Integer(int16_t(d > 0 ? 1 : d < 0 ? -1 : 0));
}
// A NaN result raises Invalid procedure call, and an infinite result raises Overflow.
Variant MathResult(double r) {
  if (std::isnan(r)) Throw(kErrInvalidCall);
  if (std::isinf(r)) Throw(kErrOverflow);
  return Variant::Double(r);
}
Variant FnSqr(Interp&, Args a) {
  double d = Dbl(a[0]);
  // A negative argument is rejected before sqrt could return NaN.
  if (d < 0) Throw(kErrInvalidCall);
  return Variant::Double(std::sqrt(d));
}
Variant FnExp(Interp&, Args a) { return MathResult(std::exp(Dbl(a[0]))); }
Variant FnLog(Interp&, Args a) {
  double d = Dbl(a[0]);
  // Zero and negative arguments are rejected before log is taken.
  if (d <= 0) Throw(kErrInvalidCall);
  return Variant::Double(std::log(d));
}
Variant FnAtn(Interp&, Args a) { return MathResult(std::atan(Dbl(a[0]))); }
Variant FnSin(Interp&, Args a) { return MathResult(std::sin(Dbl(a[0]))); }
Variant FnCos(Interp&, Args a) { return MathResult(std::cos(Dbl(a[0]))); }
Variant FnTan(Interp&, Args a) { return MathResult(std::tan(Dbl(a[0]))); }

// The 24-bit generator of the classic Basic Rnd.
Variant FnRnd(Interp& in, Args a) {
  // The seed and the last result are stored in the interpreter, so the sequence carries over from
  // one call to the next.
  uint32_t& seed = in.rnd_seed();
  if (Given(a, 0)) {
    float x = float(Dbl(a[0]));
    // An argument of 0 repeats the previous value without advancing the generator.
    if (x == 0) return Variant::Single(in.last_rnd());
    if (x < 0) {
      uint32_t bits;
      std::memcpy(&bits, &x, 4);
      // A negative argument reseeds from its float bit pattern, so the same negative number always
      // restarts the same sequence.
      seed = (bits + (bits >> 24)) & 0xFFFFFF;
    }
  }
  // Every other call, whether the argument is positive or absent, advances the 24-bit state once.
  // Dividing by 2^24 puts the result in [0, 1).
  seed = (seed * 0x43FD43FDu + 0xC39EC3u) & 0xFFFFFF;
  in.last_rnd() = float(seed) / 16777216.0f;
  return Variant::Single(in.last_rnd());
}
// Seconds since midnight with milliseconds, as Timer gives them.
double SecondsToday(const Clock& clock) {
  const CivilTime t = clock.LocalNow();
  // For example, 14:30:05.250 gives 52205.25.
  return t.hour * 3600.0 + t.minute * 60.0 + t.second + t.millisecond / 1000.0;
}

Variant FnRandomize(Interp& in, Args a) {
  // Without a seed, the time of day seeds the generator.
  const double d = Given(a, 0) ? Dbl(a[0]) : SecondsToday(in.host().clock());
  uint64_t bits;
  std::memcpy(&bits, &d, 8);
  uint32_t hi = uint32_t(bits >> 32);
  // The two 16-bit halves of the double's high word are XORed together and shifted into bits
  // 8..23.
  uint32_t mix = ((hi & 0xFFFF) ^ (hi >> 16)) << 8;
  // Only bits 8..23 of the seed are replaced; the low byte of the previous seed survives.
  in.rnd_seed() = (in.rnd_seed() & 0xFF0000FF) | (mix & 0xFFFF00);
  // Keeps the seed to 24 bits, clearing the top byte that the mask above preserved.
  in.rnd_seed() &= 0xFFFFFF;
  return {};
}

// --------------------------------------------------------------- dates
double NowValue(Interp& in) {
  const CivilTime t = in.host().clock().LocalNow();
  // Whole days come from DateSerialValue and the day fraction from TimeSerialValue. Milliseconds
  // are dropped here, although Timer keeps them.
  return DateSerialValue(t.year, t.month, t.day) + TimeSerialValue(t.hour, t.minute, t.second);
}
Variant FnNow(Interp& in, Args) { return Variant::Date(NowValue(in)); }
Variant FnDate(Interp& in, Args) { return Variant::Date(std::floor(NowValue(in))); }
Variant FnTime(Interp& in, Args) {
  const double n = NowValue(in);
  // Keeps only the fractional part, which is the time of day on day zero.
  return Variant::Date(n - std::floor(n));
}
Variant FnTimer(Interp& in, Args) { return Variant::Single(float(SecondsToday(in.host().clock()))); }
// Works like CDate, except that numeric strings are not range-checked and out-of-range numbers
// raise Invalid procedure call rather than Overflow.
double DateArg(const Variant& v0) {
  Variant v = Deref(v0);
  if (v.type() == VT::Date) return v.RawDouble();
  if (v.IsString()) {
    double d;
    if (ParseDate(v.Str(), d)) return d;
    if (ParseNumber(v.Str(), d)) return d;
    Throw(kErrTypeMismatch);
  }
  if (v.IsNull()) Throw(kErrInvalidUseOfNull);
  double d = Dbl(v);
  if (!ValidDateValue(d)) Throw(kErrInvalidCall);
  return d;
}
// Each generated function passes Null through and otherwise returns one field of SplitDate as an
// Integer.
#define DATE_PART(NAME, FIELD)                          \
  Variant NAME(Interp&, Args a) {                       \
    if (a[0].IsNull()) return a[0];                     \
    return Variant::Integer(int16_t(SplitDate(DateArg(a[0])).FIELD)); \
  }
DATE_PART(FnYear, year)
DATE_PART(FnMonth, month)
DATE_PART(FnDay, day)
DATE_PART(FnHour, hour)
DATE_PART(FnMinute, minute)
DATE_PART(FnSecond, second)
int WeekdayOf(double d, int first) {
  int wd = SplitDate(d).weekday;  // 1 = Sunday
  // A first of 0, or anything below 1, is treated as Sunday.
  if (first < 1) first = 1;
  // Rotates a Sunday-based weekday so that first becomes 1. For example, Monday (2) with first 2
  // gives (2-2+7)%7+1 = 1, and Sunday with first 2 gives 7.
  return (wd - first + 7) % 7 + 1;
}
Variant FnWeekday(Interp&, Args a) {
  if (a[0].IsNull()) return a[0];
  int first = ArgLng(a, 1, 1);
  // Values from 0 to 7 are accepted, and 0 maps to Sunday in WeekdayOf.
  if (first < 0 || first > 7) Throw(kErrInvalidCall);
  return Variant::Integer(int16_t(WeekdayOf(DateArg(a[0]), first)));
}
const char* const kMonthNames[] = {"January", "February", "March", "April", "May", "June", "July",
                                   "August", "September", "October", "November", "December"};
const char* const kDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday",
                                 "Saturday"};
Variant FnMonthName(Interp&, Args a) {
  int32_t m = Lng(a[0]);
  if (m < 1 || m > 12) Throw(kErrInvalidCall);
  std::string s = kMonthNames[m - 1];
  // A true second argument abbreviates the name to its first three letters.
  if (Given(a, 1) && Truth(a[1])) s = s.substr(0, 3);
  return S(s);
}
Variant FnWeekdayName(Interp&, Args a) {
  int32_t d = Lng(a[0]);
  if (d < 1 || d > 7) Throw(kErrInvalidCall);
  int first = ArgLng(a, 2, 1);
  if (first < 1) first = 1;
  // The index rotates by first. For example, d 1 with first 2 gives index 1, which is Monday.
  std::string s = kDayNames[(d - 1 + first - 1) % 7];
  if (Given(a, 1) && Truth(a[1])) s = s.substr(0, 3);
  return S(s);
}
Variant FnDateSerial(Interp&, Args a) {
  double d = DateSerialValue(Lng(a[0]), Lng(a[1]), Lng(a[2]));
  // Only the resulting day count is range-checked; the three parts themselves are passed to
  // DateSerialValue unchecked.
  if (!ValidDateValue(d)) Throw(kErrInvalidCall);
  return Variant::Date(d);
}
Variant FnTimeSerial(Interp&, Args a) {
  double t = TimeSerialValue(Lng(a[0]), Lng(a[1]), Lng(a[2]));
  // negative times count back from midnight of day 0 as VBScript shows them
  if (t < 0) t = -(std::floor(t)) + (t - std::floor(t)) - 1 + 1, t = std::fabs(t);
  return Variant::Date(t);
}
Variant FnDateValue(Interp&, Args a) {
  if (a[0].IsNull()) return a[0];
  // Truncation toward zero also drops the time part of negative dates.
  return Variant::Date(std::trunc(DateArg(a[0])));
}
Variant FnTimeValue(Interp&, Args a) {
  if (a[0].IsNull()) return a[0];
  double d = DateArg(a[0]);
  // fabs keeps the time positive for negative dates, whose fraction counts forward.
  return Variant::Date(std::fabs(d - std::trunc(d)));
}

// Converts a date serial to a signed count of whole seconds. For example, -1.25 gives days -1 and
// frac 0.25, so the result is -86400 + 21600 = -64800.
int64_t Seconds(double d) {
  double days = std::floor(d);
  double frac = d - days;
  if (d < 0) {
    days = std::trunc(d);
    frac = -(d - days);  // OLE negative dates: time counts forward
  }
  // llround rounds the time of day to the nearest second.
  return int64_t(days) * 86400 + std::llround(frac * 86400.0);
}
// Reverses Seconds. The count is floor-divided into days, and the remainder becomes a
// forward-counting fraction that is subtracted on negative days. For example, -64800 gives days -1
// and rem 21600, which yields -1.25.
double FromSeconds(int64_t s) {
  int64_t days = s >= 0 ? s / 86400 : -((-s + 86399) / 86400);
  int64_t rem = s - days * 86400;
  double d = double(days);
  double t = double(rem) / 86400.0;
  return d >= 0 ? d + t : d - t;
}

Variant FnDateAdd(Interp&, Args a) {
  std::string iv = FoldCase(Str(a[0]));
  double n = Dbl(a[1]);
  double d = DateArg(a[2]);
  // Only the whole part of the count is used, so DateAdd("d", 1.9, x) adds one day.
  int64_t k = int64_t(std::trunc(n));
  DateParts p = SplitDate(d);
  // t holds the time of day, which is added back after the month arithmetic.
  double t = std::fabs(d - std::trunc(d));
  auto months = [&](int64_t m) {
    // Months are counted on one absolute scale, so a carry into the year falls out of the
    // division. For example, January 2020 minus one month gives total 24239, which is year 2019,
    // month 12.
    int64_t total = int64_t(p.year) * 12 + (p.month - 1) + m;
    int y = int(total / 12), mo = int(total % 12) + 1;
    double first = DateSerialValue(y, mo, 1);
    double next = DateSerialValue(y, mo + 1, 1);
    int dim = int(next - first);
    // The length of the target month is the gap to the first day of the following month. The day
    // is clamped to that length, so January 31 plus one month lands on the last day of February.
    int day = std::min(p.day, dim);
    return DateSerialValue(y, mo, day) + t;
  };
  // The yyyy, q and m intervals move by calendar months, and the y, d and w intervals all add
  // plain days. The remaining intervals add seconds through Seconds and FromSeconds.
  double r;
  if (iv == "yyyy") r = months(k * 12);
  else if (iv == "q") r = months(k * 3);
  else if (iv == "m") r = months(k);
  else if (iv == "y" || iv == "d" || iv == "w") r = FromSeconds(Seconds(d) + k * 86400);
  else if (iv == "ww") r = FromSeconds(Seconds(d) + k * 7 * 86400);
  else if (iv == "h") r = FromSeconds(Seconds(d) + k * 3600);
  else if (iv == "n") r = FromSeconds(Seconds(d) + k * 60);
  else if (iv == "s") r = FromSeconds(Seconds(d) + k);
  else Throw(kErrInvalidCall);
  // A result outside the valid date range raises Invalid procedure call.
  if (!ValidDateValue(r)) Throw(kErrInvalidCall);
  return Variant::Date(r);
}

// Integer division that rounds toward minus infinity. For example, FloorDivI(-1, 86400) is -1
// where / gives 0, so times before day 0 fall on the earlier day.
int64_t FloorDivI(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

Variant FnDateDiff(Interp&, Args a) {
  std::string iv = FoldCase(Str(a[0]));
  // Null in either date gives Null. The interval string is converted before this check.
  if (a[1].IsNull() || a[2].IsNull()) return Variant::Null();
  double d1 = DateArg(a[1]), d2 = DateArg(a[2]);
  DateParts p1 = SplitDate(d1), p2 = SplitDate(d2);
  int64_t s1 = Seconds(d1), s2 = Seconds(d2);
  // r is int64, so differences in seconds over long spans do not overflow before the range check
  // at the end.
  int64_t r;
  // The yyyy, q and m intervals compare calendar fields only, so December 31 to January 1 counts
  // as one year.
  if (iv == "yyyy") r = p2.year - p1.year;
  else if (iv == "q") r = (p2.year * 4 + (p2.month - 1) / 3) - (p1.year * 4 + (p1.month - 1) / 3);
  else if (iv == "m") r = (int64_t(p2.year) * 12 + p2.month) - (int64_t(p1.year) * 12 + p1.month);
  else if (iv == "y" || iv == "d") r = FloorDivI(s2, 86400) - FloorDivI(s1, 86400);
  else if (iv == "w") r = (FloorDivI(s2, 86400) - FloorDivI(s1, 86400)) / 7;
  else if (iv == "ww") {
    // The first day of the week defaults to Sunday (1).
    int first = ArgLng(a, 3, 1);
    int64_t day1 = FloorDivI(s1, 86400), day2 = FloorDivI(s2, 86400);
    // count the first days of the week passed
    auto week_start = [&](int64_t day) {
      int64_t wd = ((day + 6) % 7 + 7) % 7;  // day 0 (1899-12-30) was a Saturday: wd 6 from Sunday
      // off is the number of days since the most recent week start. For example, wd 6 (Saturday)
      // with first 2 (Monday) gives off 5.
      int64_t off = (wd - (first - 1) + 7) % 7;
      return day - off;
    };
    // Both days snap back to their week starts, so the difference is an exact multiple of seven
    // and counts the week starts crossed.
    r = (week_start(day2) - week_start(day1)) / 7;
  } else if (iv == "h") r = FloorDivI(s2, 3600) - FloorDivI(s1, 3600);
  else if (iv == "n") r = FloorDivI(s2, 60) - FloorDivI(s1, 60);
  else if (iv == "s") r = s2 - s1;
  else Throw(kErrInvalidCall);
  // A difference beyond 32 bits (seconds over a few decades) keeps its value.
  if (r < INT32_MIN || r > INT32_MAX) return Variant::Double(double(r));
  return Variant::Long(int32_t(r));
}

Variant FnDatePart(Interp&, Args a) {
  std::string iv = FoldCase(Str(a[0]));
  if (a[1].IsNull()) return Variant::Null();
  double d = DateArg(a[1]);
  DateParts p = SplitDate(d);
  // first defaults to 1 and applies only to the w and ww intervals.
  int first = ArgLng(a, 2, 1);
  int r;
  if (iv == "yyyy") r = p.year;
  else if (iv == "q") r = (p.month - 1) / 3 + 1;
  else if (iv == "m") r = p.month;
  else if (iv == "y") r = int(std::floor(d) - DateSerialValue(p.year, 1, 1)) + 1;
  else if (iv == "d") r = p.day;
  else if (iv == "w") r = WeekdayOf(d, first);
  else if (iv == "ww") {
    double jan1 = DateSerialValue(p.year, 1, 1);
    int off = WeekdayOf(jan1, first) - 1;
    // Weeks count from the week that holds January 1, and off moves jan1 back to that week's
    // start. For example, if January 1 is a Wednesday and first is Sunday, off is 3, so January 5
    // (4 days later) gives (4+3)/7+1 = 2.
    r = int((std::floor(d) - jan1 + off) / 7) + 1;
  } else if (iv == "h") r = p.hour;
  else if (iv == "n") r = p.minute;
  else if (iv == "s") r = p.second;
  else Throw(kErrInvalidCall);
  return Variant::Integer(int16_t(r));
}

// Inserts a comma after each digit that still has a multiple of three digits to its right; for
// example, "1234567" becomes "1,234,567". The input is unsigned, because FixedHalfAway formats
// |v|.
std::string GroupDigits(const std::string& digits) {
  std::string out;
  int n = int(digits.size());
  for (int i = 0; i < n; ++i) {
    out += digits[i];
    int left = n - 1 - i;
    if (left > 0 && left % 3 == 0) out += ',';
  }
  return out;
}

// |v| with `decimals` places, rounded from its 15 significant digits (the
// digits VBScript keeps) with halves away from zero: 2.25 -> "2.3".
std::string FixedHalfAway(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.14e", std::fabs(v));  // d.ddddddddddddddde+XX
  // Collects the 15 significant digits without the point: the leading digit, then the 14 that
  // follow it.
  std::string digits(1, buf[0]);
  digits.append(buf + 2, 14);
  const int point = std::atoi(std::strchr(buf, 'e') + 1) + 1;  // digits before the point
  // For example, 2.25 gives digits "225000000000000" and point 1; with one decimal, keep is 2.
  // Digit '5' rounds "22" up to "23", which prints as "2.3".
  const int keep = point + decimals;  // digits of the result, scaled by 10^decimals
  std::string n;
  // When keep is negative, the value is too small to reach the last kept place, so n stays empty
  // and the padding below yields zero.
  if (keep >= 0) {
    // When keep is 0, rounding depends on the first digit. For example, 0.006 with two decimals
    // gives keep 0, and the digit '6' turns the empty n into "1", which prints as "0.01".
    const bool up = keep < 15 && digits[size_t(keep)] >= '5';
    // Past 15 digits, the rest is filled with zeros, since only 15 significant digits are kept.
    n = keep < 15 ? digits.substr(0, size_t(keep)) : digits + std::string(size_t(keep - 15), '0');
    if (up) {
      size_t i = n.size();
      while (i > 0 && n[i - 1] == '9') n[--i] = '0';
      if (i == 0) n.insert(n.begin(), '1');
      else ++n[i - 1];
    }
  }
  // Pads with zeros so that at least one digit stays before the point.
  if (n.size() < size_t(decimals) + 1) n.insert(0, size_t(decimals) + 1 - n.size(), '0');
  const size_t intLen = n.size() - size_t(decimals);
  std::string ip = n.substr(0, intLen);
  // Strips leading zeros but always keeps one digit.
  ip.erase(0, std::min(ip.find_first_not_of('0'), ip.size() - 1));
  return decimals > 0 ? ip + "." + n.substr(intLen) : ip;
}

std::string FormatNum(double d, int decimals, int lead, int parens, int group, const char* prefix,
                      const char* suffix) {
  // -1, the default passed by callers, and any other negative value mean two decimals.
  if (decimals < 0) decimals = 2;
  if (decimals > 50) Throw(kErrInvalidCall);
  const std::string s = FixedHalfAway(d, decimals);
  size_t dot = s.find('.');
  std::string ip = s.substr(0, dot), fp = dot == std::string::npos ? "" : s.substr(dot);
  // A group value of 0 turns thousands separators off; -1 and every other value turn them on.
  if (group != 0) ip = GroupDigits(ip);
  // A lead value of 0 drops the zero before the point, so 0.5 prints as ".50".
  if (ip == "0" && lead == 0) ip = "";
  // The result counts as negative only if a nonzero digit survives rounding, so -0.001 with two
  // decimals prints "0.00" without a sign.
  const bool neg = d < 0 && s.find_first_of("123456789") != std::string::npos;
  std::string body = std::string(prefix) + ip + fp + suffix;
  if (!neg) return body;
  // A parens value of -1 wraps a negative in parentheses; any other value gives a leading minus.
  // The prefix and suffix sit inside either form, so -5 as currency prints "($5.00)".
  return parens == -1 ? "(" + body + ")" : "-" + body;
}

Variant FnFormatNumber(Interp&, Args a) {
  if (a[0].IsNull()) return a[0];
  // Here parens defaults to 0, which gives a minus sign, while FormatCurrency defaults it to -1.
  return S(FormatNum(Dbl(a[0]), ArgLng(a, 1, -1), ArgLng(a, 2, -1), ArgLng(a, 3, 0),
                     ArgLng(a, 4, -1), "", ""));
}
Variant FnFormatCurrency(Interp&, Args a) {
  if (a[0].IsNull()) return a[0];
  return S(FormatNum(Dbl(a[0]), ArgLng(a, 1, -1), ArgLng(a, 2, -1), ArgLng(a, 3, -1),
                     ArgLng(a, 4, -1), "$", ""));
}
Variant FnFormatPercent(Interp&, Args a) {
  if (a[0].IsNull()) return a[0];
  // The value is scaled by 100 before formatting, so 0.1234 prints "12.34%".
  return S(FormatNum(Dbl(a[0]) * 100, ArgLng(a, 1, -1), ArgLng(a, 2, -1), ArgLng(a, 3, 0),
                     ArgLng(a, 4, -1), "", "%"));
}
Variant FnFormatDateTime(Interp&, Args a) {
  if (a[0].IsNull()) return a[0];
  double d = DateArg(a[0]);
  int f = ArgLng(a, 1, 0);
  DateParts p = SplitDate(d);
  char buf[96];
  switch (f) {
    // Formats 0, 2 and 3 use the shared date formatters. Formats 1 and 4 are built here, and any
    // other value is invalid.
    case 0: return S(FormatDate(d));
    case 1:
      // Weekday and month are 1-based (weekday 1 is Sunday), so each is reduced by 1 to index the
      // name tables.
      std::snprintf(buf, sizeof buf, "%s, %s %02d, %d", kDayNames[p.weekday - 1],
                    kMonthNames[p.month - 1], p.day, p.year);
      return S(buf);
    case 2: return S(FormatDateOnly(d));
    case 3: return S(FormatTimeOnly(d));
    case 4:
      // Gives the hour and minute, each as two digits, with no seconds.
      std::snprintf(buf, sizeof buf, "%02d:%02d", p.hour, p.minute);
      return S(buf);
    default: Throw(kErrInvalidCall);
  }
}

// --------------------------------------------------------------- host, objects
Variant FnMsgBox(Interp& in, Args a) {
  std::string prompt = Str(a[0]);
  int buttons = ArgLng(a, 1, 0);
  std::string title = Given(a, 2) ? Str(a[2]) : std::string();
  // The host shows the box, and its return value is passed back as an Integer.
  return Variant::Integer(int16_t(in.host().MsgBox(prompt, buttons, title)));
}
Variant FnInputBox(Interp& in, Args a) {
  std::string prompt = Str(a[0]);
  std::string title = Given(a, 1) ? Str(a[1]) : std::string();
  std::string def = Given(a, 2) ? Str(a[2]) : std::string();
  auto r = in.host().InputBox(prompt, title, def);
  // When the host returns no value, the result is an empty string.
  return S(r ? *r : std::string());
}
Variant FnCreateObject(Interp& in, Args a) {
  std::string id = Str(a[0]);
  ObjectRef o = in.CreateObjectByProgId(id);
  // A failure raises Cannot create object, carrying the requested ID.
  if (!o) Throw(kErrCannotCreateObject, id);
  return Variant::FromObject(o);
}
Variant FnGetObject(Interp& in, Args a) {
  std::string path = Given(a, 0) ? Str(a[0]) : std::string();
  std::string id = Given(a, 1) ? Str(a[1]) : std::string();
  ObjectRef o = in.host().GetObject(path, id);
  if (!o) Throw(kErrCannotCreateObject);
  return Variant::FromObject(o);
}
Variant FnExecute(Interp& in, Args a) {
  // Execute and ExecuteGlobal both pass the text to ExecuteText and differ only in the boolean
  // flag.
  in.ExecuteText(Str(a[0]), false);
  return {};
}
Variant FnExecuteGlobal(Interp& in, Args a) {
  in.ExecuteText(Str(a[0]), true);
  return {};
}
Variant FnEval(Interp& in, Args a) { return in.EvalText(Str(a[0])); }
Variant FnGetRef(Interp& in, Args a) {
  std::string name = Str(a[0]);
  // The procedure is looked up by its folded name and wrapped in a callable object. An unknown
  // name raises Invalid procedure call.
  const Proc* p = in.FindAnyProc(FoldCase(name));
  if (!p) Throw(kErrInvalidCall);
  return Variant::FromObject(MakeProcRef(&in, p));
}
// Returns the interpreter's Err object rather than creating a new one for each call.
Variant FnErr(Interp& in, Args) { return Variant::FromObject(ObjectRef(&in.err_object())); }
Variant FnScriptEngine(Interp&, Args) { return S("VBScript"); }
Variant FnMajor(Interp&, Args) { return Variant::Long(5); }
Variant FnMinor(Interp&, Args) { return Variant::Long(8); }
Variant FnBuild(Interp&, Args) { return Variant::Long(1); }
Variant FnRGB(Interp&, Args a) {
  auto c = [&](int i) { return std::clamp(Lng(a[i]), 0, 255); };
  // Each component is clamped to 0..255 and packed with red in the low byte, so RGB(255, 0, 0) is
  // 0xFF, the same as vbred.
  return Variant::Long(c(0) | (c(1) << 8) | (c(2) << 16));
}
Variant FnEscape(Interp&, Args a) {
  std::string s = Str(a[0]), out;
  for (unsigned char c : s) {
    // Letters, digits and the characters @*_+-./ pass through; every other byte becomes %XX in
    // upper-case hex, so a space becomes %20.
    if (std::isalnum(c) || std::strchr("@*_+-./", c)) out += char(c);
    else {
      char b[4];
      std::snprintf(b, sizeof b, "%%%02X", c);
      out += b;
    }
  }
  return S(out);
}
Variant FnUnescape(Interp&, Args a) {
  const std::string s = Str(a[0]);
  std::string out;
  // Reads n hex digits starting at at. It returns -1 if they run past the end or any of them is
  // not a hex digit.
  const auto hex = [&s](size_t at, size_t n) {
    if (at + n > s.size()) return -1;
    int v = 0;
    for (size_t k = at; k < at + n; ++k) {
      const unsigned char c = static_cast<unsigned char>(s[k]);
      if (!std::isxdigit(c)) return -1;
      v = v * 16 + (std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10);
    }
    return v;
  };
  for (size_t i = 0; i < s.size(); ++i) {
    int v;
    if (s[i] != '%') {
      out += s[i];
    } else if (i + 1 < s.size() && (s[i + 1] == 'u' || s[i + 1] == 'U') && (v = hex(i + 2, 4)) >= 0) {
      // characters beyond Latin-1 have no byte of their own (as ChrW)
      out += v <= 255 ? char(v) : '?';
      // Together with the loop's ++i, this consumes all six characters of %uXXXX.
      i += 5;
    } else if ((v = hex(i + 1, 2)) >= 0) {
      out += char(v);
      // Together with the loop's ++i, this consumes all three characters of %XX.
      i += 2;
    } else {
      // A '%' not followed by valid hex is copied as it is.
      out += s[i];
    }
  }
  return S(out);
}

// The upper argument count for Array, large enough that no script reaches it.
constexpr int kMany = 1 << 20;

// Each entry holds a folded name, the minimum and maximum argument counts, and the handler. The
// ids from FindBuiltin are indexes into this array, which GetBuiltin reads back. The byte variants
// such as ascb, chrb and leftb share the plain handlers.
const BuiltinDef kBuiltins[] = {
    {"abs", 1, 1, FnAbs}, {"array", 0, kMany, FnArray}, {"asc", 1, 1, FnAsc},
    {"ascb", 1, 1, FnAsc}, {"ascw", 1, 1, FnAscW}, {"atn", 1, 1, FnAtn},
    {"cbool", 1, 1, FnCBool}, {"cbyte", 1, 1, FnCByte}, {"ccur", 1, 1, FnCCur},
    {"cdate", 1, 1, FnCDate}, {"cdbl", 1, 1, FnCDbl}, {"chr", 1, 1, FnChr},
    {"chrb", 1, 1, FnChr}, {"chrw", 1, 1, FnChrW}, {"cint", 1, 1, FnCInt},
    {"clng", 1, 1, FnCLng}, {"cos", 1, 1, FnCos}, {"createobject", 1, 2, FnCreateObject},
    {"csng", 1, 1, FnCSng}, {"cstr", 1, 1, FnCStr}, {"date", 0, 0, FnDate},
    {"dateadd", 3, 3, FnDateAdd}, {"datediff", 3, 5, FnDateDiff}, {"datepart", 2, 4, FnDatePart},
    {"dateserial", 3, 3, FnDateSerial}, {"datevalue", 1, 1, FnDateValue}, {"day", 1, 1, FnDay},
    {"err", 0, 0, FnErr}, {"escape", 1, 1, FnEscape}, {"eval", 1, 1, FnEval},
    {"execute", 1, 1, FnExecute}, {"executeglobal", 1, 1, FnExecuteGlobal}, {"exp", 1, 1, FnExp},
    {"filter", 2, 4, FnFilter}, {"fix", 1, 1, FnFix}, {"formatcurrency", 1, 5, FnFormatCurrency},
    {"formatdatetime", 1, 2, FnFormatDateTime}, {"formatnumber", 1, 5, FnFormatNumber},
    {"formatpercent", 1, 5, FnFormatPercent}, {"getobject", 0, 2, FnGetObject},
    {"getref", 1, 1, FnGetRef}, {"hex", 1, 1, FnHex}, {"hour", 1, 1, FnHour},
    {"inputbox", 1, 7, FnInputBox}, {"instr", 2, 4, FnInStr}, {"instrb", 2, 4, FnInStr},
    {"instrrev", 2, 4, FnInStrRev}, {"int", 1, 1, FnInt}, {"isarray", 1, 1, FnIsArray},
    {"isdate", 1, 1, FnIsDate}, {"isempty", 1, 1, FnIsEmpty}, {"isnull", 1, 1, FnIsNull},
    {"isnumeric", 1, 1, FnIsNumeric}, {"isobject", 1, 1, FnIsObject}, {"join", 1, 2, FnJoin},
    {"lbound", 1, 2, FnLBound}, {"lcase", 1, 1, FnLCase}, {"left", 2, 2, FnLeft},
    {"leftb", 2, 2, FnLeft}, {"len", 1, 1, FnLen}, {"lenb", 1, 1, FnLen}, {"log", 1, 1, FnLog},
    {"ltrim", 1, 1, FnLTrim}, {"mid", 2, 3, FnMid}, {"midb", 2, 3, FnMid},
    {"minute", 1, 1, FnMinute}, {"month", 1, 1, FnMonth}, {"monthname", 1, 2, FnMonthName},
    {"msgbox", 1, 5, FnMsgBox}, {"now", 0, 0, FnNow}, {"oct", 1, 1, FnOct},
    {"randomize", 0, 1, FnRandomize}, {"replace", 3, 6, FnReplace}, {"rgb", 3, 3, FnRGB},
    {"right", 2, 2, FnRight}, {"rightb", 2, 2, FnRight}, {"rnd", 0, 1, FnRnd},
    {"round", 1, 2, FnRound}, {"rtrim", 1, 1, FnRTrim},
    {"scriptengine", 0, 0, FnScriptEngine}, {"scriptenginebuildversion", 0, 0, FnBuild},
    {"scriptenginemajorversion", 0, 0, FnMajor}, {"scriptengineminorversion", 0, 0, FnMinor},
    {"second", 1, 1, FnSecond}, {"sgn", 1, 1, FnSgn}, {"sin", 1, 1, FnSin},
    {"space", 1, 1, FnSpace}, {"split", 1, 4, FnSplit}, {"sqr", 1, 1, FnSqr},
    {"strcomp", 2, 3, FnStrComp}, {"string", 2, 2, FnString}, {"strreverse", 1, 1, FnStrReverse},
    {"tan", 1, 1, FnTan}, {"time", 0, 0, FnTime}, {"timer", 0, 0, FnTimer},
    {"timeserial", 3, 3, FnTimeSerial}, {"timevalue", 1, 1, FnTimeValue}, {"trim", 1, 1, FnTrim},
    {"typename", 1, 1, FnTypeName}, {"ubound", 1, 2, FnUBound}, {"ucase", 1, 1, FnUCase},
    {"unescape", 1, 1, FnUnescape}, {"vartype", 1, 1, FnVarType}, {"weekday", 1, 2, FnWeekday},
    {"weekdayname", 1, 3, FnWeekdayName}, {"year", 1, 1, FnYear},
};

struct ConstDef {
  const char* name;
  int kind;  // 0 integer, 1 long, 2 string, 3 boolean
  // value is used by the numeric kinds, and text by the string kind; text is nullptr for every
  // other kind.
  int64_t value;
  const char* text;
};
// vbtrue and vbfalse are stored as Integer constants, not Boolean.
const ConstDef kConsts[] = {
    {"vbcr", 2, 0, "\r"}, {"vblf", 2, 0, "\n"}, {"vbcrlf", 2, 0, "\r\n"},
    {"vbnewline", 2, 0, "\r\n"}, {"vbtab", 2, 0, "\t"}, {"vbnullchar", 2, 0, "\0"},
    {"vbnullstring", 2, 0, ""}, {"vbformfeed", 2, 0, "\f"}, {"vbverticaltab", 2, 0, "\v"},
    {"vbtrue", 0, -1, nullptr}, {"vbfalse", 0, 0, nullptr}, {"vbusedefault", 0, -2, nullptr},
    {"vbbinarycompare", 0, 0, nullptr}, {"vbtextcompare", 0, 1, nullptr},
    {"vbdatabasecompare", 0, 2, nullptr}, {"vbobjecterror", 1, -2147221504LL, nullptr},
    {"vbokonly", 0, 0, nullptr}, {"vbokcancel", 0, 1, nullptr},
    {"vbabortretryignore", 0, 2, nullptr}, {"vbyesnocancel", 0, 3, nullptr},
    {"vbyesno", 0, 4, nullptr}, {"vbretrycancel", 0, 5, nullptr}, {"vbcritical", 0, 16, nullptr},
    {"vbquestion", 0, 32, nullptr}, {"vbexclamation", 0, 48, nullptr},
    {"vbinformation", 0, 64, nullptr}, {"vbdefaultbutton1", 0, 0, nullptr},
    {"vbdefaultbutton2", 0, 256, nullptr}, {"vbdefaultbutton3", 0, 512, nullptr},
    {"vbdefaultbutton4", 0, 768, nullptr}, {"vbapplicationmodal", 0, 0, nullptr},
    {"vbsystemmodal", 0, 4096, nullptr}, {"vbok", 0, 1, nullptr}, {"vbcancel", 0, 2, nullptr},
    {"vbabort", 0, 3, nullptr}, {"vbretry", 0, 4, nullptr}, {"vbignore", 0, 5, nullptr},
    {"vbyes", 0, 6, nullptr}, {"vbno", 0, 7, nullptr}, {"vbempty", 0, 0, nullptr},
    {"vbnull", 0, 1, nullptr}, {"vbinteger", 0, 2, nullptr}, {"vblong", 0, 3, nullptr},
    {"vbsingle", 0, 4, nullptr}, {"vbdouble", 0, 5, nullptr}, {"vbcurrency", 0, 6, nullptr},
    {"vbdate", 0, 7, nullptr}, {"vbstring", 0, 8, nullptr}, {"vbobject", 0, 9, nullptr},
    {"vberror", 0, 10, nullptr}, {"vbboolean", 0, 11, nullptr}, {"vbvariant", 0, 12, nullptr},
    {"vbdataobject", 0, 13, nullptr}, {"vbdecimal", 0, 14, nullptr}, {"vbbyte", 0, 17, nullptr},
    {"vbarray", 0, 8192, nullptr}, {"vbsunday", 0, 1, nullptr}, {"vbmonday", 0, 2, nullptr},
    {"vbtuesday", 0, 3, nullptr}, {"vbwednesday", 0, 4, nullptr}, {"vbthursday", 0, 5, nullptr},
    {"vbfriday", 0, 6, nullptr}, {"vbsaturday", 0, 7, nullptr},
    {"vbusesystemdayofweek", 0, 0, nullptr}, {"vbfirstjan1", 0, 1, nullptr},
    {"vbfirstfourdays", 0, 2, nullptr}, {"vbfirstfullweek", 0, 3, nullptr},
    {"vbusesystem", 0, 0, nullptr}, {"vbgeneraldate", 0, 0, nullptr},
    {"vblongdate", 0, 1, nullptr}, {"vbshortdate", 0, 2, nullptr}, {"vblongtime", 0, 3, nullptr},
    {"vbshorttime", 0, 4, nullptr}, {"vbblack", 1, 0, nullptr}, {"vbred", 1, 0xFF, nullptr},
    {"vbgreen", 1, 0xFF00, nullptr}, {"vbyellow", 1, 0xFFFF, nullptr},
    {"vbblue", 1, 0xFF0000, nullptr}, {"vbmagenta", 1, 0xFF00FF, nullptr},
    {"vbcyan", 1, 0xFFFF00, nullptr}, {"vbwhite", 1, 0xFFFFFF, nullptr},
};

// ------------------------------------------------------------------ Err
class ErrObject : public TableObject<ErrObject> {
 public:
  // in_ is used to reach the interpreter's shared error state.
  explicit ErrObject(Interp* in) : in_(in) {}
  std::string_view TypeName() const override { return "ErrObject"; }

  // The table is built once as a function-local static and shared by every ErrObject. Each entry
  // gives a dispatch id, a name, two Arity specs and a handler.
  static const DispatchTable<ErrObject>& Table() {
    using E = ErrObject;
    static const DispatchTable<E> table{
        {kDefaultMember, "Number", Arity(0), Arity(1, 255),
         [](E& self, Call& c) {
           // Number, Description and Source read and write the interpreter's error state, while
           // HelpFile and HelpContext are stored on this object.
           ScriptError& st = self.in_->err_state();
           if (!c.assigning()) return c.Return(Variant::Long(st.number));
           const int32_t n = ToLong(c.value(), c.err);
           // A value that cannot become a Long fails the assignment and leaves the number
           // unchanged.
           if (c.err) return c.Fail(c.err.number);
           st.number = n;
           return true;
         }},
        {1, "Description", Arity(0, 255), Arity(1, 255),
         [](E& self, Call& c) { return Text(c, self.in_->err_state().description); }},
        {2, "Source", Arity(0, 255), Arity(1, 255),
         [](E& self, Call& c) { return Text(c, self.in_->err_state().source); }},
        {3, "Raise", Arity(1, 5), kNoAssignment, [](E&, Call& c) { return Raise(c); }},
        {4, "Clear", Arity(0, 255), kNoAssignment,
         [](E& self, Call&) {
           // Clear resets the whole shared state to a default ScriptError.
           self.in_->err_state() = ScriptError{};
           return true;
         }},
        {5, "HelpFile", Arity(0, 255), Arity(1, 255), [](E& self, Call& c) { return Text(c, self.help_file_); }},
        {6, "HelpContext", Arity(0, 255), Arity(0, 255),
         [](E& self, Call& c) {
           if (!c.assigning()) return c.Return(Variant::Long(self.help_context_));
           ScriptError ignored;
           // Conversion errors are discarded, and an assignment with no arguments resets the
           // context to 0.
           self.help_context_ = c.args.empty() ? 0 : ToLong(c.value(), ignored);
           return true;
         }},
    };
    return table;
  }

 private:
  // A text property: its value, or a new one.
  static bool Text(Call& c, std::string& field) {
    // When reading, the property returns a copy of the field. When assigning, a failed conversion
    // fails the call and leaves the field unchanged.
    if (!c.assigning()) return c.Return(Variant::String(field));
    std::string v = ToString(c.value(), c.err);
    if (c.err) return c.Fail(c.err.number);
    field = std::move(v);
    return true;
  }

  // Err.Raise number [, source [, description]]: the call fails with the
  // error, which the interpreter raises.
  static bool Raise(Call& c) {
    ScriptError conv;
    const int32_t n = ToLong(c.args[0], conv);
    if (conv) return c.Fail(conv.number);
    // An error number of 0 is rejected as Invalid procedure call.
    if (n == 0) return c.Fail(kErrInvalidCall);
    // Applies the same skipped-argument test as Given.
    const auto given = [&c](size_t i) {
      return i < c.args.size() &&
             !(c.args[i].type() == VT::Error && int32_t(c.args[i].RawInt()) == int32_t(0x80020004));
    };
    ScriptError e;
    e.number = n;
    e.source = given(1) ? ToString(c.args[1], conv) : "VBScript runtime error";
    // The default description comes from ErrorText, looked up with the low 16 bits of the number.
    e.description = given(2) ? ToString(c.args[2], conv) : std::string(ErrorText(n & 0xFFFF));
    // A number outside 0..65535 with no description gets a generic text instead.
    if (!given(2) && (n < 0 || n > 65535)) e.description = "Unknown runtime error";
    // The error is stored in the call, and false is returned so that the call fails with it.
    c.err = e;
    return false;
  }

  Interp* in_;
  std::string help_file_;
  int32_t help_context_ = 0;
};

class ProcRefObject : public Object {
 public:
  ProcRefObject(Interp* in, const Proc* p) : in_(in), proc_(p) {}
  std::string_view TypeName() const override { return "Object"; }
  // The object has no named members; only its default member can be invoked.
  int FindMember(std::string_view) const override { return kNoMember; }
  bool Invoke(int id, InvokeKind kind, std::span<Variant> args, Variant& result,
              ScriptError& err) override {
    // Property assignments are refused, and every other invocation of the default member calls the
    // procedure with the given arguments.
    if (id != kDefaultMember || kind == InvokeKind::PropertyLet || kind == InvokeKind::PropertySet) {
      err = ScriptError::Make(kErrNoSuchMember);
      return false;
    }
    try {
      result = in_->CallProcValues(*proc_, nullptr, args);
    } catch (VbsError& e) {
      err = e.err;
      return false;
    }
    return true;
  }

 private:
  Interp* in_;
  const Proc* proc_;
};

}  // namespace

ObjectRef MakeErrObject(Interp* interp) { return ObjectRef(new ErrObject(interp)); }
ObjectRef MakeProcRef(Interp* interp, const Proc* proc) {
  return ObjectRef(new ProcRefObject(interp, proc));
}

// There is no bounds check, so id must come from FindBuiltin and must not be -1.
const BuiltinDef& GetBuiltin(int id) { return kBuiltins[id]; }

int FindBuiltin(const std::string& folded) {
  // The name map is built once, on the first call. Its keys are the lowercase names in kBuiltins,
  // so callers must pass a folded name; an unknown name gives -1.
  static const std::unordered_map<std::string, int> map = [] {
    std::unordered_map<std::string, int> m;
    for (size_t i = 0; i < std::size(kBuiltins); ++i) m[kBuiltins[i].name] = int(i);
    return m;
  }();
  auto it = map.find(folded);
  return it == map.end() ? -1 : it->second;
}

bool FindBuiltinConst(const std::string& folded, Variant& value) {
  struct Entry {
    Variant v;
  };
  // The map is heap-allocated and never freed, so it stays valid even during static destruction at
  // shutdown.
  static const std::unordered_map<std::string, Variant>* map = [] {
    auto* m = new std::unordered_map<std::string, Variant>;
    for (const auto& c : kConsts) {
      Variant v;
      // Integer constants are narrowed to int16; every kind-0 value in the table lies between -2
      // and 8192.
      if (c.kind == 0) v = Variant::Integer(int16_t(c.value));
      else if (c.kind == 1) v = Variant::Long(int32_t(c.value));
      else {
        // Each string constant gets its own StrRep, whose reference count is set to kImmortal.
        auto* rep = new StrRep;
        rep->refs = StrRep::kImmortal;
        // strlen stops at the first NUL, which would leave vbnullchar empty. The extra 1 keeps its
        // single NUL character, while vbnullstring, whose name differs, stays empty.
        rep->s = std::string(c.text, std::strlen(c.text) + (c.text[0] == 0 && std::strcmp(c.name, "vbnullchar") == 0 ? 1 : 0));
        v = Variant::ImmortalString(rep);
      }
      (*m)[c.name] = v;
    }
    return m;
  }();
  auto it = map->find(folded);
  if (it == map->end()) return false;
  // The stored Variant is copied into value, and true reports that the name was found.
  value = it->second;
  return true;
}

}  // namespace tarvo::vbs
