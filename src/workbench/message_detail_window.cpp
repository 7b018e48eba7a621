/*
 * Puts the message detail controller on screen: a header with source, destination and name, a
 * table of field lines above a raw byte viewer, and controls for the representation, raw-only
 * mode, stepping, printing, copying and searching. Each control calls the controller and then
 * Refresh, which redraws every part from the controller's copy. The table's model only points at
 * the controller's line vector, so that vector must outlive the model, and SetLines must run again
 * after every change to it. Double-clicking a line opens the Modify Field or bitmap dialog, chosen
 * by ActionFor.
 */
#include "workbench/message_detail_window.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSplitter>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "document/field_editor.h"
#include "model/notifier.h"
#include "raw_viewer/vistrel_ctrl.h"
#include "workbench/bitmap_help_dialog.h"
#include "workbench/message_printing.h"

namespace tarvo {

namespace {

using Texts = MessageDetailTexts;

// Message texts are bytes; the screen shows them as Latin-1.
QString L1(std::string_view text) { return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())); }

// An index past the table gives an empty text, so an unknown type or representation shows blank
// instead of reading out of range.
template <std::size_t N>
QString LabelOf(const std::array<std::string_view, N>& labels, std::size_t index) {
  return index < N ? L1(labels[index]) : QString();
}

QLineEdit* ReadOnlyEdit(QWidget* parent, const char* objectName) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QLatin1String(objectName));
  edit->setReadOnly(true);
  return edit;
}

}  // namespace

// ---- FieldLineModel --------------------------------------------------------------

void FieldLineModel::SetLines(const std::vector<FieldLine>* lines) {
  // The reset around the pointer swap tells the view that every row changed; the widths are
  // measured once here so that every data call formats the offset column alike.
  beginResetModel();
  lines_ = lines;
  widths_ = lines ? MeasureFieldLines(*lines) : FieldLineWidths{};
  endResetModel();
}

int FieldLineModel::rowCount(const QModelIndex& parent) const {
  // A flat list: only the invisible root has rows.
  if (parent.isValid() || !lines_) return 0;
  return static_cast<int>(lines_->size());
}

int FieldLineModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 3; }

QVariant FieldLineModel::data(const QModelIndex& index, int role) const {
  if (!lines_ || !index.isValid() || index.row() >= rowCount()) return {};
  const FieldLine& line = (*lines_)[static_cast<std::size_t>(index.row())];
  // The offset column uses a fixed-width font so that its padded numbers line up.
  if (role == Qt::FontRole && index.column() == 0) return QFontDatabase::systemFont(QFontDatabase::FixedFont);
  // Tooltips repeat the display text, so long values can be read in full.
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  switch (index.column()) {
    case 0: return L1(OffLenBitText(line, widths_));
    case 1: return L1(line.name);
    case 2: return L1(FieldValueText(line));
    default: return {};
  }
}

QVariant FieldLineModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case 0: return L1(Texts::kOffLenBit);
    case 1: return L1(Texts::kFieldName);
    case 2: return L1(Texts::kFieldValue);
    default: return {};
  }
}

// ---- "Modify Field" ---------------------------------------------------------------

ModifyFieldDialog::ModifyFieldDialog(const FieldLine& line, bool changesAllowed, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("modifyFieldDialog"));
  setWindowTitle(L1(Texts::kModifyTitle));
  auto* form = new QFormLayout;
  auto* name = ReadOnlyEdit(this, "modifyFieldName");
  name->setText(L1(line.name));
  // The value is the only field that can be edited, and only when changes are allowed; name, type
  // and representation are shown read-only for reference.
  value_ = new QLineEdit(L1(line.value), this);
  value_->setObjectName(QStringLiteral("modifyFieldValue"));
  value_->setReadOnly(!changesAllowed);
  value_->setMinimumWidth(320);
  auto* type = ReadOnlyEdit(this, "modifyFieldType");
  type->setText(LabelOf(kFieldTypeLabels, static_cast<std::size_t>(line.type)));
  auto* representation = ReadOnlyEdit(this, "modifyFieldRepresentation");
  representation->setText(LabelOf(kRepresentationLabels, static_cast<std::size_t>(line.representation)));
  form->addRow(L1(Texts::kModifyName), name);
  form->addRow(L1(Texts::kModifyValue), value_);
  form->addRow(L1(Texts::kModifyType), type);
  form->addRow(L1(Texts::kModifyRepresentation), representation);
  auto* ok = new QPushButton(tr("OK"), this);
  ok->setDefault(true);
  auto* cancel = new QPushButton(tr("Cancel"), this);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);
  // Selected and focused so that typing replaces the old value.
  value_->selectAll();
  value_->setFocus();
}

std::string ModifyFieldDialog::Value() const {
  // QString::toLatin1 turns characters outside Latin-1 into '?', so each character becomes exactly
  // one byte.
  const QByteArray bytes = value_->text().toLatin1();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// ---- "Search Message" ---------------------------------------------------------------

SearchMessageDialog::SearchMessageDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("searchMessageDialog"));
  setWindowTitle(L1(Texts::kSearchTitle));
  auto* label = new QLabel(L1(Texts::kFindWhat), this);
  findWhat_ = new QLineEdit(this);
  findWhat_->setObjectName(QStringLiteral("findWhat"));
  label->setBuddy(findWhat_);
  findNext_ = new QPushButton(L1(Texts::kFindNext), this);
  findNext_->setObjectName(QStringLiteral("findNext"));
  findNext_->setDefault(true);
  auto* close = new QPushButton(L1(Texts::kClose), this);
  // The dialog only hands on the text; the window runs the search from its current selection.
  connect(findNext_, &QPushButton::clicked, this, [this] { emit findNextRequested(findWhat_->text()); });
  // Close hides the dialog without destroying it, so it keeps its text for the next Ctrl+F.
  connect(close, &QPushButton::clicked, this, &QDialog::hide);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(label);
  layout->addWidget(findWhat_, 1);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(findNext_);
  buttons->addWidget(close);
  layout->addLayout(buttons);
}

// ---- The window -----------------------------------------------------------------------

MessageDetailWindow::MessageDetailWindow(MessageViewSource& source, Notifier& notifier, QSettings* userSettings,
                                         QWidget* parent)
    : QDialog(parent), controller_(source), notifier_(notifier) {
  setObjectName(QStringLiteral("messageDetailWindow"));
  setWindowTitle(L1(Texts::kCaption));
  setSizeGripEnabled(true);
  resize(820, 620);

  source_ = ReadOnlyEdit(this, "detailSource");
  destination_ = ReadOnlyEdit(this, "detailDestination");
  name_ = ReadOnlyEdit(this, "detailName");
  auto* header = new QHBoxLayout;
  const std::pair<std::string_view, QLineEdit*> headerFields[] = {
      {Texts::kSource, source_}, {Texts::kDestination, destination_}, {Texts::kName, name_}};
  for (const auto& [text, edit] : headerFields) {
    auto* label = new QLabel(L1(text), this);
    label->setBuddy(edit);
    header->addWidget(label);
    header->addWidget(edit, 1);
  }

  model_ = new FieldLineModel(this);
  fields_ = new QTreeView(this);
  fields_->setObjectName(QStringLiteral("detailFields"));
  fields_->setRootIsDecorated(false);
  fields_->setUniformRowHeights(true);
  fields_->setAllColumnsShowFocus(true);
  fields_->setSelectionBehavior(QAbstractItemView::SelectRows);
  fields_->setSelectionMode(QAbstractItemView::SingleSelection);
  fields_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  fields_->setModel(model_);
  // A double-click goes through ActivateRow, which asks the controller what the row opens.
  connect(fields_, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) { ActivateRow(index.row()); });

  raw_ = new CVistrelCtrl(this, userSettings);
  raw_->setObjectName(QStringLiteral("detailRaw"));
  // When the pointer moves over a byte, its offset is used to ask the controller for the tip of
  // the field that holds it.
  connect(raw_, &CVistrelCtrl::RbaChanged, this, [this](int rba) { ShowTipAt(rba); });

  auto* split = new QSplitter(Qt::Vertical, this);
  split->addWidget(fields_);
  split->addWidget(raw_);
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 2);

  auto* representations = new QButtonGroup(this);
  const std::string_view representationTexts[] = {Texts::kAscii, Texts::kEbcdic, Texts::kHex};
  auto* bottom = new QHBoxLayout;
  for (int i = 0; i < 3; ++i) {
    representation_[i] = new QRadioButton(L1(representationTexts[i]), this);
    // Button ids 0, 1 and 2 follow the order ASCII, EBCDIC, HEX and are passed straight to the raw
    // viewer as its representation.
    representations->addButton(representation_[i], i);
    bottom->addWidget(representation_[i]);
  }
  representation_[0]->setChecked(true);
  connect(representations, &QButtonGroup::idClicked, this, [this](int id) { raw_->SetRepresentation(id); });

  rawData_ = new QCheckBox(L1(Texts::kRawData), this);
  rawData_->setObjectName(QStringLiteral("detailRawData"));
  // Toggling shows the same message again, raw or decoded; nothing is redrawn if the source no
  // longer holds it.
  connect(rawData_, &QCheckBox::toggled, this, [this](bool on) {
    if (controller_.SetRawOnly(on)) Refresh();
  });
  previous_ = new QToolButton(this);
  previous_->setObjectName(QStringLiteral("detailPrevious"));
  previous_->setArrowType(Qt::LeftArrow);
  previous_->setToolTip(L1(Texts::kPrevious));
  connect(previous_, &QToolButton::clicked, this, [this] {
    if (controller_.ShowPrevious()) Refresh();
  });
  next_ = new QToolButton(this);
  next_->setObjectName(QStringLiteral("detailNext"));
  next_->setArrowType(Qt::RightArrow);
  next_->setToolTip(L1(Texts::kNext));
  connect(next_, &QToolButton::clicked, this, [this] {
    if (controller_.ShowNext()) Refresh();
  });
  auto* print = new QPushButton(L1(Texts::kPrint), this);
  print->setObjectName(QStringLiteral("detailPrint"));
  connect(print, &QPushButton::clicked, this, &MessageDetailWindow::Print);
  auto* copy = new QPushButton(L1(Texts::kCopy), this);
  copy->setObjectName(QStringLiteral("detailCopy"));
  connect(copy, &QPushButton::clicked, this, &MessageDetailWindow::CopyToClipboard);
  auto* close = new QPushButton(L1(Texts::kClose), this);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  bottom->addSpacing(12);
  bottom->addWidget(rawData_);
  bottom->addWidget(previous_);
  bottom->addWidget(next_);
  bottom->addStretch();
  bottom->addWidget(new QLabel(L1(Texts::kSearchHint), this));
  bottom->addWidget(print);
  bottom->addWidget(copy);
  bottom->addWidget(close);

  goneNote_ = new QLabel(this);
  goneNote_->setObjectName(QStringLiteral("detailGone"));
  // Hidden until Refresh finds the message gone.
  goneNote_->setVisible(false);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(header);
  layout->addWidget(split, 1);
  layout->addWidget(goneNote_);
  layout->addLayout(bottom);

  search_ = new SearchMessageDialog(this);
  connect(search_, &SearchMessageDialog::findNextRequested, this, &MessageDetailWindow::FindNext);
  // The shortcut belongs to the window, so Ctrl+F works while any of its controls has focus.
  auto* find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
  connect(find, &QShortcut::activated, this, &MessageDetailWindow::OpenSearch);
}

MessageDetailWindow::~MessageDetailWindow() {
  // The model views the controller's lines, which go first.
  fields_->setModel(nullptr);
}

bool MessageDetailWindow::Open(long position, bool rawOnly) {
  if (!controller_.Show(position, rawOnly)) return false;
  // The blocker stops toggled from running SetRawOnly a second time for a message that was just
  // shown.
  const QSignalBlocker block(rawData_);
  rawData_->setChecked(rawOnly);
  Refresh();
  return true;
}

void MessageDetailWindow::SourceChanged() {
  const bool wasGone = controller_.gone();
  // Redraws only when the message has just become gone; a source change that leaves the message in
  // place needs no redraw.
  if (!controller_.CheckStillHeld() && !wasGone) Refresh();
}

QRadioButton* MessageDetailWindow::representationButton(int representation) const {
  return representation >= 0 && representation < 3 ? representation_[representation] : nullptr;
}

int MessageDetailWindow::selectedRow() const {
  const QModelIndex current = fields_->currentIndex();
  // A current index that is not selected counts as no row and gives -1.
  return current.isValid() && fields_->selectionModel()->isSelected(current) ? current.row() : -1;
}

void MessageDetailWindow::SelectRow(int row) {
  const QModelIndex index = model_->index(row, 0);
  if (!index.isValid()) return;
  fields_->setCurrentIndex(index);
  fields_->scrollTo(index);
}

void MessageDetailWindow::Refresh() {
  const MessageViewItem& item = controller_.item();
  source_->setText(L1(item.header.source));
  destination_->setText(L1(item.header.destination));
  name_->setText(L1(item.header.name));
  // Pointed again every time, because Show replaced the controller's lines and the model has to
  // reset.
  model_->SetLines(&controller_.lines());
  // Only the first two columns are fitted to their contents; the value column takes the rest.
  for (int column = 0; column < 2; ++column) fields_->resizeColumnToContents(column);
  raw_->SetData(QByteArray(item.raw.data(), static_cast<qsizetype>(item.raw.size())));
  const bool gone = controller_.gone();
  goneNote_->setText(gone ? L1(Texts::kMessageGone) : QString());
  goneNote_->setVisible(gone);
  // Once the message is gone, stepping and the raw toggle are switched off, while its copy stays
  // on screen.
  previous_->setEnabled(!gone);
  next_->setEnabled(!gone);
  rawData_->setEnabled(!gone);
}

void MessageDetailWindow::ShowTipAt(int rba) {
  // A byte outside every field leaves the viewer's previous tip in place.
  if (const std::optional<FieldTip> tip = controller_.TipAt(rba))
    raw_->SetToolTipText(L1(tip->text), static_cast<int>(tip->offset), static_cast<int>(tip->length));
}

void MessageDetailWindow::CopyToClipboard() {
  const std::string text = controller_.CopyText();
  QApplication::clipboard()->setText(L1(text));
  notifier_.Message(kCopiedToClipboardText, Notifier::Kind::Information);
}

void MessageDetailWindow::Print() {
  // A copy, so that clearing decoded for the printout does not change what the window shows.
  MessageViewItem item = controller_.item();
  // Raw only prints the bytes, as the window shows them.
  if (controller_.rawOnly()) item.decoded = false;
  // When printHook is set, it replaces the print dialog entirely.
  if (printHook) {
    printHook(item);
    return;
  }
  (void)ChoosePrinterAndPrint(this, [&](QPrinter& printer) { PrintMessages(printer, L1(kSimulatorFileLabel), {item}); });
}

void MessageDetailWindow::OpenSearch() {
  // Restarting first makes each opening of the dialog search from the start again.
  controller_.RestartSearch();
  search_->show();
  search_->raise();
  search_->activateWindow();
  search_->findWhat()->setFocus();
}

void MessageDetailWindow::FindNext(const QString& text) {
  // The search runs over the shown lines starting from the selected row; a hit selects the row and
  // scrolls to it, while a miss leaves the selection as it was.
  const QByteArray bytes = text.toLatin1();
  const std::optional<int> hit =
      controller_.FindNext(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), selectedRow());
  if (hit) SelectRow(*hit);
}

void MessageDetailWindow::ActivateRow(int row) {
  const FieldLineAction action = controller_.ActionFor(row);
  if (action == FieldLineAction::None) return;
  // A copy, so the dialogs work on a line of their own whatever later happens to the controller's
  // lines.
  const FieldLine line = controller_.lines()[static_cast<std::size_t>(row)];
  const bool allowed = controller_.ChangesAllowed();
  std::optional<std::string> value;
  // When editHook is set, it replaces both dialogs.
  if (editHook) {
    value = editHook(line, allowed);
  } else if (action == FieldLineAction::Bitmap) {
    value = BitmapHelpDialog::Edit(line.value, line.type, this);
  } else {
    ModifyFieldDialog dialog(line, allowed, this);
    if (dialog.exec() == QDialog::Accepted) value = dialog.Value();
  }
  // A read-only view still opens the dialogs but never applies what they return.
  if (value && allowed) ApplyModify(row, *value);
}

void MessageDetailWindow::ApplyModify(int row, const std::string& value) {
  const Status set = controller_.ModifyField(row, value);
  // Errors go to the notifier; the window is redrawn in every case, so a message found gone now
  // shows its note.
  if (!set) notifier_.Message(set.text(), Notifier::Kind::Error);
  Refresh();
  // The edited row is selected again, because Refresh reset the model and the selection was lost.
  SelectRow(row);
}

}  // namespace tarvo
