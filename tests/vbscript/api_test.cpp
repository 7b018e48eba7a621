// The embedding API: named objects, global members, events, errors,
// re-entrance, interruption and shared programs.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "vbscript/dispatch.h"
#include "vbscript/engine.h"
#include "vbscript/runtime/fso_object.h"

namespace tarvo::vbs {
namespace {

// A native object as a host would register: methods with and without
// results, a by-reference out argument, a property and a re-entrant call.
class HostObject : public Object {
 public:
  std::string_view TypeName() const override { return "HostObject"; }
  // Member names map to the ids 0 to 5 that Invoke switches on; the scripts below call these
  // members in mixed case.
  int FindMember(std::string_view name) const override {
    static const MemberTable t{{"Value", 0}, {"Add", 1},  {"Log", 2},
                               {"GetOut", 3}, {"Fire", 4}, {"Fail", 5}};
    return t.Find(name);
  }
  bool Invoke(int id, InvokeKind kind, std::span<Variant> args, Variant& result,
              ScriptError& err) override {
    switch (id) {
      case 0:
        if (kind == InvokeKind::PropertyLet) {
          // For a property assignment the assigned value comes last in args, so args.back() is
          // read.
          value = ToLong(args.back(), err);
          return !err;
        }
        result = Variant::Long(value);
        return true;
      case 1: {
        // Both conversions share err, so a failure in either one is seen after the second call.
        double a = ToDouble(args[0], err), b = ToDouble(args[1], err);
        result = Variant::Double(a + b);
        return !err;
      }
      case 2:
        log += ToString(args[0], err) + ";";
        return !err;
      case 3:
        // GetOut needs exactly its one by-reference slot; writing args[0] is how the 42 reaches
        // the caller's variable.
        if (args.size() != 1) {
          err = ScriptError::Make(450);
          return false;
        }
        args[0] = Variant::Long(42);
        // A true Bool reads back as -1 in the script, which the check on ok relies on.
        result = Variant::Bool(true);
        return true;
      case 4: {
        ErrorInfo e;
        // Each Fire sends the running count, so a handler's argument is how many times Fire has
        // run, not the handler's own n plus one.
        Variant a[1] = {Variant::Long(++fired)};
        // Fire re-enters the script through the back-pointer that Fixture sets; a handler's error
        // is copied into err so that it surfaces at the script's Host.Fire call.
        bool ok = instance->FireEvent("Host", "Again", a, &e);
        if (!ok) {
          err.number = e.number;
          err.description = e.description;
        }
        return ok;
      }
      case 5:
        err = ScriptError::Make(5);
        err.description = "host says no";
        return false;
    }
    // Any id outside the table ends in error 438.
    err = ScriptError::Make(438);
    return false;
  }
  int32_t value = 0;
  std::string log;
  int fired = 0;
  Instance* instance = nullptr;
};

// Compiles the source, makes one instance and registers a HostObject under the name Host;
// host->instance must be set before Fire can be called.
struct Fixture {
  explicit Fixture(std::string_view source) {
    ErrorInfo e;
    program = Compile(source, &e);
    EXPECT_TRUE(program) << e.Format();
    script = std::make_unique<Instance>(program);
    host = MakeObject<HostObject>();
    host->instance = script.get();
    script->AddNamedObject("Host", host);
  }
  std::shared_ptr<const Program> program;
  std::unique_ptr<Instance> script;
  Ref<HostObject> host;
};

TEST(VbsApi, NamedObjectMethodsPropertiesAndByRef) {
  Fixture f(R"(
    host.log "start"
    HOST.Value = 7
    x = Host.Add(2, 3) + Host.value
    Dim out : ok = Host.GetOut(out)
    Host.GetOut out2
    Host.GetOut (byValue)
  )");
  ErrorInfo e;
  ASSERT_TRUE(f.script->Run(&e)) << e.Format();
  EXPECT_EQ(f.host->log, "start;");
  EXPECT_EQ(f.host->value, 7);
  // Add returns a Double, so x is 2 + 3 + 7 = 12 as a double.
  EXPECT_EQ(f.script->GetGlobal("x")->RawDouble(), 12.0);
  EXPECT_EQ(f.script->GetGlobal("out")->RawInt(), 42);
  EXPECT_EQ(f.script->GetGlobal("out2")->RawInt(), 42);
  auto by_value = f.script->GetGlobal("byValue");  // parentheses: by value
  EXPECT_TRUE(!by_value || by_value->IsEmpty());
  EXPECT_EQ(f.script->GetGlobal("ok")->RawInt(), -1);
}

TEST(VbsApi, GlobalMembersAreCallableWithoutQualification) {
  ErrorInfo e;
  // The third Compile argument lists names the script may use unqualified; they resolve to the
  // object added with global_members, so Value never becomes a script variable.
  auto program = Compile("Sub Ev : Value = Value + 1 : End Sub\nValue = 5 : Ev : y = Add(Value, 1)", &e,
                         {"Value", "Add"});
  ASSERT_TRUE(program);
  Instance script(program);
  auto host = MakeObject<HostObject>();
  script.AddNamedObject("Scripter", host, /*global_members=*/true);
  ASSERT_TRUE(script.Run(&e)) << e.Format();
  // Value starts at 5, Ev raises it to 6, and y = Add(6, 1) = 7.
  EXPECT_EQ(host->value, 6);
  EXPECT_EQ(script.GetGlobal("y")->RawDouble(), 7.0);
  EXPECT_FALSE(script.GetGlobal("Value"));
}

TEST(VbsApi, EventsReachItemEventHandlersAndErrorsEndOnlyThatCall) {
  Fixture f(R"(
    Dim count
    Sub Host_OnMsg(name, ByRef tag)
      count = count + 1
      Host.Log name
      tag = tag * 2
      If name = "bad" Then x = 1 / 0
      Host.Log "after"
    End Sub
  )");
  ErrorInfo e;
  ASSERT_TRUE(f.script->Run(&e));
  Variant args[2] = {Variant::String("first"), Variant::Long(21)};
  // Object and event names match without regard to case, so the event reaches the handler named
  // Host_OnMsg.
  EXPECT_TRUE(f.script->FireEvent("host", "onmsg", args, &e));
  EXPECT_EQ(args[1].RawInt(), 42);  // by-reference event arguments come back
  EXPECT_TRUE(f.script->FireEvent("Host", "NoHandler", {}, &e));  // missing handler: no error
  Variant bad[2] = {Variant::String("bad"), Variant::Long(1)};
  EXPECT_FALSE(f.script->FireEvent("Host", "OnMsg", bad, &e));
  EXPECT_EQ(e.number, 11);
  EXPECT_EQ(e.line, 7);
  EXPECT_EQ(e.Format(), "Division by zero\nSrc: VBScript runtime error\nLine:7 Error:11 Scode:800a000b");
  Variant again[2] = {Variant::String("third"), Variant::Long(1)};
  // After the failed call the instance keeps working; the bad call logged its name but not
  // "after", and count still rose, giving 3 in all.
  EXPECT_TRUE(f.script->FireEvent("Host", "OnMsg", again, &e));
  EXPECT_EQ(f.host->log, "first;after;bad;third;after;");
  EXPECT_EQ(f.script->GetGlobal("count")->RawInt(), 3);
}

TEST(VbsApi, ExecuteHandlerRunsCommandTextAsScript) {
  // the script host appends this handler so that command texts run as code
  ErrorInfo e;
  // The handler runs each command text with Execute, and the text sees and changes the global n.
  auto program = Compile("Dim n : n = 1\nSub TarvoComm_OnExecute( Cmd ) \n Execute Cmd \n End Sub", &e);
  ASSERT_TRUE(program) << e.Format();
  Instance script(program);
  auto comm = MakeObject<HostObject>();
  script.AddNamedObject("TarvoComm", comm);
  ASSERT_TRUE(script.Run(&e));
  Variant cmd[1] = {Variant::String("TarvoComm.Log \"typed \" & n : n = n + 1")};
  ASSERT_TRUE(script.FireEvent("TarvoComm", "OnExecute", cmd, &e)) << e.Format();
  EXPECT_EQ(comm->log, "typed 1;");
  EXPECT_EQ(script.GetGlobal("n")->RawInt(), 2);
  Variant bad[1] = {Variant::String("TarvoComm.Log (")};
  // A command text that does not compile fails the event with error 1023.
  EXPECT_FALSE(script.FireEvent("TarvoComm", "OnExecute", bad, &e));
  EXPECT_EQ(e.number, 1023);
}

TEST(VbsApi, CompileAndNativeErrorsCarryNumberLineAndSource) {
  ErrorInfo e;
  EXPECT_FALSE(Compile("x = 1\nIf x Then\n  y = (2\nEnd If", &e));
  EXPECT_EQ(e.number, 1006);
  EXPECT_EQ(e.line, 3);
  EXPECT_EQ(e.source, "VBScript compilation error");

  Fixture f("Sub Go\n  Host.Fail\nEnd Sub\nSub Guarded\n On Error Resume Next\n Host.Fail\n n = Err.Number : d = Err.Description\nEnd Sub");
  ASSERT_TRUE(f.script->Run(&e));
  EXPECT_FALSE(f.script->Call("Go", {}, nullptr, &e));
  EXPECT_EQ(e.number, 5);
  EXPECT_EQ(e.description, "host says no");
  // A native error takes the object's TypeName as its source and the script line of the call as
  // its line.
  EXPECT_EQ(e.source, "HostObject");
  EXPECT_EQ(e.line, 2);
  // On Error Resume Next stops the same failure from ending Guarded.
  EXPECT_TRUE(f.script->Call("Guarded", {}, nullptr, &e));
  // Calling a procedure that does not exist fails with 35.
  EXPECT_FALSE(f.script->Call("Missing", {}, nullptr, &e));
  EXPECT_EQ(e.number, 35);
}

TEST(VbsApi, ReentrantEventsAndDepthLimit) {
  Fixture f(R"(
    Dim depth, maxDepth
    Sub Host_Again(n)
      depth = depth + 1
      If depth > maxDepth Then maxDepth = depth
      If n < 3 Then Host.Fire
      depth = depth - 1
    End Sub
    Function Forever(n) : Forever = Forever(n + 1) : End Function
  )");
  ErrorInfo e;
  ASSERT_TRUE(f.script->Run(&e));
  Variant a[1] = {Variant::Long(0)};
  // Fire passes its own count, so the events carry 0, 1, 2 and 3; the handler for 3 calls no
  // further, and four nested handlers give maxDepth 4.
  ASSERT_TRUE(f.script->FireEvent("Host", "Again", a, &e)) << e.Format();
  EXPECT_EQ(f.script->GetGlobal("maxDepth")->RawInt(), 4);
  Variant n[1] = {Variant::Long(0)};
  // Endless recursion is cut off with error 28 rather than running on.
  EXPECT_FALSE(f.script->Call("Forever", n, nullptr, &e));
  EXPECT_EQ(e.number, 28);
  EXPECT_EQ(e.description, "Out of stack space");
  // the instance still works afterwards
  EXPECT_TRUE(f.script->FireEvent("Host", "Again", a, &e));
}

TEST(VbsApi, InterruptAndStepLimitStopEndlessLoops) {
  Fixture f("Sub Spin\n Do : x = x + 1 : Loop\nEnd Sub\nSub Quick : y = 1 : End Sub");
  ErrorInfo e;
  ASSERT_TRUE(f.script->Run(&e));
  // Interrupt is called from another thread while Spin runs; it ends only that call, as the Quick
  // call after it shows.
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    f.script->Interrupt();
  });
  EXPECT_FALSE(f.script->Call("Spin", {}, nullptr, &e));
  stopper.join();
  EXPECT_EQ(e.description, "Script interrupted");
  EXPECT_TRUE(f.script->Call("Quick", {}, nullptr, &e));  // the next call runs again
  // With a step limit of 1000 the endless loop fails by itself, with no other thread involved.
  f.script->SetStepLimit(1000);
  EXPECT_FALSE(f.script->Call("Spin", {}, nullptr, &e));
  EXPECT_EQ(e.description, "Script step limit reached");
}

// A host whose own event loop is stuck behind an endless handler asks for
// polls from a watchdog; the hook runs on the script's thread and may
// interrupt it there.
TEST(VbsApi, PollHookRunsInsideEndlessLoopAndMayInterrupt) {
  Fixture f("Sub Spin\n Do : x = x + 1 : Loop\nEnd Sub\nSub Calls\n Do : Quick : Loop\nEnd Sub\nSub Quick : y = 1 : End Sub");
  ErrorInfo e;
  ASSERT_TRUE(f.script->Run(&e));
  // Spin loops without calls and Calls loops through a procedure call, so polling must happen in
  // both kinds of loop.
  for (const char* proc : {"Spin", "Calls"}) {
    int polls = 0;
    const std::thread::id scriptThread = std::this_thread::get_id();
    bool onScriptThread = true;
    f.script->SetPollHook([&] {
      // Each poll checks that it runs on the thread that made the Call.
      onScriptThread = onScriptThread && std::this_thread::get_id() == scriptThread;
      // The third poll interrupts, and polls must still be 3 afterwards, so no poll runs once the
      // call has ended.
      if (++polls == 3) f.script->Interrupt();
    });
    std::atomic<bool> done{false};
    std::thread watchdog([&] {
      while (!done.load()) {
        // The watchdog only asks for a poll every 5 ms; the hook itself runs later on the script's
        // thread.
        f.script->RequestPoll();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
    EXPECT_FALSE(f.script->Call(proc, {}, nullptr, &e)) << proc;
    done = true;
    watchdog.join();
    EXPECT_EQ(e.description, "Script interrupted") << proc;
    EXPECT_EQ(polls, 3) << proc;
    EXPECT_TRUE(onScriptThread);
  }
  // Clearing the hook with nullptr leaves the following calls working.
  f.script->SetPollHook(nullptr);
  EXPECT_TRUE(f.script->Call("Quick", {}, nullptr, &e));
}

TEST(VbsApi, OneProgramManyInstancesWithTheirOwnState) {
  ErrorInfo e;
  // s is declared after Bump, yet it is still a global that Bump appends to.
  auto program = Compile("Dim n\nSub Bump : n = n + 1 : s = s & \"x\" : End Sub\nDim s", &e);
  ASSERT_TRUE(program);
  std::vector<std::unique_ptr<Instance>> instances;
  for (int i = 0; i < 3; ++i) {
    instances.push_back(std::make_unique<Instance>(program));
    ASSERT_TRUE(instances.back()->Run(&e));
  }
  // Instance i runs Bump i + 1 times, so n and the length of s are i + 1 in each, untouched by the
  // other instances.
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k <= i; ++k) ASSERT_TRUE(instances[i]->Call("Bump", {}, nullptr, &e));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(instances[i]->GetGlobal("n")->RawInt(), i + 1);
    EXPECT_EQ(instances[i]->GetGlobal("s")->Str(), std::string(size_t(i + 1), 'x'));
  }
  // instances of one program on two threads at once
  auto work = [&](Instance* in) {
    ErrorInfo err;
    // Each thread drives its own instance of the shared program; only the totals below are
    // checked, not each call.
    for (int k = 0; k < 2000; ++k) in->Call("Bump", {}, nullptr, &err);
  };
  std::thread t1(work, instances[0].get()), t2(work, instances[1].get());
  t1.join();
  t2.join();
  // 2000 calls on top of the 1 and 2 Bump calls made earlier.
  EXPECT_EQ(instances[0]->GetGlobal("n")->RawInt(), 2001);
  EXPECT_EQ(instances[1]->GetGlobal("n")->RawInt(), 2002);
}

TEST(VbsApi, ExecuteGlobalAndEvalFromTheHost) {
  Fixture f("Dim base : base = 10");
  ErrorInfo e;
  ASSERT_TRUE(f.script->Run(&e));
  // ExecuteGlobal adds Plus to the running instance, and Plus sees base from the earlier run.
  ASSERT_TRUE(f.script->ExecuteGlobal("Function Plus(x) : Plus = base + x : End Function", &e));
  Variant r;
  // (10 + 5) * 2 = 30.
  ASSERT_TRUE(f.script->Eval("Plus(5) * 2", &r, &e)) << e.Format();
  EXPECT_EQ(r.RawInt(), 30);
  // Procedure lookup ignores case.
  EXPECT_TRUE(f.script->HasProcedure("PLUS"));
  EXPECT_FALSE(f.script->ExecuteGlobal("x = (", &e));
  // A syntax error in ExecuteGlobal text fails with 1023, as it does for Execute.
  EXPECT_EQ(e.number, 1023);
}

// A member table checks the use and the argument count before a handler
// runs, and finds names without regard to case.
class Counter : public TableObject<Counter> {
 public:
  std::string_view TypeName() const override { return "Counter"; }
  // Each row gives an id, a name, the argument counts allowed when reading and when assigning
  // (kNoAssignment forbids assigning), and the handler; kDefaultMember makes Value the member used
  // when the object itself is read, as in Thing + 10.
  static const DispatchTable<Counter>& Table() {
    static const DispatchTable<Counter> t{
        {kDefaultMember, "Value", Arity(0), Arity(1),
         [](Counter& self, Call& c) {
           if (!c.assigning()) return c.Return(Variant::Long(self.value));
           // c.Long(index, fallback) reads an argument as a Long and gives the fallback when that
           // argument is absent.
           self.value = c.Long(0, 0);
           return !c.err;
         }},
        {1, "Add", Arity(1, 2), kNoAssignment,
         [](Counter& self, Call& c) {
           // With one argument the factor falls back to 1, so Add 1 adds 1.
           self.value += c.Long(0, 0) * c.Long(1, 1);
           return !c.err;
         }},
        {7, "Total", Arity(0), kNoAssignment, [](Counter& self, Call& c) { return c.Return(Variant::Long(self.value)); }},
    };
    return t;
  }
  int32_t value = 0;
};

TEST(VbsApi, DispatchTablesCheckUseAndArgumentCount) {
  struct Case {
    const char* statement;
    int32_t error;  // 0: runs
  };
  // Wrong argument counts give 450, while assigning to Total or naming an unknown member gives
  // 438; Value(1) = 2 fails because assignment takes only the value.
  const Case cases[] = {
      {"c.add 2", 0},          {"c.ADD 2, 3", 0},     {"x = c.Total", 0},     {"c = 5", 0},
      {"c.Add", 450},          {"c.Add 1, 2, 3", 450}, {"c.Total = 1", 438},   {"x = c.Total(1)", 450},
      {"c.Missing", 438},      {"c.Value(1) = 2", 450},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.statement);
    ErrorInfo e;
    // Each case puts Set c = Thing in front of the statement, with Thing listed for Compile as a
    // name the script may use unqualified.
    auto program = Compile(std::string("Set c = Thing : ") + k.statement, &e, {"Thing"});
    ASSERT_TRUE(program) << e.Format();
    Instance script(program);
    auto counter = MakeObject<Counter>();
    script.AddNamedObject("Thing", counter);
    EXPECT_EQ(script.Run(&e), k.error == 0) << e.Format();
    if (k.error) {
      EXPECT_EQ(e.number, k.error);
    }
  }
  // The runs add up on one object.
  ErrorInfo e;
  auto program = Compile("Thing.Add 2, 3 : Thing.add 1 : Thing.Value = Thing + 10", &e, {"Thing"});
  ASSERT_TRUE(program);
  Instance script(program);
  auto counter = MakeObject<Counter>();
  script.AddNamedObject("Thing", counter);
  ASSERT_TRUE(script.Run(&e)) << e.Format();
  EXPECT_EQ(counter->value, 17);  // 2 * 3 + 1, then + 10
}

// The time and the random bits scripts see come from their host.
class FixedTimeHost : public Host {
 public:
  // The civil time fixes what Now, Date, Time and Timer return, and its 250 shows up as the .25 in
  // Timer; the UTC milliseconds are 0.
  FixedTimeHost() : clock_({2024, 3, 5, 13, 45, 30, 250, 64}, 0) {}
  const Clock& clock() const override { return clock_; }
  // A constant random value makes the temporary file name predictable.
  std::uint32_t Random() override { return 0xABCDE; }
  ObjectRef CreateObject(const std::string& progid) override {
    // Only the file system object is created; any other name gives an empty reference.
    if (!EqualsNoCase(progid, "Scripting.FileSystemObject")) return {};
    return MakeObject<rt::FileSystemObject>(this);
  }

 private:
  FixedClock clock_;
};

TEST(VbsApi, ClockAndRandomSourceComeFromTheHost) {
  FixedTimeHost host;
  ErrorInfo e;
  auto program = Compile(R"(
    n = CStr(Now) : d = CStr(Date) : t = CStr(Time) : s = Timer
    name = CreateObject("Scripting.FileSystemObject").GetTempName
  )", &e);
  ASSERT_TRUE(program) << e.Format();
  Instance script(program, &host);
  ASSERT_TRUE(script.Run(&e)) << e.Format();
  EXPECT_EQ(script.GetGlobal("n")->Str(), "3/5/2024 1:45:30 PM");
  EXPECT_EQ(script.GetGlobal("d")->Str(), "3/5/2024");
  EXPECT_EQ(script.GetGlobal("t")->Str(), "1:45:30 PM");
  // Timer is the number of seconds since midnight with a fraction: 49530.25.
  EXPECT_FLOAT_EQ(float(script.GetGlobal("s")->RawDouble()), 13 * 3600 + 45 * 60 + 30.25f);
  // GetTempName puts the host's random value, in hex, between rad and .tmp.
  EXPECT_EQ(script.GetGlobal("name")->Str(), "radABCDE.tmp");
}

}  // namespace
}  // namespace tarvo::vbs
