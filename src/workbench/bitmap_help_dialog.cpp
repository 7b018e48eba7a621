/*
 * Builds a modal dialog for editing a bitmap value in three ways: as hex text, by choosing one of
 * three groups, and by ticking checkboxes in an eight-column grid. Each control only hands its
 * change to the BitmapEditor in editor_ and then calls Refresh, which redraws every control from
 * the editor's state, so the editor is the one place the value lives. Edit builds the dialog, runs
 * it modally and returns the editor's Value only when the tester presses OK.
 */
#include "workbench/bitmap_help_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace tarvo {
namespace {

using T = BitmapEditorTexts;

// Converts byte for byte as Latin-1, so each char of the editor's text becomes one QChar.
QString Q(std::string_view s) { return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())); }

// Boxes per grid row: box i goes to row i / 8 and column i % 8, so box 10 lands in row 1, column
// 2.
constexpr int kColumns = 8;

}  // namespace

BitmapHelpDialog::BitmapHelpDialog(std::string_view value, FieldType type, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("bitmapHelpDialog"));
  setWindowTitle(Q(T::kTitle));
  setModal(true);
  // The editor is opened before any widget exists because the Refresh at the end of the
  // constructor reads its state.
  editor_.Open(value, type);

  text_ = new QLineEdit(this);
  text_->setObjectName(QStringLiteral("bitMap"));
  text_->setMaxLength(static_cast<int>(kBitmapTextMax));
  // Only hex digits pass, so the toLatin1 conversion in the edit handler cannot lose characters.
  text_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Fa-f]*")), text_));
  // Wide enough for kBitmapTextMax + 2 'D' glyphs plus 12 pixels of margin.
  text_->setMinimumWidth(text_->fontMetrics().horizontalAdvance(QString(kBitmapTextMax + 2, QLatin1Char('D'))) + 12);
  // textEdited fires only for the tester's typing, not for setText, so Refresh writing the text
  // back does not call SetText again.
  connect(text_, &QLineEdit::textEdited, this, [this](const QString& text) {
    editor_.SetText(text.toLatin1().toStdString());
    Refresh();
  });
  auto* label = new QLabel(Q(T::kBitMapLabel), this);
  label->setBuddy(text_);
  auto* textRow = new QHBoxLayout;
  textRow->addWidget(label);
  textRow->addWidget(text_, 1);

  auto* groupBox = new QGroupBox(this);
  auto* groupRow = new QHBoxLayout(groupBox);
  auto* groupButtons = new QButtonGroup(this);
  for (std::size_t g = 0; g < groups_.size(); ++g) {
    auto* r = new QRadioButton(Q(T::kGroups[g]), groupBox);
    r->setObjectName(QStringLiteral("group%1").arg(g));
    // The button id is the group index, which lets the idClicked handler cast it straight to
    // BitmapGroup.
    groupButtons->addButton(r, static_cast<int>(g));
    groupRow->addWidget(r);
    groups_[g] = r;
  }
  connect(groupButtons, &QButtonGroup::idClicked, this, [this](int id) {
    editor_.ChooseGroup(static_cast<BitmapGroup>(id));
    Refresh();
  });

  auto* grid = new QGridLayout;
  for (std::size_t i = 0; i < kBitmapBoxCount; ++i) {
    auto* b = new QCheckBox(this);
    b->setObjectName(QStringLiteral("box%1").arg(i));
    // Each lambda captures its own index i by value; clicked fires only on the tester's clicks, so
    // setChecked in Refresh does not feed back into SetBox.
    connect(b, &QCheckBox::clicked, this, [this, i](bool on) {
      editor_.SetBox(i, on);
      Refresh();
    });
    grid->addWidget(b, static_cast<int>(i) / kColumns, static_cast<int>(i) % kColumns);
    boxes_[i] = b;
  }

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(textRow);
  layout->addWidget(groupBox);
  layout->addLayout(grid);
  layout->addWidget(buttons);
  Refresh();
}

std::optional<std::string> BitmapHelpDialog::Edit(std::string_view value, FieldType type, QWidget* parent) {
  BitmapHelpDialog dialog(value, type, parent);
  // Cancel, or closing the dialog, gives nullopt and discards the editor's state.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.Value();
}

void BitmapHelpDialog::Refresh() {
  const QString text = Q(editor_.Text());
  // Only a change from elsewhere is written back: rewriting what the tester
  // types would move the cursor.
  if (text_->text() != text) {
    const QSignalBlocker block(text_);
    text_->setText(text);
  }
  // The group button matching the editor's group is checked; all three buttons are enabled or
  // disabled together.
  for (std::size_t g = 0; g < groups_.size(); ++g) {
    groups_[g]->setChecked(static_cast<std::size_t>(editor_.Group()) == g);
    groups_[g]->setEnabled(editor_.GroupEnabled());
  }
  for (std::size_t i = 0; i < kBitmapBoxCount; ++i) {
    QCheckBox* b = boxes_[i];
    // Label, check state and visibility of each box are all read from the editor on every refresh.
    b->setText(QString::fromStdString(editor_.BoxLabel(i)));
    b->setChecked(editor_.Box(i));
    b->setVisible(editor_.BoxVisible(i));
  }
}

}  // namespace tarvo
