// Audit records and the blocks of an audit stream.
//
// A record is one message as the host's message switch sees it: the 108-byte
// XPNET header (model/host_header.h) followed by the message text. A stream
// is a run of blocks, each a 2-byte big-endian length that counts itself and
// then one record; there is no file header or trailer. Our writers keep every
// record an even number of bytes by padding it with one zero byte.
//
// The offsets used here are the header table's; the reading side of the
// format goes into this file next to the writing side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/host_header.h"
#include "utils/result.h"

namespace tarvo {

struct AuditFormat {
  // The block length in front of every record.
  static constexpr std::size_t kBlockLengthSize = 2;
  // The longest record a block can hold: the block length counts its own two
  // bytes and records are even, so 65532.
  static constexpr std::size_t kMaxRecordSize = (0xFFFF - kBlockLengthSize) & ~std::size_t{1};
  // "Length" is a signed 16-bit number: a longer text cannot be stated.
  static constexpr std::size_t kMaxTextLength = 0x7FFF;
  // Where a record of ours puts its text.
  static constexpr std::size_t kTextOffset = XpnetHeader::kSize;
  // A new record is blank from "Sym. Source" to the end of "Filler"
  // (offsets 6 to 53), as the host's own records are.
  static constexpr std::size_t kBlankFrom = XpnetLayout(XpnetField::SymSource).offset;
  static constexpr std::size_t kBlankTo = XpnetLayout(XpnetField::Filler).end();
};

// Kinds of failure of the audit writers (the code of a failed Status).
enum class AuditError : std::uint8_t {
  TooLong = 1,  // the record does not fit a block; nothing was written
  WriteFailed,  // the file refused the data; the audit stops writing
  Stopped,      // an earlier write failed; nothing more is written
};

// The values the writer stamps into every record.
struct AuditStamp {
  std::uint32_t sequence = 0;   // "Sequence #"
  std::uint64_t timestamp = 0;  // "Timestamp": hundredths since the host's epoch, 48 bits
};

// The record of a message the session sent or received on a direct
// connection: blanks at 6..53, From at "Sym. Source" and To at "Sym. Dest."
// (each cut to 16 characters), "Length", "Text Ptr" 108, the stamp, then the
// text. Fails (AuditError::TooLong) for a text longer than "Length" can say
// or a record no block can hold.
[[nodiscard]] Result<std::string> MakeMessageRecord(std::string_view from, std::string_view to,
                                                    std::string_view text, const AuditStamp& stamp);

// Stamps "Sequence #" and "Timestamp" into data that already is a record (a
// message received through the router). A field the data is too short to
// hold whole is left out; nothing is written past the data.
void StampRecord(std::string& data, const AuditStamp& stamp) noexcept;

// Whether a record of this many bytes, padded to even, fits a block.
[[nodiscard]] constexpr bool FitsAuditBlock(std::size_t recordSize) noexcept {
  return recordSize + (recordSize & 1) <= AuditFormat::kMaxRecordSize;
}
// The same as a status: AuditError::TooLong with a text of ours when not.
[[nodiscard]] Status CheckAuditRecordSize(std::size_t recordSize);

// Appends one block: the length (record padded to even, plus 2), the record
// and its pad byte. Fails (AuditError::TooLong, out unchanged) for a record
// that does not fit.
[[nodiscard]] Status AppendAuditBlock(std::string& out, std::string_view record);

}  // namespace tarvo
