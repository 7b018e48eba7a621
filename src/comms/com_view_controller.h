// What the session window shows and what its controls do, without a screen:
// the labels, which buttons are there and enabled, the lists (message
// definitions, online field group categories and groups, the sessions to send
// through), the status text and its blinking, the tips. The window (CComView)
// only copies this onto its widgets and hands clicks back; everything here is
// tested without Qt.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "comms/session_core.h"
#include "utils/result.h"

namespace tarvo {

class SessionRegistry;

// The controls of the session window that carry a tip or a state.
enum class ComViewControl : std::uint8_t {
  NameField,
  Destination,
  SendThrough,
  QueueMessages,
  ConnectToXpnet,
  SimulateStation,
  MinimizeOnSend,
  EnableTrace,
  UseHighlighted,
  ResetAll,
  Category,
  OnlineGroups,
};

// The texts of the window, in one place.
struct ComViewTexts {
  static constexpr std::string_view kPpdNameLabel = "PPD Name";
  static constexpr std::string_view kStationNameLabel = "Station Name";
  static constexpr std::string_view kDestinationLabel = "Destination Symbolic Name";
  static constexpr std::string_view kSendThroughLabel = "Send Symbolic Name";
  static constexpr std::string_view kSimulatorNameLabel = "Simulator Symbolic Name";
  static constexpr std::string_view kLogicalNetworkLabel = "Logical Network";
  static constexpr std::string_view kConnect = "&Connect";
  static constexpr std::string_view kDisconnect = "&Disconnect";
  static constexpr std::string_view kSendMessage = "&Send Message";
  static constexpr std::string_view kClearLog = "Clear Log";
  static constexpr std::string_view kResetAll = "Reset All";
  static constexpr std::string_view kQueueMessages = "Queue Messages";
  static constexpr std::string_view kConnectToXpnet = "Connect To XPNET";
  static constexpr std::string_view kSimulateStation = "Simulate a Station";
  static constexpr std::string_view kMinimizeOnSend = "Minimize On Send";
  static constexpr std::string_view kEnableTrace = "Enable Trace";
  static constexpr std::string_view kUseHighlighted = "Use Highlighted Message";
  // Ours: the send button with no message definition chosen.
  static constexpr std::string_view kNoMessageChosen = "Select a message to send.";
};

// The tip of a control; empty for one without.
[[nodiscard]] std::string_view ComViewTip(ComViewControl control) noexcept;

// Everything the window's controls show, derived from the session.
struct ComViewState {
  std::string title;
  std::string nameLabel;  // "PPD Name" or "Station Name"
  std::string nameField;
  std::string destination;
  std::string simulatorName;
  std::string logicalNetwork;
  SessionOptions options;
  bool windowEnabled = true;
  // "&Connect" while disconnected; "&Disconnect" once a connection is under
  // way (listening, connecting, logging on) or made.
  bool connectShown = true;
  bool disconnectShown = false;
  bool messagesEnabled = false;  // the message list and "&Send Message"
  bool setupEnabled = true;      // name field, "Simulate a Station", "Connect To XPNET"
  std::string statusText;
  bool statusBlinking = false;

  friend bool operator==(const ComViewState&, const ComViewState&) = default;
};

// One entry of the "Send Symbolic Name" list.
struct SendThroughItem {
  int registryIndex = -1;
  std::string text;
  friend bool operator==(const SendThroughItem&, const SendThroughItem&) = default;
};

// One online field group of the chosen category.
struct OnlineGroupItem {
  std::string name;
  bool selected = false;
  friend bool operator==(const OnlineGroupItem&, const OnlineGroupItem&) = default;
};

class ComViewController {
 public:
  // The registry may be null (a session on its own).
  ComViewController(SessionCore& core, SessionRegistry* registry);

  [[nodiscard]] ComViewState State() const;
  // The status text as drawn now: blinking text is hidden every other tick.
  [[nodiscard]] std::string ShownStatusText() const;
  // One 500 ms tick of the blink timer; the window runs the timer while
  // State().statusBlinking holds.
  void BlinkTick() noexcept { blinkHidden_ = !blinkHidden_; }
  [[nodiscard]] bool blinkHidden() const noexcept { return blinkHidden_; }
  // The blink stopped: the next one starts with the text shown.
  void ResetBlink() noexcept { blinkHidden_ = false; }

  // ---- Lists ------------------------------------------------------------------
  // The document's message definitions, by name.
  [[nodiscard]] std::vector<std::string> MessageNames() const;
  [[nodiscard]] std::vector<std::string> Categories() const;
  [[nodiscard]] const std::string& category() const noexcept { return category_; }
  // Chooses the category whose groups are listed; an unknown one lists none.
  void SetCategory(std::string category) { category_ = std::move(category); }
  [[nodiscard]] std::vector<OnlineGroupItem> OnlineGroups() const;
  // The session itself first, then every other open, connected session, each
  // by its simulator symbolic name (a session not connected yet by its name
  // field).
  [[nodiscard]] std::vector<SendThroughItem> SendThroughItems() const;
  // The row of SendThroughItems() that is the current send-through session,
  // or -1.
  [[nodiscard]] int SendThroughRow() const;

  // ---- Controls -----------------------------------------------------------------
  void SetNameField(std::string text) { core_.SetNameField(std::move(text)); }
  void SetDestination(std::string text) { core_.SetDestination(std::move(text)); }
  void SetOption(ComViewControl control, bool on);
  // A click on an online group in the list.
  void ToggleOnlineGroup(std::string_view group) { core_.fieldGroups().ToggleOnlineGroup(group); }
  void ResetAll() { core_.fieldGroups().ResetAll(); }
  // The row chosen in the "Send Symbolic Name" list; -1: nothing chosen.
  void ChooseSendThrough(int row);
  // The request "&Send Message" makes for the chosen definition.
  [[nodiscard]] Result<SendRequest> SendRequestFor(std::string_view messageName) const;

 private:
  SessionCore& core_;
  SessionRegistry* registry_;
  std::string category_;
  bool blinkHidden_ = false;
};

}  // namespace tarvo
