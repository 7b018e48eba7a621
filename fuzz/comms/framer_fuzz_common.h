// Shared body of the framer fuzz targets: the input chooses the framing
// settings and how the stream is cut into reads; the stream then ends (as
// when the peer closes). Every message cut must be within the limits, and
// framing it again must cut back to the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "comms/station_framer.h"

namespace tarvo::fuzz {

// Binary indicators: the first byte picks the width (and 9, which cannot
// be framed) and, with its top bit, whether the length includes it.
inline FramingSettings BinarySettings(BoundaryMode mode, std::uint8_t choice) {
  static constexpr int kWidths[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 42, 9};
  FramingSettings s;
  s.mode = mode;
  s.indicatorLength = kWidths[choice % (sizeof kWidths / sizeof kWidths[0])];
  s.lengthIncludesIndicator = (choice & 0x80) != 0;
  return s;
}

// Decimal indicators: ASCII digits and packed BCD, and widths neither can
// frame.
inline FramingSettings DecimalSettings(std::uint8_t choice) {
  struct Form {
    LengthForm form;
    int width;
  };
  static constexpr Form kForms[] = {{LengthForm::Ascii, 2}, {LengthForm::Ascii, 4}, {LengthForm::Ascii, 6},
                                    {LengthForm::Bcd, 2},   {LengthForm::Ascii, 3}, {LengthForm::Bcd, 4}};
  const Form& f = kForms[choice % (sizeof kForms / sizeof kForms[0])];
  FramingSettings s;
  s.mode = BoundaryMode::MsgLength;
  s.lengthForm = f.form;
  s.indicatorLength = f.width;
  s.lengthIncludesIndicator = (choice & 0x80) != 0;
  return s;
}

inline void FuzzFramer(FramingSettings s, const std::uint8_t* data, std::size_t size) {
  if (size < 2) return;
  const BoundaryMode mode = s.mode;
  s.maxTextMessage = 4096;
  const std::size_t piece = 1 + data[1] % 64;
  const std::string_view stream(reinterpret_cast<const char*>(data + 2), size - 2);

  StationFramer framer(s);
  std::vector<std::string> messages;
  auto cutAll = [&] {
    for (;;) {
      const auto r = framer.Cut();
      if (r != StationFramer::CutResult::Message) break;
      messages.emplace_back(framer.message());
    }
  };
  for (std::size_t at = 0; at < stream.size(); at += piece) {
    framer.Feed(stream.substr(at, piece));
    cutAll();
  }
  framer.FeedEnd();
  cutAll();
  for (const auto& m : messages) {
    if (mode == BoundaryMode::MsgLength && framer.headerLength() > 0 &&
        m.size() > static_cast<std::size_t>(StationFramer::kMaxIndicatedLength)) {
      std::abort();
    }
    if (mode != BoundaryMode::MsgLength && m.size() > s.maxTextMessage) std::abort();
    // Round trip: what was cut, framed again, cuts to itself (the
    // indicator-less form is batch-defined and has nothing to check).
    if (mode == BoundaryMode::MsgLength && framer.headerLength() == 0) continue;
    std::string wire;
    if (!framer.Frame(m, wire)) continue;
    StationFramer again(s);
    again.Feed(wire);
    again.FeedEnd();  // an HTTP body that ran to the close ends here again
    if (again.Cut() != StationFramer::CutResult::Message) std::abort();
    // EOT adds nothing to a message that already ends with its byte; HTTP
    // passes through: either way the cut equals the message.
    if (again.message() != m) std::abort();
  }
}

}  // namespace tarvo::fuzz
