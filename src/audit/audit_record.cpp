/*
 * Builds audit records and frames them as blocks of an audit stream. MakeMessageRecord starts from
 * a zero-filled header of kTextOffset bytes and blanks the name area. It then writes the names,
 * the text length and offset, and the stamp through the XpnetLayout offsets, and appends the text.
 * StampRecord can also restamp a record that already exists. AppendAuditBlock puts a big-endian
 * length in front of a record and pads the record to an even size.
 */
#include "audit/audit_record.h"

#include <algorithm>

namespace tarvo {
namespace {

// These asserts tie the layout table to the figures in the header comments, so a change to the
// table fails at compile time.
static_assert(AuditFormat::kBlankFrom == 6 && AuditFormat::kBlankTo == 54);
static_assert(AuditFormat::kMaxRecordSize == 65532);
// Every text "Length" can state fits a block.
static_assert(FitsAuditBlock(AuditFormat::kTextOffset + AuditFormat::kMaxTextLength));

// Big-endian value of a field, written whole.
void PutNumber(std::string& data, XpnetField field, std::uint64_t value) noexcept {
  // Writes the lowest byte at the field's last offset and keeps only the low bytes of a value that
  // is too wide: 0x1234 in two bytes gives 0x12, 0x34. The caller must make sure data holds the
  // whole field.
  const XpnetFieldLayout& f = XpnetLayout(field);
  for (std::size_t i = 0; i < f.length; ++i)
    data[f.offset + f.length - 1 - i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

bool Holds(const std::string& data, XpnetField field) noexcept { return data.size() >= XpnetLayout(field).end(); }

void PutName(std::string& data, XpnetField field, std::string_view name) noexcept {
  const XpnetFieldLayout& f = XpnetLayout(field);
  // Copies at most the field's length and adds no terminator, so a shorter name leaves the blanks
  // after it.
  const std::size_t n = std::min(name.size(), f.length);
  std::copy_n(name.data(), n, data.begin() + static_cast<std::ptrdiff_t>(f.offset));
}

}  // namespace

Status CheckAuditRecordSize(std::size_t recordSize) {
  if (FitsAuditBlock(recordSize)) return Status::Ok();
  return Status::Fail(AuditError::TooLong, "An audit record of " + std::to_string(recordSize) +
                                               " bytes is too long for an audit file; it was not written.");
}

Result<std::string> MakeMessageRecord(std::string_view from, std::string_view to, std::string_view text,
                                      const AuditStamp& stamp) {
  // The length is checked before anything is built. A text of at most 0x7FFF bytes keeps the
  // record within a block, as the static_assert above shows.
  if (text.size() > AuditFormat::kMaxTextLength)
    return Status::Fail(AuditError::TooLong, "A message of " + std::to_string(text.size()) +
                                                 " bytes is too long for an audit record; it was not written.");
  std::string record(AuditFormat::kTextOffset, '\0');
  std::fill(record.begin() + AuditFormat::kBlankFrom, record.begin() + AuditFormat::kBlankTo, ' ');
  PutName(record, XpnetField::SymSource, from);
  PutName(record, XpnetField::SymDest, to);
  PutNumber(record, XpnetField::Length, text.size());
  PutNumber(record, XpnetField::TextPtr, AuditFormat::kTextOffset);
  StampRecord(record, stamp);
  record.append(text);
  return record;
}

void StampRecord(std::string& data, const AuditStamp& stamp) noexcept {
  if (Holds(data, XpnetField::Timestamp)) PutNumber(data, XpnetField::Timestamp, stamp.timestamp);
  if (Holds(data, XpnetField::Sequence)) PutNumber(data, XpnetField::Sequence, stamp.sequence);
}

Status AppendAuditBlock(std::string& out, std::string_view record) {
  if (Status fits = CheckAuditRecordSize(record.size()); !fits) return fits;
  // An odd record gets one pad byte, and the length also counts itself: a 109-byte record becomes
  // 110 bytes, with a length of 112.
  const std::size_t padded = record.size() + (record.size() & 1);
  const std::size_t length = padded + AuditFormat::kBlockLengthSize;
  out.push_back(static_cast<char>((length >> 8) & 0xFF));
  out.push_back(static_cast<char>(length & 0xFF));
  out.append(record);
  if (padded != record.size()) out.push_back('\0');
  return Status::Ok();
}

}  // namespace tarvo
