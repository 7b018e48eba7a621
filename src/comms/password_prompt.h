// Asking the user for the router's password ("Tandem Logon"): the dialog
// implements it, tests and headless runs feed it. Asynchronous: the answer
// arrives through the callback, on the event loop, possibly much later.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "utils/result.h"

namespace tarvo {

inline constexpr std::string_view kPasswordPromptTitle = "Tandem Logon";
inline constexpr std::string_view kPasswordPromptText =
    "ZARVEL Process has the PASSWORD parameter enabled. \nPlease enter the password for the following user";
inline constexpr std::string_view kInvalidPasswordLengthText = "Invalid password length";

// 1 to 8 characters; otherwise "Invalid password length" (the dialog shows
// it and stays open).
[[nodiscard]] inline Status CheckPasswordLength(std::string_view password) {
  if (password.empty() || password.size() > 8) return Status::Fail(kInvalidPasswordLengthText);
  return Status::Ok();
}

class PasswordPrompt {
 public:
  // The password typed, or nullptr when the user cancelled. The session
  // wipes the string before the callback returns; the prompt must keep no
  // other copy (and wipe its own edit buffer).
  using Answer = std::function<void(std::string* password)>;

  virtual ~PasswordPrompt() = default;
  // Shows the prompt for the user name the router gave. At most one prompt
  // is open per session; Cancel() closes it without an answer.
  virtual void Ask(std::string_view userName, Answer answer) = 0;
  // The session no longer wants the answer (it disconnected or is going
  // away): close the prompt; the callback must not be called afterwards.
  virtual void Cancel() = 0;
};

}  // namespace tarvo
