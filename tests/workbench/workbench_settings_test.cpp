/*
 * Checks two workbench settings helpers: the cleanup that deletes temporary audit copies from a
 * folder's Audits directory, and the recent-files list with its save and load through QSettings.
 */
#include "workbench/workbench_settings.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>
#include <fstream>

namespace tarvo {
namespace {

// The table sets the rule: a file name that starts with '~' and ends in .aud or .eaud, in any
// case, is removed. So "~notes.txt", "~audit.aud.bak" and "a~b.aud" stay, and the count of 4 is
// the four true rows.
TEST(WorkbenchSettings, OnlyTemporaryAuditCopiesAreRemoved) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::filesystem::path root = dir.path().toStdString();
  std::filesystem::create_directories(root / "Audits");
  const struct {
    const char* name;
    bool removed;
  } files[] = {
      {"~copy1.aud", true},  {"~COPY2.AUD", true},   {"~extract.eaud", true}, {"~x.EAud", true},
      {"keep.aud", false},   {"~notes.txt", false},  {"~audit.aud.bak", false}, {"a~b.aud", false},
  };
  for (const auto& f : files) std::ofstream(root / "Audits" / f.name) << "x";
  // A directory whose name fits the pattern must survive, so only regular files are removed.
  std::filesystem::create_directories(root / "Audits" / "~folder.aud");
  EXPECT_EQ(RemoveTemporaryAuditCopies(root), 4u);
  for (const auto& f : files) EXPECT_EQ(std::filesystem::exists(root / "Audits" / f.name), !f.removed) << f.name;
  EXPECT_TRUE(std::filesystem::exists(root / "Audits" / "~folder.aud"));
  // A root with no Audits folder gives 0 instead of failing.
  EXPECT_EQ(RemoveTemporaryAuditCopies(root / "missing"), 0u);
}

// Ten adds leave kMax entries, newest first: "/d/10.tarvo" down to "/d/3.tarvo", so "1" and "2"
// were dropped.
TEST(WorkbenchSettings, RecentFilesKeepEightMostRecentFirstEachOnce) {
  RecentFiles r;
  for (int i = 1; i <= 10; ++i) r.Add("/d/" + std::to_string(i) + ".tarvo");
  ASSERT_EQ(r.paths().size(), RecentFiles::kMax);
  EXPECT_EQ(r.paths().front(), "/d/10.tarvo");
  EXPECT_EQ(r.paths().back(), "/d/3.tarvo");
  // Adding a path already in the list moves it to the front without a second copy, so the size
  // stays at kMax.
  r.Add("/d/5.tarvo");
  EXPECT_EQ(r.paths().front(), "/d/5.tarvo");
  EXPECT_EQ(r.paths().size(), RecentFiles::kMax);

  QTemporaryDir dir;
  // An INI file in a temporary directory keeps the round trip away from the user's real settings.
  QSettings store(dir.filePath("user.ini"), QSettings::IniFormat);
  r.Save(store);
  const RecentFiles back = RecentFiles::Load(store);
  EXPECT_EQ(back.paths(), r.paths());
}

}  // namespace
}  // namespace tarvo
