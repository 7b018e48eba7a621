/*
 * Turns the text and clicks of the two communication settings dialogs into stored settings.
 * Integer fields go through ParseIntegerField, and the document dialog then keeps only the low 16
 * bits of each through ParseSixteenBits. DocumentIpSettingsModel copies the document's settings
 * when it is built. Click and SetText change only its own radio numbers, flags and texts. Values
 * builds a complete CommsSettings from the copy plus those, and Accept writes it into the document
 * in one call.
 */
#include "comms/comms_settings_dialogs.h"

#include <charconv>
#include <limits>

#include "document/tarvo_doc.h"

namespace tarvo {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Strips only spaces and tabs, so a field holding a newline or other whitespace reaches from_chars
// with it and is rejected.
std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// A 16-bit field takes any integer and keeps its low 16 bits, as the
// document's settings are 16-bit values.
Result<std::uint16_t> ParseSixteenBits(std::string_view text) {
  // Parsed as a 32-bit integer first, so text beyond that range fails here rather than wrapping.
  const auto v = ParseIntegerField(text);
  if (!v) return Status::Fail(kNotAnIntegerText);
  // Going through uint32 keeps the two's-complement bits: -1 becomes 65535 and 70000 (0x11170)
  // becomes 4464 (0x1170).
  return static_cast<std::uint16_t>(static_cast<std::uint32_t>(*v) & 0xFFFFu);
}

}  // namespace

std::optional<std::int32_t> ParseIntegerField(std::string_view text) {
  text = Trimmed(text);
  // from_chars takes a leading '-' but not a '+', so the plus sign is removed here; " +42 " reads
  // as 42.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The end check rejects text with anything after the digits, such as "12a"; text too large even
  // for 64 bits fails through ec, and a value such as 3000000000 that fits 64 bits is turned away
  // by the range check below.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return static_cast<std::int32_t>(v);
}

// ---- "TCP/IP Configurations" ------------------------------------------

TcpIpConfigDialogModel::TcpIpConfigDialogModel(const MachineCommsSettings& stored)
    : address(stored.address), port(std::to_string(stored.port)), xpnetPort(std::to_string(stored.xpnetPort)) {}

Result<MachineCommsSettings> TcpIpConfigDialogModel::Accept() const {
  const auto p = ParseIntegerField(port);
  const auto x = ParseIntegerField(xpnetPort);
  // The address is taken as typed, without a check, and the ports keep their full 32-bit value,
  // unlike the fields of the document dialog.
  if (!p || !x) return Status::Fail(kNotAnIntegerText);
  return MachineCommsSettings{address, *p, *x};
}

// ---- "Document IP Settings" -------------------------------------------

// InfoOf looks a control up by its enumerator.
constexpr bool InEnumerationOrder() {
  for (std::size_t i = 0; i < kCommsControls.size(); ++i)
    if (static_cast<std::size_t>(kCommsControls[i].control) != i) return false;
  return true;
}
// Reordering kCommsControls against the enumeration stops the build, so the direct indexing in
// InfoOf cannot pick the wrong row.
static_assert(InEnumerationOrder());

const CommsControlInfo& InfoOf(CommsControl control) {
  return kCommsControls[static_cast<std::size_t>(control)];
}

// Only the five edit fields get text; the entries of texts_ for radios and check boxes stay empty.
DocumentIpSettingsModel::DocumentIpSettingsModel(const CommsSettings& stored)
    : stored_(stored),
      source_(stored.ipSettingSource),
      role_(stored.clientServer),
      boundary_(stored.boundaryMethod),
      useSsl_(stored.useSsl),
      included_(stored.msgLengthIncluded) {
  texts_[Index(CommsControl::ListeningPort)] = std::to_string(stored.listenPort);
  texts_[Index(CommsControl::ServerAddress)] = stored.serverAddress;
  texts_[Index(CommsControl::ServerPort)] = std::to_string(stored.serverPort);
  texts_[Index(CommsControl::LocalPort)] = std::to_string(stored.localPort);
  texts_[Index(CommsControl::IndicatorLength)] = std::to_string(stored.msgLengthLength);
}

void DocumentIpSettingsModel::Click(CommsControl control) {
  // Selecting a radio that is already chosen leaves its value as it is; the two check boxes flip
  // on every click.
  switch (control) {
    case CommsControl::UseRegistrySettings: source_ = 0; break;
    case CommsControl::UseFollowingSettings: source_ = 1; break;
    case CommsControl::Server: role_ = 0; break;
    case CommsControl::Client: role_ = 1; break;
    case CommsControl::MessageLength: boundary_ = 0; break;
    case CommsControl::EndOfText: boundary_ = 1; break;
    case CommsControl::UseSsl: useSsl_ = !useSsl_; break;
    case CommsControl::LengthIncluded: included_ = !included_; break;
    default: break;  // an edit field
  }
}

void DocumentIpSettingsModel::SetText(CommsControl control, std::string text) {
  // Text for a radio or check box is dropped, so their entries in texts_ stay empty.
  if (InfoOf(control).kind != CommsControlKind::Edit) return;
  texts_[Index(control)] = std::move(text);
}

bool DocumentIpSettingsModel::Checked(CommsControl control) const {
  switch (control) {
    case CommsControl::UseRegistrySettings: return source_ == 0;
    case CommsControl::UseFollowingSettings: return source_ == 1;
    case CommsControl::Server: return role_ == 0;
    case CommsControl::Client: return role_ == 1;
    case CommsControl::MessageLength: return boundary_ == 0;
    case CommsControl::EndOfText: return boundary_ == 1;
    case CommsControl::UseSsl: return useSsl_;
    case CommsControl::LengthIncluded: return included_;
    default: return false;
  }
}

const std::string& DocumentIpSettingsModel::Text(CommsControl control) const { return texts_[Index(control)]; }

bool DocumentIpSettingsModel::Enabled(CommsControl control) const {
  // The same reading of the stored values as the session's: only source 1
  // means the document's own settings, only role 1 is a client.
  const bool own = source_ == 1;
  const bool client = role_ == 1;
  switch (control) {
    case CommsControl::Server:
    case CommsControl::Client:
      return own;
    case CommsControl::ListeningPort:
      return own && !client;
    case CommsControl::ServerAddress:
    case CommsControl::ServerPort:
    case CommsControl::LocalPort:
      return own && client;
    // The boundary controls do not depend on the source: they are enabled for any boundary value
    // but 1, so a stored 0 or 2 leaves them open.
    case CommsControl::IndicatorLength:
    case CommsControl::LengthIncluded:
      return boundary_ != 1;
    default:
      return true;  // the source and boundary radios, "Use SSL"
  }
}

Result<CommsSettings> DocumentIpSettingsModel::Values() const {
  CommsSettings s = stored_;  // keeps what the dialog does not show
  s.ipSettingSource = source_;
  s.clientServer = role_;
  s.boundaryMethod = boundary_;
  s.useSsl = useSsl_;
  s.msgLengthIncluded = included_;
  s.serverAddress = Text(CommsControl::ServerAddress);
  struct Target {
    CommsControl control;
    std::uint16_t CommsSettings::*member;
  };
  // The four integer fields and the members they fill, parsed in this order; disabled fields are
  // parsed too, so a bad text in a hidden field still fails OK.
  static constexpr Target kIntegers[] = {
      {CommsControl::ListeningPort, &CommsSettings::listenPort},
      {CommsControl::ServerPort, &CommsSettings::serverPort},
      {CommsControl::LocalPort, &CommsSettings::localPort},
      {CommsControl::IndicatorLength, &CommsSettings::msgLengthLength},
  };
  for (const Target& t : kIntegers) {
    auto v = ParseSixteenBits(Text(t.control));
    // The first field that fails ends the call with its status; the partly filled copy is
    // discarded.
    if (!v) return v.status();
    s.*t.member = *v;
  }
  return s;
}

Status DocumentIpSettingsModel::Accept(CTarvoDoc& doc) const {
  auto values = Values();
  if (!values) return values.status();
  doc.SetComms(*values);
  return Status::Ok();
}

}  // namespace tarvo
