/*
 * Checks the text helpers for file errors. FileErrorText joins a cause's message, the operation
 * and the path into three newline-separated lines. FileErrorCauseText looks a message up by number
 * and treats 0 and numbers outside its list apart. FileErrorCauseOfErrno maps errno values onto
 * causes.
 */
#include "utils/file_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace tarvo {
namespace {

TEST(FileErrorText, NamesCauseOperationAndFile) {
  EXPECT_EQ(FileErrorText(FileErrorCause::FileNotFound, "Open", "/tmp/x.SSF"),
            "Error : The file could not be located.\nOperation : Open\nFile : /tmp/x.SSF");
  // The end-of-file text keeps its trailing blank; numbers outside the list
  // are unknown.
  EXPECT_EQ(FileErrorCauseText(14), "The end of file was reached. ");
  EXPECT_EQ(FileErrorCauseText(0), "No error occurred");
  EXPECT_EQ(FileErrorCauseText(15), "Unknown Error");
  EXPECT_EQ(FileErrorCauseText(-1), "Unknown Error");
}

TEST(FileErrorText, ErrnoValuesMapToTheirCauses) {
  const struct {
    int err;
    FileErrorCause cause;
  } cases[] = {
      {ENOENT, FileErrorCause::FileNotFound}, {ENOTDIR, FileErrorCause::BadPath},
      {EACCES, FileErrorCause::AccessDenied}, {EMFILE, FileErrorCause::TooManyOpenFiles},
      {ENOSPC, FileErrorCause::DiskFull},     {EWOULDBLOCK, FileErrorCause::SharingViolation},
      {EINVAL, FileErrorCause::Generic},
  };
  // EINVAL has no cause of its own and lands on Generic; streaming the errno names the failing
  // value.
  for (const auto& c : cases) EXPECT_EQ(FileErrorCauseOfErrno(c.err), c.cause) << c.err;
}

}  // namespace
}  // namespace tarvo
