/*
 * Tests TextStream against real files in a temporary directory made for each test. The fixture
 * writes raw bytes with Put, each test opens them through OpenFile or CreateFile, and Get reads
 * back what a writer produced. Every stream call returns an error code, 0 on success, and hands
 * its value back through an out parameter, so each test checks the code before the value. The
 * tests cover splitting on CR LF and LF, the line and column counters, mode checks, open errors,
 * truncating, appending, creating, and the UTF-16 LE form with its byte order mark.
 */
#include "vbscript/runtime/text_stream.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace tarvo::vbs {
namespace {

namespace stdfs = std::filesystem;

class TextStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X's in place and creates the directory, so tmpl then holds its
    // path. The ASSERT stops the test if that fails.
    char tmpl[] = "/tmp/vbsrt_stream_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { stdfs::remove_all(dir_); }
  std::string Path(const char* name) const { return dir_ + "/" + name; }
  void Put(const char* name, const std::string& bytes) const {
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // a test opens it. Binary mode keeps every byte as given.
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  std::string Get(const char* name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string dir_;
};

TEST_F(TextStreamTest, ReadsCrLfAndLfLinesAndLatin1BytesOneForOne) {
  // The explicit length is 21 bytes: "one\r\n" is 5, "two\n" is 4, "thr" with its two high bytes
  // and CR LF is 7, the lone "\n" is 1 and "last" is 4.
  Put("in.txt", std::string("one\r\ntwo\nthr\xE9\xFF\r\n\nlast", 21));
  int err = 0;
  auto ts = TextStream::OpenFile(Path("in.txt"), IoMode::kForReading, false, false, &err);
  ASSERT_TRUE(ts) << err;
  std::string line;
  std::vector<std::string> lines;
  bool end = false;
  // AtEndOfStream reports through its reference argument. The loop ends on a nonzero code or on
  // end, and never reads past the last line.
  while (ts->AtEndOfStream(end) == 0 && !end) {
    ASSERT_EQ(ts->ReadLine(line), 0);
    lines.push_back(line);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "thr\xE9\xFF", "", "last"}));
  EXPECT_EQ(ts->line(), 5);
  EXPECT_EQ(ts->ReadLine(line), kErrPastEnd);
  EXPECT_EQ(ts->ReadAll(line), kErrPastEnd);
}

TEST_F(TextStreamTest, ReadAllReadAndColumnTracking) {
  Put("in.txt", "ab\ncd");
  int err = 0;
  auto ts = TextStream::OpenFile(Path("in.txt"), IoMode::kForReading, false, false, &err);
  ASSERT_TRUE(ts);
  std::string s;
  ASSERT_EQ(ts->Read(1, s), 0);
  EXPECT_EQ(s, "a");
  // Columns count from 1, so one character read leaves the column at 2.
  EXPECT_EQ(ts->column(), 2);
  bool eol = false;
  ASSERT_EQ(ts->AtEndOfLine(eol), 0);
  EXPECT_FALSE(eol);
  // Skipping 'b' leaves the stream on the '\n', which is what AtEndOfLine reports.
  ASSERT_EQ(ts->Skip(1), 0);
  ASSERT_EQ(ts->AtEndOfLine(eol), 0);
  EXPECT_TRUE(eol);
  ASSERT_EQ(ts->ReadAll(s), 0);
  // ReadAll returns the rest of the file, line end included, and the line counter moves past that
  // '\n'.
  EXPECT_EQ(s, "\ncd");
  EXPECT_EQ(ts->line(), 2);
  EXPECT_EQ(ts->Write("x"), kErrBadFileMode);
}

TEST_F(TextStreamTest, LongLinesAcrossBufferBoundaries) {
  std::string big(200'000, 'x');
  // Each line is 200,000 bytes, so per the test's name it crosses buffer boundaries. The CR LF
  // between the lines must land in neither line.
  Put("big.txt", big + "\r\n" + big);
  int err = 0;
  auto ts = TextStream::OpenFile(Path("big.txt"), IoMode::kForReading, false, false, &err);
  ASSERT_TRUE(ts);
  std::string line;
  ASSERT_EQ(ts->ReadLine(line), 0);
  EXPECT_EQ(line, big);
  ASSERT_EQ(ts->ReadLine(line), 0);
  EXPECT_EQ(line, big);
}

TEST_F(TextStreamTest, OpenModesAndErrors) {
  int err = 0;
  EXPECT_FALSE(TextStream::OpenFile(Path("missing.txt"), IoMode::kForReading, false, false, &err));
  EXPECT_EQ(err, kErrFileNotFound);
  EXPECT_FALSE(TextStream::OpenFile(Path("missing.txt"), IoMode::kForWriting, false, false, &err));
  EXPECT_EQ(err, kErrFileNotFound);
  // The third argument asks for creation, yet a missing parent directory still fails, and with a
  // different code than a missing file.
  EXPECT_FALSE(TextStream::OpenFile(Path("no/dir.txt"), IoMode::kForWriting, true, false, &err));
  EXPECT_EQ(err, kErrPathNotFound);
  // Opening the directory itself for reading is refused with the permission code.
  EXPECT_FALSE(TextStream::OpenFile(dir_, IoMode::kForReading, false, false, &err));
  EXPECT_EQ(err, kErrPermission);

  auto w = TextStream::OpenFile(Path("out.txt"), IoMode::kForWriting, true, false, &err);
  ASSERT_TRUE(w);
  ASSERT_EQ(w->WriteLine("first"), 0);
  ASSERT_EQ(w->Write("x"), 0);
  ASSERT_EQ(w->WriteBlankLines(2), 0);
  bool end;
  EXPECT_EQ(w->AtEndOfStream(end), kErrBadFileMode);
  std::string s;
  EXPECT_EQ(w->ReadLine(s), kErrBadFileMode);
  ASSERT_EQ(w->Close(), 0);
  EXPECT_EQ(Get("out.txt"), "first\r\nx\r\n\r\n");  // lines end in CR LF

  auto a = TextStream::OpenFile(Path("out.txt"), IoMode::kForAppending, false, false, &err);
  ASSERT_TRUE(a);
  ASSERT_EQ(a->Write("more"), 0);
  a.reset();  // destruction flushes too
  EXPECT_EQ(Get("out.txt"), "first\r\nx\r\n\r\nmore");

  // Opening for writing empties the existing file even when nothing is written.
  auto t = TextStream::OpenFile(Path("out.txt"), IoMode::kForWriting, false, false, &err);
  ASSERT_TRUE(t);
  ASSERT_EQ(t->Close(), 0);
  EXPECT_EQ(Get("out.txt"), "");

  // With creation asked for, even a read-mode open leaves a new empty file behind.
  auto created = TextStream::OpenFile(Path("new.txt"), IoMode::kForReading, true, false, &err);
  ASSERT_TRUE(created);
  EXPECT_TRUE(stdfs::exists(Path("new.txt")));
}

TEST_F(TextStreamTest, CreateFileHonoursOverwrite) {
  Put("exists.txt", "old");
  int err = 0;
  // Without overwrite, an existing file is refused and its contents stay as they were.
  EXPECT_FALSE(TextStream::CreateFile(Path("exists.txt"), false, false, &err));
  EXPECT_EQ(err, kErrFileExists);
  EXPECT_EQ(Get("exists.txt"), "old");
  auto ts = TextStream::CreateFile(Path("exists.txt"), true, false, &err);
  ASSERT_TRUE(ts);
  ASSERT_EQ(ts->Write("new"), 0);
  ASSERT_EQ(ts->Close(), 0);
  EXPECT_EQ(Get("exists.txt"), "new");
}

TEST_F(TextStreamTest, UnicodeFilesAreUtf16LeWithBom) {
  int err = 0;
  auto w = TextStream::CreateFile(Path("u.txt"), true, true, &err);
  ASSERT_TRUE(w);
  ASSERT_EQ(w->WriteLine("A\xE9"), 0);
  ASSERT_EQ(w->Close(), 0);
  // The literal is split after "\xFE" so the hex escape cannot swallow the 'A'. The explicit
  // length of 10 keeps the embedded NULs, which would otherwise end the string.
  EXPECT_EQ(Get("u.txt"), std::string("\xFF\xFE" "A\0\xE9\0\r\0\n\0", 10));

  // The split again keeps 'h' out of the escape. The 12 bytes are the mark, four UTF-16 LE units
  // for "hi" and CR LF, then the two bytes of U+043A.
  Put("in16.txt", std::string("\xFF\xFE" "h\0i\0\r\0\n\0\x3A\x04", 12));
  auto r = TextStream::OpenFile(Path("in16.txt"), IoMode::kForReading, false, true, &err);
  ASSERT_TRUE(r);
  std::string line;
  ASSERT_EQ(r->ReadLine(line), 0);
  EXPECT_EQ(line, "hi");
  ASSERT_EQ(r->ReadLine(line), 0);
  EXPECT_EQ(line, "?");  // U+043A has no Latin-1 form
}

}  // namespace
}  // namespace tarvo::vbs
