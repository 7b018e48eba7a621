/*
 * Checks the message rules engine end to end. Raw request bytes go into MessageRules::Received,
 * which recognises the message and lets the field group session capture values. When the port's
 * settings allow it, Received then builds the reply and hands it to the port. ReplyFixture wires
 * one document, variable store, session and rules object together, and registers a CARRY group
 * that captures STAN, AMOUNT and TOKEN-DATA on REQ and replaces them on RSP. RecordingPort keeps
 * everything sent and logged so each test can inspect it, and the last test covers description
 * tables and bitmap descriptions on a built RSP.
 */
#include "rules/message_rules.h"

#include <gtest/gtest.h>

#include "rules/description.h"
#include "rules/field_group_session.h"
#include "rules/rules_fixture.h"

namespace tarvo {
namespace {

using testing::FillRulesDoc;

// Stands in for the connection: sent replies and log lines are kept in order, and Settings returns
// whatever a test stores in settings, which is how autoReply gets switched off.
class RecordingPort final : public ReplyPort {
 public:
  void Send(std::unique_ptr<MessageInstance> m) override { sent.push_back(std::move(m)); }
  void Log(std::string_view line) override { log.emplace_back(line); }
  ReplySettings Settings() const override { return settings; }

  ReplySettings settings;
  std::vector<std::unique_ptr<MessageInstance>> sent;
  std::vector<std::string> log;
};

// Short builder for one field group entry; the value defaults to empty, which is what the capture
// entries use.
FieldGroupEntry E(std::string field, FieldGroupAction action, std::string value = "") {
  return FieldGroupEntry{std::move(field), action, std::move(value)};
}

struct ReplyFixture {
  ReplyFixture() {
    FillRulesDoc(doc);
    // Every CARRY entry is CAPTUREANDREPLACE, so the same group captures on the incoming REQ and
    // replaces on the outgoing RSP.
    doc.AddFieldGroup({"CARRY", "", false, false,
                       {E("STAN", FieldGroupAction::CAPTUREANDREPLACE), E("AMOUNT", FieldGroupAction::CAPTUREANDREPLACE),
                        E("TOKEN-DATA", FieldGroupAction::CAPTUREANDREPLACE)}});
    MessageDef req = *doc.FindMessage("REQ");
    req.incomingFieldGroups = {"CARRY"};
    doc.UpdateMessage(req);
    MessageDef rsp = *doc.FindMessage("RSP");
    rsp.outgoingFieldGroups = {"CARRY"};
    doc.UpdateMessage(rsp);
    // The session is rebuilt after the document edits so it sees CARRY and the new message lists;
    // tests that change groups later call Rebuild again for the same reason.
    session.Rebuild();
  }
  // Builds REQ bytes holding token B2, the given STAN and amount 5000; with withStan false, bit 2
  // (STAN's bit in the fixture template) is cleared so the field is left out.
  std::string Request(std::string_view stan, bool withStan = true) {
    auto m = testing::Build(doc, "REQ");
    EXPECT_TRUE(AddToken(*m->FindFieldInstance("TOKEN-DATA"), "B2"));
    EXPECT_EQ(m->SetValue("STAN", stan, false).text(), "");
    EXPECT_EQ(m->SetValue("AMOUNT", "000000005000", false).text(), "");
    if (!withStan) {
      EXPECT_EQ(m->SetBit(2, false).text(), "");
    }
    EXPECT_TRUE(m->Recompute().ok());
    return m->Bytes();
  }
  // Declaration order matters: session refers to doc and vars, and rules refers to doc and
  // session, so those must be constructed first.
  CTarvoDoc doc;
  VariableStore vars;
  FieldGroupSession session{doc, vars};
  MessageRules rules{doc, session};
  RecordingPort port;
};

const std::string kB2 = "! B200010 BBBB      ";

TEST(AutoReply, TheReplyCarriesTheRequestsValues) {
  ReplyFixture fx;
  const auto result = fx.rules.Received(fx.Request("424242"), fx.port);
  EXPECT_TRUE(result.recognised);
  EXPECT_TRUE(result.replied);
  EXPECT_EQ(result.replyName, "RSP");
  ASSERT_EQ(fx.port.sent.size(), 1u);
  EXPECT_EQ(fx.port.sent[0]->name, "RSP");
  // Worked reply: RSP's fixed part carries STAN 424242 and amount 000000005000 from the request,
  // with RESP-CODE 00 after NN. The captured buffer follows, with header count 2 (header plus B2)
  // and length 32, which is 12 header bytes plus 10 token header bytes plus B2's 10 data bytes.
  EXPECT_EQ(fx.port.sent[0]->Bytes(), "0110C0000000000000000400000000000000" "424242" "000000005000" "NN00301" +
                                          std::string("& 0000200032") + kB2);
  EXPECT_EQ(fx.port.log.front(), " Message REQ Received From ");
}

TEST(AutoReply, ASecondRequestWithoutAFieldLeavesThatFieldAlone) {
  ReplyFixture fx;
  (void)fx.rules.Received(fx.Request("111111"), fx.port);
  (void)fx.rules.Received(fx.Request("222222", false), fx.port);
  ASSERT_EQ(fx.port.sent.size(), 2u);
  // STAN was not captured the second time: the reply keeps its own default.
  EXPECT_EQ(fx.port.sent[1]->FindFieldInstance("STAN")->value, "000001");
  EXPECT_EQ(fx.port.sent[1]->FindFieldInstance("AMOUNT")->value, "000000005000");
}

TEST(AutoReply, WithoutCaptureGroupsTheReplyComesFromItsTemplate) {
  ReplyFixture fx;
  MessageDef req = *fx.doc.FindMessage("REQ");
  req.incomingFieldGroups.clear();
  fx.doc.UpdateMessage(req);
  MessageDef rsp = *fx.doc.FindMessage("RSP");
  rsp.outgoingFieldGroups.clear();
  fx.doc.UpdateMessage(rsp);
  fx.session.Rebuild();
  (void)fx.rules.Received(fx.Request("424242"), fx.port);
  ASSERT_EQ(fx.port.sent.size(), 1u);
  // Without groups the reply comes from T-RSP defaults alone: STAN 000001, amount 100, and an
  // empty buffer whose header counts only itself, so count 1 and length 12.
  EXPECT_EQ(fx.port.sent[0]->Bytes(),
            "0110C0000000000000000400000000000000000001000000000100NN00301& 0000100012");
}

TEST(AutoReply, SwitchedOffStillRecognisesAndCaptures) {
  ReplyFixture fx;
  fx.port.settings.autoReply = false;
  const auto result = fx.rules.Received(fx.Request("424242"), fx.port);
  EXPECT_TRUE(result.recognised);
  EXPECT_FALSE(result.replied);
  EXPECT_TRUE(fx.port.sent.empty());
  // Entry 0 of CARRY is STAN, so the captured request value is held even though nothing was sent.
  EXPECT_EQ(fx.session.Find("CARRY")->entries[0].entry.value, "424242");
}

TEST(AutoReply, ADeletedReplaceGroupFailsEveryBuild) {
  ReplyFixture fx;
  // REQ and RSP still name CARRY after it is deleted, so the reply build looks it up, fails and
  // logs the error instead of sending.
  fx.doc.DeleteFieldGroup("CARRY");
  fx.session.Rebuild();
  const auto result = fx.rules.Received(fx.Request("424242"), fx.port);
  EXPECT_FALSE(result.replied);
  EXPECT_TRUE(fx.port.sent.empty());
  EXPECT_EQ(fx.port.log.back(), "Error: Unable to find Field Group CARRY");
}

TEST(AutoReply, UnknownDataIsLoggedAndNotAnswered) {
  ReplyFixture fx;
  const auto result = fx.rules.Received("garbage", fx.port);
  EXPECT_FALSE(result.recognised);
  // Unrecognised bytes still yield a received message, named "Unknown Message", so callers have
  // something to show.
  EXPECT_EQ(result.received->name, "Unknown Message");
  EXPECT_EQ(fx.port.log.back(), " Unknown Message Received From ");
  EXPECT_TRUE(fx.port.sent.empty());
}

TEST(MessageBuild, AReferenceGivesItsFieldsAndTokens) {
  ReplyFixture fx;
  auto reference = fx.rules.NewMessage();
  ASSERT_TRUE(Recognise(*reference, fx.Request("777777")));
  // Building with a reference message takes its fields and tokens, so the result matches the
  // decoded request byte for byte.
  auto m = fx.rules.Build("REQ", reference.get(), fx.port);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->Bytes(), reference->Bytes());
}

TEST(Descriptions, TablesAndBitmaps) {
  CTarvoDoc doc;
  FillRulesDoc(doc);
  doc.AddDescriptionTable({"RC", {{"00", "Approved"}, {"05", "Do not honour"}}});
  FieldDef resp = *doc.FindField("RESP-CODE");
  resp.descriptionTable = "RC";
  doc.UpdateField(resp);
  // The key is trimmed before lookup, so " 05 " finds "05"; a missing key gives an empty
  // description, while a missing table gives no value at all.
  EXPECT_EQ(*Describe(doc, "RC", " 05 "), "Do not honour");
  EXPECT_EQ(*Describe(doc, "RC", "99"), "");
  EXPECT_FALSE(Describe(doc, "NONE", "00"));
  EXPECT_EQ(*FieldDescription(doc, "RESP-CODE", "00"), "Approved");
  // STAN has no description table, so FieldDescription has nothing to return.
  EXPECT_FALSE(FieldDescription(doc, "STAN", "00"));

  auto m = testing::Build(doc, "RSP");
  ASSERT_EQ(m->SetValue("BITMAP", "7234054128C18000").text(), "");
  DescribeMessage(*m);
  // Each set bit is listed in order, each followed by a space. Bit 1 is not among them, so
  // SEC-BITMAP, which sits on bit 1 in T-RSP, stays out until bit 1 is switched on below.
  EXPECT_EQ(m->FindFieldInstance("BITMAP")->description, "Bits 2 3 4 7 11 12 14 22 24 26 32 35 37 41 42 48 49 ");
  EXPECT_EQ(m->FindFieldInstance("RESP-CODE")->description, "Approved");
  ASSERT_EQ(m->SetValue("SEC-BITMAP", "0000000000000001").text(), "");
  ASSERT_EQ(m->SetBit(1, true).text(), "");
  DescribeMessage(*m);
  // The secondary bitmap numbers its bits 65 to 128, so a 1 in its last hex digit, the lowest bit,
  // is bit 128.
  EXPECT_EQ(m->FindFieldInstance("SEC-BITMAP")->description, "Bits 128 ");
  // A table that disappears leaves the description as it was.
  doc.DeleteDescriptionTable("RC");
  ASSERT_EQ(m->SetValue("RESP-CODE", "05").text(), "");
  DescribeMessage(*m);
  EXPECT_EQ(m->FindFieldInstance("RESP-CODE")->description, "Approved");
}

}  // namespace
}  // namespace tarvo
