/*
 * Shows a rendered trace as coloured text in a read-only plain text view. It also keeps a byte
 * copy, text_, that lines up with the view position for position, and FindInTrace searches that
 * copy. FindNext passes the on-screen options and the current selection to the finder, then
 * selects the match and marks it with a yellow extra selection. Copy and print work on the view
 * itself. ShowTraceReport opens a window that deletes itself when closed.
 */
#include "workbench/trace_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVBoxLayout>

#include "model/notifier.h"
#include "workbench/message_box_notifier.h"

namespace tarvo {
namespace {

using T = TraceWindowTexts;

// One character per byte, so each position in the view matches a byte offset in the rendered text.
QString Latin1(std::string_view bytes) {
  return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Each item's flags on screen; the formatting starts plain for every item.
QTextCharFormat FormatFor(std::uint8_t flags) {
  QTextCharFormat f;
  // Red wins when both colour flags are set; underline and bold combine with either colour.
  if (flags & kTraceRed) f.setForeground(QColor(Qt::red));
  else if (flags & kTraceBlue) f.setForeground(QColor(Qt::blue));
  if (flags & kTraceUnderline) f.setFontUnderline(true);
  if (flags & kTraceBold) f.setFontWeight(QFont::Bold);
  return f;
}

QFont ReportFont() {
  QFont font(QString::fromLatin1(T::kFontFamily));
  // If the named family is missing, these hints make Qt pick another fixed-pitch font, so the
  // tab-indented levels still line up.
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  return font;
}

}  // namespace

TraceWindow::TraceWindow(std::span<const TraceRecord> records, Notifier* notifier, QWidget* parent)
    : QWidget(parent, Qt::Window), notifier_(notifier) {
  // Without a notifier, the window creates and owns one, so notifier_ is never null after this
  // point.
  if (!notifier_) {
    ownNotifier_ = std::make_unique<MessageBoxNotifier>(this);
    notifier_ = ownNotifier_.get();
  }
  setObjectName(QStringLiteral("traceWindow"));
  setWindowTitle(QString::fromLatin1(T::kCaption));

  findWhat_ = new QLineEdit(this);
  findWhat_->setObjectName(QStringLiteral("findWhat"));
  auto* findLabel = new QLabel(QString::fromLatin1(T::kFindWhat), this);
  findLabel->setBuddy(findWhat_);
  findNext_ = new QPushButton(QString::fromLatin1(T::kFindNext), this);
  findNext_->setObjectName(QStringLiteral("findNext"));
  wholeWord_ = new QCheckBox(QString::fromLatin1(T::kWholeWord), this);
  wholeWord_->setObjectName(QStringLiteral("matchWholeWord"));
  matchCase_ = new QCheckBox(QString::fromLatin1(T::kMatchCase), this);
  matchCase_->setObjectName(QStringLiteral("matchCase"));
  auto* direction = new QGroupBox(QString::fromLatin1(T::kDirection), this);
  up_ = new QRadioButton(QString::fromLatin1(T::kUp), direction);
  up_->setObjectName(QStringLiteral("directionUp"));
  down_ = new QRadioButton(QString::fromLatin1(T::kDown), direction);
  down_->setObjectName(QStringLiteral("directionDown"));
  // FindNext passes the third find option as "not Up", so a new window searches forward.
  down_->setChecked(true);
  auto* directionLayout = new QHBoxLayout(direction);
  directionLayout->addWidget(up_);
  directionLayout->addWidget(down_);
  auto* copy = new QPushButton(QString::fromLatin1(T::kCopy), this);
  copy->setObjectName(QStringLiteral("copyReport"));
  auto* print = new QPushButton(QString::fromLatin1(T::kPrint), this);
  print->setObjectName(QStringLiteral("printReport"));

  report_ = new QPlainTextEdit(this);
  report_->setObjectName(QStringLiteral("report"));
  report_->setReadOnly(true);
  report_->setLineWrapMode(QPlainTextEdit::NoWrap);
  report_->setFont(ReportFont());
  // Read-only, with a caret the keys and the mouse move: a find starts from
  // wherever the user put it.
  report_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

  auto* findRow = new QHBoxLayout;
  findRow->addWidget(findLabel);
  findRow->addWidget(findWhat_, 1);
  findRow->addWidget(findNext_);
  auto* optionRow = new QHBoxLayout;
  auto* checks = new QVBoxLayout;
  checks->addWidget(wholeWord_);
  checks->addWidget(matchCase_);
  optionRow->addLayout(checks);
  optionRow->addWidget(direction);
  optionRow->addStretch(1);
  optionRow->addWidget(copy);
  optionRow->addWidget(print);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(findRow);
  layout->addLayout(optionRow);
  layout->addWidget(report_, 1);

  // Nothing to find, nothing to press.
  findNext_->setEnabled(false);
  connect(findWhat_, &QLineEdit::textChanged, this, [this](const QString& t) { findNext_->setEnabled(!t.isEmpty()); });
  connect(findNext_, &QPushButton::clicked, this, [this] { (void)FindNext(); });
  // Enter still arrives when Find next is disabled, so this checks for empty text itself.
  connect(findWhat_, &QLineEdit::returnPressed, this, [this] {
    if (!findWhat_->text().isEmpty()) (void)FindNext();
  });
  connect(copy, &QPushButton::clicked, this, [this] { CopyToClipboard(); });
  connect(print, &QPushButton::clicked, this, [this] { Print(); });

  Fill(records);
  resize(820, 600);
}

TraceWindow::~TraceWindow() = default;

void TraceWindow::Fill(std::span<const TraceRecord> records) {
  // RenderTrace returns one text plus formatted spans into it; every gap between spans goes in
  // plain.
  const RenderedTrace rendered = RenderTrace(records);
  // Filled before the view shows it: the view then lays it out once, not
  // after every piece.
  auto* doc = new QTextDocument(report_);
  // The plain layout lays out only the lines in sight: a validation report
  // has hundreds of thousands.
  doc->setDocumentLayout(new QPlainTextDocumentLayout(doc));
  doc->setUndoRedoEnabled(false);
  doc->setDefaultFont(ReportFont());
  QTextCursor cursor(doc);
  cursor.beginEditBlock();
  const QTextCharFormat plain;
  std::size_t at = 0;
  // Example: text "\tA\n" with a span {1,1} is inserted as "\t" plain, "A" in the span's format,
  // then "\n" plain. An empty gap inserts nothing.
  auto insertPlain = [&](std::size_t end) {
    if (end > at) cursor.insertText(Latin1(std::string_view(rendered.text).substr(at, end - at)), plain);
  };
  for (const TraceSpan& s : rendered.spans) {
    insertPlain(s.begin);  // tabs of the level and the line ends
    cursor.insertText(Latin1(std::string_view(rendered.text).substr(s.begin, s.length)), FormatFor(s.flags));
    at = s.begin + s.length;
  }
  insertPlain(rendered.text.size());
  cursor.endEditBlock();
  // doc is parented to report_, so it lives as long as the view.
  report_->setDocument(doc);  // the view's first, empty document goes
  // The finder works on what the view holds, position for position (a
  // carriage return inside a value is a line break there).
  QString raw = doc->toRawText();
  // Raw text ends blocks with U+2029, which becomes '\n', one character either way, so the offsets
  // stay aligned. Every character came from Latin-1, so toLatin1 loses nothing.
  raw.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  const QByteArray shown = raw.toLatin1();
  text_.assign(shown.constData(), static_cast<std::size_t>(shown.size()));
  // Caret at the very start, so the first find searches from the top.
  report_->moveCursor(QTextCursor::Start);
  report_->verticalScrollBar()->setValue(0);
  report_->horizontalScrollBar()->setValue(0);
}

bool TraceWindow::FindNext() {
  // Clears the previous mark first, so after a miss Highlighted() is empty.
  SetHighlight(std::nullopt);
  const QString wanted = findWhat_->text();
  const QByteArray what = wanted.toLatin1();
  // A character the report cannot hold is never in it.
  const bool representable = QString::fromLatin1(what) == wanted;
  const QTextCursor current = report_->textCursor();
  // The selection as a begin and a length; the finder searches from there.
  const TextRange selection{static_cast<std::size_t>(current.selectionStart()),
                            static_cast<std::size_t>(current.selectionEnd() - current.selectionStart())};
  const TraceFindOptions options{wholeWord_->isChecked(), matchCase_->isChecked(), !up_->isChecked()};
  const auto found = representable ? FindInTrace(text_, std::string_view(what.constData(), what.size()),
                                                 selection, options)
                                   : std::nullopt;
  if (!found) {
    notifier_->Message(T::kNotFound, Notifier::Kind::Information);
    return false;
  }
  QTextCursor c(report_->document());
  // Anchor at the match's begin and caret at its end, so the match is selected and the next find
  // starts from it.
  c.setPosition(static_cast<int>(found->begin));
  c.setPosition(static_cast<int>(found->end()), QTextCursor::KeepAnchor);
  report_->setTextCursor(c);
  SetHighlight(found);
  report_->ensureCursorVisible();
  return true;
}

void TraceWindow::SetHighlight(std::optional<TextRange> range) {
  // Recorded for Highlighted(); an empty list of extra selections removes the old mark.
  highlighted_ = range;
  QList<QTextEdit::ExtraSelection> marks;
  if (range) {
    QTextEdit::ExtraSelection mark;
    mark.cursor = QTextCursor(report_->document());
    mark.cursor.setPosition(static_cast<int>(range->begin));
    mark.cursor.setPosition(static_cast<int>(range->end()), QTextCursor::KeepAnchor);
    mark.format.setBackground(QColor(Qt::yellow));
    marks.push_back(mark);
  }
  report_->setExtraSelections(marks);
}

QString TraceWindow::ReportText() const { return report_->toPlainText(); }

void TraceWindow::CopyToClipboard() {
  const QTextCursor c = report_->textCursor();
  // Only the selected text when there is a selection; otherwise the whole report.
  const QString text = c.hasSelection() ? QTextDocumentFragment(c).toPlainText() : ReportText();
  QApplication::clipboard()->setText(text);
}

void TraceWindow::PrintTo(QPrinter& printer) {
  printer.setDocName(QString::fromLatin1(T::kCaption));
  report_->print(&printer);
}

void TraceWindow::Print() {
  QPrinter printer;
  QPrintDialog dialog(&printer, this);
  // A cancelled dialog prints nothing.
  if (dialog.exec() == QDialog::Accepted) PrintTo(printer);
}

TraceWindow* ShowTraceReport(std::span<const TraceRecord> records, Notifier* notifier, QWidget* parent) {
  auto* w = new TraceWindow(records, notifier, parent);
  // Deleted when the user closes it, so the returned pointer is good only while the window is
  // open.
  w->setAttribute(Qt::WA_DeleteOnClose);
  w->show();
  w->raise();
  w->activateWindow();
  return w;
}

}  // namespace tarvo
