// Certificates made at test time: a test CA, a server certificate it signs
// for localhost / 127.0.0.1 / ::1, one it signs for another name, and a
// self-signed one nobody trusts. Each PEM holds the certificate and its key.
#pragma once

#include <string>

namespace tarvo::testing {

struct TestCertificates {
  std::string caPem;            // the CA certificate only (what clients trust)
  std::string serverPem;        // certificate + key, names localhost, 127.0.0.1, ::1
  std::string wrongNamePem;     // certificate + key for "other.invalid", signed by the CA
  std::string untrustedPem;     // self-signed certificate + key for localhost, 127.0.0.1
  std::string clientPem;        // certificate + key a client may present
};

// Made once per process (key generation is the slow part).
const TestCertificates& GetTestCertificates();

// Writes text to a fresh file under the temporary folder and returns its path.
std::string WriteTempFile(const std::string& name, const std::string& text);

}  // namespace tarvo::testing
