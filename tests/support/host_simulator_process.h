// The host simulator as a child process for tests that pair stations
// through it: `tarvoxpnet --headless` on a port of its own choosing, read
// back from its "listening on" line. The event loop runs while it starts.
#pragma once

#include <QDeadlineTimer>
#include <QProcess>

#include <string>
#include <string_view>

namespace tarvo::testing {

class HostSimulatorProcess {
 public:
  explicit HostSimulatorProcess(const char* program, int timeoutMs = 8000) {
    process.setProgram(program);
    process.setArguments({"--headless", "--port", "0", "--max-stations", "4"});
    process.start();
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired() && process.state() != QProcess::NotRunning) {
      process.waitForReadyRead(50);
      out += process.readAllStandardOutput().toStdString();
      const auto at = out.find(kListening);
      if (at != std::string::npos && out.find('\n', at) != std::string::npos) {
        port = std::stoi(out.substr(at + kListening.size()));
        return;
      }
    }
  }
  ~HostSimulatorProcess() {
    process.terminate();
    if (!process.waitForFinished(5000)) process.kill();
  }
  HostSimulatorProcess(const HostSimulatorProcess&) = delete;
  HostSimulatorProcess& operator=(const HostSimulatorProcess&) = delete;

  QProcess process;
  std::string out;  // what it printed until it listened
  int port = 0;     // 0: it did not start

 private:
  static constexpr std::string_view kListening = "listening on 127.0.0.1:";
};

}  // namespace tarvo::testing
