// A client process of the logon server for the D-Bus tests: makes one call
// through the session's logon client and prints the outcome on one line.
//
//   logon-probe logon ADDRESS PORT   "OK <token>" or "FAIL <text>"
//   logon-probe token                "OK <token>" or "FAIL <text>"
//   logon-probe reset                "OK" or "FAIL <text>"
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "comms/logon_client.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  tarvo::PormelLogonClient client;
  const std::string command = argc > 1 ? argv[1] : "";
  auto fail = [](const std::string& text) {
    std::printf("FAIL %s\n", text.c_str());
    return 1;
  };
  if (command == "logon" && argc == 4) {
    const tarvo::Status logon = client.LogonToRouter(argv[2], static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10)));
    if (!logon) return fail(logon.text());
  } else if (command == "reset") {
    if (const tarvo::Status s = client.ResetConnections(); !s) return fail(s.text());
    std::printf("OK\n");
    return 0;
  } else if (command != "token") {
    std::fprintf(stderr, "usage: logon-probe logon ADDRESS PORT | token | reset\n");
    return 2;
  }
  const auto token = client.Token();
  if (!token) return fail(token.text());
  std::printf("OK %u\n", *token);
  return 0;
}
