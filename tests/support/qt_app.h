// One QCoreApplication for a GoogleTest binary that needs an event loop.
#pragma once

#include <QCoreApplication>

namespace tarvo::testing {

inline QCoreApplication& EnsureQtApp() {
  if (auto* app = QCoreApplication::instance()) return *app;
  static int argc = 1;
  static char name[] = "tarvo-test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

}  // namespace tarvo::testing
