/*
 * Implements TextStream over byte sources and sinks such as file descriptors, iostreams and pipes
 * given by callers. Reads pull chunks through Fill into buf_, with pos_ at the next unread byte;
 * Unicode streams decode 16-bit little-endian units there, skip a leading byte-order mark and turn
 * any unit above 0xFF into '?'. Writes go to the sink, with each byte widened to two in Unicode
 * mode, and FdSink holds bytes until 64 KiB build up. Track keeps line_ and column_ in step with
 * every byte read or written, and after Close every read or write fails with bad file mode.
 */
#include "vbscript/runtime/text_stream.h"

#include "vbscript/runtime/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tarvo::vbs {

namespace {
// Both the FdSink flush threshold and the size of each read in Fill, whose buffer of this size is
// on the stack.
constexpr size_t kChunk = 64 * 1024;
}

// creating decides ENOENT: when the file was to be created, a missing name means a missing folder;
// otherwise the file is missing. Any errno not listed becomes a device I/O error.
int ErrnoToScriptError(int err, bool creating) {
  switch (err) {
    case ENOENT: return creating ? kErrPathNotFound : kErrFileNotFound;
    case ENOTDIR: return kErrPathNotFound;
    case EEXIST: return kErrFileExists;
    case EACCES: case EPERM: case EISDIR: case EROFS: case ETXTBSY: return kErrPermission;
    default: return kErrDeviceIo;
  }
}

// A closed source reads as end of data. EINTR retries, and any other failure returns -1, which
// Fill treats like the end.
long FdSource::Read(char* buf, size_t cap) {
  if (fd_ < 0) return 0;
  while (true) {
    ssize_t n = ::read(fd_, buf, cap);
    if (n >= 0) return static_cast<long>(n);
    if (errno != EINTR) return -1;
  }
}

void FdSource::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// Bytes wait in pending_ and are written once kChunk have built up, or on Flush or Close; a write
// error surfaces on the call that crossed the threshold.
bool FdSink::Write(std::string_view bytes) {
  if (fd_ < 0) return false;
  pending_.append(bytes);
  return pending_.size() < kChunk || Flush();
}

// Loops over partial writes and EINTR; on any other error the rest of the buffer is dropped, so
// those bytes are never retried.
bool FdSink::Flush() {
  size_t done = 0;
  while (done < pending_.size()) {
    ssize_t n = ::write(fd_, pending_.data() + done, pending_.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      pending_.clear();
      return false;
    }
    done += static_cast<size_t>(n);
  }
  pending_.clear();
  return true;
}

bool FdSink::Close() {
  if (fd_ < 0) return true;
  bool ok = Flush();
  // The descriptor is closed even when the flush failed, and either failure makes Close return
  // false.
  if (::close(fd_) != 0) ok = false;
  fd_ = -1;
  return ok;
}

// stat runs first: a folder is a permission error in every mode, and a missing path fails unless
// create is set, as path-not-found when part of it is not a folder. error is written only on
// failure.
std::unique_ptr<TextStream> TextStream::OpenFile(const std::string& path_given, IoMode mode, bool create,
                                                 bool unicode, int* error) {
  const std::string path = fs::NativePath(path_given);
  int flags = O_CLOEXEC;
  switch (mode) {
    case IoMode::kForReading: flags |= O_RDONLY; break;
    case IoMode::kForWriting: flags |= O_WRONLY | O_TRUNC; break;
    case IoMode::kForAppending: flags |= O_WRONLY | O_APPEND; break;
  }
  struct stat st {};
  bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    *error = kErrPermission;
    return nullptr;
  }
  if (!exists) {
    if (!create) {
      *error = errno == ENOTDIR ? kErrPathNotFound : kErrFileNotFound;
      return nullptr;
    }
    flags |= O_CREAT;
  }
  int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) {
    *error = ErrnoToScriptError(errno, !exists);
    return nullptr;
  }
  if (mode == IoMode::kForReading) {
    return std::make_unique<TextStream>(std::make_unique<FdSource>(fd), unicode);
  }
  // A Unicode file gets its byte-order mark when it starts out empty.
  bool bom = false;
  // Only a file that is empty after opening gets the mark, so writing, which truncates, always
  // does and appending to a non-empty file does not.
  if (unicode) {
    struct stat now {};
    bom = ::fstat(fd, &now) == 0 && now.st_size == 0;
  }
  return std::make_unique<TextStream>(std::make_unique<FdSink>(fd), unicode, bom);
}

// Without overwrite, O_EXCL makes an existing file fail as file-exists; with it the file is
// truncated, so a Unicode file here always starts with a byte-order mark.
std::unique_ptr<TextStream> TextStream::CreateFile(const std::string& path_given, bool overwrite,
                                                   bool unicode, int* error) {
  const std::string path = fs::NativePath(path_given);
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    *error = kErrPermission;
    return nullptr;
  }
  int flags = O_CLOEXEC | O_WRONLY | O_CREAT | O_TRUNC | (overwrite ? 0 : O_EXCL);
  int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) {
    *error = ErrnoToScriptError(errno, true);
    return nullptr;
  }
  return std::make_unique<TextStream>(std::make_unique<FdSink>(fd), unicode, unicode);
}

// Returns after each line feed, so a read never waits for input past the current line; -1 only
// when nothing was read and the stream is bad.
long IstreamSource::Read(char* buf, size_t cap) {
  size_t n = 0;
  while (n < cap) {
    const int c = in_.get();
    if (c == std::char_traits<char>::eof()) break;
    buf[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  if (n == 0 && in_.bad()) return -1;
  return static_cast<long>(n);
}

// Flushes after every write, and the result is the stream's state after that flush.
bool OstreamSink::Write(std::string_view bytes) {
  out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out_.flush();
  return static_cast<bool>(out_);
}

TextStream::TextStream(std::unique_ptr<ByteSource> source, bool unicode)
    : source_(std::move(source)), unicode_(unicode) {}

TextStream::TextStream(std::unique_ptr<ByteSink> sink, bool unicode, bool write_bom)
    : sink_(std::move(sink)), unicode_(unicode), pending_bom_(write_bom) {}

// Drops the consumed bytes before pos_, then adds at least one character or sets eof_, after which
// Fill never reads again. In Unicode mode an odd last byte waits in odd_ for its partner, and the
// mark check runs once, on the first two bytes. Example: FF FE 41 00 42 skips the mark, appends
// 'A' and leaves 42 in odd_.
bool TextStream::Fill() {
  if (eof_ || !source_) return false;
  if (pos_ > 0) {
    buf_.erase(0, pos_);
    pos_ = 0;
  }
  char raw[kChunk];
  while (true) {
    long n = source_->Read(raw, sizeof raw);
    if (n <= 0) {
      eof_ = true;
      return false;
    }
    if (!unicode_) {
      buf_.append(raw, static_cast<size_t>(n));
      return true;
    }
    odd_.append(raw, static_cast<size_t>(n));
    size_t i = 0;
    if (!bom_checked_ && odd_.size() >= 2) {
      bom_checked_ = true;
      if (static_cast<unsigned char>(odd_[0]) == 0xFF && static_cast<unsigned char>(odd_[1]) == 0xFE)
        i = 2;
    }
    size_t before = buf_.size();
    for (; i + 1 < odd_.size(); i += 2) {
      unsigned unit = static_cast<unsigned char>(odd_[i]) | (static_cast<unsigned char>(odd_[i + 1]) << 8);
      buf_.push_back(unit > 0xFF ? '?' : static_cast<char>(unit));
    }
    odd_.erase(0, i);
    if (buf_.size() > before) return true;
  }
}

int TextStream::CheckRead() {
  if (closed_ || !source_) return kErrBadFileMode;
  return 0;
}

// A line feed starts the next line at column 1; every other byte, '\r' included, moves the column
// on by one.
void TextStream::Track(std::string_view consumed) {
  for (char c : consumed) {
    if (c == '\n') {
      ++line_;
      column_ = 1;
    } else {
      ++column_;
    }
  }
}

// Ends a line at '\n' and drops one '\r' before it, so CRLF and LF both work and a lone '\r' does
// not end a line. At end of data a last line without '\n' is still returned; past-end comes only
// when no bytes remain.
int TextStream::ReadLine(std::string& out) {
  if (int e = CheckRead()) return e;
  out.clear();
  size_t scanned = 0;  // bytes after pos_ known to hold no line feed
  while (true) {
    size_t nl = buf_.find('\n', pos_ + scanned);
    if (nl != std::string::npos) {
      out.assign(buf_, pos_, nl - pos_);
      Track(std::string_view(buf_).substr(pos_, nl + 1 - pos_));
      pos_ = nl + 1;
      if (!out.empty() && out.back() == '\r') out.pop_back();
      return 0;
    }
    scanned = buf_.size() - pos_;
    if (!Fill()) {  // Fill keeps the unread bytes, so `scanned` stays valid
      if (pos_ >= buf_.size()) return kErrPastEnd;
      out.assign(buf_, pos_, std::string::npos);
      Track(out);
      pos_ = buf_.size();
      if (!out.empty() && out.back() == '\r') out.pop_back();
      return 0;
    }
  }
}

// An empty remainder is past-end, not an empty string; with eof_ already set, later reads then
// find the end.
int TextStream::ReadAll(std::string& out) {
  if (int e = CheckRead()) return e;
  while (Fill()) {
  }
  if (pos_ >= buf_.size()) return kErrPastEnd;
  out.assign(buf_, pos_, std::string::npos);
  Track(out);
  buf_.clear();
  pos_ = 0;
  return 0;
}

// Fills until count characters are buffered or data ends, and returns fewer when it ends. Example:
// with 3 left, Read(5) gives those 3, and the next Read(5) is past-end; Read(0) gives an empty
// string even at the end.
int TextStream::Read(size_t count, std::string& out) {
  if (int e = CheckRead()) return e;
  while (buf_.size() - pos_ < count && Fill()) {
  }
  if (pos_ >= buf_.size() && count > 0) return kErrPastEnd;
  size_t take = std::min(count, buf_.size() - pos_);
  out.assign(buf_, pos_, take);
  Track(out);
  pos_ += take;
  return 0;
}

// Skip and SkipLine go through Read and ReadLine, so they report past-end the same way.
int TextStream::Skip(size_t count) {
  std::string ignored;
  return Read(count, ignored);
}

int TextStream::SkipLine() {
  std::string ignored;
  return ReadLine(ignored);
}

int TextStream::AtEndOfStream(bool& at_end) {
  if (int e = CheckRead()) return e;
  at_end = pos_ >= buf_.size() && !Fill();
  return 0;
}

// True at end of data, at '\n', or at a '\r' followed by '\n' or by end of data; a '\r' before any
// other byte is not a line end.
int TextStream::AtEndOfLine(bool& at_end) {
  if (int e = CheckRead()) return e;
  if (pos_ >= buf_.size() && !Fill()) {
    at_end = true;
    return 0;
  }
  char c = buf_[pos_];
  if (c == '\n') {
    at_end = true;
  } else if (c == '\r') {
    // A '\r' that ends the buffer needs the next byte; Fill moves pos_ to 0 but keeps it on that
    // '\r'.
    if (pos_ + 1 >= buf_.size()) Fill();
    at_end = pos_ + 1 >= buf_.size() || buf_[pos_ + 1] == '\n';
  } else {
    at_end = false;
  }
  return 0;
}

// The byte-order mark goes out only before the first text; each byte becomes a low byte with a
// zero high byte, as is. Track counts the given text, so columns count input bytes, not output
// bytes.
int TextStream::Write(std::string_view text) {
  if (closed_ || !sink_) return kErrBadFileMode;
  bool ok = true;
  if (!unicode_) {
    ok = sink_->Write(text);
  } else {
    std::string wide;
    if (pending_bom_) wide = "\xFF\xFE";
    pending_bom_ = false;
    wide.reserve(wide.size() + text.size() * 2);
    for (char c : text) {
      wide.push_back(c);
      wide.push_back('\0');
    }
    ok = sink_->Write(wide);
  }
  Track(text);
  return ok ? 0 : kErrDeviceIo;
}

int TextStream::WriteLine(std::string_view text) {
  if (int e = Write(text)) return e;
  // The line end goes out as a second Write, so it is skipped when the text write fails.
  return Write(lineEnd_);
}

int TextStream::WriteBlankLines(long count) {
  // Zero lines writes nothing but still succeeds, and in Unicode mode still sends a pending
  // byte-order mark.
  if (count < 0) return kErrInvalidCall;
  std::string lines;
  lines.reserve(static_cast<size_t>(count) * lineEnd_.size());
  for (long i = 0; i < count; ++i) lines += lineEnd_;
  return Write(lines);
}

// Closing twice does nothing. A Unicode file that started empty and got no writes still receives
// its mark here, and the sink is closed even if that write fails; unread bytes are discarded.
int TextStream::Close() {
  if (closed_) return 0;
  closed_ = true;
  bool ok = true;
  if (sink_) {
    if (pending_bom_) {
      pending_bom_ = false;
      ok = sink_->Write("\xFF\xFE");
    }
    ok = sink_->Close() && ok;
  }
  if (source_) source_->Close();
  buf_.clear();
  pos_ = 0;
  return ok ? 0 : kErrDeviceIo;
}

}  // namespace tarvo::vbs
