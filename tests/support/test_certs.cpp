/*
 * Makes a small certificate authority once per process: a fresh P-256 key for each certificate, a
 * self-signed CA, three leaves it signs and one self-signed leaf. MakeCert fills in the fields,
 * adds extensions through AddExt and signs with the issuer's key, or with its own key when there
 * is no issuer. Pem turns each certificate, with its key, into text. GetTestCertificates caches
 * the result in a static, and WriteTempFile puts text into a folder per process that a static
 * destructor removes at exit.
 */
#include "support/test_certs.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace tarvo::testing {
namespace {

// Throws when generation fails; the caller owns the key and frees it.
EVP_PKEY* NewKey() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  if (!key) throw std::runtime_error("key generation failed");
  return key;
}

// The context names both issuer and subject, so values such as "hash" for the key identifier can
// be worked out from the subject's public key. The no-database setting means a value cannot refer
// to configuration sections.
void AddExt(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) throw std::runtime_error("extension failed");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// Version 2 is the zero-based field for X.509 v3. Validity runs from an hour back to a week ahead,
// so the certificate is already valid when made. Each call in Make passes a different serial, 1 to
// 5.
X509* MakeCert(EVP_PKEY* key, const char* cn, X509* issuer, EVP_PKEY* issuerKey, bool ca, const char* san,
               long serial) {
  X509* cert = X509_new();
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 7L * 24 * 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
  // With no issuer, the certificate names itself as issuer, which makes it self-signed.
  X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
  X509* iss = issuer ? issuer : cert;
  // Leaves get CA:FALSE and both server and client use, so any of them can stand on either side of
  // a connection.
  if (ca) {
    AddExt(cert, iss, NID_basic_constraints, "critical,CA:TRUE");
    AddExt(cert, iss, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    AddExt(cert, iss, NID_basic_constraints, "CA:FALSE");
    AddExt(cert, iss, NID_ext_key_usage, "serverAuth,clientAuth");
  }
  // This must come after X509_set_pubkey, because the identifier is hashed from that key.
  AddExt(cert, iss, NID_subject_key_identifier, "hash");
  if (san) AddExt(cert, iss, NID_subject_alt_name, san);
  // Signing comes last, because the signature covers every field and extension added before it.
  if (!X509_sign(cert, issuerKey ? issuerKey : key, EVP_sha256())) throw std::runtime_error("sign failed");
  return cert;
}

// The certificate comes first, then the key without encryption; a null key gives the certificate
// only, as for caPem. The data pointer points into the BIO, so it is copied into the string before
// BIO_free.
std::string Pem(X509* cert, EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  if (key) PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  std::string out(data, static_cast<std::size_t>(n));
  BIO_free(bio);
  return out;
}

// Once the PEM text holds everything, all five certificates and keys are freed.
TestCertificates Make() {
  TestCertificates t;
  EVP_PKEY* caKey = NewKey();
  X509* ca = MakeCert(caKey, "Tarvo Test CA", nullptr, nullptr, true, nullptr, 1);
  t.caPem = Pem(ca, nullptr);

  EVP_PKEY* k1 = NewKey();
  X509* server = MakeCert(k1, "localhost", ca, caKey, false, "DNS:localhost,IP:127.0.0.1,IP:::1", 2);
  t.serverPem = Pem(server, k1);

  EVP_PKEY* k2 = NewKey();
  X509* wrong = MakeCert(k2, "other.invalid", ca, caKey, false, "DNS:other.invalid", 3);
  t.wrongNamePem = Pem(wrong, k2);

  EVP_PKEY* k3 = NewKey();
  X509* self = MakeCert(k3, "localhost", nullptr, nullptr, false, "DNS:localhost,IP:127.0.0.1", 4);
  t.untrustedPem = Pem(self, k3);

  EVP_PKEY* k4 = NewKey();
  X509* client = MakeCert(k4, "tarvo client", ca, caKey, false, "DNS:client.invalid", 5);
  t.clientPem = Pem(client, k4);

  for (X509* c : {ca, server, wrong, self, client}) X509_free(c);
  for (EVP_PKEY* k : {caKey, k1, k2, k3, k4}) EVP_PKEY_free(k);
  return t;
}

}  // namespace

const TestCertificates& GetTestCertificates() {
  // A function-local static, so the keys are generated on the first call only.
  static const TestCertificates certs = Make();
  return certs;
}

namespace {

// The folder of this process's temporary files, removed at exit.
struct TempFolder {
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("tarvo-test-" + std::to_string(::getpid()));
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

}  // namespace

// Creates the folder on every call; the static is built on the first call, so its destructor
// removes all these files at exit. A name used again overwrites the earlier file.
std::string WriteTempFile(const std::string& name, const std::string& text) {
  static TempFolder folder;
  const auto& dir = folder.path;
  std::filesystem::create_directories(dir);
  const auto path = dir / name;
  std::ofstream(path, std::ios::binary) << text;
  return path.string();
}

}  // namespace tarvo::testing
