// The script bar without widgets: which file a start reads and every way a
// start ends, stopping (OnStopScript while the session is still there), the
// "Execute" history shared with the script's ExecuteList, and "Open Script"
// creating a file from the template or leaving it alone.
#include "workbench/script_bar_controller.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <fstream>
#include <map>
#include <sstream>

#include "comms/comm_session.h"
#include "comms/session_log.h"
#include "model/notifier.h"
#include "rules/rules_fixture.h"
#include "scripting/script_template.h"
#include "utils/file_error.h"
#include "workbench/script_test_support.h"
#include "workbench/widget_app.h"

namespace tarvo {
namespace {

// Answers the controller's dialogs from its fields and records everything.
struct FakeBarHost final : ScriptBarHost {
  // Stores every message the controller shows, so tests compare the whole list, in order, against
  // what they expect.
  void Show(std::string_view text) override { shown.emplace_back(text); }
  // Records the question and answers it from `yes`; the OpenScript tests use this to choose
  // whether a missing script file gets created.
  bool AskYesNo(std::string_view text) override {
    questions.emplace_back(text);
    return yes;
  }
  // Records the offered name and the HTML flag on every call, including cancelled ones. Cancel
  // returns nothing. Otherwise an empty `answer` returns the offered name unchanged, and a set
  // `answer` replaces it.
  std::optional<std::string> AskScriptFile(const std::string& name, bool html) override {
    offered.push_back(name);
    offeredHtml.push_back(html);
    if (cancel) return std::nullopt;
    return answer.empty() ? name : answer;
  }
  // Records the path and reports success from `desktopOpens`; setting that flag to false sends
  // OpenScript down its editor-program path.
  bool OpenWithDesktop(const std::string& path) override {
    desktop.push_back(path);
    return desktopOpens;
  }
  // Flattens each launch into one string so a case can compare it directly. For example, program
  // "gvim" with arguments "-f" and "/x/a b.SSF" in "/x" becomes "gvim|-f|/x/a b.SSF in /x".
  bool StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                    const std::string& directory) override {
    std::string line = program;
    for (const std::string& a : arguments) line += "|" + a;
    started.push_back(line + " in " + directory);
    return programStarts;
  }
  // A name missing from `env` yields an empty string, which stands for an unset variable.
  std::string Environment(const char* name) override { return env.count(name) ? env[name] : std::string(); }

  std::vector<std::string> shown, questions, offered, desktop, started;
  std::vector<bool> offeredHtml;
  // Set before a start to make the dialog return a different file.
  std::string answer;  // the dialog's name on OK; "" keeps the offered one
  bool cancel = false;
  bool yes = true;
  bool desktopOpens = true;
  bool programStarts = true;
  std::map<std::string, std::string> env;
};

using testing::RecordingScriptHost;
constexpr const char* kScript = testing::kStartStopScript;

// Reads in binary mode so the bytes match exactly, for instance when compared with the template
// text.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Binary mode writes "\r\n" in script texts unchanged.
void Write(const std::string& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

class ScriptBarControllerTest : public ::testing::Test {
 protected:
  // Rebuilds everything a test touches: the recording hosts, the stored script name, a
  // rules-filled document, a session with the recording notifier, its SessionScript and a
  // controller wired to both hosts. StartCases calls it once per case, so it must leave no state
  // behind from the previous case.
  void SetUp() override {
    testing::EnsureWidgetApp();
    ASSERT_TRUE(dir.isValid());
    // Assigning a fresh host clears every recorded list and restores every answer flag to its
    // default.
    host = FakeBarHost();
    scriptHost.boxes.clear();
    scriptFile.clear();
    doc = std::make_unique<CTarvoDoc>();
    testing::FillRulesDoc(*doc);
    doc->SetPpdName("$SIMA");
    SessionServices services;
    services.notifier = &notifier;
    SessionSetup setup;
    setup.documentTitle = "doc.tarvo";
    // Held only through a QPointer and deleted by hand in TearDown.
    session = new CommSession(*doc, services, setup);
    script = std::make_unique<SessionScript>(*session, nullptr);
    ScriptBarServices s;
    s.host = &host;
    s.scriptHost = &scriptHost;
    controller = std::make_unique<ScriptBarController>(s);
  }
  // The order matters. The SessionScript goes first, so its running script is stopped while the
  // session still exists. Then the session is deleted. Finally the posted deferred deletions are
  // flushed, so objects scheduled for deletion are gone before the next SetUp.
  void TearDown() override {
    script.reset();
    delete session.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  std::string Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)).toStdString(); }
  // A start of the saved document "<dir>/doc.tarvo".
  ScriptStartRequest Request(bool skipDialog = false) {
    ScriptStartRequest r;
    r.documentPath = Path("doc.tarvo");
    r.scriptFile = &scriptFile;
    r.skipDialog = skipDialog;
    return r;
  }
  // A line longer than 12 characters whose third character is ':' loses its first 12 characters;
  // any other line is kept whole. This lets tests compare only the logged text.
  std::vector<std::string> LogTexts() {
    std::vector<std::string> out;
    for (int i = 0; i < session->core().log().size(); ++i) {
      const std::string line = LogLineText(*session->core().log().Find(i));
      out.push_back(line.size() > 12 && line[2] == ':' ? line.substr(12) : line);
    }
    return out;
  }

  QTemporaryDir dir;
  std::unique_ptr<CTarvoDoc> doc;
  RecordingNotifier notifier;
  QPointer<CommSession> session;
  std::unique_ptr<SessionScript> script;
  FakeBarHost host;
  RecordingScriptHost scriptHost;
  std::unique_ptr<ScriptBarController> controller;
  // The document's remembered script name. The controller reads it as the name to offer and writes
  // the chosen name back through Request().scriptFile.
  std::string scriptFile;
};

using Outcome = ScriptBarController::Outcome;

TEST_F(ScriptBarControllerTest, StartCases) {
  // The defaults describe a plain start: a saved document, doc.SSF present, script mode, no
  // breakpoint and the dialog shown.
  struct Case {
    const char* name;
    bool saved = true;
    bool fileThere = true;
    bool useHtml = false;
    bool breakPoint = false;
    bool skipDialog = false;
    bool cancel = false;
    Outcome outcome = Outcome::Started;
    // Messages shown; "{missing}" is the file error for the script file.
    std::vector<std::string> shown;
    // The name the dialog offered; "" when it was not shown.
    const char* offered = "doc.SSF";
  };
  // Built with the same FileErrorText call the controller is expected to use, so this case does
  // not hard-code the message wording.
  const std::string missing = FileErrorText(FileErrorCause::FileNotFound, "Open", Path("doc.SSF"));
  const Case cases[] = {
      {.name = "plain start"},
      {.name = "unsaved document",
       .saved = false,
       .outcome = Outcome::NotStarted,
       .shown = {std::string(ScriptBarTexts::kUnnamedDocument)},
       .offered = ""},
      {.name = "missing file", .fileThere = false, .outcome = Outcome::NotStarted, .shown = {missing}},
      {.name = "Use IE",
       .useHtml = true,
       .outcome = Outcome::NotStarted,
       .shown = {std::string(ScriptBarTexts::kHtmlModeUnavailable)},
       .offered = "doc.HTM"},
      {.name = "Break Point", .breakPoint = true, .shown = {std::string(ScriptBarTexts::kDebuggerUnavailable)}},
      {.name = "-SN and -RS", .skipDialog = true, .offered = ""},
      {.name = "dialog cancelled", .cancel = true, .outcome = Outcome::NotStarted},
  };
  // TearDown followed by SetUp gives each case a fresh session, controller and host, while the
  // temporary directory stays the same.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    // The directory is shared by all cases, so a file left by an earlier case is removed before
    // this one decides whether the file exists.
    std::filesystem::remove(Path("doc.SSF"));
    if (c.fileThere) Write(Path("doc.SSF"), kScript);
    host.cancel = c.cancel;
    controller->SetUseHtml(c.useHtml);
    controller->SetBreakPoint(c.breakPoint);
    ScriptStartRequest request = Request(c.skipDialog);
    // An empty document path is how an unsaved document is presented.
    if (!c.saved) request.documentPath.clear();
    // With skipDialog the name must already be stored, as a -SN parameter would have stored it.
    if (c.skipDialog) scriptFile = Path("doc.SSF");  // -SN named it

    EXPECT_EQ(controller->RunScript(*script, request), c.outcome);
    EXPECT_EQ(host.shown, c.shown);
    // A non-empty `offered` means exactly one dialog was expected, with its HTML flag matching the
    // mode.
    if (*c.offered) {
      ASSERT_EQ(host.offered.size(), 1u);
      EXPECT_EQ(host.offered[0], Path(c.offered));
      EXPECT_EQ(host.offeredHtml[0], c.useHtml);
    } else {
      EXPECT_TRUE(host.offered.empty());
    }
    const bool started = c.outcome == Outcome::Started;
    EXPECT_EQ(script->running(), started);
    // "started" in the boxes shows the script's start handler ran, which happens only on Started.
    EXPECT_EQ(scriptHost.boxes, started ? std::vector<std::string>{"started"} : std::vector<std::string>{});
  }
}

TEST_F(ScriptBarControllerTest, TheDialogsNameIsKeptForTheDocument) {
  Write(Path("other.SSF"), kScript);
  host.answer = Path("other.SSF");
  ASSERT_EQ(controller->RunScript(*script, Request()), Outcome::Started);
  EXPECT_EQ(scriptFile, Path("other.SSF"));
  // RunScript on a running script stops it and returns Stopped without opening a dialog.
  ASSERT_EQ(controller->RunScript(*script, Request()), Outcome::Stopped);
  // The next start offers the name chosen last.
  host.answer.clear();
  ASSERT_EQ(controller->RunScript(*script, Request()), Outcome::Started);
  // The name chosen by the earlier dialog is now the one offered.
  EXPECT_EQ(host.offered.back(), Path("other.SSF"));
}

TEST_F(ScriptBarControllerTest, RunScriptWhileRunningStopsWithOnStopScriptBeforeTheClose) {
  Write(Path("doc.SSF"), kScript);
  ASSERT_EQ(controller->RunScript(*script, Request()), Outcome::Started);
  int changes = 0;
  bool lastRunning = true;
  // Counts running-state changes after the start, so the stop must cause at least one change to
  // false.
  QObject::connect(script.get(), &SessionScript::runningChanged, [&](bool on) {
    ++changes;
    lastRunning = on;
  });
  EXPECT_EQ(controller->RunScript(*script, Request()), Outcome::Stopped);
  EXPECT_FALSE(script->running());
  EXPECT_GE(changes, 1);
  EXPECT_FALSE(lastRunning);
  // The handler ran with its session and objects still there.
  EXPECT_EQ(scriptHost.boxes, (std::vector<std::string>{"started", "stopped True"}));
  // Only the stop handler's log line appears; the start wrote nothing to the log.
  EXPECT_EQ(LogTexts(), std::vector<std::string>{"stopping"});
  // Only the one dialog: stopping asks nothing.
  EXPECT_EQ(host.offered.size(), 1u);
}

TEST_F(ScriptBarControllerTest, DestroyingTheSessionScriptStopsItsScriptFirst) {
  Write(Path("doc.SSF"), kScript);
  ASSERT_EQ(controller->RunScript(*script, Request()), Outcome::Started);
  // This local deliberately shadows the fixture's host. The QPointer becoming null is what shows
  // the scripter was deleted.
  QPointer<scripting::TarvoScripter> host = script->scripter();
  script.reset();
  EXPECT_EQ(scriptHost.boxes, (std::vector<std::string>{"started", "stopped True"}));
  // The scripter is only removed once the deferred deletions are delivered.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(host.isNull());
}

TEST_F(ScriptBarControllerTest, ACompileErrorIsShownAndNothingRuns) {
  // An unclosed Sub fails to compile, so the start is refused and only the error is shown.
  Write(Path("doc.SSF"), "Sub Broken(\r\n");
  EXPECT_EQ(controller->RunScript(*script, Request()), Outcome::NotStarted);
  ASSERT_EQ(host.shown.size(), 1u);
  EXPECT_NE(host.shown[0].find("Src: VBScript compilation error"), std::string::npos) << host.shown[0];
  EXPECT_FALSE(script->running());
}

TEST_F(ScriptBarControllerTest, ExecuteHistoryRule) {
  struct Step {
    const char* text;
    std::vector<std::string> after;
  };
  // Tracing the steps: a new text goes to the front; an existing text moves to the front; an empty
  // text is ignored; and a repeat of the current front leaves the list as it is.
  const Step steps[] = {
      {"a", {"a"}},
      {"b", {"b", "a"}},
      {"", {"b", "a"}},
      {"a", {"a", "b"}},
      {"c", {"c", "a", "b"}},
      {"b", {"b", "c", "a"}},
      {"b", {"b", "c", "a"}},
  };
  std::vector<std::string> history;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.text);
    // The return value is true for every non-empty text, including a repeat already at the front.
    EXPECT_EQ(scripting::PushExecuteHistory(history, s.text), *s.text != '\0');
    EXPECT_EQ(history, s.after);
  }
}

TEST_F(ScriptBarControllerTest, ExecuteRunsTheTextInTheScriptAndSharesTheHistoryWithExecuteList) {
  // No handler of its own: the appended one runs the text as code.
  Write(Path("doc.SSF"), "Dim n\r\nn = 0\r\n");
  // Before any start nothing is logged, yet the text still enters the history, as the Join result
  // below shows.
  controller->Execute("TarvoComm.Log \"before any script\"", script.get());
  EXPECT_TRUE(LogTexts().empty());
  ASSERT_EQ(controller->RunScript(*script, Request()), Outcome::Started);
  controller->Execute("TarvoComm.Log \"from the bar\"", script.get());
  controller->Execute("", script.get());
  EXPECT_EQ(LogTexts(), std::vector<std::string>{"from the bar"});
  // The joined list starts with this very command, so the text is pushed into the history before
  // it runs.
  controller->Execute("MsgBox Join(TarvoComm.ExecuteList, \"|\")", script.get());
  ASSERT_EQ(scriptHost.boxes.size(), 1u);
  EXPECT_EQ(scriptHost.boxes[0],
            "MsgBox Join(TarvoComm.ExecuteList, \"|\")|TarvoComm.Log \"from the bar\"|TarvoComm.Log \"before any "
            "script\"");
  // A script that sets the list sets the bar's.
  controller->Execute("TarvoComm.ExecuteList = Array(\"x\", \"y\")", script.get());
  EXPECT_EQ(controller->history(), (std::vector<std::string>{"x", "y"}));
}

TEST_F(ScriptBarControllerTest, OpenScriptCreatesTheTemplateOnYes) {
  host.desktopOpens = true;
  ASSERT_TRUE(controller->OpenScript(Path("doc.tarvo")));
  ASSERT_EQ(host.offered, std::vector<std::string>{Path("doc.SSF")});
  EXPECT_EQ(host.questions,
            std::vector<std::string>{" File " + Path("doc.SSF") + " does not exist\nDo you want to create it?"});
  // The new file holds exactly the template text.
  EXPECT_EQ(ReadAll(Path("doc.SSF")), std::string(scripting::ScriptTemplate()));
  EXPECT_EQ(host.desktop, std::vector<std::string>{Path("doc.SSF")});
  // It exists now: opened without asking again, and left as it was.
  Write(Path("doc.SSF"), "edited");
  // Because the file exists now, nothing is asked and nothing is overwritten.
  ASSERT_TRUE(controller->OpenScript(Path("doc.tarvo")));
  EXPECT_EQ(host.questions.size(), 1u);
  EXPECT_EQ(ReadAll(Path("doc.SSF")), "edited");
}

// Answering No returns false and launches nothing, neither through the desktop nor as a program.
TEST_F(ScriptBarControllerTest, OpenScriptOnNoCreatesAndOpensNothing) {
  host.yes = false;
  EXPECT_FALSE(controller->OpenScript(Path("doc.tarvo")));
  EXPECT_EQ(host.questions.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(Path("doc.SSF")));
  EXPECT_TRUE(host.desktop.empty());
  EXPECT_TRUE(host.started.empty());
}

TEST_F(ScriptBarControllerTest, OpenScriptOnAnUnsavedDocumentOrCancelDoesNothing) {
  EXPECT_FALSE(controller->OpenScript({}));
  EXPECT_EQ(host.shown, std::vector<std::string>{std::string(ScriptBarTexts::kUnnamedDocument)});
  EXPECT_TRUE(host.offered.empty());
  host.cancel = true;
  // Cancelling the file dialog ends OpenScript before any question about creating the file.
  EXPECT_FALSE(controller->OpenScript(Path("doc.tarvo")));
  EXPECT_TRUE(host.questions.empty());
  EXPECT_FALSE(std::filesystem::exists(Path("doc.SSF")));
}

TEST_F(ScriptBarControllerTest, WithoutTheDesktopTheEditorRunsWithThePathAsOneArgument) {
  // The blank, ';' and "$(x)" in the folder name show the path is passed as a single argument and
  // is never split or expanded.
  const std::string folder = dir.filePath("with blank; $(x)").toStdString();
  std::filesystem::create_directory(folder);
  const std::string path = folder + "/my script.SSF";
  Write(path, "x");
  host.answer = path;
  host.desktopOpens = false;
  struct Case {
    std::map<std::string, std::string> env;
    bool programStarts;
    std::vector<std::string> started;
    bool opened;
  };
  // VISUAL wins over EDITOR and is split at blanks into program and arguments. The editor runs in
  // the script's folder. A failed launch or no editor at all returns false and shows the message.
  const Case cases[] = {
      {{{"VISUAL", "gvim -f"}, {"EDITOR", "nano"}}, true, {"gvim|-f|" + path + " in " + folder}, true},
      {{{"EDITOR", "nano"}}, true, {"nano|" + path + " in " + folder}, true},
      {{{"EDITOR", "nano"}}, false, {"nano|" + path + " in " + folder}, false},
      {{}, true, {}, false},
  };
  for (const Case& c : cases) {
    host.env = c.env;
    host.programStarts = c.programStarts;
    host.started.clear();
    host.shown.clear();
    // The file already exists, so each case reaches the launch without asking anything.
    EXPECT_EQ(controller->OpenScript(Path("doc.tarvo")), c.opened);
    EXPECT_EQ(host.started, c.started);
    if (c.opened) EXPECT_TRUE(host.shown.empty());
    else
      EXPECT_EQ(host.shown, std::vector<std::string>{"Unable to open the script file " + path +
                                                     "\nSet VISUAL or EDITOR to the editor to use."});
  }
}

TEST(ScriptFileName, DefaultsToTheDocumentPathWithTheScriptExtension) {
  // Only the file name's last extension is replaced. A dot in a directory ("v1.2") is not treated
  // as an extension, and "a.b.tarvo" keeps its ".b".
  EXPECT_EQ(DefaultScriptFileName("/t/a.tarvo", false), "/t/a.SSF");
  EXPECT_EQ(DefaultScriptFileName("/t/a.tarvo", true), "/t/a.HTM");
  EXPECT_EQ(DefaultScriptFileName("/t/v1.2/noext", false), "/t/v1.2/noext.SSF");
  EXPECT_EQ(DefaultScriptFileName("/t/a.b.tarvo", false), "/t/a.b.SSF");
}

}  // namespace
}  // namespace tarvo
