// tarvo-cli pinblock | dukpt | track2 | key | convert: the key and PIN tools.
// Error texts never repeat a PIN, key or PAN. Keys, PINs and PIN blocks
// given as "-" are read from standard input, one line each, in the order the
// options are given, so that they stay out of the process list.
#include <charconv>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>

#include "cli/command.h"
#include "keytools/key_tools.h"

namespace tarvo::cli {
namespace {

// Unlike from_chars alone, this skips one leading '+', so "+3" parses. A lone "+", empty text, any
// trailing character or a value outside [min, max] gives nullopt.
std::optional<long long> ParseInteger(const std::string& text, long long min, long long max) {
  long long v = 0;
  const char* first = text.data();
  const char* last = first + text.size();
  if (first != last && *first == '+') ++first;
  const auto [end, ec] = std::from_chars(first, last, v);
  if (text.empty() || ec != std::errc() || end != last || v < min || v > max) return std::nullopt;
  return v;
}

// --format N: the PIN block format number (a 16-bit integer).
std::optional<std::int16_t> RequireFormat(const Args& args, const char* command) {
  // When --format is absent, Require prints the error. Any integer in int16 range passes here;
  // whether KeyTools knows the format is decided by GeneratePinBlock or PinFromPinBlock.
  const auto text = Require(args, "format");
  if (!text) return std::nullopt;
  const auto v = ParseInteger(*text, INT16_MIN, INT16_MAX);
  if (!v) {
    Fail(std::string(command) + ": --format must be an integer");
    return std::nullopt;
  }
  return static_cast<std::int16_t>(*v);
}

constexpr OptionSpec kPinBlockOptions[] = {
    {"pan", OptionKind::Value},    {"pin", OptionKind::Value}, {"pinblock", OptionKind::Value},
    {"format", OptionKind::Value}, {"pad", OptionKind::Value},
};

// Only these options can be "-" and read from standard input, so --pan, --format and --pad always
// come from the command line.
constexpr std::string_view kPinBlockSecrets[] = {"pin", "pinblock"};

int RunPinBlock(const Args& given) {
  const auto& pos = given.Operands();
  if (pos.empty()) return Fail("pinblock: expected generate or decode");
  // The operation is checked before standard input is read, so a mistyped operation does not
  // consume the secret lines.
  if (pos[0] != "generate" && pos[0] != "decode") return Fail("pinblock: unknown operation '" + pos[0] + "'");
  const auto resolved = ValuesFromStdin(given, kPinBlockSecrets, "pinblock");
  if (!resolved) return 1;
  const Args& args = *resolved;
  const KeyTools tools;
  if (pos[0] == "generate") {
    // Each Require runs only after the one before it succeeded, so at most one missing-option
    // error is printed. A present pad means all four values are present.
    const auto pan = Require(args, "pan");
    const auto pin = pan ? Require(args, "pin") : std::nullopt;
    const auto format = pin ? RequireFormat(args, "pinblock") : std::nullopt;
    const auto pad = format ? Require(args, "pad") : std::nullopt;
    if (!pad) return 1;
    std::string block;
    // The failure text states the input rules in general terms and never echoes the PAN or PIN.
    if (!tools.GeneratePinBlock(*pan, *pin, *format, *pad, block)) {
      return Fail(
          "pinblock: cannot build the block (PAN: digits, more than 9; PIN: digits, at most 16 in format 0 "
          "and 14 otherwise; pad: one hexadecimal character)");
    }
    std::cout << block << '\n';
    return 0;
  }
  if (pos[0] == "decode") {
    const auto pan = Require(args, "pan");
    const auto block = pan ? Require(args, "pinblock") : std::nullopt;
    const auto format = block ? RequireFormat(args, "pinblock") : std::nullopt;
    const auto pad = format ? Require(args, "pad") : std::nullopt;
    if (!pad) return 1;
    std::string pin;
    if (!tools.PinFromPinBlock(*pan, *block, *format, *pad, pin)) {
      return Fail("pinblock: the block does not decode with this PAN, format and pad");
    }
    std::cout << pin << '\n';
    return 0;
  }
  return Fail("pinblock: unknown operation '" + pos[0] + "'");
}

constexpr OptionSpec kDukptOptions[] = {
    {"initial-key", OptionKind::Value}, {"ksn", OptionKind::Value},     {"pinblock", OptionKind::Value},
    {"count", OptionKind::Value},       {"counter", OptionKind::Value},
};

constexpr std::string_view kDukptSecrets[] = {"initial-key", "pinblock"};

int RunDukpt(const Args& given) {
  const auto& pos = given.Operands();
  if (pos.empty()) return Fail("dukpt: expected encrypt or decrypt");
  if (pos[0] != "encrypt" && pos[0] != "decrypt") return Fail("dukpt: unknown operation '" + pos[0] + "'");
  const auto resolved = ValuesFromStdin(given, kDukptSecrets, "dukpt");
  if (!resolved) return 1;
  const Args& args = *resolved;
  // Key, KSN and block are required for both encrypt and decrypt, checked in that order, and stop
  // at the first one missing.
  const auto key = Require(args, "initial-key");
  const auto ksn = key ? Require(args, "ksn") : std::nullopt;
  const auto block = ksn ? Require(args, "pinblock") : std::nullopt;
  if (!block) return 1;
  KeyTools tools;
  if (pos[0] == "encrypt") {
    // --count is checked before the key is loaded. Its top is one past DukptState::kMaxCounter;
    // the default is one transaction.
    long long count = 1;
    if (const auto text = args.Value("count")) {
      const auto v = ParseInteger(*text, 1, DukptState::kMaxCounter + 1LL);
      if (!v) return Fail("dukpt: --count must be a number from 1 to 2097152");
      count = *v;
    }
    if (!tools.DUKPTLoadKey(*key, *ksn)) {
      return Fail("dukpt: --initial-key must be 16 or 32 hexadecimal digits and --ksn 16");
    }
    // --counter is applied only after DUKPTLoadKey has succeeded, and only within
    // 0..kMaxSettableCounter.
    if (const auto text = args.Value("counter")) {
      const auto v = ParseInteger(*text, 0, DukptState::kMaxSettableCounter);
      if (!v) return Fail("dukpt: --counter must be a number from 0 to 2097150");
      tools.set_dukpt_encryption_counter(static_cast<std::int32_t>(*v));
    }
    // The length and hex check runs on an upper-cased copy, while each encryption below starts
    // from the block text as given.
    const std::string upperBlock = ToUpperAscii(*block);
    if (upperBlock.size() != 16 || !keytext::IsValidHexUpper(upperBlock)) {
      return Fail("dukpt: --pinblock must be 16 hexadecimal digits");
    }
    // One line buffer is reused across transactions. `encrypted` is refreshed from the block on
    // every pass because DUKPTEncrypt writes its result into that string.
    std::string line;
    for (long long i = 0; i < count; ++i) {
      std::string encrypted = *block;
      std::string currentKsn;
      if (!tools.DUKPTEncrypt(encrypted, currentKsn)) {
        // Lines already written for earlier transactions are flushed before the error, so stdout
        // keeps every transaction that succeeded.
        std::cout.flush();
        return Fail("dukpt: the transaction counter is exhausted");
      }
      line.assign(currentKsn).append(1, ' ').append(encrypted).append(1, '\n');
      std::cout << line;
    }
    return 0;
  }
  if (pos[0] == "decrypt") {
    std::string clear;
    // DUKPTGetClearPinBlock takes the KSN before the key. One false covers every bad input, so the
    // error text names all three formats.
    if (!tools.DUKPTGetClearPinBlock(*ksn, *key, *block, clear)) {
      return Fail(
          "dukpt: --ksn must be 20 (or 16) hexadecimal digits, --initial-key 16 or 32 and --pinblock 16");
    }
    std::cout << clear << '\n';
    return 0;
  }
  return Fail("dukpt: unknown operation '" + pos[0] + "'");
}

constexpr OptionSpec kTrack2Options[] = {{"track2", OptionKind::Value}};

int RunTrack2(const Args& args) {
  const auto& pos = args.Operands();
  // Only the operand "pan" is accepted. The track is not read from standard input, so it must be
  // given on the command line.
  if (pos.empty() || pos[0] != "pan") return Fail("track2: expected pan");
  const auto track = Require(args, "track2");
  if (!track) return 1;
  std::string pan;
  if (!KeyTools().PanFromTrack2(*track, pan)) return Fail("track2: no PAN at the start of the track");
  std::cout << pan << '\n';
  return 0;
}

int RunKey(const Args& args) {
  const auto& pos = args.Operands();
  if (pos.empty() || pos[0] != "random") return Fail("key: expected random");
  std::string key;
  // The key is printed as KeyTools returns it; the only failure reported is the random source.
  if (!KeyTools().GenerateRandomKey(key)) return Fail("key: the secure random source failed");
  std::cout << key << '\n';
  return 0;
}

constexpr OptionSpec kConvertOptions[] = {{"value", OptionKind::Value}};

int RunConvert(const Args& args) {
  const auto& pos = args.Operands();
  if (pos.empty()) return Fail("convert: expected hex-to-decimal, decimal-to-hex or hex-to-atm");
  // --value is required before the operation word is compared, so an unknown operation without
  // --value reports the missing option first.
  const auto value = Require(args, "value");
  if (!value) return 1;
  const KeyTools tools;
  std::string out;
  if (pos[0] == "hex-to-decimal") {
    if (!tools.HexToDecimal(out, *value)) return Fail("convert: --value must be an even number of hexadecimal digits");
  } else if (pos[0] == "decimal-to-hex") {
    if (!tools.DecimalToHex(out, *value)) {
      return Fail("convert: --value must be groups of three digits, each 000 to 255");
    }
  } else if (pos[0] == "hex-to-atm") {
    if (!tools.HexToExpAscii(out, *value)) {
      return Fail("convert: --value must be an even number of hexadecimal digits");
    }
  } else {
    return Fail("convert: unknown operation '" + pos[0] + "'");
  }
  std::cout << out << '\n';
  return 0;
}

// Each of the five tool commands registers itself during static initialisation. The usage texts
// for pinblock and dukpt state the "-" standard-input rule for their secret options.
const Registrar kPinBlock(
    "pinblock",
    "  pinblock generate --pan PAN --pin PIN --format N --pad C    PIN block (format 1 + pad F = ISO 9564 format 0)\n"
    "  pinblock decode --pan PAN --pinblock HEX --format N --pad C the PIN in a block\n"
    "                                    '-' as --pin or --pinblock: read from standard input, a line each",
    {kPinBlockOptions, 1}, RunPinBlock);
const Registrar kDukpt(
    "dukpt",
    "  dukpt encrypt --initial-key HEX --ksn HEX16 --pinblock HEX [--count N] [--counter N]\n"
    "                                    'KSN20 ENCRYPTED' for each of N transactions after the counter\n"
    "  dukpt decrypt --initial-key HEX --ksn HEX20 --pinblock HEX  the clear PIN block\n"
    "                                    '-' as --initial-key or --pinblock: read from standard input, a line each",
    {kDukptOptions, 1}, RunDukpt);
const Registrar kTrack2("track2", "  track2 pan --track2 TEXT          the PAN of a track 2", {kTrack2Options, 1},
                        RunTrack2);
// There is no option table, so key accepts no options, only its operand.
const Registrar kKey("key", "  key random                        a random 8-byte key in hexadecimal",
                     {.maxOperands = 1}, RunKey);
const Registrar kConvert(
    "convert",
    "  convert hex-to-decimal --value HEX   each byte as three decimal digits\n"
    "  convert decimal-to-hex --value DEC   each three digits as a byte\n"
    "  convert hex-to-atm --value HEX       A-F as the characters : ; < = > ?",
    {kConvertOptions, 1}, RunConvert);

}  // namespace
}  // namespace tarvo::cli
