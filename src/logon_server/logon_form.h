// The "Logon" dialog's rules without a screen: its texts and what it
// accepts. User ID and password hold at most 23 characters each (the
// router's fields end with a zero byte); the widget refuses longer entries
// as they are typed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "utils/result.h"

namespace tarvo {

struct LogonFormTexts {
  static constexpr std::string_view kCaption = "Logon";
  static constexpr const char* kLogonTo = "Logon to %s:%d";
  static constexpr std::string_view kUserIdLabel = "User ID \\ Alias";
  static constexpr std::string_view kPasswordLabel = "Password";
  static constexpr std::string_view kOk = "OK";
  static constexpr std::string_view kCancel = "Cancel";
  static constexpr std::string_view kTooLong = "User ID and password hold at most 23 characters each.";
};

inline constexpr int kLogonFieldMax = 23;

// "Logon to <address>:<port>".
[[nodiscard]] std::string LogonToText(std::string_view address, std::uint32_t port);
// Whether OK may close the dialog with these entries.
[[nodiscard]] Status CheckLogonEntries(std::string_view userId, std::string_view password);

}  // namespace tarvo
