// How the logon server asks the user for user ID and password: the "Logon"
// dialog implements it; tests and headless runs feed credentials through
// their own implementation. Asynchronous: the answer arrives through the
// callback, on the event loop, possibly much later.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tarvo {

// Typed credentials. The strings are wiped when the object goes away, so
// the password leaves no copy behind in freed memory.
struct LogonCredentials {
  LogonCredentials() = default;
  LogonCredentials(const LogonCredentials&) = delete;
  LogonCredentials& operator=(const LogonCredentials&) = delete;
  ~LogonCredentials() { Wipe(); }
  void Wipe() noexcept;

  std::string userId;
  std::string password;
};

struct LogonPromptRequest {
  std::string address;
  std::uint32_t port = 0;
  std::string presetUserId;  // "User ID \ Alias" as the dialog opens
};

class LogonPrompt {
 public:
  // The credentials typed, or nullptr when the user cancelled. The server
  // takes what it needs before the callback returns; the prompt keeps no
  // copy (and wipes its own edit buffers).
  using Answer = std::function<void(LogonCredentials* credentials)>;

  virtual ~LogonPrompt() = default;
  // Opens a prompt; several may be open at once (one per waiting client).
  // Returns a ticket for Cancel.
  virtual int Ask(const LogonPromptRequest& request, Answer answer) = 0;
  // The server no longer wants that answer (its client went away): close
  // the prompt; its callback is not called afterwards.
  virtual void Cancel(int ticket) = 0;
  // Set while at least one logon talks to the router (a wait cursor).
  virtual void SetBusy(bool busy) { (void)busy; }
  // The "logon" member: shows a text to the user.
  virtual void ShowMessage(std::string_view text) = 0;
};

}  // namespace tarvo
