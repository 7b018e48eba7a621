// Path helpers and file operations of "Scripting.FileSystemObject".
//
// Paths are the platform's: "/" separates folders. Scripts written for the
// other platform often carry "\" separators, so the name helpers (BuildPath,
// GetFileName, GetParentFolderName, ...) accept either as a separator, and
// the file operations read a "\" as a separator unless the path names
// something as given (a file name may hold a "\"). A path's case is never
// changed.
//
// Operations return 0 or a VBScript error number (see text_stream.h).
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::vbs::fs {

// The path the file operations use: as given when that names something or
// holds no "\", else with each "\" read as "/".
std::string NativePath(std::string_view path);
std::string BuildPath(std::string_view path, std::string_view name);
std::string GetFileName(std::string_view path);       // last component
std::string GetBaseName(std::string_view path);       // last component without extension
std::string GetExtensionName(std::string_view path);  // text after the last "." of it
std::string GetParentFolderName(std::string_view path);
std::string GetAbsolutePathName(std::string_view path);

// "*" and "?" wildcards, as in the last component of DeleteFile/CopyFile.
bool WildcardMatch(std::string_view pattern, std::string_view name);
bool HasWildcards(std::string_view path);

bool FileExists(const std::string& path);    // anything but a folder
bool FolderExists(const std::string& path);

int CreateFolder(const std::string& path);
int DeleteFile(const std::string& spec, bool force);
int DeleteFolder(const std::string& spec, bool force);
int CopyFile(const std::string& source, const std::string& dest, bool overwrite);
int MoveFile(const std::string& source, const std::string& dest);

struct FileInfo {
  std::string path;  // absolute
  std::string name;
  uint64_t size = 0;
  time_t modified = 0;
  bool is_folder = false;
};
int Stat(const std::string& path, bool want_folder, FileInfo& info);
// Files (or subfolders) of a folder, sorted by name without regard to case.
int ListFolder(const std::string& path, bool folders, std::vector<FileInfo>& out);
// Bytes of the files in a folder and in all its subfolders.
int FolderSize(const std::string& path, double& total);

}  // namespace tarvo::vbs::fs
