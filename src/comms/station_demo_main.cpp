// tarvo-station-demo --port N [--host H] [--messages K] [--tls-trusted PEM]
//
// Two stations connect to the host simulator (slots 0 and 1, a pair): the
// first sends K framed messages, the second answers each one, and both
// print what they receive. Shows framing through a byte-passing relay.
#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "comms/station.h"

namespace {

using tarvo::CStation;
using tarvo::StationPtr;

struct DemoStation : tarvo::StationEvents {
  std::string name;
  StationPtr station;
  bool up = false;
  bool down = false;
  int received = 0;
  std::function<void(std::string_view)> onMessage;

  void ConnectFailed(int error, CStation&) override {
    std::printf("%s: connection failed, socket error %d\n", name.c_str(), error);
    down = true;
    QCoreApplication::exit(1);
  }
  void MessageReceived(std::string_view m) override {
    ++received;
    std::printf("%s received %zu bytes: %.*s\n", name.c_str(), m.size(), static_cast<int>(m.size()), m.data());
    if (onMessage) onMessage(m);
  }
  void Disconnected() override {
    std::printf("%s: disconnected\n", name.c_str());
    down = true;
  }
  void Connected(CStation&) override {
    std::printf("%s: connected\n", name.c_str());
    up = true;
  }
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::string host = "127.0.0.1";
  int port = 0;
  int messages = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--port")) port = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--host")) host = argv[i + 1];
    else if (!std::strcmp(argv[i], "--messages")) messages = std::atoi(argv[i + 1]);
  }
  if (port <= 0 || port > 65535 || messages < 1) {
    std::fprintf(stderr, "usage: tarvo-station-demo --port N [--host H] [--messages K]\n");
    return 1;
  }

  DemoStation a, b;
  a.name = "station 1";
  b.name = "station 2";
  // A 2-byte length in front of each message, as XPNET stations frame them.
  a.station = CStation::Create(a, tarvo::BoundaryMode::MsgLength, 2, false, false);
  b.station = CStation::Create(b, tarvo::BoundaryMode::MsgLength, 2, false, false);
  int sent = 0;
  auto sendNext = [&] {
    const std::string text = "0200 AUTHORISATION REQUEST " + std::to_string(++sent);
    std::printf("station 1 sends: %s\n", text.c_str());
    a.station->Send(text);
  };
  b.onMessage = [&](std::string_view m) {
    std::string reply(m);
    reply.replace(0, 4, "0210");
    reply.replace(reply.find("REQUEST"), 7, "RESPONSE");
    b.station->Send(reply);
  };
  a.onMessage = [&](std::string_view) {
    if (sent < messages) {
      sendNext();
    } else {
      // Stay connected through one list refresh of the simulator.
      QTimer::singleShot(1200, [] { QCoreApplication::exit(0); });
    }
  };

  // Connect the first station, then the second, so that they take slots 0
  // and 1, which the simulator pairs.
  a.station->Connect(host, port);
  QTimer poll;
  bool secondStarted = false;
  bool kicked = false;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (a.up && !secondStarted) {
      secondStarted = true;
      b.station->Connect(host, port);
    }
    if (b.up && !kicked) {
      kicked = true;
      // The simulator pairs by slot; give it a moment to file the second.
      QTimer::singleShot(100, [&] { sendNext(); });
    }
    if (a.down || b.down) QCoreApplication::exit(1);
  });
  poll.start(20);
  QTimer::singleShot(10000, [] {
    std::fprintf(stderr, "timed out\n");
    QCoreApplication::exit(1);
  });
  const int rc = app.exec();
  a.station.reset();
  b.station.reset();
  return rc;
}
