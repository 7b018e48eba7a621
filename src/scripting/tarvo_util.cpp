/*
 * Implements the TarvoUtil script object through a static dispatch table. Each entry maps a member
 * number and name to a lambda that reads the arguments with the quiet helpers. The lambda then
 * calls the KeyTools member keys_, the byte-array extraction helpers, the EBCDIC conversions or
 * the ScriptUi. It answers a Boolean or a value. Key-tool members collect all their texts first
 * and write by-reference outputs only after the tool reports success, so a failure leaves them
 * unchanged. Object creation checks the services given to the constructor before the interpreter's
 * registry. The file-system and shell objects are made on first request and reused afterwards.
 */
#include "scripting/tarvo_util.h"

#include <array>
#include <optional>
#include <utility>

#include "scripting/byte_array.h"
#include "scripting/quiet_args.h"
#include "utils/ebcdic.h"
#include "utils/tandem_time.h"

namespace tarvo::scripting {

using vbs::Arity;
using vbs::Call;
using vbs::kNoAssignment;
using vbs::Variant;

namespace {

// The classes of the objects every TarvoUtil makes for its script.
constexpr std::string_view kFileSystemClass = "Scripting.FileSystemObject";
constexpr std::string_view kShellClass = "Wscript.Shell";

// Filled as the system comes to serve objects of its own.
constexpr std::array<OwnService, 0> kOwnServices{};

// The low bytes of `count` elements of a one-dimensional array from
// `offset` on; nullopt when the value is no such array, the range does not
// lie within 0 and its upper bound, or an element is not a number.
std::optional<std::string> ElementBytes(const Variant& array, std::int32_t offset, std::int32_t count) {
  // Only a one-dimensional array qualifies. Element i of the range is read from data at offset +
  // i, so positions count from 0.
  if (!array.IsArray() || array.Arr() == nullptr || array.Arr()->ubounds.size() != 1) return std::nullopt;
  const vbs::ArrayData& a = *array.Arr();
  // Computed in 64 bits so offset + count cannot overflow. Offset 4 and count 2 give last 5, which
  // needs an upper bound of at least 5 and at least 6 elements. A count of 0 gives an empty string
  // when offset - 1 passes the same checks.
  const std::int64_t last = std::int64_t{offset} + count - 1;
  if (offset < 0 || count < 0 || last > a.ubounds[0] || last >= static_cast<std::int64_t>(a.data.size()))
    return std::nullopt;
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) {
    vbs::ScriptError err;
    const std::int32_t n = vbs::ToLong(a.data[static_cast<std::size_t>(offset + i)], err);
    if (err) return std::nullopt;
    // Only the low 8 bits are kept: 255, 511 and -1 all give the byte 0xFF.
    bytes.push_back(static_cast<char>(n & 0xFF));
  }
  return bytes;
}

// The extraction members: Array, Offset, then Len unless the width is
// fixed, then Var. `make` turns the bytes into the value for Var.
template <typename Make>
bool Extract(Call& c, std::optional<std::int32_t> fixedLen, Make make) {
  // With a fixed width the arguments are Array, Offset, Var, so Var is index 2. Otherwise Len is
  // at 2 and Var at 3.
  const std::size_t var = fixedLen ? 2 : 3;
  const auto offset = IntegerArg(c, 1);
  std::optional<std::int32_t> len = fixedLen;
  if (!fixedLen) {
    if (const auto given = IntegerArg(c, 2)) len = *given;
  }
  const auto bytes = offset && len ? ElementBytes(c.args[0], *offset, *len) : std::nullopt;
  // A missing Var is refused before make runs, so no value is built without a destination.
  if (!bytes || c.missing(var)) return c.Return(Variant::Bool(false));
  c.args[var] = make(*bytes);
  return c.Return(Variant::Bool(true));
}

// ASCII2EBCDIC and EBCDIC2ASCII: only a text is converted.
template <typename Convert>
bool ConvertText(Call& c, Convert convert) {
  // Non-text input, or a missing output argument, changes nothing. The call still answers true
  // without setting a return value.
  if (c.args[0].IsString() && !c.missing(1)) c.args[1] = Variant::String(convert(c.args[0].Str()));
  return true;
}

// The text arguments of a key tool; false when one is missing or does not
// convert.
template <std::size_t N>
bool Texts(const Call& c, const std::array<std::size_t, N>& at, std::array<std::string, N>& out) {
  // Texts are read in the order the positions are given. The first that is missing or does not
  // convert stops the loop, and later entries of out stay empty.
  for (std::size_t i = 0; i < N; ++i) {
    auto text = TextArg(c, at[i]);
    if (!text) return false;
    out[i] = std::move(*text);
  }
  return true;
}

bool Answer(Call& c, bool ok) { return c.Return(Variant::Bool(ok)); }

}  // namespace

std::span<const OwnService> OwnServices() { return kOwnServices; }

TarvoUtil::TarvoUtil(ScriptUi& ui, RandomSource& random, std::span<const OwnService> services)
    : ui_(&ui),
      keys_(random),
      services_(services.begin(), services.end()) {}

const vbs::ObjectRef& TarvoUtil::Made(vbs::ObjectRef& object, std::string_view progid) {
  // A failed creation leaves the reference null, so the next call tries again.
  if (!object) object = vbs::ObjectRegistry::Global().Create(progid);
  return object;
}

TarvoUtil::~TarvoUtil() = default;

const OwnService* TarvoUtil::FindService(std::string_view progid) const {
  for (const OwnService& s : services_) {
    // Matched without regard to case. The first entry with that ProgID wins.
    if (vbs::EqualsNoCase(s.progid, progid)) return &s;
  }
  return nullptr;
}

vbs::ObjectRef TarvoUtil::CreateObject(std::string_view progid) const {
  // An own service shadows a registry class of the same ProgID.
  if (const OwnService* service = FindService(progid)) return service->create();
  // The interpreter's registry holds its runtime classes and nothing else.
  return vbs::ObjectRegistry::Global().Create(progid);
}

vbs::ObjectRef TarvoUtil::GetObject(std::string_view name) const {
  const OwnService* service = FindService(name);
  // Unlike CreateObject, this never reaches the interpreter's registry.
  return service ? service->create() : nullptr;
}

const vbs::DispatchTable<TarvoUtil>& TarvoUtil::Table() {
  using T = TarvoUtil;
  // Each entry gives the dispatch number, name, argument count for calls, argument count for
  // assignment, and the handler.
  static const vbs::DispatchTable<T> table{
      {1, "ArrayExtractInt", Arity(3), kNoAssignment,
       [](T&, Call& c) {
         // Two bytes, high byte first, read as a signed 16-bit value. 0xFF, 0xFE give 0xFFFE,
         // which is -2. 0x01, 0x02 give 258.
         return Extract(c, 2, [](const std::string& b) {
           const auto hi = static_cast<unsigned char>(b[0]);
           const auto lo = static_cast<unsigned char>(b[1]);
           return Variant::Integer(static_cast<std::int16_t>((hi << 8) | lo));
         });
       }},
      {2, "ArrayExtractArray", Arity(4), kNoAssignment,
       [](T&, Call& c) { return Extract(c, std::nullopt, [](const std::string& b) { return ByteArray(b); }); }},
      {3, "ArrayExtractString", Arity(4), kNoAssignment,
       [](T&, Call& c) {
         return Extract(c, std::nullopt, [](const std::string& b) { return Variant::String(b); });
       }},
      {4, "ArrayExtractEBCDICString", Arity(4), kNoAssignment,
       [](T&, Call& c) {
         return Extract(c, std::nullopt, [](const std::string& b) { return Variant::String(EbcdicToAscii(b)); });
       }},
      {5, "ArrayExtractTimeStamp", Arity(3), kNoAssignment,
       [](T&, Call& c) {
         // Exactly six bytes are passed to LoadTandemTimestamp, and its result is returned as a
         // Double.
         return Extract(c, 6, [](const std::string& b) {
           return Variant::Double(
               static_cast<double>(LoadTandemTimestamp(reinterpret_cast<const unsigned char*>(b.data()))));
         });
       }},
      {6, "DesDecrypt", Arity(2), kNoAssignment,
       [](T& self, Call& c) {
         std::array<std::string, 2> a;  // Key, Block
         // The key is argument 0 and the block is argument 1. The tool's result left in a[1]
         // replaces the block argument only on success.
         if (!Texts<2>(c, {0, 1}, a) || !self.keys_.DesDecrypt(a[0], a[1])) return Answer(c, false);
         SetByRef(c, 1, std::move(a[1]));
         return Answer(c, true);
       }},
      {7, "DesEncrypt", Arity(2), kNoAssignment,
       [](T& self, Call& c) {
         std::array<std::string, 2> a;  // Key, Block
         if (!Texts<2>(c, {0, 1}, a) || !self.keys_.DesEncrypt(a[0], a[1])) return Answer(c, false);
         SetByRef(c, 1, std::move(a[1]));
         return Answer(c, true);
       }},
      {8, "DecimalToHex", Arity(2), kNoAssignment,
       [](T& self, Call& c) {
         std::array<std::string, 1> a;  // Decimal
         std::string hex;
         // The output comes first here: argument 0 receives the hex text and argument 1 holds the
         // decimal input. Only argument 1 must be text.
         if (!Texts<1>(c, {1}, a) || !self.keys_.DecimalToHex(hex, a[0])) return Answer(c, false);
         SetByRef(c, 0, std::move(hex));
         return Answer(c, true);
       }},
      {9, "HexToDecimal", Arity(2), kNoAssignment,
       [](T& self, Call& c) {
         std::array<std::string, 1> a;  // Hex
         std::string decimal;
         // Same order as DecimalToHex: output at argument 0, input at argument 1.
         if (!Texts<1>(c, {1}, a) || !self.keys_.HexToDecimal(decimal, a[0])) return Answer(c, false);
         SetByRef(c, 0, std::move(decimal));
         return Answer(c, true);
       }},
      {10, "HexToExpAscii", Arity(2), kNoAssignment,
       [](T& self, Call& c) {
         std::array<std::string, 1> a;  // Hex
         std::string atm;
         // Again the output is argument 0 and the hex input argument 1.
         if (!Texts<1>(c, {1}, a) || !self.keys_.HexToExpAscii(atm, a[0])) return Answer(c, false);
         SetByRef(c, 0, std::move(atm));
         return Answer(c, true);
       }},
      {11, "GenerateRandomKey", Arity(1), kNoAssignment,
       [](T& self, Call& c) {
         std::string key;
         // Argument 0 is only checked for presence; its current value is not read.
         if (c.missing(0) || !self.keys_.GenerateRandomKey(key)) return Answer(c, false);
         SetByRef(c, 0, std::move(key));
         return Answer(c, true);
       }},
      {12, "GeneratePinBlock", Arity(5), kNoAssignment,
       [](T& self, Call& c) {
         std::array<std::string, 3> a;  // PAN, ClearPin, PinPad
         const auto type = IntegerArg(c, 2);
         std::string block;
         // Arguments are PAN at 0, ClearPin at 1, an integer type at 2 and PinPad at 3. The block
         // goes to argument 4, whose value is not read.
         if (!Texts<3>(c, {0, 1, 3}, a) || !type || !self.keys_.GeneratePinBlock(a[0], a[1], *type, a[2], block))
           return Answer(c, false);
         SetByRef(c, 4, std::move(block));
         return Answer(c, true);
       }},
      {13, "PanFromTrack2", Arity(2), kNoAssignment,
       [](T& self, Call& c) {
         std::array<std::string, 1> a;  // Track2
         std::string pan;
         // Track2 is argument 0. The PAN goes to argument 1, whose value is not read.
         if (!Texts<1>(c, {0}, a) || !self.keys_.PanFromTrack2(a[0], pan)) return Answer(c, false);
         SetByRef(c, 1, std::move(pan));
         return Answer(c, true);
       }},
      {14, "ASCII2EBCDIC", Arity(2), kNoAssignment,
       [](T&, Call& c) { return ConvertText(c, [](std::string_view s) { return AsciiToEbcdic(s); }); }},
      {15, "EBCDIC2ASCII", Arity(2), kNoAssignment,
       [](T&, Call& c) { return ConvertText(c, [](std::string_view s) { return EbcdicToAscii(s); }); }},
      {16, "DUKPTLoadKey", Arity(2), kNoAssignment,
       [](T& self, Call& c) {
         std::array<std::string, 2> a;  // init_key, KSN
         // Only success or failure is answered; nothing is written back to the arguments.
         return Answer(c, Texts<2>(c, {0, 1}, a) && self.keys_.DUKPTLoadKey(a[0], a[1]));
       }},
      {17, "DUKPTEncrypt", Arity(2), kNoAssignment,
       [](T& self, Call& c) {
         std::array<std::string, 1> a;  // PinBlock
         std::string ksn;
         // Argument 0 is both input and output: the pin block is read and, on success, replaced by
         // a[0] as the tool left it. Argument 1 must be present to receive the KSN.
         if (!Texts<1>(c, {0}, a) || c.missing(1) || !self.keys_.DUKPTEncrypt(a[0], ksn)) return Answer(c, false);
         SetByRef(c, 0, std::move(a[0]));
         SetByRef(c, 1, std::move(ksn));
         return Answer(c, true);
       }},
      {18, "PinFromPinBlock", Arity(5), kNoAssignment,
       [](T& self, Call& c) {
         std::array<std::string, 3> a;  // PAN, PinBlock, PinPad
         const auto type = IntegerArg(c, 2);
         std::string pin;
         // Same argument layout as GeneratePinBlock, with the PIN written to argument 4.
         if (!Texts<3>(c, {0, 1, 3}, a) || !type || !self.keys_.PinFromPinBlock(a[0], a[1], *type, a[2], pin))
           return Answer(c, false);
         SetByRef(c, 4, std::move(pin));
         return Answer(c, true);
       }},
      {19, "FSO", Arity(0), kNoAssignment, [](T& self, Call& c) { return c.Return(Variant::FromObject(self.Made(self.fso_, kFileSystemClass))); }},
      {20, "WSHELL", Arity(0), kNoAssignment,
       [](T& self, Call& c) { return c.Return(Variant::FromObject(self.Made(self.wshell_, kShellClass))); }},
      {21, "dukpt_encryption_counter", Arity(0), Arity(1),
       [](T& self, Call& c) {
         // Read as a property, it answers the counter as a Long. An assignment arrives as argument
         // 0.
         if (!c.assigning()) return c.Return(Variant::Long(self.keys_.dukpt_encryption_counter()));
         // A value that is no number is ignored like one out of range.
         if (const auto value = LongArg(c, 0)) self.keys_.set_dukpt_encryption_counter(*value);
         return true;
       }},
      {22, "DUKPTGetClearPinBlock", Arity(4), kNoAssignment,
       [](T& self, Call& c) {
         std::array<std::string, 3> a;  // cur_ksn, init_key, enc_pinblock
         std::string block;
         // cur_ksn, init_key and enc_pinblock are arguments 0 to 2. The clear block goes to
         // argument 3.
         if (!Texts<3>(c, {0, 1, 2}, a) || !self.keys_.DUKPTGetClearPinBlock(a[0], a[1], a[2], block))
           return Answer(c, false);
         SetByRef(c, 3, std::move(block));
         return Answer(c, true);
       }},
      {23, "CreateObject", Arity(1), kNoAssignment,
       [](T& self, Call& c) {
         const auto progid = TextArg(c, 0);
         // A ProgID that is not text gives Nothing rather than a script error.
         return c.Return(Variant::FromObject(progid ? self.CreateObject(*progid) : nullptr));
       }},
      {24, "GetObject", Arity(1), kNoAssignment,
       [](T& self, Call& c) {
         const auto name = TextArg(c, 0);
         return c.Return(Variant::FromObject(name ? self.GetObject(*name) : nullptr));
       }},
      {25, "EncryptionKey", Arity(0), kNoAssignment,
       [](T& self, Call& c) { return c.Return(Variant::String(self.keys_.EncryptionKey())); }},
      {26, "ShowFileDialog", Arity(3), kNoAssignment,
       [](T& self, Call& c) {
         // The types offered are fixed (kScriptFileDialogTypes): the filter
         // argument is not used.
         const auto title = TextArg(c, 0);
         const auto dir = TextArg(c, 1);
         // Without a usable title or directory, the answer is an empty string and no dialog is
         // asked for.
         if (!title || !dir) return c.Return(Variant::String(""));
         // Detach may have switched ui_. The call goes to whichever UI it points at now.
         return c.Return(Variant::String(self.ui_->ShowFileDialog(*title, *dir)));
       }},
  };
  return table;
}

}  // namespace tarvo::scripting
