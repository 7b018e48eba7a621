// The printed form of messages and of a comparison of two messages. A
// printout is laid out first on a grid of fixed-pitch characters (pages of
// lines, each line cells at character columns), then painted on the
// printer; the layout is plain data so that page breaks and wrapping can be
// checked without a printer.
#pragma once

#include <QString>
#include <array>
#include <functional>
#include <string_view>
#include <vector>

#include "engine/field_lines.h"
#include "engine/message_view_source.h"

class QPrinter;
class QWidget;

namespace tarvo {

// What the detail window prints after "Audit File: ".
inline constexpr std::string_view kSimulatorFileLabel = "Simulator";

// The table of the two compared messages, as the compare window shows it and
// its printout prints it: these columns, then a "First" and a "Second" row.
inline constexpr std::array<const char*, 5> kCompareColumns = {"Message", "Name", "Source", "Destination", "Seq-Num"};
using CompareHeaderRow = std::array<QString, 5>;
[[nodiscard]] std::array<CompareHeaderRow, 2> CompareHeaderRows(const MessageHeaderTexts& first,
                                                                const MessageHeaderTexts& second);

// The size of a page in characters of the body font: characters a line and
// lines a page (the page heading included).
struct PrintGeometry {
  int columns = 96;
  int lines = 72;
};

enum class PrintStyle {
  Heading,  // the smaller heading font
  Body,     // the fixed-pitch body font
  Rule,     // a horizontal line across the page
};

struct PrintCell {
  int column = 0;
  QString text;
  friend bool operator==(const PrintCell&, const PrintCell&) = default;
};

struct PrintLine {
  PrintStyle style = PrintStyle::Body;
  std::vector<PrintCell> cells;
  friend bool operator==(const PrintLine&, const PrintLine&) = default;
};

using PrintPage = std::vector<PrintLine>;

// A message text (bytes) as it is printed and shown: Latin-1, with control
// characters (C0, DEL and C1) as "?" so that nothing moves the text about
// on the page or vanishes from it.
[[nodiscard]] QString PrintableText(std::string_view bytes);

// The pages of messages: each its header, then its field lines (decoded) or
// its bytes in lines of an offset and up to 16 bytes in hexadecimal (raw).
[[nodiscard]] std::vector<PrintPage> LayoutMessages(const PrintGeometry& geometry, const QString& fileLabel,
                                                    const std::vector<MessageViewItem>& items);

// The pages of a comparison: the two messages' header rows, then each
// differing field with the first and the second value below it.
[[nodiscard]] std::vector<PrintPage> LayoutComparison(const PrintGeometry& geometry, const QString& fileLabel,
                                                      const MessageHeaderTexts& first,
                                                      const MessageHeaderTexts& second,
                                                      const std::vector<CompareEntry>& entries);

// The printer's page in characters of the body font.
[[nodiscard]] PrintGeometry GeometryOf(QPrinter& printer);

// Paints laid-out pages on the printer as the document "Tarvo".
void PrintPages(QPrinter& printer, const std::vector<PrintPage>& pages);

void PrintMessages(QPrinter& printer, const QString& fileLabel, const std::vector<MessageViewItem>& items);
void PrintComparison(QPrinter& printer, const QString& fileLabel, const MessageHeaderTexts& first,
                     const MessageHeaderTexts& second, const std::vector<CompareEntry>& entries);

// Lets the user choose a printer in the print dialog, then runs `print` on
// it. False when the user cancelled or the printer reported an error.
bool ChoosePrinterAndPrint(QWidget* parent, const std::function<void(QPrinter&)>& print);

}  // namespace tarvo
