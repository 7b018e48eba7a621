/*
 * Unit tests for the VBScript file-system helpers. Pure path-string functions and wildcard
 * matching are checked against fixed tables. A fixture then gives each operation test its own
 * temporary directory, where files are created, copied, moved, deleted, stat'ed and listed. Each
 * operation returns 0 or a kErr code, and the tests pin down which code each failure yields.
 */
#include "vbscript/runtime/file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "vbscript/runtime/text_stream.h"

namespace tarvo::vbs::fs {
namespace {

namespace stdfs = std::filesystem;

TEST(FsPaths, NameHelpers) {
  struct Case {
    const char* path;
    const char* file;
    const char* base;
    const char* ext;
    const char* parent;
  };
  // Each row gives the four name parts of one path. A trailing separator is ignored, so "/a/b/"
  // names "b" with parent "/a". The root and the empty string yield empty parts, and backslash
  // paths split the same way. Only the last dot starts the extension, so "arch.tar.gz" has base
  // "arch.tar".
  const Case cases[] = {
      {"/a/b/c.txt", "c.txt", "c", "txt", "/a/b"},
      {"/a/b/arch.tar.gz", "arch.tar.gz", "arch.tar", "gz", "/a/b"},
      {"/a/b/", "b", "b", "", "/a"},
      {"/a", "a", "a", "", "/"},
      {"/", "", "", "", ""},
      {"name", "name", "name", "", ""},
      {"dir/noext", "noext", "noext", "", "dir"},
      {"C:\\data\\in.log", "in.log", "in", "log", "C:\\data"},
      {"", "", "", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetFileName(c.path), c.file) << c.path;
    EXPECT_EQ(GetBaseName(c.path), c.base) << c.path;
    EXPECT_EQ(GetExtensionName(c.path), c.ext) << c.path;
    EXPECT_EQ(GetParentFolderName(c.path), c.parent) << c.path;
  }
  EXPECT_EQ(BuildPath("/tmp", "x.txt"), "/tmp/x.txt");
  EXPECT_EQ(BuildPath("/tmp/", "x.txt"), "/tmp/x.txt");
  // A separator on both sides of the join still leaves a single one, and an empty folder yields
  // the name unchanged.
  EXPECT_EQ(BuildPath("/tmp/", "/x.txt"), "/tmp/x.txt");
  EXPECT_EQ(BuildPath("C:\\t\\", "x"), "C:\\t\\x");
  EXPECT_EQ(BuildPath("", "x"), "x");
  // "." segments are dropped, ".." removes the preceding segment and the trailing separator goes,
  // so "/a/./b/../c/" becomes "/a/c".
  EXPECT_EQ(GetAbsolutePathName("/a/./b/../c/"), "/a/c");
}

TEST(FsPaths, Wildcards) {
  EXPECT_TRUE(WildcardMatch("*.txt", "a.txt"));
  EXPECT_FALSE(WildcardMatch("*.txt", "a.txt.bak"));
  EXPECT_TRUE(WildcardMatch("a?c*", "abcdef"));
  EXPECT_TRUE(WildcardMatch("*", ""));
  // Matching is case-sensitive, and a "*" may consume nothing.
  EXPECT_FALSE(WildcardMatch("*.TXT", "a.txt"));
  // Several stars against a 5000-character run must still finish and report the match.
  EXPECT_TRUE(WildcardMatch("*a*a*a*b", std::string(5000, 'a') + "b"));
  EXPECT_TRUE(HasWildcards("/x/*.log"));
  // Only wildcards in the last path component count; a "?" inside a folder name does not.
  EXPECT_FALSE(HasWildcards("/x?y/file"));
}

class FsOpsTest : public ::testing::Test {
 protected:
  // mkdtemp rewrites the XXXXXX in place, so tmpl holds the created directory's path afterwards.
  void SetUp() override {
    char tmpl[] = "/tmp/vbsrt_fs_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    // Owner rights on the temporary directory are added back before removal, and any failure to do
    // so is ignored.
    stdfs::permissions(dir_, stdfs::perms::owner_all, stdfs::perm_options::add, ec);
    stdfs::remove_all(dir_);
  }
  std::string P(const std::string& name) const { return dir_ + "/" + name; }
  void Put(const std::string& name, const std::string& bytes) const {
    std::ofstream(P(name), std::ios::binary) << bytes;
  }
  std::string Get(const std::string& name) const {
    std::ifstream in(P(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string dir_;
};

TEST_F(FsOpsTest, ExistsCreateDelete) {
  Put("f.txt", "x");
  EXPECT_TRUE(FileExists(P("f.txt")));
  // FileExists and FolderExists each reject the other kind of entry.
  EXPECT_FALSE(FileExists(dir_));
  EXPECT_TRUE(FolderExists(dir_));
  EXPECT_FALSE(FolderExists(P("f.txt")));

  EXPECT_EQ(CreateFolder(P("sub")), 0);
  // A second CreateFolder on the same path reports kErrFileExists. A missing parent gives
  // kErrPathNotFound, so parents are never created.
  EXPECT_EQ(CreateFolder(P("sub")), kErrFileExists);
  EXPECT_EQ(CreateFolder(P("no/sub")), kErrPathNotFound);

  EXPECT_EQ(DeleteFile(P("missing.txt"), false), kErrFileNotFound);
  // A folder passed to DeleteFile counts as not found.
  EXPECT_EQ(DeleteFile(P("sub"), false), kErrFileNotFound);
  Put("ro.txt", "r");
  ::chmod(P("ro.txt").c_str(), 0444);
  // A read-only file is refused without the force flag and removed with it.
  EXPECT_EQ(DeleteFile(P("ro.txt"), false), kErrPermission);
  EXPECT_EQ(DeleteFile(P("ro.txt"), true), 0);
  Put("a.log", "");
  Put("b.log", "");
  // A wildcard deletes every match and leaves non-matching files. When nothing matches, the result
  // is kErrFileNotFound.
  EXPECT_EQ(DeleteFile(P("*.log"), false), 0);
  EXPECT_FALSE(FileExists(P("a.log")));
  EXPECT_EQ(DeleteFile(P("*.log"), false), kErrFileNotFound);
  EXPECT_TRUE(FileExists(P("f.txt")));

  EXPECT_EQ(DeleteFolder(P("sub"), false), 0);
  EXPECT_EQ(DeleteFolder(P("sub"), false), kErrPathNotFound);
}

TEST_F(FsOpsTest, CopyAndMove) {
  Put("src.txt", "data");
  // The third argument allows overwriting. Without it, an existing destination gives
  // kErrFileExists and keeps its contents.
  EXPECT_EQ(CopyFile(P("src.txt"), P("dst.txt"), true), 0);
  EXPECT_EQ(Get("dst.txt"), "data");
  Put("src.txt", "new");
  EXPECT_EQ(CopyFile(P("src.txt"), P("dst.txt"), false), kErrFileExists);
  EXPECT_EQ(Get("dst.txt"), "data");
  // Copying a file onto itself is refused with kErrPermission and leaves the file intact.
  EXPECT_EQ(CopyFile(P("src.txt"), P("src.txt"), true), kErrPermission);
  EXPECT_EQ(Get("src.txt"), "new");
  EXPECT_EQ(CopyFile(P("nope.txt"), P("x.txt"), true), kErrFileNotFound);
  ASSERT_EQ(CreateFolder(P("out")), 0);
  // A destination ending in a separator is taken as a folder, so the file keeps its name inside
  // it. Naming an existing folder without the separator gives kErrPermission.
  EXPECT_EQ(CopyFile(P("src.txt"), P("out/"), true), 0);
  EXPECT_EQ(Get("out/src.txt"), "new");
  EXPECT_EQ(CopyFile(P("src.txt"), P("out"), true), kErrPermission);
  // With a wildcard source, the destination is used as a folder even without a trailing separator,
  // and every match is copied into it.
  EXPECT_EQ(CopyFile(P("*.txt"), P("out"), true), 0);
  EXPECT_EQ(Get("out/dst.txt"), "data");
  // A missing destination folder yields kErrPathNotFound.
  EXPECT_EQ(CopyFile(P("src.txt"), P("none/"), true), kErrPathNotFound);

  EXPECT_EQ(MoveFile(P("src.txt"), P("moved.txt")), 0);
  EXPECT_FALSE(FileExists(P("src.txt")));
  // MoveFile refuses to overwrite an existing file, while a destination ending in a separator
  // moves the file into that folder.
  EXPECT_EQ(MoveFile(P("moved.txt"), P("dst.txt")), kErrFileExists);
  EXPECT_EQ(MoveFile(P("moved.txt"), P("out/")), 0);
  EXPECT_EQ(Get("out/moved.txt"), "new");
}

TEST_F(FsOpsTest, StatAndListing) {
  Put("b.txt", "12345");
  Put("A.txt", "");
  Put("c.dat", "");
  ASSERT_EQ(CreateFolder(P("zdir")), 0);
  FileInfo info;
  // The second argument selects folder mode. Asking for a file at a folder path gives
  // kErrFileNotFound, and asking for a folder at a file path gives kErrPathNotFound.
  ASSERT_EQ(Stat(P("b.txt"), false, info), 0);
  EXPECT_EQ(info.size, 5u);
  EXPECT_EQ(info.name, "b.txt");
  EXPECT_EQ(info.path, P("b.txt"));
  EXPECT_EQ(Stat(P("zdir"), false, info), kErrFileNotFound);
  EXPECT_EQ(Stat(P("b.txt"), true, info), kErrPathNotFound);
  EXPECT_EQ(Stat(P("none"), true, info), kErrPathNotFound);

  std::vector<FileInfo> files;
  ASSERT_EQ(ListFolder(dir_, false, files), 0);
  std::vector<std::string> names;
  for (auto& f : files) names.push_back(f.name);
  // Files come back in name order, and the subfolder is left out of the file listing.
  EXPECT_EQ(names, (std::vector<std::string>{"A.txt", "b.txt", "c.dat"}));
  std::vector<FileInfo> folders;
  ASSERT_EQ(ListFolder(dir_, true, folders), 0);
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_EQ(folders[0].name, "zdir");
}

}  // namespace
}  // namespace tarvo::vbs::fs
