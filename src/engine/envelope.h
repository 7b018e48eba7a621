// The message envelope: the XPNET header (model/host_header.h) that comes
// before the message data of a received message, and that a built message
// carries for display and replies. This is the part that touches a
// MessageInstance: the pseudo-field instances a header gives, and the
// pseudo-field values written back into the header.
#pragma once

#include <string>
#include <string_view>

#include "model/host_header.h"

namespace tarvo {

class MessageInstance;

// 108 zero bytes with "Dest." FFFF and "Text Ptr" 108.
[[nodiscard]] inline std::string NewEnvelopeHeader() { return XpnetHeader::MakeDefault(); }

struct EnvelopeSplit {
  std::string_view header;  // the first "Text Ptr" bytes (never more than the input)
  std::string_view text;    // "Length" bytes after the header (never more than remain)
};

// Splits received input into header and message data with the clamping
// policy: input of 76 bytes or less gives an empty header and empty data.
[[nodiscard]] EnvelopeSplit SplitEnvelope(std::string_view input) noexcept;

// Adds the pseudo-field instances that the header gives (source,
// destination, name, fail, length, sequence number, timestamp, one "#MSG"
// per word) to the message, each marked not in data, and sets the message's
// source, destination, timestamp, sequence number and fail code.
void AddEnvelopePseudoFields(MessageInstance& message, std::string_view header);

// Writes each "#MSG" instance into its header word and "#MSG-FAIL" into the
// "Fail" word and the message's fail code.
void StoreEnvelopeWords(MessageInstance& message);

}  // namespace tarvo
