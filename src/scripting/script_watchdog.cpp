/*
 * Runs a thread that wakes every period and asks the armed script instance to poll; Arm and Disarm
 * nest through the pointer Arm returns, and the destructor sets quit, wakes and joins the thread.
 */
#include "scripting/script_watchdog.h"

#include "vbscript/engine.h"

namespace tarvo::scripting {

// thread_ is declared last, so the mutex, condition and flags exist before Run starts on the new
// thread.
ScriptWatchdog::ScriptWatchdog(std::chrono::milliseconds period) : thread_([this, period] { Run(period); }) {}

ScriptWatchdog::~ScriptWatchdog() {
  {
    const std::lock_guard lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

vbs::Instance* ScriptWatchdog::Arm(vbs::Instance* instance) {
  const std::lock_guard lock(mutex_);
  vbs::Instance* previous = armed_;
  armed_ = instance;
  return previous;
}

void ScriptWatchdog::Disarm(vbs::Instance* previous) {
  const std::lock_guard lock(mutex_);
  armed_ = previous;
}

void ScriptWatchdog::Run(std::chrono::milliseconds period) {
  std::unique_lock lock(mutex_);
  while (!quit_) {
    wake_.wait_for(lock, period, [this] { return quit_; });
    // Asked under the lock: the instance cannot be disarmed (and go) meanwhile.
    if (!quit_ && armed_) armed_->RequestPoll();
  }
}

}  // namespace tarvo::scripting
