// The memory of one message: its field instances, embedded message
// instances, lists, name indexes and the names of fields it made itself come
// from blocks that the outermost message instance owns and frees at once.
// A message is made and dropped by the dozen for every exchange; one block
// per message keeps that off the general allocator.
//
// Blocks of the two instance sizes that are given back (a field removed, a
// template that did not match while recognising) go on free lists and are
// used again, so that a message that is edited or recognised against many
// templates does not grow without bound. Everything else is only released
// with the message.
#pragma once

#include <array>
#include <cstddef>
#include <memory_resource>
#include <string_view>

namespace tarvo {

class MessageArena final : public std::pmr::memory_resource {
 public:
  // `firstBlock` is the size of the first block, taken on first use.
  explicit MessageArena(std::size_t firstBlock = 4096) noexcept : nextBlock_(firstBlock) {}
  ~MessageArena() override;
  MessageArena(const MessageArena&) = delete;
  MessageArena& operator=(const MessageArena&) = delete;

  // A copy of `text` that lives as long as the arena.
  [[nodiscard]] std::string_view Intern(std::string_view text);

  // Makes the next block at least this large (a message that knows its size
  // asks before its first allocation).
  void ReserveFirst(std::size_t bytes) noexcept {
    if (!head_ && bytes > nextBlock_) nextBlock_ = bytes;
  }

  // Blocks of this size that are given back are kept for reuse (at most
  // four sizes; the message instance names the sizes of its instances).
  void Recycle(std::size_t bytes) noexcept;

  // Bytes taken from the system so far.
  [[nodiscard]] std::size_t reserved() const noexcept { return reserved_; }

 private:
  struct Block {
    Block* next;
    std::size_t size;
  };
  struct FreeNode {
    FreeNode* next;
  };
  // Sizes whose freed blocks are kept for reuse.
  static constexpr std::size_t kRecycledSizes = 4;

  void* do_allocate(std::size_t bytes, std::size_t alignment) override;
  void do_deallocate(void* p, std::size_t bytes, std::size_t alignment) override;
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

  void* Bump(std::size_t bytes, std::size_t alignment);

  Block* head_ = nullptr;
  char* cursor_ = nullptr;
  char* end_ = nullptr;
  std::size_t nextBlock_;
  std::size_t reserved_ = 0;
  std::array<std::size_t, kRecycledSizes> recycledSize_{};
  std::array<FreeNode*, kRecycledSizes> freeList_{};
};

}  // namespace tarvo
