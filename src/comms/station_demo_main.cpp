// tarvo-station-demo --port N [--host H] [--messages K]
//                    [--length-form binary|ascii|bcd] [--indicator W]
//
// Two stations connect to the host simulator (slots 0 and 1, a pair): the
// first sends K framed messages, the second answers each request, and both
// print what they receive. Shows framing through a byte-passing relay; the
// length indicator is a 2-byte binary one unless the options say otherwise.
#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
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

// The answer to an authorisation request: the same text as a response.
// Anything else gets no answer (it is only printed).
std::optional<std::string> AnswerFor(std::string_view request) {
  constexpr std::string_view kRequest = "REQUEST";
  const auto at = request.find(kRequest);
  if (request.substr(0, 4) != "0200" || at == std::string_view::npos) return std::nullopt;
  std::string reply(request);
  reply.replace(0, 4, "0210");
  reply.replace(at, kRequest.size(), "RESPONSE");
  return reply;
}

std::optional<int> Number(const char* text) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < -1000000 || v > 1000000) return std::nullopt;
  return static_cast<int>(v);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::string host = "127.0.0.1";
  std::optional<int> port = 0;
  std::optional<int> messages = 3;
  // A 2-byte length in front of each message, as XPNET stations frame them.
  tarvo::FramingSettings framing;
  bool usage = false;
  for (int i = 1; i < argc; i += 2) {
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (!value) {
      usage = true;
    } else if (!std::strcmp(argv[i], "--port")) {
      port = Number(value);
    } else if (!std::strcmp(argv[i], "--host")) {
      host = value;
    } else if (!std::strcmp(argv[i], "--messages")) {
      messages = Number(value);
    } else if (!std::strcmp(argv[i], "--length-form")) {
      const auto form = tarvo::ParseLengthFormName(value);
      if (form) framing.lengthForm = *form;
      usage = usage || !form;
    } else if (!std::strcmp(argv[i], "--indicator")) {
      const auto w = Number(value);
      if (w) framing.indicatorLength = *w;
      usage = usage || !w;
    } else {
      usage = true;
    }
  }
  if (const tarvo::Status framable = tarvo::CheckFramingSettings(framing); !framable.ok()) {
    std::fprintf(stderr, "%s\n", framable.text().c_str());
    return 1;
  }
  if (usage || !port || *port <= 0 || *port > 65535 || !messages || *messages < 1) {
    std::fprintf(stderr,
                 "usage: tarvo-station-demo --port N [--host H] [--messages K] "
                 "[--length-form binary|ascii|bcd] [--indicator W]\n");
    return 1;
  }

  DemoStation a, b;
  a.name = "station 1";
  b.name = "station 2";
  a.station = CStation::Create(a, framing, false);
  b.station = CStation::Create(b, framing, false);
  int sent = 0;
  auto sendNext = [&] {
    const std::string text = "0200 AUTHORISATION REQUEST " + std::to_string(++sent);
    std::printf("station 1 sends: %s\n", text.c_str());
    if (const tarvo::Status s = a.station->Send(text); !s.ok()) {
      std::printf("station 1: %s\n", s.text().c_str());
      QCoreApplication::exit(1);
    }
  };
  b.onMessage = [&](std::string_view m) {
    const auto reply = AnswerFor(m);
    if (!reply) {
      std::printf("station 2: not a request, not answered\n");
      return;
    }
    if (const tarvo::Status s = b.station->Send(*reply); !s.ok()) std::printf("station 2: %s\n", s.text().c_str());
  };
  a.onMessage = [&](std::string_view) {
    if (sent < *messages) {
      sendNext();
    } else {
      // Stay connected through one list refresh of the simulator.
      QTimer::singleShot(1200, [] { QCoreApplication::exit(0); });
    }
  };

  // Connect the first station, then the second, so that they take slots 0
  // and 1, which the simulator pairs.
  a.station->Connect(host, *port);
  QTimer poll;
  bool secondStarted = false;
  bool kicked = false;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (a.up && !secondStarted) {
      secondStarted = true;
      b.station->Connect(host, *port);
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
