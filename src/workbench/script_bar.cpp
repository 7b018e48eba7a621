/*
 * Turns the script bar's controller and the workbench's scripts into Qt widgets, and wires the
 * main window's script bar to the active session window. ScriptBar builds a ScriptBarController
 * over a ScriptBarHost (dialogs, desktop, processes) and a vbs::Host (MsgBox, InputBox), using the
 * dialog hosts here when none is given. It then finds the bar's controls by object name and routes
 * their clicks to the controller for the active CComView. Each window's script state comes back
 * through runningChanged into Sync, which sets the Run Script button. A script's own calls on its
 * window go through SessionWindowScriptUi, which does nothing once that window is gone.
 */
#include "workbench/script_bar.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStringList>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include <array>
#include <utility>

#include "model/notifier.h"
#include "workbench/com_view.h"
#include "workbench/main_window.h"

namespace tarvo {
namespace {

// Script texts, titles and prompts are converted as Latin-1, one byte per character, while file
// names below go through the local encoding.
QString Q(std::string_view s) { return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())); }
std::string S(const QString& s) { return s.toLatin1().toStdString(); }
// File names go through the local encoding, as the file system has them.
QString PathQ(const std::string& s) { return QString::fromLocal8Bit(s.data(), static_cast<qsizetype>(s.size())); }
std::string PathS(const QString& s) { return s.toLocal8Bit().toStdString(); }

// Builds one file dialog filter entry as the text followed by the pattern in parentheses:
// Filter("*.pdf ", "*.pdf") gives "*.pdf (*.pdf)".
QString Filter(std::string_view text, std::string_view pattern) {
  return Q(text) + QStringLiteral("(") + Q(pattern) + QStringLiteral(")");
}

// MsgBox's button sets (the low four bits), its icons and the values it
// returns for each button.
constexpr std::array<QMessageBox::StandardButtons, 6> kMsgBoxButtons = {
    QMessageBox::Ok,
    QMessageBox::Ok | QMessageBox::Cancel,
    QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore,
    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
    QMessageBox::Yes | QMessageBox::No,
    QMessageBox::Retry | QMessageBox::Cancel,
};
// Matched against bits 4 to 6 of the MsgBox argument; a value with none of these codes leaves the
// box without an icon.
constexpr std::pair<int, QMessageBox::Icon> kMsgBoxIcons[] = {
    {16, QMessageBox::Critical}, {32, QMessageBox::Question}, {48, QMessageBox::Warning}, {64, QMessageBox::Information}};
// The numbers a script gets back for the pressed button, one for each standard button the sets
// above can show.
constexpr std::pair<QMessageBox::StandardButton, int> kMsgBoxResults[] = {
    {QMessageBox::Ok, 1},    {QMessageBox::Cancel, 2}, {QMessageBox::Abort, 3}, {QMessageBox::Retry, 4},
    {QMessageBox::Ignore, 5}, {QMessageBox::Yes, 6},   {QMessageBox::No, 7}};
// The order the buttons of a set are counted in for the default button.
constexpr QMessageBox::StandardButton kButtonOrder[] = {QMessageBox::Ok,  QMessageBox::Yes,    QMessageBox::No,
                                                        QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Ignore,
                                                        QMessageBox::Cancel};

// Carries out a script's requests on its session window through a QPointer, so each call does
// nothing, or returns empty or false, once the window has been destroyed.
class SessionWindowScriptUi final : public scripting::ScriptUi {
 public:
  explicit SessionWindowScriptUi(CComView& view) : view_(&view) {}

  // Returns the chosen path in the local encoding, or an empty string when the user cancels or the
  // window is gone; the filters are always those of ScriptFileDialogFilters.
  std::string ShowFileDialog(const std::string& title, const std::string& dir) override {
    if (!view_) return {};
    const QPointer<CComView> view = view_;
    const QString chosen =
        QFileDialog::getOpenFileName(view, Q(title), PathQ(dir), ScriptFileDialogFilters().join(QStringLiteral(";;")));
    return PathS(chosen);
  }
  // False when the window is gone, else whatever the view's ShowMessageDetail reports for the tag.
  bool DisplayMsg(int tag) override { return view_ && view_->ShowMessageDetail(tag, true); }
  void SetWindowTitle(const std::string& title) override {
    if (view_) view_->SetScriptTitle(Q(title));
  }
  void SetFocus() override {
    if (view_) view_->BringToFront();
  }
  void Show(const std::string& text) override {
    // Text the script shows goes to the view's notifier as a warning; with no notifier it is
    // dropped.
    if (view_ && view_->notifier()) view_->notifier()->Message(text, Notifier::Kind::Warning);
  }

 private:
  QPointer<CComView> view_;
};

}  // namespace

QStringList ScriptFileDialogFilters() {
  // Two entries: the PDF filter first, then all files.
  return {Filter("*.pdf ", "*.pdf"), Filter(ScriptBarTexts::kAllFilesText, ScriptBarTexts::kAllFilesPattern)};
}

std::unique_ptr<scripting::ScriptUi> MakeSessionScriptUi(CComView& view) {
  return std::make_unique<SessionWindowScriptUi>(view);
}

// ---- "Script File" ------------------------------------------------------------------

ScriptFileDialog::ScriptFileDialog(const std::string& name, bool html, QWidget* parent)
    : QDialog(parent), html_(html) {
  // The object names make the dialog and its controls findable by name with findChild.
  setObjectName(QStringLiteral("scriptFileDialog"));
  setWindowTitle(Q(ScriptBarTexts::kDialogTitle));
  auto* label = new QLabel(Q(ScriptBarTexts::kNameLabel), this);
  name_ = new QLineEdit(PathQ(name), this);
  name_->setObjectName(QStringLiteral("scriptFileName"));
  name_->setMinimumWidth(360);
  // With the field as buddy, the label's mnemonic moves the focus to the name field.
  label->setBuddy(name_);
  auto* ok = new QPushButton(Q(ScriptBarTexts::kOk), this);
  ok->setObjectName(QStringLiteral("scriptFileOk"));
  // Default button: Enter in the name field accepts the dialog.
  ok->setDefault(true);
  auto* browse = new QPushButton(Q(ScriptBarTexts::kBrowse), this);
  browse->setObjectName(QStringLiteral("scriptFileBrowse"));
  auto* cancel = new QPushButton(Q(ScriptBarTexts::kCancel), this);
  cancel->setObjectName(QStringLiteral("scriptFileCancel"));
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(browse, &QPushButton::clicked, this, &ScriptFileDialog::Browse);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* fields = new QVBoxLayout;
  fields->addWidget(label);
  fields->addWidget(name_);
  fields->addStretch();
  auto* buttons = new QVBoxLayout;
  for (QPushButton* b : {ok, browse, cancel}) buttons->addWidget(b);
  buttons->addStretch();
  auto* layout = new QHBoxLayout(this);
  // Stretch factor 1: the name column takes the extra width, the button column keeps its size.
  layout->addLayout(fields, 1);
  layout->addLayout(buttons);
}

std::string ScriptFileDialog::name() const { return PathS(name_->text()); }

QStringList ScriptFileDialog::filters() const {
  // HTML mode offers the HTML filter first, otherwise the script filter; the all-files entry is
  // always second.
  return {html_ ? Q(ScriptBarTexts::kHtmlFilter) : Q(ScriptBarTexts::kScriptFilter),
          Filter(ScriptBarTexts::kAllFilesText, ScriptBarTexts::kAllFilesPattern)};
}

void ScriptFileDialog::Browse() {
  // In the folder of the name as it stands.
  const QString folder = QFileInfo(name_->text()).absolutePath();
  const QString chosen =
      QFileDialog::getOpenFileName(this, Q(ScriptBarTexts::kDialogTitle), folder, filters().join(QStringLiteral(";;")));
  // A cancelled chooser returns an empty string and leaves the typed name as it is; a chosen path
  // is shown with native separators.
  if (!chosen.isEmpty()) name_->setText(QDir::toNativeSeparators(chosen));
}

// ---- The controller's screen -----------------------------------------------------

void DialogScriptBarHost::Show(std::string_view text) { notifier_.Message(text, Notifier::Kind::Warning); }

bool DialogScriptBarHost::AskYesNo(std::string_view text) {
  // True only when Yes is pressed.
  return QMessageBox::question(parent_, QStringLiteral("Tarvo"), Q(text), QMessageBox::Yes | QMessageBox::No) ==
         QMessageBox::Yes;
}

std::optional<std::string> DialogScriptBarHost::AskScriptFile(const std::string& name, bool html) {
  ScriptFileDialog dialog(name, html, parent_);
  // Runs the dialog modally; nullopt on Cancel, else the typed name, which may be empty.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.name();
}

bool DialogScriptBarHost::OpenWithDesktop(const std::string& path) {
  // The path is made absolute first, so a relative name resolves against the working directory;
  // false when the desktop finds no program for it.
  return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(PathQ(path)).absoluteFilePath()));
}

bool DialogScriptBarHost::StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                                       const std::string& directory) {
  QStringList args;
  for (const std::string& a : arguments) args << PathQ(a);
  // Detached: the program outlives the workbench and nothing waits for it; program, arguments and
  // folder go through the local encoding.
  return QProcess::startDetached(PathQ(program), args, PathQ(directory));
}

// An unset variable gives an empty string.
std::string DialogScriptBarHost::Environment(const char* name) { return qgetenv(name).toStdString(); }

// ---- MsgBox and InputBox ------------------------------------------------------------

int DialogScriptHost::MsgBox(const std::string& prompt, int buttons, const std::string& title) {
  // The low four bits pick the button set: 3 gives Yes, No and Cancel, and 6 to 15 fall back to Ok
  // alone.
  const auto set = static_cast<std::size_t>(buttons & 0xF);
  QMessageBox box(parent_);
  // An empty title shows as "Tarvo".
  box.setWindowTitle(title.empty() ? QStringLiteral("Tarvo") : Q(title));
  box.setText(Q(prompt));
  box.setStandardButtons(set < kMsgBoxButtons.size() ? kMsgBoxButtons[set] : kMsgBoxButtons[0]);
  for (const auto& [code, icon] : kMsgBoxIcons)
    if ((buttons & 0x70) == code) box.setIcon(icon);
  // vbDefaultButton2..4: the second to fourth button of the set.
  const int wantedDefault = (buttons >> 8) & 0x3;
  // Counts the set's buttons in kButtonOrder and makes the one at wantedDefault the default: with
  // 0x103 the set is Yes, No, Cancel and wantedDefault is 1, so Yes is 0 and No becomes the
  // default. A position past the last button leaves Qt's own default.
  int n = 0;
  for (QMessageBox::StandardButton b : kButtonOrder) {
    if (!box.standardButtons().testFlag(b)) continue;
    if (n++ == wantedDefault) box.setDefaultButton(b);
  }
  // exec returns the pressed standard button as an int, which the table maps to the script's
  // value.
  const auto pressed = static_cast<QMessageBox::StandardButton>(box.exec());
  for (const auto& [button, value] : kMsgBoxResults)
    if (pressed == button) return value;
  // Closed without a button: Cancel where there is one, else the only one.
  return box.standardButtons().testFlag(QMessageBox::Cancel) ? 2 : 1;
}

std::optional<std::string> DialogScriptHost::InputBox(const std::string& prompt, const std::string& title,
                                                      const std::string& defaultText) {
  bool ok = false;
  const QString text = QInputDialog::getText(parent_, title.empty() ? QStringLiteral("Tarvo") : Q(title), Q(prompt),
                                             QLineEdit::Normal, Q(defaultText), &ok);
  if (!ok) return std::nullopt;
  return S(text);
}

// ---- The bar --------------------------------------------------------------------------

void ScriptCommandBox::showPopup() {
  // Lets the owner refresh the items before the list opens.
  if (beforePopup) beforePopup();
  QComboBox::showPopup();
}

// Null hosts are replaced by owned dialog hosts that live as long as the bar; the broadcaster is
// asked of the frame at each start rather than taken once.
ScriptBar::ScriptBar(CMainFrame& frame, ScriptBarHost* host, vbs::Host* scriptHost) : QObject(&frame), frame_(frame) {
  if (!host) {
    ownHost_ = std::make_unique<DialogScriptBarHost>(frame.notifier(), &frame);
    host = ownHost_.get();
  }
  if (!scriptHost) {
    ownScriptHost_ = std::make_unique<DialogScriptHost>(&frame);
    scriptHost = ownScriptHost_.get();
  }
  ScriptBarServices services;
  services.host = host;
  services.scriptHost = scriptHost;
  services.runtimeParams = frame.runtimeParams().ScriptParams;
  services.buildText = frame.buildText();
  services.broadcaster = [&frame] { return frame.Broadcaster(); };
  controller_ = std::make_unique<ScriptBarController>(std::move(services));

  QToolBar* bar = frame.scriptBar();
  // The controls are looked up by object name on the frame's script bar and used without a null
  // check, so the bar must hold all five before this runs.
  run_ = bar->findChild<QPushButton*>(QStringLiteral("scriptRun"));
  command_ = bar->findChild<ScriptCommandBox*>(QStringLiteral("scriptCommand"));
  auto* useIe = bar->findChild<QCheckBox*>(QStringLiteral("scriptUseIe"));
  auto* breakPoint = bar->findChild<QCheckBox*>(QStringLiteral("scriptBreakPoint"));
  auto* execute = bar->findChild<QPushButton*>(QStringLiteral("scriptExecute"));
  // The controller starts with the checkbox's current state; later toggles keep the two in step.
  controller_->SetUseHtml(useIe->isChecked());
  connect(useIe, &QCheckBox::toggled, this, [this](bool on) { controller_->SetUseHtml(on); });
  connect(breakPoint, &QCheckBox::toggled, this, [this](bool on) { controller_->SetBreakPoint(on); });
  connect(run_, &QPushButton::clicked, this, &ScriptBar::RunScriptClicked);
  connect(execute, &QPushButton::clicked, this, &ScriptBar::ExecuteClicked);
  // NoInsert: Enter does not add the text by itself; the list is rebuilt from the controller's
  // history.
  command_->setInsertPolicy(QComboBox::NoInsert);
  connect(command_->lineEdit(), &QLineEdit::returnPressed, this, &ScriptBar::ExecuteClicked);
  command_->beforePopup = [this] { RefreshHistory(); };
  // Each change of the active subwindow updates the Run Script button.
  connect(frame.mdiArea(), &QMdiArea::subWindowActivated, this, &ScriptBar::Sync);
  Sync();
}

ScriptBar::~ScriptBar() = default;

CComView* ScriptBar::activeView() const {
  QMdiSubWindow* w = frame_.mdiArea()->activeSubWindow();
  // With no active subwindow, for instance while another window has focus, the current one still
  // counts.
  if (!w) w = frame_.mdiArea()->currentSubWindow();
  // Null for subwindows that hold anything but a CComView.
  return w ? qobject_cast<CComView*>(w->widget()) : nullptr;
}

void ScriptBar::AttachView(CComView& view) {
  // The Run Script button follows every start and stop of this window's script.
  connect(&view.script(), &SessionScript::runningChanged, this, &ScriptBar::Sync);
  const QPointer<CComView> guard(&view);
  // The guard makes the request a no-op once the view is destroyed; a script already running is
  // left alone rather than stopped.
  connect(&view, &CComView::runScriptRequested, this, [this, guard] {
    if (guard && !guard->script().running()) StartFor(*guard, false);
  });
}

void ScriptBar::StartFor(CComView& view, bool toggle) {
  // A view without a workbench document starts nothing.
  WorkbenchDocument* document = frame_.documentOf(&view);
  if (!document) return;
  ScriptStartRequest request;
  request.documentPath = document->doc.PathName();
  // Points at the document's script file name, which the controller fills in and keeps for the
  // next start.
  request.scriptFile = &document->scriptFile;
  // Only a -RS start with a script name skips the Script File dialog; runScript with an empty
  // scriptName still asks.
  request.skipDialog = view.start().runScript && !view.start().scriptName.empty();
  // toggle stops a running script, as the Run Script button does; otherwise a start is tried only
  // when none runs. The outcome is not needed, since Sync reads the state.
  if (toggle) (void)controller_->RunScript(view.script(), request);
  else (void)controller_->StartScript(view.script(), request);
  Sync();
}

void ScriptBar::RunScriptClicked() {
  if (CComView* view = activeView()) StartFor(*view, true);
  // Runs even with no active view, so a click that flipped the button without starting anything is
  // undone.
  Sync();
}

void ScriptBar::ExecuteClicked() {
  CComView* view = activeView();
  // The text goes into the history even with no active view; it reaches only a running script.
  controller_->Execute(S(command_->currentText()), view ? &view->script() : nullptr);
  RefreshHistory();
  // After the rebuild the box shows the first history item.
  if (command_->count() > 0) command_->setCurrentIndex(0);
}

void ScriptBar::OpenScript() {
  if (WorkbenchDocument* document = frame_.activeDocument())
    (void)controller_->OpenScript(document->doc.PathName());
}

void ScriptBar::RefreshHistory() {
  // Kept because clear() below would drop the typed text.
  const QString text = command_->currentText();
  QStringList items;
  for (const std::string& entry : controller_->history()) items << Q(entry);
  QStringList shown;
  for (int i = 0; i < command_->count(); ++i) shown << command_->itemText(i);
  // An unchanged list is left untouched, so neither the items nor the edit text are disturbed.
  if (shown == items) return;
  command_->clear();
  command_->addItems(items);
  command_->setEditText(text);
}

void ScriptBar::Sync() {
  CComView* view = activeView();
  // Blocks the button's signals, so setting its state here emits none of them.
  const QSignalBlocker block(run_);
  run_->setChecked(view && view->script().running());
}

}  // namespace tarvo
