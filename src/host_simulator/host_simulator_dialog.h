// The "TarvoXPNET" dialog: a thin view of HostSimulatorController.
#pragma once

#include <QAbstractTableModel>
#include <QDialog>

#include "host_simulator/host_simulator_controller.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableView;

namespace tarvo {

// Table model whose rows come from the controller it is given; besides a row count it stores no
// station data of its own.
class StationListModel final : public QAbstractTableModel {
  Q_OBJECT
 public:
  // Keeps only a reference, so the controller must outlive the model.
  explicit StationListModel(const HostSimulatorController& controller, QObject* parent = nullptr)
      : QAbstractTableModel(parent), controller_(controller) {}
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  void Refresh(bool rowsChanged);

 private:
  const HostSimulatorController& controller_;
  // Rows last reported to the view; 0 until the first refresh.
  int shownRows_ = 0;
};

class HostSimulatorDialog final : public QDialog {
  Q_OBJECT
 public:
  // Keeps a reference to controller; in main the controller is declared before the dialog and so
  // outlives it.
  explicit HostSimulatorDialog(HostSimulatorController& controller, QWidget* parent = nullptr);
  // The once-a-second refresh (and after accepts and closes).
  void Refresh(bool rowsChanged);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void OnStart();
  void OnStop();
  void UpdateEnabled();

  // Not owned; the dialog drives the same controller that main's timer and signal handler use.
  HostSimulatorController& controller_;
  StationListModel* model_;
  QLineEdit* bindAddress_;
  QSpinBox* port_;
  QSpinBox* maxStations_;
  QTableView* list_;
  QLabel* tps_;
  QPushButton* start_;
  QPushButton* stop_;
  QPushButton* reset_;
  QPushButton* exit_;
};

}  // namespace tarvo
