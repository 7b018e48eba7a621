// Pictures of the workbench for the README, made by the program itself on
// the offscreen platform: with TARVO_SCREENSHOT set to a PNG path, tarvo
// connects the communication window of the document it opened (once its
// script runs, when -RS asked for one), sends the
// messages named in TARVO_SCREENSHOT_SEND (blank-separated), waits for what
// comes back, grabs the main window into the file and quits. With
// TARVO_SCREENSHOT_LOGON set to a PNG path it also grabs the "Tandem Logon"
// dialog as it asks for a password. With TARVO_SCREENSHOT_GALLERY set to a
// folder it then opens each component editor and dialog of the gallery on
// the document, grabs each into that folder and closes it again. Nothing of
// this runs unless the variables are set.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

namespace tarvo {

class CMainFrame;

struct ScreenshotRequest {
  QString windowPath;   // TARVO_SCREENSHOT
  QString logonPath;    // TARVO_SCREENSHOT_LOGON
  QStringList send;     // TARVO_SCREENSHOT_SEND
  QString galleryDir;   // TARVO_SCREENSHOT_GALLERY
  int timeoutMs = 15'000;
  // From the environment; windowPath empty when no picture is wanted.
  [[nodiscard]] static ScreenshotRequest FromEnvironment();
};

// One picture of the gallery: the file name in the gallery folder and the
// window to grab, opened on the frame's active document (null: skipped).
// The driver closes and deletes the window after grabbing it.
struct GalleryShot {
  QString file;
  std::function<QWidget*(CMainFrame&)> open;
};
// The component editors (file "editor-<kind>.png") and the dialogs.
[[nodiscard]] std::vector<GalleryShot> GalleryShots();

// Runs the request on the event loop and quits the application with 0 when
// the picture was written, 1 otherwise.
void StartScreenshot(CMainFrame& frame, ScreenshotRequest request);

}  // namespace tarvo
