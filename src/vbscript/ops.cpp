// Operators with VBScript's coercions.
#include <cmath>
#include <cstring>

#include "vbscript/convert.h"
#include "vbscript/interp.h"

namespace tarvo::vbs {

// Strings return their own text with no conversion; every other type goes through ToString, and
// err is handed to Check before the result is returned.
std::string Str(const Variant& v) {
  if (v.type() == VT::String) return std::string(v.Str());
  ScriptError err;
  std::string s = ToString(v, err);
  Check(err);
  return s;
}

double Dbl(const Variant& v) {
  ScriptError err;
  double d = ToDouble(v, err);
  Check(err);
  return d;
}

// Integer and Long already hold a value that fits int32_t, so their raw integer is returned
// directly; Boolean, Byte and all other types go through ToLong.
int32_t Lng(const Variant& v) {
  if (v.type() == VT::Integer || v.type() == VT::Long) return int32_t(v.RawInt());
  ScriptError err;
  int32_t l = ToLong(v, err);
  Check(err);
  return l;
}

// Boolean is read from its raw integer, where any nonzero value counts as true. Null yields false
// here instead of reaching ToBool.
bool Truth(const Variant& v) {
  if (v.type() == VT::Boolean) return v.RawInt() != 0;
  if (v.IsNull()) return false;
  ScriptError err;
  bool b = ToBool(v, err);
  Check(err);
  return b;
}

// Non-object values come back unchanged; an object is replaced by the value ToValue gives for it.
Variant Deref(const Variant& v) {
  if (!v.IsObject()) return v;
  ScriptError err;
  Variant r = ToValue(v, err);
  Check(err);
  return r;
}

namespace {

// Numeric ranks for the result type of + - *.
enum Rank { kByte = 1, kInteger = 2, kLong = 3, kSingle = 4, kDouble = 5, kCurrency = 6, kDate = 7 };

// Empty and Boolean rank as Integer and String as Double, so a string operand pushes Arith onto
// its double path. Any unlisted type throws a type mismatch; Arith tests for Null before calling
// this.
int RankOf(const Variant& v) {
  switch (v.type()) {
    case VT::Byte: return kByte;
    case VT::Empty: case VT::Integer: case VT::Boolean: return kInteger;
    case VT::Long: return kLong;
    case VT::Single: return kSingle;
    case VT::Double: case VT::String: return kDouble;
    case VT::Currency: return kCurrency;
    case VT::Date: return kDate;
    default: Throw(kErrTypeMismatch);
  }
}

// Types whose whole value sits in RawInt; the integer fast paths in Arith and CompareValues read
// both operands this way without converting.
bool IsIntegral(const Variant& v) {
  switch (v.type()) {
    case VT::Byte: case VT::Integer: case VT::Long: case VT::Boolean: case VT::Empty:
      return true;
    default:
      return false;
  }
}

// Returns the narrowest type that holds r and is no narrower than rank. Byte 200 + Byte 100 gives
// 300, which misses the Byte range and becomes Integer. Integer 32767 + 1 becomes Long. Long 3 +
// Long 4 stays Long because rank kLong skips the first two tests. Anything past int32 becomes
// Double.
Variant IntResult(int64_t r, int rank) {
  if (rank <= kByte && r >= 0 && r <= 255) return Variant::Byte(uint8_t(r));
  if (rank <= kInteger && r >= -32768 && r <= 32767) return Variant::Integer(int16_t(r));
  if (r >= INT32_MIN && r <= INT32_MAX) return Variant::Long(int32_t(r));
  return Variant::Double(double(r));
}

// Gives the value in ten-thousandths. Currency is already stored that way; other types are scaled,
// so 1.23456 becomes 12345.6, which nearbyint rounds to 12346. The negated test also rejects NaN,
// and the bound keeps the cast inside int64_t.
int64_t CurOf(const Variant& v) {
  if (v.type() == VT::Currency) return v.RawInt();
  double d = Dbl(v) * 10000.0;
  if (!(std::fabs(d) < 9.2e18)) Throw(kErrOverflow);
  return int64_t(std::nearbyint(d));
}

// Shared by + - *, with cases tried in a fixed order. Null on either side gives Null. Two integral
// operands use exact integer math. Any Date uses doubles. Currency without Single or Double uses
// fixed point. Everything else uses doubles.
Variant Arith(Op op, const Variant& a, const Variant& b) {
  if (a.IsNull() || b.IsNull()) return Variant::Null();
  int ra = RankOf(a), rb = RankOf(b);
  if (IsIntegral(a) && IsIntegral(b)) {
    // Operands are at most 32 bits, so even their product fits int64_t and IntResult picks the
    // type afterwards.
    int64_t x = a.RawInt(), y = b.RawInt();
    int64_t r = op == Op::Add ? x + y : op == Op::Sub ? x - y : x * y;
    return IntResult(r, std::max(ra, rb));
  }
  if (ra == kDate || rb == kDate) {
    double r = op == Op::Add ? Dbl(a) + Dbl(b) : op == Op::Sub ? Dbl(a) - Dbl(b) : Dbl(a) * Dbl(b);
    // Multiplication and Date minus Date give a plain Double; other Date sums and differences stay
    // Date when valid, else Overflow.
    if (op == Op::Mul || (op == Op::Sub && ra == kDate && rb == kDate)) return Variant::Double(r);
    if (!ValidDateValue(r)) Throw(kErrOverflow);
    return Variant::Date(r);
  }
  // String ranks as Double, so Currency plus a string skips this and takes the double path below.
  if ((ra == kCurrency || rb == kCurrency) && ra != kDouble && rb != kDouble && ra != kSingle &&
      rb != kSingle) {
    int64_t x = CurOf(a), y = CurOf(b);
    if (op == Op::Mul) {
      // Both factors carry the 10000 scale, so the product is divided once. For 1.5 times 2, 15000
      // times 20000 is 300000000, and dividing by 10000 leaves 30000, the Currency 3.0.
      long double r = (long double)x * (long double)y / 10000.0L;
      if (std::fabs((double)r) > 9.2e18) Throw(kErrOverflow);
      return Variant::Currency(int64_t(std::nearbyint((double)r)));
    }
    int64_t r;
    if (op == Op::Add ? __builtin_add_overflow(x, y, &r) : __builtin_sub_overflow(x, y, &r))
      Throw(kErrOverflow);
    return Variant::Currency(r);
  }
  double x = Dbl(a), y = Dbl(b);
  double r = op == Op::Add ? x + y : op == Op::Sub ? x - y : x * y;
  if (std::isinf(r)) Throw(kErrOverflow);
  // Single only when neither side ranks above Single and one side is Single: Single + Long gives
  // Single, Single + String gives Double.
  if (ra <= kSingle && rb <= kSingle && (ra == kSingle || rb == kSingle)) {
    if (std::fabs(r) > 3.402823466e38) Throw(kErrOverflow);
    return Variant::Single(float(r));
  }
  return Variant::Double(r);
}

int LogicRank(const Variant& v) {
  switch (v.type()) {
    case VT::Boolean: return 0;
    case VT::Byte: return 1;
    case VT::Integer: case VT::Empty: return 2;
    default: return 3;
  }
}

// With one Null operand, And gives zero when the other operand is 0. Or gives True only when the
// other operand is Boolean True. Null Imp True and False Imp Null give True. Every other Null
// case, Xor and Eqv included, gives Null.
Variant Logic(Op op, const Variant& a, const Variant& b) {
  bool an = a.IsNull(), bn = b.IsNull();
  if (an || bn) {
    auto val = [](const Variant& v) { return int64_t(Lng(v)); };
    switch (op) {
      case Op::And: {
        const Variant& other = an ? b : a;
        if (an && bn) return Variant::Null();
        // The zero result is Boolean False only for a Boolean operand; any other zero gives
        // Integer 0.
        if (val(other) == 0) return other.type() == VT::Boolean ? Variant::Bool(false) : Variant::Integer(0);
        return Variant::Null();
      }
      case Op::Or: {
        const Variant& other = an ? b : a;
        if (an && bn) return Variant::Null();
        int64_t o = val(other);
        if (other.type() == VT::Boolean && o) return Variant::Bool(true);
        return Variant::Null();
      }
      case Op::Imp:
        if (an && !bn) {
          if (b.type() == VT::Boolean && b.RawInt()) return Variant::Bool(true);
          return Variant::Null();
        }
        if (!an && bn) {
          if (a.type() == VT::Boolean && !a.RawInt()) return Variant::Bool(true);
          return Variant::Null();
        }
        return Variant::Null();
      default:
        return Variant::Null();
    }
  }
  int64_t x = Lng(a), y = Lng(b);
  int64_t r;
  switch (op) {
    case Op::And: r = x & y; break;
    case Op::Or: r = x | y; break;
    case Op::Xor: r = x ^ y; break;
    case Op::Eqv: r = ~(x ^ y); break;
    default: r = (~x) | y; break;  // Imp
  }
  // The bits are cut to the widest operand type: Byte 5 Eqv Byte 3 is ~6, which is -7, stored as
  // Byte 249. For two Booleans any nonzero result is True.
  int rank = std::max(LogicRank(a), LogicRank(b));
  if (rank == 0) return Variant::Bool(r != 0);
  if (rank == 1) return Variant::Byte(uint8_t(r));
  if (rank == 2) return Variant::Integer(int16_t(r));
  return Variant::Long(int32_t(r));
}

// A NaN on either side is neither less nor greater, so it yields 0.
int Cmp3(double x, double y) { return x < y ? -1 : x > y ? 1 : 0; }

// Compares bytes as unsigned values. In text mode A-Z and the bytes 0xC0 to 0xDE, except 0xD7, are
// lowered by 32 first. When one string is a prefix of the other, the shorter sorts first: "ab"
// before "abc".
int StrCmp(std::string_view a, std::string_view b, bool text) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = a[i], y = b[i];
    if (text) {
      if (x >= 'A' && x <= 'Z') x += 32;
      if (y >= 'A' && y <= 'Z') y += 32;
      if (x >= 0xC0 && x <= 0xDE && x != 0xD7) x += 32;
      if (y >= 0xC0 && y <= 0xDE && y != 0xD7) y += 32;
    }
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

}  // namespace

// Returns -1, 0 or 1, or 2 when either side is Null. alit and blit mark literal operands and
// matter only when a number meets a string. Arrays and Error values throw a type mismatch.
int CompareValues(const Variant& a0, const Variant& b0, bool alit, bool blit, bool text) {
  const Variant a = a0.IsObject() ? Deref(a0) : a0;
  const Variant b = b0.IsObject() ? Deref(b0) : b0;
  if (a.IsNull() || b.IsNull()) return 2;
  if (a.IsArray() || b.IsArray() || a.type() == VT::Error || b.type() == VT::Error) Throw(kErrTypeMismatch);
  bool as = a.IsString(), bs = b.IsString();
  if (as && bs) return StrCmp(a.Str(), b.Str(), text);
  if (a.IsEmpty() && b.IsEmpty()) return 0;
  // Empty against a string compares as the empty string, so Empty = "" gives 0.
  if (as && b.IsEmpty()) return StrCmp(a.Str(), "", text);
  if (bs && a.IsEmpty()) return StrCmp("", b.Str(), text);
  if (!as && !bs) {
    // Integral pairs, Empty included, compare by raw integer and Currency pairs by scaled integer,
    // exactly; other numeric pairs use doubles.
    if (IsIntegral(a) && IsIntegral(b)) {
      int64_t x = a.RawInt(), y = b.RawInt();
      return x < y ? -1 : x > y ? 1 : 0;
    }
    if (a.type() == VT::Currency && b.type() == VT::Currency)
      return a.RawInt() < b.RawInt() ? -1 : a.RawInt() > b.RawInt() ? 1 : 0;
    return Cmp3(Dbl(a), Dbl(b));
  }
  // a number and a string
  const Variant& num = as ? b : a;
  const Variant& str = as ? a : b;
  bool str_lit = as ? alit : blit;
  bool num_lit = as ? blit : alit;
  int sign = as ? -1 : 1;  // result from the number's point of view, flipped if it is b
  // Traced: a is the literal "10" and b the number 5. "10" parses to 10, Cmp3(5, 10) is -1, and
  // sign -1 turns it into 1, so a > b.
  if (str_lit) {
    double d;
    if (ParseNumber(str.Str(), d)) return sign * Cmp3(Dbl(num), d);
    return sign * -1;
  }
  // A literal number against a variable string compares as text: 10 against "9" compares "10" with
  // "9", giving -1.
  if (num_lit) return sign * StrCmp(Str(num), str.Str(), text);
  return sign * -1;  // a number is less than a string
}

// Empty gives Integer 0 and Byte 5 gives Integer -5. Integer -32768 becomes Long through
// IntResult, and Long -2147483648 becomes Double. Single, Currency and Date keep their type; the
// rest go through Dbl.
Variant Negate(const Variant& v0) {
  const Variant v = v0.IsObject() ? Deref(v0) : v0;
  switch (v.type()) {
    case VT::Null: return v;
    case VT::Empty: return Variant::Integer(0);
    case VT::Boolean: case VT::Integer: case VT::Byte:
      return IntResult(-v.RawInt(), kInteger);
    case VT::Long: return IntResult(-v.RawInt(), kLong);
    case VT::Single: return Variant::Single(-float(v.RawDouble()));
    case VT::Currency: return Variant::Currency(-v.RawInt());
    case VT::Date: return Variant::Date(-v.RawDouble());
    default: return Variant::Double(-Dbl(v));
  }
}

// Not on Byte 0 gives Byte 255, Not Empty gives Integer -1, Boolean flips, and other types become
// Long through Lng.
Variant NotOp(const Variant& v0) {
  const Variant v = v0.IsObject() ? Deref(v0) : v0;
  switch (v.type()) {
    case VT::Null: return v;
    case VT::Boolean: return Variant::Bool(!v.RawInt());
    case VT::Byte: return Variant::Byte(uint8_t(~v.RawInt()));
    case VT::Empty: return Variant::Integer(-1);
    case VT::Integer: return Variant::Integer(int16_t(~v.RawInt()));
    default: return Variant::Long(~Lng(v));
  }
}

Variant BinaryOp(Op op, const Variant& a0, const Variant& b0, bool alit, bool blit) {
  const Variant& a = a0.IsObject() ? Deref(a0) : a0;
  const Variant& b = b0.IsObject() ? Deref(b0) : b0;
  switch (op) {
    case Op::Add:
      // + concatenates only two strings, capped at kMaxStringLength. Empty plus a string returns
      // the string. Any other mix is numeric, so "1" + 2 gives Double 3.
      if (a.IsString() && b.IsString()) {
        if (a.Str().size() + b.Str().size() > kMaxStringLength) Throw(kErrOutOfStringSpace);
        std::string s;
        s.reserve(a.Str().size() + b.Str().size());
        s.append(a.Str()).append(b.Str());
        return Variant::String(std::move(s));
      }
      if (a.IsEmpty() && b.IsString()) return b;
      if (b.IsEmpty() && a.IsString()) return a;
      return Arith(op, a, b);
    case Op::Sub:
    case Op::Mul:
      return Arith(op, a, b);
    // Computed in doubles: 0 / 0 raises Overflow and any other number over 0 raises Division by
    // zero. The result is Single only for Single over Single or integral, so Integer / Integer
    // gives Double.
    case Op::Div: {
      if (a.IsNull() || b.IsNull()) return Variant::Null();
      double y = Dbl(b), x = Dbl(a);
      if (y == 0) Throw(x == 0 ? kErrOverflow : kErrDivisionByZero);
      double r = x / y;
      if (std::isinf(r)) Throw(kErrOverflow);
      if (a.type() == VT::Single && (b.type() == VT::Single || IsIntegral(b)))
        return Variant::Single(float(r));
      return Variant::Double(r);
    }
    case Op::IntDiv:
    case Op::Mod: {
      if (a.IsNull() || b.IsNull()) return Variant::Null();
      int64_t x = Lng(a), y = Lng(b);
      if (y == 0) Throw(kErrDivisionByZero);
      int64_t r = op == Op::IntDiv ? x / y : x % y;
      int rank = std::max(RankOf(a), RankOf(b));
      return IntResult(r, rank <= kInteger ? rank : kLong);
    }
    // Always a Double. Zero to a negative power, or a NaN result such as (-8) ^ 0.5, raises
    // kErrInvalidCall. An infinite result raises Overflow.
    case Op::Pow: {
      if (a.IsNull() || b.IsNull()) return Variant::Null();
      double x = Dbl(a), y = Dbl(b);
      if (x == 0 && y < 0) Throw(kErrInvalidCall);
      double r = std::pow(x, y);
      if (std::isnan(r)) Throw(kErrInvalidCall);
      if (std::isinf(r)) Throw(kErrOverflow);
      return Variant::Double(r);
    }
    case Op::Concat: {
      // A single Null counts as the empty string, so Null & "a" gives "a"; other operands become
      // text through Str.
      if (a.IsNull() && b.IsNull()) return Variant::Null();
      std::string s = a.IsNull() ? std::string() : Str(a);
      if (!b.IsNull()) {
        if (b.IsString()) {
          if (s.size() + b.Str().size() > kMaxStringLength) Throw(kErrOutOfStringSpace);
          s.append(b.Str());
        } else {
          s.append(Str(b));
        }
      }
      return Variant::String(std::move(s));
    }
    case Op::Eq: case Op::Ne: case Op::Lt: case Op::Gt: case Op::Le: case Op::Ge: {
      int c = CompareValues(a, b, alit, blit);
      // A 2 from CompareValues means a Null operand, so the comparison gives Null.
      if (c == 2) return Variant::Null();
      bool r = op == Op::Eq ? c == 0 : op == Op::Ne ? c != 0 : op == Op::Lt ? c < 0
               : op == Op::Gt ? c > 0 : op == Op::Le ? c <= 0 : c >= 0;
      return Variant::Bool(r);
    }
    default:
      return Logic(op, a, b);
  }
}

}  // namespace tarvo::vbs
