// The pormel program started by D-Bus activation on a private bus (run
// under dbus-run-session with a service folder that names the built
// program): a client's first call starts it, the one process answers, and
// it ends once its last client has left and the idle time has passed.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include "comms/logon_client.h"
#include "support/qt_app.h"
#include "support/zarvel_double.h"

namespace tarvo::testing {
namespace {

TEST(PormelActivation, FirstCallStartsTheServerWhichEndsAfterItsLastClient) {
  EnsureQtApp();
  QDBusConnection watcher = QDBusConnection::sessionBus();
  ASSERT_TRUE(watcher.isConnected()) << "run under dbus-run-session";
  ASSERT_FALSE(watcher.interface()->isServiceRegistered("com.korvane.Pormel").value());
  {
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "client");
    PormelLogonClient client(bus);
    const auto token = client.Token();
    ASSERT_TRUE(token) << token.text();
    EXPECT_EQ(*token, 0u);
    EXPECT_TRUE(client.ResetConnections());
    EXPECT_TRUE(watcher.interface()->isServiceRegistered("com.korvane.Pormel").value());
  }
  QDBusConnection::disconnectFromBus("client");
  // The service file sets a short idle time.
  EXPECT_TRUE(ZarvelDouble::WaitFor(
      [&] { return !watcher.interface()->isServiceRegistered("com.korvane.Pormel").value(); }, 10000));
}

}  // namespace
}  // namespace tarvo::testing
