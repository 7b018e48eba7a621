// SIGINT and SIGTERM for a program on the Qt event loop: the signal handler
// only writes to a pipe, and the loop calls the given function when the pipe
// is readable. One watch at a time; the handlers go back to the defaults
// when it goes.
#pragma once

#include <QSocketNotifier>

#include <functional>
#include <memory>

namespace tarvo {

class SignalWatch {
 public:
  explicit SignalWatch(std::function<void()> onSignal);
  ~SignalWatch();
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

 private:
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace tarvo
