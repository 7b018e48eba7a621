// Two stations through the routing-process double: "CN" gives each a
// symbolic name; a routed message ("SV" "SN" + routing header) reaches the
// station registered under its destination as "MR" with an XPNET header
// carrying the word overrides.
#include <gtest/gtest.h>

#include "comms/comms_config.h"
#include "comms/station.h"
#include "model/host_header.h"
#include "support/qt_app.h"
#include "support/test_certs.h"
#include "support/zarvel_double.h"

namespace tarvo {
namespace {

using testing::ZarvelDouble;

// Records station callbacks for the test's polling: up turns true on Connected, and each received
// message is appended in order.
struct Peer : StationEvents {
  StationPtr station;
  std::vector<std::string> messages;
  bool up = false;
  void ConnectFailed(int, CStation&) override {}
  void MessageReceived(std::string_view m) override { messages.emplace_back(m); }
  void Disconnected() override {}
  void Connected(CStation&) override { up = true; }
};

// An 8-byte "RT"/"CN" prefix followed by a 40-byte NUL-padded name field, 48 bytes in all for
// names of up to 40 bytes.
std::string ConnectRequest(const std::string& name) {
  std::string r("RT\x00\x64" "CN\x00\x1A", 8);
  std::string field(40, '\0');
  field.replace(0, name.size(), name);
  return r + field;
}

TEST(RoutingThroughTheDouble, RoutedMessageArrivesAsMrWithOverrides) {
  testing::EnsureQtApp();
  SetTarvoIniPathForProcess(testing::WriteTempFile("Tarvo.ini", "[PRIVATE]\n"));
  ZarvelDouble zarvel;
  ASSERT_TRUE(zarvel.Start());
  TlsSettings trust;
  trust.trustedPem = testing::GetTestCertificates().caPem;
  const auto tls = TlsContext::Create(trust);
  ASSERT_TRUE(tls) << tls.text();

  Peer a, b;
  std::pair<Peer*, std::string> peers[] = {{&a, "$SIMA"}, {&b, "$SIMB"}};
  for (auto& [peer, name] : peers) {
    peer->station = CStation::Create(*peer, BoundaryMode::MsgLength, 2, false, true);
    peer->station->SetTlsContext(*tls);
    peer->station->Connect("127.0.0.1", zarvel.port());
    ASSERT_TRUE(ZarvelDouble::WaitFor([&] { return peer->up; }));
    ASSERT_TRUE(peer->station->Send(ConnectRequest(name)));
    ASSERT_TRUE(ZarvelDouble::WaitFor([&] { return !peer->messages.empty(); }));
    const std::string& cr = peer->messages[0];
    // The 28-byte CR has the layout that session_core_test's Cr builds: error 0, a 16-byte
    // blank-padded name at 4, and at 24 the version words 3 and 10.
    ASSERT_EQ(cr.size(), 28u);
    EXPECT_EQ(cr.substr(0, 4), std::string("CR\x00\x00", 4));
    EXPECT_EQ(cr.substr(4, 16), name + std::string(16 - name.size(), ' '));
    EXPECT_EQ(cr.substr(24, 4), std::string("\x00\x03\x00\x0A", 4));
  }

  RoutingHeader header;
  header.destination = "$SIMB";
  // Of the six override slots, only the first, second and sixth are set. The double's record of
  // the routed header must equal the header as sent.
  header.overrides = RoutingHeader::OverridesFrom(
      {std::string_view("\x00\x07", 2), std::string_view("\x00\x01", 2), std::nullopt, std::nullopt, std::nullopt,
       std::string_view("\x12\x34", 2)});
  std::string routed;
  header.AppendTo(routed);
  routed += "0200HELLO";
  ASSERT_TRUE(a.station->Send(routed));
  // b's first message is its own CR, so the routed one is the second.
  ASSERT_TRUE(ZarvelDouble::WaitFor([&] { return b.messages.size() == 2; }));

  ASSERT_EQ(zarvel.routed().size(), 1u);
  EXPECT_EQ(zarvel.routed()[0].header, header);
  const std::string& mr = b.messages[1];
  ASSERT_GT(mr.size(), 20u);
  EXPECT_EQ(mr.substr(0, 2), "MR");
  // The sender's 16-byte name sits at bytes 4 to 19. The XPNET header starts at byte 20.
  EXPECT_EQ(mr.substr(4, 16), "$SIMA           ");
  const auto split = XpnetHeader::Split(std::string_view(mr).substr(20), SplitPolicy::Strict);
  ASSERT_TRUE(split) << split.text();
  EXPECT_EQ(split->text, "0200HELLO");
  EXPECT_EQ(split->fail, 1);
  // The first override lands in header word 2 and the sixth in word 51. The destination's padded
  // name is at header bytes 22 to 37.
  EXPECT_EQ(*XpnetHeader::Word(split->header, 2), 7);
  EXPECT_EQ(*XpnetHeader::Word(split->header, 51), 0x1234);
  EXPECT_EQ(split->header.substr(22, 16), "$SIMB           ");
}

// With "USE-RELAY" set, a station asked for TLS talks plain text.
TEST(RelayFlag, StationWithTlsRequestedTalksPlain) {
  testing::EnsureQtApp();
  SetTarvoIniPathForProcess(testing::WriteTempFile("relay-on.ini", "[PRIVATE]\nUSE-RELAY=1\n"));
  testing::ZarvelOptions plain;
  plain.useTls = false;
  ZarvelDouble zarvel(plain);
  ASSERT_TRUE(zarvel.Start());
  Peer p;
  p.station = CStation::Create(p, BoundaryMode::MsgLength, 2, false, true);
  // TLS is already off right after Create, before any connect. Because the double is plain, only a
  // plain handshake can get the GV reply.
  EXPECT_FALSE(p.station->usesTls());
  p.station->Connect("127.0.0.1", zarvel.port());
  ASSERT_TRUE(ZarvelDouble::WaitFor([&] { return p.up; }));
  // The same "RT" 00 64 "GV" version request that a session sends first.
  ASSERT_TRUE(p.station->Send(std::string("RT\x00\x64GV", 6)));
  ASSERT_TRUE(ZarvelDouble::WaitFor([&] { return !p.messages.empty(); }));
  EXPECT_EQ(p.messages[0].substr(0, 2), "GV");
}

}  // namespace
}  // namespace tarvo
