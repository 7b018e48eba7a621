/*
 * A Qt main window for setting up and running a load. Its form fields map to a LoadDefinition both
 * ways (Definition and SetDefinition), and the File menu reads and writes that definition as an
 * .mtf file. Start and Stop drive the LoadController. The controller's ticked, runningChanged,
 * logged and logCleared signals refresh the readouts, the chart, the command states and the log
 * list. LoadChart keeps a rolling window of LoadSecond rows and draws TPS and p50/p99 round-trip
 * lines. Execute hands a typed command to the controller and then reloads the combo box from the
 * controller's history.
 */
#include "load_generator/load_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <unistd.h>

#include "load_generator/headless_run.h"
#include "model/notifier.h"

namespace tarvo {
namespace {

// Both conversions use the local 8-bit encoding, so a path or log line keeps the same bytes on its
// way into a widget and back out.
QString Q(std::string_view s) { return QString::fromLocal8Bit(s.data(), static_cast<qsizetype>(s.size())); }
std::string S(const QString& s) { return s.toLocal8Bit().toStdString(); }

constexpr const char* kTitle = "MultiTarvo";

}  // namespace

// ---- The chart -------------------------------------------------------------------------

LoadChart::LoadChart(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("loadChart"));
  setMinimumHeight(150);
}

// Holds only the newest kSeconds rows by dropping the oldest ones from the front, then asks for a
// repaint.
void LoadChart::Add(const LoadSecond& second) {
  seconds_.push_back(second);
  while (seconds_.size() > kSeconds) seconds_.pop_front();
  update();
}

void LoadChart::Clear() {
  seconds_.clear();
  update();
}

// Draws TPS against the left scale and latency against the right one. The right scale is p99
// microseconds divided by 1000 to show milliseconds. Both maxima start at 1, so a window of
// all-zero seconds never divides by zero in y.
void LoadChart::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().base());
  p.setRenderHint(QPainter::Antialiasing);
  const int margin = 36;
  const QRect area = rect().adjusted(margin, 18, -margin, -18);
  p.setPen(palette().mid().color());
  p.drawRect(area);
  p.setPen(palette().text().color());
  p.drawText(QRect(area.left(), 2, area.width(), 16), Qt::AlignLeft, tr("TPS"));
  p.drawText(QRect(area.left(), 2, area.width(), 16), Qt::AlignRight, tr("round trip p50 / p99 (ms)"));
  if (seconds_.empty()) return;

  double maxTps = 1;
  double maxLatency = 1;
  for (const LoadSecond& s : seconds_) {
    maxTps = std::max(maxTps, s.tps);
    maxLatency = std::max(maxLatency, static_cast<double>(s.latencyUs.p99));
  }
  p.drawText(QRect(0, area.top() - 6, margin - 4, 14), Qt::AlignRight, QString::number(maxTps, 'g', 4));
  p.drawText(QRect(area.right() + 4, area.top() - 6, margin, 14), Qt::AlignLeft,
             QString::number(maxLatency / 1000.0, 'g', 3));
  // At least a minute wide; then the last kSeconds.
  const std::size_t span = std::max<std::size_t>(seconds_.size(), 60) - 1;
  // The span is at least 59, so one row never divides by zero and a short run fills the chart from
  // the left. With 10 rows, span is 59 and row 9 sits at 9/59 of the width. Once there are more
  // than 60 rows, the last row lands on the right edge.
  const auto x = [&](std::size_t i) {
    return area.left() + static_cast<double>(area.width()) * static_cast<double>(i) / static_cast<double>(span);
  };
  // Maps 0 to the bottom of the area and `top` to its top edge.
  const auto y = [&](double v, double top) { return area.bottom() - static_cast<double>(area.height()) * v / top; };
  // A plain function pointer is enough because each lambda below captures nothing. p50 is drawn
  // against the p99 maximum, so the two latency lines share one scale.
  struct Line {
    double (*value)(const LoadSecond&);
    double top;
    QColor color;
  };
  const Line lines[] = {
      {[](const LoadSecond& s) { return s.tps; }, maxTps, QColor(40, 110, 200)},
      {[](const LoadSecond& s) { return static_cast<double>(s.latencyUs.p50); }, maxLatency, QColor(60, 160, 80)},
      {[](const LoadSecond& s) { return static_cast<double>(s.latencyUs.p99); }, maxLatency, QColor(200, 80, 60)}};
  for (const Line& line : lines) {
    QPainterPath path;
    for (std::size_t i = 0; i < seconds_.size(); ++i) {
      const QPointF point(x(i), y(line.value(seconds_[i]), line.top));
      // The first row starts the path, and each later row extends it.
      if (i == 0) path.moveTo(point);
      else path.lineTo(point);
    }
    p.setPen(QPen(line.color, 1.6));
    p.drawPath(path);
  }
}

// ---- The window -------------------------------------------------------------------------

LoadWindow::LoadWindow(LoadController& load, Notifier& notifier, QWidget* parent)
    : QMainWindow(parent), load_(load), notifier_(notifier) {
  // Build has to run before the connects, since logCleared targets log_. It also has to run before
  // SetDefinition, which writes into the widgets it creates.
  Build();
  connect(&load_, &LoadController::ticked, this, &LoadWindow::Ticked);
  connect(&load_, &LoadController::runningChanged, this, &LoadWindow::UpdateCommands);
  // The signal carries no text, so the window shows the newest entry of the controller's log.
  connect(&load_, &LoadController::logged, this, [this] {
    if (!load_.log().empty()) AddLogLine(load_.log().back());
  });
  connect(&load_, &LoadController::logCleared, log_, &QListWidget::clear);
  // Fills the form with a default definition. The textChanged connections made in Build fire
  // UpdateCommands while this happens.
  SetDefinition(LoadDefinition{});
  UpdateCommands();
}

LoadWindow::~LoadWindow() = default;

void LoadWindow::Build() {
  setWindowTitle(QString::fromLatin1(kTitle));
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);

  auto* form = new QGridLayout;
  // Puts a label and an edit in one grid row. When asked, it adds a browse button in column 2,
  // named after the edit with "Browse" appended.
  const auto addRow = [&](int row, const char* label, QLineEdit*& edit, const char* name, QPushButton** browse) {
    form->addWidget(new QLabel(QString::fromLatin1(label)), row, 0);
    edit = new QLineEdit;
    edit->setObjectName(QString::fromLatin1(name));
    form->addWidget(edit, row, 1);
    if (browse) {
      *browse = new QPushButton(QStringLiteral("...."));
      (*browse)->setObjectName(QString::fromLatin1(name) + QStringLiteral("Browse"));
      (*browse)->setFixedWidth(40);
      form->addWidget(*browse, row, 2);
    }
  };
  QPushButton* browseDocument = nullptr;
  QPushButton* browseScript = nullptr;
  addRow(0, "Tarvo Document", document_, "document", &browseDocument);
  addRow(1, "Script Name", script_, "script", &browseScript);
  addRow(2, "Host IP Address", host_, "host", nullptr);
  addRow(3, "Host Port #", port_, "port", nullptr);
  addRow(4, "Number Of Stations", stations_, "stations", nullptr);
  addRow(5, "Response Delay", delay_, "delay", nullptr);
  form->addWidget(new QLabel(QStringLiteral("ms.")), 5, 2);
  addRow(6, "Retry", retry_, "retry", nullptr);
  form->addWidget(new QLabel(QStringLiteral("Sec.")), 6, 2);
  // The validators bound what can be typed: ports 0 to 65535, 1 to kMaxStationCount stations, a
  // delay of up to an hour in ms and a retry of up to a day in seconds. They still accept an empty
  // field while typing.
  port_->setValidator(new QIntValidator(0, 65535, port_));
  stations_->setValidator(new QIntValidator(1, kMaxStationCount, stations_));
  delay_->setValidator(new QIntValidator(0, 3600000, delay_));
  retry_->setValidator(new QIntValidator(0, 86400, retry_));
  share_ = new QCheckBox(QStringLiteral("Share Document"));
  share_->setObjectName(QStringLiteral("share"));
  runScript_ = new QCheckBox(QStringLiteral("Run Script"));
  runScript_->setObjectName(QStringLiteral("runScript"));
  form->addWidget(share_, 7, 1);
  form->addWidget(runScript_, 8, 1);
  layout->addLayout(form);

  auto* readouts = new QHBoxLayout;
  const auto addReadout = [&](const char* label, QLabel*& value, const char* name) {
    readouts->addWidget(new QLabel(QString::fromLatin1(label)));
    value = new QLabel(QStringLiteral("0"));
    value->setObjectName(QString::fromLatin1(name));
    value->setFrameShape(QFrame::StyledPanel);
    value->setMinimumWidth(70);
    readouts->addWidget(value);
  };
  addReadout("Process ID", processId_, "processId");
  addReadout("Connected Stations", connected_, "connected");
  addReadout("TPS", tps_, "tps");
  readouts->addStretch();
  // Shows this process's own ID.
  processId_->setText(QString::number(::getpid()));
  layout->addLayout(readouts);

  chart_ = new LoadChart;
  layout->addWidget(chart_);
  log_ = new QListWidget;
  log_->setObjectName(QStringLiteral("log"));
  layout->addWidget(log_, 1);

  auto* executeRow = new QHBoxLayout;
  execute_ = new QPushButton(QStringLiteral("Execute ->"));
  execute_->setObjectName(QStringLiteral("execute"));
  command_ = new QComboBox;
  command_->setObjectName(QStringLiteral("command"));
  command_->setEditable(true);
  command_->setInsertPolicy(QComboBox::NoInsert);
  executeRow->addWidget(execute_);
  executeRow->addWidget(command_, 1);
  layout->addLayout(executeRow);
  setCentralWidget(central);

  QMenu* file = menuBar()->addMenu(tr("&File"));
  // A cancelled dialog returns an empty path, which is ignored.
  file->addAction(tr("&Open..."), this, [this] {
    const QString path = QFileDialog::getOpenFileName(this, QString(), QString(), QStringLiteral("MultiTarvo Files (*.mtf)"));
    if (!path.isEmpty()) OpenFile(S(path));
  });
  file->addAction(tr("&Save"), this, [this] {
    // Save writes to the file last opened or saved. Only when there is none yet does it ask for a
    // path.
    QString path = Q(path_);
    if (path.isEmpty()) path = QFileDialog::getSaveFileName(this, QString(), QString(), QStringLiteral("MultiTarvo Files (*.mtf)"));
    if (!path.isEmpty()) SaveFile(S(path));
  });
  file->addAction(tr("Save &As..."), this, [this] {
    const QString path = QFileDialog::getSaveFileName(this, QString(), QString(), QStringLiteral("MultiTarvo Files (*.mtf)"));
    if (!path.isEmpty()) SaveFile(S(path));
  });
  file->addSeparator();
  file->addAction(tr("E&xit"), this, &QWidget::close);
  QMenu* control = menuBar()->addMenu(QStringLiteral("Control"));
  start_ = control->addAction(QStringLiteral("Start"), this, &LoadWindow::StartClicked);
  start_->setObjectName(QStringLiteral("start"));
  stop_ = control->addAction(QStringLiteral("Stop"), this, [this] { load_.Stop(); });
  stop_->setObjectName(QStringLiteral("stop"));

  // Every edit re-runs UpdateCommands, so Start follows the form as it changes.
  for (QLineEdit* edit : {document_, script_, host_, port_, stations_, delay_, retry_}) {
    connect(edit, &QLineEdit::textChanged, this, &LoadWindow::UpdateCommands);
  }
  connect(browseDocument, &QPushButton::clicked, this, &LoadWindow::ChooseDocument);
  connect(browseScript, &QPushButton::clicked, this, &LoadWindow::ChooseScript);
  connect(execute_, &QPushButton::clicked, this, &LoadWindow::Execute);
  connect(command_->lineEdit(), &QLineEdit::returnPressed, this, &LoadWindow::Execute);
}

// toInt gives 0 for empty or non-numeric text. For the station count that 0 is clamped up to 1,
// which is why UpdateCommands checks for an empty field separately.
LoadDefinition LoadWindow::Definition() const {
  LoadDefinition d;
  d.documentPath = S(document_->text());
  d.scriptName = S(script_->text());
  d.hostAddress = S(host_->text());
  d.hostPort = port_->text().toInt();
  d.stationCount = std::clamp(stations_->text().toInt(), 1, kMaxStationCount);
  d.responseDelayMs = delay_->text().toInt();
  d.retrySec = retry_->text().toInt();
  d.shareDocument = share_->isChecked();
  d.runScript = runScript_->isChecked();
  return d;
}

void LoadWindow::SetDefinition(const LoadDefinition& d) {
  document_->setText(Q(d.documentPath));
  script_->setText(Q(d.scriptName));
  host_->setText(Q(d.hostAddress));
  port_->setText(QString::number(d.hostPort));
  stations_->setText(QString::number(d.stationCount));
  delay_->setText(QString::number(d.responseDelayMs));
  retry_->setText(QString::number(d.retrySec));
  share_->setChecked(d.shareDocument);
  runScript_->setChecked(d.runScript);
}

// On failure the form, path_ and title stay as they were, and the error text goes to the notifier.
bool LoadWindow::OpenFile(const std::string& path) {
  auto d = LoadMtfFile(path);
  if (!d) {
    notifier_.Message(d.text(), Notifier::Kind::Error);
    return false;
  }
  SetDefinition(*d);
  path_ = path;
  setWindowTitle(QString::fromLatin1(kTitle) + QStringLiteral(" - ") + Q(path));
  return true;
}

// Saves the form as it stands now. path_ and the title change only after the write succeeds.
bool LoadWindow::SaveFile(const std::string& path) {
  if (Status saved = SaveMtfFile(path, Definition()); !saved) {
    notifier_.Message(saved.text(), Notifier::Kind::Error);
    return false;
  }
  path_ = path;
  setWindowTitle(QString::fromLatin1(kTitle) + QStringLiteral(" - ") + Q(path));
  return true;
}

// The form is locked while a load runs. The command row is enabled only for a running load whose
// definition, as the controller holds it rather than as the form shows it, runs scripts.
void LoadWindow::UpdateCommands() {
  const bool running = load_.running();
  start_->setEnabled(CanStart(Definition(), running) && !stations_->text().isEmpty());
  stop_->setEnabled(running);
  for (QWidget* w : std::initializer_list<QWidget*>{document_, script_, host_, port_, stations_, delay_, retry_,
                                                    share_, runScript_}) {
    w->setEnabled(!running);
  }
  const bool scripts = running && load_.definition().runScript;
  execute_->setEnabled(scripts);
  command_->setEnabled(scripts);
}

// The chart is cleared first so the new run starts with an empty window. FitStationsToFileLimit
// may lower the station count of this copy of the definition and returns a warning text when it
// does.
void LoadWindow::StartClicked() {
  chart_->Clear();
  LoadDefinition definition = Definition();
  if (const auto fitted = FitStationsToFileLimit(definition)) notifier_.Message(*fitted, Notifier::Kind::Warning);
  if (Status started = load_.Start(definition, offered_); !started) {
    notifier_.Message(started.text(), Notifier::Kind::Error);
  }
  // Runs whether or not Start succeeded, so the commands reflect the controller's actual state.
  UpdateCommands();
}

// Each tick adds the controller's newest second to the chart.
void LoadWindow::Ticked() {
  connected_->setText(QString::number(load_.connectedStations()));
  tps_->setText(Q(load_.TpsText()));
  if (!load_.seconds().empty()) chart_->Add(load_.seconds().back());
}

void LoadWindow::ChooseDocument() {
  const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Select Tarvo File "), document_->text(),
                                                    QStringLiteral("*.Tarvo"));
  if (!path.isEmpty()) document_->setText(path);
}

void LoadWindow::ChooseScript() {
  const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Select Script File "), script_->text(),
                                                    QStringLiteral("*.SSF"));
  if (!path.isEmpty()) script_->setText(path);
}

// The list keeps at most 10000 lines. takeItem hands the oldest item back to the caller, so it is
// deleted here.
void LoadWindow::AddLogLine(std::string_view line) {
  log_->addItem(Q(line));
  constexpr int kMaxShown = 10000;
  while (log_->count() > kMaxShown) delete log_->takeItem(0);
  log_->scrollToBottom();
}

// Empty text is ignored. After the command is passed on, the combo box is rebuilt from the
// controller's history and its edit text is cleared for the next command.
void LoadWindow::Execute() {
  const std::string text = S(command_->currentText());
  if (text.empty()) return;
  load_.Execute(text);
  command_->clear();
  for (const std::string& entry : load_.executeHistory()) command_->addItem(Q(entry));
  command_->setCurrentText(QString());
}

}  // namespace tarvo
