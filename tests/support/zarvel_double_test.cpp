// The routing double on loopback with TLS: a logon connection and sessions
// as the logon server and the workbench make them, protocol breaches, the
// close notification arriving with a request, and the reply faults.
#include "support/zarvel_double.h"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QTcpSocket>

#include "comms/comms_config.h"
#include "comms/station.h"
#include "support/qt_app.h"
#include "support/test_certs.h"
#include "support/test_tls.h"
#include "utils/hex.h"

namespace tarvo::testing {
namespace {

// Keeps embedded zero bytes and drops only the terminator: B("GV\x00") has 3 bytes, where
// std::string("GV\x00") would stop at 2.
template <std::size_t N>
std::string B(const char (&s)[N]) {
  return std::string(s, N - 1);
}

// See zarvel_protocol_test.cpp: "TESTUSER" / "SECRET" under this key.
const std::string kKey = FromHex("0123456789ABCDEFFEDCBA987654321089ABCDEF01234567").value();
// A fixed ciphertext, so it only decrypts on a double whose logon key is kKey, which SetUp sets.
const std::string kLogon = B("RT\x01\x36" "AU") +
                           FromHex("4062b3ef8e7df6cac40809bc917d3e6a9867d500ac2c576783ec20a2ebe360b79867d500ac2c5767"
                                   "9867d500ac2c5767a992a02a13b0f1b0")
                               .value();

std::string Connect(const std::string& name) {
  // Header bytes plus the name zero-padded to 40 bytes make the 48-byte CN request; name must not
  // be longer than 40 characters.
  return B("RT\x00\x64" "CN\x00\x1A") + name + std::string(40 - name.size(), '\0');
}

std::string Routed(const std::string& destination, const std::string& text) {
  // The destination is blank-padded to 16 bytes. The override count and words must be exactly
  // those ParseRoutedRequest checks against RoutingHeader, or the double records a protocol error.
  return B("SVSN\x00\x00\x00\x00") + destination + std::string(16 - destination.size(), ' ') +
         B("\x00\x06" "\x00\x02\xFF\xFF" "\x00\x20\x00\x00" "\x00\x30\x00\x00" "\x00\x31\x00\x00"
           "\x00\x32\x00\x00" "\x00\x33\x00\x00") +
         text;
}

// Collects a station's callbacks: up on connection, down on a failed connection or a disconnect,
// and each received frame's payload in messages.
struct Peer : StationEvents {
  StationPtr station;
  std::vector<std::string> messages;
  bool up = false;
  bool down = false;
  void ConnectFailed(int, CStation&) override { down = true; }
  void MessageReceived(std::string_view m) override { messages.emplace_back(m); }
  void Disconnected() override { down = true; }
  void Connected(CStation&) override { up = true; }
};

class ZarvelDoubleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureQtApp();
    // Each test process gets its own ini file holding only an empty [PRIVATE] section.
    SetTarvoIniPathForProcess(WriteTempFile("Tarvo.ini", "[PRIVATE]\n"));
    auto context = TestClientTls();
    ASSERT_TRUE(context) << context.text();
    tls = *std::move(context);
    // The double copies the options in StartDouble, so this key and each test's changes must come
    // before that call.
    options.logonKey = kKey;
  }
  void Open(Peer& peer) {
    // Length-prefixed framing with a 2-byte length, matching the double's framing.
    peer.station = CStation::Create(peer, BoundaryMode::MsgLength, 2, false, true);
    peer.station->SetTlsContext(tls);
    peer.station->Connect("127.0.0.1", zarvel->port());
    // Waits for either outcome, so a refused connection fails at once instead of timing out.
    ASSERT_TRUE(ZarvelDouble::WaitFor([&] { return peer.up || peer.down; }));
    ASSERT_TRUE(peer.up);
  }
  // Sends a request and waits for the next message.
  std::string Ask(Peer& peer, const std::string& request) {
    // Returns the first message that arrives after this send; "(no reply)" means a timeout, and
    // "(disconnected)" means the peer went down first, which the layout-breach test relies on.
    const std::size_t before = peer.messages.size();
    EXPECT_TRUE(peer.station->Send(request));
    if (!ZarvelDouble::WaitFor([&] { return peer.messages.size() > before || peer.down; })) return "(no reply)";
    return peer.messages.size() > before ? peer.messages[before] : "(disconnected)";
  }
  void StartDouble() {
    zarvel = std::make_unique<ZarvelDouble>(options);
    ASSERT_TRUE(zarvel->Start());
  }

  ZarvelOptions options;
  std::shared_ptr<TlsContext> tls;
  std::unique_ptr<ZarvelDouble> zarvel;
};

TEST_F(ZarvelDoubleTest, LogonTokenServesSessionsWhileTheLogonConnectionLasts) {
  options.requireToken = true;
  StartDouble();
  Peer logon;
  Open(logon);
  const std::string reply = Ask(logon, kLogon);
  // 188 bytes is "AU", the status word, the 4-byte token and a 180-byte error text, as
  // MakeLogonReply builds it.
  ASSERT_EQ(reply.size(), 188u);
  ASSERT_EQ(reply.substr(0, 4), B("AU\x00\x01"));
  const std::string token = reply.substr(4, 4);
  ASSERT_EQ(zarvel->router().logons().size(), 1u);
  EXPECT_EQ(zarvel->router().logons()[0].userId, "TESTUSER");

  Peer session;
  Open(session);
  // No reply is awaited for AS; the GV and CN that follow on the same connection show the session
  // was served.
  ASSERT_TRUE(session.station->Send(B("RT\x00\x00" "AS\x00\x00") + token));
  // Version 3.10 as the words 3 and 10, ask-password 0, then the user name zero-padded to 16
  // bytes.
  EXPECT_EQ(Ask(session, B("RT\x00\x64" "GV")), B("GV\x00\x03\x00\x0A\x00\x00" "TESTUSER\0\0\0\0\0\0\0\0"));
  // A zero error word, the name blank-padded to 16 bytes, the network, then version 3.10.
  EXPECT_EQ(Ask(session, Connect("$SIMA")), B("CR\x00\x00" "$SIMA           " "NET1" "\x00\x03\x00\x0A"));

  // The logon server's connection ends; a later session with its token is refused.
  const int closedBefore = zarvel->closedCount();
  // Destroying the station closes the logon connection; waiting on closedCount makes sure the
  // double has seen the close before the late session offers the token.
  logon.station.reset();
  ASSERT_TRUE(ZarvelDouble::WaitFor([&] { return zarvel->closedCount() > closedBefore; }));
  Peer late;
  Open(late);
  ASSERT_TRUE(late.station->Send(B("RT\x00\x00" "AS\x00\x00") + token));
  // Only the CR header is compared: a non-zero error word shows the token was refused.
  EXPECT_EQ(Ask(late, Connect("$SIMB")).substr(0, 4), B("CR\x00\x30"));
  EXPECT_TRUE(zarvel->protocolErrors().empty());
}

TEST_F(ZarvelDoubleTest, ARequestBreakingItsLayoutClosesItsConnection) {
  StartDouble();
  Peer session;
  Open(session);
  // "RT", the version bytes, "CN", the connect number and "$SIMA" make 13 bytes against the fixed
  // 48, so CheckLayout fails and the connection is closed.
  EXPECT_EQ(Ask(session, B("RT\x00\x64" "CN\x00\x1A" "$SIMA")), "(disconnected)");
  ASSERT_EQ(zarvel->protocolErrors().size(), 1u);
  EXPECT_EQ(zarvel->protocolErrors()[0].second, "CN request of 13 bytes; it has 48");
  EXPECT_TRUE(zarvel->clients().empty());
}

TEST_F(ZarvelDoubleTest, TruncatedReplyFault) {
  StartDouble();
  Peer session;
  Open(session);
  // Only the next message is cut; the fault clears itself after one use.
  zarvel->faults().truncateNextMessage = 3;
  // The 24-byte GV reply cut to 3 bytes and framed with length 3.
  EXPECT_EQ(Ask(session, B("RT\x00\x64" "GV")), B("GV\x00"));
  // Only the next message.
  EXPECT_EQ(Ask(session, B("RT\x00\x64" "GV")).size(), 24u);
}

TEST_F(ZarvelDoubleTest, SilenceAndClosingAfterSomeMessages) {
  StartDouble();
  Peer session;
  Open(session);
  // The request is recorded in received() but never answered; the 200 ms wait with a false
  // predicate just runs the event loop so that a stray reply would show.
  zarvel->faults().silent = true;
  ASSERT_TRUE(session.station->Send(B("RT\x00\x64" "GV")));
  ASSERT_TRUE(ZarvelDouble::WaitFor([&] { return zarvel->received().size() == 1; }));
  ZarvelDouble::WaitFor([] { return false; }, 200);
  EXPECT_TRUE(session.messages.empty());

  // The reply to the message that reaches the count still goes out, then the close.
  zarvel->faults().silent = false;
  // The silent GV already counts as one received message, so the next GV reaches 2; its reply is
  // sent before the close.
  zarvel->faults().closeAfterMessages = 2;
  EXPECT_EQ(Ask(session, B("RT\x00\x64" "GV")).substr(0, 2), "GV");
  ASSERT_TRUE(ZarvelDouble::WaitFor([&] { return session.down; }));
  EXPECT_EQ(session.messages.size(), 1u);
}

// A client whose last request and close notification leave in one write:
// the request is still handled before the double closes.
TEST_F(ZarvelDoubleTest, RequestArrivingWithTheCloseNotificationIsHandled) {
  StartDouble();
  Peer b;
  Open(b);
  ASSERT_EQ(Ask(b, Connect("$SIMB")).substr(0, 4), B("CR\x00\x00"));

  // A raw socket with its own TlsLayer instead of a CStation, so the request and the TLS close
  // notification can leave in a single write.
  QTcpSocket socket;
  TlsLayer layer(tls);
  ASSERT_TRUE(layer.Start(TlsLayer::Role::Client, "127.0.0.1").ok());
  socket.connectToHost(QHostAddress::LocalHost, zarvel->port());
  ASSERT_TRUE(socket.waitForConnected(5000));
  std::string plain;
  bool handshakeDone = false;
  // Moves pending TLS output to the socket and feeds incoming bytes back in; the decrypted bytes,
  // frame lengths included, pile up in plain.
  auto pump = [&] {
    std::string out;
    layer.TakeOutput(out);
    if (!out.empty()) socket.write(out.data(), static_cast<qint64>(out.size()));
    const QByteArray in = socket.readAll();
    if (!in.isEmpty()) {
      const auto r = layer.Feed(std::string_view(in.constData(), static_cast<std::size_t>(in.size())), plain);
      handshakeDone = handshakeDone || r.handshakeDone;
    }
  };
  ASSERT_TRUE(ZarvelDouble::WaitFor([&] {
    pump();
    return handshakeDone;
  }));
  auto framed = [](const std::string& m) {
    // A 2-byte big-endian length in front: a 48-byte CN becomes 00 30 and the request.
    return std::string(1, static_cast<char>(m.size() >> 8)) + static_cast<char>(m.size() & 0xFF) + m;
  };
  // The double must know this client's name before it routes from it.
  ASSERT_TRUE(layer.Encrypt(framed(Connect("$SIMA"))).ok());
  const std::size_t crAt = plain.size();
  ASSERT_TRUE(ZarvelDouble::WaitFor([&] {
    pump();
    // The CR reply is 28 bytes, and 2 more for its length prefix, so 30 new bytes mean it has
    // arrived in full.
    return plain.size() >= crAt + 30;
  }));

  ASSERT_TRUE(layer.Encrypt(framed(Routed("$SIMB", "LAST WORDS"))).ok());
  // Shutdown queues the close notification after the encrypted request, and TakeOutput collects
  // both for the single write below.
  layer.Shutdown();
  std::string out;
  layer.TakeOutput(out);
  socket.write(out.data(), static_cast<qint64>(out.size()));
  // b's first message was its own CR, so the second is the routed delivery.
  ASSERT_TRUE(ZarvelDouble::WaitFor([&] { return b.messages.size() == 2; }));
  EXPECT_EQ(b.messages[1].substr(0, 20), B("MR\x00\x00" "$SIMA           "));
  // The test expects the routing header data after the 20-byte MR prefix to take 108 bytes, with
  // the text after it.
  EXPECT_EQ(b.messages[1].substr(20 + 108), "LAST WORDS");
  // The raw client is gone once the double has handled its request, leaving only b.
  ASSERT_TRUE(ZarvelDouble::WaitFor([&] { return zarvel->clients().size() == 1; }));
}

}  // namespace
}  // namespace tarvo::testing
