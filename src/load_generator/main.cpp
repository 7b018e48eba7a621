// multitarvo: the load generator. Many stations from one simulation
// document against one host, each answering with the document's automatic
// replies; optionally an offered rate of requests with round-trip figures.
//
//   multitarvo [FILE.mtf | the headless options] [--start]    the window
//
// MULTITARVO_SCREENSHOT=FILE.png (README's picture): grabs the window
// MULTITARVO_SCREENSHOT_MS (default 8000) after the start, then ends.
//   multitarvo --headless FILE.mtf | --headless --doc FILE --host HOST ...
#include <QApplication>
#include <QDBusConnection>
#include <QMessageBox>
#include <QTimer>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "comms/broadcaster.h"
#include "load_generator/headless_run.h"
#include "load_generator/load_window.h"
#include "model/notifier.h"
#include "utils/epoll_dispatcher.h"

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
  // Qt's own event dispatcher, not GLib's: with thousands of stations GLib
  // spends its time walking its list of sockets on every turn of the loop
  // (5,000 requests a second at 10,000 stations: seconds behind with it,
  // 45 ms p50 without).
  qputenv("QT_NO_GLIB", "1");
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args.front() == "--headless") {
    args.erase(args.begin());
    const auto options = tarvo::ParseHeadlessArgs(args);
    if (!options) {
      std::cerr << "multitarvo: " << options.text() << '\n' << tarvo::kHeadlessUsage;
      return 2;
    }
    // Without a window the loop is ours: an epoll dispatcher, whose turn
    // costs what is ready rather than every station's socket.
    auto dispatcher = std::make_unique<tarvo::EpollEventDispatcher>();
    if (dispatcher->valid()) QCoreApplication::setEventDispatcher(dispatcher.release());
    QCoreApplication app(argc, argv);
    return tarvo::RunHeadless(*options, std::cout, std::cerr);
  }

  // The window takes the same options to fill its fields; --start starts.
  const bool start = std::erase(args, std::string("--start")) > 0;
  std::optional<tarvo::HeadlessOptions> preset;
  if (!args.empty()) {
    auto parsed = tarvo::ParseHeadlessArgs(args);
    if (!parsed) {
      std::cerr << "multitarvo: " << parsed.text() << '\n';
      return 2;
    }
    preset = *parsed;
  }

  QApplication app(argc, argv);
  QWidget* parent = nullptr;
  MessageBoxNotifier notifier(parent);
  tarvo::LoadServices services;
  if (preset) {
    auto tls = tarvo::StationTls(*preset);
    if (!tls) {
      std::cerr << "multitarvo: " << tls.text() << '\n';
      return 2;
    }
    services.tls = std::move(*tls);
  }
  // The load window makes the program a broadcast client; the stations'
  // scripts broadcast through it.
  tarvo::CBroadcaster broadcaster(QDBusConnection::sessionBus());
  services.broadcaster = &broadcaster;
  tarvo::LoadController load(services);
  tarvo::LoadWindow window(load, notifier);
  parent = &window;
  if (preset) {
    window.SetDefinition(preset->definition);
    window.SetOffered(preset->offered);
  }
  window.resize(640, 720);
  window.show();
  if (start) window.StartLoad();
  if (const char* shot = std::getenv("MULTITARVO_SCREENSHOT")) {
    const char* ms = std::getenv("MULTITARVO_SCREENSHOT_MS");
    QTimer::singleShot(ms ? std::atoi(ms) : 8000, &window, [&window, path = QString::fromLocal8Bit(shot)] {
      window.grab().save(path);
      QApplication::quit();
    });
  }
  return app.exec();
}
