/*
 * A Qt dialog over HostSimulatorController. Spin boxes and a line edit feed the settings, and
 * StationListModel shows one table row per engine slot, asking the controller for RowAt whenever a
 * cell is drawn. The buttons call the controller and then refresh the enabled states and the
 * table. The controller holds all state: the dialog copies its inputs into it at Start and reads
 * it back for display.
 */
#include "host_simulator/host_simulator_dialog.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

namespace tarvo {
namespace {

// The texts are Latin-1 byte strings, converted with their explicit length.
QString Q(std::string_view s) { return QString::fromLatin1(s.data(), static_cast<int>(s.size())); }

}  // namespace

// Returns the cached count rather than the controller's, so the row count the view sees changes
// only inside a model reset.
int StationListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shownRows_; }
int StationListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 4; }

QVariant StationListModel::data(const QModelIndex& index, int role) const {
  // The controller's slots can shrink before the next Refresh, so rows beyond them show nothing.
  if (role != Qt::DisplayRole || !index.isValid() || index.row() >= static_cast<int>(controller_.rowCount())) return {};
  const auto row = controller_.RowAt(static_cast<std::size_t>(index.row()));
  switch (index.column()) {
    case 0: return QString::fromStdString(row.station);
    case 1: return QString::fromStdString(row.status);
    case 2: return QString::fromStdString(row.inMsgs);
    case 3: return QString::fromStdString(row.outMsgs);
  }
  return {};
}

QVariant StationListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
  switch (section) {
    case 0: return Q(HostSimulatorTexts::kColumnStation);
    case 1: return Q(HostSimulatorTexts::kColumnStatus);
    case 2: return Q(HostSimulatorTexts::kColumnIn);
    case 3: return Q(HostSimulatorTexts::kColumnOut);
  }
  return {};
}

void StationListModel::Refresh(bool rowsChanged) {
  const int rows = static_cast<int>(controller_.rowCount());
  // A changed row count needs a model reset; otherwise only the cells of all four columns are
  // repainted.
  if (rowsChanged || rows != shownRows_) {
    beginResetModel();
    shownRows_ = rows;
    endResetModel();
    return;
  }
  if (rows > 0) emit dataChanged(index(0, 0), index(rows - 1, 3));
}

HostSimulatorDialog::HostSimulatorDialog(HostSimulatorController& controller, QWidget* parent)
    : QDialog(parent), controller_(controller) {
  setWindowTitle(Q(HostSimulatorTexts::kTitle));
  bindAddress_ = new QLineEdit(QString::fromStdString(controller.bindAddress()));
  port_ = new QSpinBox;
  // The box starts at 1, so a controller port of 0 is shown as the default port.
  port_->setRange(1, 65535);
  port_->setValue(controller.port() == 0 ? HostSimulatorController::kDefaultPort : controller.port());
  maxStations_ = new QSpinBox;
  // These bounds match SetMaxStations, so the value read at Start passes.
  maxStations_->setRange(HostSimulatorController::kMinStations, HostSimulatorController::kMaxStations);
  maxStations_->setValue(controller.maxStations());
  auto* form = new QFormLayout;
  form->addRow(Q(HostSimulatorTexts::kPortNumber), port_);
  form->addRow(Q(HostSimulatorTexts::kMaxStationCount), maxStations_);
  form->addRow(Q(HostSimulatorTexts::kBindAddress), bindAddress_);

  model_ = new StationListModel(controller, this);
  list_ = new QTableView;
  list_->setModel(model_);
  list_->verticalHeader()->hide();
  // The list is a read-out only.
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  tps_ = new QLabel;

  start_ = new QPushButton(Q(HostSimulatorTexts::kStart));
  stop_ = new QPushButton(Q(HostSimulatorTexts::kStop));
  reset_ = new QPushButton(Q(HostSimulatorTexts::kReset));
  exit_ = new QPushButton(Q(HostSimulatorTexts::kExit));
  auto* buttons = new QHBoxLayout;
  for (auto* b : {start_, stop_, reset_, exit_}) buttons->addWidget(b);
  auto* tpsRow = new QHBoxLayout;
  tpsRow->addWidget(new QLabel(Q(HostSimulatorTexts::kTps)));
  tpsRow->addWidget(tps_, 1);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(list_, 1);
  layout->addLayout(tpsRow);
  layout->addLayout(buttons);

  connect(start_, &QPushButton::clicked, this, &HostSimulatorDialog::OnStart);
  connect(stop_, &QPushButton::clicked, this, &HostSimulatorDialog::OnStop);
  connect(reset_, &QPushButton::clicked, this, [this] {
    controller_.Reset();
    // Refresh(false) repaints the counts, and it still resets the model if the slot count changed.
    Refresh(false);
  });
  connect(exit_, &QPushButton::clicked, this, &QDialog::close);
  UpdateEnabled();
  resize(480, 420);
}

// The results of SetPort and SetMaxStations are dropped because the spin box ranges lie within the
// controller's ranges, so both accept the values.
void HostSimulatorDialog::OnStart() {
  (void)controller_.SetPort(port_->value());
  (void)controller_.SetMaxStations(maxStations_->value());
  // Spaces around the typed address are trimmed.
  controller_.SetBindAddress(bindAddress_->text().trimmed().toStdString());
  if (const Status started = controller_.Start(); !started.ok()) {
    // The buttons are updated before the modal warning, because a failed Start leaves the
    // simulator stopped.
    UpdateEnabled();
    QMessageBox::warning(this, Q(HostSimulatorTexts::kTitle), QString::fromStdString(started.text()));
    return;
  }
  UpdateEnabled();
  // Refresh(true) forces a full model reset after starting.
  Refresh(true);
}

void HostSimulatorDialog::OnStop() {
  controller_.Stop();
  UpdateEnabled();
  Refresh(true);
}

// All inputs are locked while running, since the settings are read only at Start.
void HostSimulatorDialog::UpdateEnabled() {
  start_->setEnabled(controller_.startEnabled());
  stop_->setEnabled(controller_.stopEnabled());
  port_->setEnabled(controller_.inputsEnabled());
  maxStations_->setEnabled(controller_.inputsEnabled());
  bindAddress_->setEnabled(controller_.inputsEnabled());
}

void HostSimulatorDialog::Refresh(bool rowsChanged) {
  model_->Refresh(rowsChanged);
  // The TPS label is blank while the simulator is stopped.
  tps_->setText(controller_.running() ? QString::number(controller_.tps()) : QString());
}

void HostSimulatorDialog::closeEvent(QCloseEvent* event) {
  // Closing the dialog stops the simulator, so relaying never continues without the window.
  controller_.Stop();
  event->accept();
}

void HostSimulatorDialog::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  menu.addAction(Q(HostSimulatorTexts::kAbout), this, [this] {
    QMessageBox::about(this, Q(HostSimulatorTexts::kTitle),
                       QStringLiteral("TarvoXPNET\nPairs station connections and passes their bytes through."));
  });
  menu.exec(event->globalPos());
}

}  // namespace tarvo
