/*
 * Tests the host simulator dialog wired to a controller. Its two spin boxes set the port and the
 * station count. Start fills the table with one row per station, and Stop clears it and enables
 * Start again.
 */
#include "host_simulator/host_simulator_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>

namespace tarvo {
namespace {

// Finds a child button by its exact text, or returns null when there is none.
QPushButton* Button(QWidget& w, const char* text) {
  for (auto* b : w.findChildren<QPushButton*>()) {
    if (b->text() == QLatin1String(text)) return b;
  }
  return nullptr;
}

TEST(HostSimulatorDialog, StartFillsTheListAndStopEmptiesIt) {
  // Static, so one QApplication exists for the process; widgets cannot be created without one.
  static int argc = 1;
  static char name[] = "test";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);

  HostSimulatorController controller;
  ASSERT_TRUE(controller.SetPort(0));
  HostSimulatorDialog dialog(controller);
  EXPECT_EQ(dialog.windowTitle(), "TarvoXPNET");
  // The dialog has all four buttons, and Stop starts out disabled.
  for (const char* text : {"Start", "Stop", "Reset", "Exit"}) ASSERT_TRUE(Button(dialog, text)) << text;
  EXPECT_FALSE(Button(dialog, "Stop")->isEnabled());

  // The dialog's own port field (1..65535) replaces the controller's 0, so
  // give it a free port found by a throw-away start.
  ASSERT_TRUE(controller.Start());
  const int freePort = controller.boundPort();
  controller.Stop();
  auto spins = dialog.findChildren<QSpinBox*>();
  ASSERT_EQ(spins.size(), 2);
  spins[0]->setValue(freePort);
  // The first spin box is the port and the second the maximum station count, as the four rows
  // below show.
  spins[1]->setValue(4);

  Button(dialog, "Start")->click();
  ASSERT_TRUE(controller.running());
  EXPECT_FALSE(Button(dialog, "Start")->isEnabled());
  EXPECT_TRUE(Button(dialog, "Stop")->isEnabled());
  // While running, the port input is disabled.
  EXPECT_FALSE(spins[0]->isEnabled());
  auto* list = dialog.findChild<QTableView*>();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->model()->rowCount(), 4);
  EXPECT_EQ(list->model()->headerData(2, Qt::Horizontal).toString(), "In Msgs  ");
  // Row 3 is station "4", which has no connection.
  EXPECT_EQ(list->model()->index(3, 0).data().toString(), "4");
  EXPECT_EQ(list->model()->index(3, 1).data().toString(), "Not Connected");

  Button(dialog, "Stop")->click();
  EXPECT_FALSE(controller.running());
  EXPECT_TRUE(Button(dialog, "Start")->isEnabled());
  EXPECT_EQ(list->model()->rowCount(), 0);
}

}  // namespace
}  // namespace tarvo
