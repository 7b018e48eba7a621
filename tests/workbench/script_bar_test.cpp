// The script bar on the offscreen platform: "Run Script" follows the active
// session window and starts and stops its script, closing a session window
// stops its script while the session is still there, -RS with -SN starts
// without asking, "Execute ->" reaches the script, a script's title and
// focus requests reach its window, and the "Script File" dialog, its chooser
// and the scripts' MsgBox as a person sees them.
#include "workbench/script_bar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDBusConnection>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <fstream>

#include "comms/broadcaster.h"
#include "comms/comm_session.h"
#include "comms/session_log.h"
#include "comms/session_registry.h"
#include "model/notifier.h"
#include "workbench/com_view.h"
#include "workbench/main_window.h"
#include "workbench/script_test_support.h"
#include "workbench/widget_app.h"

namespace tarvo {
namespace {

// Bar host with no dialogs. It records what is shown, offered and opened. Yes/no is always yes,
// and the offered script name is accepted as it is, so clicking "Run Script" starts at once.
// StartProgram always fails and Environment is empty.
struct FakeBarHost final : ScriptBarHost {
  void Show(std::string_view text) override { shown.emplace_back(text); }
  bool AskYesNo(std::string_view) override { return true; }
  std::optional<std::string> AskScriptFile(const std::string& name, bool) override {
    offered.push_back(name);
    // Returning the proposed name unchanged lets a test compare host.offered with the path the bar
    // derived from the document.
    return name;
  }
  bool OpenWithDesktop(const std::string& path) override {
    opened.push_back(path);
    return true;
  }
  bool StartProgram(const std::string&, const std::vector<std::string>&, const std::string&) override { return false; }
  std::string Environment(const char*) override { return {}; }
  std::vector<std::string> shown, offered, opened;
};

using testing::RecordingScriptHost;
// Its MsgBox texts, "started" and "stopped True", are what the tests compare in scriptHost.boxes.
constexpr const char* kScript = testing::kStartStopScript;

// SetUp copies this file into the temporary directory, so no test writes to the example itself.
std::string Example() { return std::string(TARVO_SOURCE_DIR) + "/examples/iso8583_base24.tarvo"; }

// Runs `answer` on the next visible window of type W as soon as it is up.
template <typename W = QWidget>
void WhenModal(std::function<void(QWidget*)> answer) {
  // The timer has no parent and deletes itself once it answers. Polling every 20 ms lets it run
  // inside the modal loop that the call under test blocks in.
  auto* timer = new QTimer;
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [timer, answer] {
    QWidget* found = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->isVisible() && top->isModal() && qobject_cast<W*>(top)) found = top;
    if (QWidget* w = found) {
      // It stops before answering, so a later tick cannot answer the same box a second time while
      // the click is handled.
      timer->stop();
      timer->deleteLater();
      answer(w);
    }
  });
  timer->start();
}

// Each test gets a temporary doc.tarvo with doc.SSF beside it. The frame exists only after Make.
class ScriptBarWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::EnsureWidgetApp();
    ASSERT_TRUE(dir.isValid());
    document = dir.filePath("doc.tarvo").toStdString();
    std::filesystem::copy_file(Example(), document);
    // A script named after the document with .SSF is the one the bar offers by default, as the
    // first test's host.offered shows.
    WriteScript(dir.filePath("doc.SSF").toStdString(), kScript);
  }
  void TearDown() override {
    // The frame goes first, and the flush that follows deletes objects it queued with deleteLater
    // while the notifier and hosts still exist.
    frame.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  static void WriteScript(const std::string& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
  }
  // The services point at fixture members, which must outlive the frame. The view factory
  // dereferences frame, so it only works once frame is assigned, when a view is first made.
  void Make(std::vector<std::string> args = {}) {
    views.notifier = &notifier;
    views.registry = &sessions;
    CMainFrame::Services s;
    s.notifier = &notifier;
    s.scriptBarHost = &host;
    s.scriptHost = &scriptHost;
    s.communicationView = [this](WorkbenchDocument& d, QWidget* parent) -> QWidget* {
      return MakeComView(d, *frame, views, parent);
    };
    // A leading argument is put before the test's own, e.g. Make({"-RS", "Y"}) parses {"doc",
    // "-RS", "Y"}.
    args.insert(args.begin(), "doc");
    s.runtime = ParseCommandLine(args).runtime.params;
    // This stays empty unless a test sets makeBroadcaster before calling Make.
    s.makeBroadcaster = makeBroadcaster;
    frame = std::make_unique<CMainFrame>(s);
    frame->resize(1000, 700);
    // The frame is shown so that sub-window activation and clicks behave as on screen.
    frame->show();
  }
  CComView* Active() const {
    QMdiSubWindow* w = frame->mdiArea()->activeSubWindow();
    // This is null when no sub-window is active or the active one does not hold a CComView.
    return w ? qobject_cast<CComView*>(w->widget()) : nullptr;
  }
  QPushButton* Run() const { return frame->scriptBar()->findChild<QPushButton*>("scriptRun"); }
  std::vector<std::string> Log(CComView& v) {
    std::vector<std::string> out;
    for (int i = 0; i < v.session().core().log().size(); ++i) {
      const std::string line = LogLineText(*v.session().core().log().Find(i));
      // A line whose third character is ':' and that is longer than 12 characters loses its first
      // 12 characters, so only the logged text is compared.
      out.push_back(line.size() > 12 && line[2] == ':' ? line.substr(12) : line);
    }
    return out;
  }

  QTemporaryDir dir;
  std::string document;
  RecordingNotifier notifier;
  SessionRegistry sessions;
  ComViewServices views;
  FakeBarHost host;
  RecordingScriptHost scriptHost;
  std::function<std::unique_ptr<CBroadcaster>()> makeBroadcaster;
  std::unique_ptr<CMainFrame> frame;
};

TEST_F(ScriptBarWindow, RunScriptFollowsTheActiveSessionWindow) {
  Make();
  ASSERT_TRUE(frame->OpenDocument(document).ok());
  CComView* first = Active();
  ASSERT_NE(first, nullptr);
  QMdiSubWindow* firstWindow = frame->mdiArea()->activeSubWindow();
  EXPECT_FALSE(Run()->isChecked());

  // The click asks the host for the script file once, with doc.SSF, and the script's global code
  // shows "started".
  QTest::mouseClick(Run(), Qt::LeftButton);
  EXPECT_TRUE(first->script().running());
  EXPECT_TRUE(Run()->isChecked());
  EXPECT_EQ(host.offered, std::vector<std::string>{dir.filePath("doc.SSF").toStdString()});
  EXPECT_EQ(scriptHost.boxes, std::vector<std::string>{"started"});

  // Another window of the document runs nothing: the button follows it.
  frame->FindAction("communicate")->trigger();
  CComView* second = Active();
  ASSERT_NE(second, first);
  EXPECT_FALSE(Run()->isChecked());
  // Going back to the first window checks the button again, so the button shows the active
  // window's script and not the last click.
  frame->mdiArea()->setActiveSubWindow(firstWindow);
  EXPECT_TRUE(Run()->isChecked());

  // The second click stops the script. The stop handler logs "stopping", and Log returning True
  // shows the session was still there.
  QTest::mouseClick(Run(), Qt::LeftButton);
  EXPECT_FALSE(first->script().running());
  EXPECT_FALSE(Run()->isChecked());
  EXPECT_EQ(scriptHost.boxes, (std::vector<std::string>{"started", "stopped True"}));
  EXPECT_EQ(Log(*first), std::vector<std::string>{"stopping"});
}

// Until a script runs the workbench has no broadcast client (it ignores
// notices and the hub does not count it); the first run makes the one
// client of the process, and every script's TarvoComm is on its list while
// the script runs.
TEST_F(ScriptBarWindow, TheFirstScriptRunMakesTheProcesssBroadcastClient) {
  int made = 0;
  // The factory counts its calls, so the test can show a single client is made for the whole
  // process.
  makeBroadcaster = [&made] {
    ++made;
    // No bus here: a client without a hub, which is enough to hold the list.
    return std::make_unique<CBroadcaster>(QDBusConnection(QStringLiteral("no bus")));
  };
  Make();
  ASSERT_TRUE(frame->OpenDocument(document).ok());
  EXPECT_FALSE(frame->hasBroadcaster());
  EXPECT_EQ(made, 0);

  QTest::mouseClick(Run(), Qt::LeftButton);
  ASSERT_TRUE(Active()->script().running());
  ASSERT_TRUE(frame->hasBroadcaster());
  // While the script runs, its TarvoComm is the client's one receiver; stopping takes it off the
  // list.
  EXPECT_EQ(frame->Broadcaster()->receiverCount(), 1U);
  QTest::mouseClick(Run(), Qt::LeftButton);
  EXPECT_EQ(frame->Broadcaster()->receiverCount(), 0U);

  // A second run reuses the existing client, so made stays 1.
  QTest::mouseClick(Run(), Qt::LeftButton);
  EXPECT_TRUE(Active()->script().running());
  EXPECT_EQ(made, 1);
  EXPECT_EQ(frame->Broadcaster()->receiverCount(), 1U);
}

TEST_F(ScriptBarWindow, AStartThatFailsLeavesRunScriptOff) {
  Make();
  // An unsaved document has no file name to derive a script name from, so the host shows
  // kUnnamedDocument and the button stays off.
  frame->NewDocument();  // never saved
  QTest::mouseClick(Run(), Qt::LeftButton);
  EXPECT_FALSE(Run()->isChecked());
  EXPECT_EQ(host.shown, std::vector<std::string>{std::string(ScriptBarTexts::kUnnamedDocument)});
}

TEST_F(ScriptBarWindow, ClosingTheSessionWindowStopsItsScriptWhileTheSessionIsThere) {
  Make();
  ASSERT_TRUE(frame->OpenDocument(document).ok());
  QTest::mouseClick(Run(), Qt::LeftButton);
  ASSERT_TRUE(Active()->script().running());
  // QPointer turns null once the scripter is deleted, which lets the test see its deletion.
  QPointer<scripting::TarvoScripter> scripter = Active()->script().scripter();
  frame->mdiArea()->activeSubWindow()->close();
  // "stopped True" shows that the stop handler's Log call reached a live session while the window
  // closed.
  EXPECT_EQ(scriptHost.boxes, (std::vector<std::string>{"started", "stopped True"}));
  // The scripter is released through deleteLater, so only this flush of deferred deletes removes
  // it.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(scripter.isNull());
  EXPECT_FALSE(Run()->isChecked());
}

TEST_F(ScriptBarWindow, RsWithSnStartsTheNamedScriptWithoutTheDialog) {
  const std::string named = dir.filePath("named.SSF").toStdString();
  // The script shows the runtime parameters, so the box text shows how -SP's words arrive: "free
  // text" becomes "FREE TEXT".
  WriteScript(named, "MsgBox \"named \" & TarvoComm.GetRuntimeParams()\r\n");
  Make({"-RS", "Y", "-SN", named, "-SP", "free", "text"});
  ASSERT_TRUE(frame->OpenDocument(document).ok());
  CComView* view = Active();
  // The start from the command line comes after OpenDocument returns, so the test waits up to four
  // seconds for it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->script().running(); }, 4000));
  // With -SN, AskScriptFile is never called.
  EXPECT_TRUE(host.offered.empty());
  EXPECT_EQ(scriptHost.boxes, std::vector<std::string>{"named FREE TEXT"});
  EXPECT_TRUE(Run()->isChecked());
  EXPECT_EQ(frame->documents().front()->scriptFile, named);
}

TEST_F(ScriptBarWindow, ExecuteHandsTheTextToTheScriptAndKeepsTheHistory) {
  Make();
  ASSERT_TRUE(frame->OpenDocument(document).ok());
  QTest::mouseClick(Run(), Qt::LeftButton);
  // The history keeps each text once: "one" run twice still leaves two entries.
  auto* command = frame->scriptBar()->findChild<QComboBox*>("scriptCommand");
  auto* execute = frame->scriptBar()->findChild<QPushButton*>("scriptExecute");
  command->setEditText("TarvoComm.Log \"one\"");
  QTest::mouseClick(execute, Qt::LeftButton);
  command->setEditText("TarvoComm.Log \"two\"");
  // Keys reach the box, which hands them to its line.
  QTest::keyClick(command, Qt::Key_Return);
  command->setEditText("TarvoComm.Log \"one\"");
  QTest::mouseClick(execute, Qt::LeftButton);
  EXPECT_EQ(Log(*Active()), (std::vector<std::string>{"one", "two", "one"}));
  ASSERT_EQ(command->count(), 2);
  EXPECT_EQ(command->itemText(0), "TarvoComm.Log \"one\"");
  EXPECT_EQ(command->itemText(1), "TarvoComm.Log \"two\"");
}

TEST_F(ScriptBarWindow, AScriptSetsItsWindowsTitleAndBringsItBack) {
  Make();
  ASSERT_TRUE(frame->OpenDocument(document).ok());
  CComView* view = Active();
  QMdiSubWindow* window = frame->mdiArea()->activeSubWindow();
  QTest::mouseClick(Run(), Qt::LeftButton);
  // Passing the view's script runs the command inside that running script, as "Execute ->" would.
  frame->scriptBarCommands().controller().Execute("TarvoComm.SetWindowTitle \"Load test 3\"", &view->script());
  EXPECT_EQ(window->windowTitle(), "Load test 3");
  // The session's own redraws keep it.
  view->ClearLogClicked();
  EXPECT_EQ(window->windowTitle(), "Load test 3");

  frame->FindAction("communicate")->trigger();
  ASSERT_NE(Active(), view);
  // With the frame minimized and another window active, SetFocus must restore the frame and
  // activate the script's own window.
  frame->showMinimized();
  frame->scriptBarCommands().controller().Execute("TarvoComm.SetFocus", &view->script());
  EXPECT_FALSE(frame->isMinimized());
  EXPECT_EQ(frame->mdiArea()->activeSubWindow(), window);
}

TEST_F(ScriptBarWindow, OpenScriptWaitsForADocumentAndOpensItsScript) {
  Make();
  // "openScript" needs an open document. It hands doc.SSF to the desktop through the host.
  EXPECT_FALSE(frame->FindAction("openScript")->isEnabled());
  ASSERT_TRUE(frame->OpenDocument(document).ok());
  ASSERT_TRUE(frame->FindAction("openScript")->isEnabled());
  frame->FindAction("openScript")->trigger();
  EXPECT_EQ(host.opened, std::vector<std::string>{dir.filePath("doc.SSF").toStdString()});
}

TEST(ScriptFileDialogTest, ShowsItsControlsAndTheChoosersFilters) {
  testing::EnsureWidgetApp();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString chosen = dir.filePath("chosen.SSF");
  std::ofstream(chosen.toStdString()) << "x";
  // Both modes are checked; html picks the .HTM name and filter instead of .SSF.
  for (const bool html : {false, true}) {
    SCOPED_TRACE(html);
    ScriptFileDialog dialog(dir.filePath(html ? "doc.HTM" : "doc.SSF").toStdString(), html);
    EXPECT_EQ(dialog.windowTitle(), "Script File");
    EXPECT_NE(dialog.findChild<QLabel*>(), nullptr);
    EXPECT_EQ(dialog.findChild<QLabel*>()->text(), "Script File Name");
    EXPECT_EQ(dialog.findChild<QPushButton*>("scriptFileOk")->text(), "OK");
    EXPECT_EQ(dialog.findChild<QPushButton*>("scriptFileBrowse")->text(), "Browse");
    EXPECT_EQ(dialog.findChild<QPushButton*>("scriptFileCancel")->text(), "Cancel");

    // The chooser itself hangs when this test runs alone (ctest), so only
    // the filters it gets are checked here.
    EXPECT_EQ(dialog.filters(), (QStringList{html ? "HTM Files (*.HTM)" : "SSF Files (*.SSF)", "All Files (*.*)"}));
  }
}

TEST(DialogScriptHostTest, MsgBoxButtonsAndAnswers) {
  testing::EnsureWidgetApp();
  struct Case {
    int buttons;
    QMessageBox::StandardButtons shown;
    QMessageBox::StandardButton press;  // NoButton: Enter on the default
    int result;
  };
  const Case cases[] = {
      {0, QMessageBox::Ok, QMessageBox::Ok, 1},
      {4 + 32, QMessageBox::Yes | QMessageBox::No, QMessageBox::No, 7},
      {3, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes, 6},
      {1 + 256, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::NoButton, 2},
      {2 + 512, QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore, QMessageBox::NoButton, 5},
      {5, QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::Retry, 4},
  };
  // The host has no parent widget, so each message box is a top-level window that WhenModal can
  // find.
  DialogScriptHost host(nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.buttons);
    QMessageBox::StandardButtons seen;
    QString title;
    // The answer is queued before MsgBox, because MsgBox blocks in its own modal loop until the
    // timer clicks a button.
    WhenModal<QMessageBox>([&](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      ASSERT_NE(box, nullptr);
      seen = box->standardButtons();
      title = box->windowTitle();
      if (c.press == QMessageBox::NoButton) box->defaultButton()->click();
      else box->button(c.press)->click();
    });
    // Rows with NoButton press the box's default, so their result shows which button the buttons
    // value made the default, e.g. 1 + 256 gives 2.
    EXPECT_EQ(host.MsgBox("question", c.buttons, "Script"), c.result);
    EXPECT_EQ(seen, c.shown);
    EXPECT_EQ(title, "Script");
  }
}

}  // namespace
}  // namespace tarvo
