// The message envelope: the host's system header (108 bytes, big-endian
// words) that comes before the message data of a received message, and that
// a built message carries for display and replies. Only the fields the
// engine uses are named here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvo {

class MessageInstance;

inline constexpr std::size_t kEnvelopeSize = 108;
inline constexpr std::size_t kEnvelopeDestOffset = 4;        // "Dest."
inline constexpr std::size_t kEnvelopeSymSourceOffset = 6;   // "Sym. Source", 16
inline constexpr std::size_t kEnvelopeSymDestOffset = 22;    // "Sym. Dest.", 16
inline constexpr std::size_t kEnvelopeFailOffset = 64;       // "Fail"
inline constexpr std::size_t kEnvelopeLengthOffset = 66;     // "Length"
inline constexpr std::size_t kEnvelopeTextPtrOffset = 76;    // "Text Ptr"
inline constexpr std::size_t kEnvelopeTimestampOffset = 78;  // "Timestamp", 6
inline constexpr std::size_t kEnvelopeSequenceOffset = 90;   // "Sequence #", 4
// Received data this short cannot hold a header.
inline constexpr std::size_t kEnvelopeMinimumInput = 77;

// 108 zero bytes with "Dest." FFFF and "Text Ptr" 108.
[[nodiscard]] std::string NewEnvelopeHeader();

struct EnvelopeSplit {
  std::string_view header;  // the first "Text Ptr" bytes (never more than the input)
  std::string_view text;    // "Length" bytes after the header (never more than remain)
};

// Splits received input into header and message data. Input shorter than
// kEnvelopeMinimumInput gives an empty header and empty data.
[[nodiscard]] EnvelopeSplit SplitEnvelope(std::string_view input) noexcept;

// Big-endian 16-bit word at offset, 0 when the header is too short.
[[nodiscard]] std::uint16_t EnvelopeWord(std::string_view header, std::size_t offset) noexcept;

// Adds the pseudo-field instances that the header gives (source,
// destination, name, fail, length, sequence number, timestamp, one "#MSG"
// per word) to the message; each is marked not in data.
void AddEnvelopePseudoFields(MessageInstance& message, std::string_view header);

// Writes each "#MSG" instance into its header word and "#MSG-FAIL" into the
// "Fail" word and the message's fail code.
void StoreEnvelopeWords(MessageInstance& message);

}  // namespace tarvo
