// The load generator's window on the offscreen platform: "Start" and "Stop"
// follow their rules, the fields lock while the load runs, the read-outs and
// the chart follow the load, a ".mtf" document goes out and comes back, and
// the headless command line is read as documented.
#include "load_generator/load_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include "load_generator/headless_run.h"
#include "model/notifier.h"
#include "workbench/widget_app.h"

namespace tarvo {
namespace {

// Path to an example document in the source tree, used wherever Start must really load a document
// and as the documentPath saved to and read back from the ".mtf" file.
const std::string kDoc = std::string(TARVO_SOURCE_DIR) + "/examples/iso8583_base24.tarvo";

// Each test gets a fresh window built over its own controller and recording notifier. The widget
// application must exist before the window is made. The window is declared last, so it is
// destroyed before the load and notifier it was given.
class LoadWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::EnsureWidgetApp();
    window = std::make_unique<LoadWindow>(load, notifier);
    window->show();
  }
  // Fields and labels are found by object name, so the window's widgets must carry exactly these
  // names.
  QLineEdit* Edit(const char* name) { return window->findChild<QLineEdit*>(name); }
  QLabel* Label(const char* name) { return window->findChild<QLabel*>(name); }

  RecordingNotifier notifier;
  LoadController load;
  std::unique_ptr<LoadWindow> window;
};

// Each row leaves out one of document, host or port, or gives port "0". Only the row with all
// three valid enables Start. Stop stays disabled in every row because nothing is running.
TEST_F(LoadWindowTest, StartNeedsADocumentAHostAndAPortAndStopARunningLoad) {
  struct Case {
    const char* document;
    const char* host;
    const char* port;
    bool start;
  };
  // Every row sets all three fields, so no row depends on the one before it; "0" counts as no
  // port.
  const Case cases[] = {
      {"", "", "4209", false},
      {"doc.tarvo", "", "4209", false},
      {"", "127.0.0.1", "4209", false},
      {"doc.tarvo", "127.0.0.1", "0", false},
      {"doc.tarvo", "127.0.0.1", "4209", true},
  };
  for (const Case& c : cases) {
    Edit("document")->setText(c.document);
    Edit("host")->setText(c.host);
    Edit("port")->setText(c.port);
    // The streamed text names the row that failed.
    EXPECT_EQ(window->startAction()->isEnabled(), c.start) << c.document << "|" << c.host << "|" << c.port;
    EXPECT_FALSE(window->stopAction()->isEnabled());
  }
  // Before any load the read-outs show this test process's id and zero connections and zero rate.
  EXPECT_EQ(Label("processId")->text(), QString::number(::getpid()));
  EXPECT_EQ(Label("connected")->text(), "0");
  EXPECT_EQ(Label("tps")->text(), "0");
}

// Starting locks the document field and swaps which action is enabled. One Tick updates the rate
// label and adds one chart point. Stopping ends the load and unlocks the field.
TEST_F(LoadWindowTest, RunningLocksTheFieldsAndTheReadOutsFollowTheLoad) {
  Edit("document")->setText(QString::fromStdString(kDoc));
  Edit("host")->setText("127.0.0.1");
  Edit("port")->setText("1");
  Edit("stations")->setText("3");
  window->findChild<QCheckBox*>("share")->setChecked(true);
  window->startAction()->trigger();
  // If the start did not take, the last notifier message is printed, which says why.
  ASSERT_TRUE(load.running()) << (notifier.messages.empty() ? "" : notifier.messages.back());
  EXPECT_FALSE(window->startAction()->isEnabled());
  EXPECT_TRUE(window->stopAction()->isEnabled());
  EXPECT_FALSE(Edit("document")->isEnabled());
  load.Tick();
  // After a tick the rate reads "000", not the "0" the idle window showed.
  EXPECT_EQ(Label("tps")->text(), "000");
  EXPECT_EQ(window->chart()->points(), 1U);
  window->stopAction()->trigger();
  EXPECT_FALSE(load.running());
  EXPECT_TRUE(Edit("document")->isEnabled());
}

// A document path that cannot be opened gives exactly one message, "Failed to open Document", and
// leaves the load stopped.
TEST_F(LoadWindowTest, ADocumentThatDoesNotLoadIsSaidAndNothingStarts) {
  Edit("document")->setText("/nonexistent.tarvo");
  Edit("host")->setText("127.0.0.1");
  window->startAction()->trigger();
  EXPECT_FALSE(load.running());
  EXPECT_EQ(notifier.messages, std::vector<std::string>{"Failed to open Document"});
}

// The definition goes into the fields and is saved. The fields are then reset with a default
// definition, so every value read back must have come from the file. runScript was never set and
// must come back false.
TEST_F(LoadWindowTest, TheFieldsGoToAnMtfDocumentAndComeBack) {
  QTemporaryDir dir;
  const std::string path = dir.filePath("load.mtf").toStdString();
  LoadDefinition d;
  d.documentPath = kDoc;
  d.scriptName = "s.SSF";
  d.hostAddress = "127.0.0.1";
  d.hostPort = 4300;
  d.stationCount = 250;
  d.responseDelayMs = 20;
  d.retrySec = 3;
  d.shareDocument = true;
  window->SetDefinition(d);
  ASSERT_TRUE(window->SaveFile(path));
  window->SetDefinition(LoadDefinition{});
  ASSERT_TRUE(window->OpenFile(path));
  const LoadDefinition back = window->Definition();
  EXPECT_EQ(back.documentPath, d.documentPath);
  EXPECT_EQ(back.scriptName, d.scriptName);
  EXPECT_EQ(back.hostPort, 4300);
  EXPECT_EQ(back.stationCount, 250);
  EXPECT_EQ(back.responseDelayMs, 20);
  EXPECT_EQ(back.retrySec, 3);
  EXPECT_TRUE(back.shareDocument);
  EXPECT_FALSE(back.runScript);
}

// Good arguments are read into the definition, the offered load, the duration and the report
// directory. The message name is upper-cased ("auth-request-0100" becomes "AUTH-REQUEST-0100"),
// and --match is split on commas and upper-cased ("STAN,rrn" becomes {"STAN", "RRN"}).
TEST(HeadlessArgsTest, OptionsAndTheirErrors) {
  const std::vector<std::string> good = {"--doc", "d.tarvo", "--host", "127.0.0.1", "--port", "4200",
                                         "--stations", "300", "--rate", "2000", "--message", "auth-request-0100",
                                         "--match", "STAN,rrn", "--reply-timeout", "800", "--duration", "5",
                                         "--share", "--report", "out"};
  const auto o = ParseHeadlessArgs(good);
  ASSERT_TRUE(o) << o.text();
  EXPECT_EQ(o->definition.stationCount, 300);
  EXPECT_TRUE(o->definition.shareDocument);
  EXPECT_EQ(o->offered.rate, 2000);
  EXPECT_EQ(o->offered.message, "AUTH-REQUEST-0100");
  EXPECT_EQ(o->offered.matchFields, (std::vector<std::string>{"STAN", "RRN"}));
  EXPECT_EQ(o->offered.replyTimeoutMs, 800);
  EXPECT_EQ(o->durationSeconds, 5);
  EXPECT_EQ(o->reportDir, "out");

  // Each pair gives arguments and a fragment the error text must contain; find() is used, so the
  // text may say more. Stations of 10001 and port 70000 are out of range, --rate without --message
  // is refused, and a lone non-option argument is taken as a file whose name appears in the error.
  // --tls and --ca each require the other.
  const std::vector<std::pair<std::vector<std::string>, const char*>> bad = {
      {{"--doc", "d", "--host", "h", "--port", "1"}, "--stations is needed"},
      {{"--doc", "d", "--host", "h", "--port", "1", "--stations", "10001"}, "--stations expects"},
      {{"--doc", "d", "--host", "h", "--port", "70000", "--stations", "1"}, "--port expects"},
      {{"--doc", "d", "--host", "h", "--port", "1", "--stations", "1", "--rate", "5"}, "--rate needs --message"},
      {{"--doc", "d", "--host", "h", "--port", "1", "--stations", "1", "--bogus"}, "unknown option --bogus"},
      {{"missing.mtf"}, "missing.mtf"},
      {{"--doc", "d", "--host", "h", "--port", "1", "--stations", "1", "--tls"}, "--tls needs --ca FILE"},
      {{"--doc", "d", "--host", "h", "--port", "1", "--stations", "1", "--ca", "ca.pem"}, "--ca goes with --tls"},
  };
  for (const auto& [args, text] : bad) {
    const auto r = ParseHeadlessArgs(args);
    ASSERT_FALSE(r) << text;
    EXPECT_NE(r.text().find(text), std::string::npos) << r.text();
  }
}

}  // namespace
}  // namespace tarvo
