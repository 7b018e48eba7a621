// Loading and saving through the file system: saving never leaves a
// half-written document behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "document/tarvo_doc.h"
#include "model/notifier.h"
#include "support/temp_dir_test.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

// Each test works in its own temporary directory from TempDirTest, named with the given prefix, so
// Entries can check that a save leaves exactly the expected files.
class DocumentFileTest : public tarvo::testing::TempDirTest {
 protected:
  DocumentFileTest() : TempDirTest("tarvo-document-test-") {}
  // Returns the directory's file names sorted, so the comparisons do not depend on the order the
  // file system lists them in.
  std::vector<std::string> Entries() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  // Adds one field and a PPD name, enough to compare a loaded document against the saved one.
  static void Fill(CTarvoDoc& doc) {
    FieldDef f;
    f.name = "MTI";
    f.type = FieldType::CONSTANT;
    f.representation = Representation::ASCII;
    f.defaultValue = "0100";
    f.length = 4;
    ASSERT_TRUE(doc.AddField(f));
    doc.SetPpdName("$PPD");
  }
};

TEST_F(DocumentFileTest, SaveThenLoadRestoresTheDocument) {
  CTarvoDoc doc;
  Fill(doc);
  const fs::path path = dir_ / "sample.tarvo";
  // A successful save takes the path as the document's own and clears its modified flag.
  Status saved = doc.Save(path);
  ASSERT_TRUE(saved) << saved.text();
  EXPECT_EQ(saved.CodeAs<DocError>(), DocError::None);
  EXPECT_EQ(doc.PathName(), path);
  EXPECT_FALSE(doc.IsModified());
  EXPECT_EQ(Entries(), std::vector<std::string>{"sample.tarvo"});  // no temporary left
  const std::string bytes = Read(path);
  EXPECT_EQ(bytes, doc.SaveToString());
  EXPECT_EQ(bytes.rfind("<TarvoDocument>", 0), 0u);  // no declaration, no byte-order mark

  CTarvoDoc loaded;
  RecordingNotifier n;
  Status r = loaded.Load(path, n);
  ASSERT_TRUE(r) << r.text();
  EXPECT_EQ(loaded.PathName(), path);
  EXPECT_EQ(loaded.Fields(), doc.Fields());
  EXPECT_EQ(loaded.PpdName(), "$PPD");
}

TEST_F(DocumentFileTest, SavingOverADocumentKeepsItsPermissions) {
  const fs::path path = dir_ / "kept.tarvo";
  { std::ofstream(path) << "old"; }
  // Sets a mode by hand, so the check below shows the saved file keeps the old file's permissions
  // instead of whatever a new file would get.
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  CTarvoDoc doc;
  Fill(doc);
  ASSERT_TRUE(doc.Save(path));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // Masking with 07777 keeps only the permission bits and drops the file-type bits of st_mode.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Read(path), doc.SaveToString());
}

TEST_F(DocumentFileTest, FailedSaveReportsAndLeavesNothingBehind) {
  CTarvoDoc doc;
  Fill(doc);
  doc.SetModified(true);

  // The target is a directory: the rename fails after the data was written.
  const fs::path blocked = dir_ / "blocked.tarvo";
  fs::create_directory(blocked);
  fs::path marker = blocked / "inside";
  { std::ofstream(marker) << "x"; }
  // The save fails, yet the directory, its content and the document's state all stay as they were,
  // with no temporary file left beside them.
  Status r = doc.Save(blocked);
  EXPECT_FALSE(r);
  EXPECT_EQ(r.CodeAs<DocError>(), DocError::WriteFailed);
  EXPECT_EQ(r.text().rfind("Unable to save " + blocked.string() + ": ", 0), 0u) << r.text();
  EXPECT_TRUE(fs::is_directory(blocked));
  EXPECT_TRUE(fs::exists(marker));
  EXPECT_EQ(Entries(), std::vector<std::string>{"blocked.tarvo"});
  // A failed save neither clears the modified flag nor adopts the path.
  EXPECT_TRUE(doc.IsModified());
  EXPECT_TRUE(doc.PathName().empty());

  // The folder does not exist.
  Status missing = doc.Save(dir_ / "no-such-folder" / "x.tarvo");
  EXPECT_FALSE(missing);
  EXPECT_EQ(missing.CodeAs<DocError>(), DocError::WriteFailed);
}

TEST_F(DocumentFileTest, LongestFileNameStillSaves) {
  CTarvoDoc doc;
  Fill(doc);
  // 249 letters plus ".tarvo" give 255 characters; the save must succeed and leave only that one
  // entry.
  const fs::path path = dir_ / (std::string(249, 'L') + ".tarvo");  // 255 characters
  Status r = doc.Save(path);
  ASSERT_TRUE(r) << r.text();
  EXPECT_EQ(Read(path), doc.SaveToString());
  EXPECT_EQ(Entries().size(), 1u);
}

TEST_F(DocumentFileTest, SavingThroughALinkReplacesTheLinkedFile) {
  const fs::path real = dir_ / "real.tarvo";
  const fs::path link = dir_ / "link.tarvo";
  { std::ofstream(real) << "old"; }
  // The save writes through the link: the link itself survives and the file it points to gets the
  // new content.
  fs::create_symlink(real, link);
  CTarvoDoc doc;
  Fill(doc);
  ASSERT_TRUE(doc.Save(link));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Read(real), doc.SaveToString());
}

TEST_F(DocumentFileTest, LoadFailuresSayWhy) {
  CTarvoDoc doc;
  RecordingNotifier n;
  Status missing = doc.Load(dir_ / "absent.tarvo", n);
  EXPECT_EQ(missing.CodeAs<DocError>(), DocError::OpenFailed);
  EXPECT_EQ(missing.text().rfind("Unable to open " + (dir_ / "absent.tarvo").string() + ": ", 0), 0u)
      << missing.text();

  // A directory opens but cannot be read, so the text names reading and carries the system message
  // for EISDIR, while the code stays OpenFailed.
  Status folder = doc.Load(dir_, n);
  EXPECT_EQ(folder.CodeAs<DocError>(), DocError::OpenFailed);
  EXPECT_EQ(folder.text(), "Unable to read " + dir_.string() + ": " + std::strerror(EISDIR));

  const fs::path legacy = dir_ / "old.tarvo";
  { std::ofstream(legacy, std::ios::binary) << "\x16WinTarvo Version  3.10" << std::string(8, '\0'); }
  Status old = doc.Load(legacy, n);
  EXPECT_EQ(old.CodeAs<DocError>(), DocError::BadFormat);
  EXPECT_TRUE(doc.PathName().empty());
  EXPECT_TRUE(n.messages.empty());
}

}  // namespace
}  // namespace tarvo
