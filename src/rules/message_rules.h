// Message definitions at work: building a message from its definition with an
// optional reference message, and the receive path that recognises a message,
// runs its capture field groups and hands its automatic reply to the session.
// The workbench session and the load generator both call this; what they
// differ in (sending, logging, their settings) comes through ReplyPort.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "utils/clock.h"

namespace tarvo {

class CTarvoDoc;
class FieldGroupSession;
class MessageInstance;

struct ReplySettings {
  bool autoReply = true;      // on when a session starts; the script property AutoReply
  bool withEnvelope = false;  // the session exchanges XPNET headers
  bool tracing = false;       // record the engine trace
  bool logReceived = true;    // a line for every received message (not for many stations)
};

class ReplyPort {
 public:
  virtual ~ReplyPort() = default;
  // Hands a built message to the session's send path.
  virtual void Send(std::unique_ptr<MessageInstance> message) = 0;
  // One line for the session's log.
  virtual void Log(std::string_view line) = 0;
  [[nodiscard]] virtual ReplySettings Settings() const = 0;
};

struct ReceiveResult {
  std::unique_ptr<MessageInstance> received;  // for the session's log
  bool recognised = false;
  std::string replyName;  // the definition's reply, when it has one
  bool replied = false;   // a reply was built and handed to Send
};

// Descriptions (description.h) are left to whoever shows a message: the
// reply path does not pay for texts nobody reads.
class MessageRules {
 public:
  MessageRules(CTarvoDoc& document, FieldGroupSession& groups, const Clock& clock = SystemClock());

  // A new empty message instance of this document with the rules' hooks.
  [[nodiscard]] std::unique_ptr<MessageInstance> NewMessage() const;

  // Runs the capture field groups of the reference's definition against it
  // (a reference that was not built or recognised has none).
  void CaptureFrom(MessageInstance& reference);

  // Builds the named message, taking values from `reference` when given (its
  // capture groups run first). Null on failure, after the errors were logged.
  [[nodiscard]] std::unique_ptr<MessageInstance> Build(std::string_view name, MessageInstance* reference,
                                                       ReplyPort& port);

  // One message received from the host: recognise, log, capture, and when
  // the definition names a reply and automatic reply is on, build the reply
  // (without reference: it takes the request's values through the capture
  // groups and the reply's replace groups) and hand it to Send.
  ReceiveResult Received(std::string_view data, ReplyPort& port);

  // The steps of Received for a caller that logs the received message and
  // tells others about it before the reply is built (the communication
  // session). Recognises the data into a new message (nothing logged);
  // `source`, when given, replaces the source the data's header named.
  [[nodiscard]] ReceiveResult RecogniseReceived(std::string_view data, const ReplySettings& settings,
                                                std::string_view source = {});
  // Runs the capture field groups of a recognised message, logging what
  // they report.
  void CaptureReceived(MessageInstance& received, ReplyPort& port);
  // The reply a recognised message's definition names, or empty.
  [[nodiscard]] std::string ReplyNameOf(const MessageInstance& received) const;

 private:
  CTarvoDoc& document_;
  FieldGroupSession& groups_;
  const Clock& clock_;
};

}  // namespace tarvo
