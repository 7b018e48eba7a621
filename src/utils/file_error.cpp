/*
 * Turns a file-error cause number into its fixed text, maps errno values onto those causes, and
 * builds the three-line error message. FileErrorText looks its cause up through
 * FileErrorCauseText, so a cause from FileErrorCauseOfErrno and a raw number give the same text.
 */
#include "utils/file_error.h"

#include <cerrno>

namespace tarvo {

std::string_view FileErrorCauseText(int cause) noexcept {
  // The cause number is the index, so the entries must stay in the order of FileErrorCause's
  // values 0 to 14.
  static constexpr std::string_view kTexts[] = {
      "No error occurred",
      "An unspecified error occurred.",
      "The file could not be located.",
      "All or part of the path is invalid.",
      "The permitted number of open files was exceeded.",
      "The file could not be accessed.",
      "There was an attempt to use an invalid file handle.",
      "The current working directory cannot be removed.",
      "There are no more directory entries.",
      "There was an error trying to set the file pointer.",
      "There was a hardware error.",
      "SHARE.EXE was not loaded, or a shared region was locked.",
      "There was an attempt to lock a region that was already locked.",
      "The disk is full.",
      "The end of file was reached. ",
  };
  // Any negative number, or 15 and above, gives "Unknown Error" instead of reading outside the
  // table.
  if (cause < 0 || cause >= static_cast<int>(std::size(kTexts))) return "Unknown Error";
  return kTexts[cause];
}

FileErrorCause FileErrorCauseOfErrno(int errnoValue) noexcept {
  // Several errno values share one cause, and any value not listed, such as EINVAL, becomes
  // Generic.
  switch (errnoValue) {
    case 0: return FileErrorCause::None;
    case ENOENT: return FileErrorCause::FileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return FileErrorCause::BadPath;
    case EMFILE:
    case ENFILE: return FileErrorCause::TooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY: return FileErrorCause::AccessDenied;
    case EBADF: return FileErrorCause::InvalidFile;
    case EBUSY: return FileErrorCause::RemoveCurrentDir;
    case ESPIPE:
    case EOVERFLOW: return FileErrorCause::BadSeek;
    case EIO: return FileErrorCause::HardIo;
    case EWOULDBLOCK: return FileErrorCause::SharingViolation;
    case EDEADLK: return FileErrorCause::LockViolation;
    case ENOSPC:
    case EDQUOT: return FileErrorCause::DiskFull;
    default: return FileErrorCause::Generic;
  }
}

// With cause 2, operation "open" and file "a.txt", the result is "Error : The file could not be
// located.\nOperation : open\nFile : a.txt".
std::string FileErrorText(int cause, std::string_view operation, std::string_view file) {
  std::string text = "Error : ";
  text += FileErrorCauseText(cause);
  text += "\nOperation : ";
  text += operation;
  text += "\nFile : ";
  text += file;
  return text;
}

}  // namespace tarvo
