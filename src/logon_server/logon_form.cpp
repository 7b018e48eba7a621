/*
 * Formats the dialog's heading and checks both entries against kLogonFieldMax.
 */
#include "logon_server/logon_form.h"

#include <cstdio>
#include <vector>

namespace tarvo {

std::string LogonToText(std::string_view address, std::uint32_t port) {
  const std::string addr(address);
  // The 32 extra bytes hold the format's fixed text and the port's digits.
  std::vector<char> buf(addr.size() + 32);
  std::snprintf(buf.data(), buf.size(), LogonFormTexts::kLogonTo, addr.c_str(), static_cast<int>(port));
  return buf.data();
}

Status CheckLogonEntries(std::string_view userId, std::string_view password) {
  // With 24 characters in either entry, the check fails.
  if (userId.size() > static_cast<std::size_t>(kLogonFieldMax) ||
      password.size() > static_cast<std::size_t>(kLogonFieldMax)) {
    return Status::Fail(LogonFormTexts::kTooLong);
  }
  return Status::Ok();
}

}  // namespace tarvo
