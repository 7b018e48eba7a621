/*
 * Drives the CVistrelCtrl Qt widget with real events on its viewport. The checks cover its
 * RbaChanged and Length signals, tip text, highlight colours taken from a grab of the view,
 * clipboard contents, the context menu, the "ToolTip" setting kept in a temporary INI file, the
 * host-facing setters, row layout, the about box and the cost of painting a megabyte. The fixture
 * owns the settings and the control, and Make replaces the control, so each case starts from a new
 * one.
 */
#include "raw_viewer/vistrel_ctrl.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPixmap>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <iostream>
#include <memory>
#include <tuple>
#include <utility>

#include "workbench/companion_controls.h"
#include "workbench/widget_app.h"

namespace tarvo {
namespace {

QByteArray Letters(int n) {
  QByteArray bytes;
  for (int i = 0; i < n; ++i) bytes.append(static_cast<char>('A' + i % 26));
  return bytes;
}

class VistrelCtrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A QApplication must exist before any widget is made.
    testing::EnsureWidgetApp();
    ASSERT_TRUE(dir_.isValid());
    // The settings file lives in a fresh temporary folder, so each test starts with no "ToolTip"
    // value of its own.
    settings_ = std::make_unique<QSettings>(dir_.filePath(QStringLiteral("Tarvo.conf")), QSettings::IniFormat);
  }

  CVistrelCtrl& Make(int width = 640, int height = 400) {
    // Replacing ctrl_ destroys the previous control. Showing the new one lets it paint and lets
    // grab() capture it.
    ctrl_ = std::make_unique<CVistrelCtrl>(nullptr, settings_.get());
    ctrl_->resize(width, height);
    ctrl_->show();
    return *ctrl_;
  }

  QWidget* View() { return ctrl_->viewport(); }
  // CellRect is in viewport coordinates at the current scroll, so the centre is a point for events
  // sent to View().
  QPoint Centre(int byte) { return ctrl_->CellRect(byte).center(); }

  // A move without a button down goes straight to the view: the test
  // platform moves no real pointer.
  void Hover(QPoint pos) {
    QMouseEvent move(QEvent::MouseMove, pos, View()->mapToGlobal(pos), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(View(), &move);
  }

  // Makes byte's row the top one in sight.
  void ScrollTo(int byte) {
    QScrollBar* bar = ctrl_->verticalScrollBar();
    // A cell's top is relative to the current scroll and sits one pixel below its row's start, so
    // adding top − 1 to the bar's value puts that row at the top.
    bar->setValue(bar->value() + ctrl_->CellRect(byte).top() - 1);
  }

  // The colour most of a cell's inside shows: its background, whatever
  // glyph is drawn on it.
  static QColor Background(const QImage& image, const QRect& cell) {
    // Counts every pixel colour inside the cell, less a one-pixel edge, and returns the most
    // frequent. A glyph's few pixels do not decide the result.
    QHash<QRgb, int> counts;
    const QRect inside = cell.adjusted(1, 1, -1, -1);
    for (int y = inside.top(); y <= inside.bottom(); ++y)
      for (int x = inside.left(); x <= inside.right(); ++x) ++counts[image.pixel(x, y)];
    QRgb most = 0;
    int seen = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
      if (it.value() > seen) std::tie(most, seen) = std::pair(it.key(), it.value());
    return QColor::fromRgb(most);
  }
  QColor PixelInside(int byte) { return Background(View()->grab().toImage(), ctrl_->CellRect(byte)); }

  QTemporaryDir dir_;
  std::unique_ptr<QSettings> settings_;
  std::unique_ptr<CVistrelCtrl> ctrl_;
};

TEST_F(VistrelCtrlTest, DragFromTenToFourCountsSevenAndHighlightsThem) {
  CVistrelCtrl& c = Make();
  c.SetData(Letters(100));
  QSignalSpy rba(&c, &CVistrelCtrl::RbaChanged);
  QSignalSpy length(&c, &CVistrelCtrl::Length);
  // The hover makes byte 10 current before the press, as a real pointer would.
  Hover(Centre(10));
  QTest::mousePress(View(), Qt::LeftButton, {}, Centre(10));
  QTest::mouseMove(View(), Centre(4));
  // Only the drag move emits Length. The hover and the press emit none.
  ASSERT_EQ(length.size(), 1);
  EXPECT_EQ(length.last().at(0).toInt(), 7);
  EXPECT_EQ(rba.last().at(0).toInt(), 4);
  EXPECT_EQ(c.TipText(), QStringLiteral("RBA 4 Bytes, Length 7 "));
  for (int i = 0; i < 20; ++i) EXPECT_EQ(c.State().IsHighlighted(i), i >= 4 && i <= 10) << i;
  const QPalette pal = c.palette();
  // Both ends of the drag take the highlight colour, and their neighbours 3 and 11 keep the base
  // colour.
  EXPECT_EQ(PixelInside(4), pal.color(QPalette::Highlight));
  EXPECT_EQ(PixelInside(10), pal.color(QPalette::Highlight));
  EXPECT_EQ(PixelInside(11), pal.color(QPalette::Base));
  EXPECT_EQ(PixelInside(3), pal.color(QPalette::Base));

  QTest::mouseRelease(View(), Qt::LeftButton, {}, Centre(4));
  EXPECT_TRUE(c.State().RangeMade());
  c.CopyText();
  EXPECT_EQ(QApplication::clipboard()->text(), QString::fromLatin1(Letters(100).mid(4, 7)));
}

TEST_F(VistrelCtrlTest, PositionsFarIntoLargeDataAreReportedWhole) {
  CVistrelCtrl& c = Make();
  QByteArray data(100000, '\0');
  for (int i = 0; i < data.size(); i += 3) data[i] = 'x';
  c.SetData(data);
  QSignalSpy rba(&c, &CVistrelCtrl::RbaChanged);
  QSignalSpy length(&c, &CVistrelCtrl::Length);
  Hover(Centre(100));
  QTest::mousePress(View(), Qt::LeftButton, {}, Centre(100));
  // The view scrolls so byte 40100 is in sight, since Centre gives points in the current view.
  ScrollTo(40100);
  QTest::mouseMove(View(), Centre(40100));
  EXPECT_EQ(rba.last().at(0).toInt(), 40100);
  EXPECT_EQ(length.last().at(0).toInt(), 40001);
  // Puts the row above 99999's at the top, so byte 99999 is in the second visible row.
  ScrollTo(99999 - c.BytesPerRow());
  QTest::mouseMove(View(), Centre(99999));
  // 99999 − 100 + 1 = 99900 bytes.
  EXPECT_EQ(length.last().at(0).toInt(), 99900);
  QTest::mouseRelease(View(), Qt::LeftButton, {}, Centre(99999));
  c.CopyText();
  // Zeros and all: the clipboard holds every byte of the range.
  EXPECT_EQ(QApplication::clipboard()->text(), QString::fromLatin1(data.mid(100)));
}

TEST_F(VistrelCtrlTest, CopyItemsPutTextOrHexDigitsOnTheClipboard) {
  QByteArray big(100000, '\0');
  // Every seventh byte is zero and the rest are 0xC1.
  for (int i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i % 7 == 0 ? 0 : 0xC1);
  // Representation 0 is ASCII, 1 is EBCDIC and 2 is HEX. The copy range comes from the tip range,
  // cut at the data's end, so offset 4 with length 10 over six bytes gives "ef".
  const struct {
    const char* name;
    QByteArray data;
    int representation;
    int offset, len;
    QString text;
    QString binary;
  } cases[] = {
      {"ASCII with a zero", QByteArray("A\0B\xC1", 4), 0, 0, 4, QString::fromLatin1(QByteArray("A\0B\xC1", 4)),
       QStringLiteral("410042C1")},
      {"EBCDIC converts", QByteArray("\xC1\xC2\x00\xF1", 4), 1, 1, 3, QString::fromLatin1(QByteArray("B\0" "1", 3)),
       QStringLiteral("C200F1")},
      {"HEX copies the bytes", QByteArray("hex"), 2, 0, 3, QStringLiteral("hex"), QStringLiteral("686578")},
      {"range cut at the end", QByteArray("abcdef"), 0, 4, 10, QStringLiteral("ef"), QStringLiteral("6566")},
      {"100,000 bytes", big, 0, 0, 100000, QString::fromLatin1(big), QString::fromLatin1(big.toHex().toUpper())},
  };
  CVistrelCtrl& c = Make();
  for (const auto& k : cases) {
    c.SetData(k.data);
    c.SetRepresentation(k.representation);
    c.SetToolTipText(QStringLiteral("field"), k.offset, k.len);
    const std::unique_ptr<QMenu> menu = c.MakeContextMenu();
    const QList<QAction*> items = menu->actions();
    // The menu always has three items: Copy Text, Copy Binary and Show Tooltip.
    ASSERT_EQ(items.size(), 3);
    ASSERT_TRUE(items[0]->isEnabled()) << k.name;
    items[0]->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), k.text) << k.name;
    items[1]->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), k.binary) << k.name;
  }
}

TEST_F(VistrelCtrlTest, ContextMenuEnablesCopyOnlyWithARange) {
  CVistrelCtrl& c = Make();
  c.SetData(Letters(30));
  std::unique_ptr<QMenu> menu = c.MakeContextMenu();
  QStringList texts;
  for (QAction* a : menu->actions()) texts << a->text();
  EXPECT_EQ(texts, (QStringList{"Copy Text", "Copy Binary", "Show Tooltip"}));
  EXPECT_FALSE(menu->actions()[0]->isEnabled());
  EXPECT_FALSE(menu->actions()[1]->isEnabled());
  // Show Tooltip is checkable, checked by default and enabled even without a range.
  EXPECT_TRUE(menu->actions()[2]->isCheckable());
  EXPECT_TRUE(menu->actions()[2]->isChecked());
  EXPECT_TRUE(menu->actions()[2]->isEnabled());

  c.SetToolTipText(QStringLiteral("f"), 0, 2);
  menu = c.MakeContextMenu();
  EXPECT_TRUE(menu->actions()[0]->isEnabled());
  EXPECT_TRUE(menu->actions()[1]->isEnabled());

  // Leaving forgets the tip range; a drag that ends on a byte makes a range.
  QEvent leave(QEvent::Leave);
  // A Leave event forgets the tip range, so copying is disabled again.
  QApplication::sendEvent(View(), &leave);
  EXPECT_FALSE(c.MakeContextMenu()->actions()[0]->isEnabled());
  QTest::mousePress(View(), Qt::LeftButton, {}, Centre(5));
  // A press at 5 and a release at 8 with no move in between still make a range.
  QTest::mouseRelease(View(), Qt::LeftButton, {}, Centre(8));
  EXPECT_TRUE(c.MakeContextMenu()->actions()[0]->isEnabled());
}

TEST_F(VistrelCtrlTest, PointerLeavingOrPassingTheColumnsEndsTheDrag) {
  CVistrelCtrl& c = Make();
  c.SetData(Letters(200));
  QSignalSpy length(&c, &CVistrelCtrl::Length);
  c.SetToolTipText(QStringLiteral("name"), 2, 3);
  Hover(Centre(2));
  EXPECT_EQ(c.TipText(), QStringLiteral("RBA 2 Bytes, name "));
  // Two pixels right of the last column's right edge, on the first row.
  const QPoint rightOfColumns(c.BytesPerRow() * c.CellWidth() + 2, Centre(0).y());
  ASSERT_LT(rightOfColumns.x(), View()->width());
  // Hovering right of the used columns acts like leaving: Length -1, an empty tip and no tip
  // range.
  Hover(rightOfColumns);
  ASSERT_EQ(length.size(), 1);
  EXPECT_EQ(length.last().at(0).toInt(), -1);
  EXPECT_EQ(c.TipText(), QString());
  EXPECT_EQ(c.State().TipOffset(), -1);

  QTest::mousePress(View(), Qt::LeftButton, {}, Centre(3));
  QTest::mouseMove(View(), Centre(6));
  EXPECT_EQ(length.last().at(0).toInt(), 4);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(View(), &leave);
  // Leaving during a drag ends it with Length -1.
  EXPECT_EQ(length.last().at(0).toInt(), -1);
  EXPECT_FALSE(c.State().Dragging());
  QTest::mouseRelease(View(), Qt::LeftButton, {}, Centre(6));
}

TEST_F(VistrelCtrlTest, ToolTipSettingIsReadWhenShownAndWrittenWhenSwitched) {
  const struct {
    QVariant stored;  // invalid: no value yet
    bool on;
    int storedAfterShow;
  } cases[] = {{QVariant(), true, 1}, {QVariant(1), true, 1}, {QVariant(0), false, 0}, {QVariant(5), true, 5}};
  for (const auto& k : cases) {
    // The value is removed first so each case starts from its own stored value or none.
    settings_->remove(QStringLiteral("ToolTip"));
    if (k.stored.isValid()) settings_->setValue(QStringLiteral("ToolTip"), k.stored);
    CVistrelCtrl& c = Make();
    EXPECT_EQ(c.ToolTipsOn(), k.on) << k.stored.toString().toStdString();
    // The setting is read when the control is shown, and a default is written when none exists.
    EXPECT_EQ(settings_->value(QStringLiteral("ToolTip")).toInt(), k.storedAfterShow);
    c.SetData(Letters(50));
    Hover(Centre(7));
    EXPECT_EQ(c.TipText().isEmpty(), !k.on);
  }
  // The value reaches the file, and switching off hides the tip.
  settings_->setValue(QStringLiteral("ToolTip"), 1);
  CVistrelCtrl& c = Make();
  c.SetData(Letters(50));
  Hover(Centre(7));
  ASSERT_FALSE(c.TipText().isEmpty());
  c.MakeContextMenu()->actions()[2]->trigger();
  EXPECT_FALSE(c.ToolTipsOn());
  EXPECT_EQ(c.TipText(), QString());
  // A second QSettings on the same file reads what the control wrote to disk.
  EXPECT_EQ(QSettings(settings_->fileName(), QSettings::IniFormat).value(QStringLiteral("ToolTip")).toInt(), 0);
  EXPECT_FALSE(c.MakeContextMenu()->actions()[2]->isChecked());
  // The public ToggleToolTips has the same effect as the menu item, switching back on and writing
  // 1.
  c.ToggleToolTips();
  EXPECT_EQ(QSettings(settings_->fileName(), QSettings::IniFormat).value(QStringLiteral("ToolTip")).toInt(), 1);
}

TEST_F(VistrelCtrlTest, HostMethodsSetDataSelectionAndRepresentation) {
  CVistrelCtrl& c = Make();
  EXPECT_EQ(c.Representation(), 0);
  // Representation is a Qt property, so setProperty returns true and property() reads it back.
  EXPECT_TRUE(c.setProperty("Representation", 2));
  EXPECT_EQ(c.Representation(), 2);
  EXPECT_EQ(c.property("Representation").toInt(), 2);

  c.SetDataAsciiHex(QStringLiteral("4142434"));
  EXPECT_EQ(c.State().Data(), "ABC");
  // Each list entry keeps its low byte: 0x133 & 0xFF = 0x33 gives '3'.
  c.SetData(QVariant(QVariantList{0x31, 0x32, 0x133}));
  EXPECT_EQ(c.State().Data(), "123");
  c.SetData(QVariant(QStringLiteral("not bytes")));
  // A string or an int variant is ignored, and the data stays "123".
  c.SetData(QVariant(42));
  EXPECT_EQ(c.State().Data(), "123");
  c.SetData(QVariant(QByteArray("xyz")));
  EXPECT_EQ(c.State().Data(), "xyz");
  // A list of flags highlights byte 1 only.
  c.SetSelectData(QVariant(QVariantList{0, 1}));
  EXPECT_FALSE(c.State().IsHighlighted(0));
  EXPECT_TRUE(c.State().IsHighlighted(1));
  EXPECT_FALSE(c.State().IsHighlighted(2));
  // Flags as a byte array highlight bytes 0 and 2, and the grab shows the colours.
  c.SetSelectData(QByteArray("\1\0\1", 3));
  EXPECT_EQ(PixelInside(2), c.palette().color(QPalette::Highlight));
  EXPECT_EQ(PixelInside(1), c.palette().color(QPalette::Base));
  c.FillDummy();
  EXPECT_EQ(c.State().Length(), 2560);
  c.Clear();
  EXPECT_EQ(c.State().Length(), 0);
}

TEST_F(VistrelCtrlTest, RowWidthFollowsTheViewWidth) {
  CVistrelCtrl& c = Make();
  c.SetData(Letters(10));
  for (const auto& [cells, perRow] : {std::pair{20, 18}, {38, 40}, {45, 43}}) {
    // The viewport is as wide as the widget here, so the per-row counts match the layout table.
    c.resize(cells * c.CellWidth(), 300);
    EXPECT_EQ(c.viewport()->width(), cells * c.CellWidth());
    EXPECT_EQ(c.BytesPerRow(), perRow) << cells;
  }
  // Byte 18 starts the second row of a view 20 cells wide.
  c.resize(20 * c.CellWidth(), 300);
  // With 18 bytes per row, byte 18 is column 0 of row 1: (1, CellHeight + 1).
  EXPECT_EQ(c.CellRect(18).topLeft(), QPoint(1, c.CellHeight() + 1));
}

TEST_F(VistrelCtrlTest, AboutBoxNamesTheControl) {
  CVistrelCtrl& c = Make();
  QString title, text;
  // The single-shot runs once the modal box's event loop starts. It reads the box and accepts it,
  // so AboutBox returns.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    title = box->windowTitle();
    text = box->text();
    box->accept();
  });
  c.AboutBox();
  EXPECT_EQ(title, QStringLiteral("About Vistrel Control"));
  EXPECT_EQ(text, QStringLiteral("Vistrel Control, Version 1.0"));
}

TEST_F(VistrelCtrlTest, PaintingAMegabyteDrawsOnlyWhatIsInSight) {
  CVistrelCtrl& c = Make(800, 600);
  QByteArray data(1 << 20, '\0');
  for (int i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  c.SetData(data);
  // The tip range 500000..500002 is highlighted.
  c.SetToolTipText(QStringLiteral("f"), 500000, 3);
  // Scrolls so the tip range's row is three rows below the top, in sight.
  ScrollTo(500000 - 3 * c.BytesPerRow());
  // The best of several paints: the figure is the drawing's cost, not the
  // machine's other work. Drawing every cell would take seconds.
  constexpr int kPaints = 10;
  QImage image;
  double best = 1e9;
  for (int i = 0; i < kPaints; ++i) {
    QElapsedTimer timer;
    timer.start();
    // Each grab paints the viewport, and the best time is kept.
    image = View()->grab().toImage();
    best = std::min(best, static_cast<double>(timer.nsecsElapsed()) / 1e6);
  }
  std::cout << "1 MB view, " << View()->width() << "x" << View()->height() << ": " << best << " ms per paint\n";
  // RecordProperty puts the figure in the test's XML report.
  RecordProperty("ms_per_paint", std::to_string(best));
  EXPECT_LT(best, 100.0);
  // The cells in sight are drawn, the tip range among them.
  EXPECT_EQ(Background(image, c.CellRect(500000)), c.palette().color(QPalette::Highlight));
  // Byte 500003 is just past the tip range, so it keeps the base colour.
  EXPECT_EQ(Background(image, c.CellRect(500003)), c.palette().color(QPalette::Base));
}

TEST(VistrelLibrary, RegistersFromTheWorkbenchFolder) {
  // The library lands beside the program, and its entry point is found.
  EXPECT_EQ(RegisterCompanionControls(WORKBENCH_DIR, ShippedCompanionControls()), std::vector<std::string>{});
  // The registration entry point returns 0, the COM success value.
  EXPECT_EQ(DllRegisterServer(), 0);
}

}  // namespace
}  // namespace tarvo
