/*
 * Tests the host simulator controller. Its setters check ranges and keep the old value when a
 * value is refused. Start and Stop switch which buttons are enabled and fill or empty the station
 * rows. Tick turns relayed totals into messages per second, and framing is accepted only as a
 * length indicator.
 */
#include "host_simulator/host_simulator_controller.h"

#include <gtest/gtest.h>

#include "support/loopback_client.h"

namespace tarvo {
namespace {

TEST(HostSimulatorController, SettingsAndRanges) {
  HostSimulatorController c;
  EXPECT_EQ(c.port(), 4112);
  EXPECT_EQ(c.maxStations(), 2);
  EXPECT_EQ(c.bindAddress(), "127.0.0.1");
  // -1 and 65536 are refused and 65535 is accepted; the port stays 4112 until a value is accepted.
  EXPECT_EQ(c.SetPort(-1).text(), "Port Number must be between 1 and 65535 (0 takes any free port)");
  EXPECT_FALSE(c.SetPort(65536));
  EXPECT_EQ(c.port(), 4112);
  EXPECT_TRUE(c.SetPort(65535));
  EXPECT_EQ(c.SetMaxStations(1).text(), "Max Station Count must be between 2 and 10000");
  EXPECT_FALSE(c.SetMaxStations(10001));
  EXPECT_TRUE(c.SetMaxStations(10000));
  EXPECT_EQ(c.maxStations(), 10000);
}

TEST(HostSimulatorController, StartStopListAndButtons) {
  HostSimulatorController c;
  // Port 0 takes any free port; boundPort reports the one actually bound.
  ASSERT_TRUE(c.SetPort(0));
  ASSERT_TRUE(c.SetMaxStations(3));
  EXPECT_TRUE(c.startEnabled());
  EXPECT_FALSE(c.stopEnabled());
  ASSERT_TRUE(c.Start());
  EXPECT_FALSE(c.startEnabled());
  EXPECT_TRUE(c.stopEnabled());
  EXPECT_FALSE(c.inputsEnabled());

  testing::LoopbackClient a(c.boundPort());
  // Polls up to 200 times, 5 ms each, until the client's connection is counted.
  for (int i = 0; i < 200 && c.engine().connectedCount() == 0; ++i) c.engine().Poll(5);
  const auto rows = c.Rows();
  // One row for each station slot up to the maximum of 3. Slots without a station show "Not
  // Connected" and empty counts.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].station, "1");
  EXPECT_EQ(rows[0].status, "Connected");
  EXPECT_EQ(rows[0].inMsgs, "0");
  EXPECT_EQ(rows[0].outMsgs, "0");
  EXPECT_EQ(rows[2].station, "3");
  EXPECT_EQ(rows[2].status, "Not Connected");
  EXPECT_EQ(rows[2].inMsgs, "");

  // A second simulator on the same port cannot start.
  HostSimulatorController d;
  ASSERT_TRUE(d.SetPort(c.boundPort()));
  const Status error = d.Start();
  ASSERT_FALSE(error.ok());
  // A second controller bound to the same port fails with this exact text and stays ready to
  // start.
  EXPECT_EQ(error.text(), " Socket Create Failed, please verify the port not already in use \n  ");
  EXPECT_TRUE(d.startEnabled());

  c.Stop();
  EXPECT_TRUE(c.startEnabled());
  // Stop empties the rows and enables Start again.
  EXPECT_EQ(c.rowCount(), 0u);
}

TEST(HostSimulatorController, TpsIsMessagesRelayedPerSecond) {
  HostSimulatorController c;
  ASSERT_TRUE(c.SetPort(0));
  ASSERT_TRUE(c.Start());
  testing::LoopbackClient a(c.boundPort());
  testing::LoopbackClient b(c.boundPort());
  for (int i = 0; i < 200 && c.engine().connectedCount() < 2; ++i) c.engine().Poll(5);
  // Each write waits until the relayed total counts it, so 10 messages are relayed in all.
  for (int i = 0; i < 10; ++i) {
    a.WriteSome("m");
    for (int j = 0; j < 200 && c.engine().relayedTotal() < static_cast<unsigned>(i + 1); ++j) c.engine().Poll(5);
  }
  // Ten messages over 500 ms give 20 per second. A further second with nothing relayed gives 0.
  c.Tick(500);
  EXPECT_EQ(c.tps(), 20u);
  c.Tick(1000);
  EXPECT_EQ(c.tps(), 0u);
}

TEST(HostSimulatorController, FramingMustBeALengthIndicator) {
  HostSimulatorController c;
  FramingSettings f;
  f.lengthForm = LengthForm::Ascii;
  f.indicatorLength = 6;
  EXPECT_TRUE(c.SetFraming(f).ok());
  ASSERT_TRUE(c.framing());
  EXPECT_EQ(c.framing()->indicatorLength, 6);
  f.indicatorLength = 5;
  // An indicator of 5 digits is refused and the previous framing of 6 is kept.
  EXPECT_EQ(c.SetFraming(f).text(), "Length indicator of 5 decimal digits is not supported (2, 4 or 6)");
  EXPECT_EQ(c.framing()->indicatorLength, 6) << "unchanged";
  FramingSettings eot;
  eot.mode = BoundaryMode::EOT;
  // An EOT boundary and an indicator length of 0 are both refused with the same text.
  EXPECT_EQ(c.SetFraming(eot).text(), HostSimulatorTexts::kFramingNeedsLength);
  FramingSettings none;
  none.indicatorLength = 0;
  EXPECT_EQ(c.SetFraming(none).text(), HostSimulatorTexts::kFramingNeedsLength);
  // nullopt clears the framing.
  EXPECT_TRUE(c.SetFraming(std::nullopt).ok());
  EXPECT_FALSE(c.framing());
}

}  // namespace
}  // namespace tarvo
