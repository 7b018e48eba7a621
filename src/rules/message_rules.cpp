/*
 * Links message definitions to the session's field groups. Received data is recognised into a
 * MessageInstance, and the field groups its definition captures are applied to it. When auto-reply
 * is on, the definition's reply is then built with the selected online groups and sent through the
 * ReplyPort. Each capture or build passes only the errors it added to the port's log, so earlier
 * errors on a reused reference are not logged again.
 */
#include "rules/message_rules.h"

#include <vector>

#include "document/tarvo_doc.h"
#include "engine/message_builder.h"
#include "engine/message_decoder.h"
#include "engine/message_instance.h"
#include "rules/field_group_session.h"
#include "rules/token_buffer.h"

namespace tarvo {
namespace {

// Errors before index `from` are not logged again.
void LogErrors(const MessageInstance& m, std::size_t from, ReplyPort& port) {
  const auto& errors = m.errors();
  for (std::size_t i = from; i < errors.size(); ++i) port.Log(errors[i]);
}

}  // namespace

MessageRules::MessageRules(CTarvoDoc& document, FieldGroupSession& groups, const Clock& clock)
    : document_(document), groups_(groups), clock_(clock) {}

// Every instance is tied to the document, the clock and the rules engine hooks.
std::unique_ptr<MessageInstance> MessageRules::NewMessage() const {
  return std::make_unique<MessageInstance>(&document_, clock_, RulesEngineHooks());
}

// Unbuilt messages and messages with no definition capture nothing. A group that cannot be found
// is skipped; Capture has already recorded the error on the message, and the caller logs it.
void MessageRules::CaptureFrom(MessageInstance& reference) {
  if (!reference.built) return;
  const MessageDef* def = document_.FindMessage(reference.name);
  if (!def) return;
  for (const auto& g : def->incomingFieldGroups) (void)groups_.Capture(g, reference);
}

// The reference is captured before the build so that the captured values are in the working copies
// when the groups are applied.
std::unique_ptr<MessageInstance> MessageRules::Build(std::string_view name, MessageInstance* reference,
                                                     ReplyPort& port) {
  const ReplySettings settings = port.Settings();
  if (reference) {
    const std::size_t before = reference->errors().size();
    CaptureFrom(*reference);
    LogErrors(*reference, before, port);
  }
  auto m = NewMessage();
  m->SetTracing(settings.tracing);
  // The selected groups are read once, before the build, and passed to it.
  const std::vector<std::string> selected = groups_.SelectedGroups();
  BuildRequest request;
  request.messageName = name;
  request.fieldGroups = &groups_;
  request.selectedGroups = selected;
  // An unbuilt reference is still captured from, but it is not given to the build.
  request.reference = reference && reference->built ? reference : nullptr;
  request.withEnvelope = settings.withEnvelope;
  // A token buffer or length field that outgrew its count fails the build:
  // such a message is not sent.
  const bool ok = BuildMessage(*m, request);
  LogErrors(*m, 0, port);
  // A failed build still logs its errors, but it returns null, so nothing is sent.
  if (!ok) return nullptr;
  return m;
}

ReceiveResult MessageRules::RecogniseReceived(std::string_view data, const ReplySettings& settings,
                                              std::string_view source) {
  ReceiveResult result;
  result.received = NewMessage();
  MessageInstance& r = *result.received;
  r.SetTracing(settings.tracing);
  result.recognised = Recognise(r, data, settings.withEnvelope);
  // An empty source leaves r.source as recognition left it.
  if (!source.empty()) r.source = std::string(source);
  return result;
}

void MessageRules::CaptureReceived(MessageInstance& received, ReplyPort& port) {
  const std::size_t before = received.errors().size();
  CaptureFrom(received);
  LogErrors(received, before, port);
}

std::string MessageRules::ReplyNameOf(const MessageInstance& received) const {
  if (!received.built) return {};
  const MessageDef* def = document_.FindMessage(received.name);
  return def ? def->reply : std::string();
}

// The reply is built without a reference, so its values come only from the working copies and the
// selected groups. replied stays false when there is no reply name, auto-reply is off, or the
// build fails.
ReceiveResult MessageRules::Received(std::string_view data, ReplyPort& port) {
  const ReplySettings settings = port.Settings();
  ReceiveResult result = RecogniseReceived(data, settings);
  MessageInstance& r = *result.received;
  if (!result.recognised) {
    if (settings.logReceived) port.Log(" Unknown Message Received From " + r.source);
    return result;
  }
  if (settings.logReceived) port.Log(" Message " + r.name + " Received From " + r.source);
  CaptureReceived(r, port);

  result.replyName = ReplyNameOf(r);
  if (result.replyName.empty() || !settings.autoReply) return result;
  auto reply = Build(result.replyName, nullptr, port);
  if (!reply) return result;
  result.replied = true;
  port.Send(std::move(reply));
  return result;
}

}  // namespace tarvo
