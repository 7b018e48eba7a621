/*
 * Builds the "Messages Compare" dialog from texts the comparison has already computed: a fixed
 * two-row header table, a list with three items for each differing field, and Print, Copy and
 * Close buttons. The constructor moves the header texts and entries into members, and both Print
 * and CopyToClipboard format from those same members, so what is printed and copied matches what
 * is shown. Printing goes through a replaceable hook whose default shows the print dialog over
 * this window.
 */
#include "workbench/message_compare_window.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "model/notifier.h"
#include "workbench/message_detail_controller.h"
#include "workbench/message_printing.h"

namespace tarvo {
namespace {

constexpr char kCaption[] = "Messages Compare";
// Values stand in under their field name.
constexpr char kValueIndent[] = "        ";

// Maps raw bytes one to one onto characters, so every byte value survives.
QString Latin1(std::string_view bytes) {
  return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Sets a value under its field name: a value "12" becomes eight spaces followed by "[12]", after
// PrintableText has converted it.
QString Bracketed(const std::string& value) {
  return QLatin1String(kValueIndent) + QLatin1Char('[') + PrintableText(value) + QLatin1Char(']');
}

}  // namespace

MessageCompareWindow::MessageCompareWindow(MessageHeaderTexts first, MessageHeaderTexts second,
                                           std::vector<CompareEntry> entries, Notifier& notifier,
                                           QString fileLabel, QWidget* parent)
    : QDialog(parent),
      first_(std::move(first)),
      second_(std::move(second)),
      entries_(std::move(entries)),
      notifier_(notifier),
      fileLabel_(std::move(fileLabel)) {
  setObjectName(QStringLiteral("messageCompareWindow"));
  setWindowTitle(QString::fromLatin1(kCaption));
  // The default hook opens the print dialog with this window as parent; SetPrintHook can replace
  // it, and Print returns false if the hook is empty.
  printHook_ = [this](const std::function<void(QPrinter&)>& job) { return ChoosePrinterAndPrint(this, job); };

  header_ = new QTableWidget(2, 5, this);
  header_->setObjectName(QStringLiteral("compareHeader"));
  header_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  header_->setSelectionMode(QAbstractItemView::NoSelection);
  header_->verticalHeader()->hide();
  for (int c = 0; c < 5; ++c)
    header_->setHorizontalHeaderItem(c, new QTableWidgetItem(QString::fromLatin1(kCompareColumns[static_cast<std::size_t>(c)])));
  // CompareHeaderRows yields exactly two rows of five texts each, matching the 2 x 5 table and the
  // five column titles set above.
  const std::array<CompareHeaderRow, 2> rows = CompareHeaderRows(first_, second_);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 5; ++c)
      header_->setItem(r, c, new QTableWidgetItem(rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]));
  header_->resizeColumnsToContents();
  header_->resizeRowsToContents();
  header_->horizontalHeader()->setStretchLastSection(true);
  header_->setFocusPolicy(Qt::NoFocus);
  // Just the two rows: the table does not grow with the window.
  header_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  header_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The height is the header row plus both data rows plus the frame at top and bottom, so with
  // both scroll bars off nothing is cut off and the table keeps this height when the dialog is
  // resized.
  header_->setFixedHeight(header_->horizontalHeader()->sizeHint().height() + header_->rowHeight(0) +
                          header_->rowHeight(1) + 2 * header_->frameWidth());

  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("compareList"));
  QFont nameFont = list_->font();
  nameFont.setBold(true);
  // Each entry adds three consecutive items (the bold field name, then the first and second
  // values), so entry i starts at row 3 * i of the list.
  for (const CompareEntry& entry : entries_) {
    auto* name = new QListWidgetItem(PrintableText(entry.name), list_);
    name->setFont(nameFont);
    new QListWidgetItem(Bracketed(entry.first), list_);
    new QListWidgetItem(Bracketed(entry.second), list_);
  }

  print_ = new QPushButton(QString::fromLatin1(MessageDetailTexts::kPrint.data(), static_cast<qsizetype>(MessageDetailTexts::kPrint.size())), this);
  print_->setObjectName(QStringLiteral("printButton"));
  copy_ = new QPushButton(QString::fromLatin1(MessageDetailTexts::kCopy.data(), static_cast<qsizetype>(MessageDetailTexts::kCopy.size())), this);
  copy_->setObjectName(QStringLiteral("copyButton"));
  close_ = new QPushButton(QString::fromLatin1(MessageDetailTexts::kClose.data(), static_cast<qsizetype>(MessageDetailTexts::kClose.size())), this);
  close_->setObjectName(QStringLiteral("closeButton"));
  // Close is the default button, so Enter closes the dialog.
  close_->setDefault(true);
  connect(print_, &QPushButton::clicked, this, [this] { Print(); });
  connect(copy_, &QPushButton::clicked, this, &MessageCompareWindow::CopyToClipboard);
  connect(close_, &QPushButton::clicked, this, &QDialog::accept);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(print_);
  buttons->addWidget(copy_);
  buttons->addStretch(1);
  buttons->addWidget(close_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(header_);
  layout->addWidget(list_, 1);
  layout->addLayout(buttons);
  resize(640, 480);
}

bool MessageCompareWindow::Print() {
  if (!printHook_) return false;
  return printHook_([this](QPrinter& printer) { PrintComparison(printer, fileLabel_, first_, second_, entries_); });
}

void MessageCompareWindow::CopyToClipboard() {
  QGuiApplication::clipboard()->setText(Latin1(CompareCopyText(first_, second_, entries_)));
  // The notice comes only after the clipboard has been written, as confirmation to the user.
  notifier_.Message(kCopiedToClipboardText, Notifier::Kind::Information);
}

}  // namespace tarvo
