/*
 * One recursive walk over a D-Bus value adds up a byte total and sets a sticky tooDeep flag once
 * arrays or containers nest past their limits. Value dispatches on the Qt meta type; Argument
 * steps through a QDBusArgument's contents, calling back into Value for basic types and variants;
 * Enter checks depth each time a container is entered. After tooDeep is set, every step returns at
 * once, and MeasureParams turns it into a NestedTooDeep refusal instead of a size.
 */
#include "broadcast_hub/params_shape.h"

#include <QByteArray>
#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusSignature>
#include <QDBusVariant>
#include <QString>
#include <QStringList>

#include <string>

namespace tarvo {
namespace {

// Containers of any kind (variants and structures too) beyond this depth
// stop the walk; the bus itself allows far less.
constexpr int kMaxContainerDepth = 256;

struct Walk {
  std::size_t bytes = 0;
  bool tooDeep = false;

  // `arrays` is the number of arrays around the value, `containers` the
  // number of containers of any kind.
  void Value(const QVariant& v, int arrays, int containers) {
    if (tooDeep) return;
    const int type = v.metaType().id();
    if (type == qMetaTypeId<QDBusArgument>()) {
      Argument(qvariant_cast<QDBusArgument>(v), arrays, containers);
    } else if (type == qMetaTypeId<QDBusVariant>()) {
      // A variant counts as a container but not as an array.
      if (Enter(arrays, containers + 1)) Value(qvariant_cast<QDBusVariant>(v).variant(), arrays, containers + 1);
    } else if (type == QMetaType::QString) {
      // Texts count in UTF-8 bytes, so "é" counts 2.
      bytes += static_cast<std::size_t>(v.toString().toUtf8().size());
    } else if (type == QMetaType::QByteArray) {
      // A plain byte array is one more array level, counted by its length.
      if (Enter(arrays + 1, containers + 1)) bytes += static_cast<std::size_t>(v.toByteArray().size());
    } else if (type == QMetaType::QStringList) {
      if (!Enter(arrays + 1, containers + 1)) return;
      // Each element adds 4 besides its text: ("ab","c") gives 2+4+1+4 = 11.
      for (const QString& s : v.toStringList()) bytes += static_cast<std::size_t>(s.toUtf8().size()) + 4;
    } else if (type == qMetaTypeId<QDBusObjectPath>()) {
      bytes += static_cast<std::size_t>(qvariant_cast<QDBusObjectPath>(v).path().size());
    } else if (type == qMetaTypeId<QDBusSignature>()) {
      bytes += static_cast<std::size_t>(qvariant_cast<QDBusSignature>(v).signature().size());
    } else {
      // Other types by their in-memory size, such as 4 for an int; a type with no known size still
      // counts 1.
      const qsizetype size = v.metaType().sizeOf();
      bytes += size > 0 ? static_cast<std::size_t>(size) : 1;
    }
  }

  bool Enter(int arrays, int containers) {
    // The flag stays set, so one breach ends the whole walk.
    if (arrays > kMaxParamsArrayDepth || containers > kMaxContainerDepth) tooDeep = true;
    return !tooDeep;
  }

  // `arg` is a copy, read through its const (reading) members only: reading
  // it leaves the caller's value untouched.
  void Argument(const QDBusArgument arg, int arrays, int containers) {
    while (!tooDeep && !arg.atEnd()) {
      switch (arg.currentType()) {
        case QDBusArgument::BasicType:
        case QDBusArgument::VariantType:
          Value(arg.asVariant(), arrays, containers);
          break;
        case QDBusArgument::ArrayType:
          if (!Enter(arrays + 1, containers + 1)) return;
          // A byte array is taken in one read and counted by length, not element by element.
          if (arg.currentSignature() == QLatin1String("ay")) {
            QByteArray raw;
            arg >> raw;
            bytes += static_cast<std::size_t>(raw.size());
            break;
          }
          arg.beginArray();
          Argument(arg, arrays + 1, containers + 1);
          arg.endArray();
          break;
        case QDBusArgument::MapType:
          if (!Enter(arrays + 1, containers + 1)) return;
          arg.beginMap();
          while (!tooDeep && !arg.atEnd()) {
            arg.beginMapEntry();
            // Each entry nests one level inside the map, so containers grow by 2 while arrays grow
            // by 1.
            Argument(arg, arrays + 1, containers + 2);
            arg.endMapEntry();
          }
          arg.endMap();
          break;
        case QDBusArgument::StructureType:
          if (!Enter(arrays, containers + 1)) return;
          arg.beginStructure();
          Argument(arg, arrays, containers + 1);
          arg.endStructure();
          break;
        default:
          // Any other type ends the walk of this level, leaving the rest uncounted.
          return;
      }
    }
  }
};

}  // namespace

Result<std::size_t> MeasureParams(const QVariant& value) {
  Walk walk;
  walk.Value(value, 0, 0);
  if (walk.tooDeep) {
    return Status::Fail(ParamsRefusal::NestedTooDeep, "The parameters nest arrays more than " +
                                                          std::to_string(kMaxParamsArrayDepth) + " deep");
  }
  return walk.bytes;
}

}  // namespace tarvo
