#include "engine/envelope.h"

#include <charconv>
#include <memory>

#include "engine/message_instance.h"
#include "engine/pseudo_field.h"
#include "utils/tandem_time.h"

namespace tarvo {

std::string NewEnvelopeHeader() {
  std::string h(kEnvelopeSize, '\0');
  h[kEnvelopeDestOffset] = '\xFF';
  h[kEnvelopeDestOffset + 1] = '\xFF';
  h[kEnvelopeTextPtrOffset + 1] = static_cast<char>(kEnvelopeSize);
  return h;
}

std::uint16_t EnvelopeWord(std::string_view header, std::size_t offset) noexcept {
  if (offset + 2 > header.size()) return 0;
  return static_cast<std::uint16_t>((static_cast<unsigned char>(header[offset]) << 8) |
                                    static_cast<unsigned char>(header[offset + 1]));
}

EnvelopeSplit SplitEnvelope(std::string_view input) noexcept {
  if (input.size() < kEnvelopeMinimumInput) return {};
  std::size_t h = EnvelopeWord(input, kEnvelopeTextPtrOffset);
  const std::size_t d = EnvelopeWord(input, kEnvelopeLengthOffset);
  if (h > input.size()) h = input.size();
  EnvelopeSplit out;
  out.header = input.substr(0, h);
  if (d != 0) out.text = input.substr(h, std::min(d, input.size() - h));
  return out;
}

namespace {

void AddPseudo(MessageInstance& m, std::string_view name, int index, std::string bytes,
               std::string value, std::size_t offset) {
  const FieldDef* def = FindPseudoField(name);
  if (!def) return;
  FieldPtr f = m.NewField();
  f->CopyDefinition(*def);
  f->index = index;
  f->bytes = std::move(bytes);
  f->value = std::move(value);
  f->offset = offset;
  f->notInData = true;
  m.AddField(std::move(f));
}

std::string Slice(std::string_view h, std::size_t offset, std::size_t n) {
  if (offset >= h.size()) return {};
  return std::string(h.substr(offset, n));
}

}  // namespace

void AddEnvelopePseudoFields(MessageInstance& m, std::string_view h) {
  const DocumentOptions& opt = m.options();
  auto numeric = [&](std::string_view name, std::size_t offset, std::size_t n) {
    const FieldDef* def = FindPseudoField(name);
    std::string bytes = Slice(h, offset, n);
    std::string value = def ? def->Decode(bytes, opt) : std::string();
    AddPseudo(m, name, 0, std::move(bytes), std::move(value), offset);
  };
  std::string src = Slice(h, kEnvelopeSymSourceOffset, 16);
  AddPseudo(m, kMsgSource, 0, src, src, kEnvelopeSymSourceOffset);
  std::string dst = Slice(h, kEnvelopeSymDestOffset, 16);
  AddPseudo(m, kMsgDestination, 0, dst, dst, kEnvelopeSymDestOffset);
  AddPseudo(m, kMsgName, 0, " ", " ", 0);
  numeric(kMsgFail, kEnvelopeFailOffset, 2);
  numeric(kMsgLength, kEnvelopeLengthOffset, 2);
  numeric(kMsgSeqNum, kEnvelopeSequenceOffset, 4);
  std::string ts;
  if (h.size() >= kEnvelopeTimestampOffset + 6)
    ts = FormatTandemTimestamp(
        LoadTandemTimestamp(reinterpret_cast<const unsigned char*>(h.data() + kEnvelopeTimestampOffset)));
  AddPseudo(m, kMsgTimestamp, 0, ts, ts, kEnvelopeTimestampOffset);
  m.source = src;
  m.destination = dst;
  m.timestamp = ts;
  if (h.size() >= kEnvelopeSequenceOffset + 4) {
    const auto* p = reinterpret_cast<const unsigned char*>(h.data() + kEnvelopeSequenceOffset);
    const std::uint32_t seq = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
                              (std::uint32_t{p[2]} << 8) | p[3];
    m.sequenceNumber = std::to_string(seq);
  }
  m.failCode = EnvelopeWord(h, kEnvelopeFailOffset);
  const FieldDef* word = FindPseudoField(kMsgWord);
  for (std::size_t i = 0; i < h.size() / 2; ++i) {
    std::string bytes(h.substr(2 * i, 2));
    std::string value = word ? word->Decode(bytes, opt) : std::string();
    AddPseudo(m, kMsgWord, static_cast<int>(i), std::move(bytes), std::move(value), 2 * i);
  }
}

void StoreEnvelopeWords(MessageInstance& m) {
  std::string& h = m.envelope;
  auto store = [&h](const FieldInstance& f, std::size_t offset) {
    if (f.bytes.size() < 2 || offset + 2 > h.size()) return false;
    h[offset] = f.bytes[0];
    h[offset + 1] = f.bytes[1];
    return true;
  };
  for (const auto& f : m.fields())
    if (f->notInData && f->name == kMsgWord) store(*f, static_cast<std::size_t>(f->index) * 2);
  for (const auto& f : m.fields()) {
    if (!f->notInData || f->name != kMsgFail || f->index != 0) continue;
    if (store(*f, kEnvelopeFailOffset))
      m.failCode = static_cast<std::uint16_t>((static_cast<unsigned char>(f->bytes[0]) << 8) |
                                              static_cast<unsigned char>(f->bytes[1]));
  }
}

}  // namespace tarvo
