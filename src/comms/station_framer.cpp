#include "comms/station_framer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

namespace tarvo {
namespace {

constexpr std::string_view kHeaderEnd = "\r\n\r\n";
constexpr std::string_view kCrLf = "\r\n";

struct FormName {
  LengthForm form;
  std::string_view name;
};
constexpr std::array<FormName, 3> kFormNames = {{
    {LengthForm::Binary, "binary"},
    {LengthForm::Ascii, "ascii"},
    {LengthForm::Bcd, "bcd"},
}};

std::string Formatted(std::string_view pattern, int value) {
  char buf[160];
  std::snprintf(buf, sizeof buf, std::string(pattern).c_str(), value);
  return buf;
}

std::uint64_t PowerOfTen(int n) {
  std::uint64_t v = 1;
  for (int i = 0; i < n; ++i) v *= 10;
  return v;
}

// The length indicator in both directions, so that what is written and what
// is read cannot drift apart. w is the indicator's byte count.
bool WriteLength(LengthForm form, int w, std::uint64_t length, char* out) {
  switch (form) {
    case LengthForm::Binary:
      // A length that does not fit would reach the peer cut to its low bytes
      // and desynchronise the stream; refuse it instead.
      if (w < 8 && length >= (std::uint64_t{1} << (8 * w))) return false;
      for (int i = w - 1; i >= 0; --i) {
        out[i] = static_cast<char>(length & 0xFF);
        length >>= 8;
      }
      return true;
    case LengthForm::Ascii:
      if (length >= PowerOfTen(w)) return false;
      for (int i = w - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + length % 10);
        length /= 10;
      }
      return true;
    case LengthForm::Bcd:
      if (length >= PowerOfTen(2 * w)) return false;
      for (int i = w - 1; i >= 0; --i) {
        const unsigned low = static_cast<unsigned>(length % 10);
        length /= 10;
        const unsigned high = static_cast<unsigned>(length % 10);
        length /= 10;
        out[i] = static_cast<char>((high << 4) | low);
      }
      return true;
  }
  return false;
}

// The length the indicator holds, before the indicator's own bytes are
// taken off; nullopt for an indicator that is no number of its form.
std::optional<std::int64_t> ReadLength(LengthForm form, int w, std::string_view in) {
  switch (form) {
    case LengthForm::Binary: {
      std::uint64_t raw = 0;
      for (int i = 0; i < w; ++i) raw = (raw << 8) | static_cast<unsigned char>(in[static_cast<std::size_t>(i)]);
      // Four-byte indicators are signed 32-bit numbers, and eight-byte ones
      // are read by their low 32 bits, as hosts write them. Every other
      // width is read whole, so that a length beyond the limit is seen as
      // such and never wraps to a small one.
      if (w == 4 || w == 8) return static_cast<std::int32_t>(static_cast<std::uint32_t>(raw & 0xFFFFFFFFu));
      return static_cast<std::int64_t>(raw);
    }
    case LengthForm::Ascii: {
      std::int64_t v = 0;
      for (int i = 0; i < w; ++i) {
        const char c = in[static_cast<std::size_t>(i)];
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
      }
      return v;
    }
    case LengthForm::Bcd: {
      std::int64_t v = 0;
      for (int i = 0; i < w; ++i) {
        const auto b = static_cast<unsigned char>(in[static_cast<std::size_t>(i)]);
        const unsigned high = b >> 4;
        const unsigned low = b & 0x0F;
        if (high > 9 || low > 9) return std::nullopt;
        v = v * 100 + high * 10 + low;
      }
      return v;
    }
  }
  return std::nullopt;
}

bool EqualsNoCase(std::string_view a, std::string_view lowerB) {
  if (a.size() != lowerB.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != lowerB[i]) return false;
  }
  return true;
}

// The value of the first header line "name:" (any case; lowerName ends in
// the colon) inside the header block, without its leading blanks, or
// nullopt. Only line starts count, so a value or another header that merely
// contains the words does not.
std::optional<std::string_view> FindHeader(std::string_view head, std::string_view lowerName) {
  std::size_t lineStart = head.find(kCrLf);  // the start line is no header
  while (lineStart != std::string_view::npos) {
    lineStart += kCrLf.size();
    const auto eol = head.find(kCrLf, lineStart);
    const std::string_view line =
        head.substr(lineStart, eol == std::string_view::npos ? std::string_view::npos : eol - lineStart);
    if (line.size() >= lowerName.size() && EqualsNoCase(line.substr(0, lowerName.size()), lowerName)) {
      std::string_view value = line.substr(lowerName.size());
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
      return value;
    }
    lineStart = eol;
  }
  return std::nullopt;
}

bool EndsWithNoCase(std::string_view text, std::string_view lowerSuffix) {
  return text.size() >= lowerSuffix.size() &&
         EqualsNoCase(text.substr(text.size() - lowerSuffix.size()), lowerSuffix);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Responses to which a body never belongs, whatever their headers say.
bool ResponseHasNoBody(std::string_view head) {
  const auto space = head.find(' ');
  if (space == std::string_view::npos || head.size() < space + 4) return false;
  const std::string_view code = head.substr(space + 1, 3);
  return code[0] == '1' || code == "204" || code == "304";
}

}  // namespace

Status CheckFramingSettings(const FramingSettings& s) {
  if (s.mode != BoundaryMode::MsgLength && s.mode != BoundaryMode::EOT && s.mode != BoundaryMode::HTTP) {
    return Status::Fail(Formatted(kBadBoundaryModeText, static_cast<int>(s.mode)));
  }
  // The indicator is checked in every mode, so that a document switched
  // back to lengths frames as it says.
  const int w = s.indicatorLength;
  switch (s.lengthForm) {
    case LengthForm::Binary:
      if (w == 42 || (w >= 0 && w <= 8)) return Status::Ok();
      return Status::Fail(Formatted(kBadIndicatorLengthText, w));
    case LengthForm::Ascii:
      if (w == 2 || w == 4 || w == 6) return Status::Ok();
      return Status::Fail(Formatted(kBadAsciiDigitsText, w));
    case LengthForm::Bcd:
      if (w == 2) return Status::Ok();
      return Status::Fail(Formatted(kBadBcdBytesText, w));
  }
  return Status::Fail(Formatted(kBadLengthFormText, static_cast<int>(s.lengthForm)));
}

std::string_view LengthFormName(LengthForm form) {
  for (const auto& f : kFormNames) {
    if (f.form == form) return f.name;
  }
  return "unknown";
}

std::optional<LengthForm> ParseLengthFormName(std::string_view name) {
  for (const auto& f : kFormNames) {
    if (f.name == name) return f.form;
  }
  return std::nullopt;
}

StationFramer::StationFramer(const FramingSettings& settings) : settings_(settings) {
  valid_ = CheckFramingSettings(settings).ok();
  const int w = settings.indicatorLength;
  if (!valid_) {
    indicatorLength_ = 0;
    headerLength_ = 0;
  } else if (w == 42) {
    indicatorLength_ = 2;
    headerLength_ = 4;
  } else {
    indicatorLength_ = w;
    headerLength_ = w;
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
      char header[8] = {};
      if (!WriteLength(settings_.lengthForm, w, length, header)) return false;
      const std::size_t at = out.size();
      out.resize(at + static_cast<std::size_t>(headerLength_) + message.size());
      char* p = out.data() + at;
      std::copy(header, header + w, p);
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

void StationFramer::FeedEnd() {
  message_ = {};
  ended_ = true;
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
  const auto read = ReadLength(settings_.lengthForm, w, data);
  if (!read) return CutResult::InvalidLength;
  std::int64_t length = *read;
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
  const std::size_t max = settings_.maxTextMessage;
  if (httpBody_ == HttpBody::Unknown) {
    // Resume the search a few bytes back: the blank line may straddle pieces.
    const std::size_t from = scanned_ >= kHeaderEnd.size() ? scanned_ - (kHeaderEnd.size() - 1) : 0;
    const auto end = data.find(kHeaderEnd, from);
    if (end == std::string_view::npos) {
      scanned_ = data.size();
      return data.size() > max ? CutResult::TooLarge : CutResult::NeedMore;
    }
    httpHead_ = end + kHeaderEnd.size();
    if (httpHead_ > max) return CutResult::TooLarge;
    // The header block with the line end of its last header.
    const std::string_view head = data.substr(0, end + kCrLf.size());
    const bool response = head.substr(0, 5) == "HTTP/";
    const auto contentLength = FindHeader(head, "content-length:");
    const auto transferEncoding = FindHeader(head, "transfer-encoding:");
    if (response && ResponseHasNoBody(head)) {
      httpBody_ = HttpBody::None;
    } else if (transferEncoding && EndsWithNoCase(*transferEncoding, "chunked")) {
      // Chunks win over a length, as every HTTP peer reads them.
      httpBody_ = HttpBody::Chunked;
      chunkAt_ = httpHead_;
      inTrailers_ = false;
    } else if (contentLength) {
      httpBody_ = HttpBody::Length;
      httpLength_ = 0;
      for (const char c : *contentLength) {
        if (c < '0' || c > '9') break;
        httpLength_ = httpLength_ * 10 + static_cast<unsigned>(c - '0');
        if (httpLength_ > max) return CutResult::TooLarge;
      }
    } else if (response) {
      // Neither a length nor chunks: the body runs to the peer's close.
      httpBody_ = HttpBody::UntilClose;
    } else {
      httpBody_ = HttpBody::None;  // a request without either has no body
    }
  }
  switch (httpBody_) {
    case HttpBody::Unknown:
    case HttpBody::None:
      return Deliver(data, httpHead_);
    case HttpBody::Length:
      if (httpHead_ + httpLength_ > max) return CutResult::TooLarge;
      if (data.size() - httpHead_ < httpLength_) return CutResult::NeedMore;
      return Deliver(data, httpHead_ + static_cast<std::size_t>(httpLength_));
    case HttpBody::UntilClose:
      if (data.size() > max) return CutResult::TooLarge;
      if (!ended_) return CutResult::NeedMore;
      return Deliver(data, data.size());
    case HttpBody::Chunked: {
      std::size_t total = 0;
      const CutResult r = ScanChunks(data, total);
      if (r != CutResult::Message) return r;
      return Deliver(data, total);
    }
  }
  return CutResult::NeedMore;
}

// Walks the chunks from chunkAt_ on. The whole message, chunk-size lines
// and trailers included, is delivered once the last chunk and the blank
// line after the trailers have arrived; total is then its size.
StationFramer::CutResult StationFramer::ScanChunks(std::string_view data, std::size_t& total) {
  const std::size_t max = settings_.maxTextMessage;
  for (;;) {
    const std::size_t at = chunkAt_;
    const auto eol = data.find(kCrLf, at);
    if (eol == std::string_view::npos) {
      if (!inTrailers_ && data.size() - at > kMaxChunkLine) return CutResult::InvalidLength;
      return data.size() > max ? CutResult::TooLarge : CutResult::NeedMore;
    }
    if (inTrailers_) {
      chunkAt_ = eol + kCrLf.size();
      if (chunkAt_ > max) return CutResult::TooLarge;
      if (eol == at) {
        total = chunkAt_;
        return CutResult::Message;
      }
      continue;
    }
    if (eol - at > kMaxChunkLine) return CutResult::InvalidLength;
    // chunk-size [ ";" extensions ]: at least one hex digit, then blanks or
    // extensions only.
    std::uint64_t size = 0;
    std::size_t i = at;
    for (int d; i < eol && (d = HexDigit(data[i])) >= 0; ++i) {
      size = size * 16 + static_cast<unsigned>(d);
      if (size > max) return CutResult::TooLarge;
    }
    if (i == at) return CutResult::InvalidLength;
    while (i < eol && (data[i] == ' ' || data[i] == '\t')) ++i;
    if (i < eol && data[i] != ';') return CutResult::InvalidLength;
    const std::size_t bodyAt = eol + kCrLf.size();
    if (size == 0) {
      inTrailers_ = true;
      chunkAt_ = bodyAt;
      continue;
    }
    const std::uint64_t next = bodyAt + size + kCrLf.size();
    if (next > max) return CutResult::TooLarge;
    if (data.size() < next) return CutResult::NeedMore;
    if (data.substr(bodyAt + static_cast<std::size_t>(size), kCrLf.size()) != kCrLf) return CutResult::InvalidLength;
    chunkAt_ = static_cast<std::size_t>(next);
  }
}

StationFramer::CutResult StationFramer::Deliver(std::string_view data, std::size_t total) {
  // One message is the header block and its body; a second message that
  // arrived in the same read is cut separately.
  message_ = data.substr(0, total);
  Consume(total);
  scanned_ = 0;
  httpBody_ = HttpBody::Unknown;
  httpHead_ = 0;
  httpLength_ = 0;
  chunkAt_ = 0;
  inTrailers_ = false;
  return CutResult::Message;
}

}  // namespace tarvo
