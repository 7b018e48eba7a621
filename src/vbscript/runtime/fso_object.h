// "Scripting.FileSystemObject" with its TextStream, File, Folder and the
// Files/Folders collections.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vbscript/object.h"
#include "vbscript/runtime/file_system.h"
#include "vbscript/runtime/text_stream.h"

namespace tarvo::vbs::rt {

class FileSystemObject : public Object {
 public:
  // The host's standard streams for GetStandardStream (0 input, 1 output,
  // 2 error); without them GetStandardStream fails.
  using StandardStreams = std::function<ObjectRef(int which)>;
  FileSystemObject() = default;
  explicit FileSystemObject(StandardStreams streams) : streams_(std::move(streams)) {}
  std::string_view TypeName() const override { return "FileSystemObject"; }
  int FindMember(std::string_view name) const override;
  bool Invoke(int id, InvokeKind kind, std::span<Variant> args, Variant& result,
              ScriptError& err) override;

 private:
  StandardStreams streams_;
};

class TextStreamObject : public Object {
 public:
  explicit TextStreamObject(std::unique_ptr<TextStream> stream) : stream_(std::move(stream)) {}
  std::string_view TypeName() const override { return "TextStream"; }
  int FindMember(std::string_view name) const override;
  bool Invoke(int id, InvokeKind kind, std::span<Variant> args, Variant& result,
              ScriptError& err) override;

 private:
  std::unique_ptr<TextStream> stream_;
};

class FileObject : public Object {
 public:
  explicit FileObject(fs::FileInfo info) : info_(std::move(info)) {}
  std::string_view TypeName() const override { return "File"; }
  int FindMember(std::string_view name) const override;
  bool Invoke(int id, InvokeKind kind, std::span<Variant> args, Variant& result,
              ScriptError& err) override;

 private:
  fs::FileInfo info_;
};

class FolderObject : public Object {
 public:
  explicit FolderObject(fs::FileInfo info) : info_(std::move(info)) {}
  std::string_view TypeName() const override { return "Folder"; }
  int FindMember(std::string_view name) const override;
  bool Invoke(int id, InvokeKind kind, std::span<Variant> args, Variant& result,
              ScriptError& err) override;

 private:
  fs::FileInfo info_;
};

// Files or SubFolders of a folder, as listed when the collection was asked for.
class FileCollectionObject : public Object {
 public:
  FileCollectionObject(std::string folder, bool folders, std::vector<fs::FileInfo> entries)
      : folder_(std::move(folder)), folders_(folders), entries_(std::move(entries)) {}
  std::string_view TypeName() const override { return folders_ ? "Folders" : "Files"; }
  int FindMember(std::string_view name) const override;
  bool Invoke(int id, InvokeKind kind, std::span<Variant> args, Variant& result,
              ScriptError& err) override;
  bool NewEnum(std::unique_ptr<Enumerator>& out, ScriptError& err) override;

 private:
  std::string folder_;
  bool folders_;
  std::vector<fs::FileInfo> entries_;
};

// A time of the file system as a script Date (local time).
Variant DateFromTime(time_t t);

}  // namespace tarvo::vbs::rt
