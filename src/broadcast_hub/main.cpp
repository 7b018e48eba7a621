// fanmere: the broadcast hub. Started by D-Bus activation on the first call
// of a client (scripts/install-user-services.sh installs the .service file);
// one process serves every client of the user's session and ends when its
// last client has gone, or when none has come soon after it started.
//
//   fanmere [--idle-exit-ms N]      (or FANMERE_IDLE_EXIT_MS=N)
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "broadcast_hub/fanmere_cntrl.h"
#include "utils/clock.h"

namespace {

// A positive number of milliseconds, or fallback.
int ParseMs(const char* text, int fallback) {
  if (!text || !*text) return fallback;
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (*end != '\0' || v <= 0 || v > 0x7FFFFFFF) return fallback;
  return static_cast<int>(v);
}

}  // namespace

int main(int argc, char** argv) {
  int idleMs = ParseMs(std::getenv("FANMERE_IDLE_EXIT_MS"), tarvo::kFanmereIdleExitMs);
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--idle-exit-ms" && i + 1 < argc) {
      idleMs = ParseMs(argv[++i], idleMs);
    } else {
      std::fprintf(stderr, "usage: fanmere [--idle-exit-ms N]\n");
      return 2;
    }
  }

  QCoreApplication app(argc, argv);
  tarvo::FanmereCntrlService service(QDBusConnection::sessionBus(), tarvo::SystemClock(), idleMs);
  QObject::connect(&service, &tarvo::FanmereCntrlService::idle, &app, &QCoreApplication::quit);
  if (const tarvo::Status registered = service.Register(); !registered) {
    std::fprintf(stderr, "fanmere: %s\n", registered.text().c_str());
    return 1;
  }
  return app.exec();
}
