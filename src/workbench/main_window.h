// The workbench's main window: an MDI frame whose child windows show the open
// simulation documents (each opens with its communication view), with the
// menus, toolbars, status bar and script bar of the workbench. Commands whose
// windows come with later parts of the system are present and disabled.
#pragma once

#include <QMainWindow>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/tarvo_doc.h"
#include "rules/field_group_session.h"
#include "utils/result.h"
#include "vbscript/engine.h"
#include "workbench/component_editor.h"
#include "workbench/runtime_params.h"
#include "workbench/workbench_settings.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMimeData;
class QMenu;
class QPushButton;
class QSettings;
class QToolBar;

namespace tarvo {

class CBroadcaster;
class HostLogon;
class Notifier;
class ScriptBar;
class ScriptBarHost;

// One open simulation document and what its windows share.
struct WorkbenchDocument {
  WorkbenchDocument();
  WorkbenchDocument(const WorkbenchDocument&) = delete;
  WorkbenchDocument& operator=(const WorkbenchDocument&) = delete;

  CTarvoDoc doc;
  // Tells the document's windows that its definitions changed.
  std::unique_ptr<DocumentEvents> events;
  VariableStore variables;  // SAVETOVAR / RESTOREFROMVAR, shared by its sessions
  // The file "Run Script" starts; empty until the first start (or -SN).
  std::string scriptFile;
  int windows = 0;
  // "file.tarvo", or "Untitled" for a new document.
  [[nodiscard]] std::string Title() const;
};

class CMainFrame : public QMainWindow {
  Q_OBJECT

 public:
  struct Services {
    Notifier* notifier = nullptr;        // message boxes
    QSettings* userSettings = nullptr;   // recent files; not kept when null
    // The communication view of a document (its first child window); a
    // plain placeholder window when not given.
    std::function<QWidget*(WorkbenchDocument&, QWidget* parent)> communicationView;
    std::filesystem::path manual;        // the HTML manual opened by Help Topics
    std::string buildText;               // "Build " and the build date
    // The logon server's client; null while there is none (connecting
    // through the router then says that the logon server is unavailable).
    HostLogon* hostLogon = nullptr;
    // The command line's run-time parameters, read by every new
    // communication view (which switches RunScript off after the first).
    RuntimeParams runtime;
    // Told after "TCP/IP Configurations" stored new values, so that the
    // next sessions use them.
    std::function<void()> tcpIpConfigChanged;
    // The script bar's dialogs and desktop, and MsgBox/InputBox of scripts;
    // null: Qt dialogs.
    ScriptBarHost* scriptBarHost = nullptr;
    vbs::Host* scriptHost = nullptr;
    // Makes the process's broadcast client, asked for when the first script
    // runs; null: scripts send and receive no broadcasts.
    std::function<std::unique_ptr<CBroadcaster>()> makeBroadcaster;
  };

  [[nodiscard]] RuntimeParams& runtimeParams() noexcept { return services_.runtime; }
  [[nodiscard]] HostLogon* hostLogon() const noexcept { return services_.hostLogon; }
  [[nodiscard]] Notifier& notifier() const noexcept { return *services_.notifier; }
  [[nodiscard]] const std::string& buildText() const noexcept { return services_.buildText; }
  // The per-user settings store; null when none is kept.
  [[nodiscard]] QSettings* userSettings() const noexcept { return services_.userSettings; }
  // The process's broadcast client, made on the first call (the first
  // script run); null when the frame makes none. Until then the process
  // ignores broadcasts and the hub does not count it.
  CBroadcaster* Broadcaster();
  [[nodiscard]] bool hasBroadcaster() const noexcept { return broadcaster_ != nullptr; }

  explicit CMainFrame(Services services, QWidget* parent = nullptr);
  ~CMainFrame() override;

  // File Open: loads the document and opens its communication view. The
  // failure (not found, not a document) is shown and returned.
  Status OpenDocument(const std::string& path);
  // File New: an empty document with its communication view.
  WorkbenchDocument& NewDocument();
  // Files dropped on the window open as documents; returns how many opened.
  int OpenDroppedFiles(const QMimeData& data);
  // Another communication window of the active document ("Co&mmunicate").
  bool OpenCommunicationWindow();
  // A new child window with the editor named by its "Components" action
  // ("componentField", ...) on the active document; null without a document
  // or for an editor this build lacks.
  QMdiSubWindow* OpenComponentEditor(std::string_view action);
  // "TCP/IP Config." (over the per-user store), "Communications" (on the
  // active document) and "PIN Encryption Help": modal dialogs.
  void OpenTcpIpConfig();
  void OpenDocumentIpSettings();
  void OpenPinEncryptionHelp();

  [[nodiscard]] QAction* FindAction(const QString& objectName) const;
  [[nodiscard]] QMdiArea* mdiArea() const noexcept { return mdi_; }
  [[nodiscard]] QToolBar* scriptBar() const noexcept { return scriptBar_; }
  [[nodiscard]] const RecentFiles& recentFiles() const noexcept { return recent_; }
  [[nodiscard]] const std::vector<std::unique_ptr<WorkbenchDocument>>& documents() const noexcept {
    return documents_;
  }
  // The document of the active child window, or null.
  [[nodiscard]] WorkbenchDocument* activeDocument() const;
  // The document whose child window holds `view`, or null.
  [[nodiscard]] WorkbenchDocument* documentOf(const QWidget* view) const;
  // What the script bar's controls do.
  [[nodiscard]] ScriptBar& scriptBarCommands() const noexcept { return *scriptCommands_; }
  // Text of the about box (build text and the OpenSSL notice).
  [[nodiscard]] QString AboutText() const;

  // The OpenSSL licence notice the about box carries.
  static const char* const kOpenSslNotice;

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildActions();
  void BuildMenus();
  void BuildToolBars();
  void BuildStatusBar();
  void BuildScriptBar();
  QAction* AddAction(const QString& objectName, const QString& text, const QString& tip = {},
                     std::function<void()> handler = {});
  QMdiSubWindow* AddChildWindow(WorkbenchDocument& d);
  void ChildWindowClosing(WorkbenchDocument& d, QMdiSubWindow& window, QCloseEvent* event);
  bool SaveDocument(WorkbenchDocument& d, bool askForName);
  // Asks to save a modified document; false when the user cancelled.
  bool OfferToSave(WorkbenchDocument& d);
  void RememberRecent(const std::string& path);
  void RefreshRecentMenu();
  void UpdateCommands();
  void ShowAbout();
  void OpenManual();

  Services services_;
  QMdiArea* mdi_ = nullptr;
  QToolBar* mainToolBar_ = nullptr;
  QToolBar* auditToolBar_ = nullptr;
  QToolBar* scriptBar_ = nullptr;
  ScriptBar* scriptCommands_ = nullptr;  // a child of the window
  QMenu* recentMenu_ = nullptr;
  std::vector<QLabel*> statusPanes_;
  RecentFiles recent_;
  std::vector<std::unique_ptr<WorkbenchDocument>> documents_;
  std::unique_ptr<CBroadcaster> broadcaster_;
};

}  // namespace tarvo
