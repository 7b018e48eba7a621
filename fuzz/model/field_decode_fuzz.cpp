// Field codecs on arbitrary bytes. The first bytes choose the definition
// (type, representation, length, flags, formats, explicit length); the rest
// is decoded, the text encoded again and the definition validated with it.
// Where decoding and encoding are exact inverses, the bytes must come back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/field_def.h"
#include "model/field_description.h"

namespace {

constexpr std::size_t kHeader = 7;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarvo;
  if (size < kHeader) return 0;
  FieldDef f;
  f.name = "FUZZ";
  f.type = data[0] % 12 == 11 ? FieldType::kUnset : static_cast<FieldType>(data[0] % 12);
  f.representation = data[1] % 8 == 7 ? Representation::kUnset : static_cast<Representation>(data[1] % 8);
  f.length = static_cast<std::uint16_t>(((data[2] << 8) | data[3]) % 1024);
  f.numeric = (data[4] & 1) != 0;
  f.variableLength = (data[4] & 2) != 0;
  f.lengthIncluded = (data[4] & 4) != 0;
  DocumentOptions options;
  options.useUnsigned = (data[4] & 8) != 0;
  f.tokenType = (data[4] & 16) != 0 ? TokenType::OTHERTOKEN : TokenType::BASE24;
  f.dateFormat = static_cast<DateFormat>(data[5] % 12 == 11 ? 0xFFFF : data[5] % 12);
  f.timeFormat = static_cast<TimeFormat>(data[5] % 4 == 3 ? 0xFFFF : data[5] % 4);
  const int explicitLength = data[6] == 0xFF ? -1 : data[6];
  const std::string_view bytes(reinterpret_cast<const char*>(data + kHeader), size - kHeader);

  const FixedClock clock(CivilTime{2024, 1, 1, 0, 0, 0, 0, 0}, 0);
  const std::string text = f.Decode(bytes, options);
  const std::string again = f.Encode(text, explicitLength, clock);

  // Fixed-length constants of these representations read back exactly.
  const bool exact = f.type == FieldType::CONSTANT && !f.variableLength && !f.numeric &&
                     explicitLength < 0 && !bytes.empty() && f.length == bytes.size() &&
                     (f.representation == Representation::ASCII ||
                      f.representation == Representation::EBCDIC ||
                      f.representation == Representation::PACKEDDECIMAL ||
                      f.representation == Representation::NUMERIC ||
                      f.representation == Representation::BINARY);
  if (exact && again != bytes) __builtin_trap();

  f.defaultValue = text;
  f.counterMin = text.substr(0, text.size() / 2);
  f.counterMax = text.substr(text.size() / 2);
  const bool valid = f.Validate(options).ok();
  // A NUMERIC value that passes the checks is built into bytes that read
  // back as the same number.
  if (valid && f.type == FieldType::CONSTANT && f.representation == Representation::NUMERIC &&
      f.Decode(f.Encode(text, -1, clock), options) != text) {
    __builtin_trap();
  }
  (void)f.Now(clock);
  (void)BitmapDescription(f, text);
  if (f.type == FieldType::COUNTER) (void)f.NextCounterValue();
  return 0;
}
