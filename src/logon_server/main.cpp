// pormel: the logon server. Started by D-Bus activation on the first call
// of a client (scripts/install-user-services.sh installs the .service file);
// one process serves every client of the user's session and ends when no
// client has been left for ten minutes.
//
//   pormel [--idle-exit-ms N]      (or PORMEL_IDLE_EXIT_MS=N)
#include <sys/prctl.h>

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>

#include "logon_server/logon_cntrl.h"
#include "logon_server/logon_dlg.h"
#include "logon_server/logon_server.h"
#include "logon_server/logon_settings.h"
#include "utils/server_args.h"

int main(int argc, char** argv) {
  // Passwords pass through this process: no core dump of it, and no other
  // process of the user may read its memory.
  (void)prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);

  const std::span<char* const> args(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0));
  const std::optional<int> idleMs = tarvo::IdleExitMs(args, std::getenv("PORMEL_IDLE_EXIT_MS"), tarvo::kPormelIdleExitMs);
  if (!idleMs) {
    std::fprintf(stderr, "usage: pormel [--idle-exit-ms N]\n");
    return 2;
  }

  QApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);  // dialogs come and go; the server stays
  tarvo::DialogLogonPrompt prompt;
  tarvo::LogonServer server(prompt, tarvo::ProductLogonSettings());
  tarvo::LogonCntrlService service(server, prompt, QDBusConnection::sessionBus(), *idleMs);
  QObject::connect(&service, &tarvo::LogonCntrlService::idle, &app, &QCoreApplication::quit);
  if (const tarvo::Status registered = service.Register(); !registered) {
    std::fprintf(stderr, "pormel: %s\n", registered.text().c_str());
    return 1;
  }
  return app.exec();
}
