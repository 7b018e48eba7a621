// Message boundaries on a station's byte stream: a length indicator in front
// of each message, an end-of-text byte after it, or whole HTTP messages.
//
// The framer does no I/O. Received bytes are fed in any pieces; Cut() hands
// out one complete message at a time. Framing for sending appends to a
// caller's buffer, so the hot path allocates only when that buffer grows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvo {

enum class BoundaryMode : std::uint16_t { MsgLength = 0, EOT = 1, HTTP = 2 };

struct FramingSettings {
  BoundaryMode mode = BoundaryMode::MsgLength;
  // Bytes of the length indicator: 0, 1 to 8, or 42 for a 2-byte length
  // followed by two zero bytes.
  int indicatorLength = 2;
  bool lengthIncludesIndicator = false;
  // Largest message accepted in EOT and HTTP mode; the length-indicator
  // mode has its own fixed limit (kMaxIndicatedLength).
  std::size_t maxTextMessage = 16u * 1024u * 1024u;
};

class StationFramer {
 public:
  static constexpr std::int64_t kMaxIndicatedLength = 30000;
  static constexpr char kEndOfText = '\x03';

  enum class CutResult {
    Message,        // one message cut; see message()
    NeedMore,       // nothing complete yet
    InvalidLength,  // length indicator outside 0..30000
    TooLarge,       // EOT or HTTP message beyond maxTextMessage
    BadSettings,    // the indicator length cannot be framed
  };

  explicit StationFramer(const FramingSettings& settings);

  // False for indicator lengths outside 0..8 and 42.
  [[nodiscard]] bool valid() const { return valid_; }
  [[nodiscard]] const FramingSettings& settings() const { return settings_; }
  [[nodiscard]] int indicatorLength() const { return indicatorLength_; }
  [[nodiscard]] int headerLength() const { return headerLength_; }

  // Appends the framed message to out. False (out unchanged) when the
  // settings are invalid or the length does not fit the indicator.
  [[nodiscard]] bool Frame(std::string_view message, std::string& out) const;

  // Adds received bytes behind what is buffered.
  void Feed(std::string_view bytes);

  // Cuts the next message. After Message, message() views it; the view stays
  // valid until the next Feed or Cut. After an error the framer stays in
  // error: the stream cannot be resynchronised.
  [[nodiscard]] CutResult Cut();
  [[nodiscard]] std::string_view message() const { return message_; }

  // Bytes buffered and not yet cut.
  [[nodiscard]] std::size_t buffered() const { return buffer_.size() - start_; }

 private:
  CutResult CutLength(std::string_view data);
  CutResult CutEot(std::string_view data);
  CutResult CutHttp(std::string_view data);
  void Consume(std::size_t n) { start_ += n; }

  FramingSettings settings_;
  bool valid_ = true;
  int indicatorLength_ = 2;
  int headerLength_ = 2;
  std::string buffer_;
  std::size_t start_ = 0;   // bytes at the front already cut
  std::size_t scanned_ = 0; // bytes after start_ already searched (EOT, HTTP)
  std::string_view message_;
  CutResult failed_ = CutResult::NeedMore;  // sticky error, NeedMore = none
};

}  // namespace tarvo
