// The main window on the offscreen platform: its commands, opening documents
// (from the command, the recent list and a drop), and closing with a
// modified document.
#include "workbench/main_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTemporaryDir>
#include <QToolBar>
#include <QUrl>

#include "comms/comm_session.h"
#include "comms/session_registry.h"
#include "model/notifier.h"
#include "workbench/com_view.h"
#include "workbench/script_bar_controller.h"

namespace tarvo {
namespace {

QApplication& App() {
  static int argc = 1;
  static char name[] = "workbench-test";
  static char* argv[] = {name, nullptr};
  // A function-local static, built on the first call and shared by every test in this file.
  static QApplication app(argc, argv);
  return app;
}

// The script bar's screen: every "Script File" dialog is cancelled.
struct CancellingScriptBarHost final : ScriptBarHost {
  void Show(std::string_view) override {}
  bool AskYesNo(std::string_view) override { return false; }
  // Records each file name offered and cancels the dialog by returning no file.
  std::optional<std::string> AskScriptFile(const std::string& name, bool) override {
    offered.push_back(name);
    return std::nullopt;
  }
  // Every desktop or program launch is refused, and every environment variable reads as empty.
  bool OpenWithDesktop(const std::string&) override { return false; }
  bool StartProgram(const std::string&, const std::vector<std::string>&, const std::string&) override { return false; }
  std::string Environment(const char*) override { return {}; }
  std::vector<std::string> offered;
};

std::string Example() { return std::string(TARVO_SOURCE_DIR) + "/examples/iso8583_base24.tarvo"; }

class MainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    ASSERT_TRUE(dir.isValid());
    // Keeping settings in the temporary directory keeps the recent-files list written by these
    // tests apart from other settings.
    settings = std::make_unique<QSettings>(dir.filePath("user.ini"), QSettings::IniFormat);
    CMainFrame::Services s;
    s.notifier = &notifier;
    s.userSettings = settings.get();
    // The About test looks for this exact text.
    s.buildText = "Build Dec 15 2026";
    frame = std::make_unique<CMainFrame>(s);
  }
  QTemporaryDir dir;
  RecordingNotifier notifier;
  std::unique_ptr<QSettings> settings;
  std::unique_ptr<CMainFrame> frame;
};

TEST_F(MainWindow, CommandsOfLaterPartsArePresentAndDisabled) {
  for (const char* name : {"componentField", "componentTemplate", "componentFieldGroup", "componentCondition",
                           "componentMessage", "componentDescriptionTables", "componentToken",
                           "componentCommunications", "auditExplorer", "validateDocument",
                           "openScript", "editComponentCopy", "auditCompare"}) {
    QAction* a = frame->FindAction(name);
    ASSERT_NE(a, nullptr) << name;
    EXPECT_FALSE(a->isEnabled()) << name;
  }
  EXPECT_EQ(frame->FindAction("componentField")->text(), "&Field");
  EXPECT_EQ(frame->FindAction("openScript")->text(), "Open Script\tCtrl+T");
  EXPECT_EQ(frame->FindAction("auditCompare")->statusTip(), "Compare Marked Messages ");
  EXPECT_TRUE(frame->FindAction("fileNew")->isEnabled());
  EXPECT_TRUE(frame->FindAction("helpAbout")->isEnabled());
  // Commands on a document wait for one.
  EXPECT_FALSE(frame->FindAction("communicate")->isEnabled());
  EXPECT_FALSE(frame->FindAction("fileSave")->isEnabled());
  // The editors this build has open on a document.
  ASSERT_TRUE(frame->OpenDocument(Example()).ok());
  for (const char* name : {"componentField", "componentTemplate", "componentCondition"}) {
    EXPECT_TRUE(frame->FindAction(name)->isEnabled()) << name;
    const int before = static_cast<int>(frame->mdiArea()->subWindowList().size());
    frame->FindAction(name)->trigger();
    EXPECT_EQ(frame->mdiArea()->subWindowList().size(), before + 1) << name;
  }
}

TEST_F(MainWindow, ScriptBarCarriesItsControlsEnabled) {
  QToolBar* bar = frame->scriptBar();
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(bar->findChild<QCheckBox*>("scriptUseIe"), nullptr);
  EXPECT_EQ(bar->findChild<QCheckBox*>("scriptUseIe")->text(), "Use IE");
  auto* run = bar->findChild<QPushButton*>("scriptRun");
  ASSERT_NE(run, nullptr);
  EXPECT_TRUE(run->isCheckable());
  EXPECT_EQ(bar->findChild<QPushButton*>("scriptExecute")->text(), "Execute ->");
  EXPECT_TRUE(bar->findChild<QComboBox*>("scriptCommand")->isEditable());
  EXPECT_EQ(bar->findChild<QCheckBox*>("scriptBreakPoint")->text(), "Break Point");
  for (QWidget* w : bar->findChildren<QWidget*>()) EXPECT_TRUE(w->isEnabled());
}

TEST_F(MainWindow, OpeningADocumentOpensItsCommunicationWindowAndRemembersIt) {
  ASSERT_TRUE(frame->OpenDocument(Example()).ok());
  ASSERT_EQ(frame->mdiArea()->subWindowList().size(), 1);
  EXPECT_EQ(frame->mdiArea()->subWindowList().front()->windowTitle(), "iso8583_base24.tarvo:Communicate");
  EXPECT_TRUE(frame->FindAction("communicate")->isEnabled());
  // The opened path goes to the front of the recent list.
  EXPECT_EQ(frame->recentFiles().paths().front(), Example());
  // The same document again only activates its window.
  ASSERT_TRUE(frame->OpenDocument(Example()).ok());
  EXPECT_EQ(frame->documents().size(), 1u);
  // "Co&mmunicate" opens another window of it.
  frame->FindAction("communicate")->trigger();
  EXPECT_EQ(frame->mdiArea()->subWindowList().size(), 2);
  // The document counts its windows; "Co&mmunicate" raised the count to two.
  EXPECT_EQ(frame->documents().front()->windows, 2);
  // The recent list survives in the settings.
  EXPECT_EQ(RecentFiles::Load(*settings).paths().front(), Example());
}

TEST_F(MainWindow, AFileThatIsNotADocumentIsReportedAndNotOpened) {
  const QString bad = dir.filePath("bad.tarvo");
  {
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not xml at all");
  }
  // The file is rejected, no window opens, and at least one message reaches the notifier.
  EXPECT_FALSE(frame->OpenDocument(bad.toStdString()).ok());
  EXPECT_EQ(frame->mdiArea()->subWindowList().size(), 0);
  ASSERT_FALSE(notifier.messages.empty());
  // A path that does not exist also fails to open.
  EXPECT_FALSE(frame->OpenDocument(dir.filePath("missing.tarvo").toStdString()).ok());
}

TEST_F(MainWindow, DroppedFilesAreOpenedAsDocuments) {
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(Example()))});
  // The return value is the number of dropped files opened as documents.
  EXPECT_EQ(frame->OpenDroppedFiles(data), 1);
  EXPECT_EQ(frame->documents().size(), 1u);
}

TEST_F(MainWindow, ClosingAModifiedDocumentAsksAndCancelKeepsItOpen) {
  WorkbenchDocument& d = frame->NewDocument();
  // Changing the name marks the new document modified, which makes closing its window ask to save.
  d.doc.SetPpdName("$CHANGED");
  ASSERT_TRUE(d.doc.IsModified());
  // Cancel makes close() return false and keeps the document.
  notifier.answer = Notifier::Answer::Cancel;
  QMdiSubWindow* w = frame->mdiArea()->subWindowList().front();
  EXPECT_FALSE(w->close());
  ASSERT_EQ(notifier.questions.size(), 1u);
  EXPECT_EQ(notifier.questions.front(), "Save changes to Untitled?");
  EXPECT_EQ(frame->documents().size(), 1u);
  notifier.answer = Notifier::Answer::No;
  EXPECT_TRUE(w->close());
  QCoreApplication::processEvents();
  // The document leaves the list only once its window is deleted, which waits for the deferred
  // deletion to be delivered.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(frame->documents().empty());
}

TEST_F(MainWindow, AboutBoxShowsTheBuildAndTheOpenSslNotice) {
  const QString text = frame->AboutText();
  EXPECT_TRUE(text.contains("Build Dec 15 2026"));
  EXPECT_TRUE(text.contains("OpenSSL Project"));
}

// The program's wiring: every document opened (File Open, a drop, another
// "Co&mmunicate") gets its session window with the run-time parameters.
TEST_F(MainWindow, OpeningADocumentOpensItsSessionWindowWithTheRunTimeParameters) {
  SessionRegistry sessions;
  ComViewServices views;
  views.notifier = &notifier;
  views.registry = &sessions;
  // The factory lambda captures `wired` by reference. It is set right after the frame is built,
  // before any document opens and calls the factory.
  CMainFrame* wired = nullptr;
  CMainFrame::Services s;
  s.notifier = &notifier;
  s.userSettings = settings.get();
  s.communicationView = [&](WorkbenchDocument& d, QWidget* parent) -> QWidget* {
    return MakeComView(d, *wired, views, parent);
  };
  CancellingScriptBarHost scriptBar;
  s.scriptBarHost = &scriptBar;
  // "$lp" from -LP shows up as "$LP", -CX sets connectToXpnet, -RS sets runScript on the first
  // window, and -UH checks the "Use IE" box.
  s.runtime =
      ParseCommandLine(std::vector<std::string>{"doc", "-LP", "$lp", "-CX", "Y", "-RS", "Y", "-UH", "Y"}).runtime.params;
  frame = std::make_unique<CMainFrame>(s);
  wired = frame.get();

  ASSERT_TRUE(frame->OpenDocument(Example()).ok());
  auto* first = qobject_cast<CComView*>(frame->mdiArea()->subWindowList().front()->widget());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(frame->mdiArea()->subWindowList().front()->windowTitle(), "iso8583_base24.tarvo:Communicate");
  EXPECT_EQ(first->session().core().nameField(), "$LP");
  EXPECT_TRUE(first->session().core().options().connectToXpnet);
  EXPECT_TRUE(first->start().runScript);
  EXPECT_TRUE(frame->scriptBar()->findChild<QCheckBox*>("scriptUseIe")->isChecked());
  // The first session takes registry index 0.
  EXPECT_EQ(first->session().core().registryIndex(), 0);
  // The script runs a second after the first window opened.
  int runs = 0;
  // The counter makes the delayed script run observable; qWaitFor below waits up to 3000 ms for
  // it.
  QObject::connect(first, &CComView::runScriptRequested, [&] { ++runs; });

  frame->FindAction("communicate")->trigger();
  auto* second = qobject_cast<CComView*>(frame->mdiArea()->activeSubWindow()->widget());
  ASSERT_NE(second, nullptr);
  ASSERT_NE(second, first);
  // Only the first window starts with runScript set; later windows still get the other run-time
  // options.
  EXPECT_FALSE(second->start().runScript);
  EXPECT_TRUE(second->session().core().options().connectToXpnet);
  EXPECT_EQ(sessions.size(), 2);
  EXPECT_TRUE(QTest::qWaitFor([&] { return runs == 1; }, 3000));
  // -RS without -SN asks for the file (in the HTML mode -UH chose).
  EXPECT_EQ(scriptBar.offered,
            std::vector<std::string>{std::string(TARVO_SOURCE_DIR) + "/examples/iso8583_base24.HTM"});

  // A dropped document opens its own session window too.
  QTemporaryDir other;
  const QString copy = other.filePath("copy.tarvo");
  ASSERT_TRUE(QFile::copy(QString::fromStdString(Example()), copy));
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(copy)});
  EXPECT_EQ(frame->OpenDroppedFiles(data), 1);
  EXPECT_NE(qobject_cast<CComView*>(frame->mdiArea()->activeSubWindow()->widget()), nullptr);
  // Each session window adds one registry entry, giving three.
  EXPECT_EQ(sessions.size(), 3);

  // Closing a window ends its session; the registry keeps the entry.
  ASSERT_TRUE(frame->mdiArea()->activeSubWindow()->close());
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(frame->documents().size(), 1u);
  // The entry at index 2 stays in the registry, but its session is gone.
  EXPECT_EQ(sessions.Find(2)->session, nullptr);
  EXPECT_NE(sessions.Find(0)->session, nullptr);
  // Destroying the frame ends the remaining sessions as well.
  frame.reset();
  EXPECT_EQ(sessions.Find(0)->session, nullptr);
}

}  // namespace
}  // namespace tarvo
