// Values and native objects of the VBScript-compatible interpreter.
//
// ---------------------------------------------------------------------------
// NOTE FOR THE RUNTIME OBJECTS (src/vbscript/runtime/): how to plug in.
//
// * A native object derives from `tarvo::vbs::Object` and implements:
//     std::string_view TypeName() const      -> what TypeName(obj) prints,
//                                               e.g. "Dictionary", "IRegExp2"
//     int FindMember(std::string_view name)  -> a member id, case-insensitive;
//                                               kNoMember (-1) when unknown.
//                                               Id kDefaultMember (0) is the
//                                               default property ("Item").
//                                               Use `MemberTable` below.
//     bool Invoke(int id, InvokeKind kind, std::span<Variant> args,
//                 Variant& result, ScriptError& err)
//         kind: Method (obj.M a, b / x = obj.M(a)), PropertyGet (x = obj.P,
//         x = obj.P(i)), PropertyLet (obj.P(i) = v: the value is the LAST
//         element of args), PropertySet (Set obj.P = o: likewise last arg).
//         Method and PropertyGet are interchangeable from the script's side
//         (VBScript does not tell them apart): accept both for either.
//         By-reference arguments: write into args[i]; the interpreter copies
//         the value back into the script's variable when the caller passed a
//         plain variable without parentheses. Leave args you do not mean to
//         change untouched.
//         Return true on success (result left Empty for "no value"), or false
//         after filling err (VBScript number, description; source optional,
//         defaults to the object's TypeName). Throw nothing.
//     bool NewEnum(std::unique_ptr<Enumerator>& out, ScriptError& err)
//         for `For Each x In obj`; default fails with 451.
// * Objects are reference counted intrusively: create with MakeObject<T>(...)
//   which gives an ObjectRef (Ref<Object>); Variant::FromObject(ref) stores it.
// * Strings are byte strings, one byte per character (Latin-1). Variant::Str()
//   gives a std::string_view for a String variant; use ToString(v) to coerce.
// * CreateObject: fill the process-wide registry from ONE function that you
//   define in src/vbscript/runtime/register.cpp:
//       void tarvo::vbs::RegisterRuntimeObjects(ObjectRegistry& registry);
//   calling registry.Register("Scripting.Dictionary", [] { return ...; }) etc.
//   `New RegExp` in a script creates the ProgID "VBScript.RegExp": register
//   that one too. CMake compiles src/vbscript/runtime/*.cpp into tarvo_vbscript
//   and calls RegisterRuntimeObjects only when runtime/register.cpp exists.
//   A factory returns a null ObjectRef when it cannot create (error 429).
// * Helpers for argument coercion (ToString, ToDouble, ToLong, ToBool,
//   ...) are declared below; they report errors (13 Type mismatch, 6
//   Overflow, 94 Invalid use of Null) through a ScriptError.
// * Errors are VBScript's numbers, named in errors.h with their texts:
//   ErrorText(number) gives the standard description; ScriptError::Make
//   fills it in.
// ---------------------------------------------------------------------------
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vbscript/errors.h"

namespace tarvo::vbs {

// ---------------------------------------------------------------- errors
struct ScriptError {
  int32_t number = 0;
  std::string description;
  std::string source;
  static ScriptError Make(int32_t number, std::string detail = {});
  explicit operator bool() const { return number != 0; }
};
// A native method that returns this number ends the whole script (WScript.Quit);
// the script cannot catch it. The host sees it as the error number of Run.
constexpr int32_t kScriptQuit = INT32_MIN + 1;

// ---------------------------------------------------------------- refcounting
class RefCounted {
 public:
  RefCounted() = default;
  RefCounted(const RefCounted&) = delete;
  RefCounted& operator=(const RefCounted&) = delete;
  virtual ~RefCounted() = default;
  void AddRef() const { ++refs_; }
  void Release() const {
    if (--refs_ == 0) LastRelease();
  }
  uint32_t RefCount() const { return refs_; }

 protected:
  // Called when the count drops to zero. Script classes override it to run
  // Class_Terminate (which may take new references) before they go.
  virtual void LastRelease() const { delete this; }
  void ResurrectForFinalizer() const { refs_ = 1; }

 private:
  mutable uint32_t refs_ = 0;
};

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  explicit Ref(T* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  Ref(const Ref& o) : p_(o.p_) {
    if (p_) p_->AddRef();
  }
  Ref(Ref&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  template <class U>
  Ref(const Ref<U>& o) : p_(o.get()) {
    if (p_) p_->AddRef();
  }
  ~Ref() {
    if (p_) p_->Release();
  }
  Ref& operator=(Ref o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  T* release() {
    T* p = p_;
    p_ = nullptr;
    return p;
  }

 private:
  T* p_ = nullptr;
};

class Object;
class ArrayData;
using ObjectRef = Ref<Object>;

// ---------------------------------------------------------------- Variant
// VarType() numbers of VBScript.
enum class VT : uint8_t {
  Empty = 0,
  Null = 1,
  Integer = 2,
  Long = 3,
  Single = 4,
  Double = 5,
  Currency = 6,
  Date = 7,
  String = 8,
  Object = 9,
  Error = 10,
  Boolean = 11,
  Byte = 17,
  Array = 0x20,  // internal tag; VarType() reports 8192 + 12 (array of Variant)
};

// A reference-counted byte string. Immortal strings (program constants) are
// never counted so that a shared program can be used from several threads.
struct StrRep {
  static constexpr uint32_t kImmortal = 0xFFFFFFFFu;
  uint32_t refs = 1;
  std::string s;
};

class Variant {
 public:
  Variant() = default;
  ~Variant() { Clear(); }
  Variant(const Variant& o) : t_(o.t_), u_(o.u_) { Retain(); }
  Variant(Variant&& o) noexcept : t_(o.t_), u_(o.u_) { o.t_ = VT::Empty; }
  Variant& operator=(const Variant& o) {
    if (this != &o) {
      // The new value is in place before the old one is released: releasing
      // may run script code, free o, or free the array this element is in.
      Variant old(std::move(*this));
      t_ = o.t_;
      u_ = o.u_;
      Retain();
    }
    return *this;
  }
  [[gnu::always_inline]] Variant& operator=(Variant&& o) noexcept {
    if (this != &o) {
      Clear();
      t_ = o.t_;
      u_ = o.u_;
      o.t_ = VT::Empty;
    }
    return *this;
  }
  void Swap(Variant& o) noexcept {
    std::swap(t_, o.t_);
    std::swap(u_, o.u_);
  }

  // constructors for each kind
  static Variant Null() { Variant v; v.t_ = VT::Null; return v; }
  static Variant Integer(int16_t x) { Variant v; v.t_ = VT::Integer; v.u_.i = x; return v; }
  static Variant Long(int32_t x) { Variant v; v.t_ = VT::Long; v.u_.i = x; return v; }
  static Variant Byte(uint8_t x) { Variant v; v.t_ = VT::Byte; v.u_.i = x; return v; }
  static Variant Single(float x) { Variant v; v.t_ = VT::Single; v.u_.d = x; return v; }
  static Variant Double(double x) { Variant v; v.t_ = VT::Double; v.u_.d = x; return v; }
  static Variant Date(double x) { Variant v; v.t_ = VT::Date; v.u_.d = x; return v; }
  // Currency: value scaled by 10000.
  static Variant Currency(int64_t scaled) { Variant v; v.t_ = VT::Currency; v.u_.i = scaled; return v; }
  static Variant Bool(bool b) { Variant v; v.t_ = VT::Boolean; v.u_.i = b ? -1 : 0; return v; }
  static Variant ErrorValue(int32_t code) { Variant v; v.t_ = VT::Error; v.u_.i = code; return v; }
  static Variant String(std::string s);
  static Variant String(std::string_view s) { return String(std::string(s)); }
  static Variant String(const char* s) { return String(std::string(s)); }
  static Variant ImmortalString(StrRep* rep) { Variant v; v.t_ = VT::String; v.u_.s = rep; return v; }
  static Variant FromObject(ObjectRef o);  // null ref = Nothing
  static Variant Nothing() { return FromObject(nullptr); }
  static Variant FromArray(Ref<ArrayData> a);

  VT type() const { return t_; }
  bool IsEmpty() const { return t_ == VT::Empty; }
  bool IsNull() const { return t_ == VT::Null; }
  bool IsString() const { return t_ == VT::String; }
  bool IsObject() const { return t_ == VT::Object; }
  bool IsArray() const { return t_ == VT::Array; }
  bool IsNumeric() const {
    switch (t_) {
      case VT::Integer: case VT::Long: case VT::Single: case VT::Double:
      case VT::Currency: case VT::Date: case VT::Boolean: case VT::Byte:
        return true;
      default:
        return false;
    }
  }

  // raw accessors (caller checks the type)
  int64_t RawInt() const { return u_.i; }  // Integer, Long, Byte, Boolean, Currency (scaled), Error
  double RawDouble() const { return u_.d; }  // Single, Double, Date
  std::string_view Str() const { return u_.s->s; }
  StrRep* StrRepPtr() const { return u_.s; }
  Object* Obj() const { return u_.o; }  // may be null (Nothing)
  ArrayData* Arr() const { return u_.a; }
  ObjectRef ObjRef() const { return ObjectRef(u_.o); }
  Ref<ArrayData> ArrRef() const;

  // Appends to a String variant in place when it owns its buffer alone.
  void AppendString(std::string_view tail);
  // Makes the array unshared (copy on write) and returns it.
  ArrayData* MutableArr();

  [[gnu::always_inline]] void Clear() {
    if (Counted()) ReleaseSlow();
    t_ = VT::Empty;
    u_.i = 0;
  }
  // Overwrite in place with a number (no temporary Variant on hot paths).
  [[gnu::always_inline]] void SetInteger(int16_t x) { SetRaw(VT::Integer, x); }
  [[gnu::always_inline]] void SetLong(int32_t x) { SetRaw(VT::Long, x); }
  [[gnu::always_inline]] void SetBool(bool b) { SetRaw(VT::Boolean, b ? -1 : 0); }
  [[gnu::always_inline]] void SetDouble(double x) {
    if (Counted()) ReleaseSlow();
    t_ = VT::Double;
    u_.d = x;
  }

 private:
  // String, Object or Array: holds a counted reference
  [[gnu::always_inline]] bool Counted() const {
    constexpr uint64_t kMask = (uint64_t(1) << uint8_t(VT::String)) |
                               (uint64_t(1) << uint8_t(VT::Object)) |
                               (uint64_t(1) << uint8_t(VT::Array));
    static_assert(uint8_t(VT::Array) < 64);
    return (uint64_t(1) << (uint8_t(t_) & 63)) & kMask;
  }
  [[gnu::always_inline]] void SetRaw(VT t, int64_t i) {
    if (Counted()) ReleaseSlow();
    t_ = t;
    u_.i = i;
  }
  [[gnu::always_inline]] void Retain() const {
    if (Counted()) RetainSlow();
  }
  void RetainSlow() const;
  void ReleaseSlow();
  VT t_ = VT::Empty;
  union U {
    int64_t i;
    double d;
    StrRep* s;
    Object* o;
    ArrayData* a;
  } u_{0};
};

// ---------------------------------------------------------------- arrays
// A VBScript array: up to 60 dimensions, each with lower bound 0 (VBScript
// arrays always start at 0) and its upper bound; elements in column-major
// order like SAFEARRAY (the first index varies fastest).
class ArrayData : public RefCounted {
 public:
  std::vector<int32_t> ubounds;  // one per dimension; -1 = empty dimension
  std::vector<Variant> data;
  bool fixed = false;  // Dim a(3): cannot be ReDim'ed (error 10)
  // Offset of the element or -1 when an index is out of range.
  int64_t Offset(std::span<const int32_t> idx) const;
  static Ref<ArrayData> Make1D(std::vector<Variant> elems);
  static Ref<ArrayData> Make(std::vector<int32_t> ubounds);
};

inline Variant Variant::FromArray(Ref<ArrayData> a) {
  Variant v;
  v.t_ = VT::Array;
  v.u_.a = a.release();
  return v;
}
inline Ref<ArrayData> Variant::ArrRef() const { return Ref<ArrayData>(u_.a); }

// ---------------------------------------------------------------- objects
enum class InvokeKind : uint8_t { Method, PropertyGet, PropertyLet, PropertySet };

constexpr int kNoMember = -1;
constexpr int kDefaultMember = 0;

class Enumerator {
 public:
  virtual ~Enumerator() = default;
  // Next element into out; false at the end.
  virtual bool Next(Variant& out) = 0;
};

class Object : public RefCounted {
 public:
  virtual std::string_view TypeName() const = 0;
  virtual int FindMember(std::string_view name) const = 0;
  virtual bool Invoke(int id, InvokeKind kind, std::span<Variant> args, Variant& result,
                      ScriptError& err) = 0;
  virtual bool NewEnum(std::unique_ptr<Enumerator>& out, ScriptError& err);
  // Convenience: find + invoke; unknown name gives 438.
  bool InvokeByName(std::string_view name, InvokeKind kind, std::span<Variant> args,
                    Variant& result, ScriptError& err);
};

template <class T, class... A>
Ref<T> MakeObject(A&&... a) {
  return Ref<T>(new T(std::forward<A>(a)...));
}

// Case-insensitive name -> id table for FindMember implementations:
//   static const MemberTable kMembers{{"Item", 0}, {"Add", 1}, {"Exists", 2}};
//   int FindMember(std::string_view n) const override { return kMembers.Find(n); }
class MemberTable {
 public:
  MemberTable(std::initializer_list<std::pair<std::string_view, int>> members);
  int Find(std::string_view name) const;

 private:
  std::unordered_map<std::string, int> map_;
};

// ASCII case folding used for every name comparison.
std::string FoldCase(std::string_view s);
bool EqualsNoCase(std::string_view a, std::string_view b);

// ---------------------------------------------------------------- registry
using ObjectFactory = std::function<ObjectRef()>;

// ProgID -> factory, compared without regard to case.
class ObjectRegistry {
 public:
  // The process-wide registry, filled with the runtime objects on first use.
  static ObjectRegistry& Global();
  void Register(std::string_view progid, ObjectFactory factory);
  // Null when the ProgID is unknown or its factory fails.
  ObjectRef Create(std::string_view progid) const;
  bool Has(std::string_view progid) const;

 private:
  std::unordered_map<std::string, ObjectFactory> factories_;
};

// Defined by the runtime objects (runtime/register.cpp).
void RegisterRuntimeObjects(ObjectRegistry& registry);

// ---------------------------------------------------------------- coercions
// VBScript's conversions. On failure they fill err and return a neutral value.
std::string ToString(const Variant& v, ScriptError& err);   // CStr
double ToDouble(const Variant& v, ScriptError& err);        // CDbl
int32_t ToLong(const Variant& v, ScriptError& err);         // CLng (banker's rounding, 6 Overflow)
int16_t ToInteger(const Variant& v, ScriptError& err);      // CInt
bool ToBool(const Variant& v, ScriptError& err);            // CBool
// Dereferences an object's default property (Value semantics).
Variant ToValue(const Variant& v, ScriptError& err);
// Formats a double as VBScript's CStr does ("1.5", "1E+20", "-0.25").
std::string FormatDouble(double d);

}  // namespace tarvo::vbs
