// ScriptedSession: what a script's communication object drives. The
// session of a communication window is one; a load generator's station
// with a script is another. It is a QObject so that the script's objects
// can tell when it has gone.
#pragma once

#include <QObject>

#include "comms/session_core.h"
#include "utils/result.h"

namespace tarvo {

class ScriptedSession : public QObject {
 public:
  using QObject::QObject;

  [[nodiscard]] virtual SessionCore& core() noexcept = 0;
  // Connects (or listens). Fails, after showing why, when no attempt was
  // started.
  virtual Status Connect() = 0;
  // Builds, logs and sends or queues a message: the new tag, or a failure.
  [[nodiscard]] virtual Result<int> Send(const SendRequest& request) = 0;
};

}  // namespace tarvo
