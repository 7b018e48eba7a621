/*
 * Drives CStation end to end over loopback sockets inside the Qt event loop. A Recorder takes
 * every StationEvents callback and counts it, and each test uses WaitFor until the counters or the
 * collected messages reach the expected state. Peers are other CStation objects, raw QTcpSocket or
 * POSIX sockets, or the ZarvelDouble routing double when TLS is in play. This checks framing, TLS
 * handshakes, connect and bind errors, send back-pressure and teardown order as seen from the
 * wire. SetUp runs before any station is created: it makes sure a Qt application exists and points
 * the settings path at a temporary file.
 */
#include "comms/station.h"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <arpa/inet.h>
#include <fcntl.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "comms/comms_config.h"
#include "model/notifier.h"
#include "support/qt_app.h"
#include "support/test_certs.h"
#include "support/test_tls.h"
#include "support/zarvel_double.h"

namespace tarvo {
namespace {

using testing::GetTestCertificates;
using testing::ZarvelDouble;

// Records every event; optionally destroys the station on a message.
struct Recorder : StationEvents {
  // The Recorder owns the station, so MessageReceived can drop it. Tests also reset it to close
  // the connection, which the peer then sees as a disconnection.
  StationPtr station;
  std::vector<std::string> messages;
  int connected = 0;
  int disconnected = 0;
  int connectFailed = 0;
  // Holds the error code passed to the latest ConnectFailed. The tests below expect ECONNREFUSED,
  // EINVAL, EADDRINUSE or ETIMEDOUT.
  int lastError = 0;
  bool destroyOnMessage = false;

  void ConnectFailed(int error, CStation&) override {
    ++connectFailed;
    lastError = error;
  }
  // The view is copied into an owned string before the station can be released. With
  // destroyOnMessage set, the station goes away while it is still delivering, which
  // DestroyedFromItsOwnHandlerInEveryMode relies on.
  void MessageReceived(std::string_view m) override {
    messages.emplace_back(m);
    if (destroyOnMessage) station.reset();  // as a session does on a bad reply
  }
  void Disconnected() override { ++disconnected; }
  void Connected(CStation&) override { ++connected; }
};

// A failure is recorded as a non-fatal expectation carrying its text and yields nullptr, so the
// caller continues instead of aborting.
std::shared_ptr<TlsContext> ClientTls() {
  auto context = testing::TestClientTls();
  EXPECT_TRUE(context) << context.text();
  return context ? *std::move(context) : nullptr;
}

class StationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::EnsureQtApp();
    // Keep the user's own settings file out of the tests.
    SetTarvoIniPathForProcess(testing::WriteTempFile("Tarvo.ini", "[PRIVATE]\n"));
  }
  // Returns whether pred became true within ms milliseconds. Called with a predicate that is never
  // true, it serves as a fixed pause of ms milliseconds.
  static bool WaitFor(const std::function<bool()>& pred, int ms = 5000) { return ZarvelDouble::WaitFor(pred, ms); }
};

TEST_F(StationTest, ClientAndServerExchangeFramedMessages) {
  Recorder srv, cli;
  srv.station = CStation::Create(srv, BoundaryMode::MsgLength, 42, true, false);
  ASSERT_TRUE(srv.station->Listen(0, "127.0.0.1"));
  // One station, one socket: a second listen is refused.
  EXPECT_EQ(srv.station->Listen(0, "127.0.0.1").text(), CStation::kInUseText);
  // Listening on port 0 lets the system choose a port. listenPort returns the port actually bound,
  // so it is read only after Listen succeeds.
  const int port = srv.station->listenPort();
  ASSERT_GT(port, 0);
  cli.station = CStation::Create(cli, BoundaryMode::MsgLength, 42, true, false);
  cli.station->Connect("127.0.0.1", port);
  ASSERT_TRUE(WaitFor([&] { return srv.connected && cli.connected; }));
  EXPECT_TRUE(srv.station->isServer());

  ASSERT_TRUE(cli.station->Send("first"));
  // An empty message is still framed and delivered as its own empty entry, so the server sees
  // three messages, not two.
  ASSERT_TRUE(cli.station->Send(""));
  ASSERT_TRUE(cli.station->Send(std::string(30000, 'x')));
  ASSERT_TRUE(srv.station->Send("reply"));
  ASSERT_TRUE(WaitFor([&] { return srv.messages.size() == 3 && cli.messages.size() == 1; }));
  EXPECT_EQ(srv.messages[0], "first");
  EXPECT_EQ(srv.messages[1], "");
  EXPECT_EQ(srv.messages[2].size(), 30000u);
  EXPECT_EQ(cli.messages[0], "reply");

  // The server took its one peer; nothing listens any more.
  Recorder late;
  // This station tries the port of a server that already has its peer. The attempt must end in
  // ConnectFailed with ECONNREFUSED, not in Connected.
  late.station = CStation::Create(late, BoundaryMode::MsgLength, 2, false, false);
  late.station->Connect("127.0.0.1", port);
  ASSERT_TRUE(WaitFor([&] { return late.connectFailed > 0; }));
  EXPECT_EQ(late.lastError, ECONNREFUSED);

  // Releasing the client station closes its socket. The server must then report exactly one
  // Disconnected and no ConnectFailed.
  cli.station.reset();
  ASSERT_TRUE(WaitFor([&] { return srv.disconnected == 1; }));
  EXPECT_EQ(srv.connectFailed, 0);
}

// Several messages in one read; the owner destroys the station on the
// first. Nothing more may be delivered, in any boundary method.
TEST_F(StationTest, DestroyedFromItsOwnHandlerInEveryMode) {
  // Each case pairs a boundary mode and width with raw bytes holding two messages, so both are
  // buffered when the first is delivered. With MsgLength width 2, each one-byte payload is
  // preceded by the two bytes 0x00 0x01, a length of 1.
  struct Case {
    BoundaryMode mode;
    int w;
    std::string wire;
  };
  const Case cases[] = {
      {BoundaryMode::MsgLength, 2, std::string("\x00\x01" "A" "\x00\x01" "B", 6)},
      {BoundaryMode::MsgLength, 0, "AB"},
      {BoundaryMode::EOT, 2, "A\x03" "B\x03"},
      {BoundaryMode::HTTP, 2, "GET /a HTTP/1.1\r\n\r\nGET /b HTTP/1.1\r\n\r\n"},
  };
  // Each case gets a fresh station and raw peer; the QTcpSocket is destroyed at the end of each
  // iteration.
  for (const auto& c : cases) {
    Recorder owner;
    owner.destroyOnMessage = true;
    owner.station = CStation::Create(owner, c.mode, c.w, false, false);
    ASSERT_TRUE(owner.station->Listen(0, "127.0.0.1"));
    QTcpSocket peer;
    peer.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(owner.station->listenPort()));
    ASSERT_TRUE(WaitFor([&] { return owner.connected == 1; }));
    // The whole wire text goes out in one write, so on loopback both messages are expected in one
    // read by the station.
    peer.write(c.wire.data(), static_cast<qint64>(c.wire.size()));
    ASSERT_TRUE(WaitFor([&] { return !owner.messages.empty(); }));
    // The pause gives a second delivery time to happen. One message, a null station and no
    // Disconnected show that delivery stopped once the station was released from its own callback.
    WaitFor([] { return false; }, 100);
    // The mode cast to int labels which case failed.
    EXPECT_EQ(owner.messages.size(), 1u) << static_cast<int>(c.mode);
    EXPECT_FALSE(owner.station);
    EXPECT_EQ(owner.disconnected, 0);
  }
}

TEST_F(StationTest, TlsToTheRouterDouble) {
  ZarvelDouble zarvel;
  ASSERT_TRUE(zarvel.Start());
  // Both an address and a host name are tried, so the TLS name check covers each form of peer
  // name.
  for (const char* host : {"127.0.0.1", "localhost"}) {
    Recorder cli;
    cli.station = CStation::Create(cli, BoundaryMode::MsgLength, 2, false, true);
    cli.station->SetTlsContext(ClientTls());
    cli.station->Connect(host, zarvel.port());
    // Sent too early: held, and sent encrypted after the handshake.
    ASSERT_TRUE(cli.station->Send(std::string("RT\x00\x64GV", 6)));
    // The wait ends on any outcome, not only success, so a failed handshake is reported at once
    // with tlsError instead of after the full timeout.
    ASSERT_TRUE(WaitFor([&] { return cli.connected || cli.disconnected || cli.connectFailed; })) << host;
    ASSERT_EQ(cli.connected, 1) << host << cli.station->tlsError();
    // "RT", version 100, "GV".
    ASSERT_TRUE(cli.station->Send(std::string("RT\x00\x64GV", 6)));
    // Two replies are expected, one for the message held during the handshake and one for the
    // second Send, and they must be equal.
    ASSERT_TRUE(WaitFor([&] { return cli.messages.size() == 2; }));
    // Only the first six bytes of the reply are compared; the rest is left unchecked.
    EXPECT_EQ(cli.messages[0].substr(0, 6), std::string("GV\x00\x03\x00\x0A", 6));
    EXPECT_EQ(cli.messages[1], cli.messages[0]);
  }
}

TEST_F(StationTest, TlsClientRefusesUntrustedAndWrongNameCertificates) {
  const auto& certs = GetTestCertificates();
  // Each certificate gets its own double, started with that certificate in its options.
  for (const std::string* pem : {&certs.untrustedPem, &certs.wrongNamePem}) {
    testing::ZarvelOptions options;
    options.certificatePem = *pem;
    ZarvelDouble zarvel(options);
    ASSERT_TRUE(zarvel.Start());
    Recorder cli;
    cli.station = CStation::Create(cli, BoundaryMode::MsgLength, 2, false, true);
    cli.station->SetTlsContext(ClientTls());
    cli.station->Connect("127.0.0.1", zarvel.port());
    // A failed handshake is reported, never left as a silent connection.
    ASSERT_TRUE(WaitFor([&] { return cli.disconnected > 0; }));
    EXPECT_EQ(cli.connected, 0);
    // tlsError keeps the handshake diagnosis after the station has reported the loss.
    EXPECT_FALSE(cli.station->tlsError().empty());
  }
}

TEST_F(StationTest, TlsGarbageAndCloseNotifyReportDisconnected) {
  ZarvelDouble zarvel;
  ASSERT_TRUE(zarvel.Start());
  {
    Recorder cli;
    cli.station = CStation::Create(cli, BoundaryMode::MsgLength, 2, false, true);
    cli.station->SetTlsContext(ClientTls());
    cli.station->Connect("127.0.0.1", zarvel.port());
    ASSERT_TRUE(WaitFor([&] { return cli.connected == 1; }));
    // The double closes only after its side of the handshake is done. The close therefore arrives
    // over an established connection rather than as a failed handshake.
    ASSERT_TRUE(WaitFor([&] { return zarvel.clients().size() == 1 && zarvel.handshakeDone(zarvel.clients()[0]); }));
    zarvel.Close(zarvel.clients()[0]);
    ASSERT_TRUE(WaitFor([&] { return cli.disconnected == 1; }));
  }
  // Once this fault is set, the next connection must end in Disconnected with no Connected before
  // it.
  zarvel.faults().garbageInsteadOfTls = true;
  Recorder cli;
  cli.station = CStation::Create(cli, BoundaryMode::MsgLength, 2, false, true);
  cli.station->SetTlsContext(ClientTls());
  cli.station->Connect("127.0.0.1", zarvel.port());
  ASSERT_TRUE(WaitFor([&] { return cli.disconnected == 1; }));
  EXPECT_EQ(cli.connected, 0);
}

TEST_F(StationTest, OneMegabyteOverTlsInBothDirections) {
  testing::ZarvelOptions options;
  options.framing.mode = BoundaryMode::EOT;
  ZarvelDouble zarvel(options);
  zarvel.faults().writeChunk = 7000;  // the reply dribbles in
  ASSERT_TRUE(zarvel.Start());
  Recorder cli;
  cli.station = CStation::Create(cli, BoundaryMode::EOT, 2, false, true);
  cli.station->SetTlsContext(ClientTls());
  cli.station->Connect("127.0.0.1", zarvel.port());
  ASSERT_TRUE(WaitFor([&] { return cli.connected == 1; }));
  // The message is 1 MiB with one odd byte at offset 12345, so a chunk lost, repeated or reordered
  // during reassembly breaks the comparison.
  std::string big(1 << 20, 'm');
  big[12345] = 'q';
  ASSERT_TRUE(cli.station->Send(big));
  // Ten seconds are allowed for the large transfer in each direction.
  ASSERT_TRUE(WaitFor([&] { return !zarvel.received().empty(); }, 10000));
  // The terminator byte the station appends in EOT mode is part of what the double received.
  EXPECT_EQ(zarvel.received()[0].second, big + "\x03");
  zarvel.faults().writeChunk = 65536;
  // received()[0].first identifies the connection the message came from, so the reply goes back to
  // this client.
  zarvel.Send(zarvel.received()[0].first, big);
  ASSERT_TRUE(WaitFor([&] { return !cli.messages.empty(); }, 10000));
  // The client also keeps the terminator in the message it delivers.
  EXPECT_EQ(cli.messages[0], big + "\x03");
}

TEST_F(StationTest, InvalidLengthFromThePeerDisconnects) {
  ZarvelDouble zarvel;
  ASSERT_TRUE(zarvel.Start());
  RecordingNotifier notifier;
  Recorder cli;
  cli.station = CStation::Create(cli, BoundaryMode::MsgLength, 2, false, true, &notifier);
  cli.station->SetTlsContext(ClientTls());
  cli.station->Connect("127.0.0.1", zarvel.port());
  ASSERT_TRUE(WaitFor([&] { return cli.connected == 1; }));
  // Set after the handshake, so only the reply to the next request carries the corrupt length.
  zarvel.faults().corruptNextLength = true;
  ASSERT_TRUE(cli.station->Send(std::string("RT\x00\x64GV", 6)));
  ASSERT_TRUE(WaitFor([&] { return cli.disconnected == 1; }));
  // A bad length delivers nothing: the station disconnects and raises exactly one notice.
  EXPECT_TRUE(cli.messages.empty());
  ASSERT_EQ(notifier.messages.size(), 1u);
  EXPECT_EQ(notifier.messages[0], "Invalid Message Length Received.");
}

TEST_F(StationTest, PortsAreCheckedAndBindFailuresReported) {
  Recorder cli;
  cli.station = CStation::Create(cli, BoundaryMode::MsgLength, 2, false, false);
  // Local ports must lie in 0 to 65535, and the values just outside at both ends are refused.
  EXPECT_FALSE(cli.station->SetLocalPort(-1));
  EXPECT_FALSE(cli.station->SetLocalPort(65536));
  // An out-of-range remote port is not refused by Connect itself; it is reported later through
  // ConnectFailed with EINVAL.
  cli.station->Connect("127.0.0.1", 70000);
  ASSERT_TRUE(WaitFor([&] { return cli.connectFailed == 1; }));
  EXPECT_EQ(cli.lastError, EINVAL);

  // The local port is taken by a listener.
  QTcpServer holder;
  ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
  RecordingNotifier notifier;
  Recorder bound;
  bound.station = CStation::Create(bound, BoundaryMode::MsgLength, 2, false, false, &notifier);
  // The local port is accepted because it is in range. The clash with holder only shows when the
  // station binds during Connect.
  ASSERT_TRUE(bound.station->SetLocalPort(holder.serverPort()));
  bound.station->Connect("127.0.0.1", holder.serverPort());
  ASSERT_TRUE(WaitFor([&] { return bound.connectFailed == 1; }));
  EXPECT_EQ(bound.lastError, EADDRINUSE);
  ASSERT_EQ(notifier.messages.size(), 1u);
  EXPECT_EQ(notifier.messages[0], "Socket Error " + std::to_string(EADDRINUSE) + ", Address in use.");

  Recorder srv;
  RecordingNotifier srvNotes;
  srv.station = CStation::Create(srv, BoundaryMode::MsgLength, 2, false, false, &srvNotes);
  // Listening on the port holder already uses fails, and the returned Status and the single notice
  // carry the same text.
  const Status listening = srv.station->Listen(holder.serverPort(), "127.0.0.1");
  EXPECT_FALSE(listening.ok());
  const std::string bindFailed =
      "Bind failed to port " + std::to_string(holder.serverPort()) + ", Socket Error " + std::to_string(EADDRINUSE);
  ASSERT_EQ(srvNotes.messages.size(), 1u);
  EXPECT_EQ(srvNotes.messages[0], bindFailed);
  EXPECT_EQ(listening.text(), bindFailed);
  // A port out of range is refused the same way, before any socket exists.
  Recorder outOfRange;
  RecordingNotifier rangeNotes;
  outOfRange.station = CStation::Create(outOfRange, BoundaryMode::MsgLength, 2, false, false, &rangeNotes);
  EXPECT_EQ(outOfRange.station->Listen(70000, "127.0.0.1").text(),
            "Bind failed to port 70000, Socket Error " + std::to_string(EINVAL));
  EXPECT_EQ(rangeNotes.messages.size(), 1u);
  // Width 9 makes Create return null, so no station is made.
  EXPECT_FALSE(CStation::Create(srv, BoundaryMode::MsgLength, 9, false, false));
}

TEST_F(StationTest, ConnectionThatTimesOutIsReportedAsConnectFailed) {
  // A listener that never accepts and whose queue is full drops new
  // connection attempts, so they hang.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // Backlog 0 with no accept lets a few connections fill the queue. bind to port 0 picked the
  // port, and getsockname read it back into addr.
  ASSERT_EQ(::listen(fd, 0), 0);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  std::vector<std::unique_ptr<QTcpSocket>> fillers;
  // Four fillers take up the queue, and the 200 ms pause lets their attempts land before the
  // station tries.
  for (int i = 0; i < 4; ++i) {
    fillers.push_back(std::make_unique<QTcpSocket>());
    fillers.back()->connectToHost(QHostAddress::LocalHost, ntohs(addr.sin_port));
  }
  WaitFor([] { return false; }, 200);
  Recorder cli;
  cli.station = CStation::Create(cli, BoundaryMode::MsgLength, 2, false, false);
  // The 300 ms connect timeout is well under the 5000 ms wait, so the failure must come from the
  // station's own timer, reported as ETIMEDOUT.
  cli.station->SetConnectTimeout(300);
  cli.station->Connect("127.0.0.1", ntohs(addr.sin_port));
  ASSERT_TRUE(WaitFor([&] { return cli.connectFailed || cli.connected; }, 5000));
  EXPECT_EQ(cli.connectFailed, 1);
  EXPECT_EQ(cli.lastError, ETIMEDOUT);
  ::close(fd);
}

// A plain socket listening on a free loopback port (its address in
// `addr`), or -1.
int LoopbackListener(sockaddr_in& addr) {
  // SOCK_CLOEXEC keeps the descriptor out of child processes. The zeroed address with port 0 makes
  // bind pick a free port, which getsockname writes back into addr; backlog 1 lets one connection
  // complete before any accept.
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  addr = {};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener, 1) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    // On any failure the socket, if it was made, is closed, so a -1 return leaves nothing open.
    if (listener >= 0) ::close(listener);
    return -1;
  }
  return listener;
}

// Against a peer that never reads, Send refuses once the bytes waiting for
// it would pass the high-water mark, instead of growing without limit; what
// was refused never reaches the peer, and what was taken arrives whole.
TEST_F(StationTest, SendIsRefusedPastTheHighWaterMark) {
  sockaddr_in addr{};
  const int listener = LoopbackListener(addr);
  ASSERT_GE(listener, 0);

  // With a 1 MiB mark and 30000-byte messages, roughly 34 messages fit in the station's own queue
  // (1048576 / 30000 is about 34.9). The rest of what is taken sits in the system's buffers.
  constexpr std::size_t kHighWater = 1u << 20;
  constexpr std::size_t kMessage = 30000;
  Recorder cli;
  cli.station = CStation::Create(cli, BoundaryMode::MsgLength, 2, false, false);
  // The default is checked before it is overridden.
  EXPECT_EQ(cli.station->sendHighWater(), CStation::kDefaultSendHighWater);
  cli.station->SetSendHighWater(kHighWater);
  cli.station->Connect("127.0.0.1", ntohs(addr.sin_port));
  ASSERT_TRUE(WaitFor([&] { return cli.connected == 1; }));

  // Each message starts with its decimal index and is padded with dots to 30000 bytes. For
  // example, message(7) is "7" followed by 29999 dots, so a lost or reordered message shows at
  // once.
  auto message = [](int n) {
    std::string m = std::to_string(n);
    m.resize(kMessage, '.');
    return m;
  };
  // The system's buffers take a few megabytes; far more than that must
  // never be taken.
  int taken = 0;
  Status refused;
  // At most 2000 messages (60000000 bytes) bound the loop. processEvents after each Send lets the
  // station hand queued bytes to the system until its buffers fill.
  for (int n = 0; n < 2000 && refused.ok(); ++n) {
    refused = cli.station->Send(message(n));
    if (refused.ok()) ++taken;
    QCoreApplication::processEvents();
  }
  ASSERT_FALSE(refused.ok()) << taken << " messages taken";
  EXPECT_EQ(refused.text(), CStation::kSendBufferFullText);
  // After the refusal the queue is still at or under the mark, and the connection stays up.
  EXPECT_LE(cli.station->queuedBytes(), kHighWater);
  EXPECT_EQ(cli.connected, 1);
  EXPECT_EQ(cli.disconnected, 0);

  // The peer starts reading: exactly the messages taken arrive.
  const int peer = ::accept(listener, nullptr, nullptr);
  ASSERT_GE(peer, 0);
  ::fcntl(peer, F_SETFL, ::fcntl(peer, F_GETFL) | O_NONBLOCK);
  // A framer with default settings decodes the stream; the test expects these defaults to match
  // the station's MsgLength framing with width 2.
  StationFramer framer(FramingSettings{});
  std::vector<std::string> got;
  // drain reads everything available, then cuts every complete message; a partial message stays in
  // the framer for the next call.
  auto drain = [&] {
    char buf[65536];
    ssize_t n;
    while ((n = ::recv(peer, buf, sizeof buf, 0)) > 0) framer.Feed(std::string_view(buf, static_cast<std::size_t>(n)));
    while (framer.Cut() == StationFramer::CutResult::Message) got.emplace_back(framer.message());
  };
  ASSERT_TRUE(WaitFor([&] {
    drain();
    return got.size() >= static_cast<std::size_t>(taken);
  }, 10000));
  // Exactly the taken messages arrive, whole and in order, so none of the refused message was
  // written.
  ASSERT_EQ(got.size(), static_cast<std::size_t>(taken));
  for (int n = 0; n < taken; ++n) ASSERT_EQ(got[static_cast<std::size_t>(n)], message(n));
  // Room again: the next message is taken and arrives.
  ASSERT_TRUE(cli.station->Send(message(taken)));
  ASSERT_TRUE(WaitFor([&] {
    drain();
    return got.size() > static_cast<std::size_t>(taken);
  }));
  EXPECT_EQ(got.back(), message(taken));
  ::close(peer);
  ::close(listener);
}

// What a turn of the loop sends leaves together at the turn's end: many
// messages of one turn arrive whole and in order, and a station destroyed
// right after a Send still delivers it before it closes.
TEST_F(StationTest, MessagesOfOneTurnArriveInOrderEvenWhenTheStationGoesAfterThem) {
  Recorder srv, cli;
  srv.station = CStation::Create(srv, BoundaryMode::MsgLength, 2, false, false);
  ASSERT_TRUE(srv.station->Listen(0, "127.0.0.1"));
  cli.station = CStation::Create(cli, BoundaryMode::MsgLength, 2, false, false);
  cli.station->Connect("127.0.0.1", srv.station->listenPort());
  ASSERT_TRUE(WaitFor([&] { return srv.connected && cli.connected; }));
  std::vector<std::string> sent;
  for (int n = 0; n < 300; ++n) {
    // Fill lengths vary with n * 37 % 5000. For n = 200 that is 7400 % 5000 = 2400 '#' characters
    // after "200".
    sent.push_back(std::to_string(n) + std::string(static_cast<std::size_t>(n * 37 % 5000), '#'));
    ASSERT_TRUE(cli.station->Send(sent.back()));
  }
  // Bytes still queued after 300 sends in one turn show that the sends are held until the turn
  // ends.
  EXPECT_GT(cli.station->queuedBytes(), 0u);  // not yet with the system
  ASSERT_TRUE(cli.station->Send("last words"));
  sent.emplace_back("last words");
  // The station is released right after the last Send, yet the server must receive everything
  // before its Disconnected.
  cli.station.reset();
  ASSERT_TRUE(WaitFor([&] { return srv.disconnected == 1; }));
  EXPECT_EQ(srv.messages, sent);
}

// A peer that resets the connection: a Send that meets the reset still
// returns to its caller before the station reports the loss (an owner must
// not be torn down from inside its own Send), and the loss then comes from
// the event loop.
TEST_F(StationTest, AResetMetBySendIsReportedFromTheLoopNotFromSend) {
  sockaddr_in addr{};
  const int listener = LoopbackListener(addr);
  ASSERT_GE(listener, 0);
  Recorder cli;
  cli.station = CStation::Create(cli, BoundaryMode::MsgLength, 2, false, false);
  cli.station->Connect("127.0.0.1", ntohs(addr.sin_port));
  ASSERT_TRUE(WaitFor([&] { return cli.connected == 1; }));
  const int peer = ::accept(listener, nullptr, nullptr);
  ASSERT_GE(peer, 0);
  // SO_LINGER on with a zero timeout makes close send a reset instead of a normal close.
  const linger reset{1, 0};
  ::setsockopt(peer, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  ::close(peer);
  // The status of Send is ignored here; what matters is that no Disconnected fires during any of
  // the three calls.
  for (int i = 0; i < 3; ++i) {
    (void)cli.station->Send("after the reset");
    EXPECT_EQ(cli.disconnected, 0);
  }
  EXPECT_TRUE(WaitFor([&] { return cli.disconnected == 1; }));
  ::close(listener);
}

TEST_F(StationTest, SendFailuresSayWhy) {
  Recorder cli;
  // With width 1, a 256-byte message is refused with kCannotFrameText before any connection
  // exists.
  cli.station = CStation::Create(cli, BoundaryMode::MsgLength, 1, false, false);
  EXPECT_EQ(cli.station->Send(std::string(256, 'x')).text(), CStation::kCannotFrameText);
  // Port 70000 fails the connect and leaves the station closed for the next Send.
  cli.station->Connect("127.0.0.1", 70000);
  ASSERT_TRUE(WaitFor([&] { return cli.connectFailed == 1; }));
  EXPECT_EQ(cli.station->Send("x").text(), CStation::kClosedText);
}

// An HTTP response without a length ends when the peer closes: it is
// delivered then, whole, before the disconnection.
TEST_F(StationTest, HttpResponseWithoutLengthIsDeliveredAtTheClose) {
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  // Events extends Recorder and calls its base handlers so the counters stay right, while logging
  // the order of the two callbacks.
  struct Events : Recorder {
    std::vector<std::string> order;
    void MessageReceived(std::string_view m) override {
      Recorder::MessageReceived(m);
      order.push_back("message");
    }
    void Disconnected() override {
      Recorder::Disconnected();
      order.push_back("disconnected");
    }
  } cli;
  cli.station = CStation::Create(cli, BoundaryMode::HTTP, 2, false, false);
  cli.station->Connect("127.0.0.1", server.serverPort());
  ASSERT_TRUE(WaitFor([&] { return cli.connected == 1 && server.hasPendingConnections(); }));
  std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());
  // The response is HTTP/1.0 with no Content-Length, so only the peer's close can end the body.
  const std::string response = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nthe body, ";
  peer->write(response.data(), static_cast<qint64>(response.size()));
  peer->flush();
  // After the pause, the partial response must still be undelivered.
  WaitFor([] { return false; }, 100);
  EXPECT_TRUE(cli.messages.empty()) << "delivered before its end";
  peer->write("and its end");
  peer->disconnectFromHost();
  ASSERT_TRUE(WaitFor([&] { return cli.disconnected == 1; }));
  EXPECT_EQ(cli.order, (std::vector<std::string>{"message", "disconnected"}));
  ASSERT_EQ(cli.messages.size(), 1u);
  // The message is the whole response, header lines included, with both body pieces joined.
  EXPECT_EQ(cli.messages[0], response + "and its end");
}

// The routing double takes a request whose TLS records arrive in the same
// read as the client's close notification, and then closes.
TEST_F(StationTest, RoutingDoubleAnswersARequestThatCameWithTheCloseNotification) {
  ZarvelDouble zarvel;
  ASSERT_TRUE(zarvel.Start());
  // A raw socket driven by hand through a TlsLayer, so the client's writes can be shaped exactly.
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, zarvel.port());
  ASSERT_TRUE(WaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
  TlsLayer tls(ClientTls());
  ASSERT_TRUE(tls.Start(TlsLayer::Role::Client, "127.0.0.1"));
  std::string plain;
  // pump sends any pending cipher text and feeds whatever arrived into the layer; decrypted text
  // goes to plain.
  auto pump = [&] {
    std::string out;
    tls.TakeOutput(out);
    if (!out.empty()) socket.write(out.data(), static_cast<qint64>(out.size()));
    const QByteArray in = socket.readAll();
    if (!in.isEmpty()) (void)tls.Feed(std::string_view(in.constData(), static_cast<std::size_t>(in.size())), plain);
  };
  ASSERT_TRUE(WaitFor([&] {
    pump();
    return tls.state() == TlsLayer::State::Established;
  }));
  // The request and the close notification leave in one write.
  std::string framed;
  // The request is framed with the default framing settings, as the double expects.
  ASSERT_TRUE(StationFramer(FramingSettings{}).Frame(std::string("RT\x00\x64GV", 6), framed));
  ASSERT_TRUE(tls.Encrypt(framed));
  // Shutdown queues the close notification behind the encrypted request, and one TakeOutput takes
  // both, so they leave in a single write.
  tls.Shutdown();
  std::string wire;
  tls.TakeOutput(wire);
  socket.write(wire.data(), static_cast<qint64>(wire.size()));
  // closedCount of 1 shows the double closed, and it must still have taken the request, exactly
  // once.
  ASSERT_TRUE(WaitFor([&] { return zarvel.closedCount() == 1; }));
  ASSERT_EQ(zarvel.received().size(), 1u);
  EXPECT_EQ(zarvel.received()[0].second, std::string("RT\x00\x64GV", 6));
}

}  // namespace
}  // namespace tarvo
