// The logon server's settings: the logon key it shares with the router
// ("Pormel/LogonKey" of the user's settings, or else the machine-wide ones;
// no built-in value) and the user IDs the "Logon" dialog starts with
// (machine-wide group "users", one value per "<address>:<port>").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "logon_server/logon_server.h"

class QSettings;

namespace tarvo {

inline constexpr const char* kLogonKeySetting = "Pormel/LogonKey";
// A preset user ID longer than this is not used.
inline constexpr std::size_t kPresetUserIdMax = 100;

// The setting's text with blanks trimmed; nullopt when it is not set.
[[nodiscard]] std::optional<std::string> ReadLogonKeyHex(QSettings& settings);
// The value "<address>:<port>" of group "users", when it is text of at most
// 100 bytes.
[[nodiscard]] std::optional<std::string> ReadPresetUserId(QSettings& machine, std::string_view address,
                                                          std::uint32_t port);

// Both read from the product's settings (QSettings "Korvane"/"Tarvo") on
// every use, so a changed key applies to the next logon.
[[nodiscard]] LogonServerSettings ProductLogonSettings();

}  // namespace tarvo
