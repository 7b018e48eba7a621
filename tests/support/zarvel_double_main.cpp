// zarvel-double [--port N] [--plain]: runs the routing-process stand-in on
// 127.0.0.1 until interrupted. With TLS it writes the test CA next to the
// temporary files and prints its path, so that a client can trust it.
#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <string>

#include "support/test_certs.h"
#include "support/zarvel_double.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  tarvo::testing::ZarvelOptions options;
  int port = 0;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--port") && i + 1 < argc) {
      port = std::atoi(argv[++i]);
    } else if (!std::strcmp(argv[i], "--plain")) {
      options.useTls = false;
    } else {
      std::fprintf(stderr, "usage: zarvel-double [--port N] [--plain]\n");
      return 1;
    }
  }
  if (port < 0 || port > 65535) {
    std::fprintf(stderr, "invalid port %d\n", port);
    return 1;
  }
  tarvo::testing::ZarvelDouble zarvel(options);
  if (!zarvel.Start(static_cast<std::uint16_t>(port))) {
    std::fprintf(stderr, "cannot listen on port %d\n", port);
    return 1;
  }
  if (options.useTls) {
    const auto ca = tarvo::testing::WriteTempFile("zarvel-ca.pem", tarvo::testing::GetTestCertificates().caPem);
    std::printf("trusted CA: %s\n", ca.c_str());
  }
  std::printf("listening on 127.0.0.1:%u\n", zarvel.port());
  std::fflush(stdout);
  return app.exec();
}
