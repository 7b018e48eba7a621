// "Scripting.FileSystemObject" with its TextStream, File, Folder and the
// Files/Folders collections.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "vbscript/dispatch.h"
#include "vbscript/engine.h"
#include "vbscript/object.h"
#include "vbscript/runtime/file_system.h"
#include "vbscript/runtime/text_stream.h"

namespace tarvo::vbs::rt {

class FileSystemObject : public TableObject<FileSystemObject> {
 public:
  static const DispatchTable<FileSystemObject>& Table();
  // The host gives the standard streams and the random bits of
  // temporary names; without one, the default host does.
  explicit FileSystemObject(Host* host = nullptr) : host_(host ? *host : DefaultHost()) {}
  std::string_view TypeName() const override { return "FileSystemObject"; }

 private:
  Host& host_;
};

class TextStreamObject : public TableObject<TextStreamObject> {
 public:
  static const DispatchTable<TextStreamObject>& Table();
  explicit TextStreamObject(std::unique_ptr<TextStream> stream) : stream_(std::move(stream)) {}
  std::string_view TypeName() const override { return "TextStream"; }

 private:
  std::unique_ptr<TextStream> stream_;
};

// What a File and a Folder share: the item they stand for and the members
// both have.
class FileItem {
 protected:
  FileItem(fs::FileInfo info, bool folder) : info_(std::move(info)), folder_(folder) {}
  bool Path(Call& c) const;
  bool Name(Call& c) const;
  bool Type(Call& c) const;
  bool DateLastModified(Call& c) const;
  bool Attributes(Call& c) const;
  bool ParentFolder(Call& c) const;
  bool Delete(Call& c) const;

  fs::FileInfo info_;
  bool folder_;
};

class FileObject : public TableObject<FileObject>, private FileItem {
 public:
  static const DispatchTable<FileObject>& Table();
  explicit FileObject(fs::FileInfo info) : FileItem(std::move(info), false) {}
  std::string_view TypeName() const override { return "File"; }
};

class FolderObject : public TableObject<FolderObject>, private FileItem {
 public:
  static const DispatchTable<FolderObject>& Table();
  explicit FolderObject(fs::FileInfo info) : FileItem(std::move(info), true) {}
  std::string_view TypeName() const override { return "Folder"; }

 private:
  // Files or SubFolders, indexed at once when the script gives a name.
  bool List(Call& c, bool folders) const;
};

// Files or SubFolders of a folder, as listed when the collection was asked for.
class FileCollectionObject : public TableObject<FileCollectionObject> {
 public:
  static const DispatchTable<FileCollectionObject>& Table();
  FileCollectionObject(std::string folder, bool folders, std::vector<fs::FileInfo> entries)
      : folder_(std::move(folder)), folders_(folders), entries_(std::move(entries)) {}
  std::string_view TypeName() const override { return folders_ ? "Folders" : "Files"; }
  bool NewEnum(std::unique_ptr<Enumerator>& out, ScriptError& err) override;

 private:
  std::string folder_;
  bool folders_;
  std::vector<fs::FileInfo> entries_;
};

// A time of the file system as a script Date (local time).
Variant DateFromTime(time_t t);

}  // namespace tarvo::vbs::rt
