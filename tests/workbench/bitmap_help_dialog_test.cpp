// The "Bitmap Help" dialog on the offscreen platform: typing in "Bit Map",
// ticking boxes, relabelling by group, a variable bitmap's hidden boxes,
// "OK" and "Cancel", and the toolbar button.
#include "workbench/bitmap_help_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "model/notifier.h"
#include "widget_app.h"
#include "workbench/main_window.h"

namespace tarvo {
namespace {

// The existing text is selected and deleted with real key events, then the new text is typed, so
// the edit's input checks and change handling run just as for a user.
void Retype(QLineEdit* e, const QString& text) {
  e->selectAll();
  QTest::keyClick(e, Qt::Key_Delete);
  QTest::keyClicks(e, text);
}

// Bit numbers (1..64 of the value) whose boxes are ticked.
std::vector<int> Ticked(const BitmapHelpDialog& d) {
  std::vector<int> bits;
  // Box i stands for bit i+1 of the value, whatever group label the box shows.
  for (std::size_t i = 0; i < kBitmapBoxCount; ++i)
    if (d.box(i)->isChecked()) bits.push_back(static_cast<int>(i) + 1);
  return bits;
}

std::vector<int> AllBits() {
  std::vector<int> bits(kBitmapBoxCount);
  // This gives 1 through kBitmapBoxCount in order, the expected result when every hex digit is F.
  std::iota(bits.begin(), bits.end(), 1);
  return bits;
}

class BitmapHelpWidget : public ::testing::Test {
 protected:
  void SetUp() override { testing::EnsureWidgetApp(); }
};

TEST_F(BitmapHelpWidget, ShowsItsTextsAndTheOpenedValue) {
  // Each hex digit covers four bits, high bit first. In "7234054128C08000", '7' (0111) gives bits
  // 2-4, '2' gives 7, '3' gives 11-12, '4' gives 14, '5' gives 22 and 24, '4' gives 26, '1' gives
  // 32, '2' gives 35, '8' gives 37, 'C' gives 41-42 and the last '8' gives 49. A secondary bitmap
  // opens on the Secondary group, so box 0 reads "Bit 65".
  BitmapHelpDialog d("7234054128C08000", FieldType::SECBITMAP);
  EXPECT_EQ(d.windowTitle(), "Bitmap Help");
  EXPECT_EQ(d.bitMapEdit()->text(), "7234054128C08000");
  EXPECT_EQ(d.bitMapEdit()->maxLength(), 16);
  EXPECT_EQ(d.groupButton(BitmapGroup::Primary)->text(), "Primary Bit Map");
  EXPECT_EQ(d.groupButton(BitmapGroup::Secondary)->text(), "Secondery Bit Map");
  EXPECT_EQ(d.groupButton(BitmapGroup::Tertiary)->text(), "Tertiary Bit Map");
  EXPECT_TRUE(d.groupButton(BitmapGroup::Secondary)->isChecked());
  EXPECT_EQ(d.box(0)->text(), "Bit 65");
  EXPECT_EQ(Ticked(d), (std::vector<int>{2, 3, 4, 7, 11, 12, 14, 22, 24, 26, 32, 35, 37, 41, 42, 49}));
}

TEST_F(BitmapHelpWidget, TypingTheTextSetsTheBoxes) {
  // Worked cases. "a" is 1010 and ticks bits 1 and 3. In "1x2" the 'x' is refused, leaving "12",
  // where '1' is 0001 (bit 4) and '2' is 0010 (bit 7). The seventeenth digit of the last case is
  // refused by the 16-character limit.
  const struct {
    const char* typed;
    const char* shown;  // what the hexadecimal-only box kept
    std::vector<int> bits;
  } cases[] = {
      {"C000000000000001", "C000000000000001", {1, 2, 64}},
      {"a", "a", {1, 3}},
      {"1x2", "12", {4, 7}},
      {"FFFFFFFFFFFFFFFF0", "FFFFFFFFFFFFFFFF", AllBits()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    BitmapHelpDialog d({}, FieldType::PRIBITMAP);
    d.show();
    Retype(d.bitMapEdit(), QString::fromLatin1(c.typed));
    EXPECT_EQ(d.bitMapEdit()->text(), c.shown);
    EXPECT_EQ(Ticked(d), c.bits);
    EXPECT_EQ(d.Value(), c.shown);
  }
}

TEST_F(BitmapHelpWidget, TickingABoxRewritesTheText) {
  BitmapHelpDialog d("0000", FieldType::PRIBITMAP);
  d.show();
  // Mouse clicks need the dialog exposed on the offscreen platform first. The click point lies
  // inside each box.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
  QTest::mouseClick(d.box(0), Qt::LeftButton, {}, QPoint(4, 4));
  // Bit 1 is the high bit of the first digit, so "0000" becomes "8000". The text keeps its four
  // characters and is not padded out to sixteen.
  EXPECT_EQ(d.bitMapEdit()->text(), "8000");
  QTest::mouseClick(d.box(15), Qt::LeftButton, {}, QPoint(4, 4));
  // Box 15 is bit 16, the low bit of the fourth digit, so "8000" becomes "8001".
  EXPECT_EQ(d.bitMapEdit()->text(), "8001");
  QTest::mouseClick(d.box(0), Qt::LeftButton, {}, QPoint(4, 4));
  EXPECT_EQ(d.bitMapEdit()->text(), "0001");
  EXPECT_EQ(d.Value(), "0001");
}

TEST_F(BitmapHelpWidget, GroupButtonsRelabelTheBoxes) {
  BitmapHelpDialog d({}, FieldType::PRIBITMAP);
  d.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
  const struct {
    BitmapGroup group;
    const char* first;
    const char* last;
  } cases[] = {
      {BitmapGroup::Secondary, "Bit 65", "Bit 128"},
      {BitmapGroup::Tertiary, "Bit 129", "Bit 192"},
      {BitmapGroup::Primary, "Bit 1", "Bit 64"},
  };
  for (const auto& c : cases) {
    // Each group shifts the labels by 64 and resets the text to sixteen zeros. Primary comes last
    // to show that going back restores "Bit 1".
    QTest::mouseClick(d.groupButton(c.group), Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(d.box(0)->text(), c.first);
    EXPECT_EQ(d.box(63)->text(), c.last);
    EXPECT_EQ(d.bitMapEdit()->text(), "0000000000000000");
  }
}

TEST_F(BitmapHelpWidget, AVariableBitmapHidesBoxesPastItsLengthAndLocksTheGroup) {
  BitmapHelpDialog d("A5C3", FieldType::VARBITMAP);
  d.show();
  // "A5C3" has four hex digits, so only the first 16 boxes stay visible. isVisibleTo checks
  // visibility relative to the dialog.
  for (std::size_t i = 0; i < kBitmapBoxCount; ++i) EXPECT_EQ(d.box(i)->isVisibleTo(&d), i < 16) << i;
  for (BitmapGroup g : {BitmapGroup::Primary, BitmapGroup::Secondary, BitmapGroup::Tertiary})
    EXPECT_FALSE(d.groupButton(g)->isEnabled());
  EXPECT_TRUE(d.groupButton(BitmapGroup::Primary)->isChecked());
  EXPECT_EQ(d.box(15)->text(), "Bit 16");
}

// Runs Edit on "0000", ticks box 1 and leaves with the given button.
std::optional<std::string> EditAndLeave(QDialogButtonBox::StandardButton leave) {
  // The zero-delay timer fires once Edit's modal loop is running, so the dialog can be found as
  // the active modal widget. Ticking box 0 turns "0000" into "8000" before the chosen button is
  // pressed.
  QTimer::singleShot(0, [leave] {
    auto* d = qobject_cast<BitmapHelpDialog*>(QApplication::activeModalWidget());
    if (!d) return;
    d->box(0)->click();
    d->findChild<QDialogButtonBox*>()->button(leave)->click();
  });
  return BitmapHelpDialog::Edit("0000", FieldType::PRIBITMAP);
}

TEST_F(BitmapHelpWidget, OkHandsBackTheValueAndCancelNothing) {
  EXPECT_EQ(EditAndLeave(QDialogButtonBox::Ok), std::optional<std::string>("8000"));
  EXPECT_EQ(EditAndLeave(QDialogButtonBox::Cancel), std::nullopt);
}

TEST_F(BitmapHelpWidget, TheToolbarButtonOpensItOnSixteenZeros) {
  RecordingNotifier notifier;
  CMainFrame::Services s;
  s.notifier = &notifier;
  CMainFrame frame(s);
  QAction* a = frame.FindAction("bitmapHelp");
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->isEnabled());

  QString text;
  QString title;
  bool groupEnabled = false;
  // The lambda captures by reference and runs inside the modal loop that the action starts. It
  // records what the dialog showed, then accepts it so that trigger returns.
  QTimer::singleShot(0, [&] {
    auto* d = qobject_cast<BitmapHelpDialog*>(QApplication::activeModalWidget());
    if (!d) return;
    text = d->bitMapEdit()->text();
    title = d->windowTitle();
    groupEnabled = d->groupButton(BitmapGroup::Tertiary)->isEnabled();
    d->box(0)->click();
    d->accept();
  });
  a->trigger();
  EXPECT_EQ(title, "Bitmap Help");
  EXPECT_EQ(text, "0000000000000000");
  EXPECT_TRUE(groupEnabled);
  // The accepted value raises no message and opens no document.
  EXPECT_TRUE(notifier.messages.empty());
  EXPECT_TRUE(frame.documents().empty());
}

}  // namespace
}  // namespace tarvo
