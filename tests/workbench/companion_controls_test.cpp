/*
 * Tests loading companion libraries from one folder and calling their registration entry point.
 * RegisterCompanionControls returns the load-failure text of each library it cannot open and the
 * register-failure text of each opened library that does not register, in list order. An empty
 * load text makes a missing library silent. ShippedCompanionControls gives the single shipped
 * library with its two texts.
 */
#include "workbench/companion_controls.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tarvo {
namespace {

// The two test libraries are built next to this test's binary.
const std::filesystem::path kFolder = TARVO_TEST_COMPANION_DIR;

TEST(CompanionControls, EachFailureGivesItsTextAndStartUpGoesOn) {
  ::unsetenv("TARVO_TEST_COMPANION_REGISTERED");
  const CompanionControl controls[] = {
      {"libregistering_companion.so", "load A failed", "register A failed"},
      {"libsilent_companion.so", "load B failed", "register B failed"},
      {"Missing.so", "Loading Missing.Ocx Failed\n Make Sure that the File is in the same Directory as Tarvo.exe",
       "register C failed"},
      {"Optional.so", "", "register D failed"},  // optional: missing says nothing
  };
  EXPECT_EQ(RegisterCompanionControls(kFolder, controls),
            (std::vector<std::string>{"register B failed",
                                      "Loading Missing.Ocx Failed\n Make Sure that the File is in the same Directory "
                                      "as Tarvo.exe"}));
  EXPECT_STREQ(std::getenv("TARVO_TEST_COMPANION_REGISTERED"), "1");
}

TEST(CompanionControls, OnlyTheProgramsFolderIsLookedIn) {
  // A library the loader would find on its search path is not taken.
  const CompanionControl libc[] = {{"libc.so.6", "not in the folder", "x"}};
  // A library the system loader could find elsewhere still gives its load text when it is absent
  // from the folder.
  EXPECT_EQ(RegisterCompanionControls(kFolder, libc), std::vector<std::string>{"not in the folder"});
}

TEST(CompanionControls, TheRawDataViewerIsShippedWithItsTexts) {
  const auto shipped = ShippedCompanionControls();
  ASSERT_EQ(shipped.size(), 1u);
  EXPECT_EQ(shipped[0].file, "libvistrel.so");
  EXPECT_EQ(shipped[0].loadFailText,
            "Loading Vistrel.Ocx Failed\n Make Sure that the File is in the same Directory as Tarvo.exe");
  EXPECT_EQ(shipped[0].registerFailText, "Registering Vistrel.ocx Failed\nPlease Contact Technical Support");
}

}  // namespace
}  // namespace tarvo
