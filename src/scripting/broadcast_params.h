// A script value as a broadcast carries it through the hub: one D-Bus
// variant that gives the receiving script back the same value, subtype
// included.
//
//   text      s  (the script's bytes as Latin-1 characters)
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

#include "vbscript/object.h"

namespace tarvo::scripting {

// Arrays inside arrays beyond this depth are not carried (the hub refuses
// more than 32); a deeper element is sent as Empty.
inline constexpr int kMaxBroadcastArrayDepth = 64;

// A deep copy of the value.
[[nodiscard]] QDBusVariant ToBroadcastParams(const vbs::Variant& value);
[[nodiscard]] vbs::Variant FromBroadcastParams(const QDBusVariant& params);

}  // namespace tarvo::scripting
