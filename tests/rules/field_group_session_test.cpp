/*
 * Tests the field-group session, which applies a group's entries to an outgoing reply and captures
 * values from an incoming request into the group's working copy. Each test fills a rules document
 * through Fixture, adds field groups and rebuilds the session before capturing or applying. The
 * tests then compare the built bytes with an Rsp whose parts are changed only where the actions
 * should change them, and compare the last error text the message reports.
 */
#include "rules/field_group_session.h"

#include <gtest/gtest.h>

#include "rules/rules_fixture.h"

namespace tarvo {
namespace {

using testing::Build;
using testing::FillRulesDoc;

// Shorthand for a group entry; actions that take no operand (exclude, include, capture) leave the
// value empty.
FieldGroupEntry E(std::string field, FieldGroupAction action, std::string value = "") {
  return FieldGroupEntry{std::move(field), action, std::move(value)};
}

// The reply message's bytes from its parts (defaults unless given).
struct Rsp {
  // C0 is 1100 0000, so bits 1 and 2 are set: the secondary bitmap and STAN follow.
  std::string bitmap = "C000000000000000";
  // The secondary bitmap covers bits 65 to 128; 04 is the sixth bit of its first byte, so 64 + 6 =
  // bit 70, the net field, is present.
  std::string sec = "0400000000000000";
  std::string stan = "000001";
  std::string amount = "000000000100";
  std::string notes = "NN";
  std::string resp = "00";
  std::string net = "301";
  std::string buffer = "& 0000100012";
  // Parts are joined in field order after the 0110 type, so a part cleared to empty stands for an
  // absent field.
  std::string Bytes() const { return "0110" + bitmap + sec + stan + amount + notes + resp + net + buffer; }
};

// Members are built in declaration order, so session is constructed after doc and vars exist; each
// case uses a fresh Fixture so groups and variables never leak between cases.
struct Fixture {
  Fixture() {
    FillRulesDoc(doc);
  }
  // Builds RSP with `group` as its replace group.
  std::unique_ptr<MessageInstance> BuildRsp(const std::vector<FieldGroupEntry>& entries) {
    FieldGroup g{"G", "", false, false, entries};
    // Drops any earlier G so that the add below stores these entries.
    doc.DeleteFieldGroup("G");
    doc.AddFieldGroup(g);
    // RSP is copied, pointed at G as its only outgoing group and stored back, so building RSP runs
    // exactly these entries.
    MessageDef rsp = *doc.FindMessage("RSP");
    rsp.outgoingFieldGroups = {"G"};
    doc.UpdateMessage(rsp);
    // The session is rebuilt so it picks up the new G before the build uses it.
    session.Rebuild();
    auto m = testing::NewMessage(doc);
    BuildRequest r;
    r.messageName = "RSP";
    r.fieldGroups = &session;
    // EXPECT rather than ASSERT, so the message is still returned and the caller can check its
    // bytes and errors.
    EXPECT_TRUE(BuildMessage(*m, r));
    return m;
  }
  CTarvoDoc doc;
  VariableStore vars;
  FieldGroupSession session{doc, vars};
};

// 4 letters + 16 spaces + 4 digits = 24 bytes, the length 00024 written in the Q1 token header.
const std::string kQ1 = "QQQQ" + std::string(16, ' ') + "0001";

struct ActionCase {
  const char* label;
  std::vector<FieldGroupEntry> entries;
  Rsp expected;
  std::string error;  // last error reported, if any
};

// Bit numbers run from 1 to 192; bit 66 is the second bit of the secondary bitmap, so 04 becomes
// 44, and 130 needs a tertiary bitmap RSP does not have. Adding Q1 raises the token count from
// 00001 to 00002 and the length from 12 to 46: 12 + 10 for the header "! Q100024 " + 24 for kQ1.
TEST(FieldGroupApply, ActionsAgainstExpectedBytes) {
  // Starts from the default reply and lets each case change only the parts its actions touch.
  auto with = [](auto f) {
    Rsp r;
    f(r);
    return r;
  };
  const std::vector<ActionCase> cases = {
      {"replace", {E("AMOUNT", FieldGroupAction::REPLACE, "000000000999")},
       with([](Rsp& r) { r.amount = "000000000999"; }), ""},
      {"replace then default",
       {E("RESP-CODE", FieldGroupAction::REPLACE, "05"), E("RESP-CODE", FieldGroupAction::REPLACEWITHDEFAULT)},
       Rsp{}, ""},
      {"exclude a repetition", {E("NOTE[1]", FieldGroupAction::EXCLUDEFIELD)}, with([](Rsp& r) { r.notes = "N"; }), ""},
      {"exclude then include",
       {E("NOTE[1]", FieldGroupAction::EXCLUDEFIELD), E("NOTE[1]", FieldGroupAction::INCLUDEFIELD)}, Rsp{}, ""},
      {"bit off", {E("BITMAP", FieldGroupAction::TURNBITOFF, "2")},
       with([](Rsp& r) {
         // Bit 2 cleared turns C0 into 80, so STAN drops out of the bytes.
         r.bitmap = "8000000000000000";
         r.stan.clear();
       }),
       ""},
      {"secondary bit off", {E("SEC-BITMAP", FieldGroupAction::TURNBITOFF, "70")},
       with([](Rsp& r) {
         // Clearing bit 70 empties the secondary bitmap and removes the net field.
         r.sec = "0000000000000000";
         r.net.clear();
       }),
       ""},
      {"secondary bit on", {E("SEC-BITMAP", FieldGroupAction::TURNBITON, "66")},
       with([](Rsp& r) { r.sec = "4400000000000000"; }), ""},
      {"bit 0", {E("BITMAP", FieldGroupAction::TURNBITON, "0")}, Rsp{}, "Error: Invalid Bit Number 0"},
      {"bit 193", {E("BITMAP", FieldGroupAction::TURNBITON, "193")}, Rsp{}, "Error: Invalid Bit Number 193"},
      {"bit not a number", {E("BITMAP", FieldGroupAction::TURNBITOFF, "x")}, Rsp{}, "Error: Invalid Bit Number x"},
      {"tertiary bit without a tertiary bitmap", {E("BITMAP", FieldGroupAction::TURNBITON, "130")}, Rsp{},
       "Error: Invalid Bit Number 130"},
      {"add token", {E("TOKEN-DATA", FieldGroupAction::ADDTOKEN, "Q1")},
       with([&](Rsp& r) { r.buffer = "& 0000200046! Q100024 " + kQ1; }), ""},
      {"add then remove token",
       {E("TOKEN-DATA", FieldGroupAction::ADDTOKEN, "Q1"), E("TOKEN-DATA", FieldGroupAction::REMOVETOKEN, "Q1")},
       Rsp{}, ""},
      {"add token to a plain field", {E("STAN", FieldGroupAction::ADDTOKEN, "Q1")}, Rsp{},
       "Error: Field STAN must be a Token Buffer"},
      {"add undefined token", {E("TOKEN-DATA", FieldGroupAction::ADDTOKEN, "Z9")}, Rsp{},
       "Error: Unable to find Token Z9"},
      {"restore", {E("STAN", FieldGroupAction::RESTOREFROMVAR, "SAVED")}, with([](Rsp& r) { r.stan = "123456"; }),
       ""},
      {"restore a variable never saved", {E("STAN", FieldGroupAction::RESTOREFROMVAR, "NEVER")}, Rsp{}, ""},
      {"missing field is skipped", {E("NOPE", FieldGroupAction::REPLACE, "1")}, Rsp{}, ""},
      {"uncaptured capture does nothing", {E("STAN", FieldGroupAction::CAPTUREANDREPLACE)}, Rsp{}, ""},
      {"save does nothing on apply", {E("STAN", FieldGroupAction::SAVETOVAR, "X")}, Rsp{}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Fixture fx;
    // SAVED is set before the build so the RESTOREFROMVAR case has a value to put into STAN.
    fx.vars.Set("SAVED", "123456");
    auto m = fx.BuildRsp(c.entries);
    EXPECT_EQ(m->Bytes(), c.expected.Bytes());
    // Only the last error is compared, and an empty list counts as no error.
    const std::string last = m->errors().empty() ? std::string() : m->errors().back();
    EXPECT_EQ(last, c.error);
  }
}

// Builds REQ with tokens Q1 and R3 and gives each of the three Q1-SEQ fields a different value, so
// a capture can be checked to put each value back in its own token and repetition.
std::unique_ptr<MessageInstance> RequestWithTokens(CTarvoDoc& doc) {
  auto req = Build(doc, "REQ");
  FieldInstance* buffer = req->FindFieldInstance("TOKEN-DATA");
  EXPECT_TRUE(AddToken(*buffer, "Q1"));
  EXPECT_TRUE(AddToken(*buffer, "R3"));
  // Q1-SEQ exists three times: once in Q1 and twice (repeated) in R3.
  auto set = [&](std::string_view id, int index, std::string_view text) {
    FieldInstance* g = FindTokenGroup(*buffer, id);
    // Both name and index are matched because R3 holds Q1-SEQ twice.
    for (const auto& f : g->embedded->fields())
      if (f->name == "Q1-SEQ" && f->index == index) {
        EXPECT_EQ(req->SetValue(f.get(), text, false).text(), "");
      }
  };
  set("Q1", 0, "0007");
  set("R3", 0, "0008");
  set("R3", 1, "0009");
  EXPECT_EQ(req->SetValue("STAN", "424242", false).text(), "");
  // Brings the request's derived parts up to date before the session captures from it.
  EXPECT_TRUE(req->Recompute().ok());
  return req;
}

TEST(FieldGroupCapture, TokensAndRepeatedInnerFieldsComeBackToTheirPlaces) {
  Fixture fx;
  fx.doc.AddFieldGroup({"CARRY", "", false, false,
                        {E("STAN", FieldGroupAction::CAPTUREANDREPLACE),
                         E("TOKEN-DATA", FieldGroupAction::CAPTUREANDREPLACE),
                         E("SEC-BITMAP", FieldGroupAction::CAPTUREREPLACEBIT, "70"),
                         E("AMOUNT", FieldGroupAction::SAVETOVAR, "AMT")}});
  fx.session.Rebuild();
  auto req = RequestWithTokens(fx.doc);
  // Capturing fills the working copy of CARRY, not the document's definition.
  ASSERT_TRUE(fx.session.Capture("CARRY", *req));
  const WorkingGroup* g = fx.session.Find("CARRY");
  // A captured plain field keeps its text as the entry's replacement value.
  EXPECT_EQ(g->entries[0].entry.value, "424242");
  // Token ids come back in their order in the buffer.
  EXPECT_EQ(g->entries[1].capturedTokenIds, (std::vector<std::string>{"Q1", "R3"}));
  EXPECT_TRUE(g->entries[2].capturedBit);
  // SAVETOVAR writes at capture time; the apply case above shows it does nothing on apply.
  EXPECT_EQ(*fx.vars.Find("AMT"), "000000000100");

  // Apply CARRY to a fresh reply.
  auto m = testing::NewMessage(fx.doc);
  // No session is given here, so the build applies no groups and Apply below is the only source of
  // the changes.
  BuildRequest r;
  r.messageName = "RSP";
  ASSERT_TRUE(BuildMessage(*m, r));
  fx.session.Apply("CARRY", *m);
  // Recompute runs after Apply so the buffer's count and length match the tokens put back.
  EXPECT_TRUE(m->Recompute().ok());
  Rsp expected;
  expected.stan = "424242";
  // Length 64 = 12 + 34 for Q1 (header 10 + 24) + 18 for R3 (header 10 + two 4-digit repetitions);
  // the count is 3.
  expected.buffer = "& 0000300064! Q100024 QQQQ" + std::string(16, ' ') + "0007! R300008 00080009";
  EXPECT_EQ(m->Bytes(), expected.Bytes());
}

TEST(FieldGroupCapture, AMissingFieldClearsTheCapture) {
  Fixture fx;
  fx.doc.AddFieldGroup({"CARRY", "", false, false, {E("STAN", FieldGroupAction::CAPTUREANDREPLACE)}});
  fx.session.Rebuild();
  auto first = Build(fx.doc, "REQ");
  ASSERT_EQ(first->SetValue("STAN", "111111").text(), "");
  fx.session.Capture("CARRY", *first);
  EXPECT_TRUE(fx.session.Find("CARRY")->entries[0].captured);
  auto second = Build(fx.doc, "REQ");
  // Clearing bit 2 leaves the second request with no STAN to capture.
  ASSERT_EQ(second->SetBit(2, false).text(), "");  // no STAN
  fx.session.Capture("CARRY", *second);
  EXPECT_FALSE(fx.session.Find("CARRY")->entries[0].captured);

  // Unknown groups and token actions are reported, the rest goes on.
  EXPECT_FALSE(fx.session.Capture("NONE", *second));
  EXPECT_EQ(second->errors().back(), "Error: Unable to Find Field Group NONE");
  fx.doc.AddFieldGroup({"ODD", "", false, false,
                        {E("TOKEN-DATA", FieldGroupAction::ADDTOKEN, "Q1"),
                         E("BITMAP", FieldGroupAction::CAPTUREREPLACEBIT, "999")}});
  fx.session.Rebuild();
  fx.session.Capture("ODD", *second);
  const auto& errors = second->errors();
  ASSERT_GE(errors.size(), 2u);
  // ADDTOKEN is not a capture action, so it only warns and the next entry still runs and reports
  // its bad bit.
  EXPECT_EQ(errors[errors.size() - 2], "Warning: Invalid Action in Field Group ODD");
  EXPECT_EQ(errors.back(), "Error: Invalid Bit Number 999");
}

TEST(FieldGroupCapture, BitsAreReadFromTheirOwnBitmap) {
  // The text is read as the secondary bitmap, where bit 70 is the sixth bit of the first byte.
  EXPECT_TRUE(BitFromBitmapText("0400000000000000", 70));   // secondary text, bit 70
  EXPECT_FALSE(BitFromBitmapText("0400000000000000", 69));
  // The tertiary bitmap starts at bit 129, so 40, its second bit, is bit 130.
  EXPECT_TRUE(BitFromBitmapText("4000000000000000", 130));  // tertiary text, bit 130
  EXPECT_TRUE(BitFromBitmapText("8000000000000000", 1));
  // Bit 16 is the last bit of the fourth digit, "1", but reading stopped at X.
  EXPECT_FALSE(BitFromBitmapText("80X1", 16));  // reading stops at the first non-digit
  // Valid bit numbers are 1 to 192.
  EXPECT_FALSE(ParseBitNumber("0"));
  EXPECT_FALSE(ParseBitNumber("193"));
  EXPECT_EQ(*ParseBitNumber("192"), 192);
}

TEST(FieldGroupSession, OnlineGroupsSelectByCategoryAndApplyByName) {
  Fixture fx;
  // Both are online in AMOUNTS; only A-AMT has the last flag set, and the toggles below show it
  // joining a selection without clearing the others.
  fx.doc.AddFieldGroup({"B-AMT", "AMOUNTS", true, false, {E("AMOUNT", FieldGroupAction::REPLACE, "000000000222")}});
  fx.doc.AddFieldGroup({"A-AMT", "AMOUNTS", true, true, {E("AMOUNT", FieldGroupAction::REPLACE, "000000000111")}});
  fx.doc.AddFieldGroup({"C-RESP", "", true, false, {E("RESP-CODE", FieldGroupAction::REPLACE, "05")}});
  fx.doc.AddFieldGroup({"OFFLINE", "AMOUNTS", false, false, {}});
  fx.session.Rebuild();
  EXPECT_EQ(fx.session.Categories(), (std::vector<std::string>{"", "AMOUNTS"}));
  // Only online groups are listed, sorted by name, so OFFLINE is left out.
  EXPECT_EQ(fx.session.OnlineGroups("AMOUNTS"), (std::vector<std::string>{"A-AMT", "B-AMT"}));

  EXPECT_TRUE(fx.session.SelectOnlineGroup("A-AMT"));
  // Selecting a group in a category clears the other selected groups of that category.
  EXPECT_TRUE(fx.session.SelectOnlineGroup("B-AMT"));  // deselects A-AMT
  EXPECT_EQ(fx.session.SelectedGroups(), (std::vector<std::string>{"B-AMT"}));
  EXPECT_FALSE(fx.session.SelectOnlineGroup("NONE"));
  EXPECT_EQ(fx.session.SelectedGroups(), (std::vector<std::string>{"B-AMT"}));
  // A group that is not online is not selected, but its category is cleared.
  EXPECT_FALSE(fx.session.SelectOnlineGroup("OFFLINE"));
  EXPECT_TRUE(fx.session.SelectedGroups().empty());
  EXPECT_TRUE(fx.session.SelectOnlineGroup("B-AMT"));

  fx.session.ToggleOnlineGroup("A-AMT");  // do-not-reset-others keeps B-AMT
  fx.session.ToggleOnlineGroup("C-RESP");
  EXPECT_EQ(fx.session.SelectedGroups(), (std::vector<std::string>{"A-AMT", "B-AMT", "C-RESP"}));
  fx.session.ToggleOnlineGroup("B-AMT");  // toggled off
  // Turning B-AMT on clears A-AMT, while C-RESP in another category stays.
  fx.session.ToggleOnlineGroup("B-AMT");  // on again, resets A-AMT
  EXPECT_EQ(fx.session.SelectedGroups(), (std::vector<std::string>{"B-AMT", "C-RESP"}));

  // Selections survive a rebuild; captured values do not.
  fx.session.ToggleOnlineGroup("A-AMT");
  fx.session.Rebuild();
  EXPECT_TRUE(fx.session.IsSelected("A-AMT"));

  // Two selected groups writing the same field: applied by name, B last.
  auto m = testing::NewMessage(fx.doc);
  const auto selected = fx.session.SelectedGroups();
  BuildRequest r;
  r.messageName = "RSP";
  r.fieldGroups = &fx.session;
  r.selectedGroups = selected;
  // Selected groups are applied in name order, so B-AMT runs after A-AMT and its 222 is the amount
  // that stays.
  ASSERT_TRUE(BuildMessage(*m, r));
  Rsp expected;
  expected.amount = "000000000222";
  expected.resp = "05";
  EXPECT_EQ(m->Bytes(), expected.Bytes());

  fx.session.ResetAll();
  EXPECT_TRUE(fx.session.SelectedGroups().empty());
  // C-RESP made offline leaves the empty category with no online groups once rebuilt.
  fx.doc.UpdateFieldGroup({"C-RESP", "", false, false, {}});
  fx.session.Rebuild();
  EXPECT_EQ(fx.session.OnlineGroups(""), std::vector<std::string>{});
}

// The trailing spaces are part of the expected display texts, and CAPTUREREPLACEALLFIELDS has no
// list text.
TEST(FieldGroupTexts, EditorAndDisplayTexts) {
  EXPECT_EQ(ActionListText(FieldGroupAction::CAPTUREANDREPLACE), "Capture/Replace Field");
  EXPECT_EQ(ActionListText(FieldGroupAction::CAPTUREREPLACEALLFIELDS), "");
  EXPECT_EQ(EntryDisplayText(E("AMOUNT", FieldGroupAction::REPLACE, "5")), "Replace AMOUNT With [5]");
  EXPECT_EQ(EntryDisplayText(E("SEC", FieldGroupAction::CAPTUREREPLACEBIT, "70")), "Capture Replace Bit 70 in Field SEC ");
  EXPECT_EQ(EntryDisplayText(E("STAN", FieldGroupAction::SAVETOVAR, "V")), "Save Field STAN To Variable V ");
  EXPECT_EQ(EntryDisplayText(E("T", FieldGroupAction::ADDTOKEN, "Q1")), "Add Token Q1");
  EXPECT_EQ(EntryDisplayText(E("X", FieldGroupAction::EXCLUDEFIELD)), "Exclude Field X ");
}

}  // namespace
}  // namespace tarvo
