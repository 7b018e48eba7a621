// The XML form of a simulation document: element names, their order and the
// value forms (texts, "True"/"False", decimal numbers, keywords).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "document/tarvo_doc.h"

namespace tarvo {

class Notifier;

// The document as XML text: no declaration, no byte-order mark, every element
// on its own line and indented four blanks per level.
[[nodiscard]] std::string WriteDocumentXml(const CTarvoDoc& doc);

// Fills `doc` (expected to be new and empty) from XML text. A text that is not
// well-formed XML or whose first node is not the TarvoDocument element fails
// with "XML Parser Error, load failed" shown on `notifier`.
[[nodiscard]] DocResult ReadDocumentXml(std::string_view xml, CTarvoDoc& doc, Notifier& notifier);

// Value forms, shared with anything else that reads document-style elements.
// A number is read like a C decimal: leading white space, an optional sign
// and digits; anything else gives 0.
[[nodiscard]] std::int32_t ParseDocumentNumber(std::string_view text) noexcept;
// Only "True" is true.
[[nodiscard]] inline bool ParseDocumentBool(std::string_view text) noexcept { return text == "True"; }

}  // namespace tarvo
