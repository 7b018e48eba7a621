/*
 * Shows a ComponentCopy as a modal dialog. Two combo boxes pick the source and destination
 * documents, radios pick the kind of definition, a list shows that kind's lines for multiple
 * selection, and a check box sets overwrite. Each user action goes to copy_ first, and Refresh
 * then enables the kind radios and the Copy button as the model allows. Copy runs under a wait
 * cursor, warns once per clash in the report, and closes the dialog with accept.
 */
#include "workbench/component_copy_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "model/notifier.h"
#include "workbench/main_window.h"

namespace tarvo {
namespace {

// Latin-1 maps one byte to one character, so titles and lines appear byte for byte.
QString Latin1(std::string_view bytes) {
  return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

// copy_ takes over the document list. The combo boxes list the titles in that same order, so a
// combo index is also the index that ChooseSource and ChooseDestination expect.
ComponentCopyDialog::ComponentCopyDialog(std::vector<ComponentCopy::OpenDocument> documents, Notifier& notifier,
                                         QWidget* parent)
    : QDialog(parent), copy_(std::move(documents)), notifier_(notifier) {
  setObjectName(QStringLiteral("componentCopyDialog"));
  setWindowTitle(Latin1(kCopyDialogTitle));
  setModal(true);

  source_ = new QComboBox(this);
  source_->setObjectName(QStringLiteral("sourceDocument"));
  destination_ = new QComboBox(this);
  destination_->setObjectName(QStringLiteral("destinationDocument"));
  for (const std::string& title : copy_.DocumentTitles()) {
    source_->addItem(Latin1(title));
    destination_->addItem(Latin1(title));
  }
  // Nothing is chosen at first.
  source_->setCurrentIndex(-1);
  destination_->setCurrentIndex(-1);

  auto* kindBox = new QGroupBox(Latin1(kCopyKindGroupLabel), this);
  auto* kindLayout = new QVBoxLayout(kindBox);
  // Each radio's group id is its CopyKind value, which is how kindButton finds it again.
  kindGroup_ = new QButtonGroup(this);
  for (const CopyKindLabel& k : kCopyKindLabels) {
    auto* b = new QRadioButton(Latin1(k.label), kindBox);
    // The object name is "kind" plus the enum value, for example "kind2" for value 2.
    b->setObjectName(QStringLiteral("kind%1").arg(static_cast<int>(k.kind)));
    kindGroup_->addButton(b, static_cast<int>(k.kind));
    kindLayout->addWidget(b);
    kinds_.push_back(b);
    // A click on the chosen kind lists it again (after another source was
    // chosen, say).
    connect(b, &QRadioButton::clicked, this, [this, kind = k.kind] { KindChosen(kind); });
  }

  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("componentList"));
  // Extended selection allows Shift and Ctrl multiple selection of lines.
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  overwrite_ = new QCheckBox(Latin1(kCopyOverwriteLabel), this);
  overwrite_->setObjectName(QStringLiteral("overwriteComponents"));
  copyButton_ = new QPushButton(Latin1(kCopyButtonLabel), this);
  copyButton_->setObjectName(QStringLiteral("copyButton"));
  cancelButton_ = new QPushButton(Latin1(kCopyCancelLabel), this);
  cancelButton_->setObjectName(QStringLiteral("cancelButton"));

  auto* documentsGrid = new QGridLayout;
  documentsGrid->addWidget(new QLabel(Latin1(kCopySourceLabel), this), 0, 0);
  documentsGrid->addWidget(source_, 1, 0);
  documentsGrid->addWidget(new QLabel(Latin1(kCopyDestinationLabel), this), 0, 1);
  documentsGrid->addWidget(destination_, 1, 1);
  auto* middle = new QHBoxLayout;
  middle->addWidget(kindBox);
  middle->addWidget(list_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(overwrite_);
  buttons->addStretch(1);
  buttons->addWidget(copyButton_);
  buttons->addWidget(cancelButton_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(documentsGrid);
  layout->addLayout(middle, 1);
  layout->addLayout(buttons);

  // Index -1 (nothing chosen) is not passed to the model, but Refresh still runs.
  connect(source_, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (i >= 0) copy_.ChooseSource(static_cast<std::size_t>(i));
    Refresh();
  });
  connect(destination_, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (i >= 0) copy_.ChooseDestination(static_cast<std::size_t>(i));
    Refresh();
  });
  connect(list_, &QListWidget::itemSelectionChanged, this, [this] { SelectionChanged(); });
  // Overwrite changes no enabled state, so no Refresh follows it.
  connect(overwrite_, &QCheckBox::toggled, this, [this](bool on) { copy_.SetOverwrite(on); });
  connect(copyButton_, &QPushButton::clicked, this, [this] { CopyClicked(); });
  connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
  Refresh();
}

ComponentCopyDialog::~ComponentCopyDialog() = default;

// Looks the radio up by its group id and dereferences it unchecked, so kind must be one listed in
// kCopyKindLabels.
QRadioButton& ComponentCopyDialog::kindButton(CopyKind kind) const {
  return *qobject_cast<QRadioButton*>(kindGroup_->button(static_cast<int>(kind)));
}

// Refills the list with the model's lines for the kind. The signal blocker keeps clear() and the
// additions from firing itemSelectionChanged, which would otherwise push a half-built selection
// into copy_.
void ComponentCopyDialog::KindChosen(CopyKind kind) {
  copy_.ChooseKind(kind);
  const QSignalBlocker quiet(list_);
  list_->clear();
  for (const std::string& line : copy_.Lines()) list_->addItem(Latin1(line));
  Refresh();
}

// Sends the state of every row, not only the changed ones, so the model's selection matches the
// list row by row.
void ComponentCopyDialog::SelectionChanged() {
  for (int row = 0; row < list_->count(); ++row)
    copy_.Select(static_cast<std::size_t>(row), list_->item(row)->isSelected());
  Refresh();
}

void ComponentCopyDialog::Refresh() {
  for (QRadioButton* b : kinds_) b->setEnabled(copy_.KindsEnabled());
  copyButton_->setEnabled(copy_.CopyEnabled());
}

// Does nothing unless the model allows a copy, even if called directly. The clash warnings come
// after the cursor is restored, and the dialog closes with accept whether or not any clash
// occurred.
void ComponentCopyDialog::CopyClicked() {
  if (!copy_.CopyEnabled()) return;
  CopyReport report;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  report = copy_.Copy();
  QApplication::restoreOverrideCursor();
  for (const std::string& name : report.clashes) notifier_.Message(CopyClashText(name), Notifier::Kind::Warning);
  accept();
}

// Pairs each document's title with a pointer to its doc member. The pointers stay valid only while
// the unique_ptrs in documents live.
std::vector<ComponentCopy::OpenDocument> CopyDocuments(std::span<const std::unique_ptr<WorkbenchDocument>> documents) {
  std::vector<ComponentCopy::OpenDocument> out;
  out.reserve(documents.size());
  for (const auto& d : documents) out.push_back({d->Title(), &d->doc});
  return out;
}

}  // namespace tarvo
