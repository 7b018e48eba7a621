// tarvo, the workbench. Start-up, in this order: the run-time parameters of
// the command line, the per-user and machine-wide settings, the temporary
// audit copies of earlier runs removed, the main window (with the splash
// window), the document named on the command line opened as File Open
// opens it.
#include <QApplication>
#include <QSettings>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "comms/broadcaster.h"
#include "comms/comms_config.h"
#include "comms/logon_client.h"
#include "comms/session_core.h"
#include "comms/session_registry.h"
#include "workbench/com_view.h"
#include "workbench/companion_controls.h"
#include "workbench/main_window.h"
#include "workbench/runtime_params.h"
#include "workbench/message_box_notifier.h"
#include "workbench/screenshot_driver.h"
#include "workbench/splash_screen.h"
#include "workbench/workbench_settings.h"

namespace {

std::filesystem::path ManualPath(const QString& programDir) {
  // Beside the program in an installation; in a build tree, the sources'.
  for (const auto& candidate : {std::filesystem::path(programDir.toStdString()) / "docs" / "index.html",
                                std::filesystem::path(programDir.toStdString()) / ".." / "share" / "tarvo" /
                                    "docs" / "index.html",
                                std::filesystem::path(TARVO_SOURCE_DIR) / "docs" / "index.html"}) {
    if (std::filesystem::exists(candidate)) return candidate.lexically_normal();
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("Korvane"));
  QApplication::setApplicationName(QStringLiteral("Tarvo"));

  std::vector<std::string> args;
  for (const QString& a : QApplication::arguments().mid(1)) args.push_back(a.toStdString());
  const tarvo::CommandLine commandLine = tarvo::ParseCommandLine(args);

  QSettings user(tarvo::UserProfileFormat(), QSettings::UserScope, QStringLiteral("Korvane"), QStringLiteral("Tarvo"));
  (void)tarvo::RemoveTemporaryAuditCopies(tarvo::InstallDirectory());

  tarvo::MessageBoxNotifier notifier;
  // Every session of the process, for the "Send Symbolic Name" lists.
  tarvo::SessionRegistry sessions;
  tarvo::ComViewServices views;
  views.notifier = &notifier;
  views.registry = &sessions;
  views.machine = tarvo::LoadMachineCommsSettings(user);
  tarvo::CMainFrame* framePtr = nullptr;

  tarvo::CMainFrame::Services services;
  // Opening a document (File Open, a dropped file, the command line) opens
  // its communication window.
  services.communicationView = [&](tarvo::WorkbenchDocument& d, QWidget* parent) -> QWidget* {
    return tarvo::MakeComView(d, *framePtr, views, parent);
  };
  // One logon client for the process: sessions that connect through the
  // router ask the logon server (started by D-Bus activation) for a logon.
  // Without a session bus, connecting through the router says why.
  tarvo::PormelLogonClient logon;
  services.hostLogon = &logon;
  services.notifier = &notifier;
  services.userSettings = &user;
  // Broadcasts between the scripts of all programs of the session go
  // through the broadcast hub (started by D-Bus activation).
  services.makeBroadcaster = [] { return std::make_unique<tarvo::CBroadcaster>(QDBusConnection::sessionBus()); };
  // What "TCP/IP Config." stored applies at the next connect of every
  // session, open or still to come.
  services.tcpIpConfigChanged = [&] {
    views.machine = tarvo::LoadMachineCommsSettings(user);
    for (int i = 0; i < sessions.size(); ++i)
      if (tarvo::SessionRegistryEntry* e = sessions.Find(i); e && e->session) e->session->SetMachineSettings(views.machine);
  };
  services.manual = ManualPath(QApplication::applicationDirPath());
  services.buildText = std::string("Build ") + __DATE__;
  services.runtime = commandLine.runtime.params;
  tarvo::CMainFrame frame(services);
  framePtr = &frame;
  notifier.SetParent(&frame);
  // A bad run-time parameter is shown once; start-up goes on with the
  // values read before it.
  if (!commandLine.runtime.status)
    notifier.Message(commandLine.runtime.status.text(), tarvo::Notifier::Kind::Warning);
  // The companion controls next to the program; a missing one is reported
  // and the views that host it go without.
  for (const std::string& text : tarvo::RegisterCompanionControls(
           QApplication::applicationDirPath().toStdString(), tarvo::ShippedCompanionControls()))
    notifier.Message(text, tarvo::Notifier::Kind::Warning);

  std::unique_ptr<tarvo::SplashScreen> splash;
  if (QGuiApplication::platformName() != QStringLiteral("offscreen")) {
    splash = std::make_unique<tarvo::SplashScreen>(QString::fromStdString(services.buildText));
    splash->show();
  }
  frame.resize(1100, 760);
  frame.show();
  if (!commandLine.documentPath.empty() && !frame.OpenDocument(commandLine.documentPath)) return 1;
  // README's pictures: only with TARVO_SCREENSHOT set.
  if (const auto shot = tarvo::ScreenshotRequest::FromEnvironment(); !shot.windowPath.isEmpty())
    tarvo::StartScreenshot(frame, shot);
  return QApplication::exec();
}
