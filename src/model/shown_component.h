// What an editor remembers of the definition on its screen, so that a change
// of the document made elsewhere (another editor, component copy, a script)
// never lets it write a stale copy back: a definition that is gone is taken
// off the screen, one that changed is read again unless the screen holds
// unsaved edits.
#pragma once

#include <optional>
#include <string>

namespace tarvo {

// What became of the definition on screen after the document changed.
enum class ShownChange {
  None,       // nothing on screen from the document, or it is unchanged
  ReadAgain,  // changed elsewhere, the screen had no edits: read again
  EditsKept,  // changed elsewhere, the screen's unsaved edits stay
  Gone,       // deleted or renamed elsewhere: the screen was cleared
};

// The definition as last read or stored (`stored`, the document's copy) and
// as the editor's inputs held it right after (`screen`, which may differ by
// the editor's own normalising). Both are kept so that unsaved edits and
// changes elsewhere are told apart.
template <typename Def>
class ShownComponent {
 public:
  void Remember(const Def& stored, Def screen) {
    state_ = State{stored, std::move(screen)};
  }
  void Forget() noexcept { state_.reset(); }
  [[nodiscard]] bool Known() const noexcept { return state_.has_value(); }

  // Whether the inputs, as `working`, differ from what was read or stored.
  [[nodiscard]] bool Edited(const Def& working) const { return state_ && working != state_->screen; }

  // Follows a change of the document. `now` is the document's definition
  // under the remembered key (null when gone) and `key` tells the key a
  // definition has. `working` is the inputs' definition; `load` puts a
  // definition into the inputs and `clear` empties them. A definition that
  // is gone is only cleared while the inputs still name it: inputs that
  // already name another definition could not write it back.
  template <typename KeyOf, typename Load, typename Clear>
  ShownChange Follow(const Def* now, const Def& working, KeyOf keyOf, Load load, Clear clear) {
    if (!state_) return ShownChange::None;
    if (!now) {
      const bool named = keyOf(working) == keyOf(state_->stored);
      state_.reset();
      if (!named) return ShownChange::None;
      clear();
      return ShownChange::Gone;
    }
    if (*now == state_->stored) return ShownChange::None;
    if (Edited(working)) return ShownChange::EditsKept;
    load(*now);
    return ShownChange::ReadAgain;
  }

  // Follow, with the document's definition looked up by `find` (key to
  // definition, null when gone) under the remembered key. `working` is only
  // built when something is remembered.
  template <typename KeyOf, typename Find, typename Working, typename Load, typename Clear>
  ShownChange FollowDocument(KeyOf keyOf, Find find, Working working, Load load, Clear clear) {
    if (!state_) return ShownChange::None;
    return Follow(find(keyOf(state_->stored)), working(), keyOf, load, clear);
  }

 private:
  struct State {
    Def stored;
    Def screen;
  };
  std::optional<State> state_;
};

// Marks an editor's own store while the document runs it, so that the
// change notice the store raises is not taken for a change elsewhere.
class OwnStore {
 public:
  explicit OwnStore(bool& flag) noexcept : flag_(flag) { flag_ = true; }
  ~OwnStore() { flag_ = false; }
  OwnStore(const OwnStore&) = delete;
  OwnStore& operator=(const OwnStore&) = delete;

 private:
  bool& flag_;
};

}  // namespace tarvo
