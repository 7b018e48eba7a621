// Linked into a test binary, this runs the binary's application on the epoll
// event dispatcher instead of Qt's own, so that the same tests check the
// stations and the load on the loop the load generator's headless run uses.
#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>

#include "support/qt_app.h"
#include "utils/epoll_dispatcher.h"

namespace {

class EpollAppEnvironment final : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_EQ(QCoreApplication::instance(), nullptr) << "the application exists before its dispatcher";
    QCoreApplication::setEventDispatcher(new tarvo::EpollEventDispatcher);
    tarvo::testing::EnsureQtApp();
    ASSERT_NE(qobject_cast<tarvo::EpollEventDispatcher*>(QAbstractEventDispatcher::instance()), nullptr);
  }
};

[[maybe_unused]] const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new EpollAppEnvironment);

}  // namespace
