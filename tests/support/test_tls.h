// The TLS context of a client that trusts the test CA of test_certs.h (and
// so the routing double and every test server it signs for).
#pragma once

#include <memory>

#include "comms/tls_layer.h"
#include "support/test_certs.h"

namespace tarvo::testing {

inline Result<std::shared_ptr<TlsContext>> TestClientTls() {
  TlsSettings trust;
  trust.trustedPem = GetTestCertificates().caPem;
  return TlsContext::Create(trust);
}

}  // namespace tarvo::testing
