// Broadcasts and the stations' scripts, through the hub on a private session
// bus (started by activation): a broadcast to the stations' service name
// fires OnBroadcast in every station's script, and a station's script
// broadcasts to another program.
#include <gtest/gtest.h>

#include <QDBusConnection>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "comms/broadcaster.h"
#include "load_generator/load_controller.h"
#include "support/hub_test.h"
#include "support/qt_app.h"
#include "support/temp_dir_test.h"

namespace tarvo {
namespace {

using testing::HubRuns;
using testing::WaitFor;

// Built from the source directory so the test finds the example from any build directory.
const std::string kDoc = std::string(TARVO_SOURCE_DIR) + "/examples/iso8583_base24.tarvo";

// Stands for another program: it registers under TESTER and records each broadcast it gets as
// source and destination.
class Listener final : public BroadcastReceiver {
 public:
  std::string_view BroadcastServiceName() const override { return "TESTER"; }
  void OnBroadcast(const BroadcastEvent& event) override { got.push_back(event.source + " " + event.dest); }
  std::vector<std::string> got;
};

class LoadBroadcast : public testing::TempDirTest {
 protected:
  LoadBroadcast() : TempDirTest("load-broadcast-") {}
};

TEST_F(LoadBroadcast, StationScriptsReceiveAndSendBroadcasts) {
  testing::EnsureQtApp();
  // The hub must be down first, so this test's clients start it and the final wait can see it
  // stop.
  ASSERT_TRUE(WaitFor([] { return !HubRuns(); }));
  Write(dir_ / "station.SSF", R"(
TarvoComm.MyServiceName = "LOAD"
Sub TarvoComm_OnBroadcast(Source, Dest, Params)
  TarvoComm.Log "got " & Params & " from " & Source & " on " & TarvoComm.StationNumber
  TarvoComm.Broadcast "TESTER", TarvoComm.StationNumber
End Sub
)");
  {
    // The load generator's client, and another program's on a connection of its own.
    CBroadcaster loadClient(QDBusConnection::sessionBus());
    const QString other = QStringLiteral("other-program");
    // A named connection of its own makes the other client a separate peer on the bus.
    auto otherBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, other);
    auto otherClient = std::make_unique<CBroadcaster>(otherBus);
    ASSERT_TRUE(otherClient->hubOpen()) << otherClient->openError();
    Listener listener;
    otherClient->Register(&listener);

    LoadServices services;
    services.broadcaster = &loadClient;
    LoadController load(services);
    LoadDefinition d;
    d.documentPath = kDoc;
    d.hostAddress = "127.0.0.1";
    // Nothing listens on port 1, and the script never calls Connect, so no station connects.
    d.hostPort = 1;
    d.stationCount = 3;
    d.shareDocument = true;
    d.scriptName = (dir_ / "station.SSF").string();
    d.runScript = true;
    ASSERT_TRUE(load.Start(d));

    std::optional<Result<int>> added;
    // One broadcast to LOAD reaches all three stations. Each logs it and broadcasts its station
    // number back to TESTER, giving three log lines and three listener entries.
    otherClient->Send("TESTER", "LOAD", QDBusVariant(QStringLiteral("ping")),
                      [&](const Result<int>& r) { added = r; });
    ASSERT_TRUE(WaitFor([&] { return load.log().size() == 3 && listener.got.size() == 3; }))
        << load.log().size() << " " << listener.got.size();
    for (int slot = 0; slot < 3; ++slot) {
      const std::string line = "got ping from TESTER on " + std::to_string(slot);
      EXPECT_NE(std::find(load.log().begin(), load.log().end(), line), load.log().end()) << line;
    }
    EXPECT_EQ(listener.got, std::vector<std::string>(3, "LOAD TESTER"));
    load.Stop();
    otherClient->Unregister(&listener);
    otherClient.reset();
    // Overwriting the handle drops the last copy of the named connection before it is
    // disconnected.
    otherBus = QDBusConnection(QStringLiteral("closed"));
    QDBusConnection::disconnectFromBus(other);
  }
  // With every client gone, the hub is expected to exit.
  EXPECT_TRUE(WaitFor([] { return !HubRuns(); }));
}

}  // namespace
}  // namespace tarvo
