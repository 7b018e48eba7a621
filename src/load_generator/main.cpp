// multitarvo: the load generator. Many stations from one simulation
// document against one host, each answering with the document's automatic
// replies; optionally an offered rate of requests with round-trip figures.
//
//   multitarvo [FILE.mtf]                       the window
//   multitarvo --headless FILE.mtf | --headless --doc FILE --host HOST ...
#include <QApplication>
#include <QDBusConnection>
#include <QMessageBox>

#include <iostream>
#include <string>
#include <vector>

#include "comms/broadcaster.h"
#include "load_generator/headless_run.h"
#include "load_generator/load_window.h"
#include "model/notifier.h"

namespace {

class MessageBoxNotifier final : public tarvo::Notifier {
 public:
  explicit MessageBoxNotifier(QWidget*& parent) : parent_(parent) {}
  void Message(std::string_view text, Kind kind) override {
    const QString t = QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
    if (kind == Kind::Information) QMessageBox::information(parent_, QStringLiteral("MultiTarvo"), t);
    else QMessageBox::warning(parent_, QStringLiteral("MultiTarvo"), t);
  }

 private:
  QWidget*& parent_;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args.front() == "--headless") {
    args.erase(args.begin());
    const auto options = tarvo::ParseHeadlessArgs(args);
    if (!options) {
      std::cerr << "multitarvo: " << options.text() << '\n' << tarvo::kHeadlessUsage;
      return 2;
    }
    QCoreApplication app(argc, argv);
    return tarvo::RunHeadless(*options, std::cout, std::cerr);
  }

  QApplication app(argc, argv);
  QWidget* parent = nullptr;
  MessageBoxNotifier notifier(parent);
  tarvo::LoadController load;
  tarvo::LoadWindow window(load, notifier);
  parent = &window;
  // The load window makes the program a broadcast client.
  tarvo::CBroadcaster broadcaster(QDBusConnection::sessionBus());
  if (!args.empty()) window.OpenFile(args.front());
  window.resize(640, 720);
  window.show();
  return app.exec();
}
