// Token buffers inside messages: any bytes decoded by a small document whose
// message ends in a token buffer, with the layout and options chosen by the
// first byte (BASE24 ASCII or BINARY, OTHERTOKEN in four representations
// with fixed or variable widths). Whatever is recognised is recomputed,
// listed, and has a token removed and added again; nothing may crash, hang
// or read outside the data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "document/tarvo_doc.h"
#include "engine/message_decoder.h"
#include "engine/message_instance.h"
#include "rules/token_buffer.h"

namespace {

using namespace tarvo;

FieldDef Field(std::string name, std::uint16_t length, FieldType type = FieldType::CONSTANT,
               Representation rep = Representation::ASCII) {
  FieldDef f;
  f.name = std::move(name);
  f.type = type;
  f.representation = rep;
  f.length = length;
  return f;
}

std::unique_ptr<CTarvoDoc> MakeDoc(std::uint8_t config) {
  auto doc = std::make_unique<CTarvoDoc>();
  DocumentOptions o;
  o.tokenLengthWord = (config & 0x10) != 0;
  o.doNotCountHdrToken = (config & 0x20) != 0;
  o.xmlEyeCatcher = (config & 0x40) != 0;
  doc->SetOptions(o);
  doc->AddField(Field("MSG-TYPE", 2));
  FieldDef buffer = Field("TOKENS", 0, FieldType::TOKENBUFFER);
  static constexpr Representation kReps[] = {Representation::ASCII, Representation::BINARY, Representation::EBCDIC,
                                             Representation::HEXINASCII};
  buffer.tokenType = (config & 1) ? TokenType::OTHERTOKEN : TokenType::BASE24;
  buffer.representation = kReps[(config >> 1) & 3];
  buffer.tokenIdLength = (config & 8) ? 0 : 2;
  buffer.tokenLengthLength = (config & 0x80) ? 0 : 2;
  doc->AddField(buffer);
  FieldDef len = Field("T-LEN", 1, FieldType::FIELDLEN);
  len.numeric = true;
  doc->AddField(len);
  FieldDef var = Field("T-VAR", 9);
  var.variableLength = true;
  var.lengthField = "T-LEN";
  doc->AddField(var);
  doc->AddField(Field("T-FIX", 3));
  Template a("TA");
  a.Append(std::make_unique<TemplateFieldEntry>("T-FIX"));
  doc->AddTemplate(std::move(a));
  Template b("TB");
  b.Append(std::make_unique<TemplateFieldEntry>("T-LEN"));
  b.Append(std::make_unique<TemplateFieldEntry>("T-VAR"));
  doc->AddTemplate(std::move(b));
  const bool bin = buffer.tokenType == TokenType::OTHERTOKEN && buffer.representation == Representation::BINARY;
  doc->AddToken({"TOKENS", bin ? "A1" : "A1", "a", "TA"});
  doc->AddToken({"TOKENS", bin ? "B2C3" : "B2", "b", "TB"});
  doc->AddToken({"TOKENS", bin ? "" : "B", "c", "TA"});
  Template m("M");
  m.Append(std::make_unique<TemplateFieldEntry>("MSG-TYPE"));
  m.Append(std::make_unique<TemplateFieldEntry>("TOKENS"));
  doc->AddTemplate(std::move(m));
  doc->AddCondition({"C", {ConditionEntry{ConditionKind::COND_FLD_COMP, "MSG-TYPE", ConditionOperator::OPER_EQUAL, "01"}}});
  doc->AddMessage({"MSG", "M", "C", "", {}, {}});
  return doc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size < 1) return 0;
  static std::unique_ptr<CTarvoDoc> docs[256];
  auto& doc = docs[bytes[0]];
  if (!doc) doc = MakeDoc(bytes[0]);
  const std::string_view data(reinterpret_cast<const char*>(bytes + 1), size - 1);
  static const FixedClock clock({2026, 1, 1, 0, 0, 0, 0}, 0);
  MessageInstance m(doc.get(), clock, RulesEngineHooks());
  if (!Recognise(m, data)) return 0;
  if (m.Bytes() != data) std::abort();  // decoding keeps every byte
  FieldInstance* buffer = m.FindFieldInstance("TOKENS");
  if (!buffer) return 0;
  const auto ids = TokenIds(*buffer);
  (void)m.Recompute();
  (void)m.Bytes();
  if (!ids.empty()) {
    if (!RemoveToken(*buffer, ids.front())) std::abort();
    (void)AddToken(*buffer, ids.front());
    (void)m.Recompute();
    (void)m.Bytes();
  }
  return 0;
}
