// The audit file a communication session writes of its own traffic when a
// script starts an audit: opened (created or emptied) for this writer alone,
// one block per message appended as it passes, closed when the audit ends or
// the writer goes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "audit/audit_record.h"
#include "utils/clock.h"
#include "utils/result.h"

namespace tarvo {

class SessionAuditFile {
 public:
  enum class State : std::uint8_t {
    Writing,
    Stopped,  // a write failed: the file ends with the last whole block
  };

  // Creates the file or empties it, and holds it for this writer alone: a
  // file another writer holds is refused (and left as it is). A failure is
  // the file error text for "Open". The clock stamps every record and must
  // outlive the writer.
  [[nodiscard]] static Result<std::unique_ptr<SessionAuditFile>> Open(std::string path, const Clock& clock);

  ~SessionAuditFile();
  SessionAuditFile(const SessionAuditFile&) = delete;
  SessionAuditFile& operator=(const SessionAuditFile&) = delete;

  [[nodiscard]] const std::string& name() const noexcept { return path_; }
  [[nodiscard]] State state() const noexcept { return state_; }
  // Sequence number of the last record written (0: none yet).
  [[nodiscard]] std::uint32_t sequence() const noexcept { return sequence_; }

  // Appends the record of a message the session sent or received on a
  // direct connection, numbered and stamped with the time now.
  [[nodiscard]] Status AppendMessage(std::string_view from, std::string_view to, std::string_view text);
  // Numbers and stamps a message received through the router in place (the
  // caller goes on with these values), then appends it as it is. Data that
  // no block can hold is neither stamped nor written.
  [[nodiscard]] Status AppendRouted(std::string& data);

  // A failure of either append: AuditError::TooLong loses that one record;
  // AuditError::WriteFailed (the first failed write, with the file error
  // text for "Write") stops the writer, and every later append answers
  // AuditError::Stopped with the same text, so that a caller reports it once.

 private:
  SessionAuditFile(int fd, std::string path, const Clock& clock);
  [[nodiscard]] AuditStamp NextStamp();
  [[nodiscard]] Status WriteBlock(std::string_view record);

  int fd_ = -1;
  std::string path_;
  const Clock& clock_;
  State state_ = State::Writing;
  std::uint32_t sequence_ = 0;
  std::uint64_t written_ = 0;  // bytes of whole blocks in the file
  std::string failure_;        // the text of the write that stopped the writer
};

}  // namespace tarvo
