/*
 * Provides path text helpers and file operations built on POSIX stat calls and std::filesystem;
 * each operation returns 0 or a script error number. Every operation first passes its path through
 * NativePath. DeleteFile, DeleteFolder and CopyFile then expand a wildcard in the last component
 * with Expand into a sorted target list and act on each target in turn. They stop at the first
 * failure, so targets already handled stay done. The name helpers only work on text, apart from
 * GetAbsolutePathName, which reads the current directory.
 */
#include "vbscript/runtime/file_system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "vbscript/runtime/regex_engine.h"
#include "vbscript/runtime/text_stream.h"

namespace tarvo::vbs::fs {

namespace {

namespace stdfs = std::filesystem;

bool IsSep(char c) { return c == '/' || c == '\\'; }

// The loop keeps at least one character, so "/" stays the root while "a//" becomes "a".
std::string_view StripTrailingSeps(std::string_view p) {
  while (p.size() > 1 && IsSep(p.back())) p.remove_suffix(1);
  return p;
}

// The folder part and the last component of a path, split at its last "/".
void SplitLast(const std::string& path, std::string& dir, std::string& leaf) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    dir = ".";
    leaf = path;
    return;
  }
  dir = slash == 0 ? "/" : path.substr(0, slash);
  leaf = path.substr(slash + 1);
}

std::string Join(const std::string& dir, const std::string& leaf) {
  // A "." folder yields the bare leaf, so matches of a relative pattern like "*.txt" come back as
  // "a.txt" rather than "./a.txt".
  if (dir.empty() || dir == ".") return leaf;
  if (dir.back() == '/') return dir + leaf;
  return dir + "/" + leaf;
}

int ErrorFromCode(const std::error_code& ec, bool creating) {
  return ErrnoToScriptError(ec.value(), creating);
}

// Entries of `dir` whose names match `pattern`, files or folders.
int Expand(const std::string& dir, const std::string& pattern, bool folders,
           std::vector<std::string>& out) {
  std::error_code ec;
  // The error_code form turns a missing or unreadable folder into kErrPathNotFound instead of an
  // exception.
  stdfs::directory_iterator it(dir, ec);
  if (ec) return kErrPathNotFound;
  for (const auto& entry : it) {
    std::error_code tec;
    // An entry whose type cannot be read counts as not a folder, because is_directory then returns
    // false.
    bool is_dir = entry.is_directory(tec);
    std::string name = entry.path().filename().string();
    if (is_dir == folders && WildcardMatch(pattern, name)) out.push_back(Join(dir, name));
  }
  // Sorting fixes a byte-order processing order that does not depend on the order in which the
  // folder lists its entries.
  std::sort(out.begin(), out.end());
  return 0;
}

// An existing target is refused without overwrite, refused when it is a folder, and refused when
// it is the source file itself. Because of those checks, overwrite_existing is passed
// unconditionally. stat follows links, so a link to a folder counts as a folder.
int CopyOne(const std::string& source, const std::string& target, bool overwrite) {
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    if (!overwrite) return kErrFileExists;
    if (S_ISDIR(st.st_mode)) return kErrPermission;
    std::error_code ec;
    // If equivalent fails, its result is false and the copy goes ahead.
    if (stdfs::equivalent(source, target, ec)) return kErrPermission;
  }
  std::error_code ec;
  stdfs::copy_file(source, target, stdfs::copy_options::overwrite_existing, ec);
  if (ec) return ErrorFromCode(ec, true);
  return 0;
}

}  // namespace

// "a\\b.txt" is kept as given when something of that exact name exists, else becomes "a/b.txt".
// lstat lets even a dangling link of that name count as existing.
std::string NativePath(std::string_view path) {
  std::string given(path);
  if (given.find('\\') == std::string::npos) return given;
  struct stat st {};
  if (::lstat(given.c_str(), &st) == 0) return given;
  std::replace(given.begin(), given.end(), '\\', '/');
  return given;
}

// An empty side returns the other unchanged. When path ends in a separator, every leading
// separator of name is dropped, so ("a/", "//b") gives "a/b". When only name starts with one, the
// two are joined as they are, and otherwise a "/" is inserted: ("a", "b") gives "a/b".
std::string BuildPath(std::string_view path, std::string_view name) {
  if (path.empty()) return std::string(name);
  if (name.empty()) return std::string(path);
  if (IsSep(path.back())) {
    while (!name.empty() && IsSep(name.front())) name.remove_prefix(1);
    return std::string(path) + std::string(name);
  }
  if (IsSep(name.front())) return std::string(path) + std::string(name);
  return std::string(path) + "/" + std::string(name);
}

// Trailing separators are ignored first: "a/b/" gives "b", "c:\\x\\y.txt" gives "y.txt", and "/"
// or "///" give "".
std::string GetFileName(std::string_view path) {
  path = StripTrailingSeps(path);
  if (path.size() == 1 && IsSep(path[0])) return "";
  size_t i = path.size();
  while (i > 0 && !IsSep(path[i - 1])) --i;
  return std::string(path.substr(i));
}

std::string GetBaseName(std::string_view path) {
  std::string name = GetFileName(path);
  // Only the last dot splits, so "a.tar.gz" gives "a.tar", and ".profile" gives an empty base
  // name.
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string GetExtensionName(std::string_view path) {
  std::string name = GetFileName(path);
  size_t dot = name.rfind('.');
  // Text after the last dot: "a.tar.gz" gives "gz", and a name without a dot gives "".
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

// For example, "a/b/c" gives "a/b", "/a" gives "/", "a//b" gives "a", and a bare "a" gives ""
// because i reaches 0.
std::string GetParentFolderName(std::string_view path) {
  path = StripTrailingSeps(path);
  if (path.size() == 1 && IsSep(path[0])) return "";  // the root has no parent
  size_t i = path.size();
  while (i > 0 && !IsSep(path[i - 1])) --i;
  if (i == 0) return "";
  std::string_view parent = path.substr(0, i);
  std::string_view stripped = StripTrailingSeps(parent);
  // When the parent is the root, it is returned as the single separator.
  if (stripped.size() == 1 && IsSep(stripped[0])) return std::string(stripped);
  while (!stripped.empty() && IsSep(stripped.back())) stripped.remove_suffix(1);
  return std::string(stripped);
}

std::string GetAbsolutePathName(std::string_view path) {
  std::error_code ec;
  // The error_code overloads return an empty path on failure, and the result is then "".
  // lexically_normal folds "." and ".." as text without resolving links.
  stdfs::path p = path.empty() ? stdfs::current_path(ec) : stdfs::absolute(stdfs::path(path), ec);
  std::string out = p.lexically_normal().string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

// "?" matches any one character, and a "*" remembers where it was seen. On a mismatch, the match
// retries from the character after mark. For example, "*.txt" against "a.txt": the star takes
// nothing, "." fails against "a", mark moves to 1, and the rest then matches.
bool WildcardMatch(std::string_view pattern, std::string_view name) {
  // Case matters, as it does for the file names themselves here.
  // Iterative with one backtrack point for the last "*": linear in practice
  // and no recursion whatever the pattern.
  size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool HasWildcards(std::string_view path) {
  size_t slash = path.rfind('/');
  std::string_view leaf = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return leaf.find_first_of("*?") != std::string_view::npos;
}

bool FileExists(const std::string& path_given) {
  const std::string path = NativePath(path_given);
  struct stat st {};
  // stat follows links, so a link to a folder is not a file, and a dangling link is neither a file
  // nor a folder.
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool FolderExists(const std::string& path_given) {
  const std::string path = NativePath(path_given);
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int CreateFolder(const std::string& path_given) {
  const std::string path = NativePath(path_given);
  if (path.empty()) return kErrPathNotFound;
  // Creates one level only, with 0777 limited by the process umask. An existing folder or a
  // missing parent comes back through ErrnoToScriptError.
  if (::mkdir(path.c_str(), 0777) == 0) return 0;
  return ErrnoToScriptError(errno, true);
}

int DeleteFile(const std::string& spec_given, bool force) {
  const std::string spec = NativePath(spec_given);
  std::vector<std::string> targets;
  if (HasWildcards(spec)) {
    std::string dir, leaf;
    SplitLast(spec, dir, leaf);
    if (int e = Expand(dir, leaf, false, targets)) return e;
  } else if (FileExists(spec)) {
    targets.push_back(spec);
  }
  // Both a wildcard with no match and a literal path that is not an existing file give
  // kErrFileNotFound.
  if (targets.empty()) return kErrFileNotFound;
  for (const std::string& t : targets) {
    struct stat st {};
    // A file without write permission counts as read-only: only `force`
    // deletes it, as a read-only file elsewhere.
    if (!force && ::lstat(t.c_str(), &st) == 0 && !S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR))
      return kErrPermission;
    if (::unlink(t.c_str()) != 0) return ErrnoToScriptError(errno, false);
  }
  return 0;
}

int DeleteFolder(const std::string& spec_given, bool force) {
  const std::string spec = NativePath(spec_given);
  std::string path(StripTrailingSeps(spec));
  std::vector<std::string> targets;
  if (HasWildcards(path)) {
    std::string dir, leaf;
    SplitLast(path, dir, leaf);
    if (int e = Expand(dir, leaf, true, targets)) return e;
  } else if (FolderExists(path)) {
    targets.push_back(path);
  }
  if (targets.empty()) return kErrPathNotFound;
  for (const std::string& t : targets) {
    std::error_code ec;
    // remove_all deletes the folder with everything inside it, and any error is reported as
    // kErrPermission.
    stdfs::remove_all(t, ec);
    if (ec) return kErrPermission;
  }
  return 0;
}

int CopyFile(const std::string& source_given, const std::string& dest_given, bool overwrite) {
  const std::string source = NativePath(source_given);
  const std::string dest = NativePath(dest_given);
  std::vector<std::string> sources;
  bool wild = HasWildcards(source);
  if (wild) {
    std::string dir, leaf;
    SplitLast(source, dir, leaf);
    if (int e = Expand(dir, leaf, false, sources)) return e;
  } else if (FileExists(source)) {
    sources.push_back(source);
  }
  if (sources.empty()) return kErrFileNotFound;
  bool into_folder = !dest.empty() && IsSep(dest.back());
  bool dest_is_folder = FolderExists(dest);
  // A destination ending in a separator must be an existing folder.
  if (into_folder && !dest_is_folder) return kErrPathNotFound;
  // A single file onto an existing folder name, without a trailing
  // separator, is refused rather than guessed at.
  if (!into_folder && dest_is_folder && !wild) return kErrPermission;
  // A wildcard source needs an existing folder as its destination, even without a trailing
  // separator.
  if (wild && !dest_is_folder) return kErrPathNotFound;
  for (const std::string& s : sources) {
    std::string target = (into_folder || wild) ? BuildPath(dest, GetFileName(s)) : dest;
    if (int e = CopyOne(s, target, overwrite)) return e;
  }
  return 0;
}

int MoveFile(const std::string& source_given, const std::string& dest_given) {
  const std::string source = NativePath(source_given);
  const std::string dest = NativePath(dest_given);
  if (!FileExists(source)) return kErrFileNotFound;
  std::string target = dest;
  // A folder destination receives the file under its own name. The target must not exist yet, and
  // lstat makes even a dangling link block it.
  if ((!dest.empty() && IsSep(dest.back())) || FolderExists(dest)) {
    if (!FolderExists(dest)) return kErrPathNotFound;
    target = BuildPath(dest, GetFileName(source));
  }
  struct stat st {};
  if (::lstat(target.c_str(), &st) == 0) return kErrFileExists;
  if (::rename(source.c_str(), target.c_str()) == 0) return 0;
  // rename cannot cross file systems (EXDEV), so in that case the file is copied without overwrite
  // and the source is unlinked. If that unlink fails, the copy remains.
  if (errno != EXDEV) return ErrnoToScriptError(errno, true);
  if (int e = CopyOne(source, target, false)) return e;
  return ::unlink(source.c_str()) == 0 ? 0 : ErrnoToScriptError(errno, false);
}

int Stat(const std::string& path_given, bool want_folder, FileInfo& info) {
  const std::string path = NativePath(path_given);
  int missing = want_folder ? kErrPathNotFound : kErrFileNotFound;
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return missing;
  // An item of the other kind is reported the same way as a missing one.
  if (S_ISDIR(st.st_mode) != want_folder) return missing;
  info.path = GetAbsolutePathName(path);
  info.name = GetFileName(info.path);
  // The root's file name is empty, so its name becomes its path.
  if (info.name.empty()) info.name = info.path;
  info.size = static_cast<uint64_t>(st.st_size);
  info.modified = st.st_mtime;
  info.is_folder = want_folder;
  return 0;
}

int ListFolder(const std::string& path_given, bool folders, std::vector<FileInfo>& out) {
  const std::string path = NativePath(path_given);
  std::error_code ec;
  stdfs::directory_iterator it(path, ec);
  if (ec) return kErrPathNotFound;
  for (const auto& entry : it) {
    FileInfo info;
    // Entries of the other kind, or entries that vanish before Stat, are skipped.
    if (Stat(entry.path().string(), folders, info) == 0) out.push_back(std::move(info));
  }
  // Names are compared byte by byte after RegexFold, then shorter first, then by exact bytes. The
  // last step breaks ties between names differing only in case, so "B" sorts before "b" and both
  // come after "a".
  std::sort(out.begin(), out.end(), [](const FileInfo& a, const FileInfo& b) {
    size_t n = std::min(a.name.size(), b.name.size());
    for (size_t i = 0; i < n; ++i) {
      unsigned char x = RegexFold(static_cast<unsigned char>(a.name[i]));
      unsigned char y = RegexFold(static_cast<unsigned char>(b.name[i]));
      if (x != y) return x < y;
    }
    if (a.name.size() != b.name.size()) return a.name.size() < b.name.size();
    return a.name < b.name;
  });
  return 0;
}

int FolderSize(const std::string& path_given, double& total) {
  const std::string path = NativePath(path_given);
  std::error_code ec;
  stdfs::recursive_directory_iterator it(path, stdfs::directory_options::skip_permission_denied, ec);
  if (ec) return kErrPathNotFound;
  total = 0;
  // Links are counted as themselves and never followed, so a link to a
  // parent folder cannot make the walk endless.
  for (const stdfs::recursive_directory_iterator end; it != end; it.increment(ec)) {
    // An error during the walk returns kErrPermission, leaving total with the partial sum.
    if (ec) return kErrPermission;
    const auto status = it->symlink_status(ec);
    if (!ec && stdfs::is_regular_file(status)) total += static_cast<double>(it->file_size(ec));
  }
  return 0;
}

}  // namespace tarvo::vbs::fs
