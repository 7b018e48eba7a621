/*
 * Implements the script-visible FileSystemObject, TextStream, File, Folder and Files/SubFolders
 * collection objects, each as a static dispatch table. Table entries read their arguments from
 * Call, call the fs helpers or the TextStream, and turn a nonzero result into a script error
 * through Check. File and Folder objects hold a FileInfo taken by Stat when they are made. Path
 * and name come from that FileInfo, while dates and attributes stat again on each call. A
 * collection lists its folder once and builds new File or Folder objects from its stored entries
 * on lookup or enumeration.
 */
#include "vbscript/runtime/fso_object.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "vbscript/convert.h"
#include "vbscript/runtime/script_args.h"

namespace tarvo::vbs::rt {

namespace {

// 0 means success, and any other number is passed to Fail as the script error.
bool Check(int number, ScriptError& err) {
  if (number == 0) return true;
  return Fail(err, number);
}

Variant MakeStream(std::unique_ptr<TextStream> ts) {
  return Variant::FromObject(MakeObject<TextStreamObject>(std::move(ts)));
}

// Stat checks the item's kind, so GetFile on a folder fails with file-not-found, and GetFolder on
// a file fails with path-not-found.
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
bool OpenArgs(const Call& c, size_t mode_at, size_t format_at, IoMode& mode, bool& unicode) {
  // iomode defaults to 1 and format to 0. A format of -2 is treated like 0, not as Unicode.
  const int32_t m = c.Long(mode_at, 1);
  if (c.err) return false;
  const int32_t f = c.Long(format_at, 0);
  if (c.err) return false;
  if ((m != 1 && m != 2 && m != 8) || (f != 0 && f != -1 && f != -2)) return c.Fail(kErrInvalidCall);
  mode = static_cast<IoMode>(m);
  unicode = f == -1;
  return true;
}

std::string TempFolder() {
  // TMPDIR is used when it is set and not empty, else "/tmp".
  const char* t = std::getenv("TMPDIR");
  return t && *t ? t : "/tmp";
}

}  // namespace

Variant DateFromTime(time_t t) {
  struct tm lt {};
  // Converts to local time through localtime_r, to whole seconds.
  localtime_r(&t, &lt);
  return Variant::Date(DateSerialValue(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday) +
                       TimeSerialValue(lt.tm_hour, lt.tm_min, lt.tm_sec));
}

// ------------------------------------------------------------ FileSystemObject
namespace {

// A member that gives a text made from its first argument.
template <std::string (*Make)(std::string_view)>
bool TextOf(FileSystemObject&, Call& c) {
  // Make is only called when converting the argument did not fail.
  const std::string s = c.Str(0);
  return !c.err && c.Return(Variant::String(Make(s)));
}

}  // namespace

const DispatchTable<FileSystemObject>& FileSystemObject::Table() {
  using F = FileSystemObject;
  static const DispatchTable<F> table{
      {1, "BuildPath", Arity(2), kNoAssignment,
       [](F&, Call& c) {
         const std::string a = c.Str(0), b = c.Str(1);
         return !c.err && c.Return(Variant::String(fs::BuildPath(a, b)));
       }},
      {2, "GetFileName", Arity(1), kNoAssignment, TextOf<fs::GetFileName>},
      {3, "GetBaseName", Arity(1), kNoAssignment, TextOf<fs::GetBaseName>},
      {4, "GetExtensionName", Arity(1), kNoAssignment, TextOf<fs::GetExtensionName>},
      {5, "GetParentFolderName", Arity(1), kNoAssignment, TextOf<fs::GetParentFolderName>},
      {6, "GetAbsolutePathName", Arity(1), kNoAssignment, TextOf<fs::GetAbsolutePathName>},
      {7, "GetTempName", Arity(0), kNoAssignment,
       [](F& self, Call& c) {
         char buf[16];
         // Takes the low 20 bits of the host's random value as five hex digits, so 0x12AB3 gives
         // "rad12AB3.tmp". The name is 12 characters and fits in buf. No file is checked for.
         std::snprintf(buf, sizeof buf, "rad%05X.tmp", static_cast<unsigned>(self.host_.Random() & 0xFFFFF));
         return c.Return(Variant::String(buf));
       }},
      {8, "FileExists", Arity(1), kNoAssignment,
       [](F&, Call& c) {
         const std::string p = c.Str(0);
         return !c.err && c.Return(Variant::Bool(fs::FileExists(p)));
       }},
      {9, "FolderExists", Arity(1), kNoAssignment,
       [](F&, Call& c) {
         const std::string p = c.Str(0);
         return !c.err && c.Return(Variant::Bool(fs::FolderExists(p)));
       }},
      {10, "CreateFolder", Arity(1), kNoAssignment,
       [](F&, Call& c) {
         const std::string p = c.Str(0);
         // The new folder is then looked up to return a Folder object. If that lookup fails, the
         // call fails although the folder exists.
         return !c.err && Check(fs::CreateFolder(p), c.err) && GetItem(p, true, c.result, c.err);
       }},
      {11, "DeleteFile", Arity(1, 2), kNoAssignment,
       [](F&, Call& c) {
         const std::string p = c.Str(0);
         // Both arguments are read before one check of err covers them; force defaults to false.
         const bool force = c.Bool(1, false);
         return !c.err && Check(fs::DeleteFile(p, force), c.err);
       }},
      {12, "DeleteFolder", Arity(1, 2), kNoAssignment,
       [](F&, Call& c) {
         const std::string p = c.Str(0);
         const bool force = c.Bool(1, false);
         return !c.err && Check(fs::DeleteFolder(p, force), c.err);
       }},
      {13, "CopyFile", Arity(2, 3), kNoAssignment,
       [](F&, Call& c) {
         const std::string from = c.Str(0), to = c.Str(1);
         // For CopyFile, overwrite defaults to true.
         const bool overwrite = c.Bool(2, true);
         return !c.err && Check(fs::CopyFile(from, to, overwrite), c.err);
       }},
      {14, "MoveFile", Arity(2), kNoAssignment,
       [](F&, Call& c) {
         const std::string from = c.Str(0), to = c.Str(1);
         return !c.err && Check(fs::MoveFile(from, to), c.err);
       }},
      {15, "GetFile", Arity(1), kNoAssignment,
       [](F&, Call& c) {
         const std::string p = c.Str(0);
         return !c.err && GetItem(p, false, c.result, c.err);
       }},
      {16, "GetFolder", Arity(1), kNoAssignment,
       [](F&, Call& c) {
         const std::string p = c.Str(0);
         return !c.err && GetItem(p, true, c.result, c.err);
       }},
      {17, "OpenTextFile", Arity(1, 4), kNoAssignment,
       [](F&, Call& c) {
         const std::string p = c.Str(0);
         IoMode mode;
         bool unicode;
         // iomode is the second argument and format the fourth; create, the third, is read after
         // them and defaults to false.
         if (c.err || !OpenArgs(c, 1, 3, mode, unicode)) return false;
         const bool create = c.Bool(2, false);
         if (c.err) return false;
         int e = 0;
         auto ts = TextStream::OpenFile(p, mode, create, unicode, &e);
         // On failure, the error number that OpenFile stored in e is raised.
         return ts ? c.Return(MakeStream(std::move(ts))) : c.Fail(e);
       }},
      {18, "CreateTextFile", Arity(1, 3), kNoAssignment,
       [](F&, Call& c) {
         const std::string p = c.Str(0);
         // overwrite defaults to true, and unicode to false.
         const bool overwrite = c.Bool(1, true);
         const bool unicode = c.Bool(2, false);
         if (c.err) return false;
         int e = 0;
         auto ts = TextStream::CreateFile(p, overwrite, unicode, &e);
         return ts ? c.Return(MakeStream(std::move(ts))) : c.Fail(e);
       }},
      // Only the temporary folder (2) has a counterpart here.
      {19, "GetSpecialFolder", Arity(1), kNoAssignment,
       [](F&, Call& c) {
         const int32_t which = ToLong(c.args[0], c.err);
         if (c.err) return false;
         // Any other folder number is an invalid call.
         return which == 2 ? GetItem(TempFolder(), true, c.result, c.err) : c.Fail(kErrInvalidCall);
       }},
      // No drive letters here.
      {20, "GetDriveName", Arity(1), kNoAssignment, [](F&, Call& c) { return c.Return(Variant::String("")); }},
      {21, "DriveExists", Arity(1), kNoAssignment, [](F&, Call& c) { return c.Return(Variant::Bool(false)); }},
      {22, "GetStandardStream", Arity(1, 2), kNoAssignment,
       [](F& self, Call& c) {
         const int32_t which = ToLong(c.args[0], c.err);
         if (c.err) return false;
         // Only 0 to 2 reach the host. An empty ObjectRef, either from the host or for numbers
         // outside that range, is an invalid call.
         ObjectRef stream = which >= 0 && which <= 2 ? self.host_.StandardStream(which) : ObjectRef();
         return stream ? c.Return(Variant::FromObject(stream)) : c.Fail(kErrInvalidCall);
       }},
  };
  return table;
}

// ------------------------------------------------------------ TextStream
const DispatchTable<TextStreamObject>& TextStreamObject::Table() {
  using S = TextStreamObject;
  static const DispatchTable<S> table{
      {1, "ReadLine", Arity(0), kNoAssignment,
       [](S& self, Call& c) {
         std::string t;
         // The stream fills t only on success; a nonzero result becomes the script error.
         return Check(self.stream_->ReadLine(t), c.err) && c.Return(Variant::String(std::move(t)));
       }},
      {2, "ReadAll", Arity(0), kNoAssignment,
       [](S& self, Call& c) {
         std::string t;
         return Check(self.stream_->ReadAll(t), c.err) && c.Return(Variant::String(std::move(t)));
       }},
      {3, "Read", Arity(1), kNoAssignment,
       [](S& self, Call& c) {
         const int32_t n = ToLong(c.args[0], c.err);
         if (c.err) return false;
         // A negative count is refused before the cast to size_t, where it would become a huge
         // count.
         if (n < 0) return c.Fail(kErrInvalidCall);
         std::string t;
         return Check(self.stream_->Read(static_cast<size_t>(n), t), c.err) && c.Return(Variant::String(std::move(t)));
       }},
      {4, "Skip", Arity(1), kNoAssignment,
       [](S& self, Call& c) {
         const int32_t n = ToLong(c.args[0], c.err);
         if (c.err) return false;
         // Same negative check as Read, for the same reason.
         if (n < 0) return c.Fail(kErrInvalidCall);
         return Check(self.stream_->Skip(static_cast<size_t>(n)), c.err);
       }},
      {5, "SkipLine", Arity(0), kNoAssignment, [](S& self, Call& c) { return Check(self.stream_->SkipLine(), c.err); }},
      {6, "Write", Arity(1), kNoAssignment,
       [](S& self, Call& c) {
         const std::string t = c.Str(0);
         return !c.err && Check(self.stream_->Write(t), c.err);
       }},
      {7, "WriteLine", Arity(0, 1), kNoAssignment,
       [](S& self, Call& c) {
         const std::string t = c.Str(0);
         return !c.err && Check(self.stream_->WriteLine(t), c.err);
       }},
      {8, "WriteBlankLines", Arity(1), kNoAssignment,
       [](S& self, Call& c) {
         const int32_t n = ToLong(c.args[0], c.err);
         // The count is passed to the stream as converted.
         return !c.err && Check(self.stream_->WriteBlankLines(n), c.err);
       }},
      {9, "AtEndOfStream", Arity(0), kNoAssignment,
       [](S& self, Call& c) {
         bool at = false;
         return Check(self.stream_->AtEndOfStream(at), c.err) && c.Return(Variant::Bool(at));
       }},
      {10, "AtEndOfLine", Arity(0), kNoAssignment,
       [](S& self, Call& c) {
         bool at = false;
         return Check(self.stream_->AtEndOfLine(at), c.err) && c.Return(Variant::Bool(at));
       }},
      {11, "Line", Arity(0), kNoAssignment,
       [](S& self, Call& c) { return c.Return(Variant::Long(static_cast<int32_t>(self.stream_->line()))); }},
      {12, "Column", Arity(0), kNoAssignment,
       [](S& self, Call& c) { return c.Return(Variant::Long(static_cast<int32_t>(self.stream_->column()))); }},
      {13, "Close", Arity(0), kNoAssignment, [](S& self, Call& c) { return Check(self.stream_->Close(), c.err); }},
  };
  return table;
}

// ------------------------------------------------------------ File and Folder
// Members that File and Folder share; the default member is Path.
bool FileItem::Path(Call& c) const { return c.Return(Variant::String(info_.path)); }
bool FileItem::Name(Call& c) const { return c.Return(Variant::String(info_.name)); }
bool FileItem::Type(Call& c) const { return c.Return(Variant::String(folder_ ? "File folder" : "File")); }
bool FileItem::DateLastModified(Call& c) const {
  // Stats again, so the date reflects changes made since this object was built, and a removed item
  // fails.
  fs::FileInfo now;
  return Check(fs::Stat(info_.path, folder_, now), c.err) && c.Return(DateFromTime(now.modified));
}
bool FileItem::Attributes(Call& c) const {
  fs::FileInfo now;
  // The stat only serves to fail when the item is gone or has changed kind; the value itself is
  // fixed.
  return Check(fs::Stat(info_.path, folder_, now), c.err) && c.Return(Variant::Long(folder_ ? 16 : 32));  // Directory / Archive
}
bool FileItem::ParentFolder(Call& c) const {
  const std::string parent = fs::GetParentFolderName(info_.path);
  // The root has no parent name and gives Nothing.
  if (parent.empty()) return c.Return(Variant::Nothing());
  return GetItem(parent, true, c.result, c.err);
}
bool FileItem::Delete(Call& c) const {
  // force defaults to false and is passed to the delete for this object's kind.
  const bool force = c.Bool(0, false);
  if (c.err) return false;
  return Check(folder_ ? fs::DeleteFolder(info_.path, force) : fs::DeleteFile(info_.path, force), c.err);
}

const DispatchTable<FileObject>& FileObject::Table() {
  using F = FileObject;
  static const DispatchTable<F> table{
      {kDefaultMember, "Path", Arity(0), kNoAssignment, [](F& self, Call& c) { return self.Path(c); }},
      {1, "Name", Arity(0), Arity(1),
       [](F& self, Call& c) {
         // Assigning renames within the same folder through MoveFile, so an existing target is
         // refused: "/d/a.txt" with Name = "b.txt" becomes "/d/b.txt".
         if (!c.assigning()) return self.Name(c);
         // Renaming keeps the file in its folder.
         const std::string name = ToString(c.value(), c.err);
         if (c.err) return false;
         const std::string target = fs::BuildPath(fs::GetParentFolderName(self.info_.path), name);
         if (!Check(fs::MoveFile(self.info_.path, target), c.err)) return false;
         fs::FileInfo renamed;
         // If the renamed file cannot be stated, the old info is kept and the call still succeeds.
         if (fs::Stat(target, false, renamed) == 0) self.info_ = std::move(renamed);
         return true;
       }},
      {2, "Size", Arity(0), kNoAssignment,
       [](F& self, Call& c) {
         fs::FileInfo now;
         if (!Check(fs::Stat(self.info_.path, false, now), c.err)) return false;
         // Sizes up to 2147483647 are returned as a Long, larger ones as a Double, so 3 GB gives
         // 3221225472.
         if (now.size <= 0x7FFFFFFF) return c.Return(Variant::Long(static_cast<int32_t>(now.size)));
         return c.Return(Variant::Double(static_cast<double>(now.size)));
       }},
      {3, "DateLastModified", Arity(0), kNoAssignment, [](F& self, Call& c) { return self.DateLastModified(c); }},
      {4, "ParentFolder", Arity(0), kNoAssignment, [](F& self, Call& c) { return self.ParentFolder(c); }},
      {5, "Delete", Arity(0, 1), kNoAssignment, [](F& self, Call& c) { return self.Delete(c); }},
      {6, "Copy", Arity(1, 2), kNoAssignment,
       [](F& self, Call& c) {
         const std::string dest = c.Str(0);
         // overwrite defaults to true, as for the object's CopyFile.
         const bool overwrite = c.Bool(1, true);
         return !c.err && Check(fs::CopyFile(self.info_.path, dest, overwrite), c.err);
       }},
      {7, "Move", Arity(1), kNoAssignment,
       [](F& self, Call& c) {
         const std::string dest = c.Str(0);
         if (c.err || !Check(fs::MoveFile(self.info_.path, dest), c.err)) return false;
         // Uses the same target MoveFile used: inside dest under the file's name when dest is a
         // folder, otherwise dest itself.
         const std::string target = fs::FolderExists(dest) ? fs::BuildPath(dest, self.info_.name) : dest;
         fs::FileInfo moved;
         if (fs::Stat(target, false, moved) == 0) self.info_ = std::move(moved);
         return true;
       }},
      {8, "OpenAsTextStream", Arity(0, 2), kNoAssignment,
       [](F& self, Call& c) {
         IoMode mode;
         bool unicode;
         if (!OpenArgs(c, 0, 1, mode, unicode)) return false;
         int e = 0;
         // create is false, so a file removed since this object was built fails to open.
         auto ts = TextStream::OpenFile(self.info_.path, mode, false, unicode, &e);
         return ts ? c.Return(MakeStream(std::move(ts))) : c.Fail(e);
       }},
      {9, "Attributes", Arity(0), kNoAssignment, [](F& self, Call& c) { return self.Attributes(c); }},
      {10, "Type", Arity(0), kNoAssignment, [](F& self, Call& c) { return self.Type(c); }},
  };
  return table;
}

const DispatchTable<FolderObject>& FolderObject::Table() {
  using D = FolderObject;
  static const DispatchTable<D> table{
      {kDefaultMember, "Path", Arity(0), kNoAssignment, [](D& self, Call& c) { return self.Path(c); }},
      {1, "Name", Arity(0), kNoAssignment, [](D& self, Call& c) { return self.Name(c); }},
      {2, "Size", Arity(0), kNoAssignment,
       [](D& self, Call& c) {
         double total = 0;
         // Returns the recursive byte total as a Double.
         return Check(fs::FolderSize(self.info_.path, total), c.err) && c.Return(Variant::Double(total));
       }},
      {3, "DateLastModified", Arity(0), kNoAssignment, [](D& self, Call& c) { return self.DateLastModified(c); }},
      {4, "ParentFolder", Arity(0), kNoAssignment, [](D& self, Call& c) { return self.ParentFolder(c); }},
      {5, "Delete", Arity(0, 1), kNoAssignment, [](D& self, Call& c) { return self.Delete(c); }},
      {6, "Files", Arity(0, 1), kNoAssignment, [](D& self, Call& c) { return self.List(c, false); }},
      {7, "SubFolders", Arity(0, 1), kNoAssignment, [](D& self, Call& c) { return self.List(c, true); }},
      {8, "IsRootFolder", Arity(0), kNoAssignment,
       [](D& self, Call& c) { return c.Return(Variant::Bool(self.info_.path == "/")); }},
      {9, "CreateTextFile", Arity(1, 3), kNoAssignment,
       [](D& self, Call& c) {
         const std::string name = c.Str(0);
         const bool overwrite = c.Bool(1, true);
         const bool unicode = c.Bool(2, false);
         if (c.err) return false;
         int e = 0;
         // The new file is placed inside this folder through BuildPath.
         auto ts = TextStream::CreateFile(fs::BuildPath(self.info_.path, name), overwrite, unicode, &e);
         return ts ? c.Return(MakeStream(std::move(ts))) : c.Fail(e);
       }},
      {10, "Attributes", Arity(0), kNoAssignment, [](D& self, Call& c) { return self.Attributes(c); }},
      {11, "Type", Arity(0), kNoAssignment, [](D& self, Call& c) { return self.Type(c); }},
  };
  return table;
}

// folder.Files("a.txt") indexes the collection at once.
bool FolderObject::List(Call& c, bool folders) const {
  std::vector<fs::FileInfo> entries;
  // The listing is taken once, so the collection does not follow later changes to the folder.
  if (!Check(fs::ListFolder(info_.path, folders, entries), c.err)) return false;
  c.result = Variant::FromObject(MakeObject<FileCollectionObject>(info_.path, folders, std::move(entries)));
  return IndexDefault(c.result, c.args, c.err);
}

// ------------------------------------------------------------ Files / Folders
const DispatchTable<FileCollectionObject>& FileCollectionObject::Table() {
  using L = FileCollectionObject;
  static const DispatchTable<L> table{
      // Items are found by name, as in the folder.
      {kDefaultMember, "Item", Arity(1), kNoAssignment,
       [](L& self, Call& c) {
         const std::string name = c.Str(0);
         if (c.err) return false;
         // Name matching is exact and case-sensitive, even though the listing is sorted without
         // regard to case.
         for (const auto& e : self.entries_)
           if (e.name == name) return GetItem(e.path, self.folders_, c.result, c.err);
         return c.Fail(self.folders_ ? kErrPathNotFound : kErrFileNotFound);
       }},
      {1, "Count", Arity(0), kNoAssignment,
       [](L& self, Call& c) { return c.Return(Variant::Long(static_cast<int32_t>(self.entries_.size()))); }},
      // Only the SubFolders collection can add.
      {2, "Add", Arity(1), kNoAssignment,
       [](L& self, Call& c) {
         // A Files collection reports no such member. A new folder is not added to this
         // collection's entries, so Count stays the same.
         if (!self.folders_) return c.Fail(kErrNoSuchMember);
         const std::string name = c.Str(0);
         if (c.err) return false;
         const std::string path = fs::BuildPath(self.folder_, name);
         return Check(fs::CreateFolder(path), c.err) && GetItem(path, true, c.result, c.err);
       }},
  };
  return table;
}

// Builds fresh objects from the stored entries without stating again, so an item removed since the
// listing still appears.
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
