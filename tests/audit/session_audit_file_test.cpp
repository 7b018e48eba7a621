// The session's audit file on disk: the bytes of what it writes, numbering,
// routed data stamped in the caller's copy, the texts of a file that cannot
// be opened or is held by another writer, and a write that fails.
#include "audit/session_audit_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include "audit/audit_test_util.h"
#include "model/host_header.h"
#include "utils/file_error.h"

namespace tarvo {
namespace {

using audit_test::Bytes;
using audit_test::FileSizeLimit;
using audit_test::Records;
using audit_test::Sequence;

class SessionAuditFileTest : public audit_test::AuditFolder {
 protected:
  std::unique_ptr<SessionAuditFile> OpenOk(const std::string& path) {
    auto opened = SessionAuditFile::Open(path, clock_);
    EXPECT_TRUE(opened.ok()) << opened.text();
    return opened.ok() ? std::move(*opened) : nullptr;
  }
  // A routed message as the router hands it on: header with text, and
  // leftovers in the fields the writer stamps.
  static std::string Routed(std::string_view text) {
    std::string data = XpnetHeader::MakeDefault();
    data.replace(6, 16, "P1^ISO^HOST     ");
    EXPECT_TRUE(XpnetHeader::SetWord(data, 33, static_cast<std::uint16_t>(text.size())).ok());
    data.replace(78, 6, "\x11\x11\x11\x11\x11\x11");
    data.replace(90, 4, "\x22\x22\x22\x22");
    return data + std::string(text);
  }
  FixedClock clock_ = audit_test::HostClock();
};

TEST_F(SessionAuditFileTest, ASentMessageIsWrittenExactToTheByte) {
  const std::string path = Path("sent.AUD");
  {
    auto audit = OpenOk(path);
    ASSERT_TRUE(audit);
    EXPECT_EQ(audit->name(), path);
    ASSERT_TRUE(audit->AppendMessage("SIM1", "HOST", "ABC").ok());
  }
  EXPECT_EQ(ToHex(Read(path)), ToHex(Bytes(
      "00 72"                                              // block: 111 bytes padded to 112, + 2
      "00 00 00 00 00 00"
      "53 49 4D 31 20 20 20 20 20 20 20 20 20 20 20 20"
      "48 4F 53 54 20 20 20 20 20 20 20 20 20 20 20 20"
      "20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20"
      "00 00 00 00 00 00 00 00 00 00 00 00"
      "00 03"                                              // Length
      "00 00 00 00 00 00 00 00"
      "00 6C"                                              // Text Ptr
      "00 00 00 00 30 39"                                  // Timestamp: the clock's time
      "00 00 00 00 00 00"
      "00 00 00 01"                                        // Sequence #
      "00 00 00 00 00 00 00 00 00 00 00 00 00 00"
      "41 42 43 00")));                                    // text and pad byte
}

TEST_F(SessionAuditFileTest, RecordsAreNumberedFromOneAcrossBothKinds) {
  const std::string path = Path("numbers.AUD");
  auto audit = OpenOk(path);
  ASSERT_TRUE(audit);
  EXPECT_EQ(audit->sequence(), 0u);
  ASSERT_TRUE(audit->AppendMessage("SIM1", "HOST", "first").ok());
  clock_.Set({}, audit_test::kHostEpochMillis + 10 * 0x010203);
  std::string routed = Routed("second");
  ASSERT_TRUE(audit->AppendRouted(routed).ok());
  ASSERT_TRUE(audit->AppendMessage("HOST", "$TV1", "third").ok());
  EXPECT_EQ(audit->sequence(), 3u);

  const auto records = Records(Read(path));
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(Sequence(records[0]), 1u);
  EXPECT_EQ(Sequence(records[1]), 2u);
  EXPECT_EQ(Sequence(records[2]), 3u);
  EXPECT_EQ(records[1].substr(78, 6), Bytes("00 00 00 01 02 03"));
  EXPECT_EQ(records[2].substr(78, 6), Bytes("00 00 00 01 02 03"));
}

TEST_F(SessionAuditFileTest, RoutedDataIsStampedInTheCallersCopyAndWrittenUnchanged) {
  const std::string path = Path("routed.AUD");
  auto audit = OpenOk(path);
  ASSERT_TRUE(audit);
  const std::string original = Routed("HELLO");  // 113 bytes
  std::string data = original;
  ASSERT_TRUE(audit->AppendRouted(data).ok());

  std::string expected = original;
  expected.replace(78, 6, Bytes("00 00 00 00 30 39"));
  expected.replace(90, 4, Bytes("00 00 00 01"));
  EXPECT_EQ(ToHex(data), ToHex(expected));
  EXPECT_EQ(ToHex(Read(path)), ToHex(Bytes("00 74") + expected + std::string(1, '\0')));
}

TEST_F(SessionAuditFileTest, ShortRoutedDataIsWrittenAsItIsWithoutStampingPastIt) {
  const std::string path = Path("short.AUD");
  auto audit = OpenOk(path);
  ASSERT_TRUE(audit);
  std::string data(80, '\x5A');  // too short for either stamped field
  ASSERT_TRUE(audit->AppendRouted(data).ok());
  EXPECT_EQ(data, std::string(80, '\x5A'));
  EXPECT_EQ(Read(path), Bytes("00 52") + data);
  // It still took its number: the next record is the second.
  ASSERT_TRUE(audit->AppendMessage("A", "B", "").ok());
  EXPECT_EQ(Sequence(Records(Read(path)).at(1)), 2u);
}

TEST_F(SessionAuditFileTest, ARecordTooLongForABlockIsRefusedAndTakesNoNumber) {
  const std::string path = Path("long.AUD");
  auto audit = OpenOk(path);
  ASSERT_TRUE(audit);
  std::string data = Routed(std::string(65533 - 108, 'x'));
  const std::string before = data;
  const Status refused = audit->AppendRouted(data);
  EXPECT_EQ(refused.CodeAs<AuditError>(), AuditError::TooLong);
  EXPECT_EQ(data, before);
  EXPECT_EQ(audit->AppendMessage("A", "B", std::string(40000, 'x')).CodeAs<AuditError>(), AuditError::TooLong);
  EXPECT_EQ(audit->state(), SessionAuditFile::State::Writing);
  ASSERT_TRUE(audit->AppendMessage("A", "B", "ok").ok());
  const auto records = Records(Read(path));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(Sequence(records[0]), 1u);
}

TEST_F(SessionAuditFileTest, OpeningEmptiesAnExistingFile) {
  const std::string path = Path("old.AUD");
  { std::ofstream(path, std::ios::binary) << "left over from an earlier run"; }
  auto audit = OpenOk(path);
  ASSERT_TRUE(audit);
  EXPECT_EQ(Read(path), "");
}

TEST_F(SessionAuditFileTest, OpenFailuresGiveTheFileErrorTextForOpen) {
  const struct {
    std::string path;
    FileErrorCause cause;
  } cases[] = {
      {Path("no-such-folder/a.AUD"), FileErrorCause::FileNotFound},
      {dir_.string(), FileErrorCause::AccessDenied},  // a folder, not a file
      {Path("") + std::string(300, 'n') + ".AUD", FileErrorCause::BadPath},
  };
  for (const auto& c : cases) {
    auto opened = SessionAuditFile::Open(c.path, clock_);
    ASSERT_FALSE(opened.ok()) << c.path;
    EXPECT_EQ(opened.text(), FileErrorText(c.cause, "Open", c.path));
  }
  EXPECT_EQ(SessionAuditFile::Open(Path("no-such-folder/a.AUD"), clock_).text(),
            "Error : The file could not be located.\nOperation : Open\nFile : " + Path("no-such-folder/a.AUD"));
}

TEST_F(SessionAuditFileTest, AFileHeldByAnotherWriterIsRefusedAndKeepsItsRecords) {
  const std::string path = Path("held.AUD");
  auto first = OpenOk(path);
  ASSERT_TRUE(first);
  ASSERT_TRUE(first->AppendMessage("SIM1", "HOST", "kept").ok());
  const std::string written = Read(path);

  auto second = SessionAuditFile::Open(path, clock_);
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.text(), "Error : SHARE.EXE was not loaded, or a shared region was locked.\nOperation : Open\nFile : " + path);
  EXPECT_EQ(Read(path), written);
  ASSERT_TRUE(first->AppendMessage("SIM1", "HOST", "more").ok());
  EXPECT_EQ(Records(Read(path)).size(), 2u);

  // Once the first writer is gone the file can be opened (and emptied).
  first.reset();
  EXPECT_TRUE(OpenOk(path));
  EXPECT_EQ(Read(path), "");
}

TEST_F(SessionAuditFileTest, AFailedWriteStopsTheAuditAtItsLastWholeBlockAndIsReportedOnce) {
  const std::string path = Path("full.AUD");
  auto audit = OpenOk(path);
  ASSERT_TRUE(audit);
  ASSERT_TRUE(audit->AppendMessage("SIM1", "HOST", "ABCD").ok());  // a block of 114 bytes
  std::string failure;
  {
    // Room for the first block and part of the next.
    FileSizeLimit limit(114 + 50);
    const Status failed = audit->AppendMessage("SIM1", "HOST", "EFGH");
    ASSERT_EQ(failed.CodeAs<AuditError>(), AuditError::WriteFailed);
    failure = failed.text();
    EXPECT_EQ(failure, FileErrorText(FileErrorCauseOfErrno(EFBIG), "Write", path));
  }
  EXPECT_EQ(audit->state(), SessionAuditFile::State::Stopped);
  // The part of the second block that got in is taken back.
  EXPECT_EQ(Records(Read(path)).size(), 1u);
  EXPECT_EQ(Read(path).size(), 114u);
  // Later messages are not written; they answer with the same text under
  // another code, so that the failure is shown once.
  std::string routed = Routed("X");
  const std::string before = routed;
  const Status again = audit->AppendRouted(routed);
  EXPECT_EQ(again.CodeAs<AuditError>(), AuditError::Stopped);
  EXPECT_EQ(again.text(), failure);
  EXPECT_EQ(routed, before);
  EXPECT_EQ(audit->AppendMessage("A", "B", "C").CodeAs<AuditError>(), AuditError::Stopped);
  EXPECT_EQ(Read(path).size(), 114u);
}

}  // namespace
}  // namespace tarvo
