// The trace report window on the offscreen platform: the report's colours
// and levels, "Find next" in both directions with whole word and case (the
// highlight, the selection, "Not Found"), scrolling to a find, copy, print,
// and "Debug Message" in a session's log opening the line's trace.
#include "workbench/trace_window.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QFile>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QCheckBox>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QPlainTextEdit>

#include <cstring>

#include "comms/comm_session.h"
#include "comms/session_registry.h"
#include "document/tarvo_doc.h"
#include "engine/message_instance.h"
#include "model/notifier.h"
#include "rules/field_group_session.h"
#include "widget_app.h"
#include "workbench/com_view.h"
#include "workbench/session_log_view.h"

namespace tarvo {
namespace {

// "Building Message AUTH Using Template T1\n"
// "\tAdding Field AUTH-CODE[0] Value Of [auth]\n"
// "\tAdding Field AUTHX[0] Value Of [12]\n"
// "Error: Unable to Find Field X\n"
std::vector<TraceRecord> SampleTrace() {
  // The trace has one nested level: the two Adding lines are indented under Building Message, and
  // the error line is back at the top.
  EngineTrace t;
  t.AddLine(TracePattern::BuildingMessage, {"AUTH", "T1"});
  t.OpenLevel();
  t.AddLine(TracePattern::AddingField, {"AUTH-CODE[0]", "auth"});
  t.AddLine(TracePattern::AddingField, {"AUTHX[0]", "12"});
  t.CloseLevel();
  t.AddLine(TracePattern::ErrorText, {"Error: Unable to Find Field X"});
  return t.records();
}

// This is the text the window should show, converted as Latin-1 the same way the renderer's bytes
// are.
QString SampleText() { return QString::fromLatin1(RenderTrace(SampleTrace()).text); }

class TraceWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::EnsureWidgetApp(); }
  RecordingNotifier notifier;
};

// The character format of the character at `pos`.
QTextCharFormat FormatAt(const TraceWindow& w, int pos) {
  // A cursor's charFormat is the format of the character before it, so the position is pos + 1 to
  // read the character at pos.
  QTextCursor c(w.report().document());
  c.setPosition(pos + 1);
  return c.charFormat();
}

TEST_F(TraceWindowTest, ShowsTheReportColouredAndIndentedUnderTheProductName) {
  TraceWindow w(SampleTrace(), &notifier);
  EXPECT_EQ(w.windowTitle(), "Tarvo");
  EXPECT_EQ(w.ReportText(), SampleText());
  EXPECT_TRUE(w.report().isReadOnly());
  EXPECT_EQ(w.report().document()->defaultFont().family(), "Courier New");
  // Literal text blue, names red, values red and underlined; tabs plain.
  const QString text = w.ReportText();
  struct Expect {
    const char* piece;
    QColor colour;
    bool underline;
  };
  for (const Expect& e : {Expect{"Building Message ", Qt::blue, false}, Expect{"AUTH ", Qt::red, false},
                          Expect{"T1", Qt::red, true}, Expect{"auth", Qt::red, true},
                          Expect{"Error: Unable", Qt::red, false}}) {
    // indexOf takes the first occurrence, e.g. "AUTH " matches in "Message AUTH Using" before any
    // field name.
    const int at = static_cast<int>(text.indexOf(QLatin1String(e.piece)));
    ASSERT_GE(at, 0) << e.piece;
    const QTextCharFormat f = FormatAt(w, at);
    EXPECT_EQ(f.foreground().color(), e.colour) << e.piece;
    EXPECT_EQ(f.fontUnderline(), e.underline) << e.piece;
  }
  // The first tab, which starts the indented line, has no foreground brush, so tabs carry no
  // colour.
  EXPECT_EQ(FormatAt(w, static_cast<int>(text.indexOf('\t'))).foreground().style(), Qt::NoBrush);
  // The caret starts at the top; down is the default direction.
  EXPECT_EQ(w.report().textCursor().position(), 0);
  EXPECT_TRUE(w.down().isChecked());
  EXPECT_FALSE(w.up().isChecked());
  EXPECT_FALSE(w.wholeWord().isChecked());
  EXPECT_FALSE(w.matchCase().isChecked());
}

TEST_F(TraceWindowTest, FindNextSelectsAndHighlightsOrSaysNotFound) {
  TraceWindow w(SampleTrace(), &notifier);
  const QString text = SampleText();
  // These are the offsets of the hits: "AUTH" in the Building line, "AUTH-CODE", the lower-case
  // value "auth]" and the first "Adding".
  const int first = static_cast<int>(text.indexOf(QLatin1String("AUTH")));
  const int code = static_cast<int>(text.indexOf(QLatin1String("AUTH-CODE")));
  const int value = static_cast<int>(text.indexOf(QLatin1String("auth]")));
  const int adding = static_cast<int>(text.indexOf(QLatin1String("Adding")));
  struct Step {
    const char* what;
    bool wholeWord;
    bool matchCase;
    bool up;
    int found;  // -1: "Not Found"
  };
  // Each step starts from the previous selection. Case-insensitive "auth" goes first, then code,
  // then value; from value, match-case "auth" and whole-word "AUTH" find nothing. Whole-word up
  // reaches code, "Adding" up reaches the first Adding, up again fails, and "ADDING" down finds
  // the second Adding.
  const Step steps[] = {
      {"auth", false, false, false, first},
      {"auth", false, false, false, code},
      {"auth", false, false, false, value},
      {"auth", false, true, false, -1},   // no lower-case "auth" after the value, no wrap
      {"AUTH", true, true, false, -1},    // AUTHX is not the word AUTH
      {"auth", true, false, true, code},  // back up from the value: "-" ends the word
      {"Adding", false, false, true, adding},
      {"Adding", false, false, true, -1},  // nothing above the first one
      {"ADDING", false, false, false, static_cast<int>(text.indexOf(QLatin1String("Adding"), adding + 1))},
  };
  auto* findNext = w.findChild<QPushButton*>("findNext");
  ASSERT_NE(findNext, nullptr);
  EXPECT_EQ(findNext->text(), "Find next");
  // The button stays disabled while the find box is empty.
  EXPECT_FALSE(findNext->isEnabled());  // until there is something to find
  std::size_t notFound = 0;
  // before holds the last successful selection, which a "Not Found" must leave unchanged.
  QTextCursor before = w.report().textCursor();
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.what) + (s.up ? " up" : " down"));
    w.findWhat().setText(QString::fromLatin1(s.what));
    w.wholeWord().setChecked(s.wholeWord);
    w.matchCase().setChecked(s.matchCase);
    (s.up ? w.up() : w.down()).setChecked(true);
    findNext->click();
    const QTextCursor c = w.report().textCursor();
    if (s.found < 0) {
      ++notFound;
      // Each miss adds exactly one notifier message, so the count stays equal to the misses so
      // far.
      ASSERT_EQ(notifier.messages.size(), notFound);
      EXPECT_EQ(notifier.messages.back(), "Not Found");
      // The previous highlight is gone; the selection stays where it was.
      EXPECT_TRUE(w.report().extraSelections().isEmpty());
      EXPECT_FALSE(w.Highlighted().has_value());
      EXPECT_EQ(c.selectionStart(), before.selectionStart());
      EXPECT_EQ(c.selectionEnd(), before.selectionEnd());
      continue;
    }
    ASSERT_EQ(notifier.messages.size(), notFound) << "unexpected Not Found";
    const int length = static_cast<int>(std::strlen(s.what));
    EXPECT_EQ(c.selectionStart(), s.found);
    EXPECT_EQ(c.selectionEnd(), s.found + length);
    const auto marks = w.report().extraSelections();
    // Exactly one extra selection exists, so each new find replaces the previous highlight.
    ASSERT_EQ(marks.size(), 1);
    EXPECT_EQ(marks.front().cursor.selectionStart(), s.found);
    EXPECT_EQ(marks.front().cursor.selectionEnd(), s.found + length);
    EXPECT_EQ(marks.front().format.background().color(), QColor(Qt::yellow));
    before = c;
  }
}

TEST_F(TraceWindowTest, FindNextScrollsTheFoundTextIntoView) {
  EngineTrace t;
  // With 400 lines the report is far taller than a 300-pixel window, so reaching the last line
  // needs a scroll.
  for (int i = 0; i < 400; ++i) t.AddLine(TracePattern::BuildingTemplate, {"T" + std::to_string(i)});
  t.AddLine(TracePattern::FreeText, {"THE END"});
  TraceWindow w(t.records(), &notifier);
  w.resize(600, 300);
  w.show();
  // Scroll bar ranges are only set once the window is laid out and exposed.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  EXPECT_EQ(w.report().verticalScrollBar()->value(), 0);
  w.findWhat().setText(QStringLiteral("the end"));
  ASSERT_TRUE(w.FindNext());
  EXPECT_GT(w.report().verticalScrollBar()->value(), 0);
  // The caret's rectangle lies inside the viewport, so the found text is actually visible.
  EXPECT_TRUE(w.report().viewport()->rect().contains(w.report().cursorRect()));
}

TEST_F(TraceWindowTest, CopyTakesTheSelectionOrTheWholeReport) {
  TraceWindow w(SampleTrace(), &notifier);
  auto* copy = w.findChild<QPushButton*>("copyReport");
  ASSERT_NE(copy, nullptr);
  QApplication::clipboard()->clear();
  // With nothing selected, the whole report is copied.
  copy->click();
  EXPECT_EQ(QApplication::clipboard()->text(), SampleText());
  w.findWhat().setText(QStringLiteral("auth-code[0] value"));
  ASSERT_TRUE(w.FindNext());
  copy->click();
  // The copy takes the report's own case, not the lower-case text that was searched for.
  EXPECT_EQ(QApplication::clipboard()->text(), "AUTH-CODE[0] Value");
}

TEST_F(TraceWindowTest, PrintsTheReportAsTheDocumentTarvo) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  TraceWindow w(SampleTrace(), &notifier);
  QPrinter printer;
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(dir.filePath("trace.pdf"));
  // Printing to a PDF file lets the test check the job's name and that real content was written,
  // with more than 1000 bytes.
  w.PrintTo(printer);
  EXPECT_EQ(printer.docName(), "Tarvo");
  QFile pdf(dir.filePath("trace.pdf"));
  ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
  const QByteArray bytes = pdf.readAll();
  EXPECT_TRUE(bytes.startsWith("%PDF"));
  EXPECT_GT(bytes.size(), 1000);
}

TEST_F(TraceWindowTest, AValueWithControlCharactersIsFoundWhereItIsShown) {
  // A carriage return and a line feed inside a value are line breaks on
  // screen; what follows them is still found at its place.
  EngineTrace t;
  // The value holds a CR LF, a lone CR and a non-ASCII byte, all before a following line.
  t.AddLine(TracePattern::AddingField, {"F[0]", "a\r\nb\rc\xA0" "d"});
  t.AddLine(TracePattern::FreeText, {"AFTER"});
  TraceWindow w(t.records(), &notifier);
  for (const QString what : {QStringLiteral("AFTER"), QString::fromLatin1("c\xA0" "d")}) {
    // Each search starts from the top, so the order of the two finds does not matter.
    w.report().moveCursor(QTextCursor::Start);
    w.findWhat().setText(what);
    ASSERT_TRUE(w.FindNext()) << what.toStdString();
    EXPECT_EQ(w.report().textCursor().selectedText(), what);
  }
  // A character no report can hold is not found.
  w.findWhat().setText(QStringLiteral("\u20AC"));
  // The window reports no match for this character and does not throw.
  EXPECT_FALSE(w.FindNext());
}

TEST_F(TraceWindowTest, DebugMessageOnATracedLogLineOpensItsTrace) {
  CTarvoDoc doc;
  VariableStore variables;
  SessionRegistry registry;
  ComViewServices services;
  services.notifier = &notifier;
  services.registry = &registry;
  // The view is built directly with services, without a main frame, so its log and context menu
  // can be driven alone.
  CComView view(doc, &variables, "doc.tarvo", services, {});
  SessionLog& log = view.session().core().log();
  auto traced = std::make_unique<MessageInstance>(&doc);
  // Only a message with tracing on carries a trace, so only that entry gets "Debug Message"
  // enabled.
  traced->SetTracing(true);
  traced->trace().AddLine(TracePattern::BuildingMessage, {"AUTH", "T1"});
  LogEntry withTrace;
  withTrace.direction = LogDirection::Sent;
  withTrace.name = "AUTH";
  withTrace.message = std::move(traced);
  // The tag Append returns is used below as the entry's row in the log view's model.
  const int tracedTag = log.Append(std::move(withTrace));
  LogEntry plain;
  plain.direction = LogDirection::Sent;
  plain.name = "PLAIN";
  plain.message = std::make_unique<MessageInstance>(&doc);
  const int plainTag = log.Append(std::move(plain));

  SessionLogView& logView = view.logView();
  auto menuFor = [&](int tag) {
    // The menu is built for the current selection, so the row must be selected first.
    logView.selectionModel()->select(logView.model()->index(tag, 0), QItemSelectionModel::ClearAndSelect);
    // The caller owns the returned menu, so unique_ptr deletes it when the block ends.
    return std::unique_ptr<QMenu>(logView.MakeContextMenu(nullptr));
  };
  {
    auto menu = menuFor(plainTag);
    auto* debug = menu->findChild<QAction*>("logDebug");
    ASSERT_NE(debug, nullptr);
    EXPECT_EQ(debug->text(), "Debug Message");
    EXPECT_FALSE(debug->isEnabled());
  }
  auto menu = menuFor(tracedTag);
  auto* debug = menu->findChild<QAction*>("logDebug");
  ASSERT_NE(debug, nullptr);
  ASSERT_TRUE(debug->isEnabled());
  // Triggering opens a TraceWindow as a child of the view, showing only this entry's trace line,
  // and it is set to delete itself on close.
  debug->trigger();
  const auto windows = view.findChildren<TraceWindow*>();
  ASSERT_EQ(windows.size(), 1);
  EXPECT_EQ(windows.front()->ReportText(), "Building Message AUTH Using Template T1\n");
  EXPECT_TRUE(windows.front()->isVisible());
  EXPECT_TRUE(windows.front()->testAttribute(Qt::WA_DeleteOnClose));
}

}  // namespace
}  // namespace tarvo
