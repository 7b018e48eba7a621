#include "workbench/message_printing.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace tarvo {

namespace {

constexpr char kDocName[] = "Tarvo";
constexpr char kAuditFile[] = "Audit File: ";
constexpr char kPage[] = "Page: ";
constexpr char kDateTime[] = "Date & Time: ";
constexpr char kLength[] = "Length: ";
constexpr char kFail[] = "Fail: ";
constexpr char kSeqNum[] = "Seq-Num: ";
constexpr char kFrom[] = "From: ";
constexpr char kTo[] = "To: ";
constexpr char kOffHeading[] = "Off.";
constexpr char kLenHeading[] = "Len";
constexpr char kBitHeading[] = "Bit";
constexpr char kNameHeading[] = "Field Name  ";
constexpr char kValueHeading[] = "Field Value ";

constexpr int kRawBytesPerLine = 16;
// Below this a page cannot hold a message's columns; smaller pages are
// treated as this big (the painter clips what does not fit).
constexpr int kMinColumns = 40;
constexpr int kMinLines = 8;
// The compare printout's values stand this far in, under their field name.
constexpr int kValueIndent = 8;

constexpr double kBodyPoints = 9.0;
constexpr double kHeadingPoints = 7.5;

QString Latin1(const char* text) { return QString::fromLatin1(text); }

int Digits(std::size_t n) {
  int digits = 1;
  for (; n >= 10; n /= 10) ++digits;
  return digits;
}

// Cuts a text into pieces of at most `width` characters, at a blank when
// one lies in the second half of the piece (the blank gives way to the
// line break); never drops anything else.
QStringList Wrap(const QString& text, int width) {
  width = std::max(width, 1);
  QStringList pieces;
  qsizetype at = 0;
  while (text.size() - at > width) {
    const qsizetype blank = text.lastIndexOf(QLatin1Char(' '), at + width);
    if (blank > at + width / 2) {
      pieces << text.mid(at, blank - at);
      at = blank + 1;
    } else {
      pieces << text.mid(at, width);
      at += width;
    }
  }
  pieces << text.mid(at);
  return pieces;
}

// One cell of a row before wrapping: where it starts and how wide it may be.
struct RowCell {
  int column = 0;
  int width = 0;
  QString text;
};

// Fills pages line by line. Every page begins with the file label and the
// page number; lines that a page break separates from their headings get
// those headings again (the repeated lines).
class PageLayout {
 public:
  PageLayout(const PrintGeometry& geometry, QString fileLabel)
      : columns_(std::max(geometry.columns, kMinColumns)),
        lines_(std::max(geometry.lines, kMinLines)),
        fileLabel_(std::move(fileLabel)) {}

  [[nodiscard]] int columns() const { return columns_; }

  void Add(PrintLine line) {
    if (pages_.empty() || Remaining() <= 0) NewPage();
    pages_.back().push_back(std::move(line));
  }

  // An empty line, left out at the top of a page.
  void Blank() {
    if (pages_.empty() || AtTop() || Remaining() <= 0) return;
    pages_.back().push_back({PrintStyle::Body, {}});
  }

  // A rule between two parts, left out at the top of a page.
  void Separator() {
    if (pages_.empty() || AtTop() || Remaining() <= 1) return;
    pages_.back().push_back({PrintStyle::Rule, {}});
  }

  // What follows is to start on a new page unless `count` lines of it fit
  // on this one (a page that holds nothing yet takes it anyway).
  void KeepTogether(int count) {
    if (!pages_.empty() && !AtTop() && Remaining() < count) NewPage();
  }

  // A row of cells, each wrapped in its own width; the row takes as many
  // lines as its tallest cell.
  void AddRow(PrintStyle style, const std::vector<RowCell>& cells) {
    std::vector<QStringList> wrapped;
    qsizetype height = 1;
    for (const RowCell& cell : cells) {
      wrapped.push_back(Wrap(cell.text, cell.width));
      height = std::max(height, wrapped.back().size());
    }
    for (qsizetype i = 0; i < height; ++i) {
      PrintLine line{style, {}};
      for (std::size_t c = 0; c < cells.size(); ++c) {
        if (i < wrapped[c].size() && !wrapped[c][i].isEmpty()) line.cells.push_back({cells[c].column, wrapped[c][i]});
      }
      Add(std::move(line));
    }
  }

  void SetRepeated(std::vector<PrintLine> lines) { repeated_ = std::move(lines); }
  void ClearRepeated() { repeated_.clear(); }

  [[nodiscard]] std::vector<PrintPage> Finish() && {
    if (pages_.empty()) NewPage();
    return std::move(pages_);
  }

 private:
  [[nodiscard]] int Remaining() const { return lines_ - static_cast<int>(pages_.back().size()); }
  [[nodiscard]] bool AtTop() const { return pages_.back().size() <= top_; }

  void NewPage() {
    const QString page = Latin1(kPage) + QString::number(pages_.size() + 1);
    QString label = Latin1(kAuditFile) + fileLabel_;
    const int room = columns_ - static_cast<int>(page.size()) - 1;
    if (label.size() > room) label = label.left(std::max(room - 3, 0)) + QStringLiteral("...");
    PrintPage p;
    p.push_back({PrintStyle::Heading, {{0, label}, {columns_ - static_cast<int>(page.size()), page}}});
    p.push_back({PrintStyle::Rule, {}});
    // Repeated headings take no more than half a page, so lines still fit.
    for (const PrintLine& line : repeated_) {
      if (static_cast<int>(p.size()) >= lines_ / 2) break;
      p.push_back(line);
    }
    top_ = p.size();
    pages_.push_back(std::move(p));
  }

  int columns_;
  int lines_;
  QString fileLabel_;
  std::vector<PrintLine> repeated_;
  std::vector<PrintPage> pages_;
  std::size_t top_ = 0;
};

QString Number(long n) { return QString::number(n); }

// "Date & Time", "Length", "Fail", "Seq-Num", "From", "To": two to a line,
// in that order.
void AddMessageHeader(PageLayout& layout, const MessageHeaderTexts& header) {
  const int half = layout.columns() / 2;
  const int left = half - 1;
  const int right = layout.columns() - half;
  layout.AddRow(PrintStyle::Body, {{0, left, Latin1(kDateTime) + PrintableText(header.dateTime)},
                                   {half, right, Latin1(kLength) + Number(header.length)}});
  layout.AddRow(PrintStyle::Body, {{0, left, Latin1(kFail) + Number(header.fail)},
                                   {half, right, Latin1(kSeqNum) + PrintableText(header.sequenceNumber)}});
  layout.AddRow(PrintStyle::Body, {{0, left, Latin1(kFrom) + PrintableText(header.source)},
                                   {half, right, Latin1(kTo) + PrintableText(header.destination)}});
}

void AddFieldLines(PageLayout& layout, const std::vector<FieldLine>& lines) {
  FieldLineWidths widths = MeasureFieldLines(lines);
  widths.bitPath = std::max(widths.bitPath, static_cast<int>(sizeof kBitHeading) - 1);
  const int lenColumn = widths.offset + 1;
  const int bitColumn = lenColumn + widths.length + 1;
  const int nameColumn = bitColumn + widths.bitPath + 1;
  std::size_t longestName = 0;
  for (const FieldLine& line : lines) longestName = std::max(longestName, line.name.size());
  // Names take what they need between the heading's width and a third of
  // the line; longer ones wrap in their column.
  const int headingWidth = static_cast<int>(sizeof kNameHeading) - 1;
  const int nameLimit = std::max(headingWidth, layout.columns() / 3);
  const int nameWidth = std::clamp(static_cast<int>(longestName), headingWidth, nameLimit);
  const int valueColumn = nameColumn + nameWidth + 1;
  const int valueWidth = std::max(layout.columns() - valueColumn, 8);

  const PrintLine headings{PrintStyle::Heading,
                           {{0, Latin1(kOffHeading)},
                            {lenColumn, Latin1(kLenHeading)},
                            {bitColumn, Latin1(kBitHeading)},
                            {nameColumn, Latin1(kNameHeading)},
                            {valueColumn, Latin1(kValueHeading)}}};
  layout.Add(headings);
  layout.SetRepeated({headings});
  for (const FieldLine& line : lines) {
    layout.AddRow(PrintStyle::Body, {{0, nameColumn - 1, QString::fromLatin1(OffLenBitText(line, widths))},
                                     {nameColumn, nameWidth, PrintableText(line.name)},
                                     {valueColumn, valueWidth, PrintableText(FieldValueText(line))}});
  }
  layout.ClearRepeated();
}

void AddRawLines(PageLayout& layout, const std::string& raw) {
  if (raw.empty()) return;
  static constexpr char kHex[] = "0123456789ABCDEF";
  const int offsetWidth = std::max(4, Digits(raw.size() - 1));
  const int bytesColumn = offsetWidth + 1;
  const int perLine = std::clamp((layout.columns() - bytesColumn + 1) / 3, 1, kRawBytesPerLine);
  for (std::size_t at = 0; at < raw.size(); at += static_cast<std::size_t>(perLine)) {
    char offset[24];
    std::snprintf(offset, sizeof offset, "%04zu", at);
    QString bytes;
    const std::size_t end = std::min(raw.size(), at + static_cast<std::size_t>(perLine));
    for (std::size_t i = at; i < end; ++i) {
      const auto c = static_cast<unsigned char>(raw[i]);
      if (i > at) bytes += QLatin1Char(' ');
      bytes += QLatin1Char(kHex[c >> 4]);
      bytes += QLatin1Char(kHex[c & 0x0F]);
    }
    layout.Add({PrintStyle::Body, {{0, Latin1(offset)}, {bytesColumn, bytes}}});
  }
}

QFont BodyFont() {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  font.setPointSizeF(kBodyPoints);
  return font;
}

QFont HeadingFont() {
  QFont font = BodyFont();
  font.setPointSizeF(kHeadingPoints);
  font.setBold(true);
  return font;
}

struct PageMetrics {
  double charWidth = 1;
  double lineHeight = 1;
  double ascent = 0;
  QRectF paintRect;  // in device pixels, from the page's top left corner
};

PageMetrics MetricsOf(QPrinter& printer) {
  const QFontMetricsF body(BodyFont(), &printer);
  PageMetrics m;
  m.charWidth = std::max(body.horizontalAdvance(QLatin1Char('M')), 1.0);
  m.lineHeight = std::max(body.lineSpacing(), 1.0);
  m.ascent = body.ascent();
  m.paintRect = printer.pageLayout().paintRectPixels(printer.resolution());
  return m;
}

}  // namespace

QString PrintableText(std::string_view bytes) {
  QString text = QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
  for (QChar& c : text) {
    const char16_t u = c.unicode();
    if (u < 32 || (u >= 127 && u < 160)) c = QLatin1Char('?');
  }
  return text;
}

std::vector<PrintPage> LayoutMessages(const PrintGeometry& geometry, const QString& fileLabel,
                                      const std::vector<MessageViewItem>& items) {
  PageLayout layout(geometry, fileLabel);
  for (const MessageViewItem& item : items) {
    layout.Separator();
    // The header, a blank, the headings and a first line stay on one page.
    layout.KeepTogether(6);
    AddMessageHeader(layout, item.header);
    layout.Blank();
    if (item.decoded)
      AddFieldLines(layout, item.lines);
    else
      AddRawLines(layout, item.raw);
  }
  return std::move(layout).Finish();
}

std::array<CompareHeaderRow, 2> CompareHeaderRows(const MessageHeaderTexts& first,
                                                  const MessageHeaderTexts& second) {
  const auto row = [](const char* label, const MessageHeaderTexts& h) {
    return CompareHeaderRow{Latin1(label), PrintableText(h.name), PrintableText(h.source), PrintableText(h.destination),
                            PrintableText(h.sequenceNumber)};
  };
  return {row("First", first), row("Second", second)};
}

std::vector<PrintPage> LayoutComparison(const PrintGeometry& geometry, const QString& fileLabel,
                                        const MessageHeaderTexts& first, const MessageHeaderTexts& second,
                                        const std::vector<CompareEntry>& entries) {
  PageLayout layout(geometry, fileLabel);
  const std::array<CompareHeaderRow, 2> rows = CompareHeaderRows(first, second);
  // Each column as wide as its widest text and two blanks; while that is
  // more than the line, the widest column gives way (down to its heading).
  constexpr int kGap = 2;
  int widths[5];
  int total = 0;
  for (int c = 0; c < 5; ++c) {
    widths[c] = static_cast<int>(std::max({std::strlen(kCompareColumns[static_cast<std::size_t>(c)]), static_cast<std::size_t>(rows[0][static_cast<std::size_t>(c)].size()),
                                           static_cast<std::size_t>(rows[1][static_cast<std::size_t>(c)].size())}));
    total += widths[c] + kGap;
  }
  while (total > layout.columns()) {
    int* widest = std::max_element(std::begin(widths), std::end(widths));
    const int c = static_cast<int>(widest - widths);
    if (*widest <= static_cast<int>(std::strlen(kCompareColumns[static_cast<std::size_t>(c)]))) break;
    --*widest;
    --total;
  }
  std::vector<RowCell> headings;
  std::vector<RowCell> cells[2];
  for (int c = 0, column = 0; c < 5; column += widths[c] + kGap, ++c) {
    headings.push_back({column, widths[c], Latin1(kCompareColumns[static_cast<std::size_t>(c)])});
    for (int r = 0; r < 2; ++r) cells[r].push_back({column, widths[c], rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]});
  }
  layout.AddRow(PrintStyle::Heading, headings);
  layout.AddRow(PrintStyle::Body, cells[0]);
  layout.AddRow(PrintStyle::Body, cells[1]);
  layout.Blank();
  const int valueWidth = layout.columns() - kValueIndent;
  for (const CompareEntry& entry : entries) {
    // A rule, the name and both values stay on one page.
    layout.KeepTogether(4);
    layout.Separator();
    layout.AddRow(PrintStyle::Body, {{0, layout.columns(), PrintableText(entry.name)}});
    for (const std::string* value : {&entry.first, &entry.second}) {
      layout.AddRow(PrintStyle::Body,
                    {{kValueIndent, valueWidth, QLatin1Char('[') + PrintableText(*value) + QLatin1Char(']')}});
    }
  }
  return std::move(layout).Finish();
}

PrintGeometry GeometryOf(QPrinter& printer) {
  const PageMetrics m = MetricsOf(printer);
  PrintGeometry g;
  g.columns = static_cast<int>(m.paintRect.width() / m.charWidth);
  g.lines = static_cast<int>(m.paintRect.height() / m.lineHeight);
  return g;
}

void PrintPages(QPrinter& printer, const std::vector<PrintPage>& pages) {
  printer.setDocName(Latin1(kDocName));
  const PageMetrics m = MetricsOf(printer);
  const QFont body = BodyFont();
  const QFont heading = HeadingFont();
  QPainter painter;
  if (!painter.begin(&printer)) return;
  const double ruleWidth = m.paintRect.width();
  for (std::size_t p = 0; p < pages.size(); ++p) {
    if (p > 0 && !printer.newPage()) break;
    double top = 0;
    for (const PrintLine& line : pages[p]) {
      if (line.style == PrintStyle::Rule) {
        const double y = top + m.lineHeight / 2;
        painter.drawLine(QPointF(0, y), QPointF(ruleWidth, y));
      } else {
        painter.setFont(line.style == PrintStyle::Heading ? heading : body);
        for (const PrintCell& cell : line.cells) painter.drawText(QPointF(cell.column * m.charWidth, top + m.ascent), cell.text);
      }
      top += m.lineHeight;
    }
  }
  painter.end();
}

void PrintMessages(QPrinter& printer, const QString& fileLabel, const std::vector<MessageViewItem>& items) {
  PrintPages(printer, LayoutMessages(GeometryOf(printer), fileLabel, items));
}

void PrintComparison(QPrinter& printer, const QString& fileLabel, const MessageHeaderTexts& first,
                     const MessageHeaderTexts& second, const std::vector<CompareEntry>& entries) {
  PrintPages(printer, LayoutComparison(GeometryOf(printer), fileLabel, first, second, entries));
}

bool ChoosePrinterAndPrint(QWidget* parent, const std::function<void(QPrinter&)>& print) {
  QPrinter printer;
  QPrintDialog dialog(&printer, parent);
  if (dialog.exec() != QDialog::Accepted) return false;
  print(printer);
  return printer.printerState() != QPrinter::Error;
}

}  // namespace tarvo
