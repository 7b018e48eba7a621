#include "engine/message_arena.h"

#include <cstdint>
#include <cstring>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define TARVO_ARENA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARVO_ARENA_ASAN 1
#endif
#endif
#ifdef TARVO_ARENA_ASAN
#include <sanitizer/asan_interface.h>
#define TARVO_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define TARVO_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define TARVO_POISON(p, n) ((void)(p), (void)(n))
#define TARVO_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

// Under AddressSanitizer the unused rest of a block and every block given
// back are poisoned, so that a use after free inside a message is caught as
// it would be with the general allocator.

namespace tarvo {
namespace {

// Blocks that dropped messages gave back, kept for the next messages of the
// same thread. Every exchange makes and drops a few messages whose blocks
// have the same sizes each time, and the general allocator is slow at blocks
// this large. Only memory is kept here, nothing a message can see. Under
// AddressSanitizer every block goes back to the general allocator, which
// then catches a use after free across messages.
class BlockCache {
 public:
  ~BlockCache() {
    gone = true;
    for (std::size_t i = 0; i < count_; ++i) ::operator delete(blocks_[i].block);
  }
  // A kept block of exactly this size, or null.
  void* Take(std::size_t size) noexcept {
    for (std::size_t i = count_; i-- > 0;) {
      if (blocks_[i].size != size) continue;
      void* block = blocks_[i].block;
      blocks_[i] = blocks_[--count_];
      return block;
    }
    return nullptr;
  }
  // False when the block is not kept (too large, or the cache is full).
  bool Give(void* block, std::size_t size) noexcept {
    if (size > kLargest || count_ == kMaxBlocks) return false;
    blocks_[count_++] = {block, size};
    return true;
  }
  // Set once the thread's cache is destroyed (messages destroyed later, at
  // the thread's or the program's end, free their blocks directly).
  static thread_local bool gone;

 private:
  static constexpr std::size_t kMaxBlocks = 16;
  static constexpr std::size_t kLargest = 256 * 1024;
  struct Kept {
    void* block;
    std::size_t size;
  };
  Kept blocks_[kMaxBlocks] = {};
  std::size_t count_ = 0;
};

thread_local bool BlockCache::gone = false;

#ifndef TARVO_ARENA_ASAN
thread_local BlockCache tBlocks;

void* TakeBlock(std::size_t size) noexcept { return BlockCache::gone ? nullptr : tBlocks.Take(size); }
bool GiveBlock(void* block, std::size_t size) noexcept { return !BlockCache::gone && tBlocks.Give(block, size); }
#else
void* TakeBlock(std::size_t) noexcept { return nullptr; }
bool GiveBlock(void*, std::size_t) noexcept { return false; }
#endif

}  // namespace

MessageArena::~MessageArena() {
  while (head_) {
    Block* b = head_;
    head_ = b->next;
    TARVO_UNPOISON(b, b->size);
    if (!GiveBlock(b, b->size)) ::operator delete(b);
  }
}

void MessageArena::Recycle(std::size_t bytes) noexcept {
  if (bytes < sizeof(FreeNode)) return;
  for (auto& s : recycledSize_) {
    if (s == bytes) return;
    if (s == 0) {
      s = bytes;
      return;
    }
  }
}

std::string_view MessageArena::Intern(std::string_view text) {
  if (text.empty()) return {};
  char* p = static_cast<char*>(Bump(text.size(), 1));
  std::memcpy(p, text.data(), text.size());
  return {p, text.size()};
}

void MessageArena::Reuse(void* p, std::size_t bytes) noexcept { TARVO_UNPOISON(p, bytes); }
void MessageArena::Unpoison(void* p, std::size_t bytes) noexcept { TARVO_UNPOISON(p, bytes); }

void* MessageArena::BumpSlow(std::size_t bytes, std::size_t alignment) {
  auto aligned = [&](char* at) {
    const auto v = reinterpret_cast<std::uintptr_t>(at);
    return reinterpret_cast<char*>((v + alignment - 1) & ~(static_cast<std::uintptr_t>(alignment) - 1));
  };
  char* p = cursor_ ? aligned(cursor_) : nullptr;
  if (!p || p > end_ || static_cast<std::size_t>(end_ - p) < bytes) {
    std::size_t size = nextBlock_;
    const std::size_t need = sizeof(Block) + bytes + alignment;
    if (size < need) size = need;
    void* memory = TakeBlock(size);
    auto* b = static_cast<Block*>(memory ? memory : ::operator new(size));
    b->next = head_;
    b->size = size;
    head_ = b;
    reserved_ += size;
    // Later blocks grow, so that a large message needs few of them.
    if (nextBlock_ < (std::size_t{1} << 20)) nextBlock_ *= 2;
    cursor_ = reinterpret_cast<char*>(b) + ((sizeof(Block) + alignof(std::max_align_t) - 1) &
                                            ~(alignof(std::max_align_t) - 1));
    end_ = reinterpret_cast<char*>(b) + size;
    TARVO_POISON(cursor_, static_cast<std::size_t>(end_ - cursor_));
    p = aligned(cursor_);
  }
  cursor_ = p + bytes;
  // Keep the cursor aligned for the fast path.
  const auto v = reinterpret_cast<std::uintptr_t>(cursor_);
  cursor_ = reinterpret_cast<char*>((v + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1));
  if (cursor_ > end_) cursor_ = end_;
  TARVO_UNPOISON(p, bytes);
  return p;
}

void* MessageArena::do_allocate(std::size_t bytes, std::size_t alignment) {
  if (bytes == 0) bytes = 1;
  for (std::size_t i = 0; i < kRecycledSizes; ++i) {
    if (recycledSize_[i] != bytes) continue;
    if (FreeNode* n = freeList_[i]) {
      TARVO_UNPOISON(n, bytes);
      freeList_[i] = n->next;
      return n;
    }
    break;
  }
  return Bump(bytes < sizeof(FreeNode) ? sizeof(FreeNode) : bytes,
              alignment < alignof(FreeNode) ? alignof(FreeNode) : alignment);
}

void MessageArena::do_deallocate(void* p, std::size_t bytes, std::size_t) {
  if (!p || bytes < sizeof(FreeNode)) return;
  for (std::size_t i = 0; i < kRecycledSizes; ++i) {
    if (recycledSize_[i] != bytes) continue;
    auto* n = static_cast<FreeNode*>(p);
    n->next = freeList_[i];
    freeList_[i] = n;
    TARVO_POISON(reinterpret_cast<char*>(p) + sizeof(FreeNode), bytes - sizeof(FreeNode));
    return;
  }
  // Other sizes (grown lists) stay where they are until the message goes.
  TARVO_POISON(p, bytes);
}

}  // namespace tarvo
