#include "document/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace tarvo {
namespace {

std::string ErrnoText(int err) { return std::strerror(err); }

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now and reports the result (a delayed write error shows here).
  int Close() {
    int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// A name no other writer in this or another process picks at the same time.
std::filesystem::path TemporaryName(const std::filesystem::path& target, unsigned attempt) {
  static std::atomic<unsigned> counter{0};
  const auto ticks = static_cast<unsigned long long>(
      std::chrono::steady_clock::now().time_since_epoch().count());
  // Part of the target's name shows whose temporary it is; the cut keeps the
  // whole name within the file system's limit.
  std::string name = ".";
  name += target.filename().string().substr(0, 120);
  name += ".tmp";
  name += std::to_string(::getpid());
  name += '.';
  name += std::to_string(counter.fetch_add(1) + attempt);
  name += '.';
  name += std::to_string(ticks % 1000000007ULL);
  return target.parent_path() / name;
}

}  // namespace

Result<std::string> ReadWholeFile(const std::filesystem::path& path) {
  auto unreadable = [&](std::string_view why) {
    return Status::Fail("Unable to read " + path.string() + ": " + std::string(why));
  };
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return Status::Fail("Unable to open " + path.string() + ": " + ErrnoText(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return unreadable(ErrnoText(errno));
  if (S_ISDIR(st.st_mode)) return unreadable(ErrnoText(EISDIR));
  std::string out;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return unreadable(ErrnoText(errno));
    }
    if (n == 0) break;
    if (out.size() + static_cast<std::size_t>(n) > kMaxDocumentFileSize)
      return unreadable("the file is too large for a document");
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

Status WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::path target = path;
  std::error_code ec;
  if (std::filesystem::is_symlink(target, ec)) {
    auto resolved = std::filesystem::canonical(target, ec);
    if (!ec) target = resolved;
  }
  const std::string shown = path.string();
  auto fail = [&](int err) { return Status::Fail("Unable to save " + shown + ": " + ErrnoText(err)); };

  std::filesystem::path tmp;
  int rawFd = -1;
  for (unsigned attempt = 0; attempt < 100 && rawFd < 0; ++attempt) {
    tmp = TemporaryName(target, attempt);
    // 0666 lets the umask decide, as for any new file.
    rawFd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (rawFd < 0 && errno != EEXIST) return fail(errno);
  }
  if (rawFd < 0) return fail(EEXIST);
  Fd fd(rawFd);
  auto failAndRemove = [&](int err) {
    ::unlink(tmp.c_str());
    return fail(err);
  };

  struct stat st {};
  if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    if (::fchmod(fd.get(), st.st_mode & 07777) != 0) return failAndRemove(errno);
  }
  if (!WriteAll(fd.get(), bytes)) return failAndRemove(errno);
  if (::fsync(fd.get()) != 0) return failAndRemove(errno);
  if (fd.Close() != 0) return failAndRemove(errno);
  if (::rename(tmp.c_str(), target.c_str()) != 0) return failAndRemove(errno);

  // Make the rename itself durable; a failure here no longer endangers the
  // document, so it is not reported.
  std::filesystem::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  Fd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dirFd.get() >= 0) (void)::fsync(dirFd.get());
  return Status::Ok();
}

}  // namespace tarvo
