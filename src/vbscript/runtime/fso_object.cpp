#include "vbscript/runtime/fso_object.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>

#include "vbscript/convert.h"
#include "vbscript/runtime/script_args.h"

namespace tarvo::vbs::rt {

namespace {

enum FsoMember {
  kBuildPath = 1, kGetFileName, kGetBaseName, kGetExtensionName, kGetParentFolderName,
  kGetAbsolutePathName, kGetTempName, kFileExists, kFolderExists, kCreateFolder, kDeleteFile,
  kDeleteFolder, kCopyFile, kMoveFile, kGetFile, kGetFolder, kOpenTextFile, kCreateTextFile,
  kGetSpecialFolder, kGetDriveName, kDriveExists, kGetStandardStream,
};
const MemberTable kFsoMembers{
    {"BuildPath", kBuildPath}, {"GetFileName", kGetFileName}, {"GetBaseName", kGetBaseName},
    {"GetExtensionName", kGetExtensionName}, {"GetParentFolderName", kGetParentFolderName},
    {"GetAbsolutePathName", kGetAbsolutePathName}, {"GetTempName", kGetTempName},
    {"FileExists", kFileExists}, {"FolderExists", kFolderExists}, {"CreateFolder", kCreateFolder},
    {"DeleteFile", kDeleteFile}, {"DeleteFolder", kDeleteFolder}, {"CopyFile", kCopyFile},
    {"MoveFile", kMoveFile}, {"GetFile", kGetFile}, {"GetFolder", kGetFolder},
    {"OpenTextFile", kOpenTextFile}, {"CreateTextFile", kCreateTextFile},
    {"GetSpecialFolder", kGetSpecialFolder}, {"GetDriveName", kGetDriveName},
    {"DriveExists", kDriveExists}, {"GetStandardStream", kGetStandardStream}};

enum StreamMember {
  kReadLine = 1, kReadAll, kRead, kSkip, kSkipLine, kWrite, kWriteLine, kWriteBlankLines,
  kAtEndOfStream, kAtEndOfLine, kLine, kColumn, kClose,
};
const MemberTable kStreamMembers{
    {"ReadLine", kReadLine}, {"ReadAll", kReadAll}, {"Read", kRead}, {"Skip", kSkip},
    {"SkipLine", kSkipLine}, {"Write", kWrite}, {"WriteLine", kWriteLine},
    {"WriteBlankLines", kWriteBlankLines}, {"AtEndOfStream", kAtEndOfStream},
    {"AtEndOfLine", kAtEndOfLine}, {"Line", kLine}, {"Column", kColumn}, {"Close", kClose}};

// File and Folder share most members; the default member is Path.
enum ItemMember {
  kPath = kDefaultMember, kName, kSize, kDateLastModified, kParentFolder, kDelete, kCopy, kMove,
  kOpenAsTextStream, kFiles, kSubFolders, kIsRootFolder, kFolderCreateTextFile, kAttributes, kType,
};
const MemberTable kFileMembers{
    {"Path", kPath}, {"Name", kName}, {"Size", kSize}, {"DateLastModified", kDateLastModified},
    {"ParentFolder", kParentFolder}, {"Delete", kDelete}, {"Copy", kCopy}, {"Move", kMove},
    {"OpenAsTextStream", kOpenAsTextStream}, {"Attributes", kAttributes}, {"Type", kType}};
const MemberTable kFolderMembers{
    {"Path", kPath}, {"Name", kName}, {"Size", kSize}, {"DateLastModified", kDateLastModified},
    {"ParentFolder", kParentFolder}, {"Delete", kDelete}, {"Files", kFiles}, {"SubFolders", kSubFolders}, {"IsRootFolder", kIsRootFolder},
    {"CreateTextFile", kFolderCreateTextFile}, {"Attributes", kAttributes}, {"Type", kType}};

enum CollectionMember { kItem = kDefaultMember, kCount, kAdd };
const MemberTable kCollectionMembers{{"Item", kItem}, {"Count", kCount}, {"Add", kAdd}};

bool Check(int number, ScriptError& err) {
  if (number == 0) return true;
  return Fail(err, number);
}

Variant MakeStream(std::unique_ptr<TextStream> ts) {
  return Variant::FromObject(MakeObject<TextStreamObject>(std::move(ts)));
}

bool GetItem(const std::string& path, bool folder, Variant& result, ScriptError& err) {
  fs::FileInfo info;
  if (!Check(fs::Stat(path, folder, info), err)) return false;
  if (folder)
    result = Variant::FromObject(MakeObject<FolderObject>(std::move(info)));
  else
    result = Variant::FromObject(MakeObject<FileObject>(std::move(info)));
  return true;
}

// OpenTextFile's iomode and format arguments; 5 for values outside the sets.
bool OpenArgs(std::span<Variant> args, size_t mode_at, size_t format_at, IoMode& mode, bool& unicode,
              ScriptError& err) {
  int32_t m = LongArg(args, mode_at, err, 1);
  if (err) return false;
  int32_t f = LongArg(args, format_at, err, 0);
  if (err) return false;
  if (m != 1 && m != 2 && m != 8) return Fail(err, kErrInvalidCall);
  if (f != 0 && f != -1 && f != -2) return Fail(err, kErrInvalidCall);
  mode = static_cast<IoMode>(m);
  unicode = f == -1;
  return true;
}

std::string TempFolder() {
  const char* t = std::getenv("TMPDIR");
  return t && *t ? t : "/tmp";
}

}  // namespace

Variant DateFromTime(time_t t) {
  struct tm lt {};
  localtime_r(&t, &lt);
  return Variant::Date(DateSerialValue(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday) +
                       TimeSerialValue(lt.tm_hour, lt.tm_min, lt.tm_sec));
}

// ------------------------------------------------------------ FileSystemObject
int FileSystemObject::FindMember(std::string_view name) const { return kFsoMembers.Find(name); }

bool FileSystemObject::Invoke(int id, InvokeKind kind, std::span<Variant> args, Variant& result,
                              ScriptError& err) {
  if (!IsGet(kind)) return WrongUse(err);
  auto str = [&](size_t i) { return StrArg(args, i, err); };
  auto text_result = [&](std::string s) {
    if (err) return false;
    result = Variant::String(std::move(s));
    return true;
  };
  switch (id) {
    case kBuildPath: {
      if (!ArgCount(args, 2, 2, err)) return false;
      std::string a = str(0), b = str(1);
      return text_result(fs::BuildPath(a, b));
    }
    case kGetFileName:
      if (!ArgCount(args, 1, 1, err)) return false;
      return text_result(fs::GetFileName(str(0)));
    case kGetBaseName:
      if (!ArgCount(args, 1, 1, err)) return false;
      return text_result(fs::GetBaseName(str(0)));
    case kGetExtensionName:
      if (!ArgCount(args, 1, 1, err)) return false;
      return text_result(fs::GetExtensionName(str(0)));
    case kGetParentFolderName:
      if (!ArgCount(args, 1, 1, err)) return false;
      return text_result(fs::GetParentFolderName(str(0)));
    case kGetAbsolutePathName:
      if (!ArgCount(args, 1, 1, err)) return false;
      return text_result(fs::GetAbsolutePathName(str(0)));
    case kGetDriveName:
      // No drive letters here.
      if (!ArgCount(args, 1, 1, err)) return false;
      return text_result(std::string());
    case kDriveExists:
      if (!ArgCount(args, 1, 1, err)) return false;
      result = Variant::Bool(false);
      return true;
    case kGetStandardStream: {
      if (!ArgCount(args, 1, 2, err)) return false;
      const int32_t which = ToLong(args[0], err);
      if (err) return false;
      ObjectRef stream = streams_ && which >= 0 && which <= 2 ? streams_(which) : ObjectRef();
      if (!stream) return Fail(err, kErrInvalidCall);
      result = Variant::FromObject(stream);
      return true;
    }
    case kGetTempName: {
      if (!ArgCount(args, 0, 0, err)) return false;
      static thread_local std::mt19937 gen{std::random_device{}()};
      char buf[16];
      std::snprintf(buf, sizeof buf, "rad%05X.tmp", static_cast<unsigned>(gen() & 0xFFFFF));
      return text_result(buf);
    }
    case kFileExists:
    case kFolderExists: {
      if (!ArgCount(args, 1, 1, err)) return false;
      std::string p = str(0);
      if (err) return false;
      result = Variant::Bool(id == kFileExists ? fs::FileExists(p) : fs::FolderExists(p));
      return true;
    }
    case kCreateFolder: {
      if (!ArgCount(args, 1, 1, err)) return false;
      std::string p = str(0);
      if (err || !Check(fs::CreateFolder(p), err)) return false;
      return GetItem(p, true, result, err);
    }
    case kDeleteFile:
    case kDeleteFolder: {
      if (!ArgCount(args, 1, 2, err)) return false;
      std::string p = str(0);
      bool force = BoolArg(args, 1, err, false);
      if (err) return false;
      return Check(id == kDeleteFile ? fs::DeleteFile(p, force) : fs::DeleteFolder(p, force), err);
    }
    case kCopyFile: {
      if (!ArgCount(args, 2, 3, err)) return false;
      std::string s = str(0), d = str(1);
      bool overwrite = BoolArg(args, 2, err, true);
      if (err) return false;
      return Check(fs::CopyFile(s, d, overwrite), err);
    }
    case kMoveFile: {
      if (!ArgCount(args, 2, 2, err)) return false;
      std::string s = str(0), d = str(1);
      if (err) return false;
      return Check(fs::MoveFile(s, d), err);
    }
    case kGetFile:
    case kGetFolder: {
      if (!ArgCount(args, 1, 1, err)) return false;
      std::string p = str(0);
      if (err) return false;
      return GetItem(p, id == kGetFolder, result, err);
    }
    case kGetSpecialFolder: {
      // Only the temporary folder (2) has a counterpart here.
      if (!ArgCount(args, 1, 1, err)) return false;
      int32_t which = ToLong(args[0], err);
      if (err) return false;
      if (which != 2) return Fail(err, kErrInvalidCall);
      return GetItem(TempFolder(), true, result, err);
    }
    case kOpenTextFile: {
      if (!ArgCount(args, 1, 4, err)) return false;
      std::string p = str(0);
      IoMode mode;
      bool unicode;
      if (err || !OpenArgs(args, 1, 3, mode, unicode, err)) return false;
      bool create = BoolArg(args, 2, err, false);
      if (err) return false;
      int e = 0;
      auto ts = TextStream::OpenFile(p, mode, create, unicode, &e);
      if (!ts) return Fail(err, e);
      result = MakeStream(std::move(ts));
      return true;
    }
    case kCreateTextFile: {
      if (!ArgCount(args, 1, 3, err)) return false;
      std::string p = str(0);
      bool overwrite = BoolArg(args, 1, err, true);
      bool unicode = BoolArg(args, 2, err, false);
      if (err) return false;
      int e = 0;
      auto ts = TextStream::CreateFile(p, overwrite, unicode, &e);
      if (!ts) return Fail(err, e);
      result = MakeStream(std::move(ts));
      return true;
    }
    default:
      return Fail(err, kErrNoSuchMember);
  }
}

// ------------------------------------------------------------ TextStream
int TextStreamObject::FindMember(std::string_view name) const { return kStreamMembers.Find(name); }

bool TextStreamObject::Invoke(int id, InvokeKind kind, std::span<Variant> args, Variant& result,
                              ScriptError& err) {
  if (!IsGet(kind)) return WrongUse(err);
  TextStream& ts = *stream_;
  std::string text;
  switch (id) {
    case kReadLine:
    case kReadAll:
      if (!ArgCount(args, 0, 0, err)) return false;
      if (!Check(id == kReadLine ? ts.ReadLine(text) : ts.ReadAll(text), err)) return false;
      result = Variant::String(std::move(text));
      return true;
    case kRead:
    case kSkip: {
      if (!ArgCount(args, 1, 1, err)) return false;
      int32_t n = ToLong(args[0], err);
      if (err) return false;
      if (n < 0) return Fail(err, kErrInvalidCall);
      if (id == kSkip) return Check(ts.Skip(static_cast<size_t>(n)), err);
      if (!Check(ts.Read(static_cast<size_t>(n), text), err)) return false;
      result = Variant::String(std::move(text));
      return true;
    }
    case kSkipLine:
      if (!ArgCount(args, 0, 0, err)) return false;
      return Check(ts.SkipLine(), err);
    case kWrite:
    case kWriteLine: {
      if (!ArgCount(args, id == kWrite ? 1 : 0, 1, err)) return false;
      text = StrArg(args, 0, err);
      if (err) return false;
      return Check(id == kWrite ? ts.Write(text) : ts.WriteLine(text), err);
    }
    case kWriteBlankLines: {
      if (!ArgCount(args, 1, 1, err)) return false;
      int32_t n = ToLong(args[0], err);
      if (err) return false;
      return Check(ts.WriteBlankLines(n), err);
    }
    case kAtEndOfStream:
    case kAtEndOfLine: {
      if (!ArgCount(args, 0, 0, err)) return false;
      bool at = false;
      if (!Check(id == kAtEndOfStream ? ts.AtEndOfStream(at) : ts.AtEndOfLine(at), err)) return false;
      result = Variant::Bool(at);
      return true;
    }
    case kLine:
    case kColumn:
      if (!ArgCount(args, 0, 0, err)) return false;
      result = Variant::Long(static_cast<int32_t>(id == kLine ? ts.line() : ts.column()));
      return true;
    case kClose:
      if (!ArgCount(args, 0, 0, err)) return false;
      return Check(ts.Close(), err);
    default:
      return Fail(err, kErrNoSuchMember);
  }
}

// ------------------------------------------------------------ File and Folder
namespace {

// Members that File and Folder share.
bool ItemCommon(const fs::FileInfo& info, bool folder, int id, std::span<Variant> args,
                Variant& result, ScriptError& err, bool& handled) {
  handled = true;
  switch (id) {
    case kPath:
      result = Variant::String(info.path);
      return true;
    case kName:
      result = Variant::String(info.name);
      return true;
    case kType:
      result = Variant::String(folder ? "File folder" : "File");
      return true;
    case kDateLastModified: {
      fs::FileInfo now;
      if (!Check(fs::Stat(info.path, folder, now), err)) return false;
      result = DateFromTime(now.modified);
      return true;
    }
    case kAttributes: {
      fs::FileInfo now;
      if (!Check(fs::Stat(info.path, folder, now), err)) return false;
      result = Variant::Long(folder ? 16 : 32);  // Directory / Archive
      return true;
    }
    case kParentFolder: {
      std::string parent = fs::GetParentFolderName(info.path);
      if (parent.empty()) {
        result = Variant::Nothing();
        return true;
      }
      return GetItem(parent, true, result, err);
    }
    case kDelete: {
      if (!ArgCount(args, 0, 1, err)) return false;
      bool force = BoolArg(args, 0, err, false);
      if (err) return false;
      return Check(folder ? fs::DeleteFolder(info.path, force) : fs::DeleteFile(info.path, force), err);
    }
    default:
      handled = false;
      return false;
  }
}

}  // namespace

int FileObject::FindMember(std::string_view name) const { return kFileMembers.Find(name); }

bool FileObject::Invoke(int id, InvokeKind kind, std::span<Variant> args, Variant& result,
                        ScriptError& err) {
  if (id == kName && IsPut(kind)) {
    // Renaming keeps the file in its folder.
    if (!ArgCount(args, 1, 1, err)) return false;
    std::string name = ToString(args[0], err);
    if (err) return false;
    std::string target = fs::BuildPath(fs::GetParentFolderName(info_.path), name);
    if (!Check(fs::MoveFile(info_.path, target), err)) return false;
    fs::FileInfo renamed;
    if (fs::Stat(target, false, renamed) == 0) info_ = std::move(renamed);
    return true;
  }
  if (!IsGet(kind)) return WrongUse(err);
  bool handled = false;
  bool ok = ItemCommon(info_, false, id, args, result, err, handled);
  if (handled) return ok;
  switch (id) {
    case kSize: {
      fs::FileInfo now;
      if (!Check(fs::Stat(info_.path, false, now), err)) return false;
      result = Variant::Double(static_cast<double>(now.size));
      if (now.size <= 0x7FFFFFFF) result = Variant::Long(static_cast<int32_t>(now.size));
      return true;
    }
    case kCopy: {
      if (!ArgCount(args, 1, 2, err)) return false;
      std::string dest = ToString(args[0], err);
      bool overwrite = BoolArg(args, 1, err, true);
      if (err) return false;
      return Check(fs::CopyFile(info_.path, dest, overwrite), err);
    }
    case kMove: {
      if (!ArgCount(args, 1, 1, err)) return false;
      std::string dest = ToString(args[0], err);
      if (err) return false;
      if (!Check(fs::MoveFile(info_.path, dest), err)) return false;
      std::string target = fs::FolderExists(dest) ? fs::BuildPath(dest, info_.name) : dest;
      fs::FileInfo moved;
      if (fs::Stat(target, false, moved) == 0) info_ = std::move(moved);
      return true;
    }
    case kOpenAsTextStream: {
      if (!ArgCount(args, 0, 2, err)) return false;
      IoMode mode;
      bool unicode;
      if (!OpenArgs(args, 0, 1, mode, unicode, err)) return false;
      int e = 0;
      auto ts = TextStream::OpenFile(info_.path, mode, false, unicode, &e);
      if (!ts) return Fail(err, e);
      result = MakeStream(std::move(ts));
      return true;
    }
    default:
      return Fail(err, kErrNoSuchMember);
  }
}

int FolderObject::FindMember(std::string_view name) const { return kFolderMembers.Find(name); }

bool FolderObject::Invoke(int id, InvokeKind kind, std::span<Variant> args, Variant& result,
                          ScriptError& err) {
  if (!IsGet(kind)) return WrongUse(err);
  bool handled = false;
  bool ok = ItemCommon(info_, true, id, args, result, err, handled);
  if (handled) return ok;
  switch (id) {
    case kFiles:
    case kSubFolders: {
      std::vector<fs::FileInfo> entries;
      bool folders = id == kSubFolders;
      if (!Check(fs::ListFolder(info_.path, folders, entries), err)) return false;
      result = Variant::FromObject(MakeObject<FileCollectionObject>(info_.path, folders, std::move(entries)));
      return IndexDefault(result, args, err);
    }
    case kIsRootFolder:
      result = Variant::Bool(info_.path == "/");
      return true;
    case kSize: {
      double total = 0;
      if (!Check(fs::FolderSize(info_.path, total), err)) return false;
      result = Variant::Double(total);
      return true;
    }
    case kFolderCreateTextFile: {
      if (!ArgCount(args, 1, 3, err)) return false;
      std::string name = ToString(args[0], err);
      bool overwrite = BoolArg(args, 1, err, true);
      bool unicode = BoolArg(args, 2, err, false);
      if (err) return false;
      int e = 0;
      auto ts = TextStream::CreateFile(fs::BuildPath(info_.path, name), overwrite, unicode, &e);
      if (!ts) return Fail(err, e);
      result = MakeStream(std::move(ts));
      return true;
    }
    default:
      return Fail(err, kErrNoSuchMember);
  }
}

// ------------------------------------------------------------ Files / Folders
int FileCollectionObject::FindMember(std::string_view name) const { return kCollectionMembers.Find(name); }

bool FileCollectionObject::Invoke(int id, InvokeKind kind, std::span<Variant> args, Variant& result,
                                  ScriptError& err) {
  if (!IsGet(kind)) return WrongUse(err);
  switch (id) {
    case kCount:
      if (!ArgCount(args, 0, 0, err)) return false;
      result = Variant::Long(static_cast<int32_t>(entries_.size()));
      return true;
    case kItem: {
      // Items are found by name, as in the folder.
      if (!ArgCount(args, 1, 1, err)) return false;
      std::string name = ToString(args[0], err);
      if (err) return false;
      for (const auto& e : entries_)
        if (e.name == name) return GetItem(e.path, folders_, result, err);
      return Fail(err, folders_ ? kErrPathNotFound : kErrFileNotFound);
    }
    case kAdd: {
      if (!folders_) return Fail(err, kErrNoSuchMember);
      if (!ArgCount(args, 1, 1, err)) return false;
      std::string name = ToString(args[0], err);
      if (err) return false;
      std::string path = fs::BuildPath(folder_, name);
      if (!Check(fs::CreateFolder(path), err)) return false;
      return GetItem(path, true, result, err);
    }
    default:
      return Fail(err, kErrNoSuchMember);
  }
}

bool FileCollectionObject::NewEnum(std::unique_ptr<Enumerator>& out, ScriptError&) {
  std::vector<Variant> items;
  items.reserve(entries_.size());
  for (const auto& e : entries_) {
    if (folders_)
      items.push_back(Variant::FromObject(MakeObject<FolderObject>(e)));
    else
      items.push_back(Variant::FromObject(MakeObject<FileObject>(e)));
  }
  out = std::make_unique<VectorEnumerator>(std::move(items));
  return true;
}

}  // namespace tarvo::vbs::rt
