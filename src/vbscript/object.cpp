#include "vbscript/object.h"

#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "vbscript/convert.h"

namespace tarvo::vbs {

// ------------------------------------------------------------------ errors
ScriptError ScriptError::Make(int32_t number, std::string detail) {
  ScriptError e;
  e.number = number;
  e.description = std::string(ErrorText(number));
  // The detail follows the standard text in quotes, so Make(438, "Foo") ends with : 'Foo'.
  if (!detail.empty()) e.description += ": '" + detail + "'";
  return e;
}

// ------------------------------------------------------------------ Variant
Variant Variant::String(std::string s) {
  Variant v;
  v.t_ = VT::String;
  v.u_.s = new StrRep{1, std::move(s)};
  return v;
}

Variant Variant::FromObject(ObjectRef o) {
  Variant v;
  v.t_ = VT::Object;
  // Takes over the reference held by o without adding one; a null ref stores a null pointer, which
  // is Nothing.
  v.u_.o = o.release();
  return v;
}

void Variant::RetainSlow() const {
  switch (t_) {
    case VT::String:
      // Immortal program constants are never written to, so several threads may share them.
      if (u_.s->refs != StrRep::kImmortal) ++u_.s->refs;
      break;
    case VT::Object:
      if (u_.o) u_.o->AddRef();
      break;
    case VT::Array:
      u_.a->AddRef();
      break;
    default:
      break;
  }
}

void Variant::ReleaseSlow() {
  switch (t_) {
    case VT::String:
      if (u_.s->refs != StrRep::kImmortal && --u_.s->refs == 0) delete u_.s;
      break;
    case VT::Object:
      if (u_.o) {
        Object* o = u_.o;
        // Marked Empty before Release because a finalizer run by Release may read this variable
        // again and must not find the dying object.
        t_ = VT::Empty;  // a destructor may look at this variable again
        o->Release();
      }
      break;
    case VT::Array:
      u_.a->Release();
      break;
    default:
      break;
  }
}

void Variant::AppendString(std::string_view tail) {
  // Only a sole owner grows the buffer in place; an immortal string has refs kImmortal, not 1, so
  // it is always copied. A variant that is not a String becomes a string holding just tail.
  if (t_ == VT::String && u_.s->refs == 1) {
    u_.s->s.append(tail);
    return;
  }
  std::string s;
  if (t_ == VT::String) {
    s.reserve(u_.s->s.size() + tail.size());
    s = u_.s->s;
  }
  s.append(tail);
  *this = String(std::move(s));
}

ArrayData* Variant::MutableArr() {
  // Precondition: the variant holds an array. A shared array is copied, the copy takes this
  // variant's reference and the shared one loses it, so other holders keep the old contents; the
  // copy is never fixed.
  if (u_.a->RefCount() > 1) {
    auto* copy = new ArrayData;
    copy->ubounds = u_.a->ubounds;
    copy->data = u_.a->data;
    copy->fixed = false;
    copy->AddRef();
    u_.a->Release();
    u_.a = copy;
  }
  return u_.a;
}

// ------------------------------------------------------------------ arrays
int64_t ArrayData::Offset(std::span<const int32_t> idx) const {
  // A rank mismatch or any index outside 0..ubound gives -1. With ubounds {2, 3}, index {1, 2} is
  // 1 + 2 * 3 = 7.
  if (idx.size() != ubounds.size()) return -1;
  int64_t off = 0, mul = 1;
  for (size_t d = 0; d < idx.size(); ++d) {
    if (idx[d] < 0 || idx[d] > ubounds[d]) return -1;
    off += idx[d] * mul;
    mul *= int64_t(ubounds[d]) + 1;
  }
  return off;
}

Ref<ArrayData> ArrayData::Make1D(std::vector<Variant> elems) {
  Ref<ArrayData> a(new ArrayData);
  a->ubounds = {int32_t(elems.size()) - 1};
  a->data = std::move(elems);
  return a;
}

Ref<ArrayData> ArrayData::Make(std::vector<int32_t> ub) {
  Ref<ArrayData> a(new ArrayData);
  size_t n = 1;
  // The element count is the product of dimension sizes: {2, 3} gives 12 elements, and an upper
  // bound of -1 gives none.
  for (int32_t u : ub) n *= size_t(u + 1);
  a->ubounds = std::move(ub);
  a->data.resize(n);
  return a;
}

// ------------------------------------------------------------------ objects
bool Object::NewEnum(std::unique_ptr<Enumerator>&, ScriptError& err) {
  err = ScriptError::Make(kErrNotACollection);
  return false;
}

bool Object::InvokeByName(std::string_view name, InvokeKind kind, std::span<Variant> args,
                          Variant& result, ScriptError& err) {
  int id = FindMember(name);
  if (id == kNoMember) {
    err = ScriptError::Make(kErrNoSuchMember, std::string(name));
    return false;
  }
  return Invoke(id, kind, args, result, err);
}

std::string FoldCase(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return r;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x + 32);
    if (y >= 'A' && y <= 'Z') y = char(y + 32);
    if (x != y) return false;
  }
  return true;
}

MemberTable::MemberTable(std::initializer_list<std::pair<std::string_view, int>> members) {
  // emplace keeps the first id when a name appears twice, even in different case.
  for (const auto& [n, id] : members) map_.emplace(FoldCase(n), id);
}

int MemberTable::Find(std::string_view name) const {
  auto it = map_.find(FoldCase(name));
  return it == map_.end() ? kNoMember : it->second;
}

// ------------------------------------------------------------------ registry
ObjectRegistry& ObjectRegistry::Global() {
  // Built once on the first call; C++ guarantees this local static is initialized only once even
  // across threads.
  static ObjectRegistry* reg = [] {
    auto* r = new ObjectRegistry;
#if TARVO_VBS_HAVE_RUNTIME
    RegisterRuntimeObjects(*r);
#endif
    return r;
  }();
  return *reg;
}

void ObjectRegistry::Register(std::string_view progid, ObjectFactory factory) {
  // Registering a ProgID again replaces its factory.
  factories_[FoldCase(progid)] = std::move(factory);
}

ObjectRef ObjectRegistry::Create(std::string_view progid) const {
  auto it = factories_.find(FoldCase(progid));
  // An empty factory counts as unknown here, though Has still reports the ProgID.
  if (it == factories_.end() || !it->second) return nullptr;
  return it->second();
}

bool ObjectRegistry::Has(std::string_view progid) const {
  return factories_.count(FoldCase(progid)) != 0;
}

// ------------------------------------------------------------------ coercions
std::string FormatDouble(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
  if (d == 0) return "0";
  char buf[64];
  // 15 significant digits in fixed or E notation, e.g. 0.1 gives 0.1 and 1e20 gives 1E+20.
  std::snprintf(buf, sizeof buf, "%.15G", d);
  // A fraction that would show more than 15 digits after the point in fixed
  // notation is shown in E notation: 1/24 is 4.16666666666667E-02.
  const char* dot = std::strchr(buf, '.');
  if (dot && !std::strchr(buf, 'E') && std::fabs(d) < 1 && std::strlen(dot + 1) > 15) {
    // Trailing mantissa zeros and then a bare point are trimmed, and memmove shifts the exponent
    // with its terminator left over them.
    std::snprintf(buf, sizeof buf, "%.14E", d);
    char* e = std::strchr(buf, 'E');
    char* end = e;
    while (end[-1] == '0') --end;
    if (end[-1] == '.') --end;
    std::memmove(end, e, std::strlen(e) + 1);
  }
  return buf;
}

Variant ToValue(const Variant& v, ScriptError& err) {
  if (v.type() != VT::Object) return v;
  if (!v.Obj()) {
    err = ScriptError::Make(kErrObjectNotSet);
    return {};
  }
  Variant r;
  ScriptError e;
  if (!v.Obj()->Invoke(kDefaultMember, InvokeKind::PropertyGet, {}, r, e)) {
    // A failure without a number or with no-such-member is reported as no-such-member; other
    // errors pass through. An object returned by the default member is not unwrapped again.
    err = e.number == kErrNoSuchMember || e.number == 0 ? ScriptError::Make(kErrNoSuchMember) : e;
    return {};
  }
  if (r.IsObject()) {
    err = ScriptError::Make(kErrNoSuchMember);
    return {};
  }
  return r;
}

std::string ToString(const Variant& v0, ScriptError& err) {
  const Variant* pv = &v0;
  Variant tmp;
  if (v0.IsObject()) {
    tmp = ToValue(v0, err);
    if (err) return {};
    pv = &tmp;
  }
  const Variant& v = *pv;
  switch (v.type()) {
    case VT::Empty: return {};
    case VT::Null: err = ScriptError::Make(kErrInvalidUseOfNull); return {};
    case VT::Integer: case VT::Long: case VT::Byte:
      return std::to_string(v.RawInt());
    case VT::Boolean: return v.RawInt() ? "True" : "False";
    case VT::Single: {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.7G", v.RawDouble());
      // A zero Single, including -0, prints as 0 instead of the -0 that %.7G gives.
      return v.RawDouble() == 0 ? "0" : buf;
    }
    case VT::Double: return FormatDouble(v.RawDouble());
    case VT::Currency: return FormatCurrency(v.RawInt());
    case VT::Date: return FormatDate(v.RawDouble());
    case VT::String: return std::string(v.Str());
    case VT::Error: return "Error " + std::to_string(v.RawInt());
    default: err = ScriptError::Make(kErrTypeMismatch); return {};
  }
}

double ToDouble(const Variant& v0, ScriptError& err) {
  const Variant* pv = &v0;
  Variant tmp;
  if (v0.IsObject()) {
    tmp = ToValue(v0, err);
    if (err) return 0;
    pv = &tmp;
  }
  const Variant& v = *pv;
  switch (v.type()) {
    case VT::Empty: return 0;
    case VT::Null: err = ScriptError::Make(kErrInvalidUseOfNull); return 0;
    case VT::Integer: case VT::Long: case VT::Byte: case VT::Boolean:
      return double(v.RawInt());
    // Currency is stored scaled by 10000: a raw 15000 is 1.5.
    case VT::Currency: return double(v.RawInt()) / 10000.0;
    case VT::Single: case VT::Double: case VT::Date: return v.RawDouble();
    case VT::String: {
      double d;
      // A string is tried as a number first, then as a date.
      if (ParseNumber(v.Str(), d)) return d;
      double dt;
      if (ParseDate(v.Str(), dt)) return dt;
      err = ScriptError::Make(kErrTypeMismatch);
      return 0;
    }
    default: err = ScriptError::Make(kErrTypeMismatch); return 0;
  }
}

int32_t ToLong(const Variant& v, ScriptError& err) {
  if (v.type() == VT::Long || v.type() == VT::Integer || v.type() == VT::Byte ||
      v.type() == VT::Boolean)
    return int32_t(v.RawInt());
  double d = ToDouble(v, err);
  if (err) return 0;
  d = std::nearbyint(d);  // banker's rounding under the default FE_TONEAREST
  // The negated range test also rejects NaN with Overflow. After rounding, 2.5 is 2 and 3.5 is 4.
  if (!(d >= -2147483648.0 && d <= 2147483647.0)) {
    err = ScriptError::Make(kErrOverflow);
    return 0;
  }
  return int32_t(d);
}

int16_t ToInteger(const Variant& v, ScriptError& err) {
  int32_t l = ToLong(v, err);
  if (err) return 0;
  // Checked after ToLong's rounding: 32767.5 rounds to 32768 and overflows.
  if (l < -32768 || l > 32767) {
    err = ScriptError::Make(kErrOverflow);
    return 0;
  }
  return int16_t(l);
}

bool ToBool(const Variant& v0, ScriptError& err) {
  const Variant* pv = &v0;
  Variant tmp;
  if (v0.IsObject()) {
    tmp = ToValue(v0, err);
    if (err) return false;
    pv = &tmp;
  }
  const Variant& v = *pv;
  switch (v.type()) {
    case VT::Empty: return false;
    case VT::Null: err = ScriptError::Make(kErrInvalidUseOfNull); return false;
    case VT::String: {
      // True and False in any case come before numeric strings, where any nonzero number is True.
      if (EqualsNoCase(v.Str(), "true")) return true;
      if (EqualsNoCase(v.Str(), "false")) return false;
      double d;
      if (ParseNumber(v.Str(), d)) return d != 0;
      err = ScriptError::Make(kErrTypeMismatch);
      return false;
    }
    case VT::Integer: case VT::Long: case VT::Byte: case VT::Boolean: case VT::Currency:
      return v.RawInt() != 0;
    case VT::Single: case VT::Double: case VT::Date: return v.RawDouble() != 0;
    default: err = ScriptError::Make(kErrTypeMismatch); return false;
  }
}

}  // namespace tarvo::vbs
