// Description tables at work: the readable text of a coded field value, and
// the descriptions of every present field of a message (bitmaps get the list
// of their bits that are on).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvo {

class CTarvoDoc;
class MessageInstance;

// The table's text for the value with blanks around it removed; empty for a
// value that is not a key. nullopt when the table does not exist.
[[nodiscard]] std::optional<std::string> Describe(const CTarvoDoc& document, std::string_view table,
                                                  std::string_view value);

// Sets the description of every present field instance, descending into
// embedded templates and token buffers. A field whose table is missing keeps
// the description it had.
void DescribeMessage(MessageInstance& message);

// The description of a value of a field definition (the script method
// GetFieldDescription); nullopt when the field is not defined or names no
// table, or its table is missing.
[[nodiscard]] std::optional<std::string> FieldDescription(const CTarvoDoc& document, std::string_view field,
                                                          std::string_view value);

// Keys and descriptions are stored without leading and trailing blanks.
[[nodiscard]] std::string_view TrimBlanks(std::string_view text) noexcept;

}  // namespace tarvo
