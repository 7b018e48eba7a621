// A LogonPrompt for tests: records every question and answers it as the
// test says, from the event loop (as a dialog would) or at once.
#pragma once

#include <QTimer>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "logon_server/logon_prompt.h"

namespace tarvo::testing {

// Questions are recorded in asked. Cancel tickets, busy changes and messages are recorded in their
// own fields, so tests can check every call the server made.
class FakePrompt final : public LogonPrompt {
 public:
  // Later answers through a zero-delay timer, so the answer arrives only once the event loop runs.
  // AtOnce answers inside Ask before it returns. Never keeps the answer in held_ and never calls
  // it.
  enum class Mode { Later, AtOnce, Never };
  struct Reply {
    std::string userId;
    std::string password;
    bool cancel = false;
  };

  Reply reply{"TESTUSER", "SECRET", false};
  Mode mode = Mode::Later;
  std::vector<LogonPromptRequest> asked;
  std::vector<int> cancelled;
  std::vector<std::string> messages;
  int busyChanges = 0;
  bool busy = false;

  int Ask(const LogonPromptRequest& request, Answer answer) override {
    asked.push_back(request);
    // Tickets count questions from 1, so the first Ask returns 1.
    const int ticket = static_cast<int>(asked.size());
    if (mode == Mode::Never) {
      held_.emplace_back(ticket, std::move(answer));
      return ticket;
    }
    if (mode == Mode::AtOnce) {
      Give(answer);
      return ticket;
    }
    // The timer lambda captures this, so the prompt must outlive any answer still queued.
    QTimer::singleShot(0, [this, answer = std::move(answer)] { Give(answer); });
    return ticket;
  }
  // Cancel only records the ticket; an answer already queued by Later still fires.
  void Cancel(int ticket) override { cancelled.push_back(ticket); }
  void SetBusy(bool b) override {
    busy = b;
    ++busyChanges;
  }
  void ShowMessage(std::string_view text) override { messages.emplace_back(text); }

 private:
  void Give(const Answer& answer) {
    // A cancelling reply answers with null. Otherwise the credentials live on this stack frame, so
    // the pointer is valid only during the call.
    if (reply.cancel) return answer(nullptr);
    LogonCredentials c;
    c.userId = reply.userId;
    c.password = reply.password;
    answer(&c);
  }
  std::vector<std::pair<int, Answer>> held_;
};

}  // namespace tarvo::testing
