// A small document built in code for the message rules tests: a request
// (MSG-TYPE 0100) and a reply (0110) with an amount, a STAN, a repeated
// field, a primary and a secondary bitmap and a token buffer TOKEN-DATA with
// tokens Q1 (24 data bytes) and B2 (10 data bytes, or 9 when asked).
#pragma once

#include <memory>
#include <string>

#include "document/tarvo_doc.h"
#include "engine/message_builder.h"
#include "engine/message_decoder.h"
#include "engine/message_instance.h"
#include "rules/token_buffer.h"

namespace tarvo::testing {

// Builds a field definition, an ASCII constant by default; its default value is what a built
// message holds, as STAN's 000001 shows.
inline FieldDef Field(std::string name, std::string value, std::uint16_t length,
                      Representation rep = Representation::ASCII, FieldType type = FieldType::CONSTANT) {
  FieldDef f;
  f.name = std::move(name);
  f.type = type;
  f.representation = rep;
  f.defaultValue = std::move(value);
  f.length = length;
  return f;
}

// Builds a template entry for a field: bit links it to a bitmap bit, and occurs repeats it, so
// NOTE with 2 gives "NN".
inline std::unique_ptr<TemplateEntry> Entry(std::string field, std::uint16_t bit = 0, std::uint16_t occurs = 1) {
  auto e = std::make_unique<TemplateFieldEntry>(std::move(field));
  e->bitNumber = bit;
  e->occurs = occurs;
  return e;
}

// Switches for the token buffer variants the token tests cover; the defaults give an ASCII BASE24
// buffer.
struct RulesDocOptions {
  DocumentOptions options;
  bool binaryTokens = false;
  // oddB2 shortens B2-TEXT from 10 to 9 bytes, an odd length for the padding and word-length
  // cases.
  bool oddB2 = false;
  TokenType tokenType = TokenType::BASE24;
  // idWidth, lengthWidth and otherRepresentation take effect only when tokenType is OTHERTOKEN.
  std::uint16_t idWidth = 0;
  std::uint16_t lengthWidth = 0;
  Representation otherRepresentation = Representation::ASCII;
};

inline void FillRulesDoc(CTarvoDoc& doc, const RulesDocOptions& o = {}) {
  doc.SetOptions(o.options);
  doc.AddField(Field("MSG-TYPE", "0100", 4));
  doc.AddField(Field("MSG-TYPE-R", "0110", 4));
  doc.AddField(Field("BITMAP", "C000000000000000", 16, Representation::ASCII, FieldType::PRIBITMAP));
  doc.AddField(Field("SEC-BITMAP", "0400000000000000", 16, Representation::ASCII, FieldType::SECBITMAP));
  doc.AddField(Field("STAN", "000001", 6));
  doc.AddField(Field("AMOUNT", "000000000100", 12));
  doc.AddField(Field("RESP-CODE", "00", 2));
  doc.AddField(Field("NOTE", "N", 1));
  doc.AddField(Field("NET-CODE", "301", 3));
  FieldDef buffer = Field("TOKEN-DATA", "", 0, o.binaryTokens ? Representation::BINARY : Representation::ASCII,
                          FieldType::TOKENBUFFER);
  buffer.tokenType = o.tokenType;
  // Only OTHERTOKEN buffers take explicit ID and length widths and their own representation.
  if (o.tokenType == TokenType::OTHERTOKEN) {
    buffer.representation = o.otherRepresentation;
    buffer.tokenIdLength = o.idWidth;
    buffer.tokenLengthLength = o.lengthWidth;
  }
  doc.AddField(buffer);
  doc.AddField(Field("Q1-TEXT", "QQQQ", 20));
  doc.AddField(Field("Q1-SEQ", "0001", 4));
  doc.AddField(Field("B2-TEXT", "BBBB", o.oddB2 ? 9 : 10));

  // Token templates: Q1 holds 20 + 4 = 24 data bytes, R3 repeats Q1-SEQ twice, and B2 holds
  // B2-TEXT alone.
  Template q1("TKN-Q1");
  q1.Append(Entry("Q1-TEXT"));
  q1.Append(Entry("Q1-SEQ"));
  doc.AddTemplate(std::move(q1));
  Template r3("TKN-R3");
  r3.Append(Entry("Q1-SEQ", 0, 2));
  doc.AddTemplate(std::move(r3));
  Template b2("TKN-B2");
  b2.Append(Entry("B2-TEXT"));
  doc.AddTemplate(std::move(b2));
  const bool other = o.tokenType == TokenType::OTHERTOKEN;
  const bool bin = other && o.otherRepresentation == Representation::BINARY;
  // The binary OTHERTOKEN tests give IDs as hex digits of one byte, so there Q1 and R3 are
  // registered as D1 and E3.
  doc.AddToken({"TOKEN-DATA", bin ? "D1" : "Q1", "Q1 token", "TKN-Q1"});
  doc.AddToken({"TOKEN-DATA", bin ? "B2" : "B2", "B2 token", "TKN-B2"});
  doc.AddToken({"TOKEN-DATA", bin ? "E3" : "R3", "R3 token", "TKN-R3"});

  // REQ and RSP share one layout: only the message type field differs, and RSP adds RESP-CODE
  // after NOTE.
  for (const char* name : {"REQ", "RSP"}) {
    const bool req = std::string_view(name) == "REQ";
    Template t(req ? "T-REQ" : "T-RSP");
    t.Append(Entry(req ? "MSG-TYPE" : "MSG-TYPE-R"));
    t.Append(Entry("BITMAP"));
    t.Append(Entry("SEC-BITMAP", 1));
    t.Append(Entry("STAN", 2));
    t.Append(Entry("AMOUNT", 0));
    t.Append(Entry("NOTE", 0, 2));
    if (!req) t.Append(Entry("RESP-CODE"));
    // NET-CODE sits on bit 70, in the secondary bitmap's range.
    t.Append(Entry("NET-CODE", 70));
    t.Append(Entry("TOKEN-DATA"));
    doc.AddTemplate(std::move(t));
  }
  // Messages are recognised by their type field: 0100 is REQ and 0110 is RSP.
  Condition isReq{"IS-REQ", {ConditionEntry{ConditionKind::COND_FLD_COMP, "MSG-TYPE", ConditionOperator::OPER_EQUAL, "0100"}}};
  Condition isRsp{"IS-RSP", {ConditionEntry{ConditionKind::COND_FLD_COMP, "MSG-TYPE-R", ConditionOperator::OPER_EQUAL, "0110"}}};
  doc.AddCondition(isReq);
  doc.AddCondition(isRsp);
  // REQ names RSP as its reply; RSP names no reply.
  MessageDef req{"REQ", "T-REQ", "IS-REQ", "RSP", {}, {}};
  MessageDef rsp{"RSP", "T-RSP", "IS-RSP", "", {}, {}};
  doc.AddMessage(req);
  doc.AddMessage(rsp);
  // Cleared so every test starts from an unmodified document.
  doc.SetModified(false);
}

inline std::unique_ptr<MessageInstance> NewMessage(CTarvoDoc& doc) {
  // One static clock is shared by every message these helpers make.
  static const FixedClock clock({2026, 12, 15, 10, 30, 0, 0}, 0);
  return std::make_unique<MessageInstance>(&doc, clock, RulesEngineHooks());
}

inline std::unique_ptr<MessageInstance> Build(CTarvoDoc& doc, std::string_view name) {
  auto m = NewMessage(doc);
  BuildRequest r;
  r.messageName = name;
  // Returns null when the build fails, which callers check with ASSERT_TRUE.
  if (!BuildMessage(*m, r)) return nullptr;
  return m;
}

}  // namespace tarvo::testing
