// TarvoTimer driven by scripts: the members' answers, the order and
// content of expiry events, what a handler sees of the expiring timer, and
// handlers that re-arm their key or make the host let go of the object.
#include "scripting/tarvo_timer.h"

#include <gtest/gtest.h>

#include "scripting/object_script.h"
#include "support/qt_app.h"

namespace tarvo::scripting {
namespace {

using testing::ObjectScript;

class TimerScript : public ::testing::Test {
 protected:
  void SetUp() override { tarvo::testing::EnsureQtApp(); }
  void TearDown() override {
    if (timer) timer->Shutdown();
  }
  bool Start(std::string_view text) {
    timer = vbs::MakeObject<TarvoTimer>(script);
    return script.Start(text, {{"TarvoTimer", vbs::ObjectRef(timer)}});
  }

  ObjectScript script;
  vbs::Ref<TarvoTimer> timer;
};

constexpr std::string_view kLogExpiries = R"(
Dim log, d, f, ok
log = ""
Sub TarvoTimer_OnTimerExpired(Key, Data)
  log = log & Key & "=" & Data & ";"
End Sub
)";

struct Step {
  const char* statements;
  const char* expect;  // of ok & "|" & d & "|" & f
};

TEST_F(TimerScript, MembersAnswerAsTheKeysAndFieldsStand) {
  ASSERT_TRUE(Start(kLogExpiries)) << script.errors.front();
  const Step steps[] = {
      {R"(ok = TarvoTimer.AddTimer(60000, "A", "one"))", "True||"},
      // A pending key is refused and the pending timer stays as it was.
      {R"(ok = TarvoTimer.AddTimer(10, "A", "two"))", "False||"},
      {R"(ok = TarvoTimer.GetTimerData("A", d))", "True|one|"},
      // Keys differing in case are two timers.
      {R"(ok = TarvoTimer.AddTimer(60000, "a", "lower"))", "True|one|"},
      {R"(ok = TarvoTimer.GetTimerData("a", d))", "True|lower|"},
      // Field names are trimmed and upper-cased.
      {R"(ok = TarvoTimer.SetTimerField("A", "  name ", "x"))", "True|lower|"},
      {R"(ok = TarvoTimer.GetTimerField("A", "NAME", f))", "True|lower|x"},
      {R"(f = "" : ok = TarvoTimer.GetTimerField("A", vbTab & "Name", f))", "True|lower|x"},
      {R"(ok = TarvoTimer.SetTimerField("A", "Name", "y") And TarvoTimer.GetTimerField("A", "name", f))",
       "True|lower|y"},
      // The other timer has no such field; unknown keys and empty names fail.
      {R"(f = "keep" : ok = TarvoTimer.GetTimerField("a", "NAME", f))", "False|lower|keep"},
      {R"(ok = TarvoTimer.GetTimerField("A", "OTHER", f))", "False|lower|keep"},
      {R"(ok = TarvoTimer.GetTimerField("A", "   ", f))", "False|lower|keep"},
      {R"(ok = TarvoTimer.SetTimerField("A", "  ", "z"))", "False|lower|keep"},
      {R"(ok = TarvoTimer.SetTimerField("B", "NAME", "z"))", "False|lower|keep"},
      {R"(d = "keep" : ok = TarvoTimer.GetTimerData("B", d))", "False|keep|keep"},
      // DeleteTimer gives the data back once.
      {R"(ok = TarvoTimer.DeleteTimer("A", d))", "True|one|keep"},
      {R"(d = "keep" : ok = TarvoTimer.DeleteTimer("A", d))", "False|keep|keep"},
      {R"(ok = TarvoTimer.GetTimerField("A", "NAME", f))", "False|keep|keep"},
      // A deleted key can be used again; a negative time is refused.
      {R"(ok = TarvoTimer.AddTimer(60000, "A", "three"))", "True|keep|keep"},
      {R"(ok = TarvoTimer.AddTimer(-1, "N", "x"))", "False|keep|keep"},
      {R"(ok = TarvoTimer.AddTimer("soon", "N", "x"))", "False|keep|keep"},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(script.Eval(s.statements, R"(ok & "|" & d & "|" & f)"), s.expect) << s.statements;
  }
  EXPECT_EQ(timer->pendingCount(), 2u);
  EXPECT_TRUE(script.errors.empty());
}

TEST_F(TimerScript, TimersExpireInTheOrderOfTheirTimesAndDeletedOnesNever) {
  ASSERT_TRUE(Start(kLogExpiries)) << script.errors.front();
  EXPECT_EQ(script.Eval(R"(
    ok = TarvoTimer.AddTimer(120, "slow", "s")
    ok = ok And TarvoTimer.AddTimer(10, "fast", "f")
    ok = ok And TarvoTimer.AddTimer(60, "mid", "m")
    ok = ok And TarvoTimer.AddTimer(30, "gone", "g")
    ok = ok And TarvoTimer.DeleteTimer("gone", d))",
                        R"(ok & "|" & d)"),
            "True|g");
  ASSERT_TRUE(ObjectScript::RunUntil([&] { return timer->pendingCount() == 0; }));
  ObjectScript::RunFor(50);
  EXPECT_EQ(script.Eval("", "log"), "fast=f;mid=m;slow=s;");
  EXPECT_EQ(script.events, 3);
  EXPECT_TRUE(script.errors.empty()) << script.errors.front();
}

TEST_F(TimerScript, HandlerSeesTheExpiringFieldsButNoPendingTimerAndMayReuseTheKey) {
  ASSERT_TRUE(Start(R"(
Dim log, rounds
log = "" : rounds = 0
Sub TarvoTimer_OnTimerExpired(Key, Data)
  Dim f, d, r
  d = "keep"
  r = Key & ":" & Data
  If TarvoTimer.GetTimerField(Key, " name", f) Then r = r & " field=" & f Else r = r & " nofield"
  r = r & " data=" & TarvoTimer.GetTimerData(Key, d) & "/" & d
  r = r & " set=" & TarvoTimer.SetTimerField(Key, "x", "1")
  r = r & " del=" & TarvoTimer.DeleteTimer(Key, d) & "/" & d
  rounds = rounds + 1
  If rounds = 1 Then
    r = r & " again=" & TarvoTimer.AddTimer(0, Key, "second")
    ' The expiring timer's fields still win over the new timer's.
    r = r & " after=" & TarvoTimer.GetTimerField(Key, "NAME", f) & "/" & f
  End If
  log = log & r & ";"
End Sub
ok = TarvoTimer.AddTimer(5, "T", "first") And TarvoTimer.SetTimerField("T", "Name", "kept")
)")) << script.errors.front();
  ASSERT_TRUE(ObjectScript::RunUntil([&] { return script.events == 2; }));
  EXPECT_EQ(script.Eval("", "log"),
            "T:first field=kept data=False/keep set=False del=False/keep again=True after=True/kept;"
            "T:second nofield data=False/keep set=False del=False/keep;");
  // Once the handler has returned the record is gone.
  EXPECT_EQ(script.Eval(R"(f = "none" : ok = TarvoTimer.GetTimerField("T", "NAME", f))", R"(ok & "|" & f)"),
            "False|none");
  EXPECT_EQ(timer->pendingCount(), 0u);
  EXPECT_TRUE(script.errors.empty()) << script.errors.front();
}

TEST_F(TimerScript, HostLettingGoDuringTheEventKeepsTheObjectUntilItReturns) {
  ASSERT_TRUE(Start(R"(
Sub TarvoTimer_OnTimerExpired(Key, Data)
  TarvoTimer.AddTimer 10, "next", "n"
End Sub
ok = TarvoTimer.AddTimer(5, "T", "first")
)")) << script.errors.front();
  TarvoTimer* raw = timer.get();
  timer = nullptr;  // only the script holds the object now
  std::size_t pendingAfterDrop = 99;
  unsigned refsAfterDrop = 99;
  script.afterEvent = [&] {
    if (!script.instance) return;
    script.instance.reset();  // the host ends the script inside the event call
    refsAfterDrop = raw->RefCount();
    pendingAfterDrop = raw->pendingCount();
  };
  ASSERT_TRUE(ObjectScript::RunUntil([&] { return script.events == 1; }));
  EXPECT_EQ(refsAfterDrop, 1u);  // its own, until the event call returns
  EXPECT_EQ(pendingAfterDrop, 1u);
  // The timer the handler started went with the object.
  ObjectScript::RunFor(60);
  EXPECT_EQ(script.events, 1);
  EXPECT_TRUE(script.errors.empty()) << script.errors.front();
}

TEST_F(TimerScript, ShutdownCancelsEveryTimerAndStartsNoMore) {
  ASSERT_TRUE(Start(kLogExpiries)) << script.errors.front();
  EXPECT_EQ(script.Eval(R"(ok = TarvoTimer.AddTimer(5, "a", "1") And TarvoTimer.AddTimer(10, "b", "2"))", "ok"),
            "True");
  timer->Shutdown();
  EXPECT_EQ(timer->pendingCount(), 0u);
  EXPECT_EQ(script.Eval(R"(ok = TarvoTimer.AddTimer(1, "c", "3"))", "ok"), "False");
  ObjectScript::RunFor(50);
  EXPECT_EQ(script.events, 0);
  EXPECT_EQ(script.Eval("", "log"), "");
}

}  // namespace
}  // namespace tarvo::scripting
