/*
 * Tests the broadcast hub's event table with std::string parameters and times given as plain
 * numbers. Each event is stored with the count of clients open when it was added; every read
 * lowers that count and the read that brings it to zero removes the event. Stale events are purged
 * only when another event is added, and the last client releasing drops all events while ids keep
 * counting. Adds over the name, parameter, event-count or stored-byte limits are refused and use
 * no id.
 */
#include "broadcast_hub/hub_events.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvo {
namespace {

using Table = HubEventTable<std::string>;

// A table with `clients` open clients.
Table WithClients(int clients, std::int32_t lastId = 0) {
  // lastId is where numbering goes on from, so the first add gets lastId + 1; INT32_MAX - 1 gives
  // INT32_MAX in the wrap test.
  Table table(lastId);
  for (int i = 0; i < clients; ++i) table.ClientOpened();
  return table;
}

// The string's length is passed as the parameter byte count that the limits check; a refused add
// fails the test and gives -1.
std::int32_t Add(Table& table, std::int64_t now, const std::string& params = "p") {
  auto id = table.AddEvent("src", "dest", params, params.size(), now);
  EXPECT_TRUE(id) << id.text();
  return id ? *id : -1;
}

TEST(HubEventTable, IdsCountFromOneAndEventsComeBackAsStored) {
  Table table = WithClients(1);
  auto first = table.AddEvent("sender", "receiver", "value one", 9, 100);
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, 1);
  EXPECT_EQ(Add(table, 100), 2);
  const auto data = table.GetEventData(1);
  ASSERT_TRUE(data);
  EXPECT_EQ(data->src, "sender");
  EXPECT_EQ(data->dest, "receiver");
  EXPECT_EQ(data->params, "value one");
}

TEST(HubEventTable, ReadersLeftAreTheClientsAtAddTime) {
  Table table = WithClients(3);
  const auto id = Add(table, 0);
  table.ClientOpened();  // came later: not counted for this event
  // Three clients were open at the add, so three reads are owed though four clients are open now.
  EXPECT_EQ(table.ReadersLeft(id), 3);
  EXPECT_EQ(table.ReadersLeft(Add(table, 0)), 4);
}

TEST(HubEventTable, EveryReadCountsAndTheLastRemovesTheEvent) {
  Table table = WithClients(2);
  const auto id = Add(table, 0);
  // The same client asking twice uses up both reads.
  ASSERT_TRUE(table.GetEventData(id));
  EXPECT_EQ(table.ReadersLeft(id), 1);
  ASSERT_TRUE(table.GetEventData(id));
  // The second read removed the event, so no count is reported at all.
  EXPECT_EQ(table.ReadersLeft(id), std::nullopt);
  EXPECT_FALSE(table.GetEventData(id));
  EXPECT_EQ(table.size(), 0u);
}

TEST(HubEventTable, UnknownIdsGiveNothingAndChangeNothing) {
  Table table = WithClients(1);
  const auto id = Add(table, 0);
  for (const std::int32_t unknown : {0, -1, id + 1, INT32_MAX}) {
    EXPECT_FALSE(table.GetEventData(unknown)) << unknown;
  }
  EXPECT_EQ(table.ReadersLeft(id), 1);
}

TEST(HubEventTable, StaleEventsGoOnlyAtTheNextAdd) {
  struct Case {
    std::int64_t addedAt;
    std::int64_t nextAddAt;
    bool kept;
  };
  // An event survives when the next add comes at most 30 after it: 0 to 30 keeps it, 0 to 31
  // purges it.
  for (const Case c : {Case{0, 30, true}, Case{0, 31, false}, Case{100, 129, true}, Case{100, 200, false}}) {
    Table table = WithClients(1);
    const auto id = Add(table, c.addedAt);
    (void)Add(table, c.nextAddAt);
    EXPECT_EQ(table.GetEventData(id).has_value(), c.kept) << c.addedAt << " -> " << c.nextAddAt;
  }
  // Reads do not purge: an old event is still there until something is added.
  Table table = WithClients(1);
  const auto id = Add(table, 0);
  // GetEventData takes no time, so only an add can find an event stale.
  EXPECT_TRUE(table.GetEventData(id));
}

TEST(HubEventTable, TheLastClientLeavingDropsEverythingAndIdsContinue) {
  Table table = WithClients(2);
  const auto id = Add(table, 0);
  table.ClientReleased();
  EXPECT_EQ(table.size(), 1u);  // one client is still there
  table.ClientReleased();
  EXPECT_EQ(table.size(), 0u);
  EXPECT_FALSE(table.GetEventData(id));
  // A release with no clients open leaves the count at zero.
  table.ClientReleased();  // nothing left to release
  EXPECT_EQ(table.clientCount(), 0u);
  table.ClientOpened();
  EXPECT_EQ(Add(table, 0), id + 1);
}

TEST(HubEventTable, IdsStartAgainAtOneAfterTheLargestSkippingThoseInUse) {
  Table table = WithClients(1, INT32_MAX - 1);
  EXPECT_EQ(Add(table, 0), INT32_MAX);
  const auto second = Add(table, 0);
  EXPECT_EQ(second, 1);
  // NextHubEventId skips ids still in use: with 1 to 3 taken, the id after INT32_MAX is 4.
  EXPECT_EQ(NextHubEventId(INT32_MAX, [](std::int32_t id) { return id <= 3; }), 4);
  // The wrap did not overwrite the event stored under the largest id.
  EXPECT_EQ(table.size(), 2u);
  EXPECT_TRUE(table.GetEventData(INT32_MAX));
}

TEST(HubEventTable, OversizedEventsAreRefusedAndNotStored) {
  struct Case {
    std::string src;
    std::string dest;
    std::size_t paramsBytes;
    HubRefusal refusal;
  };
  const std::string longName(kMaxHubNameChars + 1, 'n');
  const Case cases[] = {
      {longName, "d", 1, HubRefusal::NameTooLong},
      {"s", longName, 1, HubRefusal::NameTooLong},
      {"s", "d", kMaxHubParamsBytes + 1, HubRefusal::ParamsTooLarge},
  };
  Table table = WithClients(1);
  for (const Case& c : cases) {
    auto id = table.AddEvent(c.src, c.dest, "p", c.paramsBytes, 0);
    ASSERT_FALSE(id);
    EXPECT_EQ(id.status().CodeAs<HubRefusal>(), c.refusal);
    EXPECT_FALSE(id.text().empty());
  }
  EXPECT_EQ(table.size(), 0u);
  // The largest allowed sizes pass; characters, not bytes, are counted.
  std::string wide;
  // Each e acute is two UTF-8 bytes, so this name is twice the limit in bytes but exactly at it in
  // characters.
  for (std::size_t i = 0; i < kMaxHubNameChars; ++i) wide += "\xC3\xA9";  // e acute
  auto id = table.AddEvent(wide, std::string(kMaxHubNameChars, 'd'), "p", kMaxHubParamsBytes, 0);
  ASSERT_TRUE(id) << id.text();
  EXPECT_EQ(*id, 1);  // refusals used no id
}

TEST(HubEventTable, AFullTableRefusesUntilItDrains) {
  Table table = WithClients(1);
  for (std::size_t i = 0; i < kMaxHubEvents; ++i) {
    ASSERT_TRUE(table.AddEvent("s", "d", std::string(), 0, 0));
  }
  auto refused = table.AddEvent("s", "d", std::string(), 0, 0);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.status().CodeAs<HubRefusal>(), HubRefusal::TableFull);
  EXPECT_EQ(table.size(), kMaxHubEvents);
  // With one client a single read removes event 1, freeing a place; the next id still goes on to
  // kMaxHubEvents + 1.
  ASSERT_TRUE(table.GetEventData(1));  // one read drains one event
  auto id = table.AddEvent("s", "d", std::string(), 0, 0);
  ASSERT_TRUE(id) << id.text();
  EXPECT_EQ(*id, static_cast<std::int32_t>(kMaxHubEvents) + 1);
  // Once they are stale the whole table goes at the next add.
  ASSERT_TRUE(table.AddEvent("s", "d", std::string(), 0, 31));
  EXPECT_EQ(table.size(), 1u);
}

TEST(HubEventTable, ParametersTogetherAreLimitedToo) {
  Table table = WithClients(1);
  // The check below expects this many largest-size parameters to fill the byte budget exactly.
  const std::size_t fit = kMaxHubStoredBytes / kMaxHubParamsBytes;
  for (std::size_t i = 0; i < fit; ++i) ASSERT_TRUE(table.AddEvent("s", "d", "p", kMaxHubParamsBytes, 0));
  EXPECT_EQ(table.storedBytes(), kMaxHubStoredBytes);
  auto refused = table.AddEvent("s", "d", "p", 1, 0);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.status().CodeAs<HubRefusal>(), HubRefusal::TableFull);
  ASSERT_TRUE(table.GetEventData(1));  // its last read gives its bytes back
  EXPECT_TRUE(table.AddEvent("s", "d", "p", kMaxHubParamsBytes, 0));
  // Purged and dropped events give theirs back as well.
  ASSERT_TRUE(table.AddEvent("s", "d", "p", 10, 31));
  EXPECT_EQ(table.storedBytes(), 10u);
  // Releasing the only client drops the remaining event and its 10 bytes.
  table.ClientReleased();
  EXPECT_EQ(table.storedBytes(), 0u);
}

}  // namespace
}  // namespace tarvo
