// A script value as a broadcast carries it through the hub: one D-Bus
// variant that gives the receiving script back the same value, subtype
// included.
//
//   text      s  (the script's bytes as Latin-1 characters); a text
//                holding a zero byte, which D-Bus texts cannot, is
//                ("Text", ay)
//   Boolean   b        Byte      y        Integer   n
//   Long      i        Double    d
//   one-dimensional array                 av  (each element as above)
//   anything else: a structure (sv) naming what it is:
//     ("Single", d)  ("Date", d)  ("Currency", x: the value times 10000)
//     ("Error", i)   ("Empty", s "")  ("Null", s "")
//     ("Nothing", s "")                   an object (objects do not travel;
//                                         the receiver gets Nothing)
//     ("Array", (aiav))                   an array of two or more
//                                         dimensions: the upper bounds and
//                                         the elements, first index fastest
//
// Values of other senders are taken as far as they fit a script value:
// unsigned and 64-bit numbers, byte arrays, text lists, paths and
// signatures; what fits nothing (maps, other structures) arrives as Empty.
#pragma once

#include <QDBusVariant>

#include <cstddef>

#include "utils/result.h"
#include "vbscript/object.h"

namespace tarvo::scripting {

// What one message on the bus can carry: values nested deeper, or larger,
// would make the bus drop the sender's whole connection, so they are
// refused before sending. Every array level takes two of the bus's 64
// levels (the array and the variant of its element), the outer variant one.
inline constexpr int kMaxBroadcastArrayDepth = 31;
inline constexpr std::size_t kMaxBroadcastBytes = 64 * 1024 * 1024;

enum class BroadcastParamsRefusal { NestedTooDeep = 2, TooLarge };

// A deep copy of the value, or why it cannot travel.
[[nodiscard]] Result<QDBusVariant> ToBroadcastParams(const vbs::Variant& value);
// Arrays beyond kMaxBroadcastArrayDepth arrive as Empty.
[[nodiscard]] vbs::Variant FromBroadcastParams(const QDBusVariant& params);

}  // namespace tarvo::scripting
