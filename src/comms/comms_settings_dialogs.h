// The two communication settings dialogs without any widgets: "TCP/IP
// Configurations" (the per-user address and ports every document shares)
// and "Document IP Settings" (the document's own settings, two tabs). Each
// model holds what the dialog's controls show, says which controls are
// enabled after every click, and on OK hands back (or writes) the values;
// Cancel is simply dropping the model.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "comms/session_endpoint.h"
#include "model/comms_settings.h"
#include "utils/result.h"

namespace tarvo {

class CTarvoDoc;

// An edit field that takes an integer and holds something else.
inline constexpr std::string_view kNotAnIntegerText = "Please enter an integer.";

// Decimal text of an integer edit field (blanks around it and a sign
// allowed); nullopt when it is not an integer of 32 bits.
[[nodiscard]] std::optional<std::int32_t> ParseIntegerField(std::string_view text);

// ---- "TCP/IP Configurations" ------------------------------------------

struct TcpIpConfigTexts {
  static constexpr std::string_view kTitle = "TCP/IP Configurations";
  static constexpr std::string_view kAddressLabel = "TCP/IP Server Address";
  static constexpr std::string_view kPortLabel = "TCP Router Port Number";
  static constexpr std::string_view kPortNote = "Must be SSL";
  static constexpr std::string_view kXpnetPortLabel = "XPNET Station Port";
};

class TcpIpConfigDialogModel {
 public:
  // Opens with the stored values; a port never set shows as -1.
  explicit TcpIpConfigDialogModel(const MachineCommsSettings& stored);

  // The three edit fields.
  std::string address;
  std::string port;
  std::string xpnetPort;

  // OK: the three values to write back, or kNotAnIntegerText when a port
  // field does not hold an integer (the dialog then stays open).
  [[nodiscard]] Result<MachineCommsSettings> Accept() const;
};

// ---- "Document IP Settings" -------------------------------------------

// Every control of the dialog's two tabs.
enum class CommsControl : int {
  UseRegistrySettings,
  UseFollowingSettings,
  Server,
  Client,
  ListeningPort,
  ServerAddress,
  ServerPort,
  LocalPort,
  UseSsl,
  MessageLength,
  EndOfText,
  IndicatorLength,
  LengthIncluded,
};
inline constexpr std::size_t kCommsControlCount = 13;

enum class CommsControlKind { Radio, CheckBox, Edit };

struct CommsControlInfo {
  CommsControl control;
  CommsControlKind kind;
  int tab;                 // 0 "Communications Settings", 1 "Message Boundary"
  std::string_view label;  // the control's own text (an edit field's label)
  std::string_view name;   // object name of its widget
};

struct DocumentIpSettingsTexts {
  static constexpr std::string_view kTitle = "Document IP Settings";
  static constexpr std::array<std::string_view, 2> kTabs = {"Communications Settings", "Message Boundary"};
  static constexpr std::string_view kRoleGroup = "Tarvo Will Be";
  static constexpr std::string_view kBoundaryGroup = "Boundary Method";
};

// The controls in the order the tabs show them.
inline constexpr std::array<CommsControlInfo, kCommsControlCount> kCommsControls = {{
    {CommsControl::UseRegistrySettings, CommsControlKind::Radio, 0, "Use Registery Settings", "useRegistrySettings"},
    {CommsControl::UseFollowingSettings, CommsControlKind::Radio, 0, "Use The following Settings",
     "useFollowingSettings"},
    {CommsControl::Server, CommsControlKind::Radio, 0, "Server", "server"},
    {CommsControl::Client, CommsControlKind::Radio, 0, "Client", "client"},
    {CommsControl::ListeningPort, CommsControlKind::Edit, 0, "Listening Port", "listeningPort"},
    {CommsControl::ServerAddress, CommsControlKind::Edit, 0, "Server Address", "serverAddress"},
    {CommsControl::ServerPort, CommsControlKind::Edit, 0, "Server Port", "serverPort"},
    {CommsControl::LocalPort, CommsControlKind::Edit, 0, "Local Port (Optional)", "localPort"},
    {CommsControl::UseSsl, CommsControlKind::CheckBox, 0, "Use SSL", "useSsl"},
    {CommsControl::MessageLength, CommsControlKind::Radio, 1, "Message Length", "messageLength"},
    {CommsControl::EndOfText, CommsControlKind::Radio, 1, "End Of Text", "endOfText"},
    {CommsControl::IndicatorLength, CommsControlKind::Edit, 1, "Message Length Indicator Length", "indicatorLength"},
    {CommsControl::LengthIncluded, CommsControlKind::CheckBox, 1, "Length Indicator included in the length",
     "lengthIncluded"},
}};

[[nodiscard]] const CommsControlInfo& InfoOf(CommsControl control);

class DocumentIpSettingsModel {
 public:
  // Filled from the document's settings.
  explicit DocumentIpSettingsModel(const CommsSettings& stored);

  // A click: a radio button selects its choice, a check box toggles; an
  // edit field is not clicked (SetText).
  void Click(CommsControl control);
  // The user typed into an edit field.
  void SetText(CommsControl control, std::string text);

  [[nodiscard]] bool Checked(CommsControl control) const;
  [[nodiscard]] const std::string& Text(CommsControl control) const;
  // Whether the control takes input now. Disabled controls keep their
  // values, and OK stores them as they are.
  [[nodiscard]] bool Enabled(CommsControl control) const;

  // The settings OK stores: every value of both tabs, integers in 16 bits
  // (no range check), and what the dialog does not show (UseHTTP, the length
  // form) as the document had it. kNotAnIntegerText for a field that holds no
  // integer.
  [[nodiscard]] Result<CommsSettings> Values() const;
  // OK: the values go into the document through its setter, which marks it
  // modified and tells its windows. On a failure the document is untouched.
  [[nodiscard]] Status Accept(CTarvoDoc& doc) const;

 private:
  static std::size_t Index(CommsControl c) { return static_cast<std::size_t>(c); }

  CommsSettings stored_;
  std::uint16_t source_;
  std::uint16_t role_;
  std::uint16_t boundary_;
  bool useSsl_;
  bool included_;
  std::array<std::string, kCommsControlCount> texts_;
};

}  // namespace tarvo
