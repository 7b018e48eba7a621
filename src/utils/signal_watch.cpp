/*
 * Turns SIGTERM and SIGINT into a call on the Qt event loop through one process-wide pipe: the
 * handler writes a byte, and the notifier on the read end calls onSignal.
 */
#include "utils/signal_watch.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>

namespace tarvo {
namespace {

int g_signalPipe[2] = {-1, -1};

void OnSignal(int) {
  const char c = 1;
  (void)!::write(g_signalPipe[1], &c, 1);
}

}  // namespace

SignalWatch::SignalWatch(std::function<void()> onSignal) {
  // If the pipe cannot be made, no handler is installed and both signals keep their default
  // action.
  if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  notifier_ = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [onSignal = std::move(onSignal)] {
    char buf[16];
    // Draining every byte means several signals before the loop wakes give a single call.
    while (::read(g_signalPipe[0], buf, sizeof buf) > 0) {
    }
    onSignal();
  });
  struct sigaction sa{};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGTERM, &sa, nullptr);
  ::sigaction(SIGINT, &sa, nullptr);
}

SignalWatch::~SignalWatch() {
  ::signal(SIGTERM, SIG_DFL);
  ::signal(SIGINT, SIG_DFL);
  // The default handlers are already back, so no signal writes to the pipe while it closes.
  notifier_.reset();
  for (int& fd : g_signalPipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

}  // namespace tarvo
