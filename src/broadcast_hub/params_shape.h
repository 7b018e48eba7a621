// What a D-Bus value handed to the hub holds, found by one walk: its size in
// bytes (texts and byte arrays by their length, numbers by their own) and
// whether its arrays nest deeper than the hub accepts. Values from the bus
// come in as QDBusArgument (containers) or plain QVariant (basic types,
// string and byte arrays); both are walked. The walk reads copies and
// leaves the value itself as it was.
#pragma once

#include <QVariant>

#include <cstddef>

#include "utils/result.h"

namespace tarvo {

// Arrays (and maps, which are arrays of entries) inside arrays beyond this
// depth are refused.
inline constexpr int kMaxParamsArrayDepth = 32;

enum class ParamsRefusal { NestedTooDeep = 2 };

// The value's size in bytes, or a refusal when its arrays nest too deep.
[[nodiscard]] Result<std::size_t> MeasureParams(const QVariant& value);

}  // namespace tarvo
