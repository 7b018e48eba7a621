// The events a communication session fires for a running script. The script
// host connects one listener per session; a session without one fires
// nothing. A handler may change the session (clear its log, send, close it):
// the session checks after every call whether it still exists and what
// changed.
#pragma once

#include <string_view>

namespace tarvo {

class CommSessionListener {
 public:
  virtual ~CommSessionListener() = default;
  virtual void OnConnect() {}
  virtual void OnMsgReceived(std::string_view source, std::string_view name, int tag) {
    (void)source, (void)name, (void)tag;
  }
  // usingTag and incomingTag are -1 when there is none.
  virtual void OnMsgBuilt(std::string_view name, int tag, int incomingTag, int usingTag) {
    (void)name, (void)tag, (void)incomingTag, (void)usingTag;
  }
  virtual void OnDisconnect() {}
  virtual void OnMsgSent(std::string_view name, int tag) { (void)name, (void)tag; }
  virtual void OnQMsg() {}
  virtual void OnMsgImported(std::string_view name, int tag) { (void)name, (void)tag; }
};

}  // namespace tarvo
