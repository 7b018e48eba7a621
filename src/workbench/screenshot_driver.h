// Pictures of the workbench for the README, made by the program itself on
// the offscreen platform: with TARVO_SCREENSHOT set to a PNG path, tarvo
// connects the communication window of the document it opened, sends the
// messages named in TARVO_SCREENSHOT_SEND (blank-separated), waits for what
// comes back, grabs the main window into the file and quits. With
// TARVO_SCREENSHOT_LOGON set to a PNG path it also grabs the "Tandem Logon"
// dialog as it asks for a password. Nothing of this runs unless the
// variables are set.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace tarvo {

class CMainFrame;

struct ScreenshotRequest {
  QString windowPath;   // TARVO_SCREENSHOT
  QString logonPath;    // TARVO_SCREENSHOT_LOGON
  QStringList send;     // TARVO_SCREENSHOT_SEND
  int timeoutMs = 15'000;
  // From the environment; windowPath empty when no picture is wanted.
  [[nodiscard]] static ScreenshotRequest FromEnvironment();
};

// Runs the request on the event loop and quits the application with 0 when
// the picture was written, 1 otherwise.
void StartScreenshot(CMainFrame& frame, ScreenshotRequest request);

}  // namespace tarvo
