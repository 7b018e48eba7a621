// Shared body of the framer fuzz targets: the input chooses the framing
// settings and how the stream is cut into reads; every message cut must be
// within the limits, and framing it again must cut back to the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "comms/station_framer.h"

namespace tarvo::fuzz {

inline void FuzzFramer(BoundaryMode mode, const std::uint8_t* data, std::size_t size) {
  if (size < 2) return;
  static constexpr int kWidths[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 42, 9};
  FramingSettings s;
  s.mode = mode;
  s.indicatorLength = kWidths[data[0] % (sizeof kWidths / sizeof kWidths[0])];
  s.lengthIncludesIndicator = (data[0] & 0x80) != 0;
  s.maxTextMessage = 4096;
  const std::size_t piece = 1 + data[1] % 64;
  const std::string_view stream(reinterpret_cast<const char*>(data + 2), size - 2);

  StationFramer framer(s);
  std::vector<std::string> messages;
  for (std::size_t at = 0; at < stream.size(); at += piece) {
    framer.Feed(stream.substr(at, piece));
    for (;;) {
      const auto r = framer.Cut();
      if (r != StationFramer::CutResult::Message) break;
      messages.emplace_back(framer.message());
    }
  }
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
    if (again.Cut() != StationFramer::CutResult::Message) std::abort();
    // EOT adds nothing to a message that already ends with its byte; HTTP
    // passes through: either way the cut equals the message.
    if (again.message() != m) std::abort();
  }
}

}  // namespace tarvo::fuzz
