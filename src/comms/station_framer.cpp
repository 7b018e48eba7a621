#include "comms/station_framer.h"

#include <algorithm>
#include <cctype>

namespace tarvo {
namespace {

constexpr std::string_view kHeaderEnd = "\r\n\r\n";
constexpr std::string_view kContentLength = "content-length:";

bool EqualsNoCase(std::string_view a, std::string_view lowerB) {
  if (a.size() != lowerB.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != lowerB[i]) return false;
  }
  return true;
}

// Position of the first header line "Content-Length:" (any case) inside the
// header block, or npos. Only line starts count, so a value or another
// header that merely contains the words does not.
std::size_t FindContentLength(std::string_view head) {
  std::size_t lineStart = 0;
  while (lineStart < head.size()) {
    if (head.size() - lineStart >= kContentLength.size() &&
        EqualsNoCase(head.substr(lineStart, kContentLength.size()), kContentLength)) {
      return lineStart + kContentLength.size();
    }
    const auto eol = head.find("\r\n", lineStart);
    if (eol == std::string_view::npos) break;
    lineStart = eol + 2;
  }
  return std::string_view::npos;
}

}  // namespace

StationFramer::StationFramer(const FramingSettings& settings) : settings_(settings) {
  const int w = settings.indicatorLength;
  if (w == 42) {
    indicatorLength_ = 2;
    headerLength_ = 4;
  } else if (w >= 0 && w <= 8) {
    indicatorLength_ = w;
    headerLength_ = w;
  } else {
    valid_ = false;
    indicatorLength_ = 0;
    headerLength_ = 0;
  }
  if (settings.mode != BoundaryMode::MsgLength && settings.mode != BoundaryMode::EOT &&
      settings.mode != BoundaryMode::HTTP) {
    valid_ = false;
  }
}

bool StationFramer::Frame(std::string_view message, std::string& out) const {
  if (!valid_) return false;
  switch (settings_.mode) {
    case BoundaryMode::MsgLength: {
      if (headerLength_ == 0) {
        out.append(message);
        return true;
      }
      const int w = indicatorLength_;
      std::uint64_t length = message.size();
      if (settings_.lengthIncludesIndicator) length += static_cast<std::uint64_t>(w);
      // A length that does not fit would reach the peer cut to its low bytes
      // and desynchronise the stream; refuse it instead.
      if (w < 8 && length >= (std::uint64_t{1} << (8 * w))) return false;
      const std::size_t at = out.size();
      out.resize(at + static_cast<std::size_t>(headerLength_) + message.size());
      char* p = out.data() + at;
      for (int i = w - 1; i >= 0; --i) {
        p[i] = static_cast<char>(length & 0xFF);
        length >>= 8;
      }
      for (int i = w; i < headerLength_; ++i) p[i] = 0;
      std::copy(message.begin(), message.end(), p + headerLength_);
      return true;
    }
    case BoundaryMode::EOT:
      out.append(message);
      if (message.empty() || message.back() != kEndOfText) out.push_back(kEndOfText);
      return true;
    case BoundaryMode::HTTP:
      out.append(message);
      return true;
  }
  return false;
}

void StationFramer::Feed(std::string_view bytes) {
  message_ = {};
  if (start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  } else if (start_ > 0 && start_ >= buffer_.size() / 2) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  buffer_.append(bytes);
}

StationFramer::CutResult StationFramer::Cut() {
  message_ = {};
  if (!valid_) return CutResult::BadSettings;
  if (failed_ != CutResult::NeedMore) return failed_;
  const std::string_view data(buffer_.data() + start_, buffer_.size() - start_);
  CutResult r = CutResult::NeedMore;
  switch (settings_.mode) {
    case BoundaryMode::MsgLength: r = CutLength(data); break;
    case BoundaryMode::EOT: r = CutEot(data); break;
    case BoundaryMode::HTTP: r = CutHttp(data); break;
  }
  if (r != CutResult::Message && r != CutResult::NeedMore) failed_ = r;
  return r;
}

StationFramer::CutResult StationFramer::CutLength(std::string_view data) {
  const auto h = static_cast<std::size_t>(headerLength_);
  if (h == 0) {
    // Without an indicator each batch of received bytes is one message.
    if (data.empty()) return CutResult::NeedMore;
    if (data.size() > static_cast<std::size_t>(kMaxIndicatedLength)) return CutResult::InvalidLength;
    message_ = data;
    Consume(data.size());
    return CutResult::Message;
  }
  if (data.size() < h) return CutResult::NeedMore;
  const int w = indicatorLength_;
  std::uint64_t raw = 0;
  for (int i = 0; i < w; ++i) raw = (raw << 8) | static_cast<unsigned char>(data[static_cast<std::size_t>(i)]);
  std::int64_t length;
  if (w >= 4) {
    // Four- and eight-byte indicators are read as a signed 32-bit number
    // (the low 32 bits of an eight-byte one).
    length = static_cast<std::int32_t>(static_cast<std::uint32_t>(raw & 0xFFFFFFFFu));
  } else {
    length = static_cast<std::int64_t>(raw);
  }
  if (settings_.lengthIncludesIndicator) length -= w;
  if (length < 0 || length > kMaxIndicatedLength) return CutResult::InvalidLength;
  const auto len = static_cast<std::size_t>(length);
  if (data.size() - h < len) return CutResult::NeedMore;
  message_ = data.substr(h, len);
  Consume(h + len);
  return CutResult::Message;
}

StationFramer::CutResult StationFramer::CutEot(std::string_view data) {
  const auto pos = data.find(kEndOfText, scanned_);
  if (pos == std::string_view::npos) {
    scanned_ = data.size();
    return data.size() > settings_.maxTextMessage ? CutResult::TooLarge : CutResult::NeedMore;
  }
  if (pos + 1 > settings_.maxTextMessage) return CutResult::TooLarge;
  message_ = data.substr(0, pos + 1);
  Consume(pos + 1);
  scanned_ = 0;
  return CutResult::Message;
}

StationFramer::CutResult StationFramer::CutHttp(std::string_view data) {
  // Resume the search a few bytes back: the blank line may straddle pieces.
  const std::size_t from = scanned_ >= kHeaderEnd.size() ? scanned_ - (kHeaderEnd.size() - 1) : 0;
  const auto end = data.find(kHeaderEnd, from);
  if (end == std::string_view::npos) {
    scanned_ = data.size();
    return data.size() > settings_.maxTextMessage ? CutResult::TooLarge : CutResult::NeedMore;
  }
  const std::size_t headSize = end + kHeaderEnd.size();
  std::uint64_t body = 0;
  const auto at = FindContentLength(data.substr(0, end + 2));
  if (at != std::string_view::npos) {
    std::size_t i = at;
    while (i < end && (data[i] == ' ' || data[i] == '\t')) ++i;
    while (i < end && data[i] >= '0' && data[i] <= '9') {
      body = body * 10 + static_cast<unsigned>(data[i] - '0');
      if (body > settings_.maxTextMessage) return CutResult::TooLarge;
      ++i;
    }
  }
  if (headSize + body > settings_.maxTextMessage) return CutResult::TooLarge;
  if (data.size() - headSize < body) {
    scanned_ = end;  // the header block is complete; only the body is awaited
    return CutResult::NeedMore;
  }
  // One message is the header block and its body; a second response that
  // arrived in the same read is cut separately.
  const auto total = headSize + static_cast<std::size_t>(body);
  message_ = data.substr(0, total);
  Consume(total);
  scanned_ = 0;
  return CutResult::Message;
}

}  // namespace tarvo
