// Text streams of the file-system object and of Exec'd processes.
//
// Characters are bytes, one for one (Latin-1). Reading accepts both CR LF and
// LF line ends; writing ends lines with CR LF, as the scripts that split
// what they wrote on vbCrLf expect. A Unicode stream is UTF-16LE on disk
// (with a byte-order mark when the file starts empty); characters beyond
// Latin-1 read as "?".
//
// Errors are VBScript error numbers: 53 "File not found", 54 "Bad file
// mode", 57 "Device I/O error", 58 "File already exists", 62 "Input past end
// of file", 70 "Permission denied", 76 "Path not found".
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "vbscript/errors.h"

namespace tarvo::vbs {


// Bytes in: a file or a pipe. Read returns the count, 0 at the end, -1 on error.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual long Read(char* buf, size_t cap) = 0;
  virtual void Close() = 0;
};

// Bytes out. Write and Close return false on an I/O error.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual bool Write(std::string_view bytes) = 0;
  virtual bool Close() = 0;
};

// A ByteSource/ByteSink over a file descriptor it owns.
class FdSource : public ByteSource {
 public:
  explicit FdSource(int fd) : fd_(fd) {}
  ~FdSource() override { Close(); }
  long Read(char* buf, size_t cap) override;
  void Close() override;

 private:
  int fd_;
};

class FdSink : public ByteSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  ~FdSink() override { Close(); }
  bool Write(std::string_view bytes) override;
  bool Close() override;

 private:
  bool Flush();
  int fd_;
  std::string pending_;
};

// Non-owning ends over the standard streams of a host: a source that reads
// a line at a time (so a prompt reading the same stream finds the rest), and
// a sink that flushes every write.
class IstreamSource : public ByteSource {
 public:
  explicit IstreamSource(std::istream& in) : in_(in) {}
  long Read(char* buf, size_t cap) override;
  void Close() override {}

 private:
  std::istream& in_;
};

class OstreamSink : public ByteSink {
 public:
  explicit OstreamSink(std::ostream& out) : out_(out) {}
  bool Write(std::string_view bytes) override;
  bool Close() override { return true; }

 private:
  std::ostream& out_;
};

enum class IoMode { kForReading = 1, kForWriting = 2, kForAppending = 8 };

class TextStream {
 public:
  // Opens a file the way OpenTextFile does: `create` allows a missing file to
  // be created; writing truncates, appending keeps. Null with *error set on
  // failure.
  static std::unique_ptr<TextStream> OpenFile(const std::string& path, IoMode mode, bool create,
                                              bool unicode, int* error);
  // CreateTextFile: a new or emptied file for writing; 58 when it exists and
  // `overwrite` is false.
  static std::unique_ptr<TextStream> CreateFile(const std::string& path, bool overwrite,
                                                bool unicode, int* error);

  TextStream(std::unique_ptr<ByteSource> source, bool unicode = false);
  TextStream(std::unique_ptr<ByteSink> sink, bool unicode = false, bool write_bom = false);

  // What WriteLine and WriteBlankLines end lines with (CR LF unless set).
  void SetLineEnd(std::string_view end) { lineEnd_ = end; }

  bool readable() const { return source_ != nullptr; }
  bool writable() const { return sink_ != nullptr; }

  // Each returns 0 on success or a VBScript error number.
  [[nodiscard]] int ReadLine(std::string& out);
  [[nodiscard]] int ReadAll(std::string& out);
  [[nodiscard]] int Read(size_t count, std::string& out);
  [[nodiscard]] int Skip(size_t count);
  [[nodiscard]] int SkipLine();
  [[nodiscard]] int AtEndOfStream(bool& at_end);
  [[nodiscard]] int AtEndOfLine(bool& at_end);
  [[nodiscard]] int Write(std::string_view text);
  [[nodiscard]] int WriteLine(std::string_view text);
  [[nodiscard]] int WriteBlankLines(long count);
  int Close();

  long line() const { return line_; }
  long column() const { return column_; }

 private:
  bool Fill();  // more bytes into buf_; false at the end
  int CheckRead();
  void Track(std::string_view consumed);

  std::unique_ptr<ByteSource> source_;
  std::unique_ptr<ByteSink> sink_;
  bool unicode_ = false;
  bool bom_checked_ = false;
  bool eof_ = false;
  bool closed_ = false;
  bool pending_bom_ = false;
  std::string lineEnd_ = "\r\n";
  std::string buf_;  // decoded characters not yet consumed
  size_t pos_ = 0;
  std::string odd_;  // a half UTF-16 unit carried between reads
  long line_ = 1;
  long column_ = 1;
};

// Maps an errno value of an open/stat/mkdir call to a VBScript error number.
int ErrnoToScriptError(int err, bool creating);

}  // namespace tarvo::vbs
