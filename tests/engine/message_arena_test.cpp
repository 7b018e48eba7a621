// The memory of messages: blocks that dropped messages give back are used
// again by later ones, and a message never gets memory that another live
// message holds, whatever the sizes and the order in which they go.
#include "engine/message_arena.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace tarvo {
namespace {

// An arena with every byte it handed out set to its own mark.
struct Marked {
  std::unique_ptr<MessageArena> arena;
  std::vector<std::pair<unsigned char*, std::size_t>> pieces;
  unsigned char mark;

  Marked(std::size_t firstBlock, unsigned char m) : arena(std::make_unique<MessageArena>(firstBlock)), mark(m) {}
  void Take(std::size_t bytes) {
    auto* p = static_cast<unsigned char*>(arena->allocate(bytes, alignof(std::max_align_t)));
    std::memset(p, mark, bytes);
    pieces.emplace_back(p, bytes);
  }
  [[nodiscard]] bool Intact() const {
    for (const auto& [p, n] : pieces)
      for (std::size_t i = 0; i < n; ++i)
        if (p[i] != mark) return false;
    return true;
  }
};

TEST(MessageArenaTest, LiveMessagesKeepTheirMemoryWhileOthersComeAndGo) {
  // First-block sizes as messages of different plans ask for them; each
  // arena grows past its first block.
  const std::size_t firstBlocks[] = {4096, 12480, 4096, 8768, 12480, 65536, 300000};
  const std::size_t pieces[] = {24, 200, 1000, 3000, 24, 5000};
  std::vector<std::unique_ptr<Marked>> live;
  unsigned char mark = 1;
  for (int round = 0; round < 40; ++round) {
    const std::size_t first = firstBlocks[static_cast<std::size_t>(round) % std::size(firstBlocks)];
    auto m = std::make_unique<Marked>(first, mark++);
    for (int i = 0; i < 12; ++i) m->Take(pieces[static_cast<std::size_t>(i + round) % std::size(pieces)]);
    live.push_back(std::move(m));
    // Drop some, oldest first, others from the middle.
    if (round % 3 == 2) live.erase(live.begin());
    if (round % 5 == 4 && live.size() > 2) live.erase(live.begin() + static_cast<long>(live.size() / 2));
    for (const auto& l : live) ASSERT_TRUE(l->Intact()) << "round " << round << " mark " << int(l->mark);
  }
}

TEST(MessageArenaTest, InternedTextsLastAsLongAsTheirMessage) {
  std::string big(20000, 'z');
  for (int i = 0; i < 3; ++i) {
    MessageArena arena;
    const std::string_view a = arena.Intern("FIELD-NAME");
    const std::string_view b = arena.Intern(big);
    const std::string_view c = arena.Intern("");
    EXPECT_EQ(a, "FIELD-NAME");
    EXPECT_EQ(b, big);
    EXPECT_TRUE(c.empty());
    EXPECT_GE(arena.reserved(), big.size());
  }
}

}  // namespace
}  // namespace tarvo
