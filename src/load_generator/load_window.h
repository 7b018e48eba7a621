// The load generator's window: the load definition's fields with their
// "...." buttons, the read-outs ("Process ID", "Connected Stations",
// "TPS"), the shared log, the "Execute ->" box, the "Control" menu with
// "Start" and "Stop", the ".mtf" file commands, and a live chart of the rate
// and the round-trip times of the last minutes. Everything it does is the
// LoadController's; the window only shows it.
#pragma once

#include <QMainWindow>
#include <QWidget>

#include <deque>
#include <memory>
#include <string>

#include "load_generator/load_controller.h"
#include "load_generator/load_definition.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace tarvo {

class Notifier;

// The rate and round-trip times of the last minutes, one point a second.
class LoadChart final : public QWidget {
  Q_OBJECT

 public:
  explicit LoadChart(QWidget* parent = nullptr);
  void Add(const LoadSecond& second);
  void Clear();
  [[nodiscard]] std::size_t points() const noexcept { return seconds_.size(); }
  [[nodiscard]] QSize sizeHint() const override { return {520, 170}; }

  static constexpr std::size_t kSeconds = 300;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::deque<LoadSecond> seconds_;
};

class LoadWindow final : public QMainWindow {
  Q_OBJECT

 public:
  LoadWindow(LoadController& load, Notifier& notifier, QWidget* parent = nullptr);
  ~LoadWindow() override;

  // The fields as a load definition, and back.
  [[nodiscard]] LoadDefinition Definition() const;
  void SetDefinition(const LoadDefinition& definition);
  // What Start offers beyond the stations' replies (from the command line).
  void SetOffered(const OfferedLoad& offered) { offered_ = offered; }
  // "Start", as the menu command does.
  void StartLoad() { StartClicked(); }
  // The ".mtf" document commands.
  bool OpenFile(const std::string& path);
  bool SaveFile(const std::string& path);

  [[nodiscard]] QAction* startAction() const noexcept { return start_; }
  [[nodiscard]] QAction* stopAction() const noexcept { return stop_; }
  [[nodiscard]] LoadChart* chart() const noexcept { return chart_; }

 private:
  void Build();
  void UpdateCommands();
  void StartClicked();
  void Ticked();
  void ChooseDocument();
  void ChooseScript();
  void AddLogLine(std::string_view line);
  void Execute();

  LoadController& load_;
  Notifier& notifier_;
  std::string path_;
  OfferedLoad offered_;
  QLineEdit* document_ = nullptr;
  QLineEdit* script_ = nullptr;
  QLineEdit* host_ = nullptr;
  QLineEdit* port_ = nullptr;
  QLineEdit* stations_ = nullptr;
  QLineEdit* delay_ = nullptr;
  QLineEdit* retry_ = nullptr;
  QCheckBox* share_ = nullptr;
  QCheckBox* runScript_ = nullptr;
  QLabel* processId_ = nullptr;
  QLabel* connected_ = nullptr;
  QLabel* tps_ = nullptr;
  QListWidget* log_ = nullptr;
  QComboBox* command_ = nullptr;
  QPushButton* execute_ = nullptr;
  QAction* start_ = nullptr;
  QAction* stop_ = nullptr;
  LoadChart* chart_ = nullptr;
};

}  // namespace tarvo
