/*
 * Keeps sessions in an append-only vector whose indices Register hands out and nothing reuses, so
 * Unregister only blanks an entry. Both calls end with Changed, which runs every change listener
 * so that lists of sessions can rebuild. Observers are held per entry and dropped when the entry
 * is unregistered. Listeners are keyed by the increasing id that AddChangeListener returns.
 */
#include "comms/session_registry.h"

#include <algorithm>

namespace tarvo {

int SessionRegistry::Register(SessionCore* session, std::string documentName) {
  SessionRegistryEntry e;
  e.session = session;
  e.documentName = std::move(documentName);
  entries_.push_back(std::move(e));
  Changed();
  // The new entry is the last one, so its index is size() - 1.
  return size() - 1;
}

void SessionRegistry::Unregister(int index) {
  SessionRegistryEntry* e = Find(index);
  if (!e) return;
  // documentName and the names stay, so lists can still show a session that is gone.
  e->session = nullptr;
  e->connected = false;
  e->windowOpen = false;
  e->observers.clear();
  Changed();
}

SessionRegistryEntry* SessionRegistry::Find(int index) noexcept {
  return index >= 0 && index < size() ? &entries_[static_cast<std::size_t>(index)] : nullptr;
}

const SessionRegistryEntry* SessionRegistry::Find(int index) const noexcept {
  return index >= 0 && index < size() ? &entries_[static_cast<std::size_t>(index)] : nullptr;
}

void SessionRegistry::AddObserver(int index, SessionObserver* observer) {
  // A null observer is not stored; one added twice is stored twice, and RemoveObserver drops every
  // copy.
  if (SessionRegistryEntry* e = Find(index); e && observer) e->observers.push_back(observer);
}

void SessionRegistry::RemoveObserver(int index, SessionObserver* observer) {
  if (SessionRegistryEntry* e = Find(index))
    e->observers.erase(std::remove(e->observers.begin(), e->observers.end(), observer), e->observers.end());
}

int SessionRegistry::AddChangeListener(ChangeListener listener) {
  listeners_.emplace_back(nextListener_, std::move(listener));
  // Ids start at 1 and are never handed out again, so a stale id cannot remove a later listener.
  return nextListener_++;
}

void SessionRegistry::RemoveChangeListener(int id) {
  listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(), [id](const auto& l) { return l.first == id; }),
                   listeners_.end());
}

void SessionRegistry::Changed() {
  // A listener may add or remove listeners: call a copy.
  const auto listeners = listeners_;
  for (const auto& [id, l] : listeners) l();
}

}  // namespace tarvo
