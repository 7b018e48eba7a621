#include "engine/envelope.h"

#include <memory>
#include <utility>

#include "engine/message_instance.h"

namespace tarvo {

EnvelopeSplit SplitEnvelope(std::string_view input) noexcept {
  // The clamping split never fails: whatever the input, the decoder gets
  // views that stay inside it.
  const Result<XpnetSplit> split = XpnetHeader::Split(input, SplitPolicy::Clamp);
  if (!split) return {};
  return {split->header, split->text};
}

void AddEnvelopePseudoFields(MessageInstance& m, std::string_view h) {
  const DocumentOptions& opt = m.options();
  for (PseudoFieldValue& v : PseudoFieldsFromHeader(h)) {
    const FieldDef* def = FindPseudoField(v.name);
    if (!def) continue;
    FieldPtr f = m.NewField();
    f->CopyDefinition(*def);
    f->index = v.index;
    // Numbers are shown decoded; names and the timestamp are their own text.
    f->value = def->representation == Representation::NUMERIC ? def->Decode(v.bytes, opt) : v.bytes;
    if (v.name == kMsgSource) m.source = v.bytes;
    if (v.name == kMsgDestination) m.destination = v.bytes;
    if (v.name == kMsgTimestamp) m.timestamp = v.bytes;
    f->bytes = std::move(v.bytes);
    f->offset = v.offset;
    f->notInData = true;
    m.AddField(std::move(f));
  }
  if (const auto seq = XpnetHeader::Number(h, XpnetHeader::Offset(XpnetField::Sequence), 4)) {
    m.sequenceNumber = std::to_string(*seq);
  }
  m.failCode = XpnetHeader::Word(h, XpnetLayout(XpnetField::Fail).word()).value_or(0);
}

void StoreEnvelopeWords(MessageInstance& m) {
  std::string& h = m.envelope;
  // A value of fewer than two bytes leaves its word as it is.
  auto store = [&h](const FieldInstance& f, std::size_t word) {
    return f.bytes.size() >= 2 && XpnetHeader::SetWord(h, word, XpnetHeader::WordFromBytes(f.bytes)).ok();
  };
  for (const auto& f : m.fields()) {
    if (f->notInData && f->name == kMsgWord && f->index >= 0) store(*f, static_cast<std::size_t>(f->index));
  }
  const std::size_t failWord = XpnetLayout(XpnetField::Fail).word();
  for (const auto& f : m.fields()) {
    if (!f->notInData || f->name != kMsgFail || f->index != 0) continue;
    if (store(*f, failWord)) m.failCode = XpnetHeader::WordFromBytes(f->bytes);
  }
}

}  // namespace tarvo
