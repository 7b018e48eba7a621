// The session window on the offscreen platform: its fields follow the
// session, its buttons act, the status text blinks while the server role
// waits, messages exchanged through the host simulator and through the
// routing double (with the "Tandem Logon" password) show in the log, and
// the log's keys and menu work on a long log without delay.
#include "workbench/com_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstdio>

#include "comms/comm_session.h"
#include "comms/session_fakes.h"
#include "comms/session_log_model.h"
#include "comms/session_registry.h"
#include "model/notifier.h"
#include "rules/rules_fixture.h"
#include "support/host_simulator_process.h"
#include "support/test_certs.h"
#include "support/zarvel_double.h"
#include "engine/message_instance.h"
#include "model/host_header.h"
#include "workbench/message_compare_window.h"
#include "workbench/message_detail_window.h"
#include "workbench/session_log_view.h"
#include "workbench/tandem_logon_dialog.h"

namespace tarvo {
namespace {

QApplication& App() {
  // QApplication keeps a reference to argc and reads argv, so both are static and outlive the
  // application.
  static int argc = 1;
  static char name[] = "com-view-test";
  static char* argv[] = {name, nullptr};
  // Never destroyed: the input devices QTest's key clicks made are Qt's
  // own globals, gone before a static application would be.
  static auto* app = new QApplication(argc, argv);
  return *app;
}

// Events are processed until pred holds or ms milliseconds pass, and the result is false on a
// timeout.
bool WaitFor(const std::function<bool()>& pred, int ms = 8000) { return QTest::qWaitFor(pred, ms); }

template <typename W>
W* Child(QWidget& parent, const char* name) {
  // Children are looked up by object name. A missing one records a non-fatal failure naming it,
  // and that result is returned as is.
  auto* w = parent.findChild<W*>(QLatin1String(name));
  EXPECT_NE(w, nullptr) << name;
  return w;
}

// One document with its session window.
struct Window {
  // The services hold the addresses of this Window's own notifier and settings, so the view
  // depends on them living as long as the Window does.
  Window(SessionRegistry& registry, HostLogon* logon, MachineCommsSettings machine, std::string ppd,
         std::string destination, ComViewStart start = {}) {
    testing::FillRulesDoc(doc);
    doc.SetPpdName(std::move(ppd));
    doc.SetDestSymProcess(std::move(destination));
    ComViewServices services;
    services.notifier = &notifier;
    services.logon = logon;
    services.registry = &registry;
    services.machine = std::move(machine);
    services.userSettings = &settings;
    view = std::make_unique<CComView>(doc, &variables, "doc.tarvo", services, std::move(start));
    view->resize(900, 700);
    view->show();
  }
  SessionCore& core() { return view->session().core(); }
  QString Line(int row) {
    // The first 11 characters are the timestamp, as in "00:00:00.00". The leading space left after
    // it shows in every expected line.
    return view->logView().model()->index(row, 0).data(SessionLogModel::LineTextRole).toString().mid(11);
  }

  // Member order matters here. settingsDir must exist before settings takes a path from it, and
  // view comes last, so it is destroyed before the members it points to.
  CTarvoDoc doc;
  VariableStore variables;
  RecordingNotifier notifier;
  QTemporaryDir settingsDir;
  QSettings settings{settingsDir.filePath(QStringLiteral("user.conf")), QSettings::IniFormat};
  std::unique_ptr<CComView> view;
};

class ComView : public ::testing::Test {
 protected:
  void SetUp() override { App(); }
  // The registry and the logon double are shared by every Window a test makes, so sessions can see
  // one another.
  SessionRegistry registry;
  testing::FakeLogon logon;
};

TEST_F(ComView, FieldsFollowTheSessionAndTheModeBox) {
  ComViewStart start;
  start.ppdName = "$FROMLP";
  Window w(registry, &logon, {}, "$TV1", "HOST", start);
  CComView& v = *w.view;
  EXPECT_EQ(v.windowTitle(), "doc.tarvo:Communicate");
  EXPECT_EQ(Child<QLabel>(v, "nameLabel")->text(), "PPD Name");
  // -LP replaces the document's PPD name.
  EXPECT_EQ(Child<QLineEdit>(v, "nameField")->text(), "$FROMLP");
  EXPECT_EQ(Child<QLineEdit>(v, "destination")->text(), "HOST");
  EXPECT_EQ(Child<QLineEdit>(v, "destination")->maxLength(), 16);
  // The list holds the messages of the filled rules document. Row 0 is the request used later.
  EXPECT_EQ(Child<QListWidget>(v, "messageList")->count(), 2);
  EXPECT_TRUE(Child<QPushButton>(v, "connectButton")->isVisible());
  EXPECT_FALSE(Child<QPushButton>(v, "disconnectButton")->isVisible());
  EXPECT_FALSE(Child<QPushButton>(v, "sendButton")->isEnabled());
  EXPECT_EQ(Child<QCheckBox>(v, "queueMessages")->toolTip(),
            "Messages will be Queued, so the user can modify them manually");

  // Typing goes into the session; the mode box switches the label.
  QTest::keyClicks(Child<QLineEdit>(v, "destination"), "X");
  EXPECT_EQ(w.core().destination(), "HOSTX");
  Child<QCheckBox>(v, "connectToXpnet")->click();
  EXPECT_TRUE(w.core().options().connectToXpnet);
  EXPECT_EQ(Child<QLabel>(v, "nameLabel")->text(), "Station Name");
  Child<QCheckBox>(v, "connectToXpnet")->click();
  EXPECT_EQ(Child<QLabel>(v, "nameLabel")->text(), "PPD Name");
}

TEST_F(ComView, ConnectingThroughTheRouterWithoutALogonServerSaysSo) {
  // Machine settings with a router port and no logon service make the connect attempt fail at once
  // with a message. The session stays disconnected.
  Window w(registry, nullptr, {"127.0.0.1", 1, -1}, "$TV1", "HOST");
  Child<QPushButton>(*w.view, "connectButton")->click();
  EXPECT_EQ(w.notifier.messages, std::vector<std::string>{"The logon server is unavailable, logon failed."});
  EXPECT_EQ(w.core().state(), SessionState::Disconnected);
  EXPECT_TRUE(Child<QPushButton>(*w.view, "connectButton")->isVisible());
}

TEST_F(ComView, ServerRoleStatusBlinksUntilDisconnected) {
  Window w(registry, &logon, {}, "SRV", "CLI");
  CommsSettings listen;
  // A listen port of 0 is configured, so the expected status text uses the port the session
  // reports rather than a fixed number.
  listen.ipSettingSource = 1;
  listen.clientServer = 0;
  listen.listenPort = 0;
  w.doc.SetComms(listen);
  w.view->session().SetListenAddress("127.0.0.1");
  Child<QCheckBox>(*w.view, "connectToXpnet")->click();
  Child<QPushButton>(*w.view, "connectButton")->click();
  ASSERT_EQ(w.core().state(), SessionState::WaitingForPeer);
  const QString waiting = "Waiting for connection using port " + QString::number(w.view->session().listenPort());
  auto* status = Child<QLabel>(*w.view, "statusText");
  EXPECT_EQ(status->text(), waiting);
  EXPECT_TRUE(w.view->blinking());
  EXPECT_TRUE(Child<QPushButton>(*w.view, "disconnectButton")->isVisible());
  // The 500 ms timer hides and shows the text in turn.
  ASSERT_TRUE(WaitFor([&] { return status->text().isEmpty(); }, 2000));
  ASSERT_TRUE(WaitFor([&] { return status->text() == waiting; }, 2000));

  Child<QPushButton>(*w.view, "disconnectButton")->click();
  EXPECT_FALSE(w.view->blinking());
  EXPECT_TRUE(status->text().isEmpty());
  EXPECT_TRUE(Child<QPushButton>(*w.view, "connectButton")->isVisible());
  EXPECT_TRUE(Child<QCheckBox>(*w.view, "connectToXpnet")->isEnabled());
}

// ---- Through the host simulator --------------------------------------------------

using HostSimulator = testing::HostSimulatorProcess;

TEST_F(ComView, DirectSessionsExchangeMessagesAndTheLogShowsThem) {
  // The simulator is a separate process started from the build's path. A port of zero or less
  // means it did not come up, and its output explains why.
  HostSimulator xpnet(TARVOXPNET_PATH);
  ASSERT_GT(xpnet.port, 0) << xpnet.out;
  const MachineCommsSettings machine{"127.0.0.1", -1, xpnet.port};
  ComViewStart direct;
  direct.connectToXpnet = true;  // -CX
  // The two windows name each other as destination. Both connect directly to the same simulator.
  Window a(registry, &logon, machine, "A", "B", direct);
  Window b(registry, &logon, machine, "B", "A", direct);
  EXPECT_EQ(Child<QLabel>(*a.view, "nameLabel")->text(), "Station Name");
  for (Window* w : {&a, &b}) {
    Child<QPushButton>(*w->view, "connectButton")->click();
    ASSERT_TRUE(WaitFor([&] { return w->core().connected(); }));
  }
  EXPECT_EQ(a.view->windowTitle(), "doc.tarvo:Connected to : A");
  EXPECT_FALSE(Child<QPushButton>(*a.view, "connectButton")->isVisible());
  EXPECT_TRUE(Child<QPushButton>(*a.view, "sendButton")->isEnabled());
  EXPECT_FALSE(Child<QLineEdit>(*a.view, "nameField")->isEnabled());
  // The other connected session is offered to send through.
  auto* through = Child<QComboBox>(*a.view, "sendThrough");
  ASSERT_EQ(through->count(), 2);
  EXPECT_EQ(through->itemText(1), "B");

  Child<QListWidget>(*a.view, "messageList")->setCurrentRow(0);  // REQ
  Child<QPushButton>(*a.view, "sendButton")->click();
  // Sending REQ from A brings back RSP, which gives A a log of 2 entries. B logs the request it
  // received and the response it sent.
  ASSERT_TRUE(WaitFor([&] { return a.core().log().size() == 2; }));
  EXPECT_EQ(b.Line(0), " Message REQ Received From Network");
  EXPECT_EQ(b.Line(1), " Message RSP sent to A");
  EXPECT_EQ(a.Line(0), " Message REQ sent to B");
  EXPECT_EQ(a.Line(1), " Message RSP Received From Network");
  const QModelIndex received = a.view->logView().model()->index(1, 0);
  EXPECT_EQ(received.data(SessionLogModel::SecondLineRole).toString(), "Received From : Network Tag : 1");
  // Two text lines per row.
  const QSize row = a.view->logView().sizeHintForIndex(received);
  EXPECT_GE(row.height(), 2 * a.view->logView().fontMetrics().height());

  // Queued, then unqueued from the log's menu.
  Child<QCheckBox>(*a.view, "queueMessages")->click();
  Child<QPushButton>(*a.view, "sendButton")->click();
  ASSERT_EQ(a.core().QueuedTags(), std::vector<int>{2});
  SessionLogView& log = a.view->logView();
  log.setCurrentIndex(log.model()->index(2, 0));
  std::unique_ptr<QMenu> menu(log.MakeContextMenu(nullptr));
  const auto action = [&](const char* name) { return menu->findChild<QAction*>(QLatin1String(name)); };
  EXPECT_TRUE(action("logUnqueue")->isEnabled());
  EXPECT_TRUE(action("logDelete")->isEnabled());
  EXPECT_FALSE(action("logDebug")->isEnabled());
  action("logUnqueue")->trigger();
  EXPECT_TRUE(a.core().QueuedTags().empty());
  // Unqueueing sends the message, so the log grows to 4 entries: the send at row 2 and the
  // response at row 3.
  ASSERT_TRUE(WaitFor([&] { return a.core().log().size() == 4; }));
  EXPECT_EQ(a.Line(3), " Message RSP Received From Network");

  // Clear Log empties it.
  Child<QPushButton>(*a.view, "clearLogButton")->click();
  EXPECT_EQ(log.model()->rowCount(), 0);
}

// ---- Through the routing double, with the router's password ------------------------

TEST_F(ComView, RouterPasswordIsAskedInTheTandemLogonDialog) {
  testing::ZarvelDouble router;
  ASSERT_TRUE(router.Start());
  router.options().askPassword = true;
  logon.token = 0;
  // The token's bytes are folded high byte first, so the bytes 01 02 would give 0x0102. The token
  // is reset to 0 first so that no earlier value is shifted in.
  for (unsigned char c : router.router().IssueToken()) logon.token = (logon.token << 8) | c;
  Window w(registry, &logon, {"127.0.0.1", router.port(), -1}, "$SIMA", "$SIMB");
  TlsSettings tls;
  // The session is given the test CA as trusted, so its TLS connection to the routing double can
  // be verified.
  tls.trustedPem = testing::GetTestCertificates().caPem;
  auto context = TlsContext::Create(tls);
  ASSERT_TRUE(context) << context.text();
  w.view->session().SetTlsContext(*context);

  Child<QPushButton>(*w.view, "connectButton")->click();
  TandemLogonDialog& dialog = w.view->logonDialog();
  ASSERT_TRUE(WaitFor([&] { return dialog.isVisible(); }));
  // The window waits disabled; the dialog is a window of its own.
  EXPECT_FALSE(w.view->isEnabled());
  EXPECT_TRUE(dialog.isEnabled());
  EXPECT_EQ(dialog.windowTitle(), "Tandem Logon");
  // The user shown comes from the routing double.
  EXPECT_EQ(Child<QLabel>(dialog, "logonUser")->text(), "TESTUSER");
  QTest::keyClicks(Child<QLineEdit>(dialog, "logonPassword"), "SECRET");
  Child<QPushButton>(dialog, "logonOk")->click();
  EXPECT_FALSE(dialog.isVisible());
  // Pressing OK hides the dialog at once. The window is only enabled again when the session
  // reports that it is connected.
  ASSERT_TRUE(WaitFor([&] { return w.core().connected(); }));
  EXPECT_TRUE(w.view->isEnabled());
  EXPECT_EQ(Child<QLineEdit>(*w.view, "simulatorName")->text(), "$SIMA");
  // After logon, the simulator name and logical network are filled in from the router.
  EXPECT_EQ(Child<QLineEdit>(*w.view, "logicalNetwork")->text(), "NET1");
  EXPECT_EQ(w.view->windowTitle(), "doc.tarvo:Connected to : $SIMA");
}

// ---- The log at length ---------------------------------------------------------------

TEST_F(ComView, HundredThousandLinesScrollSelectAndCopyAtOnce) {
  Window w(registry, &logon, {}, "$TV1", "HOST");
  SessionLog& log = w.core().log();
  QElapsedTimer fill;
  fill.start();
  // Entries go straight into the session log, not through a connection. Even i are sent and odd
  // are received, so entry 0 is "sent" with time 0.
  for (int i = 0; i < 100'000; ++i) {
    LogEntry e;
    e.time = static_cast<std::uint32_t>(i);
    e.direction = (i % 2) ? LogDirection::Received : LogDirection::Sent;
    e.name = "REQ";
    e.peer = "HOST";
    (void)log.Append(std::move(e));
  }
  const qint64 fillMs = fill.elapsed();
  SessionLogView& view = w.view->logView();
  // Pending events are processed outside the timed part so the view first takes in the appended
  // rows.
  QApplication::processEvents();

  // Only scrolling, select all and copy are timed, and both times are printed for inspection.
  QElapsedTimer t;
  t.start();
  view.scrollToBottom();
  QApplication::processEvents();
  view.setFocus();
  QTest::keySequence(&view, QKeySequence::SelectAll);
  QTest::keySequence(&view, QKeySequence::Copy);
  QApplication::processEvents();
  const qint64 ms = t.elapsed();
  std::printf("log of 100000 lines: appended in %lld ms; scroll to bottom, select all and copy in %lld ms\n",
              static_cast<long long>(fillMs), static_cast<long long>(ms));

  EXPECT_EQ(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
  EXPECT_EQ(view.SelectedTags().size(), 100'000u);
  const QString copied = QApplication::clipboard()->text();
  // Every copied line ends in CR LF, including the last, so the count equals the number of lines.
  EXPECT_EQ(copied.count(QStringLiteral("\r\n")), 100'000);
  EXPECT_TRUE(copied.startsWith("00:00:00.00 Message REQ sent to HOST\r\n")) << copied.left(60).toStdString();
  EXPECT_LT(ms, 1000);
}

// ---- The message views of the log ---------------------------------------------------------

// A request of the document behind an XPNET header from SRC, decoded into the log.
int LogRequest(Window& w, std::string_view stan) {
  auto m = testing::Build(w.doc, "REQ");
  EXPECT_TRUE(m->SetValue("STAN", stan).ok());
  const std::string text = m->Bytes();
  // The default header gets the body's length as the 16-bit word at offset 33 and "SRC" in its
  // bytes 6 to 8. The detail window later shows that text as the source.
  std::string data = XpnetHeader::MakeDefault();
  EXPECT_TRUE(XpnetHeader::SetWord(data, 33, static_cast<std::uint16_t>(text.size())));
  data.replace(6, 3, "SRC");
  // The returned number serves as both the row and the tag of the new log entry.
  return w.core().DecodeBytes(data + text);
}

TEST_F(ComView, DoubleClickOpensTheDetailWindowWhichKeepsItsCopyWhenTheLogIsCleared) {
  Window w(registry, &logon, {}, "$TV1", "HOST");
  const int first = LogRequest(w, "000001");
  (void)w.core().LogText("between");
  const int second = LogRequest(w, "000002");
  QApplication::processEvents();
  SessionLogView& log = w.view->logView();
  const QModelIndex index = log.model()->index(second, 0);
  const QPoint at = log.visualRect(index).center();
  // A single click first selects the row under the point, then the double click opens the detail
  // window on it.
  QTest::mouseClick(log.viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(log.viewport(), Qt::LeftButton, {}, at);
  MessageDetailWindow* detail = w.view->detailWindow();
  ASSERT_NE(detail, nullptr);
  EXPECT_TRUE(detail->isVisible());
  EXPECT_EQ(detail->nameEdit()->text(), "REQ");
  EXPECT_EQ(detail->sourceEdit()->text(), "SRC");
  EXPECT_EQ(log.currentIndex().row(), second);
  // A script's DisplayMsg while the window is open.
  EXPECT_FALSE(w.view->ShowMessageDetail(first, true));
  // Stepping back passes over the plain text line "between" and lands on the first request.
  detail->previousButton()->click();  // over the text line
  EXPECT_EQ(w.core().log().TagOf(static_cast<std::uint64_t>(detail->controller().position())), first);

  // Clearing the log leaves the window its own copy, while its controller reports the entry gone.
  w.view->ClearLogClicked();
  EXPECT_TRUE(detail->controller().gone());
  EXPECT_EQ(detail->nameEdit()->text(), "REQ");
  detail->close();
  // Closing takes effect only after events are processed, and the view then drops its pointer.
  QApplication::processEvents();
  EXPECT_EQ(w.view->detailWindow(), nullptr);

  // Modal, as a script's DisplayMsg opens it.
  const int again = LogRequest(w, "000003");
  // The check runs inside the modal loop started by the next call. Accepting the window lets that
  // call return true.
  QTimer::singleShot(0, [&] {
    ASSERT_NE(w.view->detailWindow(), nullptr);
    EXPECT_TRUE(w.view->detailWindow()->isModal());
    w.view->detailWindow()->accept();
  });
  EXPECT_TRUE(w.view->ShowMessageDetail(again, true));
  // For a plain text line no message window opens, so the call returns false.
  EXPECT_FALSE(w.view->ShowMessageDetail(w.core().LogText("no message"), true));
}

TEST_F(ComView, CompareMessagesOpensForTwoRecognisedLines) {
  Window w(registry, &logon, {}, "$TV1", "HOST");
  const int first = LogRequest(w, "000001");
  const int second = LogRequest(w, "000002");
  // The junk bytes are logged as an entry that is not recognised as a message.
  const int unknown = w.core().ImportBytes("junk");
  QApplication::processEvents();
  SessionLogView& log = w.view->logView();
  const auto select = [&](std::initializer_list<int> rows) {
    log.clearSelection();
    for (int row : rows) log.selectionModel()->select(log.model()->index(row, 0), QItemSelectionModel::Select);
  };
  // With one unrecognised line selected, Compare stays disabled. Two recognised requests enable
  // it.
  select({first, unknown});
  {
    std::unique_ptr<QMenu> menu(log.MakeContextMenu(nullptr));
    EXPECT_FALSE(menu->findChild<QAction*>(QStringLiteral("logCompare"))->isEnabled());
  }
  select({first, second});
  std::unique_ptr<QMenu> menu(log.MakeContextMenu(nullptr));
  QAction* compare = menu->findChild<QAction*>(QStringLiteral("logCompare"));
  ASSERT_TRUE(compare->isEnabled());
  EXPECT_EQ(compare->text(), "Compare Messages");
  compare->trigger();
  // Triggering Compare creates the compare window as a child of the view.
  auto* window = w.view->findChild<MessageCompareWindow*>();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), "Messages Compare");
}

// ---- The "Tandem Logon" dialog --------------------------------------------------------

TEST(TandemLogon, PasswordsOfOneToEightCharactersAreHandedOver) {
  App();
  struct Case {
    const char* typed;
    bool accepted;
  };
  // An empty password and one of nine characters are refused. Lengths from one to eight are
  // accepted.
  const Case cases[] = {{"", false}, {"123456789", false}, {"abc", true}, {"12345678", true}, {"x", true}};
  for (const Case& c : cases) {
    TandemLogonDialog dialog;
    int answers = 0;
    std::string got;
    dialog.Ask("OPERATOR", [&](std::string* password) {
      ++answers;
      ASSERT_NE(password, nullptr);
      got = *password;
    });
    auto* edit = Child<QLineEdit>(dialog, "logonPassword");
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    QTest::keyClicks(edit, c.typed);
    // Acceptance checks the length. A refused password leaves the dialog open with the error
    // shown, and the callback is not called.
    dialog.accept();
    auto* error = Child<QLabel>(dialog, "logonError");
    if (c.accepted) {
      EXPECT_EQ(answers, 1) << c.typed;
      EXPECT_EQ(got, c.typed);
      EXPECT_FALSE(dialog.isVisible());
      // The field keeps nothing of it, not even to undo.
      EXPECT_TRUE(edit->text().isEmpty());
      EXPECT_FALSE(edit->isUndoAvailable());
    } else {
      EXPECT_EQ(answers, 0) << c.typed;
      EXPECT_TRUE(dialog.isVisible()) << c.typed;
      EXPECT_FALSE(error->isHidden());
      EXPECT_EQ(error->text(), "Invalid password length");
    }
  }
}

TEST(TandemLogon, CancelAnswersNothingAndTheSessionsCancelIsSilent) {
  App();
  TandemLogonDialog dialog;
  std::vector<bool> answers;  // true: a password came
  dialog.Ask("OPERATOR", [&](std::string* p) { answers.push_back(p != nullptr); });
  EXPECT_EQ(Child<QLabel>(dialog, "logonText")->text(),
            "ZARVEL Process has the PASSWORD parameter enabled. \nPlease enter the password for the following user");
  EXPECT_EQ(Child<QLabel>(dialog, "logonUser")->text(), "OPERATOR");
  QTest::keyClicks(Child<QLineEdit>(dialog, "logonPassword"), "abc");
  // Cancel answers the callback once, with a null pointer, and the typed text is cleared.
  Child<QPushButton>(dialog, "logonCancel")->click();
  EXPECT_EQ(answers, std::vector<bool>{false});
  EXPECT_TRUE(Child<QLineEdit>(dialog, "logonPassword")->text().isEmpty());

  // The session gave up waiting: closed without an answer.
  dialog.Ask("OPERATOR", [&](std::string* p) { answers.push_back(p != nullptr); });
  QTest::keyClicks(Child<QLineEdit>(dialog, "logonPassword"), "abc");
  // Cancel from the session hides the dialog without an answer. A later accept finds no pending
  // request, so answers keeps its single entry.
  dialog.Cancel();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_FALSE(dialog.asking());
  EXPECT_TRUE(Child<QLineEdit>(dialog, "logonPassword")->text().isEmpty());
  dialog.accept();
  EXPECT_EQ(answers.size(), 1u);
}

}  // namespace
}  // namespace tarvo
