/*
 * Builds the two communication settings dialogs as Qt widgets over their models. TcpIpConfigDialog
 * loads the machine settings from the QSettings store into its model and shows three edit fields.
 * On OK it copies the field texts into the model, lets the model validate them, and only then
 * saves them to the store and closes. DocumentIpSettingsDialog builds a two-tab form from the
 * kCommsControls table, sends every click and edit to its model, and redraws the enabled and
 * checked states through Refresh; on OK the model writes into the document. A failed accept in
 * either dialog shows the model's text as a warning and leaves the dialog open.
 */
#include "workbench/comms_settings_dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "comms/comms_config.h"
#include "document/tarvo_doc.h"
#include "model/notifier.h"

namespace tarvo {
namespace {

// Uses the view's explicit length, so the text does not need a terminating null.
QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

// Parents the OK/Cancel row to the dialog, sets its texts explicitly instead of using Qt's
// defaults, and wires it to accept and reject. Because accept is virtual, OK reaches each dialog's
// own accept override.
QDialogButtonBox* OkCancel(QDialog* dialog) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
  buttons->setObjectName(QStringLiteral("buttons"));
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancel"));
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return buttons;
}

// The object name lets the field be found again with findChild.
QLineEdit* Edit(const QString& name, const std::string& text, QWidget* parent) {
  auto* e = new QLineEdit(QString::fromStdString(text), parent);
  e->setObjectName(name);
  return e;
}

}  // namespace

// ---- "TCP/IP Configurations" ------------------------------------------

TcpIpConfigDialog::TcpIpConfigDialog(QSettings& store, Notifier& notifier, QWidget* parent)
    : QDialog(parent), store_(store), notifier_(notifier), model_(LoadMachineCommsSettings(store)) {
  using T = TcpIpConfigTexts;
  setObjectName(QStringLiteral("tcpIpConfigDialog"));
  setWindowTitle(Q(T::kTitle));
  setModal(true);
  // model_ was loaded from the store in the initializer list, so the fields open with the stored
  // values.
  address_ = Edit(QStringLiteral("address"), model_.address, this);
  port_ = Edit(QStringLiteral("port"), model_.port, this);
  xpnetPort_ = Edit(QStringLiteral("xpnetPort"), model_.xpnetPort, this);

  auto* form = new QFormLayout;
  form->addRow(Q(T::kAddressLabel), address_);
  // The port field and its note share one form row.
  auto* portRow = new QHBoxLayout;
  portRow->addWidget(port_);
  auto* note = new QLabel(Q(T::kPortNote), this);
  note->setObjectName(QStringLiteral("portNote"));
  portRow->addWidget(note);
  form->addRow(Q(T::kPortLabel), portRow);
  form->addRow(Q(T::kXpnetPortLabel), xpnetPort_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(OkCancel(this));
}

// Copies all three field texts into the model before it validates them, so the model checks what
// is on screen. On failure the early return skips both the save and QDialog::accept, so the dialog
// stays open with the user's input. On success the store gets the values the model returned, not
// the raw texts.
void TcpIpConfigDialog::accept() {
  model_.address = address_->text().toStdString();
  model_.port = port_->text().toStdString();
  model_.xpnetPort = xpnetPort_->text().toStdString();
  const auto values = model_.Accept();
  if (!values) {
    notifier_.Message(values.text(), Notifier::Kind::Warning);
    return;
  }
  SaveMachineCommsSettings(store_, *values);
  QDialog::accept();
}

// ---- "Document IP Settings" -------------------------------------------

DocumentIpSettingsDialog::DocumentIpSettingsDialog(CTarvoDoc& doc, Notifier& notifier, QWidget* parent)
    : QDialog(parent), doc_(doc), notifier_(notifier), model_(doc.Comms()) {
  using T = DocumentIpSettingsTexts;
  setObjectName(QStringLiteral("documentIpSettingsDialog"));
  setWindowTitle(Q(T::kTitle));
  setModal(true);

  // Two pages, each with its own vertical layout; tab i takes its title from T::kTabs[i].
  auto* tabs = new QTabWidget(this);
  tabs->setObjectName(QStringLiteral("tabs"));
  std::array<QWidget*, 2> pages{};
  std::array<QVBoxLayout*, 2> pageLayouts{};
  for (std::size_t i = 0; i < pages.size(); ++i) {
    pages[i] = new QWidget(tabs);
    pageLayouts[i] = new QVBoxLayout(pages[i]);
    tabs->addTab(pages[i], Q(T::kTabs[i]));
  }
  // The role radios sit in "Tarvo Will Be", the whole second tab in
  // "Boundary Method".
  auto* roleGroup = new QGroupBox(Q(T::kRoleGroup), pages[0]);
  roleGroup->setObjectName(QStringLiteral("roleGroup"));
  auto* roleLayout = new QHBoxLayout(roleGroup);
  auto* boundaryGroup = new QGroupBox(Q(T::kBoundaryGroup), pages[1]);
  boundaryGroup->setObjectName(QStringLiteral("boundaryGroup"));
  auto* boundaryLayout = new QVBoxLayout(boundaryGroup);
  // The boundary group goes onto the second page at once. The role group is added later, inside
  // the loop, so that it lands after UseFollowingSettings.
  pageLayouts[1]->addWidget(boundaryGroup);

  // Each pair of radios is one choice.
  auto* sourceButtons = new QButtonGroup(this);
  auto* roleButtons = new QButtonGroup(this);
  auto* boundaryButtons = new QButtonGroup(this);

  // Each table entry becomes one widget. info.tab picks the page, but Server and Client go into
  // the role group, and every other control of tab 1 goes into the boundary group.
  for (const CommsControlInfo& info : kCommsControls) {
    // info.tab indexes pages and pageLayouts, which have two entries each.
    QWidget* parentWidget = pages[static_cast<std::size_t>(info.tab)];
    QBoxLayout* target = pageLayouts[static_cast<std::size_t>(info.tab)];
    if (info.control == CommsControl::Server || info.control == CommsControl::Client) {
      parentWidget = roleGroup;
      target = roleLayout;
    } else if (info.tab == 1) {
      parentWidget = boundaryGroup;
      target = boundaryLayout;
    }
    QWidget* w = nullptr;
    const CommsControl c = info.control;
    switch (info.kind) {
      case CommsControlKind::Radio: {
        auto* r = new QRadioButton(Q(info.label), parentWidget);
        // Radios are split into three exclusive groups: role (Server/Client), boundary (tab 1) and
        // source (the rest of tab 0). Choosing in one group therefore never clears another.
        QButtonGroup* group = c == CommsControl::Server || c == CommsControl::Client ? roleButtons
                              : info.tab == 1                                       ? boundaryButtons
                                                                                    : sourceButtons;
        group->addButton(r);
        // The model decides the new state after a click. Refresh then redraws the enabled and
        // checked states of every control from the model.
        connect(r, &QRadioButton::clicked, this, [this, c] {
          model_.Click(c);
          Refresh();
        });
        w = r;
        target->addWidget(r);
        break;
      }
      case CommsControlKind::CheckBox: {
        auto* b = new QCheckBox(Q(info.label), parentWidget);
        // A check box's checked state is also reset from the model by Refresh, not left as Qt
        // toggled it.
        connect(b, &QCheckBox::clicked, this, [this, c] {
          model_.Click(c);
          Refresh();
        });
        w = b;
        target->addWidget(b);
        break;
      }
      case CommsControlKind::Edit: {
        auto* row = new QHBoxLayout;
        auto* label = new QLabel(Q(info.label), parentWidget);
        // The edit starts with the model's text. textEdited fires only on user typing, not on
        // setText, and Refresh never rewrites edit texts, so text flows one way only: from the
        // field into the model.
        auto* e = new QLineEdit(QString::fromStdString(model_.Text(c)), parentWidget);
        label->setBuddy(e);
        connect(e, &QLineEdit::textEdited, this, [this, c](const QString& text) { model_.SetText(c, text.toStdString()); });
        row->addWidget(label);
        row->addWidget(e);
        target->addLayout(row);
        w = e;
        break;
      }
    }
    // controls_ is indexed by the control's enum value, which control() reads back.
    w->setObjectName(Q(info.name));
    controls_[static_cast<std::size_t>(c)] = w;
    // The role group follows the source radios.
    if (c == CommsControl::UseFollowingSettings) pageLayouts[0]->addWidget(roleGroup);
  }
  // The stretch keeps each page's controls packed at the top.
  for (QVBoxLayout* l : pageLayouts) l->addStretch();

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs);
  layout->addWidget(OkCancel(this));
  // Runs once, after every widget exists, so the opening enabled and checked states come from the
  // model.
  Refresh();
}

// Walks the whole table on every call. It sets each control's enabled state and, for radios and
// check boxes, its checked state. qobject_cast gives null for line edits, so they skip the checked
// step.
void DocumentIpSettingsDialog::Refresh() {
  for (const CommsControlInfo& info : kCommsControls) {
    QWidget* w = control(info.control);
    w->setEnabled(model_.Enabled(info.control));
    auto* b = qobject_cast<QAbstractButton*>(w);
    if (!b) continue;
    // A stored value that is neither choice leaves both radios clear, which
    // an exclusive group would not allow.
    QButtonGroup* group = b->group();
    if (group) group->setExclusive(false);
    b->setChecked(model_.Checked(info.control));
    if (group) group->setExclusive(true);
  }
}

// Nothing is read from the widgets here, because edits and clicks already reached the model as
// they happened. The model writes into the document itself.
void DocumentIpSettingsDialog::accept() {
  const Status s = model_.Accept(doc_);
  if (!s) {
    notifier_.Message(s.text(), Notifier::Kind::Warning);
    return;
  }
  QDialog::accept();
}

}  // namespace tarvo
