/*
 * Reads a user's file in binary mode into a string, up to maxBytes, and turns an open or read
 * failure into the shared file error text.
 */
#include "utils/read_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>

#include "utils/file_error.h"

namespace tarvo {

Result<std::string> ReadUserFile(const std::string& path, std::size_t maxBytes) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return Status::Fail(FileErrorText(FileErrorCauseOfErrno(errno), "Open", path));
  std::string text;
  char buffer[16 * 1024];
  while (text.size() < maxBytes) {
    // Each read asks only for the bytes still allowed, so the text never exceeds maxBytes; a short
    // read ends the loop, and ferror below tells an error from end of file.
    const std::size_t want = std::min(sizeof buffer, maxBytes - text.size());
    const std::size_t n = std::fread(buffer, 1, want, file.get());
    text.append(buffer, n);
    if (n < want) break;
  }
  if (std::ferror(file.get())) return Status::Fail(FileErrorText(FileErrorCauseOfErrno(errno), "Open", path));
  return text;
}

}  // namespace tarvo
