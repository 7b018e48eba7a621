// The text every part of the program shows for an error on a local file:
// "Error : <cause>\nOperation : <operation>\nFile : <file>", with the cause
// as one of a fixed list of texts, numbered as scripts and users know them.
#pragma once

#include <string>
#include <string_view>

namespace tarvo {

enum class FileErrorCause : int {
  None = 0,
  Generic = 1,
  FileNotFound = 2,
  BadPath = 3,
  TooManyOpenFiles = 4,
  AccessDenied = 5,
  InvalidFile = 6,
  RemoveCurrentDir = 7,
  DirectoryFull = 8,
  BadSeek = 9,
  HardIo = 10,
  SharingViolation = 11,
  LockViolation = 12,
  DiskFull = 13,
  EndOfFile = 14,
};

// The cause's text; "Unknown Error" for a number outside the list.
[[nodiscard]] std::string_view FileErrorCauseText(int cause) noexcept;
// The cause of an errno value.
[[nodiscard]] FileErrorCause FileErrorCauseOfErrno(int errnoValue) noexcept;
// "Error : %s\nOperation : %s\nFile : %s".
[[nodiscard]] std::string FileErrorText(int cause, std::string_view operation, std::string_view file);
[[nodiscard]] inline std::string FileErrorText(FileErrorCause cause, std::string_view operation,
                                               std::string_view file) {
  return FileErrorText(static_cast<int>(cause), operation, file);
}

}  // namespace tarvo
