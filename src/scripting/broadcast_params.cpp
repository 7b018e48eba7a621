/*
 * Converts a script Variant into one QDBusVariant and back again, following the layout described
 * in the header. On the way out, Encoder walks the value once. It builds the Qt copy while adding
 * up an estimated byte size and tracking array nesting, and ToBroadcastParams turns either limit
 * being passed into a refusal. On the way in, FromQVariant switches on the Qt meta type and hands
 * unread D-Bus arguments to FromArgument, tagged structures to FromTagged and multi-dimensional
 * payloads to FromArrayParam, with each array level raising the depth it passes on. Both entry
 * points call RegisterTypes first.
 */
#include "scripting/broadcast_params.h"

#include <QByteArray>
#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusSignature>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <limits>
#include <optional>
#include <string_view>

namespace tarvo::scripting {

using vbs::ArrayData;
using vbs::Variant;
using vbs::VT;

// The structure (sv) of the values D-Bus has no type of its own for.
struct TaggedParam {
  // The subtype name taken from kTags; TagType turns it back into a VT on the receiving side.
  QString tag;
  // Wrapping the payload in QDBusVariant makes it marshal as v, so any payload type fits the one
  // structure layout.
  QDBusVariant value;
};

// The payload of an "Array" of two or more dimensions: (aiav).
struct ArrayParam {
  // One upper bound per dimension, so the element count is the product of (ub + 1) over all of
  // them.
  QList<int> ubounds;
  // All elements in one flat list, each marshalled as a variant.
  QVariantList elements;
};

// Writes the tag and then the value inside one structure, giving the signature (sv); the matching
// read operator must take the fields in the same order.
QDBusArgument& operator<<(QDBusArgument& arg, const TaggedParam& p) {
  arg.beginStructure();
  arg << p.tag << p.value;
  arg.endStructure();
  return arg;
}
const QDBusArgument& operator>>(const QDBusArgument& arg, TaggedParam& p) {
  arg.beginStructure();
  arg >> p.tag >> p.value;
  arg.endStructure();
  return arg;
}
// Marshals as (aiav); FromTagged checks for exactly this signature before reading an ArrayParam
// from the bus.
QDBusArgument& operator<<(QDBusArgument& arg, const ArrayParam& p) {
  arg.beginStructure();
  arg << p.ubounds << p.elements;
  arg.endStructure();
  return arg;
}
const QDBusArgument& operator>>(const QDBusArgument& arg, ArrayParam& p) {
  arg.beginStructure();
  arg >> p.ubounds >> p.elements;
  arg.endStructure();
  return arg;
}

}  // namespace tarvo::scripting

// QVariant::fromValue, value<T>() and qDBusRegisterMetaType all need these declarations for the
// two structures.
Q_DECLARE_METATYPE(tarvo::scripting::TaggedParam)
Q_DECLARE_METATYPE(tarvo::scripting::ArrayParam)

namespace tarvo::scripting {
namespace {

// The subtypes sent as tagged structures, by their tag.
struct Tag {
  VT type;
  std::string_view name;
};
// Each VT and each name appears once, so TagName and TagType invert each other; note that
// VT::String travels as "Text" and VT::Object as "Nothing".
constexpr std::array kTags = {
    Tag{VT::String, "Text"},
    Tag{VT::Single, "Single"}, Tag{VT::Date, "Date"},       Tag{VT::Currency, "Currency"},
    Tag{VT::Error, "Error"},   Tag{VT::Empty, "Empty"},     Tag{VT::Null, "Null"},
    Tag{VT::Object, "Nothing"}, Tag{VT::Array, "Array"},
};

// Returns an empty string for a type missing from kTags; Encoder passes only types listed here.
QString TagName(VT type) {
  for (const Tag& t : kTags) {
    if (t.type == type) return QString::fromLatin1(t.name.data(), static_cast<qsizetype>(t.name.size()));
  }
  return {};
}

// Exact, case-sensitive comparison; any other name gives nullopt, which FromTagged turns into a
// default Variant.
std::optional<VT> TagType(const QString& name) {
  for (const Tag& t : kTags) {
    if (name == QLatin1String(t.name.data(), static_cast<qsizetype>(t.name.size()))) return t.type;
  }
  return std::nullopt;
}

// The function-local static runs the registration once per process, thread-safely under C++ static
// initialisation, and later calls do nothing.
void RegisterTypes() {
  static const bool registered = [] {
    qDBusRegisterMetaType<TaggedParam>();
    qDBusRegisterMetaType<ArrayParam>();
    return true;
  }();
  (void)registered;
}

QVariant Tagged(VT type, const QVariant& payload) {
  return QVariant::fromValue(TaggedParam{TagName(type), QDBusVariant(payload)});
}

// ---- script value -> D-Bus ----------------------------------------------------------

// One walk over the script value: the copy, its size and its depth.
struct Encoder {
  // 8 per value plus the bytes of each string; an array holding "ab" and "cde" counts 8 for
  // itself, then 8+2 and 8+3, giving 29.
  std::size_t bytes = 0;
  // Once set it stays set, so every later check ends the walk early.
  bool tooDeep = false;

  // depth counts the arrays enclosing v; the top-level value starts at 0.
  QVariant Value(const Variant& v, int depth) {
    bytes += 8;
    switch (v.type()) {
      case VT::String: {
        const std::string_view s = v.Str();
        bytes += s.size();
        // A D-Bus string cannot hold a zero byte, so such text travels as a tagged byte array
        // instead.
        if (s.find('\0') != std::string_view::npos) {
          return Tagged(VT::String, QByteArray(s.data(), static_cast<qsizetype>(s.size())));
        }
        // Latin-1 maps each byte to one character, so the receiver's toLatin1 gives back the same
        // bytes.
        return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
      }
      case VT::Boolean: return QVariant(v.RawInt() != 0);
      case VT::Byte: return QVariant::fromValue(static_cast<uchar>(v.RawInt()));
      // uchar and short marshal as y and n, which the receiver's meta type switch turns back into
      // Byte and Integer.
      case VT::Integer: return QVariant::fromValue(static_cast<short>(v.RawInt()));
      case VT::Long: return QVariant(static_cast<int>(v.RawInt()));
      case VT::Double: return QVariant(v.RawDouble());
      case VT::Single:
      case VT::Date: return Tagged(v.type(), v.RawDouble());
      case VT::Currency: return Tagged(v.type(), static_cast<qlonglong>(v.RawInt()));
      case VT::Error: return Tagged(v.type(), static_cast<int>(v.RawInt()));
      // An array sits one level deeper than the value holding it, so a top-level array is at depth
      // 1.
      case VT::Array: return Array(v.Arr(), depth + 1);
      case VT::Object: return Tagged(VT::Object, QString());
      case VT::Null: return Tagged(VT::Null, QString());
      case VT::Empty:
      default: return Tagged(VT::Empty, QString());
    }
  }

  QVariant Array(const ArrayData* a, int depth) {
    // With a limit of 31, the 32nd nested array sets the flag.
    if (depth > kMaxBroadcastArrayDepth) tooDeep = true;
    if (!a || tooDeep || bytes > kMaxBroadcastBytes) return {};
    QVariantList elements;
    elements.reserve(static_cast<qsizetype>(a->data.size()));
    for (const Variant& e : a->data) {
      elements.push_back(Value(e, depth));
      // Checked after each element, so an oversized or too-deep array stops copying at the first
      // element past a limit; ToBroadcastParams then reads the flags and refuses.
      if (tooDeep || bytes > kMaxBroadcastBytes) return {};
    }
    // A single dimension goes as a plain av list, while two or more dimensions go tagged, with
    // their bounds, as (aiav).
    if (a->ubounds.size() == 1) return elements;
    return Tagged(VT::Array, QVariant::fromValue(ArrayParam{QList<int>(a->ubounds.begin(), a->ubounds.end()),
                                                            std::move(elements)}));
  }
};

// ---- D-Bus -> script value ----------------------------------------------------------

Variant FromQVariant(const QVariant& v, int depth);

Variant Array1D(std::vector<Variant> elements) { return Variant::FromArray(ArrayData::Make1D(std::move(elements))); }

// The ArrayParam as an array, or Empty when its bounds and elements do not
// agree.
Variant FromArrayParam(const QList<int>& ubounds, const QVariantList& elements, int depth) {
  // Caps the number of dimensions before the count product is formed.
  constexpr std::size_t kMaxDimensions = 60;
  if (ubounds.isEmpty() || static_cast<std::size_t>(ubounds.size()) > kMaxDimensions) return {};
  // count is the product of (ub + 1); bounds {1, 2} give 2 × 3 = 6, which must equal
  // elements.size(); an upper bound of -1 makes an empty dimension and a count of 0.
  std::size_t count = 1;
  for (const int ub : ubounds) {
    if (ub < -1) return {};
    const auto n = static_cast<std::size_t>(ub + 1);
    // The division test refuses a product that would overflow size_t before the multiplication
    // happens.
    if (n != 0 && count > std::numeric_limits<std::size_t>::max() / n) return {};
    count *= n;
  }
  if (count != static_cast<std::size_t>(elements.size())) return {};
  auto array = ArrayData::Make(std::vector<std::int32_t>(ubounds.begin(), ubounds.end()));
  // Elements fill data in the order they were sent, and each nested element is decoded one level
  // deeper.
  for (std::size_t i = 0; i < count; ++i) array->data[i] = FromQVariant(elements[static_cast<qsizetype>(i)], depth + 1);
  return Variant::FromArray(std::move(array));
}

// Payloads are read with QVariant's own conversions, so a payload of an unexpected type is
// converted by Qt's rules rather than refused.
Variant FromTagged(const QString& tag, const QVariant& payload, int depth) {
  const std::optional<VT> type = TagType(tag);
  if (!type) return {};
  switch (*type) {
    // The Text payload is the byte array, so zero bytes survive the trip.
    case VT::String: return Variant::String(payload.toByteArray().toStdString());
    case VT::Single: return Variant::Single(static_cast<float>(payload.toDouble()));
    case VT::Date: return Variant::Date(payload.toDouble());
    case VT::Currency: return Variant::Currency(payload.toLongLong());
    case VT::Error: return Variant::ErrorValue(payload.toInt());
    case VT::Null: return Variant::Null();
    case VT::Object: return Variant::Nothing();
    case VT::Array: {
      ArrayParam p;
      // A value built locally holds an ArrayParam directly, while one that came over the bus
      // arrives as an unread QDBusArgument; both forms are accepted.
      if (payload.metaType() == QMetaType::fromType<ArrayParam>()) {
        p = payload.value<ArrayParam>();
      } else if (payload.metaType() == QMetaType::fromType<QDBusArgument>()) {
        const auto arg = qvariant_cast<QDBusArgument>(payload);
        // The signature is checked first so that operator>> only reads a matching layout.
        if (arg.currentSignature() != QLatin1String("(aiav)")) return {};
        arg >> p;
      } else {
        return {};
      }
      return FromArrayParam(p.ubounds, p.elements, depth);
    }
    // Empty, and any tag not handled above, gives a default-constructed Variant.
    default: return {};
  }
}

// Handles arguments that Qt's D-Bus layer left undemarshalled.
Variant FromArgument(const QDBusArgument& arg, int depth) {
  switch (arg.currentType()) {
    case QDBusArgument::ArrayType: {
      std::vector<Variant> elements;
      arg.beginArray();
      while (!arg.atEnd()) elements.push_back(FromQVariant(arg.asVariant(), depth + 1));
      arg.endArray();
      return Array1D(std::move(elements));
    }
    case QDBusArgument::StructureType: {
      // Only the tagged (sv) layout is understood; any other structure gives a default Variant.
      if (arg.currentSignature() != QLatin1String("(sv)")) return {};
      TaggedParam p;
      arg >> p;
      return FromTagged(p.tag, p.value.variant(), depth);
    }
    case QDBusArgument::BasicType:
    case QDBusArgument::VariantType: return FromQVariant(arg.asVariant(), depth);
    default: return {};
  }
}

Variant FromQVariant(const QVariant& v, int depth) {
  // Bounds the recursion on incoming data, so levels past the limit decode as a default Variant.
  if (depth > kMaxBroadcastArrayDepth) return {};
  switch (v.metaType().id()) {
    case QMetaType::QString: return Variant::String(v.toString().toLatin1().toStdString());
    case QMetaType::Bool: return Variant::Bool(v.toBool());
    case QMetaType::UChar: return Variant::Byte(static_cast<std::uint8_t>(v.toUInt()));
    case QMetaType::Short: return Variant::Integer(static_cast<std::int16_t>(v.toInt()));
    case QMetaType::Int: return Variant::Long(v.toInt());
    // An unsigned short fits in a Long; unsigned int and 64-bit values go to Double, which holds
    // them exactly only up to 2^53.
    case QMetaType::UShort: return Variant::Long(static_cast<std::int32_t>(v.toUInt()));
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double: return Variant::Double(v.toDouble());
    // An ay becomes an array of Byte variants, one per byte.
    case QMetaType::QByteArray: {
      const QByteArray bytes = v.toByteArray();
      std::vector<Variant> elements;
      elements.reserve(static_cast<std::size_t>(bytes.size()));
      for (const char b : bytes) elements.push_back(Variant::Byte(static_cast<std::uint8_t>(b)));
      return Array1D(std::move(elements));
    }
    case QMetaType::QStringList: {
      std::vector<Variant> elements;
      for (const QString& s : v.toStringList()) elements.push_back(Variant::String(s.toLatin1().toStdString()));
      return Array1D(std::move(elements));
    }
    case QMetaType::QVariantList: {
      std::vector<Variant> elements;
      for (const QVariant& e : v.toList()) elements.push_back(FromQVariant(e, depth + 1));
      return Array1D(std::move(elements));
    }
    default: break;
  }
  const QMetaType type = v.metaType();
  // Reached only for meta types outside the built-in ids switched on above.
  if (type == QMetaType::fromType<QDBusArgument>()) return FromArgument(qvariant_cast<QDBusArgument>(v), depth);
  if (type == QMetaType::fromType<QDBusVariant>()) return FromQVariant(qvariant_cast<QDBusVariant>(v).variant(), depth);
  if (type == QMetaType::fromType<TaggedParam>()) {
    const auto p = v.value<TaggedParam>();
    return FromTagged(p.tag, p.value.variant(), depth);
  }
  if (type == QMetaType::fromType<QDBusObjectPath>()) {
    return Variant::String(qvariant_cast<QDBusObjectPath>(v).path().toLatin1().toStdString());
  }
  if (type == QMetaType::fromType<QDBusSignature>()) {
    return Variant::String(qvariant_cast<QDBusSignature>(v).signature().toLatin1().toStdString());
  }
  return {};
}

}  // namespace

// The depth check comes before the size check, so a value that is both too deep and too large is
// reported as NestedTooDeep.
Result<QDBusVariant> ToBroadcastParams(const Variant& value) {
  RegisterTypes();
  Encoder encoder;
  QVariant copy = encoder.Value(value, 0);
  if (encoder.tooDeep) {
    return Status::Fail(BroadcastParamsRefusal::NestedTooDeep,
                        "The parameters nest arrays more than " + std::to_string(kMaxBroadcastArrayDepth) + " deep");
  }
  if (encoder.bytes > kMaxBroadcastBytes) {
    return Status::Fail(BroadcastParamsRefusal::TooLarge,
                        "The parameters are larger than " + std::to_string(kMaxBroadcastBytes) + " bytes");
  }
  return QDBusVariant(std::move(copy));
}

Variant FromBroadcastParams(const QDBusVariant& params) {
  RegisterTypes();
  return FromQVariant(params.variant(), 0);
}

}  // namespace tarvo::scripting
