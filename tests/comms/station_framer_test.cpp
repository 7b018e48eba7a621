/*
 * Checks StationFramer in both directions. Frame appends a message to an output string together
 * with its boundary: a binary, ASCII-digit or packed-BCD length indicator, an EOT byte, or nothing
 * for HTTP. Feed and Cut split a received stream back into messages. After each Feed, Cut is
 * called until it stops returning Message; NeedMore waits for bytes, while InvalidLength, TooLarge
 * and BadSettings stop the stream. FeedEnd marks the peer's close, which is what completes an HTTP
 * body that has no length. The last test checks that the messages cut never depend on where the
 * reads split the bytes.
 */
#include "comms/station_framer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "utils/hex.h"

namespace tarvo {
namespace {

using Cut = StationFramer::CutResult;

// By default the indicator is two binary bytes and does not count itself.
FramingSettings Settings(BoundaryMode mode, int w = 2, bool included = false,
                         LengthForm form = LengthForm::Binary) {
  FramingSettings s;
  s.mode = mode;
  s.indicatorLength = w;
  s.lengthIncludesIndicator = included;
  s.lengthForm = form;
  return s;
}

FramingSettings Ascii(int digits, bool included = false) {
  return Settings(BoundaryMode::MsgLength, digits, included, LengthForm::Ascii);
}

// Packed BCD is always two bytes here, because CheckFramingSettings rejects every other width for
// that form.
FramingSettings Bcd(bool included = false) { return Settings(BoundaryMode::MsgLength, 2, included, LengthForm::Bcd); }

std::string Bytes(const char* hex) { return *FromHex(hex); }

// Feeds the pieces in order and returns every message cut, and the last
// result that was not Message. With peerCloses the stream then ends.
std::vector<std::string> Deliver(const FramingSettings& s, const std::vector<std::string_view>& pieces,
                                 Cut* last = nullptr, bool peerCloses = false) {
  // One framer takes all the pieces, so a partial message left from one piece is finished by the
  // next.
  StationFramer f(s);
  std::vector<std::string> out;
  Cut r = Cut::NeedMore;
  for (auto piece : pieces) {
    f.Feed(piece);
    while ((r = f.Cut()) == Cut::Message) out.emplace_back(f.message());
  }
  if (peerCloses) {
    // Cut is drained again after the close, so an HTTP body that ends at the close is delivered.
    f.FeedEnd();
    while ((r = f.Cut()) == Cut::Message) out.emplace_back(f.message());
  }
  // If no pieces were given, last stays NeedMore.
  if (last) *last = r;
  return out;
}

// Worked values: an included two-byte indicator gives 3+2 = 5, written 0005. Width 42 writes a
// two-byte length followed by two zero bytes, and when included it still adds only 2 (0005). Width
// 8 included gives 3+8 = 11, written 0B. EOT appends 03 unless the message already ends in 03.
// HTTP is sent unchanged.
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
      // Decimal lengths: ASCII digits and packed BCD.
      {Ascii(4), "414243", "30303033414243"},
      {Ascii(4, true), "414243", "30303037414243"},
      {Ascii(2), "", "3030"},
      {Ascii(6), "414243", "303030303033414243"},
      {Ascii(2, true), "414243", "3035414243"},
      {Bcd(), "414243", "0003414243"},
      {Bcd(true), "414243", "0005414243"},
  };
  for (const auto& c : cases) {
    StationFramer f(c.settings);
    // The output starts with 7F to show that Frame appends to the string and does not replace it.
    std::string out = "\x7F";  // framing appends
    ASSERT_TRUE(f.Frame(Bytes(c.message), out)) << c.wire;
    EXPECT_EQ(ToHex(out), std::string("7F") + c.wire);
  }
}

// 123 and 1234 as the examples hosts give: "0123" and 01 23.
TEST(StationFramer, DecimalIndicatorsWriteEachDigit) {
  struct Case {
    FramingSettings settings;
    std::size_t length;
    const char* indicator;
  };
  // Worked values: Ascii(6) writes 29999 as the digits 029999. Bcd writes 123 as the bytes 01 23.
  // Bcd(true) counts the indicator, so 123+2 = 125 becomes 01 25, and Ascii(4, true) turns 9995
  // into 9999.
  const Case cases[] = {
      {Ascii(4), 123, "30313233"},   {Ascii(6), 29999, "303239393939"}, {Ascii(2), 99, "3939"},
      {Bcd(), 123, "0123"},          {Bcd(), 1234, "1234"},             {Bcd(), 9999, "9999"},
      {Bcd(true), 123, "0125"},      {Ascii(4, true), 9995, "39393939"},
  };
  for (const auto& c : cases) {
    StationFramer f(c.settings);
    std::string out;
    ASSERT_TRUE(f.Frame(std::string(c.length, 'x'), out)) << c.indicator;
    // headerLength is the indicator size, so only the indicator bytes are compared. The Deliver
    // call below then checks that the same bytes cut back to a message of the original length.
    EXPECT_EQ(ToHex(out.substr(0, static_cast<std::size_t>(f.headerLength()))), c.indicator);
    // and back
    const auto got = Deliver(c.settings, {out});
    ASSERT_EQ(got.size(), 1u) << c.indicator;
    EXPECT_EQ(got[0].size(), c.length);
  }
}

TEST(StationFramer, RefusesLengthsTheIndicatorCannotHold) {
  StationFramer two(Settings(BoundaryMode::MsgLength, 2, false));
  std::string out;
  // The largest value a two-byte binary indicator can hold, 65535, still frames. A failed Frame
  // leaves the output empty.
  EXPECT_TRUE(two.Frame(std::string(65535, 'x'), out));
  out.clear();
  EXPECT_FALSE(two.Frame(std::string(65536, 'x'), out));
  EXPECT_TRUE(out.empty());
  StationFramer twoIncluded(Settings(BoundaryMode::MsgLength, 2, true));
  // Included, the value would be 65534+2 = 65536, which two bytes cannot hold.
  EXPECT_FALSE(twoIncluded.Frame(std::string(65534, 'x'), out));
  StationFramer one(Settings(BoundaryMode::MsgLength, 1, false));
  EXPECT_FALSE(one.Frame(std::string(256, 'x'), out));
  // Decimal forms hold as many digits as they have.
  struct Case {
    FramingSettings settings;
    std::size_t fits;  // the longest message that fits
  };
  // The value that must fit is the message length plus the indicator when included: Ascii(2, true)
  // takes 97 at most because 97+2 = 99, and Bcd(true) takes 9997 at most because 9997+2 = 9999.
  const Case cases[] = {{Ascii(2), 99}, {Ascii(2, true), 97}, {Ascii(4), 9999}, {Bcd(), 9999}, {Bcd(true), 9997}};
  for (const auto& c : cases) {
    StationFramer f(c.settings);
    out.clear();
    EXPECT_TRUE(f.Frame(std::string(c.fits, 'x'), out)) << c.fits;
    out.clear();
    EXPECT_FALSE(f.Frame(std::string(c.fits + 1, 'x'), out)) << c.fits;
    EXPECT_TRUE(out.empty());
  }
}

TEST(StationFramer, RejectsUnsupportedIndicatorLengths) {
  struct Case {
    FramingSettings settings;
    const char* text;
  };
  // The widths accepted are 0 to 8 and 42 for binary, 2, 4 or 6 digits for ASCII, and only 2 for
  // BCD. Unknown enum values are reported with their number.
  const Case cases[] = {
      {Settings(BoundaryMode::MsgLength, -1), "Length indicator of -1 bytes is not supported (binary: 0 to 8 or 42)"},
      {Settings(BoundaryMode::MsgLength, 9), "Length indicator of 9 bytes is not supported (binary: 0 to 8 or 42)"},
      {Settings(BoundaryMode::MsgLength, 41), "Length indicator of 41 bytes is not supported (binary: 0 to 8 or 42)"},
      {Settings(BoundaryMode::MsgLength, 43), "Length indicator of 43 bytes is not supported (binary: 0 to 8 or 42)"},
      {Ascii(3), "Length indicator of 3 decimal digits is not supported (2, 4 or 6)"},
      {Ascii(0), "Length indicator of 0 decimal digits is not supported (2, 4 or 6)"},
      {Ascii(42), "Length indicator of 42 decimal digits is not supported (2, 4 or 6)"},
      {Bcd(), nullptr},
      {Settings(BoundaryMode::MsgLength, 4, false, LengthForm::Bcd),
       "Packed decimal length indicator of 4 bytes is not supported (2)"},
      {Settings(BoundaryMode::MsgLength, 2, false, static_cast<LengthForm>(7)), "Unknown length indicator form 7"},
      {Settings(static_cast<BoundaryMode>(5), 2), "Unknown boundary method 5"},
  };
  for (const auto& c : cases) {
    const Status checked = CheckFramingSettings(c.settings);
    StationFramer f(c.settings);
    if (!c.text) {
      EXPECT_TRUE(checked.ok()) << checked.text();
      EXPECT_TRUE(f.valid());
      continue;
    }
    EXPECT_EQ(checked.text(), c.text);
    // A framer built from rejected settings refuses to frame and answers BadSettings even after it
    // has been fed bytes.
    EXPECT_FALSE(f.valid()) << c.text;
    std::string out;
    EXPECT_FALSE(f.Frame("A", out));
    f.Feed("0001");
    EXPECT_EQ(f.Cut(), Cut::BadSettings);
  }
}

TEST(StationFramer, LengthFormNamesRoundTrip) {
  for (LengthForm form : {LengthForm::Binary, LengthForm::Ascii, LengthForm::Bcd}) {
    EXPECT_EQ(ParseLengthFormName(LengthFormName(form)), form);
  }
  // Parsing is case-sensitive, so "ASCII" is not a name, and neither is the empty string.
  EXPECT_EQ(ParseLengthFormName("ASCII"), std::nullopt);
  EXPECT_EQ(ParseLengthFormName(""), std::nullopt);
}

TEST(StationFramer, CutsKnownVectors) {
  struct Case {
    FramingSettings settings;
    const char* wire;
    std::vector<const char*> messages;
  };
  // In each case the cut ends on NeedMore once the last complete message is out. An EOT message
  // keeps its 03, so 0303 is two messages that are each just 03. The indicator 0002, included,
  // announces an empty message. Ascii(6) announcing 30000 waits for the bytes.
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
      // Five to seven bytes are read whole.
      {Settings(BoundaryMode::MsgLength, 5, false), "0000000001" "41", {"41"}},
      {Settings(BoundaryMode::MsgLength, 7, true), "00000000000008" "41", {"41"}},
      {Ascii(4), "30303033" "414243" "30303030", {"414243", ""}},
      {Ascii(2, true), "3033" "41", {"41"}},
      {Ascii(6), "303330303030", {}},  // 30000 bytes announced, none there yet
      {Bcd(), "0001" "41" "0002" "4243", {"41", "4243"}},
      {Bcd(true), "0003" "41", {"41"}},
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
  // 0x7531 is 30001, one past the 30000 that receiving allows, although Frame accepts longer
  // lengths. For five to seven bytes, 0100000005 is 2^32+5: its low 32 bits alone would read as 5,
  // but the whole value is too large.
  const Case cases[] = {
      {Settings(BoundaryMode::MsgLength, 2, false), "7531"},              // 30001
      {Settings(BoundaryMode::MsgLength, 4, false), "80000000"},          // negative
      {Settings(BoundaryMode::MsgLength, 8, false), "00000000FFFFFFFF"},  // low 32 bits negative
      {Settings(BoundaryMode::MsgLength, 2, true), "0001"},               // less than the indicator
      // Five to seven bytes: the whole value counts, not its low 32 bits.
      {Settings(BoundaryMode::MsgLength, 5, false), "0100000005"},
      {Settings(BoundaryMode::MsgLength, 6, false), "010000000005"},
      {Settings(BoundaryMode::MsgLength, 7, false), "01000000000005"},
      {Settings(BoundaryMode::MsgLength, 7, true), "80000000000008"},
      {Settings(BoundaryMode::MsgLength, 5, false), "0000007531"},
      // Decimal lengths that are no decimal number, or too large.
      {Ascii(4), "30304133"},      // "00A3"
      {Ascii(4), "20313233"},      // " 123"
      {Ascii(4), "2D303031"},      // "-001"
      {Ascii(2), "332F"},          // '/' just below '0'
      {Ascii(2), "333A"},          // ':' just above '9'
      {Ascii(6), "303330303031"},  // 30001
      {Ascii(6), "393939393939"},
      {Ascii(4, true), "30303033"},  // 3, less than the indicator
      {Bcd(), "0A00"},
      {Bcd(), "F000"},
      {Bcd(), "000A"},
      {Bcd(true), "0001"},
  };
  for (const auto& c : cases) {
    StationFramer f(c.settings);
    f.Feed(Bytes(c.wire));
    EXPECT_EQ(f.Cut(), Cut::InvalidLength) << c.wire;
    // Valid bytes fed after the error still get InvalidLength.
    f.Feed(Bytes("0000"));
    EXPECT_EQ(f.Cut(), Cut::InvalidLength) << "the error is sticky: " << c.wire;
  }
  // 30000 itself is allowed.
  Cut last;
  // 0x7530 is exactly 30000, the largest length accepted.
  const std::string big = Bytes("7530") + std::string(30000, 'x');
  EXPECT_EQ(Deliver(Settings(BoundaryMode::MsgLength), {big}, &last).size(), 1u);
}

// Without an indicator, each Feed is cut as one message, and a single batch of more than 30000
// bytes is an invalid length.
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
  // The header name matches in any case, and spaces before the value are allowed. The 204 response
  // has no body and ends at its blank line.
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

// A response without a length or chunks runs to the peer's close; it is
// delivered then, never dropped. A request without either has no body.
TEST(StationFramer, HttpResponseWithoutLengthEndsAtClose) {
  const auto s = Settings(BoundaryMode::HTTP);
  const std::string response = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\nall of it";
  Cut last;
  // Before the close, the response without a length just waits for more bytes.
  EXPECT_TRUE(Deliver(s, {response}, &last).empty());
  EXPECT_EQ(last, Cut::NeedMore);
  EXPECT_EQ(Deliver(s, {response}, nullptr, true), std::vector<std::string>{response});
  // An empty body too.
  const std::string headOnly = "HTTP/1.1 200 OK\r\n\r\n";
  EXPECT_EQ(Deliver(s, {headOnly}, nullptr, true), std::vector<std::string>{headOnly});
  // Statuses that never carry a body end with their header block.
  for (const char* status : {"HTTP/1.1 204 No Content", "HTTP/1.1 304 Not Modified", "HTTP/1.1 101 Switching"}) {
    const std::string head = std::string(status) + "\r\n\r\n";
    EXPECT_EQ(Deliver(s, {head}), std::vector<std::string>{head}) << status;
  }
  const std::string request = "GET /x HTTP/1.1\r\nHost: a\r\n\r\n";
  // A request with neither a length nor chunks has an empty body, so two requests back to back are
  // cut as two.
  EXPECT_EQ(Deliver(s, {request + request}), (std::vector<std::string>{request, request}));
  // A header block cut short by the close is not a message.
  EXPECT_TRUE(Deliver(s, {"HTTP/1.1 200 OK\r\nServer"}, &last, true).empty());
  EXPECT_EQ(last, Cut::NeedMore);
}

TEST(StationFramer, HttpChunkedBodyIsOneMessageAfterItsLastChunk) {
  const auto s = Settings(BoundaryMode::HTTP);
  // Chunked appears in a list, in mixed case, and takes precedence over Content-Length. The chunk
  // sizes are hex (4, 6, E = 14), and anything after ';' on the size line is not part of the size.
  const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, Chunked\r\nContent-Length: 3\r\n\r\n";
  const std::string body = "4\r\nWiki\r\n6 ; name=v\r\npedia \r\nE\r\nin \r\n\r\nchunks.\r\n0\r\n\r\n";
  const std::string next = "HTTP/1.1 204 No Content\r\n\r\n";
  Cut last;
  // Everything but the blank line after the last chunk: not yet.
  EXPECT_TRUE(Deliver(s, {head + body.substr(0, body.size() - 2)}, &last).empty());
  EXPECT_EQ(last, Cut::NeedMore);
  EXPECT_EQ(Deliver(s, {head + body + next}), (std::vector<std::string>{head + body, next}));
  // Trailers belong to the message.
  const std::string trailers = "0\r\nExpires: never\r\nX-Sum: 1\r\n\r\n";
  EXPECT_EQ(Deliver(s, {head + "1\r\nZ\r\n" + trailers}), std::vector<std::string>{head + "1\r\nZ\r\n" + trailers});
}

TEST(StationFramer, HttpMalformedOrOversizedChunksStopTheStream) {
  auto s = Settings(BoundaryMode::HTTP);
  s.maxTextMessage = 4096;
  const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  struct Case {
    std::string body;
    Cut result;
  };
  // With the limit at 4096, 0x1001 = 4097 is too large on its own. The 800 case shows that the
  // chunk sizes are added up, not just judged one at a time. A missing size, non-hex digits, a
  // sign, junk after the size or a bare LF is an invalid length.
  const Case cases[] = {
      {"\r\n", Cut::InvalidLength},                       // no size at all
      {"x\r\n", Cut::InvalidLength},                      // not hexadecimal
      {"-5\r\nhello\r\n", Cut::InvalidLength},          // signed
      {"5x\r\nhello\r\n", Cut::InvalidLength},          // junk after the size
      {"5\r\nhelloXX", Cut::InvalidLength},               // no line end after the data
      {"5\r\nhello\n0\r\n\r\n", Cut::InvalidLength},  // a bare LF
      {"5;" + std::string(StationFramer::kMaxChunkLine, 'e'), Cut::InvalidLength},  // endless size line
      {"1001\r\n", Cut::TooLarge},                         // 4097 > the limit
      {"FFFFFFFFFFFFFFFFFFFFFFFF\r\n", Cut::TooLarge},     // would overflow 64 bits
      {"800\r\n" + std::string(2048, 'a') + "\r\n800\r\n", Cut::TooLarge},  // the sum
      {"0\r\n" + std::string(5000, 't'), Cut::TooLarge},   // endless trailers
  };
  for (const auto& c : cases) {
    Cut last;
    EXPECT_TRUE(Deliver(s, {head + c.body}, &last).empty()) << c.body.substr(0, 20);
    EXPECT_EQ(last, c.result) << c.body.substr(0, 20);
  }
  // Many leading zeros are still a small size.
  const std::string zeros = head + std::string(40, '0') + "3\r\nabc\r\n0\r\n\r\n";
  EXPECT_EQ(Deliver(s, {zeros}), std::vector<std::string>{zeros});
  // A body that runs to the close is bounded too.
  Cut last;
  // A body that would run to the close is also held to maxTextMessage and fails before the close
  // arrives.
  EXPECT_TRUE(Deliver(s, {"HTTP/1.1 200 OK\r\n\r\n" + std::string(5000, 'b')}, &last).empty());
  EXPECT_EQ(last, Cut::TooLarge);
}

TEST(StationFramer, TextModesHaveASizeLimit) {
  auto eot = Settings(BoundaryMode::EOT);
  eot.maxTextMessage = 100;
  Cut last;
  // With no 03 yet, 101 bytes are already too large. With the terminator counted, 99 x plus 03 is
  // 100 bytes and fits, while 100 x plus 03 is 101 and does not.
  EXPECT_TRUE(Deliver(eot, {std::string(101, 'x')}, &last).empty());
  EXPECT_EQ(last, Cut::TooLarge);
  EXPECT_EQ(Deliver(eot, {std::string(99, 'x') + "\x03"}, &last).size(), 1u);
  EXPECT_TRUE(Deliver(eot, {std::string(100, 'x') + "\x03"}, &last).empty());
  EXPECT_EQ(last, Cut::TooLarge);

  auto http = Settings(BoundaryMode::HTTP);
  http.maxTextMessage = 100;
  // A huge announced length is TooLarge at once rather than a wait for the body. So are 101 bytes
  // that never finish a header block.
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
  // Includes an empty message and the bytes 00 03 FF, which look like an indicator and an EOT byte
  // inside the data. The 250-byte message still fits a one-byte included indicator, since 251 is
  // at most 255.
  const std::vector<std::string> binary = {"ABC", "", std::string("\x00\x03\xFF", 3), std::string(250, 'z'), "Q"};
  // Two digits hold no more than 99.
  const std::vector<std::string> short2 = {"ABC", "", std::string("\x00\x03\xFF", 3), std::string(90, 'z'), "Q"};
  const std::vector<std::string> eotMessages = {"ABC\x03", "\x03", "long text\x03"};
  const std::vector<std::string> http = {
      "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello",
      "GET / HTTP/1.1\r\nHost: x\r\n\r\n",
      "HTTP/1.1 200 OK\r\nCONTENT-LENGTH:0\r\n\r\n",
      "HTTP/1.1 200 OK\r\ncontent-length: 4\r\n\r\n\r\n\r\n",
      "HTTP/1.1 100 Continue\r\n\r\n",
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\nA;x=1\r\n0123456789\r\n0\r\nX-T: 1\r\n\r\n",
      "HTTP/1.1 304 Not Modified\r\n\r\n",
      // Neither a length nor chunks: the body ends when the peer closes.
      "HTTP/1.0 200 OK\r\nServer: x\r\n\r\nbody until the end",
  };
  std::vector<Case> cases;
  for (int w : {1, 2, 3, 4, 5, 6, 7, 8, 42}) {
    for (bool included : {false, true}) cases.push_back({Settings(BoundaryMode::MsgLength, w, included), binary});
  }
  for (bool included : {false, true}) {
    cases.push_back({Ascii(2, included), short2});
    cases.push_back({Ascii(4, included), binary});
    cases.push_back({Ascii(6, included), binary});
    cases.push_back({Bcd(included), binary});
  }
  cases.push_back({Settings(BoundaryMode::EOT), eotMessages});
  cases.push_back({Settings(BoundaryMode::HTTP), http});

  for (const auto& c : cases) {
    StationFramer framer(c.settings);
    std::string stream;
    // The stream is built by one framer, with the messages in order.
    for (const auto& m : c.messages) ASSERT_TRUE(framer.Frame(m, stream));
    const std::string label = "mode " + std::to_string(static_cast<int>(c.settings.mode)) + " form " +
                              std::string(LengthFormName(c.settings.lengthForm)) + " w " +
                              std::to_string(c.settings.indicatorLength) +
                              (c.settings.lengthIncludesIndicator ? " included" : "");
    ASSERT_EQ(Deliver(c.settings, {stream}, nullptr, true), c.messages) << label;
    // The cut runs from 0 to the stream size, so an empty first piece and an empty second piece
    // are both tried.
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
      const std::string_view all(stream);
      ASSERT_EQ(Deliver(c.settings, {all.substr(0, cut), all.substr(cut)}, nullptr, true), c.messages)
          << label << " cut " << cut;
    }
    std::vector<std::string_view> single;
    for (std::size_t i = 0; i < stream.size(); ++i) single.push_back(std::string_view(stream).substr(i, 1));
    ASSERT_EQ(Deliver(c.settings, single, nullptr, true), c.messages) << label << " byte by byte";
  }
}

}  // namespace
}  // namespace tarvo
