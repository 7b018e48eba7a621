// Decoding received bytes with templates and recognising them as one of the
// document's message definitions.
#pragma once

#include <cstddef>
#include <string_view>

namespace tarvo {

class MessageInstance;
struct EnvelopeRecord;

// Decodes data[start, limit) with the template into the message instance
// (appending field instances). On success `end` is the offset after the last
// byte used. Never reads outside data[0, limit).
[[nodiscard]] bool DecodeTemplate(MessageInstance& message, std::string_view templateName,
                                  std::string_view data, std::size_t start, std::size_t limit,
                                  std::size_t& end);

// Decodes and recognises received input. With an envelope the input starts
// with the header; `record` (an audit record) supplies the envelope values
// instead of the header when given. True when a message definition was
// recognised; the instance is then named after it.
[[nodiscard]] bool Recognise(MessageInstance& message, std::string_view input, bool withEnvelope = false,
                             const EnvelopeRecord* record = nullptr);

inline constexpr std::string_view kExtraBytesName = "Extra Bytes  ";

}  // namespace tarvo
