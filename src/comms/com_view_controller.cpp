/*
 * Turns a SessionCore, and the SessionRegistry when one is given, into the plain values the
 * session window draws, and maps control changes back onto the core. State() takes a fresh
 * snapshot on each call, and every list is rebuilt on each call. The send-through choice travels
 * as a row of SendThroughItems(). ChooseSendThrough and SendThroughRow convert that row to and
 * from a registry index, so a row names the same session only while the registry is unchanged
 * between the two calls.
 */
#include "comms/com_view_controller.h"

#include <array>
#include <utility>

#include "comms/session_registry.h"
#include "document/tarvo_doc.h"

namespace tarvo {
namespace {

// Pairs a control with its tip text; a control without an entry gets an empty tip.
struct Tip {
  ComViewControl control;
  std::string_view text;
};

// The tips, spelled as the users have always read them.
constexpr std::array kTips{
    Tip{ComViewControl::QueueMessages, "Messages will be Queued, so the user can modify them manually"},
    Tip{ComViewControl::NameField, "The satellite server PPD name "},
    Tip{ComViewControl::SendThrough,
        "The satellite server symbolic process name to send through, ( Enables the user to simulate receive only "
        "station ) "},
    Tip{ComViewControl::Destination, "The symbolic process name that the messages will be sent to."},
    Tip{ComViewControl::EnableTrace, "Display an internal trace for the recieved and sent messages."},
    Tip{ComViewControl::ResetAll, "Deselect any previously select online field group"},
    Tip{ComViewControl::Category, "The name of the Category of online field groups to be listed below"},
    Tip{ComViewControl::OnlineGroups, "List of all available online field groups under the above Category "},
    Tip{ComViewControl::SimulateStation,
        "Insert GS in the system header, so the receiving process will handle it as coming from a station "},
    Tip{ComViewControl::MinimizeOnSend, "Minimize Tarvo after sending the next message, useful during using INSPECT "},
    Tip{ComViewControl::UseHighlighted,
        "Replace any field in the next message to send with the value in the highlighted message "},
};

}  // namespace

// A linear search over kTips where the first matching entry wins. ConnectToXpnet has no entry and
// yields an empty view. The views point into string literals, so they stay valid for the whole
// process.
std::string_view ComViewTip(ComViewControl control) noexcept {
  for (const Tip& t : kTips)
    if (t.control == control) return t.text;
  return {};
}

ComViewController::ComViewController(SessionCore& core, SessionRegistry* registry)
    : core_(core), registry_(registry) {
  // Starts on the first category the field groups report, so groups are listed before the user
  // picks one; with no categories, category_ stays empty.
  const auto categories = core_.fieldGroups().Categories();
  if (!categories.empty()) category_ = categories.front();
}

ComViewState ComViewController::State() const {
  ComViewState s;
  const SessionState state = core_.state();
  s.title = core_.Title();
  s.nameLabel = std::string(core_.options().connectToXpnet ? ComViewTexts::kStationNameLabel
                                                           : ComViewTexts::kPpdNameLabel);
  s.nameField = core_.nameField();
  s.destination = core_.destination();
  s.simulatorName = core_.symbolicName();
  s.logicalNetwork = core_.logicalNetwork();
  s.options = core_.options();
  s.windowEnabled = core_.windowEnabled();
  // Only Disconnected shows "&Connect"; every other state shows "&Disconnect", so exactly one of
  // the two is ever shown.
  s.connectShown = state == SessionState::Disconnected;
  s.disconnectShown = !s.connectShown;
  // Messages are enabled only when fully Connected, and setup only while Disconnected; in the
  // states between, both are off.
  s.messagesEnabled = state == SessionState::Connected;
  s.setupEnabled = state == SessionState::Disconnected;
  s.statusText = core_.statusText();
  // A blinking flag with empty text reports no blinking, so the window does not run its timer over
  // nothing.
  s.statusBlinking = core_.statusBlinking() && !s.statusText.empty();
  return s;
}

std::string ComViewController::ShownStatusText() const {
  // Hidden only while the core blinks and the tick flag is set; once blinking stops the text shows
  // whatever blinkHidden_ holds.
  if (core_.statusBlinking() && blinkHidden_) return {};
  return core_.statusText();
}

std::vector<std::string> ComViewController::MessageNames() const {
  std::vector<std::string> names;
  names.reserve(core_.document().Messages().size());
  for (const auto& [name, def] : core_.document().Messages()) names.push_back(name);
  return names;
}

std::vector<std::string> ComViewController::Categories() const { return core_.fieldGroups().Categories(); }

std::vector<OnlineGroupItem> ComViewController::OnlineGroups() const {
  std::vector<OnlineGroupItem> items;
  // Each group name comes back by value and is moved into its item; the selection is asked for
  // name by name.
  for (std::string& name : core_.fieldGroups().OnlineGroups(category_)) {
    const bool selected = core_.fieldGroups().IsSelected(name);
    items.push_back({std::move(name), selected});
  }
  return items;
}

std::vector<SendThroughItem> ComViewController::SendThroughItems() const {
  std::vector<SendThroughItem> items;
  const int self = core_.registryIndex();
  // Row 0 is always this session. Before it is connected it is labelled by its name field, because
  // the symbolic name is used only once connected.
  items.push_back({self, core_.connected() ? core_.symbolicName() : core_.nameField()});
  if (!registry_) return items;
  for (int i = 0; i < registry_->size(); ++i) {
    const SessionRegistryEntry* e = registry_->Find(i);
    // Skips this session, which is already row 0, and every entry without a session, an open
    // window or a connection. With self at index 1, index 0 connected and index 2 closed, the
    // items are indices 1 then 0.
    if (i == self || !e->session || !e->windowOpen || !e->connected) continue;
    items.push_back({i, e->symbolicName});
  }
  return items;
}

int ComViewController::SendThroughRow() const {
  const auto items = SendThroughItems();
  // Rebuilds the list and looks for the core's current send-through index; the result is -1 when
  // none is set or that session has left the list.
  for (std::size_t row = 0; row < items.size(); ++row)
    if (items[row].registryIndex == core_.sendThrough()) return static_cast<int>(row);
  return -1;
}

void ComViewController::SetOption(ComViewControl control, bool on) {
  SessionOptions& o = core_.options();
  switch (control) {
    case ComViewControl::QueueMessages: core_.SetQueueMessages(on); return;
    // The mode and the header flag are fixed while a connection exists.
    case ComViewControl::ConnectToXpnet:
      // While not Disconnected the new value is dropped, not deferred, and the option keeps its
      // old value.
      if (core_.state() == SessionState::Disconnected) o.connectToXpnet = on;
      return;
    case ComViewControl::SimulateStation:
      if (core_.state() == SessionState::Disconnected) o.simulateStation = on;
      return;
    case ComViewControl::MinimizeOnSend: o.minimizeOnSend = on; return;
    case ComViewControl::EnableTrace: o.enableTrace = on; return;
    case ComViewControl::UseHighlighted: o.useHighlighted = on; return;
    // Controls that carry no boolean option, such as NameField or ResetAll, change nothing.
    default: return;
  }
}

void ComViewController::ChooseSendThrough(int row) {
  const auto items = SendThroughItems();
  // An out-of-range row, -1 included, clears the choice with -1 rather than keeping the previous
  // one.
  if (row < 0 || row >= static_cast<int>(items.size())) {
    core_.SetSendThrough(-1);
    return;
  }
  core_.SetSendThrough(items[static_cast<std::size_t>(row)].registryIndex);
}

Result<SendRequest> ComViewController::SendRequestFor(std::string_view messageName) const {
  // Fails with kNoMessageChosen both when nothing is chosen and when the name is not a definition
  // in the document; only the name goes into the request.
  if (messageName.empty() || !core_.document().FindMessage(messageName))
    return Status::Fail(ComViewTexts::kNoMessageChosen);
  SendRequest r;
  r.messageName = std::string(messageName);
  return r;
}

}  // namespace tarvo
