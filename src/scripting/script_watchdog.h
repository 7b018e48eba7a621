// ScriptWatchdog: a thread that, every period, asks the script call that is
// running for a poll (vbs::Instance::RequestPoll), so that a handler that
// never returns cannot freeze its program. One watchdog serves every
// script of a thread: only one call into a script runs at a time there, and
// a call that starts inside another (an event fired from a member) arms it
// until it returns.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tarvo::vbs {
class Instance;
}

namespace tarvo::scripting {

class ScriptWatchdog {
 public:
  explicit ScriptWatchdog(std::chrono::milliseconds period = std::chrono::milliseconds(100));
  ~ScriptWatchdog();
  ScriptWatchdog(const ScriptWatchdog&) = delete;
  ScriptWatchdog& operator=(const ScriptWatchdog&) = delete;

  // A call into `instance` starts; returns the instance that was armed
  // before (to give back to Disarm when the call ends).
  vbs::Instance* Arm(vbs::Instance* instance);
  void Disarm(vbs::Instance* previous);

 private:
  void Run(std::chrono::milliseconds period);

  std::mutex mutex_;
  std::condition_variable wake_;
  vbs::Instance* armed_ = nullptr;
  bool quit_ = false;
  std::thread thread_;
};

}  // namespace tarvo::scripting
