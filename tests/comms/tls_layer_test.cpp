#include "comms/tls_layer.h"

#include <gtest/gtest.h>

#include "support/test_certs.h"

namespace tarvo {
namespace {

using testing::GetTestCertificates;

std::shared_ptr<TlsContext> ServerContext(const std::string& pem) {
  TlsSettings s;
  s.certificatePem = pem;
  std::string error;
  auto ctx = TlsContext::Create(s, &error);
  EXPECT_TRUE(ctx) << error;
  return ctx;
}

std::shared_ptr<TlsContext> ClientContext() {
  TlsSettings s;
  s.trustedPem = GetTestCertificates().caPem;
  std::string error;
  auto ctx = TlsContext::Create(s, &error);
  EXPECT_TRUE(ctx) << error;
  return ctx;
}

// Two layers joined back to back; Pump moves cipher text until both are
// quiet and gathers what each side saw.
struct Pair {
  TlsLayer client;
  TlsLayer server;
  std::string clientPlain, serverPlain;
  TlsLayer::FeedResult clientSaw, serverSaw;

  Pair(std::shared_ptr<TlsContext> c, std::shared_ptr<TlsContext> s) : client(std::move(c)), server(std::move(s)) {}

  static void Merge(TlsLayer::FeedResult& into, const TlsLayer::FeedResult& r) {
    into.handshakeDone |= r.handshakeDone;
    into.peerClosed |= r.peerClosed;
    into.failed |= r.failed;
  }

  void Pump() {
    for (int round = 0; round < 20; ++round) {
      std::string toServer, toClient;
      client.TakeOutput(toServer);
      server.TakeOutput(toClient);
      if (toServer.empty() && toClient.empty()) return;
      if (!toServer.empty()) Merge(serverSaw, server.Feed(toServer, serverPlain));
      if (!toClient.empty()) Merge(clientSaw, client.Feed(toClient, clientPlain));
    }
  }
};

TEST(TlsLayer, HandshakeThenDataBothWays) {
  Pair p(ClientContext(), ServerContext(GetTestCertificates().serverPem));
  ASSERT_TRUE(p.server.Start(TlsLayer::Role::Server));
  ASSERT_TRUE(p.client.Start(TlsLayer::Role::Client, "localhost"));
  EXPECT_EQ(p.client.state(), TlsLayer::State::Handshaking);
  p.Pump();
  EXPECT_TRUE(p.clientSaw.handshakeDone);
  EXPECT_TRUE(p.serverSaw.handshakeDone);
  EXPECT_EQ(p.client.state(), TlsLayer::State::Established);

  ASSERT_TRUE(p.client.Encrypt("ping"));
  ASSERT_TRUE(p.server.Encrypt("pong"));
  p.Pump();
  EXPECT_EQ(p.serverPlain, "ping");
  EXPECT_EQ(p.clientPlain, "pong");
  EXPECT_FALSE(p.clientSaw.failed || p.serverSaw.failed);
}

TEST(TlsLayer, TextInTheFlightThatEndsTheHandshakeIsDelivered) {
  Pair p(ClientContext(), ServerContext(GetTestCertificates().serverPem));
  ASSERT_TRUE(p.server.Start(TlsLayer::Role::Server));
  ASSERT_TRUE(p.client.Start(TlsLayer::Role::Client, "127.0.0.1"));
  // Given before the handshake ends, sent right behind the client's Finished.
  ASSERT_TRUE(p.client.Encrypt("early"));
  std::string flight, none;
  p.client.TakeOutput(flight);
  p.server.Feed(flight, none);
  std::string back;
  p.server.TakeOutput(back);
  std::string clientPlain;
  ASSERT_TRUE(p.client.Feed(back, clientPlain).handshakeDone);
  std::string finished;
  p.client.TakeOutput(finished);
  std::string plain;
  const auto r = p.server.Feed(finished, plain);
  EXPECT_TRUE(r.handshakeDone);
  EXPECT_EQ(plain, "early");
}

TEST(TlsLayer, OneMegabyteMessageGoesWhole) {
  Pair p(ClientContext(), ServerContext(GetTestCertificates().serverPem));
  ASSERT_TRUE(p.server.Start(TlsLayer::Role::Server));
  ASSERT_TRUE(p.client.Start(TlsLayer::Role::Client, "localhost"));
  p.Pump();
  std::string big(1 << 20, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  ASSERT_TRUE(p.client.Encrypt(big));
  p.Pump();
  EXPECT_EQ(p.serverPlain.size(), big.size());
  EXPECT_TRUE(p.serverPlain == big);
}

// A key update the peer asks for is answered while reading: the answer
// must go out without waiting for this side to send something.
TEST(TlsLayer, RecordsProducedWhileReadingAreSent) {
  Pair p(ClientContext(), ServerContext(GetTestCertificates().serverPem));
  ASSERT_TRUE(p.server.Start(TlsLayer::Role::Server));
  ASSERT_TRUE(p.client.Start(TlsLayer::Role::Client, "localhost"));
  p.Pump();
  ASSERT_TRUE(p.server.RequestKeyUpdate());
  ASSERT_TRUE(p.server.Encrypt("after update"));
  std::string toClient;
  p.server.TakeOutput(toClient);
  std::string plain;
  const auto r = p.client.Feed(toClient, plain);
  EXPECT_FALSE(r.failed);
  EXPECT_EQ(plain, "after update");
  EXPECT_TRUE(p.client.hasOutput()) << "the client's own key update was not sent";
  p.Pump();
  ASSERT_TRUE(p.client.Encrypt("new keys both ways"));
  p.Pump();
  EXPECT_EQ(p.serverPlain, "new keys both ways");
  EXPECT_FALSE(p.serverSaw.failed);
}

TEST(TlsLayer, CloseNotifyIsSeen) {
  Pair p(ClientContext(), ServerContext(GetTestCertificates().serverPem));
  ASSERT_TRUE(p.server.Start(TlsLayer::Role::Server));
  ASSERT_TRUE(p.client.Start(TlsLayer::Role::Client, "localhost"));
  p.Pump();
  ASSERT_TRUE(p.client.Encrypt("last words"));
  p.client.Shutdown();
  p.Pump();
  EXPECT_EQ(p.serverPlain, "last words");
  EXPECT_TRUE(p.serverSaw.peerClosed);
  EXPECT_FALSE(p.serverSaw.failed);
}

TEST(TlsLayer, ClientRefusesServersItCannotVerify) {
  const auto& certs = GetTestCertificates();
  struct Case {
    std::string serverPem;
    std::string peerName;
    bool ok;
  };
  const Case cases[] = {
      {certs.serverPem, "localhost", true},
      {certs.serverPem, "127.0.0.1", true},
      {certs.serverPem, "::1", true},
      {certs.serverPem, "127.0.0.2", false},       // another address
      {certs.serverPem, "tarvo.invalid", false},   // another name
      {certs.wrongNamePem, "localhost", false},    // trusted chain, wrong name
      {certs.untrustedPem, "localhost", false},    // right name, unknown issuer
      {certs.untrustedPem, "127.0.0.1", false},
  };
  for (const auto& c : cases) {
    Pair p(ClientContext(), ServerContext(c.serverPem));
    ASSERT_TRUE(p.server.Start(TlsLayer::Role::Server));
    ASSERT_TRUE(p.client.Start(TlsLayer::Role::Client, c.peerName));
    p.Pump();
    EXPECT_EQ(p.clientSaw.handshakeDone, c.ok) << c.peerName;
    EXPECT_EQ(p.clientSaw.failed, !c.ok) << c.peerName;
    if (!c.ok) {
      EXPECT_FALSE(p.client.lastError().empty());
    }
  }
  // A client without a name to check does not start.
  TlsLayer nameless(ClientContext());
  EXPECT_FALSE(nameless.Start(TlsLayer::Role::Client, ""));
}

TEST(TlsLayer, GarbageFailsTheConnection) {
  TlsLayer server(ServerContext(GetTestCertificates().serverPem));
  ASSERT_TRUE(server.Start(TlsLayer::Role::Server));
  std::string plain;
  const auto r = server.Feed(std::string(64, 'G'), plain);
  EXPECT_TRUE(r.failed);
  EXPECT_EQ(server.state(), TlsLayer::State::Failed);
  EXPECT_TRUE(server.Feed("more", plain).failed);
  EXPECT_FALSE(server.Encrypt("x"));
}

TEST(TlsContext, BadMaterialIsReported) {
  TlsSettings s;
  s.certificatePem = "-----BEGIN CERTIFICATE-----\nnot base64\n-----END CERTIFICATE-----\n";
  std::string error;
  EXPECT_FALSE(TlsContext::Create(s, &error));
  EXPECT_FALSE(error.empty());
  TlsSettings missing;
  missing.trustedFile = "/nonexistent/trusted.pem";
  EXPECT_FALSE(TlsContext::Create(missing, &error));
}

}  // namespace
}  // namespace tarvo
