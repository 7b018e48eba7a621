// fanmere: the broadcast hub. Started by D-Bus activation on the first call
// of a client (scripts/install-user-services.sh installs the .service file);
// one process serves every client of the user's session and ends when its
// last client has gone, or when none has come soon after it started.
//
//   fanmere [--idle-exit-ms N]      (or FANMERE_IDLE_EXIT_MS=N)
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>

#include "broadcast_hub/fanmere_cntrl.h"
#include "utils/clock.h"
#include "utils/server_args.h"

int main(int argc, char** argv) {
  const std::span<char* const> args(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0));
  const std::optional<int> idleMs = tarvo::IdleExitMs(args, std::getenv("FANMERE_IDLE_EXIT_MS"), tarvo::kFanmereIdleExitMs);
  if (!idleMs) {
    std::fprintf(stderr, "usage: fanmere [--idle-exit-ms N]\n");
    return 2;
  }

  QCoreApplication app(argc, argv);
  tarvo::FanmereCntrlService service(QDBusConnection::sessionBus(), tarvo::SystemClock(), *idleMs);
  QObject::connect(&service, &tarvo::FanmereCntrlService::idle, &app, &QCoreApplication::quit);
  if (const tarvo::Status registered = service.Register(); !registered) {
    std::fprintf(stderr, "fanmere: %s\n", registered.text().c_str());
    return 1;
  }
  return app.exec();
}
