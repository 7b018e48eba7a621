// The steps that settle a message after it was built or changed: presence
// from bitmaps, repetition counts and conditions, trailing optional
// delimiters, variable lengths, offsets and the message length. Also the
// length-field arithmetic that building and decoding share, so that what one
// writes the other reads back.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tarvo {

class FieldDef;
class FieldInstance;
class MessageInstance;
struct DocumentOptions;

// Runs every finish step on the outermost message instance. False when a
// length or count did not fit the field that must carry it (the error is
// reported on the message): such a message cannot be decoded again and
// must not be sent.
[[nodiscard]] bool FinishMessage(MessageInstance& message);

// Presence from bitmaps (recursively, each level with its own bitmaps).
void ApplyBitmaps(MessageInstance& message);
// Repetition counts (within-count flags), recursively.
void ApplyOccursCounts(MessageInstance& message);
// Conditions (included flags), recursively.
void ApplyConditions(MessageInstance& message);
// Variable lengths from associated length fields, and the length fields of
// embedded contents. False when a length did not fit its length field.
[[nodiscard]] bool AdjustLengths(MessageInstance& message);
// Offsets of the present field instances, depth first from 0.
void ComputeOffsets(MessageInstance& message);

// The combined bitmap of a level from its bitmap field instances' values
// (bit 1 clear hides the secondary and tertiary parts, bit 65 clear the
// tertiary part).
void FormCombinedBitmap(MessageInstance& message);

// The byte length that a length field instance announces: its value read as
// hexadecimal and doubled for HEXINASCII, else as decimal; its own length
// taken off when it includes itself; halved (rounded up) when it counts
// digits. nullopt when the value is not a number, the result is negative or
// above kMaxFieldLength.
[[nodiscard]] std::optional<std::size_t> ReadLengthField(const FieldInstance& lengthField);

// The value text a length field of definition `def` (instance `r`) must hold
// to announce `byteCount` bytes; the inverse of ReadLengthField (an odd count
// in a HEXINASCII field, which counts pairs, is rounded up). nullopt when the
// number does not fit the field.
[[nodiscard]] std::optional<std::string> LengthFieldText(const FieldDef& def, const FieldInstance& r,
                                                         std::size_t byteCount, const DocumentOptions& options);

// Encodes value with an explicit length and makes sure the result is exactly
// `length` bytes (a variable BINARY, NUMERIC or PACKEDDECIMAL field follows
// its adjusted length too). ASCIIEXPHEX gives no bytes.
[[nodiscard]] std::string EncodeToLength(const FieldDef& def, std::string_view value, std::size_t length,
                                         const MessageInstance& message);

// Largest length a length field may announce; no message is that long.
inline constexpr std::size_t kMaxFieldLength = 1'000'000;

}  // namespace tarvo
