// TLS under a station's framing, over OpenSSL memory BIOs: cipher text is fed
// in and taken out as bytes, so the layer works without a socket.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "utils/result.h"

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;
typedef struct bio_st BIO;

namespace tarvo {

// Where the certificate material comes from. Each item is either a file name
// or PEM text; PEM text wins when both are given.
struct TlsSettings {
  // The certificate and private key every station presents: always as a
  // server, and as a client when the server asks for one. Optional for
  // clients.
  std::string certificateFile;
  std::string certificatePem;
  // Trusted certificates a client verifies the server's chain against.
  std::string trustedFile;
  std::string trustedPem;
  // An encrypted private key is opened with this passphrase, or else with
  // the first line of the passphrase file, which must be readable by its
  // owner only. Neither is ever logged or put into a diagnosis. Without
  // them such a key fails to load: nothing is ever asked on the terminal,
  // where it would stop the event loop.
  std::string keyPassphrase;
  std::string keyPassphraseFile;
};

// Texts of a key that cannot be opened for want of its passphrase.
inline constexpr std::string_view kKeyNeedsPassphraseText =
    "TLS private key is protected by a passphrase and none is set (SSL-KEY-PASSPHRASE-FILE)";
inline constexpr std::string_view kPassphraseFileUnreadableText = "TLS key passphrase file cannot be read: ";
inline constexpr std::string_view kPassphraseFileOpenText =
    "TLS key passphrase file must be readable by its owner only: ";

// One OpenSSL context, shared by every TLS connection made with it.
class TlsContext {
 public:
  // Fails with a diagnosis when the material cannot be loaded.
  [[nodiscard]] static Result<std::shared_ptr<TlsContext>> Create(const TlsSettings& settings);
  ~TlsContext();
  TlsContext(const TlsContext&) = delete;
  TlsContext& operator=(const TlsContext&) = delete;

  SSL_CTX* native() const { return ctx_; }
  bool hasCertificate() const { return hasCertificate_; }

 private:
  explicit TlsContext(SSL_CTX* ctx) : ctx_(ctx) {}
  SSL_CTX* ctx_;
  bool hasCertificate_ = false;
};

// Library errors pending on this thread, as "%s, errno = %d" lines.
std::string CollectTlsErrors();

class TlsLayer {
 public:
  enum class Role { Client, Server };
  enum class State { Created = 0, Handshaking = 1, Established = 2, Closed = 3, Failed = 4 };

  // What one Feed call saw, in this order: the handshake finishing, plain
  // text (appended to the caller's buffer), the peer's close notification,
  // or a failure with its diagnosis (the connection is unusable; the owner
  // disconnects). Events before a failure in the same call are still
  // reported.
  struct FeedResult {
    bool handshakeDone = false;
    bool peerClosed = false;
    Status status;
  };

  explicit TlsLayer(std::shared_ptr<TlsContext> context);
  ~TlsLayer();
  TlsLayer(const TlsLayer&) = delete;
  TlsLayer& operator=(const TlsLayer&) = delete;

  // Starts the handshake in the given role. A client checks the server's
  // chain and that its certificate names peerName (a host name or an IP
  // address). The first flight is left in the output. A failure carries the
  // diagnosis (also kept in lastError()).
  [[nodiscard]] Status Start(Role role, std::string_view peerName = {});

  // Received cipher text in; plain text appended to plain.
  FeedResult Feed(std::string_view cipher, std::string& plain);

  // Plain text out; the records go to the output. Text given before the
  // handshake has finished is held and sent when it does.
  [[nodiscard]] Status Encrypt(std::string_view plain);

  // Sends the close notification.
  void Shutdown();

  // TLS 1.3: renews this side's keys and asks the peer to renew its own
  // (long-lived station connections). Fails before the handshake is done.
  [[nodiscard]] Status RequestKeyUpdate();

  // Appends the cipher text waiting to be sent to out and forgets it.
  void TakeOutput(std::string& out);
  bool hasOutput() const;
  // Bytes the layer holds: plain text waiting for the handshake and cipher
  // text not yet taken.
  std::size_t heldBytes() const { return heldPlain_.size() + output_.size(); }

  State state() const { return state_; }
  const std::string& lastError() const { return lastError_; }

 private:
  // Marks the layer failed and returns the diagnosis: the library's errors,
  // the certificate check's result, or else the given text.
  Status Fail(std::string_view otherwise = "TLS failure");
  void DrainOutput();
  // Reads what plain text there is; a failure goes into result.
  void ReadPlain(std::string& plain, FeedResult& result);

  std::shared_ptr<TlsContext> context_;
  SSL* ssl_ = nullptr;
  BIO* in_ = nullptr;   // owned by ssl_
  BIO* out_ = nullptr;  // owned by ssl_
  State state_ = State::Created;
  std::string output_;
  std::string heldPlain_;
  std::string lastError_;
};

}  // namespace tarvo
