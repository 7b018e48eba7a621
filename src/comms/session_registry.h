// Every communication session the application opened, in one list that the
// application owns and hands to each session: the "Send Symbolic Name" lists
// are filled from it and a session forwards messages through another one
// found in it. Entries are never removed; an entry's index is its session's
// identity and outlives the session.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo {

class SessionCore;

// A window that follows a session (a message view): told when the session
// connects and of every message it receives.
class SessionObserver {
 public:
  virtual ~SessionObserver() = default;
  virtual void OnSessionConnected(std::string_view symbolicName, std::string_view logicalNetwork) = 0;
  virtual void OnSessionMessage(std::string_view name, int tag) = 0;
};

struct SessionRegistryEntry {
  SessionCore* session = nullptr;  // null once the session is gone
  bool windowOpen = true;          // cleared when its window closes
  std::string documentName;
  std::string nameField;
  std::string symbolicName;
  bool connected = false;
  std::vector<SessionObserver*> observers;
};

class SessionRegistry {
 public:
  using ChangeListener = std::function<void()>;

  int Register(SessionCore* session, std::string documentName);
  // The session is gone: the entry stays, without session and not connected.
  void Unregister(int index);
  [[nodiscard]] SessionRegistryEntry* Find(int index) noexcept;
  [[nodiscard]] const SessionRegistryEntry* Find(int index) const noexcept;
  [[nodiscard]] int size() const noexcept { return static_cast<int>(entries_.size()); }

  void AddObserver(int index, SessionObserver* observer);
  void RemoveObserver(int index, SessionObserver* observer);

  // Views that list the sessions rebuild their lists when told.
  int AddChangeListener(ChangeListener listener);
  void RemoveChangeListener(int id);
  void Changed();

 private:
  std::vector<SessionRegistryEntry> entries_;
  std::vector<std::pair<int, ChangeListener>> listeners_;
  int nextListener_ = 1;
};

}  // namespace tarvo
