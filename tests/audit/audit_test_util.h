// Small helpers of the audit tests: byte vectors written as spaced hex, a
// fixed clock at a known host timestamp, files in a folder of their own,
// the records of a stream, and a file size limit that makes writes fail.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "utils/clock.h"
#include "utils/hex.h"

namespace tarvo::audit_test {

// "00 72 41 ..." as bytes; blanks and line breaks are ignored.
inline std::string Bytes(std::string_view spaced) {
  std::string digits;
  for (char c : spaced)
    if (c != ' ' && c != '\n') digits.push_back(c);
  auto bytes = FromHex(digits);
  EXPECT_TRUE(bytes.has_value()) << spaced;
  return bytes.value_or(std::string());
}

// The host's epoch, 1974-12-31 00:00:00 UTC, in milliseconds since 1970.
inline constexpr std::int64_t kHostEpochMillis = 157'680'000'000;

// A clock 12345 hundredths (00 00 00 00 30 39) after the host's epoch.
inline FixedClock HostClock(std::int64_t hundredths = 12345) {
  return FixedClock({1974, 12, 31, 0, 2, 3, 450}, kHostEpochMillis + 10 * hundredths);
}

// The records of a stream, its block lengths checked on the way.
inline std::vector<std::string> Records(const std::string& stream) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at + 2 <= stream.size()) {
    const std::size_t length = (static_cast<std::size_t>(static_cast<unsigned char>(stream[at])) << 8) |
                               static_cast<unsigned char>(stream[at + 1]);
    EXPECT_GE(length, 2u);
    EXPECT_EQ(length % 2, 0u);
    if (length < 2 || at + length > stream.size()) break;
    out.push_back(stream.substr(at + 2, length - 2));
    at += length;
  }
  EXPECT_EQ(at, stream.size()) << "the stream ends inside a block";
  return out;
}

// "Sequence #" of a record (0 when it is too short to hold one).
inline std::uint32_t Sequence(const std::string& record) {
  if (record.size() < 94) return 0;
  std::uint32_t v = 0;
  for (std::size_t i = 90; i < 94; ++i) v = (v << 8) | static_cast<unsigned char>(record[i]);
  return v;
}

// Holds the process's file size limit for one test and puts it back. Writes
// past the limit fail with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, oldHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  sighandler_t oldHandler_;
};

// A folder of its own for each test, removed afterwards.
class TempFolder {
 public:
  TempFolder() {
    dir_ = std::filesystem::temp_directory_path() /
           ("tarvo-audit-test-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  ~TempFolder() { std::filesystem::remove_all(dir_); }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  [[nodiscard]] const std::filesystem::path& dir() const { return dir_; }
  [[nodiscard]] std::string Path(std::string_view name) const { return (dir_ / name).string(); }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::filesystem::path dir_;
};

class AuditFolder : public ::testing::Test {
 protected:
  std::string Path(std::string_view name) const { return folder_.Path(name); }
  static std::string Read(const std::string& path) { return TempFolder::Read(path); }

  TempFolder folder_;
  const std::filesystem::path& dir_ = folder_.dir();
};

}  // namespace tarvo::audit_test
