/*
 * Exercises TlsLayer, a TLS engine that moves no bytes itself. Start sets its role and peer name,
 * Encrypt queues plaintext, and TakeOutput hands back cipher text to send. Feed takes received
 * cipher text, appends plaintext to a string and returns a FeedResult with handshake, close and
 * error status. Pair joins a client and a server layer in memory, and Pump ferries their output
 * both ways, so handshakes, data, key updates, close notification and certificate checks run with
 * no socket. TlsContext::Create builds contexts from TlsSettings; its tests cover bad key material
 * and encrypted keys whose passphrase comes from the settings.
 */
#include "comms/tls_layer.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/stat.h>

#include "support/test_certs.h"

namespace tarvo {
namespace {

using testing::GetTestCertificates;

// A failure is recorded as a non-fatal expectation with its text and yields nullptr, so the test
// continues.
std::shared_ptr<TlsContext> Context(const TlsSettings& s) {
  auto ctx = TlsContext::Create(s);
  EXPECT_TRUE(ctx) << ctx.text();
  return ctx ? *std::move(ctx) : nullptr;
}

// The PEM text holds both the certificate and its private key; EncryptedServerPem reads each from
// that same text.
std::shared_ptr<TlsContext> ServerContext(const std::string& pem) {
  TlsSettings s;
  s.certificatePem = pem;
  return Context(s);
}

// Trusts only the test CA, so a server certificate from another issuer fails verification.
std::shared_ptr<TlsContext> ClientContext() {
  TlsSettings s;
  s.trustedPem = GetTestCertificates().caPem;
  return Context(s);
}

// Two layers joined back to back; Pump moves cipher text until both are
// quiet and gathers what each side saw.
struct Pair {
  TlsLayer client;
  TlsLayer server;
  std::string clientPlain, serverPlain;
  TlsLayer::FeedResult clientSaw, serverSaw;

  Pair(std::shared_ptr<TlsContext> c, std::shared_ptr<TlsContext> s) : client(std::move(c)), server(std::move(s)) {}

  // Flags accumulate by OR over every Feed, and only a failed status replaces the kept one. The
  // last failure therefore survives and a later ok result never hides it.
  static void Merge(TlsLayer::FeedResult& into, const TlsLayer::FeedResult& r) {
    into.handshakeDone |= r.handshakeDone;
    into.peerClosed |= r.peerClosed;
    if (!r.status.ok()) into.status = r.status;
  }

  void Pump() {
    // Each round takes both sides' output before feeding either, and stops once neither side has
    // output. The 20-round bound ends the loop even if the layers keep producing output.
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
  // Right after Start, before any bytes move, the client is already Handshaking.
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
  EXPECT_TRUE(p.clientSaw.status.ok()) << p.clientSaw.status.text();
  EXPECT_TRUE(p.serverSaw.status.ok()) << p.serverSaw.status.text();
}

TEST(TlsLayer, TextInTheFlightThatEndsTheHandshakeIsDelivered) {
  Pair p(ClientContext(), ServerContext(GetTestCertificates().serverPem));
  ASSERT_TRUE(p.server.Start(TlsLayer::Role::Server));
  ASSERT_TRUE(p.client.Start(TlsLayer::Role::Client, "127.0.0.1"));
  // Given before the handshake ends, sent right behind the client's Finished.
  ASSERT_TRUE(p.client.Encrypt("early"));
  // The flights are moved by hand. The client's first output goes to the server, and the server's
  // answer completes the client's handshake. The client's next output then carries its Finished
  // followed by "early".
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
  // A single Feed must both finish the server's handshake and deliver the text that came behind
  // it.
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
  // The pattern i * 7 cast to char gives varying bytes that include zero, so truncation at a NUL
  // or a reordered record shows.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  ASSERT_TRUE(p.client.Encrypt(big));
  p.Pump();
  // Comparing sizes first gives a readable failure before the full comparison.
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
  // The server's key update and the data after it reach the client in one buffer. hasOutput after
  // the client's Feed shows the client's answer is already waiting to be sent.
  ASSERT_TRUE(p.server.RequestKeyUpdate());
  ASSERT_TRUE(p.server.Encrypt("after update"));
  std::string toClient;
  p.server.TakeOutput(toClient);
  std::string plain;
  const auto r = p.client.Feed(toClient, plain);
  EXPECT_TRUE(r.status.ok()) << r.status.text();
  EXPECT_EQ(plain, "after update");
  EXPECT_TRUE(p.client.hasOutput()) << "the client's own key update was not sent";
  p.Pump();
  // After the exchange both sides use new keys, and data must still flow from client to server.
  ASSERT_TRUE(p.client.Encrypt("new keys both ways"));
  p.Pump();
  EXPECT_EQ(p.serverPlain, "new keys both ways");
  EXPECT_TRUE(p.serverSaw.status.ok());
}

TEST(TlsLayer, KeyUpdateNeedsAnOpenConnection) {
  TlsLayer layer(ClientContext());
  // Before Start, the key update and Encrypt each fail with their own text.
  const Status early = layer.RequestKeyUpdate();
  EXPECT_FALSE(early.ok());
  EXPECT_EQ(early.text(), "TLS key update needs an established TLS 1.3 connection");
  EXPECT_EQ(layer.Encrypt("x").text(), "TLS connection is not open");
  ASSERT_TRUE(layer.Start(TlsLayer::Role::Client, "localhost"));
  // A second Start on a started layer is refused.
  EXPECT_EQ(layer.Start(TlsLayer::Role::Client, "localhost").text(),
            "TLS layer cannot be started twice or without a context");
}

TEST(TlsLayer, CloseNotifyIsSeen) {
  Pair p(ClientContext(), ServerContext(GetTestCertificates().serverPem));
  ASSERT_TRUE(p.server.Start(TlsLayer::Role::Server));
  ASSERT_TRUE(p.client.Start(TlsLayer::Role::Client, "localhost"));
  p.Pump();
  ASSERT_TRUE(p.client.Encrypt("last words"));
  // Shutdown comes after Encrypt, so the text is delivered ahead of the close notification and
  // peerClosed arrives with an ok status.
  p.client.Shutdown();
  p.Pump();
  EXPECT_EQ(p.serverPlain, "last words");
  EXPECT_TRUE(p.serverSaw.peerClosed);
  EXPECT_TRUE(p.serverSaw.status.ok());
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
    EXPECT_EQ(p.clientSaw.status.ok(), c.ok) << c.peerName;
    if (!c.ok) {
      // The failure carries the diagnosis the layer keeps.
      EXPECT_FALSE(p.client.lastError().empty());
      // For each failing case, the status text equals the layer's lastError.
      EXPECT_EQ(p.clientSaw.status.text(), p.client.lastError());
    }
  }
  // A client without a name to check does not start.
  TlsLayer nameless(ClientContext());
  const Status started = nameless.Start(TlsLayer::Role::Client, "");
  EXPECT_FALSE(started.ok());
  EXPECT_EQ(started.text(), "TLS client needs the name or address of the server it connects to");
  // Refusing to start also moves the layer to Failed.
  EXPECT_EQ(nameless.state(), TlsLayer::State::Failed);
}

TEST(TlsLayer, GarbageFailsTheConnection) {
  TlsLayer server(ServerContext(GetTestCertificates().serverPem));
  ASSERT_TRUE(server.Start(TlsLayer::Role::Server));
  std::string plain;
  // 64 bytes of 'G' are not a TLS record, so the server fails at once.
  const auto r = server.Feed(std::string(64, 'G'), plain);
  EXPECT_FALSE(r.status.ok());
  EXPECT_EQ(r.status.text(), server.lastError());
  EXPECT_EQ(server.state(), TlsLayer::State::Failed);
  // Failed is final: later Feed and Encrypt calls return the same lastError.
  EXPECT_EQ(server.Feed("more", plain).status.text(), server.lastError());
  EXPECT_EQ(server.Encrypt("x").text(), server.lastError());
}

TEST(TlsContext, BadMaterialIsReported) {
  TlsSettings s;
  s.certificatePem = "-----BEGIN CERTIFICATE-----\nnot base64\n-----END CERTIFICATE-----\n";
  const auto bad = TlsContext::Create(s);
  EXPECT_FALSE(bad);
  // rfind at position 0 is a prefix test: the text must start with these words, while the detail
  // after them may vary.
  EXPECT_EQ(bad.text().rfind("TLS certificate or key cannot be loaded", 0), 0u) << bad.text();
  TlsSettings missing;
  missing.trustedFile = "/nonexistent/trusted.pem";
  const auto notThere = TlsContext::Create(missing);
  EXPECT_FALSE(notThere);
  EXPECT_EQ(notThere.text().rfind("TLS trusted certificates cannot be loaded", 0), 0u) << notThere.text();
}

// The server's certificate with its key encrypted under passphrase.
std::string EncryptedServerPem(const std::string& passphrase) {
  const std::string& pem = GetTestCertificates().serverPem;
  // Certificate and key are read through separate BIOs over the same text, so each read starts at
  // the beginning wherever the key sits in the PEM.
  BIO* in = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  X509* cert = PEM_read_bio_X509(in, nullptr, nullptr, nullptr);
  BIO_free(in);
  in = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(in, nullptr, nullptr, nullptr);
  BIO_free(in);
  BIO* out = BIO_new(BIO_s_mem());
  EXPECT_EQ(PEM_write_bio_X509(out, cert), 1);
  // The key is written as PKCS#8, encrypted with AES-256-CBC under the passphrase; the caller
  // checks for the resulting ENCRYPTED PRIVATE KEY block.
  EXPECT_EQ(PEM_write_bio_PKCS8PrivateKey(out, key, EVP_aes_256_cbc(), passphrase.data(),
                                          static_cast<int>(passphrase.size()), nullptr, nullptr),
            1);
  char* data = nullptr;
  const long n = BIO_get_mem_data(out, &data);
  std::string result(data, static_cast<std::size_t>(n));
  BIO_free(out);
  EVP_PKEY_free(key);
  X509_free(cert);
  return result;
}

// Writes a temporary file and sets its mode, so the tests can offer passphrase files that only the
// owner can read (0600) or that others can read (0644).
std::string PrivateFile(const std::string& name, const std::string& text, mode_t mode) {
  const std::string path = testing::WriteTempFile(name, text);
  EXPECT_EQ(::chmod(path.c_str(), mode), 0);
  return path;
}

// An encrypted key takes its passphrase from the settings; without one it
// fails with a clear text and nobody is asked on the terminal (which would
// stop the event loop). The passphrase never shows in a diagnosis.
TEST(TlsContext, EncryptedKeyTakesItsPassphraseFromTheSettings) {
  const std::string passphrase = "correct horse 7";
  const std::string pem = EncryptedServerPem(passphrase);
  ASSERT_NE(pem.find("ENCRYPTED PRIVATE KEY"), std::string::npos);
  const std::string pemFile = PrivateFile("encrypted.pem", pem, 0600);
  const std::string goodFile = PrivateFile("pass-good", passphrase + "\n", 0600);
  const std::string openFile = PrivateFile("pass-open", passphrase + "\n", 0644);
  const std::string wrongFile = PrivateFile("pass-wrong", "not it\n", 0600);

  struct Case {
    const char* label;
    bool fromFile;              // certificateFile instead of certificatePem
    std::string passphrase;
    std::string passphraseFile;
    std::string error;          // the start of the failure text; empty: loads
  };
  const Case cases[] = {
      {"text, passphrase", false, passphrase, "", ""},
      {"text, passphrase file", false, "", goodFile, ""},
      {"file, passphrase file", true, "", goodFile, ""},
      {"text, none", false, "", "", std::string(kKeyNeedsPassphraseText)},
      {"file, none", true, "", "", std::string(kKeyNeedsPassphraseText)},
      {"text, wrong", false, "wrong one", "", "TLS certificate or key cannot be loaded"},
      {"file, wrong file", true, "", wrongFile, "TLS certificate or key cannot be loaded"},
      {"file, file others can read", true, "", openFile, std::string(kPassphraseFileOpenText) + openFile},
      {"text, missing file", false, "", goodFile + ".none",
       std::string(kPassphraseFileUnreadableText) + goodFile + ".none"},
  };
  // Each case supplies the encrypted PEM either inline or as a file, with a passphrase, a
  // passphrase file or neither.
  for (const auto& c : cases) {
    TlsSettings s;
    (c.fromFile ? s.certificateFile : s.certificatePem) = c.fromFile ? pemFile : pem;
    s.keyPassphrase = c.passphrase;
    s.keyPassphraseFile = c.passphraseFile;
    auto ctx = TlsContext::Create(s);
    if (c.error.empty()) {
      ASSERT_TRUE(ctx) << c.label << ": " << ctx.text();
      EXPECT_TRUE((*ctx)->hasCertificate()) << c.label;
      continue;
    }
    // Failure text must start with the expected words and contain neither the real passphrase nor
    // the wrong one.
    ASSERT_FALSE(ctx) << c.label;
    EXPECT_EQ(ctx.text().rfind(c.error, 0), 0u) << c.label << ": " << ctx.text();
    EXPECT_EQ(ctx.text().find(passphrase), std::string::npos) << c.label;
    EXPECT_EQ(ctx.text().find("wrong one"), std::string::npos) << c.label;
  }

  // A context made with the passphrase serves a handshake.
  TlsSettings s;
  // A context loaded with the passphrase must complete a handshake as the server.
  s.certificatePem = pem;
  s.keyPassphrase = passphrase;
  Pair p(ClientContext(), Context(s));
  ASSERT_TRUE(p.server.Start(TlsLayer::Role::Server));
  ASSERT_TRUE(p.client.Start(TlsLayer::Role::Client, "localhost"));
  p.Pump();
  EXPECT_TRUE(p.clientSaw.handshakeDone);
}

}  // namespace
}  // namespace tarvo
