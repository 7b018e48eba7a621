// The session log as data and as the list model a view shows: the two lines
// of an entry, the copied text, the context menu's enable rules, and a log
// of 100,000 lines that still answers at once.
#include "comms/session_log.h"

#include <gtest/gtest.h>

#include <chrono>

#include "comms/session_log_model.h"
#include "support/qt_app.h"

namespace tarvo {
namespace {

LogEntry Message(LogDirection d, std::string name, std::string peer, std::uint16_t fail = 0) {
  LogEntry e;
  e.time = LogTimeOf({2026, 1, 2, 9, 5, 7, 890});
  e.direction = d;
  e.name = std::move(name);
  e.peer = std::move(peer);
  e.failCode = fail;
  return e;
}

TEST(SessionLogText, EachDirectionDrawsItsTwoLines) {
  struct Case {
    LogDirection direction;
    bool unknown;
    std::string line;
    std::string first;
    std::string second;
  };
  const std::vector<Case> cases = {
      {LogDirection::Sent, false, "09:05:07.89 Message AUTH sent to HOST", "09:05:07.89 Message AUTH",
       "Sent To : HOST Tag : 4 Fail : 3"},
      {LogDirection::Queued, false, "09:05:07.89 Message AUTH queued to HOST", "09:05:07.89 Message AUTH",
       "Queued To : HOST Tag : 4 Fail : 3"},
      {LogDirection::Received, false, "09:05:07.89 Message AUTH Received From HOST", "09:05:07.89 Message AUTH",
       "Received From : HOST Tag : 4 Fail : 3"},
      {LogDirection::Received, true, "09:05:07.89 Unknown Message Received From HOST",
       "09:05:07.89 Unknown Message", "Received From : HOST Tag : 4 Fail : 3"},
      {LogDirection::Imported, false, "09:05:07.89 Imported Message AUTH", "09:05:07.89 Imported Message AUTH",
       "Imported HOST Tag : 4 Fail : 3"},
      {LogDirection::Decoded, false, "09:05:07.89 Message AUTH Received From HOST", "09:05:07.89 Message AUTH",
       "Decoded HOST Tag : 4 Fail : 3"},
  };
  for (const Case& c : cases) {
    LogEntry e = Message(c.direction, "AUTH", "HOST", 3);
    e.unknown = c.unknown;
    EXPECT_EQ(LogLineText(e), c.line);
    EXPECT_EQ(LogFirstLine(e), c.first);
    EXPECT_EQ(LogSecondLine(e, 4), c.second);
  }
  // No fail code, no "Fail :".
  EXPECT_EQ(LogSecondLine(Message(LogDirection::Sent, "A", "B"), 0), "Sent To : B Tag : 0");
  EXPECT_EQ(DirectionText(static_cast<LogDirection>(9)), "Unknown ");
}

TEST(SessionLogText, TimeIsHoursMinutesSecondsHundredths) {
  EXPECT_EQ(LogTimeText(LogTimeOf({2026, 1, 1, 0, 0, 0, 0})), "00:00:00.00");
  EXPECT_EQ(LogTimeText(LogTimeOf({2026, 1, 1, 23, 59, 59, 999})), "23:59:59.99");
}

TEST(SessionLogData, RemovingScatteredRowsKeepsOrderAndIds) {
  SessionLog log;
  for (int i = 0; i < 100; ++i) log.Append(Message(LogDirection::Sent, std::to_string(i), "H"));
  const std::uint64_t id50 = log.Find(50)->id;
  std::vector<int> remove;
  for (int i = 0; i < 100; i += 3) remove.push_back(i);  // 34 runs: one compaction
  remove.push_back(1000);                                // outside: ignored
  remove.push_back(3);                                   // twice: once
  log.Remove(remove);
  ASSERT_EQ(log.size(), 66);
  EXPECT_EQ(log.Find(0)->name, "1");
  EXPECT_EQ(log.Find(1)->name, "2");
  EXPECT_EQ(log.Find(2)->name, "4");
  EXPECT_EQ(log.TagOf(id50), 33);  // 50 minus the 17 removed before it
  EXPECT_EQ(log.TagOf(log.Find(0)->id - 1), -1);
}

// A log trimmed from the front keeps its tags: the lines kept answer to the
// tags they had, the dropped ones to nothing, and new lines count on.
TEST(SessionLogData, DroppingTheOldestLinesKeepsEveryTag) {
  SessionLog log;
  for (int i = 0; i < 10; ++i) EXPECT_EQ(log.Append(Message(LogDirection::Sent, std::to_string(i), "H")), i);
  const std::uint64_t id8 = log.Find(8)->id;
  log.DropOldest(3);
  ASSERT_EQ(log.size(), 3);
  EXPECT_EQ(log.firstTag(), 7);
  EXPECT_EQ(log.Find(6), nullptr);
  EXPECT_EQ(log.Find(7)->name, "7");
  EXPECT_EQ(log.Find(9)->name, "9");
  EXPECT_EQ(log.Find(10), nullptr);
  EXPECT_EQ(log.TagOf(id8), 8);
  EXPECT_EQ(log.Append(Message(LogDirection::Sent, "10", "H")), 10);
  log.DropOldest(5);  // fewer lines than that: nothing goes
  EXPECT_EQ(log.size(), 4);
  // Removing a line still closes the gap after it.
  const int remove[] = {8, 3};
  log.Remove(remove);
  EXPECT_EQ(log.Find(8)->name, "9");
  EXPECT_EQ(log.Find(9)->name, "10");
  log.DropOldest(0);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(log.Append(Message(LogDirection::Sent, "next", "H")), 10);
}

TEST(SessionLogModelTest, MenuRulesAndCopyText) {
  SessionLog log;
  log.Append(Message(LogDirection::Sent, "A", "H"));
  log.Append(Message(LogDirection::Queued, "B", "H"));
  LogEntry text;
  text.text = " Queued Messages were sent ";
  log.Append(std::move(text));

  const std::vector<int> none;
  EXPECT_FALSE(MenuStateFor(log, none).deleteMessages);
  const std::vector<int> queued = {1};
  const LogMenuState q = MenuStateFor(log, queued);
  EXPECT_TRUE(q.deleteMessages);
  EXPECT_TRUE(q.unqueue);
  EXPECT_FALSE(q.debugMessage);  // no message instance, no trace
  EXPECT_FALSE(q.showHeader);
  const std::vector<int> sentOnly = {0};
  EXPECT_FALSE(MenuStateFor(log, sentOnly).unqueue);

  const std::vector<int> rows = {2, 0};
  EXPECT_EQ(CopyTextFor(log, rows),
            "09:05:07.89 Message A sent to H\r\n00:00:00.00 Queued Messages were sent \r\n");
}

TEST(SessionLogModelTest, FollowsTheLogAndDrawsTwoLines) {
  testing::EnsureQtApp();
  SessionLog log;
  SessionLogModel model(log);
  log.Append(Message(LogDirection::Received, "AUTH", "NET", 5));
  ASSERT_EQ(model.rowCount(), 1);
  EXPECT_EQ(model.data(model.index(0)).toString().toStdString(),
            "09:05:07.89 Message AUTH\nReceived From : NET Tag : 0 Fail : 5");
  log.Append(Message(LogDirection::Sent, "B", "H"));
  const std::vector<int> first = {0};
  log.Remove(first);
  ASSERT_EQ(model.rowCount(), 1);
  // Tags are line numbers: B is tag 0 now.
  EXPECT_EQ(model.data(model.index(0), SessionLogModel::SecondLineRole).toString().toStdString(),
            "Sent To : H Tag : 0");
}

TEST(SessionLogModelTest, HundredThousandLinesAnswerAtOnce) {
  testing::EnsureQtApp();
  SessionLog log;
  SessionLogModel model(log);
  constexpr int kLines = 100'000;
  for (int i = 0; i < kLines; ++i) log.Append(Message(LogDirection::Sent, "AUTH-REQUEST-0100", "P1^ISO^HOST"));
  ASSERT_EQ(model.rowCount(), kLines);

  // Every row costs the same to draw wherever it is: ten thousand lookups
  // spread over the whole log in well under a second.
  const auto start = std::chrono::steady_clock::now();
  std::size_t chars = 0;
  for (int i = 0; i < 10'000; ++i) {
    const int row = static_cast<int>((static_cast<long long>(i) * 7919) % kLines);
    chars += static_cast<std::size_t>(model.data(model.index(row)).toString().size());
    chars += static_cast<std::size_t>(model.rowCount());
  }
  const auto lookups = std::chrono::steady_clock::now() - start;
  EXPECT_GT(chars, 0u);
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(lookups).count(), 1000);

  // Selecting every other line and deleting them is one pass, not fifty
  // thousand.
  std::vector<int> everyOther;
  for (int i = 0; i < kLines; i += 2) everyOther.push_back(i);
  const auto removeStart = std::chrono::steady_clock::now();
  log.Remove(everyOther);
  const auto removal = std::chrono::steady_clock::now() - removeStart;
  EXPECT_EQ(model.rowCount(), kLines / 2);
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(removal).count(), 1000);
  EXPECT_EQ(model.data(model.index(kLines / 2 - 1), SessionLogModel::TagRole).toInt(), kLines / 2 - 1);
}

}  // namespace
}  // namespace tarvo
