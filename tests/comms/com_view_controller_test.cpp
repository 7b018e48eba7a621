// The session window without a screen: what its controls show in each state
// of the session, the blinking status text, the tips, the "Send Symbolic
// Name" list over the registry, the online field groups and the send
// command's request.
#include "comms/com_view_controller.h"

#include <gtest/gtest.h>

#include <functional>

#include "comms/session_fakes.h"
#include "comms/session_registry.h"
#include "model/notifier.h"
#include "rules/rules_fixture.h"

namespace tarvo {
namespace {

using testing::FakeLogon;
using testing::FakePrompt;
using testing::FakeSessionHost;

// Appends v as two bytes, high byte first, keeping only its low 16 bits; for example 0x0A0B gives
// 0x0A and then 0x0B.
void Put16(std::string& out, unsigned v) {
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
  out.push_back(static_cast<char>(v & 0xFF));
}

// Cuts s to at most n characters and then pads it with pad, so the result is always exactly n
// long; for example "TESTUSER" with n 16 gets eight pad characters.
std::string Padded(std::string_view s, std::size_t n, char pad) {
  std::string out(s.substr(0, n));
  out.resize(n, pad);
  return out;
}

// Builds the station's "GV" message: the two letters, three 16-bit big-endian numbers and the user
// name in a 16-byte NUL-padded field, which makes 2 + 6 + 16 = 24 bytes.
std::string Gv() {
  std::string m = "GV";
  Put16(m, 3);
  Put16(m, 10);
  Put16(m, 0);
  return m + Padded("TESTUSER", 16, '\0');
}

// Builds a "CR" message: a zero word, the name space-padded to 16 bytes, the network "NET1" and
// two more 16-bit numbers. The name and "NET1" are what the controller later shows as simulator
// name and logical network.
std::string Cr(std::string_view name) {
  std::string m = "CR";
  Put16(m, 0);
  m += Padded(name, 16, ' ') + "NET1";
  Put16(m, 3);
  Put16(m, 10);
  return m;
}

// One session with its window's controller.
struct View {
  // The document is filled from the rules fixture before the core is built, so the core and
  // controller see its PPD name and destination from the start. A null registry leaves the session
  // unregistered, and withLogon false gives it no logon server.
  explicit View(SessionRegistry* registry = nullptr, bool withLogon = true, std::string ppd = "$TV1") {
    testing::FillRulesDoc(doc);
    doc.SetPpdName(std::move(ppd));
    doc.SetDestSymProcess("HOST");
    SessionServices services;
    services.notifier = &notifier;
    services.logon = withLogon ? &logon : nullptr;
    services.prompt = &prompt;
    services.registry = registry;
    SessionSetup setup;
    setup.documentTitle = "doc.tarvo";
    setup.machine = {"127.0.0.1", 7000, 7001};
    core = std::make_unique<SessionCore>(doc, host, services, setup);
    controller = std::make_unique<ComViewController>(*core, registry);
  }
  // Drives a router connection by hand: Connect, the station's socket coming up, then GV and CR in
  // that order, after which the core must report connected.
  void ConnectRouter(std::string_view name) {
    ASSERT_TRUE(core->Connect().ok());
    core->StationConnected();
    core->StationMessage(Gv());
    core->StationMessage(Cr(name));
    ASSERT_TRUE(core->connected());
  }

  // Declared before core and controller, so these members are built first and destroyed last; the
  // core holds references to them.
  CTarvoDoc doc;
  RecordingNotifier notifier;
  FakeLogon logon;
  FakePrompt prompt;
  FakeSessionHost host;
  std::unique_ptr<SessionCore> core;
  std::unique_ptr<ComViewController> controller;
};

TEST(ComViewController, ControlsFollowTheSessionState) {
  struct Case {
    const char* what;
    std::function<void(View&)> steps;
    ComViewState expected;
  };
  // Starts from the disconnected defaults that every case shares and lets each case override only
  // the fields that differ.
  const auto state = [](std::function<void(ComViewState&)> set) {
    ComViewState s;
    s.title = "doc.tarvo:Communicate";
    s.nameLabel = "PPD Name";
    s.nameField = "$TV1";
    s.destination = "HOST";
    set(s);
    return s;
  };
  // Each case runs on a fresh View, so nothing one case does carries over into the next.
  const Case cases[] = {
      {"disconnected, through the router", [](View&) {}, state([](ComViewState&) {})},
      {"disconnected, direct: the name is the station's",
       [](View& v) { v.controller->SetOption(ComViewControl::ConnectToXpnet, true); },
       state([](ComViewState& s) {
         // In direct mode only the label changes; the field still shows the document's "$TV1".
         s.nameLabel = "Station Name";
         s.options.connectToXpnet = true;
       })},
      {"through the router, waiting for the handshake: the window waits disabled",
       [](View& v) {
         // GV and CR are never fed, so the session stays mid-handshake and the whole window is
         // disabled.
         ASSERT_TRUE(v.core->Connect().ok());
         v.core->StationConnected();
       },
       state([](ComViewState& s) {
         s.windowEnabled = false;
         s.connectShown = false;
         s.disconnectShown = true;
         s.setupEnabled = false;
       })},
      {"connected through the router", [](View& v) { v.ConnectRouter("$SIM1"); },
       state([](ComViewState& s) {
         // The title and simulator name come from the name in the CR message; messages are enabled
         // in this case only.
         s.title = "doc.tarvo:Connected to : $SIM1";
         s.simulatorName = "$SIM1";
         s.logicalNetwork = "NET1";
         s.connectShown = false;
         s.disconnectShown = true;
         s.messagesEnabled = true;
         s.setupEnabled = false;
       })},
      {"server role: the status blinks while it waits",
       [](View& v) {
         // Source 1 with clientServer 0 puts the direct session in the listening role on
         // listenPort, which the status text then names.
         CommsSettings listen;
         listen.ipSettingSource = 1;
         listen.clientServer = 0;
         listen.listenPort = 4100;
         v.doc.SetComms(listen);
         v.controller->SetOption(ComViewControl::ConnectToXpnet, true);
         ASSERT_TRUE(v.core->Connect().ok());
       },
       state([](ComViewState& s) {
         s.nameLabel = "Station Name";
         s.options.connectToXpnet = true;
         s.connectShown = false;
         s.disconnectShown = true;
         s.setupEnabled = false;
         s.statusText = "Waiting for connection using port 4100";
         s.statusBlinking = true;
       })},
      {"disconnected again: everything back, trace cleared",
       [](View& v) {
         // Trace is switched on while connected, yet the expected state has it off after
         // Disconnect; the name and network from the last CR stay shown.
         v.ConnectRouter("$SIM1");
         v.controller->SetOption(ComViewControl::EnableTrace, true);
         v.core->Disconnect();
       },
       state([](ComViewState& s) {
         s.logicalNetwork = "NET1";
         s.simulatorName = "$SIM1";
       })},
  };
  // The case text is streamed into the failure so a mismatch names its case.
  for (const Case& c : cases) {
    View view;
    c.steps(view);
    EXPECT_EQ(view.controller->State(), c.expected) << c.what;
  }
}

TEST(ComViewController, BlinkingStatusIsHiddenEveryOtherTick) {
  View v;
  CommsSettings listen;
  listen.ipSettingSource = 1;
  listen.clientServer = 0;
  // No listenPort is set here, and the status text then names port 40000.
  v.doc.SetComms(listen);
  v.controller->SetOption(ComViewControl::ConnectToXpnet, true);
  ASSERT_TRUE(v.core->Connect().ok());
  const std::string waiting = "Waiting for connection using port 40000";
  EXPECT_EQ(v.controller->ShownStatusText(), waiting);
  // Each tick flips the text between shown and hidden: the first tick hides it, the second shows
  // it again, and the third leaves it hidden before the peer arrives.
  v.controller->BlinkTick();
  EXPECT_EQ(v.controller->ShownStatusText(), "");
  v.controller->BlinkTick();
  EXPECT_EQ(v.controller->ShownStatusText(), waiting);
  v.controller->BlinkTick();
  // The peer arrives: the text is cleared and no longer blinks.
  v.core->StationConnected();
  EXPECT_FALSE(v.controller->State().statusBlinking);
  // With no CR in a direct session, the title uses the document's own PPD name.
  v.controller->ResetBlink();
  EXPECT_EQ(v.controller->ShownStatusText(), "");
  EXPECT_EQ(v.controller->State().title, "doc.tarvo:Connected to : $TV1");
}

TEST(ComViewController, TipsAreTheUsersOwnTexts) {
  // Texts are compared exactly, trailing spaces and spelling included; ConnectToXpnet has an empty
  // tip.
  const std::pair<ComViewControl, std::string_view> tips[] = {
      {ComViewControl::QueueMessages, "Messages will be Queued, so the user can modify them manually"},
      {ComViewControl::NameField, "The satellite server PPD name "},
      {ComViewControl::EnableTrace, "Display an internal trace for the recieved and sent messages."},
      {ComViewControl::OnlineGroups, "List of all available online field groups under the above Category "},
      {ComViewControl::MinimizeOnSend, "Minimize Tarvo after sending the next message, useful during using INSPECT "},
      {ComViewControl::ConnectToXpnet, ""},
  };
  // The control is printed as an int so a failing row names its control.
  for (const auto& [control, text] : tips) EXPECT_EQ(ComViewTip(control), text) << static_cast<int>(control);
}

TEST(ComViewController, SendThroughListsConnectedSessionsAndFallsBackToItself) {
  SessionRegistry registry;
  View a(&registry, true, "$A");
  View b(&registry, true, "$B");
  View c(&registry, true, "$C");
  // A runs direct, where the station socket coming up is enough to connect, with no GV or CR.
  a.controller->SetOption(ComViewControl::ConnectToXpnet, true);
  ASSERT_TRUE(a.core->Connect().ok());
  a.core->StationConnected();
  ASSERT_TRUE(a.core->connected());
  // Only sessions that are connected carry messages; C is not.
  b.ConnectRouter("$SIMB");
  // Only connected sessions are listed, in registry order. A direct session is labelled with its
  // PPD name ("$A"), a router one with its simulator name ("$SIMB").
  EXPECT_EQ(a.controller->SendThroughItems(),
            (std::vector<SendThroughItem>{{a.core->registryIndex(), "$A"}, {b.core->registryIndex(), "$SIMB"}}));
  // C is not connected, yet its own list still starts with itself.
  EXPECT_EQ(c.controller->SendThroughItems().front(), (SendThroughItem{c.core->registryIndex(), "$C"}));
  EXPECT_EQ(a.controller->SendThroughRow(), 0);

  // Row 1 maps to B's registry index, and the row is reported back as 1.
  a.controller->ChooseSendThrough(1);
  EXPECT_EQ(a.core->sendThrough(), b.core->registryIndex());
  EXPECT_EQ(a.controller->SendThroughRow(), 1);
  // Nothing chosen while connected: the session sends through itself again.
  a.controller->ChooseSendThrough(-1);
  // Choosing -1 while connected falls back to the session's own index and posts exactly one
  // kInvalidSelection message.
  EXPECT_EQ(a.core->sendThrough(), a.core->registryIndex());
  ASSERT_EQ(a.notifier.messages.size(), 1u);
  EXPECT_EQ(a.notifier.messages.front(), SessionTexts::kInvalidSelection);
  // A session that went away leaves the list.
  b.core.reset();
  // Destroying B's core removes it from the registry, so only A is left in the list.
  EXPECT_EQ(a.controller->SendThroughItems().size(), 1u);
}

TEST(ComViewController, OnlineGroupsByCategoryToggleAndReset) {
  View v;
  // A-AMT is added after B-AMT but listed first, and AMOUNTS appears once in Categories.
  // DocumentChanged is what makes the controller see the new groups.
  v.doc.AddFieldGroup({"B-AMT", "AMOUNTS", true, false, {}});
  v.doc.AddFieldGroup({"A-AMT", "AMOUNTS", true, false, {}});
  v.doc.AddFieldGroup({"C-RESP", "RESP", true, false, {}});
  v.core->DocumentChanged();
  EXPECT_EQ(v.controller->Categories(), (std::vector<std::string>{"AMOUNTS", "RESP"}));
  v.controller->SetCategory("AMOUNTS");
  // At most one group per category is selected: toggling A-AMT afterwards deselects B-AMT.
  v.controller->ToggleOnlineGroup("B-AMT");
  EXPECT_EQ(v.controller->OnlineGroups(), (std::vector<OnlineGroupItem>{{"A-AMT", false}, {"B-AMT", true}}));
  // Another of the category replaces it.
  v.controller->ToggleOnlineGroup("A-AMT");
  EXPECT_EQ(v.controller->OnlineGroups(), (std::vector<OnlineGroupItem>{{"A-AMT", true}, {"B-AMT", false}}));
  v.controller->SetCategory("RESP");
  v.controller->ToggleOnlineGroup("C-RESP");
  // ResetAll clears the selections of every category, RESP included, not only the current one.
  v.controller->ResetAll();
  EXPECT_TRUE(v.core->fieldGroups().SelectedGroups().empty());
  // An unknown category gives an empty list.
  v.controller->SetCategory("NONE");
  EXPECT_TRUE(v.controller->OnlineGroups().empty());
}

TEST(ComViewController, TheModeIsFixedWhileAConnectionExists) {
  View v;
  v.ConnectRouter("$SIM1");
  // The connection mode (router or direct, station simulation) stays fixed while connected;
  // MinimizeOnSend is still accepted.
  v.controller->SetOption(ComViewControl::ConnectToXpnet, true);
  v.controller->SetOption(ComViewControl::SimulateStation, true);
  v.controller->SetOption(ComViewControl::MinimizeOnSend, true);
  EXPECT_FALSE(v.core->options().connectToXpnet);
  EXPECT_FALSE(v.core->options().simulateStation);
  EXPECT_TRUE(v.core->options().minimizeOnSend);
}

TEST(ComViewController, SendRequestNeedsAMessageOfTheDocument) {
  View v;
  EXPECT_EQ(v.controller->MessageNames(), (std::vector<std::string>{"REQ", "RSP"}));
  // Both an empty name and a name the document lacks fail with kNoMessageChosen.
  for (std::string_view name : {"", "NOPE"})
    EXPECT_EQ(v.controller->SendRequestFor(name).text(), ComViewTexts::kNoMessageChosen) << name;
  // A valid name gives a request that is not a reply, with usingTag -1.
  auto r = v.controller->SendRequestFor("REQ");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->messageName, "REQ");
  EXPECT_FALSE(r->isReply);
  EXPECT_EQ(r->usingTag, -1);
}

TEST(ComViewController, WithoutALogonServerTheRouterConnectionSaysSo) {
  View v(nullptr, /*withLogon=*/false);
  // A router Connect with no logon server fails at once. It notifies once with the same text,
  // opens nothing on the host and leaves the session disconnected.
  const Status connected = v.core->Connect();
  EXPECT_EQ(connected.text(), "The logon server is unavailable, logon failed.");
  ASSERT_EQ(v.notifier.messages.size(), 1u);
  EXPECT_EQ(v.notifier.messages.front(), "The logon server is unavailable, logon failed.");
  EXPECT_TRUE(v.host.opened.empty());
  EXPECT_EQ(v.core->state(), SessionState::Disconnected);
}

}  // namespace
}  // namespace tarvo
