#include "comms/station_framer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "utils/hex.h"

namespace tarvo {
namespace {

using Cut = StationFramer::CutResult;

FramingSettings Settings(BoundaryMode mode, int w = 2, bool included = false) {
  FramingSettings s;
  s.mode = mode;
  s.indicatorLength = w;
  s.lengthIncludesIndicator = included;
  return s;
}

std::string Bytes(const char* hex) { return *FromHex(hex); }

// Feeds the pieces in order and returns every message cut, and the last
// result that was not Message.
std::vector<std::string> Deliver(const FramingSettings& s, const std::vector<std::string_view>& pieces,
                                 Cut* last = nullptr) {
  StationFramer f(s);
  std::vector<std::string> out;
  Cut r = Cut::NeedMore;
  for (auto piece : pieces) {
    f.Feed(piece);
    while ((r = f.Cut()) == Cut::Message) out.emplace_back(f.message());
  }
  if (last) *last = r;
  return out;
}

TEST(StationFramer, FramesKnownVectors) {
  struct Case {
    FramingSettings settings;
    const char* message;
    const char* wire;
  };
  const Case cases[] = {
      {Settings(BoundaryMode::MsgLength, 2, false), "414243", "0003414243"},
      {Settings(BoundaryMode::MsgLength, 2, true), "414243", "0005414243"},
      {Settings(BoundaryMode::MsgLength, 42, false), "414243", "00030000414243"},
      {Settings(BoundaryMode::MsgLength, 42, true), "414243", "00050000414243"},
      {Settings(BoundaryMode::MsgLength, 4, false), "414243", "00000003414243"},
      {Settings(BoundaryMode::MsgLength, 8, true), "414243", "000000000000000B414243"},
      {Settings(BoundaryMode::MsgLength, 1, false), "414243", "03414243"},
      {Settings(BoundaryMode::MsgLength, 3, false), "414243", "000003414243"},
      {Settings(BoundaryMode::MsgLength, 0, false), "414243", "414243"},
      {Settings(BoundaryMode::MsgLength, 2, false), "", "0000"},
      {Settings(BoundaryMode::MsgLength, 0, false), "", ""},
      {Settings(BoundaryMode::EOT), "414243", "41424303"},
      {Settings(BoundaryMode::EOT), "41424303", "41424303"},
      {Settings(BoundaryMode::EOT), "", "03"},
      {Settings(BoundaryMode::HTTP), "414243", "414243"},
  };
  for (const auto& c : cases) {
    StationFramer f(c.settings);
    std::string out = "\x7F";  // framing appends
    ASSERT_TRUE(f.Frame(Bytes(c.message), out)) << c.wire;
    EXPECT_EQ(ToHex(out), std::string("7F") + c.wire);
  }
}

TEST(StationFramer, RefusesLengthsTheIndicatorCannotHold) {
  StationFramer two(Settings(BoundaryMode::MsgLength, 2, false));
  std::string out;
  EXPECT_TRUE(two.Frame(std::string(65535, 'x'), out));
  out.clear();
  EXPECT_FALSE(two.Frame(std::string(65536, 'x'), out));
  EXPECT_TRUE(out.empty());
  StationFramer twoIncluded(Settings(BoundaryMode::MsgLength, 2, true));
  EXPECT_FALSE(twoIncluded.Frame(std::string(65534, 'x'), out));
  StationFramer one(Settings(BoundaryMode::MsgLength, 1, false));
  EXPECT_FALSE(one.Frame(std::string(256, 'x'), out));
}

TEST(StationFramer, RejectsUnsupportedIndicatorLengths) {
  for (int w : {-1, 9, 41, 43}) {
    StationFramer f(Settings(BoundaryMode::MsgLength, w));
    EXPECT_FALSE(f.valid()) << w;
    std::string out;
    EXPECT_FALSE(f.Frame("A", out));
    f.Feed("0001");
    EXPECT_EQ(f.Cut(), Cut::BadSettings);
  }
}

TEST(StationFramer, CutsKnownVectors) {
  struct Case {
    FramingSettings settings;
    const char* wire;
    std::vector<const char*> messages;
  };
  const Case cases[] = {
      {Settings(BoundaryMode::MsgLength, 2, false), "0003414243" "00015A", {"414243", "5A"}},
      {Settings(BoundaryMode::MsgLength, 2, true), "0005414243" "0002", {"414243", ""}},
      {Settings(BoundaryMode::MsgLength, 42, false), "00030000414243", {"414243"}},
      // The two bytes after a 42-style length are ignored on receiving.
      {Settings(BoundaryMode::MsgLength, 42, false), "0001FFFF41", {"41"}},
      {Settings(BoundaryMode::MsgLength, 4, false), "00000001" "41", {"41"}},
      // An eight-byte length is read by its low 32 bits.
      {Settings(BoundaryMode::MsgLength, 8, false), "FFFFFFFF00000001" "41", {"41"}},
      {Settings(BoundaryMode::MsgLength, 3, true), "000004" "41", {"41"}},
      {Settings(BoundaryMode::EOT), "4103" "4203", {"4103", "4203"}},
      {Settings(BoundaryMode::EOT), "0303", {"03", "03"}},
  };
  for (const auto& c : cases) {
    Cut last;
    const auto got = Deliver(c.settings, {Bytes(c.wire)}, &last);
    ASSERT_EQ(got.size(), c.messages.size()) << c.wire;
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(ToHex(got[i]), c.messages[i]) << c.wire;
    EXPECT_EQ(last, Cut::NeedMore) << c.wire;
  }
}

TEST(StationFramer, InvalidLengthsStopTheStream) {
  struct Case {
    FramingSettings settings;
    const char* wire;
  };
  const Case cases[] = {
      {Settings(BoundaryMode::MsgLength, 2, false), "7531"},              // 30001
      {Settings(BoundaryMode::MsgLength, 4, false), "80000000"},          // negative
      {Settings(BoundaryMode::MsgLength, 8, false), "00000000FFFFFFFF"},  // low 32 bits negative
      {Settings(BoundaryMode::MsgLength, 2, true), "0001"},               // less than the indicator
  };
  for (const auto& c : cases) {
    StationFramer f(c.settings);
    f.Feed(Bytes(c.wire));
    EXPECT_EQ(f.Cut(), Cut::InvalidLength) << c.wire;
    f.Feed(Bytes("0000"));
    EXPECT_EQ(f.Cut(), Cut::InvalidLength) << "the error is sticky: " << c.wire;
  }
  // 30000 itself is allowed.
  Cut last;
  const std::string big = Bytes("7530") + std::string(30000, 'x');
  EXPECT_EQ(Deliver(Settings(BoundaryMode::MsgLength), {big}, &last).size(), 1u);
}

TEST(StationFramer, WithoutIndicatorEachBatchIsOneMessage) {
  const auto s = Settings(BoundaryMode::MsgLength, 0);
  const auto got = Deliver(s, {"AB", "C"});
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], "AB");
  EXPECT_EQ(got[1], "C");
  Cut last;
  EXPECT_TRUE(Deliver(s, {std::string(30001, 'x')}, &last).empty());
  EXPECT_EQ(last, Cut::InvalidLength);
}

TEST(StationFramer, HttpCutsOneResponseAtItsContentLength) {
  const auto s = Settings(BoundaryMode::HTTP);
  const std::string noBody = "HTTP/1.1 204 No Content\r\nServer: x\r\n\r\n";
  const std::string withBody = "HTTP/1.1 200 OK\r\ncontent-LENGTH:  10\r\n\r\n0123456789";
  Cut last;
  // Incomplete body: nothing yet.
  EXPECT_TRUE(Deliver(s, {withBody.substr(0, withBody.size() - 1)}, &last).empty());
  EXPECT_EQ(last, Cut::NeedMore);
  const auto got = Deliver(s, {noBody + withBody + noBody});
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], noBody);
  EXPECT_EQ(got[1], withBody);
  EXPECT_EQ(got[2], noBody);
  // "Content-Length" inside a value or a body does not count.
  const std::string tricky = "POST / HTTP/1.1\r\nX-Note: Content-Length: 99\r\n\r\n";
  EXPECT_EQ(Deliver(s, {tricky}).size(), 1u);
}

TEST(StationFramer, TextModesHaveASizeLimit) {
  auto eot = Settings(BoundaryMode::EOT);
  eot.maxTextMessage = 100;
  Cut last;
  EXPECT_TRUE(Deliver(eot, {std::string(101, 'x')}, &last).empty());
  EXPECT_EQ(last, Cut::TooLarge);
  EXPECT_EQ(Deliver(eot, {std::string(99, 'x') + "\x03"}, &last).size(), 1u);
  EXPECT_TRUE(Deliver(eot, {std::string(100, 'x') + "\x03"}, &last).empty());
  EXPECT_EQ(last, Cut::TooLarge);

  auto http = Settings(BoundaryMode::HTTP);
  http.maxTextMessage = 100;
  EXPECT_TRUE(Deliver(http, {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n"}, &last).empty());
  EXPECT_EQ(last, Cut::TooLarge);
  EXPECT_TRUE(Deliver(http, {std::string(101, 'x')}, &last).empty());
  EXPECT_EQ(last, Cut::TooLarge);
}

// The messages delivered must not depend on how the stream is cut into
// reads: every single cut position, and one byte at a time.
TEST(StationFramer, DeliveryDoesNotDependOnReadBoundaries) {
  struct Case {
    FramingSettings settings;
    std::vector<std::string> messages;
  };
  const std::vector<std::string> binary = {"ABC", "", std::string("\x00\x03\xFF", 3), std::string(250, 'z'), "Q"};
  const std::vector<std::string> eotMessages = {"ABC\x03", "\x03", "long text\x03"};
  const std::vector<std::string> http = {
      "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello",
      "GET / HTTP/1.1\r\nHost: x\r\n\r\n",
      "HTTP/1.1 200 OK\r\nCONTENT-LENGTH:0\r\n\r\n",
      "HTTP/1.1 200 OK\r\ncontent-length: 4\r\n\r\n\r\n\r\n",
  };
  std::vector<Case> cases;
  for (int w : {1, 2, 3, 4, 5, 6, 7, 8, 42}) {
    for (bool included : {false, true}) cases.push_back({Settings(BoundaryMode::MsgLength, w, included), binary});
  }
  cases.push_back({Settings(BoundaryMode::EOT), eotMessages});
  cases.push_back({Settings(BoundaryMode::HTTP), http});

  for (const auto& c : cases) {
    StationFramer framer(c.settings);
    std::string stream;
    for (const auto& m : c.messages) ASSERT_TRUE(framer.Frame(m, stream));
    const std::string label = "mode " + std::to_string(static_cast<int>(c.settings.mode)) + " w " +
                              std::to_string(c.settings.indicatorLength);
    ASSERT_EQ(Deliver(c.settings, {stream}), c.messages) << label;
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
      const std::string_view all(stream);
      ASSERT_EQ(Deliver(c.settings, {all.substr(0, cut), all.substr(cut)}), c.messages) << label << " cut " << cut;
    }
    std::vector<std::string_view> single;
    for (std::size_t i = 0; i < stream.size(); ++i) single.push_back(std::string_view(stream).substr(i, 1));
    ASSERT_EQ(Deliver(c.settings, single), c.messages) << label << " byte by byte";
  }
}

}  // namespace
}  // namespace tarvo
