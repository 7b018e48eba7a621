// What the system tells the user in a modal message box goes through a
// Notifier: the workbench shows a box, tests record, headless tools print.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarvo {

class Notifier {
 public:
  enum class Kind { Information, Warning, Error };
  // Answer of a question box.
  enum class Answer { Yes, No, Ok, Cancel };

  virtual ~Notifier() = default;
  virtual void Message(std::string_view text, Kind kind = Kind::Warning) = 0;
  // A yes/no question; headless implementations answer from their own rule.
  virtual Answer Ask(std::string_view text) { (void)text; return Answer::Yes; }
};

// Drops everything (and answers Yes).
class NullNotifier final : public Notifier {
 public:
  void Message(std::string_view, Kind) override {}
};

// Keeps every message, for tests and for tools that print them later.
class RecordingNotifier final : public Notifier {
 public:
  void Message(std::string_view text, Kind) override { messages.emplace_back(text); }
  Answer Ask(std::string_view text) override {
    questions.emplace_back(text);
    return answer;
  }
  std::vector<std::string> messages;
  std::vector<std::string> questions;
  Answer answer = Answer::Yes;
};

}  // namespace tarvo
