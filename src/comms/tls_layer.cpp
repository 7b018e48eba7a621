#include "comms/tls_layer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tarvo {
namespace {

constexpr int kPlainChunk = 65536;

// The layer's own texts; the library's diagnosis follows them when there is one.
constexpr std::string_view kContextText = "TLS context cannot be created";
constexpr std::string_view kCertificateText = "TLS certificate or key cannot be loaded";
constexpr std::string_view kTrustedText = "TLS trusted certificates cannot be loaded";
constexpr std::string_view kNotStartableText = "TLS layer cannot be started twice or without a context";
constexpr std::string_view kNoPeerNameText = "TLS client needs the name or address of the server it connects to";
constexpr std::string_view kNotOpenText = "TLS connection is not open";
constexpr std::string_view kKeyUpdateText = "TLS key update needs an established TLS 1.3 connection";

// Where the library gets a key's passphrase from, in place of its default,
// which asks on the terminal.
struct PassphraseSource {
  const TlsSettings* settings = nullptr;
  bool asked = false;   // the key was encrypted
  std::string failure;  // why no passphrase could be given
};

// Reads the first line of the passphrase file into buf; its length, or -1
// with the failure noted. The file's bytes are wiped from the stack.
int ReadPassphraseFile(PassphraseSource& source, char* buf, int size) {
  const std::string& path = source.settings->keyPassphraseFile;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  struct stat st{};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (fd >= 0) ::close(fd);
    source.failure = std::string(kPassphraseFileUnreadableText) + path;
    return -1;
  }
  if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    ::close(fd);
    source.failure = std::string(kPassphraseFileOpenText) + path;
    return -1;
  }
  char text[1024];
  const ssize_t n = ::read(fd, text, sizeof text);
  ::close(fd);
  int length = -1;
  if (n > 0) {
    std::size_t end = 0;
    while (end < static_cast<std::size_t>(n) && text[end] != '\n' && text[end] != '\r') ++end;
    if (end > 0 && end <= static_cast<std::size_t>(size)) {
      std::memcpy(buf, text, end);
      length = static_cast<int>(end);
    }
  }
  OPENSSL_cleanse(text, sizeof text);
  if (length < 0) source.failure = std::string(kPassphraseFileUnreadableText) + path;
  return length;
}

extern "C" int GivePassphrase(char* buf, int size, int /*rwflag*/, void* userdata) {
  auto* source = static_cast<PassphraseSource*>(userdata);
  if (!source || !source->settings) return -1;  // never ask anyone
  source->asked = true;
  const std::string& pass = source->settings->keyPassphrase;
  if (!pass.empty()) {
    if (pass.size() > static_cast<std::size_t>(size)) return -1;
    std::memcpy(buf, pass.data(), pass.size());
    return static_cast<int>(pass.size());
  }
  if (!source->settings->keyPassphraseFile.empty()) return ReadPassphraseFile(*source, buf, size);
  source->failure = std::string(kKeyNeedsPassphraseText);
  return -1;
}

bool LoadCertificatePem(SSL_CTX* ctx, const std::string& pem, PassphraseSource& source) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (!bio) return false;
  bool ok = false;
  if (X509* leaf = PEM_read_bio_X509(bio, nullptr, GivePassphrase, nullptr)) {
    ok = SSL_CTX_use_certificate(ctx, leaf) == 1;
    X509_free(leaf);
    // Further certificates in the text complete the chain.
    while (ok) {
      X509* extra = PEM_read_bio_X509(bio, nullptr, GivePassphrase, nullptr);
      if (!extra) break;
      if (SSL_CTX_add_extra_chain_cert(ctx, extra) != 1) {
        X509_free(extra);
        ok = false;
      }
    }
    ERR_clear_error();  // the end of the certificates is not an error
  }
  BIO_free(bio);
  if (!ok) return false;
  bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, GivePassphrase, &source);
  BIO_free(bio);
  if (!key) return false;
  ok = SSL_CTX_use_PrivateKey(ctx, key) == 1 && SSL_CTX_check_private_key(ctx) == 1;
  EVP_PKEY_free(key);
  return ok;
}

bool LoadTrustedPem(SSL_CTX* ctx, const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (!bio) return false;
  X509_STORE* store = SSL_CTX_get_cert_store(ctx);
  int count = 0;
  while (X509* cert = PEM_read_bio_X509(bio, nullptr, GivePassphrase, nullptr)) {
    if (X509_STORE_add_cert(store, cert) == 1) ++count;
    X509_free(cert);
  }
  ERR_clear_error();
  BIO_free(bio);
  return count > 0;
}

}  // namespace

std::string CollectTlsErrors() {
  std::string text;
  const int savedErrno = errno;
  while (unsigned long e = ERR_get_error()) {
    char buf[256];
    ERR_error_string_n(e, buf, sizeof buf);
    char line[300];
    std::snprintf(line, sizeof line, "%s, errno = %d", buf, savedErrno);
    if (!text.empty()) text += '\n';
    text += line;
  }
  return text;
}

Result<std::shared_ptr<TlsContext>> TlsContext::Create(const TlsSettings& s) {
  auto fail = [](std::string_view what) -> Status {
    std::string text(what);
    const auto detail = CollectTlsErrors();
    if (!detail.empty()) text += "\n" + detail;
    return Status::Fail(std::move(text));
  };
  // The negotiating method: the highest version both sides speak.
  SSL_CTX* ctx = SSL_CTX_new(TLS_method());
  if (!ctx) return fail(kContextText);
  std::shared_ptr<TlsContext> context(new TlsContext(ctx));
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
  SSL_CTX_set_num_tickets(ctx, 0);
  SSL_CTX_set_mode(ctx, SSL_MODE_AUTO_RETRY);

  // The library's own way to get a passphrase asks on the terminal; every
  // load of this context asks the settings instead, and after the loading
  // below nobody at all.
  PassphraseSource source;
  source.settings = &s;
  SSL_CTX_set_default_passwd_cb(ctx, GivePassphrase);
  SSL_CTX_set_default_passwd_cb_userdata(ctx, &source);
  // A key that wanted a passphrase it could not have says so; the library's
  // errors add nothing then.
  auto keyFail = [&]() -> Status {
    SSL_CTX_set_default_passwd_cb_userdata(ctx, nullptr);
    if (!source.failure.empty()) {
      ERR_clear_error();
      return Status::Fail(source.failure);
    }
    return fail(kCertificateText);
  };
  if (!s.certificatePem.empty()) {
    if (!LoadCertificatePem(ctx, s.certificatePem, source)) return keyFail();
    context->hasCertificate_ = true;
  } else if (!s.certificateFile.empty()) {
    if (SSL_CTX_use_certificate_chain_file(ctx, s.certificateFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, s.certificateFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(ctx) != 1) {
      return keyFail();
    }
    context->hasCertificate_ = true;
  }
  SSL_CTX_set_default_passwd_cb_userdata(ctx, nullptr);
  if (!s.trustedPem.empty()) {
    if (!LoadTrustedPem(ctx, s.trustedPem)) return fail(kTrustedText);
  } else if (!s.trustedFile.empty()) {
    if (SSL_CTX_load_verify_locations(ctx, s.trustedFile.c_str(), nullptr) != 1) {
      return fail(kTrustedText);
    }
  } else {
    SSL_CTX_set_default_verify_paths(ctx);
  }
  ERR_clear_error();
  return context;
}

TlsContext::~TlsContext() { SSL_CTX_free(ctx_); }

TlsLayer::TlsLayer(std::shared_ptr<TlsContext> context) : context_(std::move(context)) {}

TlsLayer::~TlsLayer() {
  if (ssl_) SSL_free(ssl_);
}

Status TlsLayer::Start(Role role, std::string_view peerName) {
  if (state_ != State::Created || !context_) return Status::Fail(kNotStartableText);
  ssl_ = SSL_new(context_->native());
  in_ = BIO_new(BIO_s_mem());
  out_ = BIO_new(BIO_s_mem());
  if (!ssl_ || !in_ || !out_) {
    // Not yet handed to the session: nothing else frees them.
    BIO_free(in_);
    BIO_free(out_);
    in_ = out_ = nullptr;
    return Fail();
  }
  // An empty input buffer means "wait for more", not end of stream.
  BIO_set_mem_eof_return(in_, -1);
  BIO_set_mem_eof_return(out_, -1);
  SSL_set_bio(ssl_, in_, out_);
  if (role == Role::Server) {
    SSL_set_accept_state(ssl_);
  } else {
    SSL_set_connect_state(ssl_);
    SSL_set_verify(ssl_, SSL_VERIFY_PEER, nullptr);
    const std::string name(peerName);
    unsigned char addr[16];
    const bool isIp = inet_pton(AF_INET, name.c_str(), addr) == 1 || inet_pton(AF_INET6, name.c_str(), addr) == 1;
    // A client never accepts a certificate it cannot tie to the host it
    // meant to reach, so a name is required.
    if (name.empty()) return Fail(kNoPeerNameText);
    bool ok = false;
    if (isIp) {
      ok = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), name.c_str()) == 1;
    } else {
      ok = SSL_set1_host(ssl_, name.c_str()) == 1;
      if (ok) SSL_set_tlsext_host_name(ssl_, name.c_str());
    }
    if (!ok) return Fail();
  }
  state_ = State::Handshaking;
  const int r = SSL_do_handshake(ssl_);
  if (r <= 0 && SSL_get_error(ssl_, r) != SSL_ERROR_WANT_READ) return Fail();
  DrainOutput();
  return Status::Ok();
}

TlsLayer::FeedResult TlsLayer::Feed(std::string_view cipher, std::string& plain) {
  FeedResult result;
  if (state_ == State::Failed) {
    result.status = Status::Fail(lastError_);
    return result;
  }
  if (state_ != State::Handshaking && state_ != State::Established) return result;
  if (!cipher.empty() && BIO_write(in_, cipher.data(), static_cast<int>(cipher.size())) != static_cast<int>(cipher.size())) {
    result.status = Fail();
    return result;
  }
  if (state_ == State::Handshaking) {
    const int r = SSL_do_handshake(ssl_);
    if (r == 1) {
      state_ = State::Established;
      result.handshakeDone = true;
      if (!heldPlain_.empty()) {
        std::string held;
        held.swap(heldPlain_);
        if (Status sent = Encrypt(held); !sent.ok()) {
          result.status = std::move(sent);
          return result;
        }
      }
    } else if (SSL_get_error(ssl_, r) != SSL_ERROR_WANT_READ) {
      DrainOutput();  // an alert for the peer, when there is one
      result.status = Fail();
      return result;
    }
  }
  // Application data may share the flight that ends the handshake.
  if (state_ == State::Established) ReadPlain(plain, result);
  // Reading can call for records of this side's own (TLS 1.3 post-handshake
  // messages such as the answer to a key update); they go out now rather
  // than with the next message, which may be a long time coming.
  if (state_ == State::Established && SSL_get_key_update_type(ssl_) != SSL_KEY_UPDATE_NONE) {
    // The library only notes the answer it owes; queue it and write it.
    if (SSL_key_update(ssl_, SSL_KEY_UPDATE_NOT_REQUESTED) != 1 || SSL_do_handshake(ssl_) != 1) {
      result.status = Fail();
    }
  }
  DrainOutput();
  return result;
}

void TlsLayer::ReadPlain(std::string& plain, FeedResult& result) {
  for (;;) {
    const std::size_t at = plain.size();
    plain.resize(at + kPlainChunk);
    const int n = SSL_read(ssl_, plain.data() + at, kPlainChunk);
    if (n > 0) {
      plain.resize(at + static_cast<std::size_t>(n));
      continue;
    }
    plain.resize(at);
    const int e = SSL_get_error(ssl_, n);
    if (e == SSL_ERROR_WANT_READ) return;
    if (e == SSL_ERROR_ZERO_RETURN) {
      result.peerClosed = true;
      state_ = State::Closed;
      return;
    }
    result.status = Fail();
    return;
  }
}

Status TlsLayer::Encrypt(std::string_view plain) {
  if (state_ == State::Handshaking) {
    heldPlain_.append(plain);
    return Status::Ok();
  }
  if (state_ == State::Failed) return Status::Fail(lastError_);
  if (state_ != State::Established) return Status::Fail(kNotOpenText);
  // Partial writes are off: the whole text becomes records in one call,
  // however large.
  while (!plain.empty()) {
    const int chunk = static_cast<int>(std::min<std::size_t>(plain.size(), 1u << 30));
    const int n = SSL_write(ssl_, plain.data(), chunk);
    if (n <= 0) return Fail();
    plain.remove_prefix(static_cast<std::size_t>(n));
  }
  DrainOutput();
  return Status::Ok();
}

void TlsLayer::Shutdown() {
  if (state_ == State::Established || state_ == State::Closed) {
    SSL_shutdown(ssl_);
    DrainOutput();
    state_ = State::Closed;
  }
}

Status TlsLayer::RequestKeyUpdate() {
  if (state_ != State::Established || SSL_version(ssl_) < TLS1_3_VERSION) return Status::Fail(kKeyUpdateText);
  // The update goes out with the next record; an empty write forces it.
  if (SSL_key_update(ssl_, SSL_KEY_UPDATE_REQUESTED) != 1 || SSL_do_handshake(ssl_) != 1) {
    std::string text(kKeyUpdateText);
    const auto detail = CollectTlsErrors();
    if (!detail.empty()) text += "\n" + detail;
    return Status::Fail(std::move(text));
  }
  DrainOutput();
  return Status::Ok();
}

void TlsLayer::TakeOutput(std::string& out) {
  out.append(output_);
  output_.clear();
}

bool TlsLayer::hasOutput() const { return !output_.empty(); }

void TlsLayer::DrainOutput() {
  if (!out_) return;
  char* data = nullptr;
  const long n = BIO_get_mem_data(out_, &data);
  if (n > 0) {
    output_.append(data, static_cast<std::size_t>(n));
    (void)BIO_reset(out_);
  }
}

Status TlsLayer::Fail(std::string_view otherwise) {
  state_ = State::Failed;
  lastError_ = CollectTlsErrors();
  if (ssl_) {
    const long v = SSL_get_verify_result(ssl_);
    if (v != X509_V_OK) {
      if (!lastError_.empty()) lastError_ += '\n';
      lastError_ += X509_verify_cert_error_string(v);
    }
  }
  if (lastError_.empty()) lastError_ = otherwise;
  return Status::Fail(lastError_);
}

}  // namespace tarvo
