// Message boundaries on a station's byte stream: a length indicator in front
// of each message, an end-of-text byte after it, or whole HTTP messages.
//
// The framer does no I/O. Received bytes are fed in any pieces; Cut() hands
// out one complete message at a time. Framing for sending appends to a
// caller's buffer, so the hot path allocates only when that buffer grows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "utils/result.h"

namespace tarvo {

enum class BoundaryMode : std::uint16_t { MsgLength = 0, EOT = 1, HTTP = 2 };

// How a length indicator writes the length. Many host interfaces frame
// with decimal lengths rather than binary ones.
enum class LengthForm : std::uint16_t {
  Binary = 0,  // big-endian unsigned, 0 to 8 bytes or the 4-byte form 42
  Ascii = 1,   // decimal digits, "0123" for 123; 2, 4 or 6 of them
  Bcd = 2,     // packed decimal, two digits a byte, 01 23 for 123; 2 bytes
};

struct FramingSettings {
  BoundaryMode mode = BoundaryMode::MsgLength;
  // Bytes of the length indicator. Binary: 0, 1 to 8, or 42 for a 2-byte
  // length followed by two zero bytes. Ascii: 2, 4 or 6 digits. Bcd: 2.
  int indicatorLength = 2;
  bool lengthIncludesIndicator = false;
  LengthForm lengthForm = LengthForm::Binary;
  // Largest message accepted in EOT and HTTP mode; the length-indicator
  // mode has its own fixed limit (kMaxIndicatedLength).
  std::size_t maxTextMessage = 16u * 1024u * 1024u;
};

// Texts for settings the framer cannot work with.
inline constexpr std::string_view kBadIndicatorLengthText =
    "Length indicator of %d bytes is not supported (binary: 0 to 8 or 42)";
inline constexpr std::string_view kBadAsciiDigitsText =
    "Length indicator of %d decimal digits is not supported (2, 4 or 6)";
inline constexpr std::string_view kBadBcdBytesText =
    "Packed decimal length indicator of %d bytes is not supported (2)";
inline constexpr std::string_view kBadLengthFormText = "Unknown length indicator form %d";
inline constexpr std::string_view kBadBoundaryModeText = "Unknown boundary method %d";

// Success, or the text saying why the settings cannot frame messages.
[[nodiscard]] Status CheckFramingSettings(const FramingSettings& settings);

// The names the command-line tools use for the forms: "binary", "ascii",
// "bcd".
[[nodiscard]] std::string_view LengthFormName(LengthForm form);
[[nodiscard]] std::optional<LengthForm> ParseLengthFormName(std::string_view name);

class StationFramer {
 public:
  static constexpr std::int64_t kMaxIndicatedLength = 30000;
  static constexpr char kEndOfText = '\x03';
  // Longest chunk-size line of a chunked HTTP body (size and extensions).
  static constexpr std::size_t kMaxChunkLine = 1024;

  enum class CutResult {
    Message,        // one message cut; see message()
    NeedMore,       // nothing complete yet
    InvalidLength,  // length indicator outside 0..30000, not digits, or a
                    // malformed HTTP chunk size
    TooLarge,       // EOT or HTTP message beyond maxTextMessage
    BadSettings,    // the indicator cannot be framed (CheckFramingSettings)
  };

  explicit StationFramer(const FramingSettings& settings);

  // False when CheckFramingSettings fails for the settings.
  [[nodiscard]] bool valid() const { return valid_; }
  [[nodiscard]] const FramingSettings& settings() const { return settings_; }
  [[nodiscard]] int indicatorLength() const { return indicatorLength_; }
  [[nodiscard]] int headerLength() const { return headerLength_; }

  // Appends the framed message to out. False (out unchanged) when the
  // settings are invalid or the length does not fit the indicator.
  [[nodiscard]] bool Frame(std::string_view message, std::string& out) const;

  // Adds received bytes behind what is buffered.
  void Feed(std::string_view bytes);
  // The peer has closed: nothing more will be fed. An HTTP response that
  // has neither a length nor chunks ends here and can now be cut.
  void FeedEnd();

  // Cuts the next message. After Message, message() views it; the view stays
  // valid until the next Feed or Cut. After an error the framer stays in
  // error: the stream cannot be resynchronised.
  [[nodiscard]] CutResult Cut();
  [[nodiscard]] std::string_view message() const { return message_; }

  // Bytes buffered and not yet cut.
  [[nodiscard]] std::size_t buffered() const { return buffer_.size() - start_; }

 private:
  // How the body of the HTTP message being cut ends.
  enum class HttpBody : std::uint8_t { Unknown, None, Length, Chunked, UntilClose };

  CutResult CutLength(std::string_view data);
  CutResult CutEot(std::string_view data);
  CutResult CutHttp(std::string_view data);
  CutResult ScanChunks(std::string_view data, std::size_t& total);
  CutResult Deliver(std::string_view data, std::size_t total);
  void Consume(std::size_t n) { start_ += n; }

  FramingSettings settings_;
  bool valid_ = true;
  bool ended_ = false;
  int indicatorLength_ = 2;
  int headerLength_ = 2;
  std::string buffer_;
  std::size_t start_ = 0;   // bytes at the front already cut
  std::size_t scanned_ = 0; // bytes after start_ already searched (EOT, HTTP)
  // HTTP: what the header block of the message being cut said, and where
  // the next chunk-size or trailer line starts (from the message's start).
  HttpBody httpBody_ = HttpBody::Unknown;
  std::size_t httpHead_ = 0;
  std::uint64_t httpLength_ = 0;
  std::size_t chunkAt_ = 0;
  bool inTrailers_ = false;
  std::string_view message_;
  CutResult failed_ = CutResult::NeedMore;  // sticky error, NeedMore = none
};

}  // namespace tarvo
