// The token buffer parser on arbitrary bytes. The first two bytes choose the
// layout (BASE24 or OTHERTOKEN, representation, widths) and the document
// options; the rest is parsed. Whatever parses is written again with the
// builder's rules and must parse back to the same tokens and the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "rules/token_codec.h"

namespace {

using namespace tarvo;

class Sink final : public TokenParseSink {
 public:
  std::optional<std::size_t> OnToken(const TokenView& t) override {
    if (t.dataOffset > t.dataLimit || t.dataLimit > data.size()) std::abort();
    if (t.id.empty()) std::abort();
    std::size_t use = t.hasLength ? t.dataLength : fixedUse;
    if (t.dataLimit - t.dataOffset < use) return std::nullopt;
    tokens.push_back({t.id, std::string(data.substr(t.dataOffset, use))});
    return use;
  }
  std::span<const std::string> DefinedIds() const override { return ids; }

  std::string_view data;
  std::size_t fixedUse = 0;
  std::vector<RawToken> tokens;
  std::vector<std::string> ids{"A", "AB", "T1", "C1D2", "", "ABC"};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t a = bytes[0];
  const std::uint8_t b = bytes[1];
  TokenWireFormat f;
  f.type = (a & 1) ? TokenType::OTHERTOKEN : TokenType::BASE24;
  static constexpr Representation kReps[] = {Representation::ASCII, Representation::BINARY,
                                             Representation::EBCDIC, Representation::HEXINASCII};
  f.representation = kReps[(a >> 1) & 3];
  if (f.IsBase24() && f.representation != Representation::BINARY) f.representation = Representation::ASCII;
  f.lengthInWords = (a & 0x08) != 0;
  f.xmlEyeCatcher = (a & 0x10) != 0;
  f.doNotCountHeader = (a & 0x20) != 0;
  if (f.IsBase24()) {
    f.idWidth = 2;
    f.lengthWidth = f.IsBinary() ? 2 : 5;
  } else {
    f.idWidth = b % 11;
    f.lengthWidth = (b / 11) % 11;
  }
  const std::string_view data(reinterpret_cast<const char*>(bytes + 2), size - 2);
  Sink sink;
  sink.data = data;
  sink.fixedUse = (a >> 6) & 3;
  if (f.IsBinary()) sink.ids = {"A1", "A1B2", "C1D2E3", "", "0"};
  const auto r = ParseTokenBuffer(f, data, 0, data.size(), sink);
  if (!r.ok()) return 0;
  if (*r > data.size()) std::abort();

  // Written again, the tokens read back the same.
  const auto again = SerializeTokenBuffer(f, sink.tokens);
  if (!again) return 0;  // e.g. an ID the builder would never have written
  Sink second;
  second.data = *again;
  second.fixedUse = sink.fixedUse;
  second.ids = sink.ids;
  const auto r2 = ParseTokenBuffer(f, *again, 0, again->size(), second);
  if (!r2.ok() || *r2 != again->size() || second.tokens != sink.tokens) std::abort();
  const auto third = SerializeTokenBuffer(f, second.tokens);
  if (!third || *third != *again) std::abort();
  return 0;
}
