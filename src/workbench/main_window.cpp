/*
 * Main window of the workbench: it builds the actions, then the menus, tool bars, status bar and
 * script bar from them, and keeps every open document in documents_ with one or more MDI child
 * windows each. Every child is a DocumentWindow whose close goes through ChildWindowClosing, which
 * counts windows per document in WorkbenchDocument::windows, offers to save on the last one and
 * erases the document only after that window is destroyed. Menus and tool bars look actions up by
 * object name, so the actions must exist first; UpdateCommands re-enables commands whenever the
 * active child changes.
 */
#include "workbench/main_window.h"

#include <algorithm>

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>
#include <QWhatsThis>
#include <openssl/opensslv.h>

#include "comms/broadcaster.h"
#include "model/notifier.h"
#include "workbench/bitmap_help_dialog.h"
#include "workbench/comms_settings_dialogs.h"
#include "workbench/component_copy_dialog.h"
#include "workbench/des_encryption_dialog.h"
#include "workbench/document_report_view.h"
#include "workbench/com_view.h"
#include "workbench/script_bar.h"

namespace tarvo {
namespace {

// The length is passed explicitly, so views that are not null-terminated convert correctly.
QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

// A child window that shows one document; the frame decides whether it may
// close (the last window of a modified document asks to save it).
class DocumentWindow final : public QMdiSubWindow {
 public:
  DocumentWindow(WorkbenchDocument& d, std::function<void(DocumentWindow&, QCloseEvent*)> closing)
      : doc_(d), closing_(std::move(closing)) {
    // An accepted close destroys the window, which emits the destroyed signal that
    // ChildWindowClosing waits for before dropping the last document.
    setAttribute(Qt::WA_DeleteOnClose);
  }
  WorkbenchDocument& document() const { return doc_; }

 protected:
  void closeEvent(QCloseEvent* event) override {
    // The frame's callback accepts or ignores the event; the base close runs only when it was
    // accepted.
    closing_(*this, event);
    if (event->isAccepted()) QMdiSubWindow::closeEvent(event);
  }

 private:
  WorkbenchDocument& doc_;
  std::function<void(DocumentWindow&, QCloseEvent*)> closing_;
};

// The twelve commands of the audit explorer (status text, tool tip); they
// act on an audit explorer window, which comes with the audit explorer.
struct AuditCommand {
  const char* name;
  const char* prompt;
};
// Every command gets an action with no handler, so each is disabled; the text before the newline
// becomes the status tip and the text after it the tool tip and menu text.
constexpr AuditCommand kAuditCommands[] = {
    {"auditUnmarkAll", "Unmark All Messages \n Unmark All"},
    {"auditMark", "Mark / Unmark selected Messages(s)\n Mark / Unmark"},
    {"auditPreviousMarked", "Jump to the previuos audit marked record\n Previuos Marked Message"},
    {"auditNextMarked", "Jump to the next Marked audit record\n Next Marked Message"},
    {"auditSearch", "Search the Audit File \n Audit Search"},
    {"auditOpenLocal", "Open Local Audit File\nOpen Local Audit File"},
    {"auditOpenTandem", "Open Tandem Audit File\nOpen Tandem Audit File"},
    {"auditConfigure", "Configure The Audit File\nConfigure"},
    {"auditExtract", "Extract Marked Messages to a seprate File\n Extract Marked Messages"},
    {"auditExport", "Export The Message to the Communications View\n Export Message"},
    {"auditCompare", "Compare Marked Messages \n Compare"},
    {"auditExcel", "Export To Excel\nExport To Excel"},
};

}  // namespace

const char* const CMainFrame::kOpenSslNotice =
    "This product includes software developed by the OpenSSL Project for use in the OpenSSL Toolkit "
    "(http://www.openssl.org/). This product includes cryptographic software written by Eric Young "
    "(eay@cryptsoft.com).";

WorkbenchDocument::WorkbenchDocument() : events(std::make_unique<DocumentEvents>()) {
  // The document's change notification is re-emitted as the changed signal; the raw pointer stays
  // valid as long as this document owns events.
  doc.SetChangeListener([e = events.get()] { emit e->changed(); });
}

std::string WorkbenchDocument::Title() const {
  const auto& path = doc.PathName();
  // For example, a path ending in x.Tarvo gives "x.Tarvo"; a document never saved or loaded has no
  // path and reads "Untitled".
  return path.empty() ? std::string("Untitled") : path.filename().string();
}

CMainFrame::CMainFrame(Services services, QWidget* parent)
    : QMainWindow(parent), services_(std::move(services)) {
  setWindowTitle(QStringLiteral("Tarvo"));
  setAcceptDrops(true);
  mdi_ = new QMdiArea(this);
  mdi_->setObjectName(QStringLiteral("mdiArea"));
  setCentralWidget(mdi_);
  // Loaded before BuildMenus, whose RefreshRecentMenu fills the Recent Files menu from it.
  if (services_.userSettings) recent_ = RecentFiles::Load(*services_.userSettings);
  // Order matters: menus and tool bars find actions by object name, and BuildToolBars and
  // BuildScriptBar add their toggles to the View menu that BuildMenus creates.
  BuildActions();
  BuildMenus();
  BuildToolBars();
  BuildStatusBar();
  BuildScriptBar();
  // Made after BuildScriptBar, once the script bar's controls exist.
  scriptCommands_ = new ScriptBar(*this, services_.scriptBarHost, services_.scriptHost);
  // Any change of active child can change which commands have a document to act on.
  connect(mdi_, &QMdiArea::subWindowActivated, this, [this] { UpdateCommands(); });
  UpdateCommands();
}

CMainFrame::~CMainFrame() {
  // Child windows hold references to the documents: close them first.
  for (QMdiSubWindow* w : mdi_->subWindowList()) delete w;
  // Then the broadcast client, which releases the hub object.
  broadcaster_.reset();
}

CBroadcaster* CMainFrame::Broadcaster() {
  // Created on first use; stays null when no factory was supplied, and callers get null.
  if (!broadcaster_ && services_.makeBroadcaster) broadcaster_ = services_.makeBroadcaster();
  return broadcaster_.get();
}

QAction* CMainFrame::AddAction(const QString& objectName, const QString& text, const QString& tip,
                               std::function<void()> handler) {
  auto* a = new QAction(text, this);
  a->setObjectName(objectName);
  if (!tip.isEmpty()) {
    // For "Create a new document\nNew", the status tip is "Create a new document" and the tool tip
    // "New"; section(1) takes everything after the first newline.
    a->setStatusTip(tip.section(QLatin1Char('\n'), 0, 0));
    a->setToolTip(tip.section(QLatin1Char('\n'), 1).trimmed());
  }
  if (handler) connect(a, &QAction::triggered, this, [h = std::move(handler)] { h(); });
  else a->setEnabled(false);  // its window comes with a later part of the system
  return a;
}

void CMainFrame::BuildActions() {
  auto* n = AddAction("fileNew", tr("&New"), tr("Create a new document\nNew"), [this] { NewDocument(); });
  n->setShortcut(QKeySequence::New);
  auto* o = AddAction("fileOpen", tr("&Open..."), tr("Open an existing document\nOpen"), [this] {
    const QString path = QFileDialog::getOpenFileName(this, tr("Open"), QString(), tr("Tarvo Files (*.Tarvo)"));
    if (!path.isEmpty()) (void)OpenDocument(path.toStdString());
  });
  o->setShortcut(QKeySequence::Open);
  AddAction("fileClose", tr("&Close"), tr("Close the active document\nClose"), [this] {
    if (QMdiSubWindow* w = mdi_->activeSubWindow()) w->close();
  });
  auto* s = AddAction("fileSave", tr("&Save"), tr("Save the active document\nSave"), [this] {
    if (WorkbenchDocument* d = activeDocument()) (void)SaveDocument(*d, false);
  });
  s->setShortcut(QKeySequence::Save);
  AddAction("fileSaveAs", tr("Save &As..."), tr("Save the active document with a new name\nSave As"), [this] {
    if (WorkbenchDocument* d = activeDocument()) (void)SaveDocument(*d, true);
  });
  AddAction("filePrint", tr("&Print..."), tr("Print the active document\nPrint"));
  AddAction("fileExit", tr("E&xit"), tr("Quit the application; prompts to save documents\nExit"), [this] { close(); });

  AddAction("editUndo", tr("&Undo"), tr("Undo the last action\nUndo"));
  AddAction("editCut", tr("Cu&t"), tr("Cut the selection and put it on the Clipboard\nCut"));
  AddAction("editCopy", tr("&Copy"), tr("Copy the selection and put it on the Clipboard\nCopy"));
  AddAction("editPaste", tr("&Paste"), tr("Insert Clipboard contents\nPaste"));
  AddAction("editComponentCopy", tr("Component Copy"), {}, [this] {
    ComponentCopyDialog dialog(CopyDocuments(documents_), *services_.notifier, this);
    dialog.exec();
  });

  // Components: each opens its editor on the active document.
  for (const ComponentEditorEntry& e : ComponentEditors()) {
    // The Field component gets a translated caption with a mnemonic; the other components use
    // their catalog caption.
    const QString text = e.action == "componentField" ? tr("&Field") : Q(e.caption);
    const std::string_view action = e.action;
    AddAction(Q(e.action), text, {}, [this, action] { (void)OpenComponentEditor(action); });
  }
  AddAction("componentCommunications", tr("Communications"), {}, [this] { OpenDocumentIpSettings(); });
  // Without a per-user store there is nowhere to keep the values.
  AddAction("tcpIpConfig", tr("TCP/IP Config."), {}, [this] { OpenTcpIpConfig(); })
      ->setEnabled(services_.userSettings != nullptr);

  AddAction("communicate", tr("Co&mmunicate"), tr("Open another communication window of the document\nCommunicate"),
            [this] { (void)OpenCommunicationWindow(); });
  AddAction("auditExplorer", tr("&Audit Explorer "));
  AddAction("validateDocument", tr("&Validate Document"), {}, [this] {
    if (WorkbenchDocument* d = activeDocument()) ShowDocumentValidation(*d, services_.notifier, this);
  });
  auto* script = AddAction("openScript", tr("Open Script\tCtrl+T"), {}, [this] { scriptCommands_->OpenScript(); });
  script->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));

  // A calculator for the tester: what it makes is written nowhere.
  AddAction("bitmapHelp", tr("Bitmap Help"), {}, [this] {
    (void)BitmapHelpDialog::Edit(BitmapEditorTexts::kEmptyBitmap, FieldType::PRIBITMAP, this);
  });
  AddAction("pinEncryptionHelp", tr("PIN Encryption Help"), {}, [this] { OpenPinEncryptionHelp(); });

  AddAction("windowCascade", tr("&Cascade"), {}, [this] { mdi_->cascadeSubWindows(); });
  AddAction("windowTile", tr("&Tile"), {}, [this] { mdi_->tileSubWindows(); });
  AddAction("windowNext", tr("Ne&xt"), {}, [this] { mdi_->activateNextSubWindow(); });
  AddAction("windowPrevious", tr("Pre&vious"), {}, [this] { mdi_->activatePreviousSubWindow(); });

  auto* help = AddAction("helpTopics", tr("&Help Topics"), tr("List Help topics\nHelp Topics"), [this] { OpenManual(); });
  help->setShortcut(QKeySequence(Qt::Key_F1));
  AddAction("contextHelp", tr("What's &This?"), tr("Display help for clicked on buttons, menus and windows\nHelp"),
            [] { QWhatsThis::enterWhatsThisMode(); });
  AddAction("helpAbout", tr("&About Tarvo..."), tr("Display program information, version number and copyright\nAbout"),
            [this] { ShowAbout(); });
  // For "Search the Audit File \n Audit Search", the menu text is "Audit Search"; these actions
  // have no handler and stay disabled.
  for (const auto& c : kAuditCommands) AddAction(QString::fromLatin1(c.name), tr(c.prompt).section('\n', 1).trimmed(), tr(c.prompt));
}

void CMainFrame::BuildMenus() {
  QMenu* file = menuBar()->addMenu(tr("&File"));
  file->setObjectName(QStringLiteral("menuFile"));
  // Each name must match an object name given in BuildActions.
  for (const char* a : {"fileNew", "fileOpen", "fileClose", "fileSave", "fileSaveAs"}) file->addAction(FindAction(a));
  file->addSeparator();
  file->addAction(FindAction("filePrint"));
  file->addSeparator();
  recentMenu_ = file->addMenu(tr("Recent &Files"));
  recentMenu_->setObjectName(QStringLiteral("menuRecentFiles"));
  file->addSeparator();
  file->addAction(FindAction("fileExit"));
  // Runs after recentMenu_ is set; before that it returns without doing anything.
  RefreshRecentMenu();

  QMenu* edit = menuBar()->addMenu(tr("&Edit"));
  for (const char* a : {"editUndo", "editCut", "editCopy", "editPaste"}) edit->addAction(FindAction(a));
  edit->addSeparator();
  edit->addAction(FindAction("editComponentCopy"));

  QMenu* view = menuBar()->addMenu(tr("&View"));
  view->setObjectName(QStringLiteral("menuView"));

  QMenu* components = menuBar()->addMenu(tr("Components"));
  components->setObjectName(QStringLiteral("menuComponents"));
  for (const char* a : {"componentField", "componentTemplate", "componentFieldGroup", "componentCondition",
                        "componentMessage", "componentDescriptionTables", "componentToken"})
    components->addAction(FindAction(a));
  components->addSeparator();
  components->addAction(FindAction("componentCommunications"));
  components->addAction(FindAction("tcpIpConfig"));

  QMenu* tools = menuBar()->addMenu(tr("&Tools"));
  for (const char* a : {"communicate", "auditExplorer", "validateDocument", "openScript"})
    tools->addAction(FindAction(a));

  QMenu* window = menuBar()->addMenu(tr("&Window"));
  for (const char* a : {"windowCascade", "windowTile", "windowNext", "windowPrevious"})
    window->addAction(FindAction(a));

  QMenu* help = menuBar()->addMenu(tr("&Help"));
  help->addAction(FindAction("helpTopics"));
  help->addAction(FindAction("contextHelp"));
  help->addSeparator();
  help->addAction(FindAction("helpAbout"));
}

void CMainFrame::BuildToolBars() {
  mainToolBar_ = addToolBar(tr("Standard"));
  mainToolBar_->setObjectName(QStringLiteral("mainToolBar"));
  // The null entries mark separators.
  static constexpr const char* kButtons[] = {"fileNew",   "fileOpen",    "fileSave",   nullptr,      "editCut",
                                             "editCopy",  "editPaste",   nullptr,      "filePrint",  "helpAbout",
                                             "contextHelp", nullptr,     "bitmapHelp", "pinEncryptionHelp"};
  for (const char* a : kButtons) {
    if (!a) mainToolBar_->addSeparator();
    else mainToolBar_->addAction(FindAction(a));
  }
  auditToolBar_ = addToolBar(tr("Audit Explorer"));
  auditToolBar_->setObjectName(QStringLiteral("auditToolBar"));
  for (const auto& c : kAuditCommands) auditToolBar_->addAction(FindAction(QString::fromLatin1(c.name)));
  // The View menu is found by the object name BuildMenus gave it; without it, the toggle actions
  // are just not added.
  if (QMenu* view = menuBar()->findChild<QMenu*>(QStringLiteral("menuView"))) {
    view->addAction(mainToolBar_->toggleViewAction());
    view->addAction(auditToolBar_->toggleViewAction());
  }
}

void CMainFrame::BuildStatusBar() {
  statusBar()->showMessage(tr("Ready"));
  for (const char* pane : {"CAP", "NUM", "SCRL"}) {
    auto* l = new QLabel(QString::fromLatin1(pane), this);
    l->setObjectName(QStringLiteral("statusPane%1").arg(QString::fromLatin1(pane)));
    // The panes are shown disabled and kept in statusPanes_.
    l->setEnabled(false);
    statusBar()->addPermanentWidget(l);
    statusPanes_.push_back(l);
  }
}

void CMainFrame::BuildScriptBar() {
  // The controls are always enabled; the active communication view handles
  // them (the scripting part of the workbench connects them).
  scriptBar_ = new QToolBar(tr("Script"), this);
  scriptBar_->setObjectName(QStringLiteral("scriptBar"));
  auto* useIe = new QCheckBox(tr("Use IE"), scriptBar_);
  useIe->setObjectName(QStringLiteral("scriptUseIe"));
  auto* run = new QPushButton(tr("Run Script"), scriptBar_);
  run->setObjectName(QStringLiteral("scriptRun"));
  run->setCheckable(true);
  auto* execute = new QPushButton(tr("Execute ->"), scriptBar_);
  execute->setObjectName(QStringLiteral("scriptExecute"));
  auto* command = new ScriptCommandBox(scriptBar_);
  command->setObjectName(QStringLiteral("scriptCommand"));
  command->setEditable(true);
  command->setMinimumContentsLength(40);
  auto* breakPoint = new QCheckBox(tr("Break Point"), scriptBar_);
  breakPoint->setObjectName(QStringLiteral("scriptBreakPoint"));
  // The initializer_list is spelled out because the widgets have different types and a braced list
  // of them could not be deduced.
  for (QWidget* w : std::initializer_list<QWidget*>{useIe, run, execute, command, breakPoint}) scriptBar_->addWidget(w);
  addToolBar(Qt::BottomToolBarArea, scriptBar_);
  if (QMenu* view = menuBar()->findChild<QMenu*>(QStringLiteral("menuView"))) {
    view->addAction(scriptBar_->toggleViewAction());
    QAction* status = view->addAction(tr("&Status Bar"));
    status->setObjectName(QStringLiteral("viewStatusBar"));
    status->setCheckable(true);
    status->setChecked(true);
    // Unchecking the entry hides the status bar; checking it shows the bar again.
    connect(status, &QAction::toggled, statusBar(), &QWidget::setVisible);
  }
}

QAction* CMainFrame::FindAction(const QString& objectName) const {
  // Only actions parented directly to the frame are found, which excludes anything created inside
  // child windows.
  return findChild<QAction*>(objectName, Qt::FindDirectChildrenOnly);
}

WorkbenchDocument* CMainFrame::activeDocument() const {
  // activeSubWindow gives null while the main window itself is inactive, for example while a
  // dialog has focus; currentSubWindow still names the last active child then.
  auto* w = dynamic_cast<DocumentWindow*>(mdi_->activeSubWindow());
  if (!w && !mdi_->subWindowList().isEmpty())
    w = dynamic_cast<DocumentWindow*>(mdi_->currentSubWindow());
  return w ? &w->document() : nullptr;
}

WorkbenchDocument* CMainFrame::documentOf(const QWidget* view) const {
  for (QMdiSubWindow* w : mdi_->subWindowList()) {
    auto* dw = dynamic_cast<DocumentWindow*>(w);
    // A view counts as belonging to a child if it is that child window or lies inside it.
    if (dw && view && (w == view || w->isAncestorOf(view))) return &dw->document();
  }
  return nullptr;
}

QMdiSubWindow* CMainFrame::AddChildWindow(WorkbenchDocument& d) {
  auto* w = new DocumentWindow(d, [this](DocumentWindow& window, QCloseEvent* e) {
    ChildWindowClosing(window.document(), window, e);
  });
  // Without a factory, or when it returns null, the window shows only the document's title.
  QWidget* view = services_.communicationView ? services_.communicationView(d, w) : nullptr;
  if (!view) {
    view = new QWidget(w);
    auto* layout = new QVBoxLayout(view);
    layout->addWidget(new QLabel(Q(d.Title()), view));
  }
  w->setWidget(view);
  // Only communication views are attached to the script commands.
  if (auto* session = qobject_cast<CComView*>(view)) scriptCommands_->AttachView(*session);
  w->setWindowTitle(Q(d.Title()) + QStringLiteral(":Communicate"));
  // Every window added raises the count that ChildWindowClosing lowers; the last window of a
  // document is the one that asks to save.
  ++d.windows;
  mdi_->addSubWindow(w);
  w->show();
  mdi_->setActiveSubWindow(w);
  // The new window is active now, so the document commands become enabled.
  UpdateCommands();
  return w;
}

WorkbenchDocument& CMainFrame::NewDocument() {
  documents_.push_back(std::make_unique<WorkbenchDocument>());
  WorkbenchDocument& d = *documents_.back();
  AddChildWindow(d);
  return d;
}

Status CMainFrame::OpenDocument(const std::string& path) {
  // A document that is open already gets its window activated.
  const std::filesystem::path wanted = std::filesystem::absolute(path).lexically_normal();
  for (const auto& d : documents_) {
    if (d->doc.PathName().empty() || std::filesystem::absolute(d->doc.PathName()).lexically_normal() != wanted)
      continue;
    for (QMdiSubWindow* w : mdi_->subWindowList()) {
      auto* dw = dynamic_cast<DocumentWindow*>(w);
      // Every window of that document is activated in turn, so the last one in the list ends up
      // active.
      if (dw && &dw->document() == d.get()) mdi_->setActiveSubWindow(w);
    }
    return Status::Ok();
  }
  auto d = std::make_unique<WorkbenchDocument>();
  // Loaded into a new document first, so a failed load leaves documents_ and the windows
  // unchanged.
  Status loaded = d->doc.Load(path, *services_.notifier);
  if (!loaded) {
    services_.notifier->Message(loaded.text(), Notifier::Kind::Error);
    // Only a file that could not be opened is dropped from the recent list; other load errors keep
    // it there.
    if (loaded.CodeAs<DocError>() == DocError::OpenFailed) recent_.Remove(path), RefreshRecentMenu();
    return loaded;
  }
  documents_.push_back(std::move(d));
  AddChildWindow(*documents_.back());
  RememberRecent(path);
  return Status::Ok();
}

bool CMainFrame::OpenCommunicationWindow() {
  WorkbenchDocument* d = activeDocument();
  if (!d) return false;
  AddChildWindow(*d);
  return true;
}

QMdiSubWindow* CMainFrame::OpenComponentEditor(std::string_view action) {
  WorkbenchDocument* d = activeDocument();
  const auto editors = ComponentEditors();
  const auto entry = std::find_if(editors.begin(), editors.end(), [action](const auto& e) { return e.action == action; });
  // Null with no active document, an unknown action, or a catalog entry that has no editor
  // factory.
  if (!d || entry == editors.end() || !entry->make) return nullptr;
  auto* w = new DocumentWindow(*d, [this](DocumentWindow& window, QCloseEvent* e) {
    auto* view = qobject_cast<ComponentEditorView*>(window.widget());
    // The editor can veto the close first, for example to keep unapplied changes; only then does
    // the usual window count and save offer apply.
    if (view && !view->CanClose()) {
      e->ignore();
      return;
    }
    ChildWindowClosing(window.document(), window, e);
  });
  w->setWidget(entry->make(*d, *services_.notifier, w));
  w->setWindowTitle(Q(d->Title()) + QStringLiteral(":") + Q(entry->caption));
  ++d->windows;
  mdi_->addSubWindow(w);
  w->show();
  mdi_->setActiveSubWindow(w);
  UpdateCommands();
  return w;
}

void CMainFrame::OpenTcpIpConfig() {
  if (!services_.userSettings) return;
  TcpIpConfigDialog dialog(*services_.userSettings, *services_.notifier, this);
  // The callback runs only when the dialog was accepted, so cancelling leaves the sessions'
  // settings unchanged.
  if (dialog.exec() == QDialog::Accepted && services_.tcpIpConfigChanged) services_.tcpIpConfigChanged();
}

void CMainFrame::OpenDocumentIpSettings() {
  WorkbenchDocument* d = activeDocument();
  if (!d) return;
  DocumentIpSettingsDialog dialog(d->doc, *services_.notifier, this);
  dialog.exec();
}

void CMainFrame::OpenPinEncryptionHelp() {
  // When UseDeviceKeyDialog answers true for MachineKeyf(), only the notice is shown and the
  // encryption dialog is not opened.
  if (UseDeviceKeyDialog(MachineKeyf())) {
    services_.notifier->Message(kDeviceKeyScreenMissingText, Notifier::Kind::Information);
    return;
  }
  // "DESDATA" is only read; without a per-user store the samples apply.
  const MemoryDesDataSettings none;
  std::optional<QSettingsDesData> stored;
  if (services_.userSettings) stored.emplace(*services_.userSettings);
  // Both settings objects outlive the modal exec below, so the dialog may keep a reference to
  // either.
  DesEncryptionDialog dialog(stored ? static_cast<const DesDataSettings&>(*stored) : none, *services_.notifier, this);
  dialog.exec();
}

bool CMainFrame::SaveDocument(WorkbenchDocument& d, bool askForName) {
  std::filesystem::path path = d.doc.PathName();
  // Save As, or a document with no path yet, asks for a name; cancelling the dialog returns false,
  // which OfferToSave turns into a cancelled close.
  if (askForName || path.empty()) {
    const QString chosen =
        QFileDialog::getSaveFileName(this, tr("Save As"), Q(path.string()), tr("Tarvo Files (*.Tarvo)"));
    if (chosen.isEmpty()) return false;
    path = chosen.toStdString();
  }
  Status saved = d.doc.Save(path);
  if (!saved) {
    services_.notifier->Message(saved.text(), Notifier::Kind::Error);
    return false;
  }
  RememberRecent(path.string());
  // Only windows whose title ends in ":Communicate" are retitled with the new name; component
  // editor titles are left as they were.
  for (QMdiSubWindow* w : mdi_->subWindowList()) {
    auto* dw = dynamic_cast<DocumentWindow*>(w);
    if (dw && &dw->document() == &d && w->windowTitle().endsWith(QStringLiteral(":Communicate")))
      w->setWindowTitle(Q(d.Title()) + QStringLiteral(":Communicate"));
  }
  return true;
}

bool CMainFrame::OfferToSave(WorkbenchDocument& d) {
  if (!d.doc.IsModified()) return true;
  const std::string question = "Save changes to " + d.Title() + "?";
  // Yes saves, and a failed or cancelled save stops the close; Cancel stops it; any other answer
  // closes without saving.
  switch (services_.notifier->Ask(question)) {
    case Notifier::Answer::Yes: return SaveDocument(d, false);
    case Notifier::Answer::Cancel: return false;
    default: return true;
  }
}

void CMainFrame::ChildWindowClosing(WorkbenchDocument& d, QMdiSubWindow& window, QCloseEvent* event) {
  // Only the document's last window asks to save; closing one of several just lowers the count.
  if (d.windows == 1 && !OfferToSave(d)) {
    event->ignore();
    return;
  }
  event->accept();
  // The count drops only for a close that was accepted.
  if (--d.windows > 0) return;
  // The last window of the document is going: the document goes once the
  // window and its communication session are gone (they refer to it).
  WorkbenchDocument* gone = &d;
  // The window is destroyed after this handler returns, because of WA_DeleteOnClose; the document
  // is then erased by identity, and commands are updated once it is gone.
  connect(&window, &QObject::destroyed, this, [this, gone] {
    std::erase_if(documents_, [gone](const auto& p) { return p.get() == gone; });
    UpdateCommands();
  });
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  for (const auto& d : documents_) {
    if (!OfferToSave(*d)) {
      event->ignore();
      return;
    }
  }
  // Everything that needed saving is saved (or the user said no).
  for (const auto& d : documents_) d->doc.SetModified(false);
  mdi_->closeAllSubWindows();
  event->accept();
}

void CMainFrame::RememberRecent(const std::string& path) {
  recent_.Add(path);
  // Without a per-user store the list lives only for this run.
  if (services_.userSettings) recent_.Save(*services_.userSettings);
  RefreshRecentMenu();
}

void CMainFrame::RefreshRecentMenu() {
  if (!recentMenu_) return;
  recentMenu_->clear();
  int n = 0;
  for (const auto& p : recent_.paths()) {
    // Entries read "&1 path", "&2 path" and so on, giving each a mnemonic; p is captured by value,
    // so the action keeps its path when recent_ changes later.
    QAction* a = recentMenu_->addAction(QStringLiteral("&%1 %2").arg(++n).arg(Q(p)));
    connect(a, &QAction::triggered, this, [this, p] { (void)OpenDocument(p); });
  }
  // An empty list leaves the submenu disabled.
  recentMenu_->setEnabled(n > 0);
}

void CMainFrame::UpdateCommands() {
  const bool haveDocument = activeDocument() != nullptr;
  // These commands need an active document; Component Copy below needs only some open document.
  for (const char* a : {"fileClose", "fileSave", "fileSaveAs", "communicate", "componentCommunications",
                        "validateDocument", "openScript"})
    if (QAction* act = FindAction(a)) act->setEnabled(haveDocument);
  if (QAction* act = FindAction("editComponentCopy")) act->setEnabled(!documents_.empty());
  for (const ComponentEditorEntry& e : ComponentEditors())
    if (QAction* act = FindAction(Q(e.action))) act->setEnabled(haveDocument && e.make);
}

QString CMainFrame::AboutText() const {
  return QStringLiteral("Tarvo\n%1\nOpenSSL: %2\n\n%3")
      .arg(Q(services_.buildText), QStringLiteral(OPENSSL_VERSION_TEXT), QString::fromLatin1(kOpenSslNotice));
}

void CMainFrame::ShowAbout() { QMessageBox::about(this, tr("About Tarvo"), AboutText()); }

void CMainFrame::OpenManual() {
  const QString path = Q(services_.manual.string());
  // An empty path, a missing file or a failed openUrl all end in the same warning.
  if (services_.manual.empty() || !std::filesystem::exists(services_.manual) ||
      !QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
    services_.notifier->Message("Unable to open the help file " + services_.manual.string(),
                                Notifier::Kind::Warning);
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
  // Only drags that carry URLs are accepted; anything else is refused here.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

int CMainFrame::OpenDroppedFiles(const QMimeData& data) {
  int opened = 0;
  for (const QUrl& url : data.urls())
    if (url.isLocalFile() && OpenDocument(url.toLocalFile().toStdString())) ++opened;
  return opened;
}

void CMainFrame::dropEvent(QDropEvent* event) {
  (void)OpenDroppedFiles(*event->mimeData());
  // The drop is accepted even when nothing opened.
  event->acceptProposedAction();
}

}  // namespace tarvo
