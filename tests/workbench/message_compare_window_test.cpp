/*
 * Tests the window that compares two messages. Its list shows each differing field as a name line,
 * then the first value and then the second value in brackets. A table gives both messages' header
 * texts. Copy puts the comparison text on the clipboard and reports it through the notifier, and
 * Print hands a print job to a replaceable hook that picks the printer. The fixture gives every
 * test the same two headers and three entries, one of which holds a byte above 127.
 */
#include "workbench/message_compare_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QListWidget>
#include <QPrinter>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include "model/notifier.h"
#include "workbench/pdf_text.h"
#include "workbench/widget_app.h"

namespace tarvo {
namespace {

// Builds header texts with a fixed destination, so two headers differ only in the name, source and
// sequence passed in.
MessageHeaderTexts Header(std::string name, std::string source, std::string sequence) {
  MessageHeaderTexts h;
  h.name = std::move(name);
  h.source = std::move(source);
  h.destination = "XPNET";
  h.sequenceNumber = std::move(sequence);
  return h;
}

class MessageCompareWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::EnsureWidgetApp(); }

  RecordingNotifier notifier;
  const MessageHeaderTexts first = Header("AUTH-REQUEST-0100", "ACQ", "000001");
  // Has the same message name as the first header; source and sequence differ, so the two table
  // rows can be told apart.
  const MessageHeaderTexts second = Header("AUTH-REQUEST-0100", "ACQ-2", "000002");
  // A value with a byte above 127: texts are Latin-1, not UTF-8.
  const std::vector<CompareEntry> entries = {{"TXN-AMOUNT", "000000001000", "000000002500"},
                                             {"CARDHOLDER-NAME", "REN\xC9 DUPONT", std::string(kEntryNotFound)},
                                             {"ADDL-DATA", std::string(kEntryNotFound), "ABC"}};
};

// Each entry yields three list items: the name, then the first and second values in brackets.
// kEntryNotFound shows as "[Entry Not Found]", as for CARDHOLDER-NAME's missing second value.
TEST_F(MessageCompareWindowTest, ListsEachDifferenceWithTheFirstValueAboveTheSecond) {
  MessageCompareWindow w(first, second, entries, notifier, QStringLiteral("Simulator"));
  EXPECT_EQ(w.windowTitle(), "Messages Compare");
  QStringList rows;
  // Items are trimmed, so any indentation of the value lines is not checked.
  for (int i = 0; i < w.list().count(); ++i) rows << w.list().item(i)->text().trimmed();
  EXPECT_EQ(rows, QStringList({"TXN-AMOUNT", "[000000001000]", "[000000002500]", "CARDHOLDER-NAME",
                               QString::fromLatin1("[REN\xC9 DUPONT]"), "[Entry Not Found]", "ADDL-DATA",
                               "[Entry Not Found]", "[ABC]"}));

  const QTableWidget& table = w.headerTable();
  QStringList columns;
  for (int c = 0; c < table.columnCount(); ++c) columns << table.horizontalHeaderItem(c)->text();
  // After a "First"/"Second" label, the columns follow the header texts: name, source, destination
  // and sequence number.
  EXPECT_EQ(columns, QStringList({"Message", "Name", "Source", "Destination", "Seq-Num"}));
  const QStringList expected[] = {{"First", "AUTH-REQUEST-0100", "ACQ", "XPNET", "000001"},
                                  {"Second", "AUTH-REQUEST-0100", "ACQ-2", "XPNET", "000002"}};
  ASSERT_EQ(table.rowCount(), 2);
  for (int r = 0; r < 2; ++r) {
    QStringList cells;
    for (int c = 0; c < table.columnCount(); ++c) cells << table.item(r, c)->text();
    EXPECT_EQ(cells, expected[r]);
  }
}

TEST_F(MessageCompareWindowTest, CopyPutsTheComparisonTextOnTheClipboardAndSaysSo) {
  MessageCompareWindow w(first, second, entries, notifier, QStringLiteral("Simulator"));
  // The clipboard is cleared first, so text left by an earlier test cannot make the check pass.
  QApplication::clipboard()->clear();
  w.copyButton().click();
  const std::string expected = CompareCopyText(first, second, entries);
  // CompareCopyText gives bytes; reading them as Latin-1 makes the byte above 127 compare as the
  // same character the window put on the clipboard.
  EXPECT_EQ(QApplication::clipboard()->text(),
            QString::fromLatin1(expected.data(), static_cast<qsizetype>(expected.size())));
  EXPECT_EQ(notifier.messages, std::vector<std::string>{std::string(kCopiedToClipboardText)});
}

TEST_F(MessageCompareWindowTest, PrintSendsTheComparisonToTheChosenPrinter) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("compare.pdf"));
  MessageCompareWindow w(first, second, entries, notifier, QStringLiteral("net.aud"));
  int asked = 0;
  // The hook stands in for the print dialog: it receives the job, runs it on a PDF printer writing
  // into the temporary dir, and returns true as an accepted dialog would.
  w.SetPrintHook([&](const std::function<void(QPrinter&)>& job) {
    ++asked;
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    job(printer);
    return true;
  });
  w.printButton().click();
  EXPECT_EQ(asked, 1);
  QFile pdf(path);
  ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
  EXPECT_TRUE(pdf.readAll().startsWith("%PDF"));
  // Only the text check needs pdftotext; the PDF header check above runs everywhere.
  if (!testing::HavePdfToText()) GTEST_SKIP() << "pdftotext is not installed";
  const auto text = testing::PdfToText(path);
  ASSERT_TRUE(text);
  // The "net.aud" passed to the constructor is printed as the audit file name; FirstOutOfOrder
  // returns "" only when each text appears after the one before it.
  EXPECT_EQ(testing::FirstOutOfOrder(testing::Squeezed(*text),
                                     {"Audit File: net.aud", "First AUTH-REQUEST-0100 ACQ XPNET 000001",
                                      "Second AUTH-REQUEST-0100 ACQ-2 XPNET 000002", "TXN-AMOUNT",
                                      "[000000001000]", "[000000002500]", "CARDHOLDER-NAME", "ADDL-DATA", "[ABC]"}),
            "")
      << text->toStdString();
  // A cancelled print dialog prints nothing and is no failure to report.
  w.SetPrintHook([](const std::function<void(QPrinter&)>&) { return false; });
  EXPECT_FALSE(w.Print());
  // The emptiness check covers both prints: neither the accepted job nor the refused one sent a
  // notifier message.
  EXPECT_TRUE(notifier.messages.empty());
}

}  // namespace
}  // namespace tarvo
