/*
 * Builds the window of one communication session: the constructor creates a CommSession, a
 * ComViewController over its core, a SessionScript and the widgets, then ties the session's
 * signals to Refresh. The tester's actions go to the controller or to the session core, and
 * Refresh, RefreshStatus, RefreshSendThrough and RefreshGroups read the controller's state back
 * into the widgets. CloseSession runs from both closeEvent and the destructor and tears things
 * down in a fixed order: script, registry listener, message views, log model and finally the
 * session. Once session_ is null, every refresh and command method returns early. MakeComView
 * fills the services from the main frame and applies the start parameters.
 */
#include "workbench/com_view.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolBar>
#include <QTimer>
#include <QVBoxLayout>

#include "comms/comm_session.h"
#include "comms/session_log_model.h"
#include "comms/session_message_source.h"
#include "comms/session_registry.h"
#include "document/tarvo_doc.h"
#include "engine/message_instance.h"
#include "model/notifier.h"
#include "workbench/main_window.h"
#include "workbench/message_compare_window.h"
#include "workbench/message_printing.h"
#include "workbench/message_detail_window.h"
#include "workbench/script_bar.h"
#include "workbench/session_log_view.h"
#include "workbench/tandem_logon_dialog.h"
#include "workbench/trace_window.h"

namespace tarvo {
namespace {

// Q and S convert byte for byte as Latin-1, matching the one-byte characters of the controller's
// strings.
QString Q(std::string_view text) { return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())); }
std::string S(const QString& text) { return text.toLatin1().toStdString(); }

// Blink period: each tick advances the controller's blink phase once.
constexpr int kBlinkMs = 500;
// Delay before a -RS start asks for the script to run.
constexpr int kRunScriptDelayMs = 1000;

void SetTextKeepingCursor(QLineEdit* edit, const std::string& text) {
  const QString t = Q(text);
  // Writing only on a difference leaves the cursor alone while the tester types; setText would
  // move it to the end.
  if (edit->text() != t) edit->setText(t);
}

}  // namespace

CComView::CComView(CTarvoDoc& document, VariableStore* variables, std::string documentTitle,
                   const ComViewServices& services, ComViewStart start, QWidget* parent)
    : QWidget(parent), services_(services), start_(std::move(start)), documentTitle_(std::move(documentTitle)) {
  setObjectName(QStringLiteral("comView"));
  // A window of its own: it stays usable while this one waits disabled.
  logonDialog_ = std::make_unique<TandemLogonDialog>(this);

  // The session gets the application's services plus this window's logon dialog as its prompt and
  // the document's variables.
  SessionServices s;
  s.notifier = services_.notifier;
  s.logon = services_.logon;
  s.prompt = logonDialog_.get();
  s.registry = services_.registry;
  s.variables = variables;
  SessionSetup setup;
  setup.documentTitle = documentTitle_;
  setup.machine = services_.machine;
  setup.lpParameter = start_.ppdName;
  setup.saAddress = start_.serverAddress;
  setup.saPort = start_.serverPort;
  // No parent: the session decides when it can be deleted (CloseSession).
  session_ = new CommSession(document, s, std::move(setup));
  // Set after construction from the start parameters, so the connect option follows -RS style
  // start settings.
  session_->core().options().connectToXpnet = start_.connectToXpnet;
  controller_ = std::make_unique<ComViewController>(session_->core(), services_.registry);
  // The script gets a factory for its user interface rather than one built here.
  script_ = std::make_unique<SessionScript>(*session_, [this] { return MakeSessionScriptUi(*this); });

  BuildControls();
  connect(session_, &CommSession::viewChanged, this, &CComView::Refresh);
  connect(session_, &CommSession::minimizeRequested, this, [this] { window()->showMinimized(); });
  // The listener id is kept so CloseSession can remove it; any registry change rebuilds the
  // send-through list.
  if (services_.registry) registryListener_ = services_.registry->AddChangeListener([this] { RefreshSendThrough(); });
  Refresh();
  // The timer is bound to this object, so a view destroyed within the delay never emits the
  // signal.
  if (start_.runScript) QTimer::singleShot(kRunScriptDelayMs, this, [this] { emit runScriptRequested(); });
}

// After closeEvent has already run CloseSession, the second call returns early because session_ is
// null.
CComView::~CComView() { CloseSession(); }

void CComView::CloseSession() {
  // The script hears OnStopScript while its session is still there.
  if (script_) script_->Stop();
  // Zero stands for no listener, so a second call skips the removal.
  if (services_.registry && registryListener_) {
    services_.registry->RemoveChangeListener(registryListener_);
    registryListener_ = 0;
  }
  if (!session_) return;
  // The message views read the session's log: they go first.
  delete detail_.data();
  // The message source reads the session core, so it is released while the session still exists.
  messageSource_.reset();
  // The log model follows the session's log: it goes first.
  if (log_) log_->SetLogModel(nullptr);
  delete logModel_;
  logModel_ = nullptr;
  // Cut before deletion so no viewChanged reaches Refresh during teardown.
  disconnect(session_, nullptr, this, nullptr);
  // A session in one of its own callbacks (a message box it shows) deletes
  // itself when that returns.
  if (session_->busy()) {
    session_->Close();
  } else {
    delete session_.data();
  }
  // A busy session deletes itself later; clearing the pointer makes all refresh and command
  // methods stop at their guards.
  session_ = nullptr;
}

MessageDetailWindow* CComView::detailWindow() const { return detail_.data(); }

bool CComView::ShowMessageDetail(int tag, bool modal) {
  // False when there is no session, message source or notifier, or when the tag has no position in
  // the source.
  if (!session_ || !messageSource_ || !services_.notifier) return false;
  const long position = messageSource_->PositionOf(tag);
  if (position < 0) return false;
  if (modal && detail_ && detail_->isVisible()) return false;
  // One detail window is reused; WA_DeleteOnClose deletes it on close, detail_ then reads null and
  // the next call creates a new one.
  if (!detail_) {
    detail_ = new MessageDetailWindow(*messageSource_, *services_.notifier, services_.userSettings, this);
    detail_->setAttribute(Qt::WA_DeleteOnClose);
  }
  if (!detail_->Open(position)) return false;
  // The tag is used directly as the row of the log model.
  log_->setCurrentIndex(log_->model()->index(tag, 0));
  if (modal) {
    (void)detail_->exec();
    return true;
  }
  detail_->show();
  detail_->raise();
  detail_->activateWindow();
  return true;
}

void CComView::CompareLogMessages(int first, int second) {
  if (!session_ || !messageSource_ || !services_.notifier) return;
  // A line whose message the source cannot give as editable stops the compare with a message
  // naming the first or second line.
  MessageInstance* m1 = messageSource_->Editable(messageSource_->PositionOf(first));
  if (!m1) {
    services_.notifier->Message(kCompareFirstNotDecoded);
    return;
  }
  MessageInstance* m2 = messageSource_->Editable(messageSource_->PositionOf(second));
  if (!m2) {
    services_.notifier->Message(kCompareSecondNotDecoded);
    return;
  }
  auto* window = new MessageCompareWindow(HeaderTextsOf(*m1), HeaderTextsOf(*m2), CompareMessages(*m1, *m2),
                                          *services_.notifier, Q(kSimulatorFileLabel), this);
  // The compare window is owned by this view and deletes itself when closed.
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->show();
}

void CComView::closeEvent(QCloseEvent* event) {
  // The session is closed before the widget's own close handling runs.
  CloseSession();
  QWidget::closeEvent(event);
}

void CComView::BuildControls() {
  const auto tip = [](QWidget* w, ComViewControl c) { w->setToolTip(Q(ComViewTip(c))); };
  auto* top = new QGridLayout;
  nameLabel_ = new QLabel(this);
  nameLabel_->setObjectName(QStringLiteral("nameLabel"));
  name_ = new QLineEdit(this);
  name_->setObjectName(QStringLiteral("nameField"));
  tip(name_, ComViewControl::NameField);
  connect(name_, &QLineEdit::textEdited, this, [this](const QString& t) { controller_->SetNameField(S(t)); });
  destination_ = new QLineEdit(this);
  destination_->setObjectName(QStringLiteral("destination"));
  // The destination holds at most 16 characters.
  destination_->setMaxLength(16);
  tip(destination_, ComViewControl::Destination);
  connect(destination_, &QLineEdit::textEdited, this, [this](const QString& t) { controller_->SetDestination(S(t)); });
  simulatorName_ = new QLineEdit(this);
  simulatorName_->setObjectName(QStringLiteral("simulatorName"));
  simulatorName_->setReadOnly(true);
  logicalNetwork_ = new QLineEdit(this);
  logicalNetwork_->setObjectName(QStringLiteral("logicalNetwork"));
  logicalNetwork_->setReadOnly(true);
  sendThrough_ = new QComboBox(this);
  sendThrough_->setObjectName(QStringLiteral("sendThrough"));
  tip(sendThrough_, ComViewControl::SendThrough);
  // activated fires only on the tester's choice; the list is rebuilt afterwards because the
  // controller may change it.
  connect(sendThrough_, &QComboBox::activated, this, [this](int row) {
    controller_->ChooseSendThrough(row);
    RefreshSendThrough();
  });
  top->addWidget(nameLabel_, 0, 0);
  top->addWidget(name_, 0, 1);
  top->addWidget(new QLabel(Q(ComViewTexts::kDestinationLabel), this), 0, 2);
  top->addWidget(destination_, 0, 3);
  top->addWidget(new QLabel(Q(ComViewTexts::kSimulatorNameLabel), this), 1, 0);
  top->addWidget(simulatorName_, 1, 1);
  top->addWidget(new QLabel(Q(ComViewTexts::kLogicalNetworkLabel), this), 1, 2);
  top->addWidget(logicalNetwork_, 1, 3);
  top->addWidget(new QLabel(Q(ComViewTexts::kSendThroughLabel), this), 2, 0);
  top->addWidget(sendThrough_, 2, 1);

  auto* options = new QGroupBox(this);
  auto* optionsLayout = new QGridLayout(options);
  // Each option box sends its new state to the controller and redraws the whole view.
  const auto box = [&](QCheckBox*& b, std::string_view text, const char* name, ComViewControl c, int row, int col) {
    b = new QCheckBox(Q(text), options);
    b->setObjectName(QLatin1String(name));
    tip(b, c);
    connect(b, &QCheckBox::clicked, this, [this, c](bool on) {
      controller_->SetOption(c, on);
      Refresh();
    });
    optionsLayout->addWidget(b, row, col);
  };
  box(connectToXpnet_, ComViewTexts::kConnectToXpnet, "connectToXpnet", ComViewControl::ConnectToXpnet, 0, 0);
  box(simulateStation_, ComViewTexts::kSimulateStation, "simulateStation", ComViewControl::SimulateStation, 1, 0);
  box(queueMessages_, ComViewTexts::kQueueMessages, "queueMessages", ComViewControl::QueueMessages, 2, 0);
  box(minimizeOnSend_, ComViewTexts::kMinimizeOnSend, "minimizeOnSend", ComViewControl::MinimizeOnSend, 0, 1);
  box(enableTrace_, ComViewTexts::kEnableTrace, "enableTrace", ComViewControl::EnableTrace, 1, 1);
  box(useHighlighted_, ComViewTexts::kUseHighlighted, "useHighlighted", ComViewControl::UseHighlighted, 2, 1);

  // The message definitions and the commands.
  auto* left = new QVBoxLayout;
  messages_ = new QListWidget(this);
  messages_->setObjectName(QStringLiteral("messageList"));
  for (const std::string& n : controller_->MessageNames()) messages_->addItem(Q(n));
  // The first message is preselected when the list is not empty, so Send has a current item by
  // default.
  if (messages_->count() > 0) messages_->setCurrentRow(0);
  const auto button = [&](QPushButton*& b, std::string_view text, const char* name, void (CComView::*slot)()) {
    b = new QPushButton(Q(text), this);
    b->setObjectName(QLatin1String(name));
    connect(b, &QPushButton::clicked, this, slot);
  };
  button(connect_, ComViewTexts::kConnect, "connectButton", &CComView::ConnectClicked);
  button(disconnect_, ComViewTexts::kDisconnect, "disconnectButton", &CComView::DisconnectClicked);
  button(send_, ComViewTexts::kSendMessage, "sendButton", &CComView::SendClicked);
  button(clearLog_, ComViewTexts::kClearLog, "clearLogButton", &CComView::ClearLogClicked);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {connect_, disconnect_, send_, clearLog_}) buttons->addWidget(b);
  left->addWidget(messages_);
  left->addLayout(buttons);

  // The online field groups.
  auto* groupsBox = new QVBoxLayout;
  category_ = new QComboBox(this);
  category_->setObjectName(QStringLiteral("groupCategory"));
  tip(category_, ComViewControl::Category);
  connect(category_, &QComboBox::activated, this, [this](int row) {
    controller_->SetCategory(S(category_->itemText(row)));
    RefreshGroups();
  });
  groups_ = new QListWidget(this);
  groups_->setObjectName(QStringLiteral("onlineGroups"));
  // Rows are never selected; the check marks show the state and are toggled through the
  // controller, then redrawn by RefreshGroups.
  groups_->setSelectionMode(QAbstractItemView::NoSelection);
  tip(groups_, ComViewControl::OnlineGroups);
  connect(groups_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    controller_->ToggleOnlineGroup(S(item->text()));
    RefreshGroups();
  });
  resetAll_ = new QPushButton(Q(ComViewTexts::kResetAll), this);
  resetAll_->setObjectName(QStringLiteral("resetAllButton"));
  tip(resetAll_, ComViewControl::ResetAll);
  connect(resetAll_, &QPushButton::clicked, this, [this] {
    controller_->ResetAll();
    RefreshGroups();
  });
  groupsBox->addWidget(category_);
  groupsBox->addWidget(groups_);
  groupsBox->addWidget(resetAll_);

  auto* middle = new QHBoxLayout;
  middle->addLayout(left, 3);
  middle->addWidget(options, 2);
  middle->addLayout(groupsBox, 2);

  log_ = new SessionLogView(this);
  // Parented to this view but deleted explicitly in CloseSession before the session whose log it
  // reads.
  logModel_ = new SessionLogModel(session_->core().log(), this);
  log_->SetLogModel(logModel_);
  connect(log_, &SessionLogView::selectionTagsChanged, this,
          [this](const std::vector<int>& tags) { session_->core().SetSelection(tags); });
  connect(log_, &SessionLogView::deleteRequested, this,
          [this](const std::vector<int>& tags) { session_->core().DeleteLines(tags); });
  connect(log_, &SessionLogView::unqueueRequested, this, [this](const std::vector<int>& tags) {
    session_->core().Unqueue(tags);
    Refresh();
  });
  connect(log_, &SessionLogView::detailRequested, this, [this](int tag) { (void)ShowMessageDetail(tag, false); });
  connect(log_, &SessionLogView::compareRequested, this, &CComView::CompareLogMessages);
  // Created after the log model; ShowMessageDetail and CompareLogMessages need it and return early
  // without it.
  messageSource_ = std::make_unique<SessionMessageSource>(session_->core());
  // A detail window whose message leaves the log keeps showing a copy.
  const auto logShrank = [this] {
    if (detail_) detail_->SourceChanged();
  };
  connect(logModel_, &QAbstractItemModel::rowsRemoved, this, logShrank);
  connect(logModel_, &QAbstractItemModel::modelReset, this, logShrank);
  connect(log_, &SessionLogView::debugRequested, this, [this](int tag) {
    const LogEntry* line = session_->core().log().Find(tag);
    // The trace report is shown only for a line that still exists and carries a message.
    if (line && line->message) ShowTraceReport(line->message->trace().records(), services_.notifier, this);
  });

  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("statusText"));
  // Refresh starts and stops this timer; each tick redraws only the status text.
  blink_ = new QTimer(this);
  blink_->setInterval(kBlinkMs);
  connect(blink_, &QTimer::timeout, this, [this] {
    controller_->BlinkTick();
    RefreshStatus();
  });

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(middle, 2);
  layout->addWidget(log_, 5);
  layout->addWidget(status_);

  // The categories are filled last, then RefreshGroups selects the controller's current category.
  for (const std::string& c : controller_->Categories()) category_->addItem(Q(c));
  RefreshGroups();
}

void CComView::SetTitle(const QString& title) {
  setWindowTitle(title);
  // When the view sits in an MDI frame, the frame's title is set too.
  if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget())) frame->setWindowTitle(title);
}

void CComView::SetScriptTitle(const QString& title) { SetTitle(title); }

void CComView::BringToFront() {
  QWidget* top = window();
  // The main window is restored first, then the MDI frame, which is also made the active subwindow
  // of its area.
  if (top->isMinimized()) top->showNormal();
  if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget())) {
    if (frame->isMinimized()) frame->showNormal();
    if (QMdiArea* area = frame->mdiArea()) area->setActiveSubWindow(frame);
  }
  top->raise();
  top->activateWindow();
  setFocus();
}

void CComView::Refresh() {
  if (!session_) return;
  const ComViewState s = controller_->State();
  // A title a script set stays until the session's own one changes.
  if (s.title != shownTitle_) {
    shownTitle_ = s.title;
    SetTitle(Q(s.title));
  }
  nameLabel_->setText(Q(s.nameLabel));
  SetTextKeepingCursor(name_, s.nameField);
  SetTextKeepingCursor(destination_, s.destination);
  SetTextKeepingCursor(simulatorName_, s.simulatorName);
  SetTextKeepingCursor(logicalNetwork_, s.logicalNetwork);
  const std::pair<QCheckBox*, bool> boxes[] = {
      {connectToXpnet_, s.options.connectToXpnet}, {simulateStation_, s.options.simulateStation},
      {queueMessages_, s.options.queueMessages},   {minimizeOnSend_, s.options.minimizeOnSend},
      {enableTrace_, s.options.enableTrace},       {useHighlighted_, s.options.useHighlighted},
  };
  for (const auto& [b, on] : boxes) {
    // Signals are blocked so setting the state from the controller runs no handlers.
    const QSignalBlocker block(b);
    b->setChecked(on);
  }
  // Only the name field and these two options follow setupEnabled.
  for (QWidget* w : std::initializer_list<QWidget*>{name_, simulateStation_, connectToXpnet_})
    w->setEnabled(s.setupEnabled);
  messages_->setEnabled(s.messagesEnabled);
  send_->setEnabled(s.messagesEnabled);
  connect_->setVisible(s.connectShown);
  disconnect_->setVisible(s.disconnectShown);
  // Through the router the window waits, disabled, for the handshake.
  setEnabled(s.windowEnabled);
  // A blink starts from a fresh phase; when it ends the phase is reset, so the status shows in
  // full.
  if (s.statusBlinking && !blink_->isActive()) {
    controller_->ResetBlink();
    blink_->start();
  } else if (!s.statusBlinking && blink_->isActive()) {
    blink_->stop();
    controller_->ResetBlink();
  }
  RefreshStatus();
  RefreshSendThrough();
}

void CComView::RefreshStatus() {
  if (!session_) return;
  status_->setText(shownStatus());
}

QString CComView::shownStatus() const { return session_ ? Q(controller_->ShownStatusText()) : QString(); }

bool CComView::blinking() const { return blink_->isActive(); }

void CComView::RefreshSendThrough() {
  if (!session_) return;
  // Clearing and refilling moves the current index; the blocker keeps those changes from reaching
  // any listener.
  const QSignalBlocker block(sendThrough_);
  sendThrough_->clear();
  for (const SendThroughItem& item : controller_->SendThroughItems()) sendThrough_->addItem(Q(item.text));
  sendThrough_->setCurrentIndex(controller_->SendThroughRow());
}

void CComView::RefreshGroups() {
  const QSignalBlocker block(groups_);
  groups_->clear();
  for (const OnlineGroupItem& g : controller_->OnlineGroups()) {
    auto* item = new QListWidgetItem(Q(g.name), groups_);
    item->setFlags(Qt::ItemIsEnabled);
    item->setCheckState(g.selected ? Qt::Checked : Qt::Unchecked);
  }
  // findText gives -1 for a category not in the combo, which leaves no entry selected.
  const int row = category_->findText(Q(controller_->category()));
  category_->setCurrentIndex(row);
}

void CComView::ConnectClicked() {
  if (!session_) return;
  // The logon may wait for the user with the event loop running; this
  // window may be closed meanwhile.
  const QPointer<CComView> self(this);
  (void)session_->Connect();
  // Refresh only if this window survived the connect.
  if (self) Refresh();
}

void CComView::DisconnectClicked() {
  if (!session_) return;
  session_->core().Disconnect();
  Refresh();
}

void CComView::SendClicked() {
  if (!session_) return;
  const QListWidgetItem* item = messages_->currentItem();
  // With no current item an empty name is sent; a failed request carries the warning text shown to
  // the tester.
  auto request = controller_->SendRequestFor(item ? S(item->text()) : std::string());
  if (!request) {
    if (services_.notifier) services_.notifier->Message(request.text(), Notifier::Kind::Warning);
    return;
  }
  const QPointer<CComView> self(this);
  (void)session_->Send(*request);
  // Same guard as in ConnectClicked: the send may run the event loop while this window closes.
  if (self) Refresh();
}

void CComView::ClearLogClicked() {
  if (!session_) return;
  session_->core().ClearLog();
  Refresh();
}

CComView* MakeComView(WorkbenchDocument& document, CMainFrame& frame, ComViewServices services, QWidget* parent) {
  // Logon client and per-user settings come from the frame, overriding what the caller passed.
  services.logon = frame.hostLogon();
  services.userSettings = frame.userSettings();
  ComViewStart start = TakeComViewStart(frame.runtimeParams());
  // -UH ticks the script bar's "Use IE" box, found by its object name, when it exists.
  if (start.useIE && frame.scriptBar()) {
    if (auto* useIe = frame.scriptBar()->findChild<QCheckBox*>(QStringLiteral("scriptUseIe"))) useIe->setChecked(true);
  }
  // -SN replaces the document's script file name.
  if (!start.scriptName.empty()) document.scriptFile = start.scriptName;
  return new CComView(document.doc, &document.variables, document.Title(), services, std::move(start), parent);
}

}  // namespace tarvo
