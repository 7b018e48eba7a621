// The script bar's widgets over ScriptBarController: the "Script File"
// dialog, message boxes and the desktop for the controller, the dialogs a
// script opens (MsgBox, InputBox, ShowFileDialog), what a script does to its
// session window, and the wiring of the bar's controls to the active session
// window.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "scripting/script_events.h"
#include "vbscript/engine.h"
#include "workbench/script_bar_controller.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace tarvo {

class CComView;
class CMainFrame;
class Notifier;

// "Script File": the name of the script file, typed or chosen with "Browse".
class ScriptFileDialog final : public QDialog {
  Q_OBJECT

 public:
  ScriptFileDialog(const std::string& name, bool html, QWidget* parent = nullptr);
  [[nodiscard]] std::string name() const;
  // The chooser's filters, as "Browse" offers them.
  [[nodiscard]] QStringList filters() const;
  void Browse();

 private:
  bool html_;
  QLineEdit* name_ = nullptr;
};

// The controller's screen: message boxes through the notifier, the dialog,
// the desktop's file opener and detached processes.
class DialogScriptBarHost final : public ScriptBarHost {
 public:
  DialogScriptBarHost(Notifier& notifier, QWidget* parent) : notifier_(notifier), parent_(parent) {}
  void Show(std::string_view text) override;
  bool AskYesNo(std::string_view text) override;
  std::optional<std::string> AskScriptFile(const std::string& name, bool html) override;
  bool OpenWithDesktop(const std::string& path) override;
  bool StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                    const std::string& directory) override;
  std::string Environment(const char* name) override;

 private:
  Notifier& notifier_;
  QPointer<QWidget> parent_;
};

// MsgBox and InputBox of the workbench's scripts as Qt dialogs.
class DialogScriptHost final : public vbs::Host {
 public:
  explicit DialogScriptHost(QWidget* parent) : parent_(parent) {}
  int MsgBox(const std::string& prompt, int buttons, const std::string& title) override;
  std::optional<std::string> InputBox(const std::string& prompt, const std::string& title,
                                      const std::string& defaultText) override;

 private:
  QPointer<QWidget> parent_;
};

// What a script may do to its session window; nothing once the window is
// gone.
[[nodiscard]] std::unique_ptr<scripting::ScriptUi> MakeSessionScriptUi(CComView& view);

// The file types of the script's ShowFileDialog, whatever it asks for.
[[nodiscard]] QStringList ScriptFileDialogFilters();

// The bar's command box: the history is read again before it drops down
// (scripts change it through ExecuteList).
class ScriptCommandBox final : public QComboBox {
  Q_OBJECT

 public:
  using QComboBox::QComboBox;
  std::function<void()> beforePopup;
  void showPopup() override;
};

// Connects the script bar of a main window to its session windows: "Run
// Script" starts or stops the active window's script and shows whether it
// runs, "Execute ->" (or Enter in the command box) hands the text to it,
// "Use IE" and "Break Point" set the next start, "Open Script" opens the
// active document's script file.
class ScriptBar final : public QObject {
  Q_OBJECT

 public:
  // Null hosts: the dialogs above.
  ScriptBar(CMainFrame& frame, ScriptBarHost* host, vbs::Host* scriptHost);
  ~ScriptBar() override;

  [[nodiscard]] ScriptBarController& controller() noexcept { return *controller_; }
  // A new session window: its -RS start and its script's state.
  void AttachView(CComView& view);
  // The active session window, or null.
  [[nodiscard]] CComView* activeView() const;

  void RunScriptClicked();
  void ExecuteClicked();
  void OpenScript();
  // Shows the active window's script state and the history.
  void Sync();

 private:
  void StartFor(CComView& view, bool toggle);
  void RefreshHistory();

  CMainFrame& frame_;
  std::unique_ptr<ScriptBarHost> ownHost_;
  std::unique_ptr<vbs::Host> ownScriptHost_;
  std::unique_ptr<ScriptBarController> controller_;
  QPushButton* run_ = nullptr;
  ScriptCommandBox* command_ = nullptr;
};

}  // namespace tarvo
