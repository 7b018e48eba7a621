/*
 * Tests how messages and a comparison are printed, in two ways. One prints through a PDF printer
 * and reads the file back with pdftotext, as a person would read the page. The other checks the
 * cell pages from LayoutMessages directly, on several page sizes. Helpers build a decoded item
 * with five field lines and a raw item of counted bytes under one shared header. Each page should
 * open with the audit file name and page number, then the headings, then the field or raw lines,
 * and PrintableText's handling of control and Latin-1 bytes is checked separately.
 */
#include "workbench/message_printing.h"

#include <gtest/gtest.h>

#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "workbench/pdf_text.h"
#include "workbench/widget_app.h"

namespace tarvo {
namespace {

using testing::FirstOutOfOrder;
using testing::PrintedText;
using testing::Squeezed;

// Builds one field line; an empty bit path or description prints as nothing.
FieldLine Field(std::size_t offset, std::size_t length, std::string bitPath, std::string name, std::string value,
                std::string description = {}) {
  FieldLine line;
  line.offset = offset;
  line.length = length;
  line.bitPath = std::move(bitPath);
  line.name = std::move(name);
  line.value = std::move(value);
  line.description = std::move(description);
  return line;
}

// Every header text is set, so each heading label in the first printing test has a value to show.
MessageHeaderTexts Header() {
  MessageHeaderTexts h;
  h.source = "ACQ-STATION";
  h.destination = "XPNET";
  h.name = "AUTH-REQUEST-0100";
  h.dateTime = "2026/12/15 10:11:12.34";
  h.sequenceNumber = "000123";
  h.length = 57;
  h.fail = 3;
  return h;
}

MessageViewItem Decoded() {
  MessageViewItem item;
  item.header = Header();
  item.decoded = true;
  // The lines cover an empty bit path, a description printed after the value, and a dotted bit
  // path for a subfield.
  item.lines = {Field(0, 4, "", "MSG-TYPE", "0100"),
                Field(4, 8, "", "BITMAP", "7020000000000000", "2 3 4 11"),
                Field(12, 6, "3", "PROC-CODE", "000000", "Purchase"),
                Field(18, 12, "4", "TXN-AMOUNT", "000000001000"),
                Field(30, 4, "127.2", "SUB-FIELD-TWO", "ABCD")};
  return item;
}

MessageViewItem Raw(std::size_t size) {
  MessageViewItem item;
  item.header = Header();
  // Byte i is i cut to a char, so Raw(20) prints 00 to 13 in hex and Raw(300) passes every byte
  // value at least once.
  for (std::size_t i = 0; i < size; ++i) item.raw += static_cast<char>(i);
  return item;
}

// Every text of a laid-out page, line by line, cells joined by a blank.
QStringList Texts(const PrintPage& page) {
  QStringList lines;
  for (const PrintLine& line : page) {
    QStringList cells;
    for (const PrintCell& cell : line.cells) cells << cell.text;
    lines << cells.join(QLatin1Char(' '));
  }
  return lines;
}

class MessagePrinting : public ::testing::Test {
 protected:
  // Skips the whole suite when pdftotext is missing; the MessagePrintLayout tests below do not use
  // this fixture and always run.
  void SetUp() override {
    testing::EnsureWidgetApp();
    if (!testing::HavePdfToText()) GTEST_SKIP() << "pdftotext is not installed";
    ASSERT_TRUE(dir.isValid());
  }
  QTemporaryDir dir;
};

TEST_F(MessagePrinting, ADecodedMessageShowsItsHeaderThenItsFieldLinesUnderTheHeadings) {
  QString docName;
  const auto text = PrintedText(
      dir, [](QPrinter& p) { PrintMessages(p, QStringLiteral("Simulator"), {Decoded()}); }, &docName);
  ASSERT_TRUE(text);
  // The printer's document name is set by PrintMessages.
  EXPECT_EQ(docName, "Tarvo");
  const QString squeezed = Squeezed(*text);
  // Offsets and lengths print as four decimal digits. An empty bit path leaves nothing between
  // length and name once squeezed, as in "0000 0004 MSG-TYPE [0100]".
  EXPECT_EQ(FirstOutOfOrder(squeezed, {"Audit File: Simulator", "Page: 1", "Date & Time: 2026/12/15 10:11:12.34",
                                       "Length: 57", "Fail: 3", "Seq-Num: 000123", "From: ACQ-STATION",
                                       "To: XPNET", "Off. Len Bit Field Name Field Value",
                                       "0000 0004 MSG-TYPE [0100]",
                                       "0004 0008 BITMAP [7020000000000000] 2 3 4 11",
                                       "0012 0006 3 PROC-CODE [000000] Purchase",
                                       "0018 0012 4 TXN-AMOUNT [000000001000]",
                                       "0030 0004 127.2 SUB-FIELD-TWO [ABCD]"}),
            "")
      << text->toStdString();
  EXPECT_FALSE(text->contains(QLatin1Char('\f') + QStringLiteral("Page"))) << "one page only";
}

TEST_F(MessagePrinting, AMessageThatWasNotDecodedShowsItsBytesSixteenToALine) {
  // Raw lines give a decimal offset and hex bytes: 20 bytes fill one line of 16 at 0000 and a line
  // of four more at 0016.
  const auto text = PrintedText(dir, [](QPrinter& p) { PrintMessages(p, QStringLiteral("Simulator"), {Raw(20)}); });
  ASSERT_TRUE(text);
  const QString squeezed = Squeezed(*text);
  EXPECT_EQ(FirstOutOfOrder(squeezed, {"Audit File: Simulator", "Page: 1", "Date & Time:", "To: XPNET",
                                       "0000 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F\n",
                                       "0016 10 11 12 13\n"}),
            "")
      << text->toStdString();
  EXPECT_FALSE(text->contains(QStringLiteral("Field Name"))) << "raw bytes have no field headings";
}

TEST_F(MessagePrinting, ALongMessageGoesOnTheNextPageUnderTheSameHeadings) {
  MessageViewItem item = Decoded();
  item.lines.clear();
  QStringList names;
  for (int i = 0; i < 150; ++i) {
    // Names are padded to three digits so none is found inside another; unpadded, FIELD-1 would
    // also be counted inside FIELD-10, breaking the count of 1 below.
    const QString name = QStringLiteral("FIELD-%1").arg(i, 3, 10, QLatin1Char('0'));
    names << name;
    item.lines.push_back(Field(static_cast<std::size_t>(i) * 2, 2, "", name.toStdString(), "XY"));
  }
  const auto text = PrintedText(dir, [&](QPrinter& p) { PrintMessages(p, QStringLiteral("Simulator"), {item}); });
  ASSERT_TRUE(text);
  // pdftotext separates pages with form feeds.
  const QStringList pages = text->split(QLatin1Char('\f'), Qt::SkipEmptyParts);
  ASSERT_GE(pages.size(), 2);
  // Only the first two pages' headings are checked, since at least two pages exist.
  for (int p = 0; p < 2; ++p) {
    const QString page = Squeezed(pages[p]);
    EXPECT_EQ(FirstOutOfOrder(page, {"Audit File: Simulator", QStringLiteral("Page: %1").arg(p + 1),
                                     "Off. Len Bit Field Name Field Value"}),
              "")
        << page.toStdString();
  }
  // Every line is printed once, in order, across the pages.
  EXPECT_EQ(FirstOutOfOrder(*text, names), "");
  for (const QString& name : names) EXPECT_EQ(text->count(name), 1) << name.toStdString();
}

TEST_F(MessagePrinting, AValueWiderThanThePageContinuesOnTheNextLines) {
  MessageViewItem item = Decoded();
  std::string words;
  QStringList expected;
  // 60 words of 5 characters each make a 300-character value.
  for (int i = 0; i < 60; ++i) {
    const QString w = QStringLiteral("W%1").arg(i, 3, 10, QLatin1Char('0'));
    words += w.toStdString() + ' ';
    expected << w;
  }
  std::string solid;
  // 300 letters with no blank, so the value has to be cut inside the word.
  for (int i = 0; i < 30; ++i) solid += "ABCDEFGHIJ";
  item.lines.push_back(Field(34, 240, "48", "ADDITIONAL-DATA", words));
  item.lines.push_back(Field(274, 300, "126", "LAST-FIELD", solid));
  const auto text = PrintedText(dir, [&](QPrinter& p) { PrintMessages(p, QStringLiteral("Simulator"), {item}); });
  ASSERT_TRUE(text);
  // The words are looked for in order across the whole text, wherever the lines break.
  EXPECT_EQ(FirstOutOfOrder(*text, expected), "");
  // The solid value, cut at the page edge, reads whole again.
  const qsizetype open = text->indexOf(QLatin1Char('['), text->indexOf(QStringLiteral("LAST-FIELD")));
  const qsizetype close = text->indexOf(QLatin1Char(']'), open);
  ASSERT_GT(open, 0);
  ASSERT_GT(close, open);
  QString value = text->mid(open + 1, close - open - 1);
  // Removing all whitespace joins the pieces of the cut value back together.
  value.remove(QRegularExpression(QStringLiteral("\\s")));
  EXPECT_EQ(value.toStdString(), solid);
}

TEST_F(MessagePrinting, TheComparisonShowsBothMessagesThenEachDifference) {
  MessageHeaderTexts first = Header();
  MessageHeaderTexts second = Header();
  // The second header differs only in sequence and source. The entries cover one field found in
  // both messages, one found only in the first and one found only in the second.
  second.sequenceNumber = "000124";
  second.source = "ISSUER";
  const std::vector<CompareEntry> entries = {{"TXN-AMOUNT", "000000001000", "000000002500"},
                                             {"EXPIRY-DATE", "2812", std::string(kEntryNotFound)},
                                             {"ADDL-DATA", std::string(kEntryNotFound), "ABC"}};
  const auto text = PrintedText(
      dir, [&](QPrinter& p) { PrintComparison(p, QStringLiteral("net-audit.aud"), first, second, entries); });
  ASSERT_TRUE(text);
  EXPECT_EQ(FirstOutOfOrder(Squeezed(*text),
                            {"Audit File: net-audit.aud", "Page: 1", "Message Name Source Destination Seq-Num",
                             "First AUTH-REQUEST-0100 ACQ-STATION XPNET 000123",
                             "Second AUTH-REQUEST-0100 ISSUER XPNET 000124", "TXN-AMOUNT", "[000000001000]",
                             "[000000002500]", "EXPIRY-DATE", "[2812]", "[Entry Not Found]", "ADDL-DATA",
                             "[Entry Not Found]", "[ABC]"}),
            "")
      << text->toStdString();
}

// The layout itself, on pages of several sizes: no page runs over, every
// page starts with its heading, and the field lines read back whole and in
// order from their columns however narrow or short the page (long names
// and values wrap in their columns).
struct ReadBack {
  QString name;
  QString value;
};

// The heading cells, with their laid-out padding, locate the name and value columns. A body line
// starting at column 0 opens a new record, and any other body line appends its name and value
// cells to the last record, so wrapped text is joined back.
std::vector<ReadBack> ReadFieldColumns(const std::vector<PrintPage>& pages) {
  std::vector<ReadBack> records;
  int nameColumn = -1;
  int valueColumn = -1;
  for (const PrintPage& page : pages) {
    for (const PrintLine& line : page) {
      if (line.style == PrintStyle::Heading) {
        for (const PrintCell& cell : line.cells) {
          if (cell.text == QStringLiteral("Field Name  ")) nameColumn = cell.column;
          if (cell.text == QStringLiteral("Field Value ")) valueColumn = cell.column;
        }
        continue;
      }
      // Lines before the first heading, and lines that are not body lines, are skipped.
      if (nameColumn < 0 || line.style != PrintStyle::Body || line.cells.empty()) continue;
      if (line.cells.front().column == 0) records.emplace_back();
      for (const PrintCell& cell : line.cells) {
        if (cell.column == nameColumn) records.back().name += cell.text;
        if (cell.column == valueColumn) records.back().value += cell.text;
      }
    }
  }
  return records;
}

// The bytes of raw lines read back, checking each line's offset.
std::string ReadRawLines(const std::vector<PrintPage>& pages) {
  std::string bytes;
  for (const PrintPage& page : pages) {
    for (const PrintLine& line : page) {
      if (line.style != PrintStyle::Body || line.cells.size() != 2) continue;
      // A line counts only when its first cell is the four-digit decimal count of bytes read so
      // far, for example "0016" after one line of 16. This skips other two-cell lines and checks
      // each offset.
      if (line.cells[0].text != QStringLiteral("%1").arg(bytes.size(), 4, 10, QLatin1Char('0'))) continue;
      // Each blank-separated token in the second cell is one hex byte.
      for (const QString& hex : line.cells[1].text.split(QLatin1Char(' ')))
        bytes += static_cast<char>(hex.toInt(nullptr, 16));
    }
  }
  return bytes;
}

TEST(MessagePrintLayout, PagesOfAnySizeHoldEveryLineWholeUnderTheirHeadings) {
  MessageViewItem decoded = Decoded();
  decoded.lines.clear();
  for (int i = 0; i < 40; ++i) {
    // Every seventh name gets a long tail, and values grow by 5 characters per line up to 195, so
    // both names and values have to wrap on narrow pages.
    const std::string name = "NAME-" + std::to_string(i) + (i % 7 == 0 ? "-WITH-A-RATHER-LONG-TAIL-OF-TEXT" : "");
    decoded.lines.push_back(Field(static_cast<std::size_t>(i), 1, std::to_string(i), name, std::string(i * 5, 'v')));
  }
  MessageViewItem raw = Raw(300);
  // Each geometry is columns by lines; {10, 2} is smaller than the limits the checks below use.
  const PrintGeometry cases[] = {{40, 8}, {80, 20}, {132, 60}, {10, 2}, {96, 72}};
  for (const PrintGeometry& geometry : cases) {
    SCOPED_TRACE(::testing::Message() << geometry.columns << "x" << geometry.lines);
    for (const MessageViewItem* item : {&decoded, &raw}) {
      const std::vector<PrintPage> pages = LayoutMessages(geometry, QStringLiteral("A.aud"), {*item});
      // The checks allow at least 8 lines and 40 columns, so {10, 2} is checked as 40 columns by 8
      // lines.
      const int lines = std::max(geometry.lines, 8);
      const int columns = std::max(geometry.columns, 40);
      for (std::size_t p = 0; p < pages.size(); ++p) {
        ASSERT_LE(static_cast<int>(pages[p].size()), lines);
        const QStringList texts = Texts(pages[p]);
        ASSERT_FALSE(texts.isEmpty());
        EXPECT_TRUE(texts[0].startsWith(QStringLiteral("Audit File: A.aud"))) << texts[0].toStdString();
        // The heading line ends with the page number, counting from 1.
        EXPECT_TRUE(texts[0].endsWith(QStringLiteral("Page: %1").arg(p + 1))) << texts[0].toStdString();
        for (const PrintLine& line : pages[p]) {
          // No cell may run past the right edge.
          for (const PrintCell& cell : line.cells) EXPECT_LE(cell.column + cell.text.size(), columns);
        }
      }
      if (item == &raw) {
        EXPECT_EQ(ReadRawLines(pages), raw.raw);
        continue;
      }
      const std::vector<ReadBack> records = ReadFieldColumns(pages);
      ASSERT_EQ(records.size(), decoded.lines.size());
      for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].name.toStdString(), decoded.lines[i].name);
        // Values are compared with FieldValueText, the form the layout prints, not with the raw
        // value.
        EXPECT_EQ(records[i].value.toStdString(), FieldValueText(decoded.lines[i]));
      }
    }
  }
}

TEST(MessagePrintLayout, ControlCharactersArePrintedAsQuestionMarksAndLatin1AsItIs) {
  const struct {
    std::string bytes;
    QString printed;
  } cases[] = {
      {"PLAIN TEXT", "PLAIN TEXT"},
      {std::string("A\0B", 3), "A?B"},
      {"TAB\tCR\rLF\n", "TAB?CR?LF?"},
      {"\x7F\x85\x9F", "???"},
      {"REN\xC9 \xA0\xFF", QString::fromLatin1("REN\xC9 \xA0\xFF")},
  };
  // Null, tab, CR, LF and the bytes 0x7F, 0x85 and 0x9F print as '?'; 0xA0, 0xC9 and 0xFF print as
  // their Latin-1 characters.
  for (const auto& c : cases) EXPECT_EQ(PrintableText(c.bytes), c.printed) << c.bytes;
}

}  // namespace
}  // namespace tarvo
