// The wire layout of token buffers, as plain bytes: the BASE24 header token
// with its eye catcher, count and length; each token's eye catcher, ID and
// data length; the OTHERTOKEN layout with configurable widths; and the
// document options that change how counts and lengths are written.
//
// Building and parsing share every rule here, so that whatever the builder
// writes the parser reads back, for every option combination:
// - TOKEN_LENGTH_WORD counts character-form data lengths in 16-bit words
//   (BASE24 ASCII and OTHERTOKEN text lengths); binary lengths always count
//   bytes. Odd data is padded with one byte so the words cover it exactly.
// - DONOT_COUNT_HDR_TOKEN leaves the header token out of the ASCII count and
//   length; a BINARY header always counts itself.
// - XMLEYECATCHER escapes the ASCII header eye catcher ("&amp; "), making the
//   header 16 bytes; a BINARY buffer is not text and keeps "& ".
// Numbers that do not fit their width are refused, never cut.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "model/document_options.h"
#include "model/field_def.h"
#include "utils/result.h"

namespace tarvo {

inline constexpr std::string_view kHeaderEyeCatcher = "& ";
inline constexpr std::string_view kXmlHeaderEyeCatcher = "&amp; ";
inline constexpr std::string_view kTokenEyeCatcher = "! ";
inline constexpr std::size_t kMaxTokenIdWidth = 10;

struct TokenWireFormat {
  TokenType type = TokenType::BASE24;
  Representation representation = Representation::ASCII;
  std::size_t idWidth = 2;      // OTHERTOKEN: 0 = the length of the matching defined ID
  std::size_t lengthWidth = 5;  // OTHERTOKEN: 0 = no length field
  bool lengthInWords = false;   // TOKEN_LENGTH_WORD
  bool xmlEyeCatcher = false;   // XMLEYECATCHER
  bool doNotCountHeader = false;  // DONOT_COUNT_HDR_TOKEN

  // The layout of a TOKENBUFFER field under a document's options. A BASE24
  // buffer that is not BINARY is taken as ASCII.
  [[nodiscard]] static TokenWireFormat For(const FieldDef& def, const DocumentOptions& options);
  [[nodiscard]] static TokenWireFormat Base24(bool binary, const DocumentOptions& options = {});

  [[nodiscard]] bool IsBase24() const noexcept { return type == TokenType::BASE24; }
  [[nodiscard]] bool IsBinary() const noexcept { return representation == Representation::BINARY; }
  [[nodiscard]] std::string_view HeaderEyeCatcher() const noexcept {
    return xmlEyeCatcher && !IsBinary() ? kXmlHeaderEyeCatcher : kHeaderEyeCatcher;
  }
  // Count and length width in the header token.
  [[nodiscard]] std::size_t HeaderNumberWidth() const noexcept { return IsBinary() ? 2 : 5; }
  [[nodiscard]] std::size_t HeaderSize() const noexcept {
    return HeaderEyeCatcher().size() + 2 * HeaderNumberWidth();
  }
  // Whether the header's count and length include the header token itself.
  [[nodiscard]] bool HeaderCountsItself() const noexcept { return IsBinary() || !doNotCountHeader; }
  // Data lengths in 16-bit words (character forms with TOKEN_LENGTH_WORD).
  [[nodiscard]] bool WordLengths() const noexcept { return lengthInWords && !IsBinary(); }
  // BASE24: the ID is two characters and the length 5 digits (plus a blank)
  // or 2 bytes; OTHERTOKEN: the configured widths.
  [[nodiscard]] std::size_t IdWidth() const noexcept { return IsBase24() ? 2 : idWidth; }
  [[nodiscard]] std::size_t LengthDigits() const noexcept {
    return IsBase24() ? (IsBinary() ? 2 : 5) : lengthWidth;
  }
  // Bytes of the token length field (BASE24 ASCII adds the blank after it).
  [[nodiscard]] std::size_t LengthFieldSize() const noexcept {
    return LengthDigits() + (IsBase24() && !IsBinary() ? 1 : 0);
  }
  [[nodiscard]] std::size_t TokenEyeCatcherSize() const noexcept { return IsBase24() ? 2 : 0; }
  // The byte used to pad odd data to whole words.
  [[nodiscard]] char PadByte() const noexcept {
    return representation == Representation::EBCDIC ? '\x40' : ' ';
  }
};

// ---- Numbers -----------------------------------------------------------------
// A count or length in `width` bytes: BINARY big-endian; HEXINASCII upper-case
// hexadecimal digits; EBCDIC decimal digits in EBCDIC; every other form decimal
// ASCII digits; zero-padded. nullopt when the value does not fit.
[[nodiscard]] std::optional<std::string> EncodeTokenNumber(std::uint64_t value, std::size_t width,
                                                           Representation representation);
// The inverse; nullopt for a character that is not a digit of the form, an
// empty field or a value beyond 64 bits.
[[nodiscard]] std::optional<std::uint64_t> DecodeTokenNumber(std::string_view bytes,
                                                             Representation representation);

// ---- Pieces the builder writes -------------------------------------------------
// Header token count field for `tokens` tokens (the header not included).
[[nodiscard]] std::optional<std::string> EncodeHeaderCount(const TokenWireFormat& f, std::size_t tokens);
// Header token length field for a whole buffer of `bufferBytes` bytes.
[[nodiscard]] std::optional<std::string> EncodeHeaderLength(const TokenWireFormat& f, std::size_t bufferBytes);
// Token length field for `dataBytes` bytes of token data (words rounded up).
[[nodiscard]] std::optional<std::string> EncodeTokenLength(const TokenWireFormat& f, std::size_t dataBytes);
// Data bytes a length value read from the wire announces.
[[nodiscard]] std::optional<std::size_t> TokenDataBytes(const TokenWireFormat& f, std::uint64_t lengthValue);

// The ID as the wire holds it, or nullopt when it cannot be written: empty or
// blank, BASE24 not exactly two characters, longer than a fixed width, or for
// BINARY not whole hexadecimal pairs filling the width.
[[nodiscard]] std::optional<std::string> EncodeTokenId(const TokenWireFormat& f, std::string_view id);
// The form in which the parser reports an ID and by which buffers map their
// tokens: trailing blanks of a padded text ID removed, BINARY IDs as
// upper-case hexadecimal. nullopt when EncodeTokenId refuses the ID.
[[nodiscard]] std::optional<std::string> CanonicalTokenId(const TokenWireFormat& f, std::string_view id);

// ---- Whole buffers (tests, fuzzing, tools) ----------------------------------------
struct RawToken {
  std::string id;
  std::string data;

  friend bool operator==(const RawToken&, const RawToken&) = default;
};

// The buffer as the builder writes it, or a failure saying which ID, length
// or header number could not be written.
[[nodiscard]] Result<std::string> SerializeTokenBuffer(const TokenWireFormat& f, std::span<const RawToken> tokens);

// ---- Parsing -------------------------------------------------------------------
struct TokenHeaderView {
  std::size_t offset = 0;
  std::size_t eyeCatcherSize = 0;
  std::size_t numberSize = 0;   // count and length each
  std::uint64_t count = 0;      // as read
  std::uint64_t length = 0;     // as read
  std::size_t tokens = 0;       // tokens the count announces
};

struct TokenView {
  std::string id;               // canonical form
  std::size_t offset = 0;       // first byte of the token
  std::size_t eyeCatcherSize = 0;
  std::size_t idSize = 0;
  std::size_t lengthSize = 0;   // length field bytes (BASE24 ASCII: digits and blank)
  std::size_t dataOffset = 0;
  bool hasLength = false;
  std::size_t dataLength = 0;   // bytes, when hasLength
  std::size_t dataLimit = 0;    // the data never reaches past this offset
};

class TokenParseSink {
 public:
  virtual ~TokenParseSink() = default;
  virtual void OnHeader(const TokenHeaderView&) {}
  // Takes one token; returns the data bytes it used (at most the data length,
  // or the window without a length field), nullopt when it cannot be decoded.
  virtual std::optional<std::size_t> OnToken(const TokenView& token) = 0;
  // OTHERTOKEN with a variable ID width: the defined IDs, canonical form.
  [[nodiscard]] virtual std::span<const std::string> DefinedIds() const { return {}; }
};

// Parses data[start, limit). BASE24 fails on a short or wrong header, a header
// length beyond the data, or a token that is malformed or runs past the data.
// OTHERTOKEN stops at the first token that cannot be parsed and succeeds.
// Every token advances at least one byte; nothing is read outside the range.
[[nodiscard]] Result<std::size_t> ParseTokenBuffer(const TokenWireFormat& f, std::string_view data,
                                                std::size_t start, std::size_t limit, TokenParseSink& sink);

}  // namespace tarvo
