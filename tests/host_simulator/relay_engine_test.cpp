#include "host_simulator/relay_engine.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>

#include "support/loopback_client.h"

namespace tarvo {
namespace {

using testing::LoopbackClient;

bool Pump(RelayEngine& engine, const std::function<bool()>& done, int ms = 3000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    engine.Poll(5);
  }
  return true;
}

struct Started {
  RelayEngine engine;
  explicit Started(int maxStations) {
    RelayEngine::Options o;
    o.port = 0;
    o.maxStations = maxStations;
    const Status started = engine.Start(o);
    EXPECT_TRUE(started.ok()) << started.text();
  }
  std::unique_ptr<LoopbackClient> Connect() {
    const std::size_t before = engine.connectedCount();
    auto c = std::make_unique<LoopbackClient>(engine.boundPort());
    EXPECT_TRUE(Pump(engine, [&] { return engine.connectedCount() > before; }));
    return c;
  }
};

TEST(RelayEngine, PairsSlotsAndPassesBytesUnchanged) {
  Started s(3);
  auto a = s.Connect();  // slot 0
  auto b = s.Connect();  // slot 1
  auto c = s.Connect();  // slot 2: its partner 3 is outside the range
  ASSERT_EQ(s.engine.connectedCount(), 3u);
  const std::string bytes("\x00\x03" "ABC\x00\xFF", 7);
  a->WriteSome(bytes);
  std::string atB;
  ASSERT_TRUE(Pump(s.engine, [&] { b->ReadSome(atB); return atB.size() == bytes.size(); }));
  EXPECT_EQ(atB, bytes);
  c->WriteSome("dropped");
  b->WriteSome("back");
  std::string atA;
  ASSERT_TRUE(Pump(s.engine, [&] { a->ReadSome(atA); return atA == "back"; }));
  ASSERT_TRUE(Pump(s.engine, [&] { return s.engine.inMsgs(2) == 1; }));
  EXPECT_EQ(s.engine.inMsgs(0), 1);
  EXPECT_EQ(s.engine.outMsgs(1), 1);
  EXPECT_EQ(s.engine.outMsgs(0), 1);
  EXPECT_EQ(s.engine.outMsgs(2), 0);
  std::string atC;
  c->ReadSome(atC);
  EXPECT_TRUE(atC.empty());

  // Every slot taken: a fourth station is closed at once.
  LoopbackClient extra(s.engine.boundPort());
  std::string none;
  ASSERT_TRUE(Pump(s.engine, [&] { return !extra.ReadSome(none); }));
  EXPECT_EQ(s.engine.connectedCount(), 3u);

  // Reset clears the counters and keeps the connections.
  s.engine.Reset();
  EXPECT_EQ(s.engine.inMsgs(0), 0);
  EXPECT_TRUE(s.engine.connected(0));
  EXPECT_TRUE(s.engine.connected(2));
}

TEST(RelayEngine, PairsAreFixedBySlotNumber) {
  Started s(4);
  auto a = s.Connect();  // 0
  auto b = s.Connect();  // 1
  a->Close();
  ASSERT_TRUE(Pump(s.engine, [&] { return !s.engine.connected(0); }));
  auto again = s.Connect();  // takes slot 0 again: B's partner
  EXPECT_TRUE(s.engine.connected(0));
  again->WriteSome("hello");
  std::string atB;
  ASSERT_TRUE(Pump(s.engine, [&] { b->ReadSome(atB); return atB == "hello"; }));
}

TEST(RelayEngine, LargeMessagesPassInPiecesOfAThousandBytes) {
  Started s(2);
  auto a = s.Connect();
  auto b = s.Connect();
  const std::string big(2500, 'x');
  a->WriteSome(big);
  std::string atB;
  ASSERT_TRUE(Pump(s.engine, [&] { b->ReadSome(atB); return atB.size() == big.size(); }));
  EXPECT_EQ(s.engine.inMsgs(0), 3);
  EXPECT_EQ(s.engine.outMsgs(1), 3);
  EXPECT_EQ(s.engine.relayedTotal(), 3u);
}

// A receiver that does not read: the sender is held back, and when the
// receiver reads again every byte arrives, in order.
TEST(RelayEngine, SlowReceiverLosesNothing) {
  Started s(2);
  auto a = s.Connect();
  auto b = s.Connect();
  std::string data(8 << 20, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 131) >> 3);
  std::size_t written = 0;
  // Write until the whole chain is full.
  for (int i = 0; i < 400 && written < data.size(); ++i) {
    written += a->WriteSome(data, written);
    s.engine.Poll(1);
  }
  EXPECT_LT(written, data.size()) << "the chain should have filled up";
  std::string atB;
  ASSERT_TRUE(Pump(s.engine, [&] {
    if (written < data.size()) written += a->WriteSome(data, written);
    b->ReadSome(atB);
    return atB.size() == data.size();
  }, 20000));
  EXPECT_TRUE(atB == data);
}

TEST(RelayEngine, StartFailuresAndStop) {
  Started s(2);
  RelayEngine other;
  RelayEngine::Options o;
  o.port = s.engine.boundPort();
  const Status inUse = other.Start(o);
  EXPECT_EQ(inUse.CodeAs<RelayEngine::StartError>(), RelayEngine::StartError::Bind);
  EXPECT_EQ(inUse.text(), "bind to 127.0.0.1:" + std::to_string(o.port) + " failed: " +
                              std::strerror(EADDRINUSE) + " (errno " + std::to_string(EADDRINUSE) + ")");
  EXPECT_FALSE(other.running());
  o.port = 70000;
  EXPECT_EQ(other.Start(o).CodeAs<RelayEngine::StartError>(), RelayEngine::StartError::Bind);
  o.port = 0;
  o.bindAddress = "not an address";
  const Status badAddress = other.Start(o);
  EXPECT_EQ(badAddress.CodeAs<RelayEngine::StartError>(), RelayEngine::StartError::Bind);
  EXPECT_EQ(badAddress.text(), "bind to not an address:0 failed: " + std::string(std::strerror(EINVAL)) +
                                   " (errno " + std::to_string(EINVAL) + ")");

  auto a = s.Connect();
  s.engine.Stop();
  EXPECT_FALSE(s.engine.running());
  std::string none;
  EXPECT_FALSE(a->ReadSome(none));  // closed by the simulator
}

// A station that closes its sending side while bytes relayed to it still
// wait in the simulator gets all of them, and only then is closed.
TEST(RelayEngine, HalfClosedStationGetsWhatWasRelayedBeforeItIsClosed) {
  RelayEngine engine;
  RelayEngine::Options o;
  o.port = 0;
  o.readChunk = 65536;
  o.highWater = std::size_t{1} << 30;  // the sender is never held back here
  o.lowWater = o.highWater / 2;
  ASSERT_TRUE(engine.Start(o).ok());
  LoopbackClient a(engine.boundPort());
  ASSERT_TRUE(Pump(engine, [&] { return engine.connectedCount() == 1; }));
  LoopbackClient b(engine.boundPort());
  ASSERT_TRUE(Pump(engine, [&] { return engine.connectedCount() == 2; }));

  // More than the system's buffers hold, while b does not read.
  std::string data(32u << 20, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 4096);
  std::size_t sent = 0;
  ASSERT_TRUE(Pump(engine, [&] {
    sent += a.WriteSome(data, sent);
    return sent == data.size();
  }, 20000));
  // Let the simulator read all of it: what waits for b stops growing once
  // nothing is left in a's direction (a busy machine may take a while).
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  auto changed = std::chrono::steady_clock::now();
  for (std::size_t last = engine.pendingBytes(1); std::chrono::steady_clock::now() < limit;) {
    engine.Poll(5);
    const auto now = std::chrono::steady_clock::now();
    if (engine.pendingBytes(1) != last) last = engine.pendingBytes(1), changed = now;
    else if (now - changed > std::chrono::milliseconds(500)) break;
  }
  ASSERT_GT(engine.pendingBytes(1), 0u) << "nothing waits in the simulator: the case is not shown";

  b.ShutdownWrite();
  std::string got;
  ASSERT_TRUE(Pump(engine, [&] { return !b.ReadSome(got); }, 20000));
  EXPECT_EQ(got.size(), data.size());
  EXPECT_TRUE(got == data);
  EXPECT_FALSE(engine.connected(1));
  EXPECT_TRUE(engine.connected(0));
}

// Given the stations' length indicator, the counts are whole messages,
// however the bytes arrive; the bytes still pass unchanged. A station whose
// stream breaks the framing is closed and named.
TEST(RelayEngine, CountsWholeMessagesWhenTheFramingIsGiven) {
  struct Case {
    FramingSettings framing;
    std::string stream;  // three messages
    std::string broken;  // an indicator that is no length
  };
  FramingSettings ascii;
  ascii.lengthForm = LengthForm::Ascii;
  ascii.indicatorLength = 4;
  FramingSettings bcd;
  bcd.lengthForm = LengthForm::Bcd;
  bcd.lengthIncludesIndicator = true;
  FramingSettings binary;
  const Case cases[] = {
      {ascii, "0003ABC" "0000" "0002DE", "00X1"},
      {bcd, std::string("\x00\x05" "ABC" "\x00\x02" "\x00\x04" "DE", 11), std::string("\x0A\x00", 2)},
      {binary, std::string("\x00\x03" "ABC" "\x00\x00" "\x00\x02" "DE", 11), "\x75\x31"},
  };
  for (const auto& c : cases) {
    RelayEngine engine;
    RelayEngine::Options o;
    o.port = 0;
    o.readChunk = 3;  // messages straddle reads
    o.framing = c.framing;
    ASSERT_TRUE(engine.Start(o).ok());
    LoopbackClient a(engine.boundPort());
    ASSERT_TRUE(Pump(engine, [&] { return engine.connectedCount() == 1; }));
    LoopbackClient b(engine.boundPort());
    ASSERT_TRUE(Pump(engine, [&] { return engine.connectedCount() == 2; }));
    a.WriteSome(c.stream);
    std::string got;
    ASSERT_TRUE(Pump(engine, [&] {
      b.ReadSome(got);
      return got.size() == c.stream.size();
    }));
    EXPECT_EQ(got, c.stream);
    EXPECT_EQ(engine.inMsgs(0), 3);
    EXPECT_EQ(engine.outMsgs(1), 3);
    EXPECT_EQ(engine.relayedTotal(), 3u);

    b.WriteSome(c.broken);
    ASSERT_TRUE(Pump(engine, [&] { return !engine.connected(1); }));
    EXPECT_TRUE(engine.connected(0));
    EXPECT_EQ(engine.framingErrors(), 1u);
    EXPECT_EQ(engine.lastFramingError(), "Station 2: Invalid Message Length Received.");
    // Pieces before the one that shows the break may have passed; that one
    // does not.
    std::string atA;
    a.ReadSome(atA);
    EXPECT_LT(atA.size(), c.broken.size());
  }
}

}  // namespace
}  // namespace tarvo
