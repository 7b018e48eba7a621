// One QApplication for a test binary whose files each need widgets.
#pragma once

#include <QApplication>

namespace tarvo::testing {

inline QApplication& EnsureWidgetApp() {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return *app;
  static int argc = 1;
  static char name[] = "workbench-reports-test";
  static char* argv[] = {name, nullptr};
  // Never destroyed: Qt's own globals go first at exit.
  static auto* app = new QApplication(argc, argv);
  return *app;
}

}  // namespace tarvo::testing
