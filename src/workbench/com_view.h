// CComView: the communication session window of a document. It owns the
// session and shows it through ComViewController: the name and destination
// fields, the options, the message list and its buttons, the online field
// groups, the "Send Symbolic Name" list, the log and the status text, which
// blinks while the session waits for its peer.
#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>

#include "comms/com_view_controller.h"
#include "comms/comm_session.h"
#include "comms/session_endpoint.h"
#include "workbench/runtime_params.h"
#include "workbench/script_bar_controller.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSettings;
class QTimer;

namespace tarvo {

class CMainFrame;
class MessageDetailWindow;
class SessionMessageSource;
class CTarvoDoc;
class HostLogon;
class Notifier;
class SessionLogModel;
class SessionLogView;
class SessionRegistry;
class TandemLogonDialog;
class VariableStore;
struct WorkbenchDocument;

// What the application gives every session window.
struct ComViewServices {
  Notifier* notifier = nullptr;
  HostLogon* logon = nullptr;          // null: connecting through the router says the logon server is unavailable
  SessionRegistry* registry = nullptr;  // one per process
  MachineCommsSettings machine;        // the per-user "TCP/IP Config"
  QSettings* userSettings = nullptr;   // the per-user store (the raw view's "ToolTip"); may be null
};

class CComView final : public QWidget {
  Q_OBJECT

 public:
  CComView(CTarvoDoc& document, VariableStore* variables, std::string documentTitle, const ComViewServices& services,
           ComViewStart start, QWidget* parent = nullptr);
  ~CComView() override;

  [[nodiscard]] CommSession& session() const { return *session_; }
  [[nodiscard]] ComViewController& controller() noexcept { return *controller_; }
  [[nodiscard]] TandemLogonDialog& logonDialog() const noexcept { return *logonDialog_; }
  [[nodiscard]] SessionLogView& logView() const noexcept { return *log_; }
  [[nodiscard]] const ComViewStart& start() const noexcept { return start_; }
  // The status text as drawn now (empty in the dark phase of a blink).
  [[nodiscard]] QString shownStatus() const;
  [[nodiscard]] bool blinking() const;
  [[nodiscard]] Notifier* notifier() const noexcept { return services_.notifier; }

  // The session's script ("Run Script" on this window).
  [[nodiscard]] SessionScript& script() const noexcept { return *script_; }
  // A script's SetWindowTitle: kept until the session's own title changes.
  void SetScriptTitle(const QString& title);
  // A script's SetFocus: this window to the front, the main window restored
  // when minimised.
  void BringToFront();

  // The message detail window on the message of a log line (a double-click,
  // a script's DisplayMsg): the line is selected and the window shown,
  // modally when asked. False for a line without message, and for a modal
  // window while one is open already.
  bool ShowMessageDetail(int tag, bool modal);
  [[nodiscard]] MessageDetailWindow* detailWindow() const;
  // "Compare Messages" on two log lines.
  void CompareLogMessages(int first, int second);

  // The buttons' commands.
  void ConnectClicked();
  void DisconnectClicked();
  void SendClicked();
  void ClearLogClicked();

 signals:
  // -RS: the script bar's "Run Script", a second after the first view opened.
  void runScriptRequested();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  void Refresh();
  void RefreshSendThrough();
  void RefreshGroups();
  void RefreshStatus();
  void SetTitle(const QString& title);
  void CloseSession();

  ComViewServices services_;
  ComViewStart start_;
  std::string documentTitle_;
  std::unique_ptr<TandemLogonDialog> logonDialog_;
  QPointer<CommSession> session_;
  std::unique_ptr<ComViewController> controller_;
  std::unique_ptr<SessionScript> script_;
  std::string shownTitle_;  // the session's title last shown
  SessionLogModel* logModel_ = nullptr;
  std::unique_ptr<SessionMessageSource> messageSource_;
  QPointer<MessageDetailWindow> detail_;
  int registryListener_ = 0;

  QLabel* nameLabel_ = nullptr;
  QLineEdit* name_ = nullptr;
  QLineEdit* destination_ = nullptr;
  QLineEdit* simulatorName_ = nullptr;
  QLineEdit* logicalNetwork_ = nullptr;
  QComboBox* sendThrough_ = nullptr;
  QCheckBox* connectToXpnet_ = nullptr;
  QCheckBox* simulateStation_ = nullptr;
  QCheckBox* queueMessages_ = nullptr;
  QCheckBox* minimizeOnSend_ = nullptr;
  QCheckBox* enableTrace_ = nullptr;
  QCheckBox* useHighlighted_ = nullptr;
  QListWidget* messages_ = nullptr;
  QPushButton* connect_ = nullptr;
  QPushButton* disconnect_ = nullptr;
  QPushButton* send_ = nullptr;
  QPushButton* clearLog_ = nullptr;
  QComboBox* category_ = nullptr;
  QListWidget* groups_ = nullptr;
  QPushButton* resetAll_ = nullptr;
  SessionLogView* log_ = nullptr;
  QLabel* status_ = nullptr;
  QTimer* blink_ = nullptr;
};

// The main window's communication view of a document: a CComView with the
// frame's logon client and the next view's run-time parameters; -UH also
// checks the script bar's "Use IE", and -SN names the document's script.
[[nodiscard]] CComView* MakeComView(WorkbenchDocument& document, CMainFrame& frame, ComViewServices services,
                                    QWidget* parent);

}  // namespace tarvo
