// The XML form of a simulation document: element names, their order and the
// value forms (texts, "True"/"False", decimal numbers, keywords).
#pragma once

#include <cstdint>
#include <optional>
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
// with "XML Parser Error, load failed" shown on `notifier` and DocError::BadFormat.
[[nodiscard]] Status ReadDocumentXml(std::string_view xml, CTarvoDoc& doc, Notifier& notifier);

// The parser drops a text node made only of white space, even when told to
// keep white space, so a value of blanks written by another tool (which,
// unlike ours, does not start it with a character reference) would read as
// empty. The reader therefore first wraps white space that is the whole
// content of an element (between its start tag and its end tag) in a CDATA
// section, which the parser keeps, with line ends normalised exactly as in
// plain text. White space between elements, which is only layout, is left
// alone. nullopt when there is nothing to wrap.
[[nodiscard]] std::optional<std::string> WrapBlankContents(std::string_view xml);

// Value forms, shared with anything else that reads document-style elements.
// A number is read like a C decimal: leading white space, an optional sign
// and digits; anything else gives 0.
[[nodiscard]] std::int32_t ParseDocumentNumber(std::string_view text) noexcept;
// Only "True" is true.
[[nodiscard]] inline bool ParseDocumentBool(std::string_view text) noexcept { return text == "True"; }

}  // namespace tarvo
