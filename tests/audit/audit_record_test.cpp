// Audit records and blocks as bytes: the header of a record of ours, names
// cut to their fields, the pad byte, stamping data that is already a record,
// and the sizes a block can hold.
#include "audit/audit_record.h"

#include <gtest/gtest.h>

#include "audit/audit_test_util.h"

namespace tarvo {
namespace {

using audit_test::Bytes;

TEST(AuditRecord, MessageRecordExactToTheByte) {
  auto record = MakeMessageRecord("SIM1", "HOST", "ABCD", AuditStamp{1, 12345});
  ASSERT_TRUE(record.ok()) << record.text();
  EXPECT_EQ(ToHex(*record), ToHex(Bytes(
      "00 00 00 00 00 00"                                  // Type, Source, Dest.
      "53 49 4D 31 20 20 20 20 20 20 20 20 20 20 20 20"    // Sym. Source "SIM1"
      "48 4F 53 54 20 20 20 20 20 20 20 20 20 20 20 20"    // Sym. Dest. "HOST"
      "20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20"    // Src Class, Payload Len, Filler
      "00 00 00 00 00 00 00 00 00 00 00 00"                // Symbolic .. Fail
      "00 04"                                              // Length
      "00 00 00 00 00 00 00 00"                            // Status, Error, TAG
      "00 6C"                                              // Text Ptr
      "00 00 00 00 30 39"                                  // Timestamp
      "00 00 00 00 00 00"                                  // TS Limit
      "00 00 00 01"                                        // Sequence #
      "00 00 00 00 00 00 00 00 00 00 00 00 00 00"          // Disposition .. U-Size
      "41 42 43 44")));
}

TEST(AuditRecord, NamesAreCutToSixteenCharactersAndBlankPadded) {
  const struct {
    std::string_view from, to;
    std::string_view fields;  // offsets 6 to 37
  } cases[] = {
      {"", "", "                                "},
      {"ABCDEFGHIJKLMNOP", "Q", "ABCDEFGHIJKLMNOPQ               "},
      {"ABCDEFGHIJKLMNOPQRS", "0123456789ABCDEFGH", "ABCDEFGHIJKLMNOP0123456789ABCDEF"},
      {"$TV1", "P1^ISO^HOST^LONG^NAME", "$TV1            P1^ISO^HOST^LONG"},
  };
  for (const auto& c : cases) {
    auto record = MakeMessageRecord(c.from, c.to, "X", AuditStamp{});
    ASSERT_TRUE(record.ok());
    EXPECT_EQ(record->substr(6, 32), c.fields) << c.from << " / " << c.to;
    // The names never reach past their fields: the blanks go on to 53.
    EXPECT_EQ(record->substr(38, 16), std::string(16, ' ')) << c.from;
    EXPECT_EQ(record->size(), 109u);
  }
}

TEST(AuditRecord, BlocksCountTheirLengthAndPadOddRecordsWithOneZeroByte) {
  const struct {
    std::string_view text;
    std::string_view blockLength;
    std::size_t blockSize;
  } cases[] = {
      {"", "00 6E", 110},      // header only
      {"A", "00 70", 112},     // 109 bytes padded to 110
      {"AB", "00 70", 112},
      {"ABC", "00 72", 114},
  };
  for (const auto& c : cases) {
    auto record = MakeMessageRecord("F", "T", c.text, AuditStamp{});
    ASSERT_TRUE(record.ok());
    std::string block = "prefix";
    ASSERT_TRUE(AppendAuditBlock(block, *record).ok());
    ASSERT_EQ(block.size(), 6 + c.blockSize) << c.text;
    EXPECT_EQ(block.substr(6, 2), Bytes(c.blockLength)) << c.text;
    EXPECT_EQ(block.substr(8, record->size()), *record);
    if (record->size() % 2 == 1) {
      EXPECT_EQ(block.back(), '\0') << c.text;
    }
    // "Length" names the text, not the padded record.
    EXPECT_EQ(static_cast<unsigned char>((*record)[67]), c.text.size());
  }
}

TEST(AuditRecord, StampingWritesOnlyTheFieldsTheDataHoldsWhole) {
  const AuditStamp stamp{0x01020304, 0xA1A2A3A4A5A6};
  const std::string stampedTime = Bytes("A1 A2 A3 A4 A5 A6");
  const std::string stampedSequence = Bytes("01 02 03 04");
  const struct {
    std::size_t size;
    bool time, sequence;
  } cases[] = {
      {0, false, false},  {50, false, false}, {83, false, false}, {84, true, false},
      {93, true, false},  {94, true, true},   {108, true, true},  {120, true, true},
  };
  for (const auto& c : cases) {
    std::string data(c.size, '\x5A');
    StampRecord(data, stamp);
    ASSERT_EQ(data.size(), c.size);
    std::string expected(c.size, '\x5A');
    if (c.time) expected.replace(78, 6, stampedTime);
    if (c.sequence) expected.replace(90, 4, stampedSequence);
    EXPECT_EQ(ToHex(data), ToHex(expected)) << c.size;
  }
}

TEST(AuditRecord, SizesABlockCannotHoldAreRefused) {
  EXPECT_TRUE(MakeMessageRecord("F", "T", std::string(AuditFormat::kMaxTextLength, 'x'), AuditStamp{}).ok());
  auto tooLong = MakeMessageRecord("F", "T", std::string(AuditFormat::kMaxTextLength + 1, 'x'), AuditStamp{});
  ASSERT_FALSE(tooLong.ok());
  EXPECT_EQ(tooLong.status().CodeAs<AuditError>(), AuditError::TooLong);

  std::string block;
  ASSERT_TRUE(AppendAuditBlock(block, std::string(65532, 'r')).ok());
  EXPECT_EQ(block.substr(0, 2), Bytes("FF FE"));
  EXPECT_EQ(block.size(), 65534u);
  for (std::size_t size : {std::size_t{65533}, std::size_t{65534}, std::size_t{70000}}) {
    std::string out = "kept";
    const Status refused = AppendAuditBlock(out, std::string(size, 'r'));
    EXPECT_EQ(refused.CodeAs<AuditError>(), AuditError::TooLong) << size;
    EXPECT_EQ(out, "kept") << size;
  }
}

}  // namespace
}  // namespace tarvo
