/*
 * Builds the DES PIN dialog as line edits, radio buttons and a combo box that mirror a
 * DesDialogController, whose starting values come from the "DESDATA/" group of a QSettings store
 * through QSettingsDesData. Each user action goes to the controller first: a typed edit, a key
 * count or PIN block type click, a PAN format choice, or the Create, Encrypt and Decrypt buttons.
 * Refresh then copies the controller's texts and choices back onto the widgets. The controller
 * holds the dialog's state, and any message it returns is shown as a warning through the Notifier.
 */
#include "workbench/des_encryption_dialog.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QVBoxLayout>
#include <algorithm>

#include "model/notifier.h"

namespace tarvo {
namespace {

using T = DesDialogTexts;

// The explicit length means the view need not be null-terminated; the bytes are read as UTF-8.
QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

// Joined in front of every name read, so a name "x" is looked up as "DESDATA/x".
constexpr const char* kSection = "DESDATA/";

// Object names of the fields, in DesField order.
constexpr std::array<const char*, kDesFieldCount> kFieldNames = {
    "key1", "key2", "key3", "pan", "panPad", "pin", "pinPad", "pinBlock", "hexFormat", "decimalFormat", "atmFormat"};

}  // namespace

// An absent key gives an invalid QVariant and so nullopt; a present one is returned as its UTF-8
// text.
std::optional<std::string> QSettingsDesData::String(std::string_view name) const {
  const QVariant v = store_.value(QLatin1String(kSection) + Q(name));
  if (!v.isValid()) return std::nullopt;
  return v.toString().toStdString();
}

// Both a missing key and a stored value that does not convert to int, such as "abc", give nullopt,
// so callers cannot tell the two apart.
std::optional<int> QSettingsDesData::Integer(std::string_view name) const {
  const QVariant v = store_.value(QLatin1String(kSection) + Q(name));
  bool ok = false;
  const int i = v.toInt(&ok);
  if (!v.isValid() || !ok) return std::nullopt;
  return i;
}

// All line edits are made first, so the group boxes below can place them through field(f); every
// widget is parented to the dialog, which owns it.
DesEncryptionDialog::DesEncryptionDialog(const DesDataSettings& profile, Notifier& notifier, QWidget* parent)
    : QDialog(parent), notifier_(notifier), controller_(profile) {
  setObjectName(QStringLiteral("desEncryptionDialog"));
  setWindowTitle(Q(T::kTitle));
  setModal(true);

  for (std::size_t i = 0; i < kDesFieldCount; ++i) {
    const auto f = static_cast<DesField>(i);
    auto* e = new QLineEdit(this);
    e->setObjectName(QLatin1String(kFieldNames[i]));
    // A MaxLength of 0 means no limit is set on the edit.
    const std::size_t max = DesDialogController::MaxLength(f);
    if (max != 0) e->setMaxLength(static_cast<int>(max));
    // Wide enough to show a full field.
    const int shown = static_cast<int>(max == 0 ? 16 : std::max<std::size_t>(max, 4));
    // The box fits `shown` digit-wide characters plus 12 pixels for the frame: a max of 2 still
    // fits 4, a max of 0 fits 16, and any other max fits exactly max.
    e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QString(shown, QLatin1Char('8'))) + 12);
    // textEdited fires only for user typing, not for setText, so Refresh writing the fields never
    // loops back into Edited.
    connect(e, &QLineEdit::textEdited, this, [this, f](const QString& text) { Edited(f, text); });
    fields_[i] = e;
  }
  // Puts the label in column 0 and its field in column 1; the buddy lets the label's mnemonic
  // focus the field, and the label is returned so a caller can hide it.
  auto labelled = [this](QGridLayout* grid, int row, DesField f) {
    auto* label = new QLabel(Q(T::kFieldLabels[static_cast<std::size_t>(f)]), this);
    label->setBuddy(field(f));
    grid->addWidget(label, row, 0);
    grid->addWidget(field(f), row, 1);
    return label;
  };

  // "Key Info": three keys and how many of them are used.
  auto* keyInfo = new QGroupBox(Q(T::kKeyInfoGroup), this);
  auto* keyGrid = new QGridLayout(keyInfo);
  auto* keyButtons = new QButtonGroup(this);
  for (int i = 0; i < 3; ++i) {
    // Key i is reached as Key1 + i, so Key1, Key2 and Key3 must be consecutive DesField values.
    keyGrid->addWidget(field(static_cast<DesField>(static_cast<int>(DesField::Key1) + i)), i, 0);
    auto* r = new QRadioButton(Q(T::kKeyCountButtons[static_cast<std::size_t>(i)]), keyInfo);
    r->setObjectName(QStringLiteral("keyCount%1").arg(i));
    // The button id is both what idClicked hands to SetKeyCount and the keyCount_ index that
    // Refresh checks from KeyCount().
    keyButtons->addButton(r, i);
    keyGrid->addWidget(r, i, 1);
    keyCount_[static_cast<std::size_t>(i)] = r;
  }
  connect(keyButtons, &QButtonGroup::idClicked, this, [this](int id) {
    controller_.SetKeyCount(id);
    Refresh();
  });

  // "PIN Block": building a clear PIN block.
  auto* pinGroup = new QGroupBox(Q(T::kPinBlockGroup), this);
  auto* pinGrid = new QGridLayout(pinGroup);
  labelled(pinGrid, 0, DesField::Pan);
  labelled(pinGrid, 1, DesField::Pin);
  labelled(pinGrid, 2, DesField::PinPad);
  QLabel* panPadLabel = labelled(pinGrid, 3, DesField::PanPad);
  // "PAN PAD" is kept but not shown.
  panPadLabel->hide();
  // The hidden PAN PAD edit is still created, filled by Refresh and passed to the controller like
  // the others.
  field(DesField::PanPad)->hide();
  labelled(pinGrid, 4, DesField::PinBlock);
  auto* create = new QPushButton(Q(T::kCreateButton), pinGroup);
  create->setObjectName(QStringLiteral("createPinBlock"));
  pinGrid->addWidget(create, 4, 2);
  auto* typeGroup = new QGroupBox(Q(T::kPinBlockTypeGroup), pinGroup);
  auto* typeLayout = new QVBoxLayout(typeGroup);
  auto* typeButtons = new QButtonGroup(this);
  // Ids 0 and 1 feed SetPinBlockType and index pinBlockType_, matching PinBlockType() in Refresh.
  for (int i = 0; i < 2; ++i) {
    auto* r = new QRadioButton(Q(T::kPinBlockTypeButtons[static_cast<std::size_t>(i)]), typeGroup);
    r->setObjectName(QStringLiteral("pinBlockType%1").arg(i));
    typeButtons->addButton(r, i);
    typeLayout->addWidget(r);
    pinBlockType_[static_cast<std::size_t>(i)] = r;
  }
  // Items follow kPanFormats order, and the combo index is passed straight to SetPanFormat.
  panFormat_ = new QComboBox(typeGroup);
  panFormat_->setObjectName(QStringLiteral("panFormat"));
  for (std::string_view f : T::kPanFormats) panFormat_->addItem(Q(f));
  typeLayout->addWidget(panFormat_);
  // The type box spans rows 0 to 3 of column 2, beside the PAN, PIN, PIN PAD and hidden PAN PAD
  // rows, so the Create button at row 4 sits beside the PIN block.
  pinGrid->addWidget(typeGroup, 0, 2, 4, 1);
  connect(typeButtons, &QButtonGroup::idClicked, this, [this](int id) {
    controller_.SetPinBlockType(id);
    Refresh();
  });
  // activated fires only for a user choice, not for Refresh's setCurrentIndex.
  connect(panFormat_, &QComboBox::activated, this, [this](int index) {
    controller_.SetPanFormat(index);
    Refresh();
  });
  connect(create, &QPushButton::clicked, this, [this] { Show(controller_.CreatePinBlock()); });

  // "Encrypted PIN Block": three forms of one value.
  auto* encGroup = new QGroupBox(Q(T::kEncryptedGroup), this);
  auto* encGrid = new QGridLayout(encGroup);
  labelled(encGrid, 0, DesField::HexFormat);
  labelled(encGrid, 1, DesField::DecimalFormat);
  labelled(encGrid, 2, DesField::AtmFormat);
  auto* encrypt = new QPushButton(Q(T::kEncryptButton), encGroup);
  encrypt->setObjectName(QStringLiteral("encryptPinBlock"));
  auto* decrypt = new QPushButton(Q(T::kDecryptButton), encGroup);
  decrypt->setObjectName(QStringLiteral("decryptPinBlock"));
  encGrid->addWidget(encrypt, 0, 2);
  encGrid->addWidget(decrypt, 1, 2);
  connect(encrypt, &QPushButton::clicked, this, [this] { Show(controller_.EncryptPinBlock()); });
  connect(decrypt, &QPushButton::clicked, this, [this] { Show(controller_.DecryptPinBlock()); });

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(keyInfo);
  layout->addWidget(pinGroup);
  layout->addWidget(encGroup);
  // A final Refresh shows the profile's values and checks one button in each group before the
  // dialog opens.
  Refresh();
}

// The controller may filter or reformat what was typed; Refresh then writes its version back into
// the edit.
void DesEncryptionDialog::Edited(DesField f, const QString& text) {
  // Latin-1: the filters keep ASCII only, so nothing typed becomes bytes of
  // a multi-byte character.
  const auto message = controller_.Edit(f, text.toLatin1().toStdString());
  Refresh();
  // The caret goes to the end even when the controller kept the text as typed and Refresh left it
  // alone, so typing in the middle of a field moves the caret to its end.
  field(f)->setCursorPosition(static_cast<int>(field(f)->text().size()));
  if (message) notifier_.Message(*message, Notifier::Kind::Warning);
}

// Used after Create, Encrypt and Decrypt: the screen is redrawn before any warning is shown.
void DesEncryptionDialog::Show(std::optional<std::string_view> message) {
  Refresh();
  if (message) notifier_.Message(*message, Notifier::Kind::Warning);
}

// Only changed fields are rewritten, so an unchanged field keeps its caret where the user left it.
void DesEncryptionDialog::Refresh() {
  for (std::size_t i = 0; i < kDesFieldCount; ++i) {
    const std::string& stored = controller_.Text(static_cast<DesField>(i));
    // Latin-1 here matches toLatin1 in Edited, so each stored byte is one character on screen and
    // back.
    const QString text = QString::fromLatin1(stored.data(), static_cast<qsizetype>(stored.size()));
    QLineEdit* e = fields_[i];
    // The caret goes to the end of a field whose text changed.
    if (e->text() != text) {
      e->setText(text);
      e->setCursorPosition(static_cast<int>(text.size()));
    }
  }
  field(DesField::Key2)->setEnabled(controller_.Key2Enabled());
  field(DesField::Key3)->setEnabled(controller_.Key3Enabled());
  // KeyCount must be 0 to 2 and PinBlockType 0 or 1, as they index the button arrays directly.
  keyCount_[static_cast<std::size_t>(controller_.KeyCount())]->setChecked(true);
  pinBlockType_[static_cast<std::size_t>(controller_.PinBlockType())]->setChecked(true);
  panFormat_->setCurrentIndex(controller_.PanFormat());
  panFormat_->setVisible(controller_.PanFormatVisible());
}

}  // namespace tarvo
