// "&Validate Document" and "&XRef" in the workbench: the report of the
// active document (broken and unused references, the totals) in the trace
// window, and the report of one definition.
#include "workbench/document_report_view.h"

#include <gtest/gtest.h>

#include <QAction>

#include "engine/engine_test_support.h"
#include "model/notifier.h"
#include "widget_app.h"
#include "workbench/main_window.h"
#include "workbench/trace_window.h"

namespace tarvo {
namespace {

// Each test gets a fresh main frame wired to a recording notifier, so any message or question the
// workbench raises is captured in `notifier` and never shown on screen.
class DocumentReportView : public ::testing::Test {
 protected:
  void SetUp() override {
    // The widget application has to exist before any widget is built, so this runs before the
    // frame is made.
    testing::EnsureWidgetApp();
    CMainFrame::Services s;
    s.notifier = &notifier;
    frame = std::make_unique<CMainFrame>(s);
  }
  // Template T lays out field A; B is unused; M replies with a message that
  // is gone; LEN, A's length field, is a constant without the numeric flag.
  WorkbenchDocument& BrokenDocument() {
    // NewDocument gives the frame an active document, which is what the validate action waits for
    // before it enables.
    WorkbenchDocument& d = frame->NewDocument();
    FieldDef a = test::Ascii("A", 2, "AB");
    a.lengthField = "LEN";
    EXPECT_TRUE(d.doc.AddField(a));
    EXPECT_TRUE(d.doc.AddField(test::Ascii("B", 2, "CD")));
    // LEN holds the two-character ASCII constant "02". Because it has no numeric flag and is not a
    // length-type field, the report gives A two errors.
    EXPECT_TRUE(d.doc.AddField(test::Ascii("LEN", 2, "02")));
    EXPECT_TRUE(d.doc.AddTemplate(test::MakeTemplate("T", {{"A"}, {"LEN"}})));
    MessageDef m = test::Message("M", "T");
    m.reply = "GONE";
    EXPECT_TRUE(d.doc.AddMessage(m));
    // Clearing the flag after building means a later IsModified() of true could only come from the
    // report code.
    d.doc.SetModified(false);
    return d;
  }
  // Collects every trace window under the frame. One trigger of the validate action should leave
  // exactly one.
  std::vector<TraceWindow*> Reports() const {
    std::vector<TraceWindow*> out;
    for (TraceWindow* w : frame->findChildren<TraceWindow*>()) out.push_back(w);
    return out;
  }

  RecordingNotifier notifier;
  std::unique_ptr<CMainFrame> frame;
};

TEST_F(DocumentReportView, ValidateDocumentShowsTheReportOfTheActiveDocument) {
  QAction* validate = frame->FindAction("validateDocument");
  ASSERT_NE(validate, nullptr);
  EXPECT_EQ(validate->text(), "&Validate Document");
  EXPECT_FALSE(validate->isEnabled());  // needs a document
  WorkbenchDocument& d = BrokenDocument();
  ASSERT_TRUE(validate->isEnabled());
  validate->trigger();
  const auto reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  TraceWindow& w = *reports.front();
  EXPECT_EQ(w.windowTitle(), "Tarvo");
  EXPECT_TRUE(w.isVisible());
  const QString text = w.ReportText();
  // These lines add up to three errors (two about A, one about M's reply) and one warning (B
  // unused), which matches the totals line at the end.
  for (const char* line : {
           "\tError   : Field A is using Associated Length Field LEN that is not Numeric\n",
           "\tError   : Field A is using Associated Length Field LEN that is not of Field Length Type\n",
           "\tWarning : Field B Is not Being Used\n",
           "\tError   : Message M is using Message GONE that does not exist\n",
           "\n Warning List: \n\tField B Is not Being Used\n",
           "\n Total Number of Warnings : 1\n Total Number of Errors   : 3\n",
       })
    EXPECT_TRUE(text.contains(QLatin1String(line))) << line << "\n---\n" << text.toStdString();
  // Every line the report holds, in its order.
  EXPECT_EQ(text, QString::fromLatin1(ReportText(ValidateDocument(d.doc))));
  // Validation only reads.
  EXPECT_FALSE(d.doc.IsModified());
  // The report goes only to the trace window; no message is sent through the notifier.
  EXPECT_TRUE(notifier.messages.empty());
}

TEST_F(DocumentReportView, CrossReferenceReportsOneDefinitionAndItsUsers) {
  WorkbenchDocument& d = BrokenDocument();
  struct Case {
    ReportKind kind;
    const char* name;
    std::vector<const char*> lines;
    std::vector<const char*> absent;
  };
  // Each case lists text that must appear and text that must not. The last looks up an unknown
  // field and expects only the "Unable To Find" line, with no Information heading.
  const Case cases[] = {
      {ReportKind::Field, "A", {"Field A Information", "Templates Using Field A", "\tT\n"}, {"Total Number"}},
      {ReportKind::Template, "T", {"Template T Information", "Messages Using Template T", "\tM\n"}, {"Field B"}},
      {ReportKind::Message, "M", {"Message M is using Message GONE that does not exist"}, {"Template T Information"}},
      {ReportKind::Field, "NOPE", {"Unable To Find Field NOPE\n"}, {"Information"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each call returns a new trace window parented to the frame, not a top-level window.
    TraceWindow* w = ShowCrossReference(frame.get(), d, c.kind, c.name);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->parentWidget(), frame.get());
    const QString text = w->ReportText();
    for (const char* line : c.lines) EXPECT_TRUE(text.contains(QLatin1String(line))) << line << "\n" << text.toStdString();
    for (const char* line : c.absent) EXPECT_FALSE(text.contains(QLatin1String(line))) << line;
    // Closing each report before the next case keeps the cases from seeing each other's windows.
    w->close();
  }
  EXPECT_FALSE(d.doc.IsModified());
}

}  // namespace
}  // namespace tarvo
