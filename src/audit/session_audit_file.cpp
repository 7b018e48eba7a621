#include "audit/session_audit_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "utils/file_error.h"
#include "utils/tandem_time.h"

namespace tarvo {
namespace {

constexpr std::string_view kOpen = "Open";
constexpr std::string_view kWrite = "Write";

}  // namespace

Result<std::unique_ptr<SessionAuditFile>> SessionAuditFile::Open(std::string path, const Clock& clock) {
  // The file is emptied only once it is held: truncating on open would empty
  // a file that another writer is still recording into.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return Status::Fail(FileErrorText(FileErrorCauseOfErrno(errno), kOpen, path));
  int rc;
  do rc = ::flock(fd, LOCK_EX | LOCK_NB);
  while (rc != 0 && errno == EINTR);
  if (rc != 0 || ::ftruncate(fd, 0) != 0) {
    const int error = errno;
    ::close(fd);
    return Status::Fail(FileErrorText(FileErrorCauseOfErrno(error), kOpen, path));
  }
  return std::unique_ptr<SessionAuditFile>(new SessionAuditFile(fd, std::move(path), clock));
}

SessionAuditFile::SessionAuditFile(int fd, std::string path, const Clock& clock)
    : fd_(fd), path_(std::move(path)), clock_(clock) {}

SessionAuditFile::~SessionAuditFile() {
  if (fd_ >= 0) ::close(fd_);
}

AuditStamp SessionAuditFile::NextStamp() {
  return AuditStamp{++sequence_, TandemTimestampFromUtcMillis(clock_.UtcMillisNow())};
}

Status SessionAuditFile::AppendMessage(std::string_view from, std::string_view to, std::string_view text) {
  if (state_ == State::Stopped) return Status::Fail(AuditError::Stopped, failure_);
  auto record = MakeMessageRecord(from, to, text, AuditStamp{});
  if (!record) return record.status();
  // Only a record that is written takes a sequence number.
  StampRecord(*record, NextStamp());
  return WriteBlock(*record);
}

Status SessionAuditFile::AppendRouted(std::string& data) {
  if (state_ == State::Stopped) return Status::Fail(AuditError::Stopped, failure_);
  if (Status fits = CheckAuditRecordSize(data.size()); !fits) return fits;
  StampRecord(data, NextStamp());
  return WriteBlock(data);
}

Status SessionAuditFile::WriteBlock(std::string_view record) {
  std::string block;
  block.reserve(record.size() + AuditFormat::kBlockLengthSize + 1);
  if (Status built = AppendAuditBlock(block, record); !built) return built;
  std::size_t done = 0;
  while (done < block.size()) {
    const ssize_t n = ::write(fd_, block.data() + done, block.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // A write that takes nothing and names no error: the device is full.
    const int error = n < 0 ? errno : ENOSPC;
    // Take back a block that went in only in part, so that the stream still
    // ends where its last whole block does.
    if (done > 0 && ::ftruncate(fd_, static_cast<off_t>(written_)) == 0)
      (void)::lseek(fd_, static_cast<off_t>(written_), SEEK_SET);
    state_ = State::Stopped;
    failure_ = FileErrorText(FileErrorCauseOfErrno(error), kWrite, path_);
    return Status::Fail(AuditError::WriteFailed, failure_);
  }
  written_ += block.size();
  return Status::Ok();
}

}  // namespace tarvo
