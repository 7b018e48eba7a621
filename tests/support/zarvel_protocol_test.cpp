// The routing double's requests and replies against byte vectors written out
// by hand, and every request refused when it breaks its layout.
#include "support/zarvel_protocol.h"

#include <gtest/gtest.h>

#include "utils/hex.h"

namespace tarvo::testing::zarvel {
namespace {

// A literal with its embedded zero bytes.
template <std::size_t N>
std::string B(const char (&s)[N]) {
  return std::string(s, N - 1);
}

std::string Hex(std::string_view hex) { return FromHex(hex).value(); }

// The 24-byte logon key of the vectors below (three 8-byte parts), and the
// vectors, encrypted block by block with E(K3, D(K2, E(K1, block))) by a
// tool outside this code base.
const std::string kKey = Hex("0123456789ABCDEFFEDCBA987654321089ABCDEF01234567");
// "TESTUSER", "SECRET"; local end AF_INET, port 8080, 127.0.0.1.
const std::string kAuTestUser = B("RT\x01\x36" "AU") + Hex(
    "4062b3ef8e7df6cac40809bc917d3e6a9867d500ac2c576783ec20a2ebe360b79867d500ac2c57679867d500ac2c5767a992a02a13b0f1b0");
// A user ID of 23 characters fills its field with the zero byte.
const std::string kAu23 = B("RT\x01\x36" "AU") + Hex(
    "6bf200df871b5e92ad32ec0ef49f6292c9a4bcc75e796f3683ec20a2ebe360b79867d500ac2c57679867d500ac2c5767a992a02a13b0f1b0");
// A user ID of 24 characters leaves no room for the zero byte.
const std::string kAu24 = B("RT\x01\x36" "AU") + Hex(
    "6bf200df871b5e92ad32ec0ef49f6292ba1074d97af1471483ec20a2ebe360b79867d500ac2c57679867d500ac2c5767a992a02a13b0f1b0");
// "TESTUSER", "SECRET" under another key.
const std::string kAuOtherKey = B("RT\x01\x36" "AU") + Hex(
    "f6128876d9cd5e3a9a140a34cd7471b683de9f35175bb2eb9b5babe9bc9c3c6483de9f35175bb2eb83de9f35175bb2ebe2d0b98840d1032e");

const std::string kRouted = B("SVSN\x00\x00\x01\x00" "$SIMB           " "\x00\x06"
                              "\x00\x02\xFF\xFF" "\x00\x20\x00\x01" "\x00\x30\x00\x00"
                              "\x00\x31\x00\x00" "\x00\x32\x00\x00" "\x00\x33\x12\x34") + "0200HELLO";

const std::string kKeyf = std::string("SVEQKEYF") + "4000001234567899     " + "1234                        " +
                          "0001" + "PIN1            " + "O";
const std::string kTdf = std::string("SVEQTDF ") + "4000001234567899     " + "K1          " +
                         "MAC DATA                             ";

TEST(ZarvelRequests, VectorsOfEveryRequestParse) {
  const auto token = ParseTokenRequest(B("RT\x00\x00" "AS\x00\x00\x12\x34\x56\x78"));
  ASSERT_TRUE(token) << token.text();
  EXPECT_EQ(token->token, B("\x12\x34\x56\x78"));
  // Bytes 2-3 and 6-7 of the token request carry nothing the router reads.
  EXPECT_TRUE(ParseTokenRequest(B("RT\x00\x64" "AS\xAB\xCD\x00\x00\x00\x01")));

  const auto user = ParseValidateUserRequest(B("RT\x00\x64" "VU" "TESTUSER\0\0\0\0\0\0\0\0" "SECRET  "));
  ASSERT_TRUE(user) << user.text();
  EXPECT_EQ(user->userName, "TESTUSER");
  EXPECT_EQ(user->password, "SECRET");
  // Sixteen characters leave no zero byte.
  const auto full = ParseValidateUserRequest(B("RT\x00\x64" "VU" "ABCDEFGHIJKLMNOP" "12345678"));
  ASSERT_TRUE(full) << full.text();
  EXPECT_EQ(full->userName, "ABCDEFGHIJKLMNOP");
  EXPECT_EQ(full->password, "12345678");

  // What follows the name's zero byte is not set by the client.
  const auto connect = ParseConnectRequest(B("RT\x00\x64" "CN\x00\x1A" "$SIMA\0") + std::string(34, '\xCC'));
  ASSERT_TRUE(connect) << connect.text();
  EXPECT_EQ(connect->name, "$SIMA");

  const auto routed = ParseRoutedRequest(kRouted);
  ASSERT_TRUE(routed) << routed.text();
  EXPECT_TRUE(routed->header.simulateStation);
  EXPECT_EQ(routed->header.destination, "$SIMB");
  ASSERT_EQ(routed->header.overrides.size(), 6u);
  EXPECT_EQ(routed->header.overrides[0], (RoutingHeader::Override{2, 0xFFFF}));
  EXPECT_EQ(routed->header.overrides[1], (RoutingHeader::Override{32, 1}));
  EXPECT_EQ(routed->header.overrides[5], (RoutingHeader::Override{51, 0x1234}));
  EXPECT_EQ(routed->text, "0200HELLO");

  ASSERT_EQ(kKeyf.size(), 78u);
  const auto keyf = ParseKeyServiceRequest(kKeyf);
  ASSERT_TRUE(keyf) << keyf.text();
  EXPECT_EQ(*keyf, (KeyServiceRequest{"KEYF", {"4000001234567899", "1234", "0001", "PIN1"}, 'O'}));
  ASSERT_EQ(kTdf.size(), 78u);
  const auto tdf = ParseKeyServiceRequest(kTdf);
  ASSERT_TRUE(tdf) << tdf.text();
  EXPECT_EQ(*tdf, (KeyServiceRequest{"TDF ", {"4000001234567899", "K1", "MAC DATA"}, 0}));
}

TEST(ZarvelRequests, LogonDecryptsWithTheSharedKey) {
  const auto key = TripleDes::FromKeyBytes(kKey);
  ASSERT_TRUE(key);
  const auto logon = ParseLogonRequest(kAuTestUser, *key);
  ASSERT_TRUE(logon) << logon.text();
  EXPECT_EQ(logon->userId, "TESTUSER");
  EXPECT_EQ(logon->password, "SECRET");
  EXPECT_EQ(logon->endpoint, (LogonEndpoint{2, 8080, 0x7F000001}));

  const auto longest = ParseLogonRequest(kAu23, *key);
  ASSERT_TRUE(longest) << longest.text();
  EXPECT_EQ(longest->userId, "ABCDEFGHIJKLMNOPQRSTUVW");

  for (const std::string* request : {&kAu24, &kAuOtherKey}) {
    const auto refused = ParseLogonRequest(*request, *key);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.text().find("logon key"), std::string::npos) << refused.text();
  }
}

// Each request of the table, one byte short, one byte long (fixed sizes),
// with another protocol version, and with broken fields: refused before any
// field is read.
TEST(ZarvelRequests, EveryLayoutBreachIsRefused) {
  const auto key = TripleDes::FromKeyBytes(kKey);
  ASSERT_TRUE(key);
  auto parse = [&](std::string_view m) -> Status {
    const RequestLayout* layout = FindRequestLayout(m);
    if (!layout) return Status::Fail("not a request");
    switch (layout->type) {
      case RequestType::Token: return ParseTokenRequest(m).status();
      case RequestType::Logon: return ParseLogonRequest(m, *key).status();
      case RequestType::Version: return CheckLayout(*layout, m);
      case RequestType::ValidateUser: return ParseValidateUserRequest(m).status();
      case RequestType::Connect: return ParseConnectRequest(m).status();
      case RequestType::Routed: return ParseRoutedRequest(m).status();
      case RequestType::KeyService: return ParseKeyServiceRequest(m).status();
      case RequestType::File: return ParseFileRequest(m).status();
    }
    return Status::Fail("unknown");
  };
  const std::string valid[] = {
      B("RT\x00\x00" "AS\x00\x00\x12\x34\x56\x78"),
      kAuTestUser,
      B("RT\x00\x64" "GV"),
      B("RT\x00\x64" "VU" "TESTUSER\0\0\0\0\0\0\0\0" "SECRET  "),
      B("RT\x00\x64" "CN\x00\x1A" "$SIMA") + std::string(35, '\0'),
      kRouted,
      kKeyf,
      B("RT\x00\x00" "FS\x00\x00" "\x01\x00\x00\x00" "READ                " "\x00\x03\x00\x10"),
  };
  for (const std::string& m : valid) {
    ASSERT_TRUE(parse(m)) << parse(m).text() << " for " << ToHex(m);
    const RequestLayout& layout = *FindRequestLayout(m);
    EXPECT_FALSE(parse(m.substr(0, layout.size - 1))) << layout.name;
    if (!layout.variable) {
      EXPECT_FALSE(parse(m + "X")) << layout.name;
    }
    if (layout.version) {
      std::string other = m;
      other[3] = static_cast<char>(other[3] + 1);
      EXPECT_EQ(parse(other).text(), std::string(layout.name) + " request with protocol version " +
                                         std::to_string(*layout.version + 1) + "; it must be " +
                                         std::to_string(*layout.version));
    }
  }
  const std::string broken[] = {
      // user name not padded with zero bytes
      B("RT\x00\x64" "VU" "TEST\0USER\0\0\0\0\0\0\0" "SECRET  "),
      // "CN" without 26, and a name without its zero byte
      B("RT\x00\x64" "CN\x00\x1B" "$SIMA") + std::string(35, '\0'),
      B("RT\x00\x64" "CN\x00\x1A") + std::string(40, 'N'),
      // a station flag written big-endian; five overrides; overrides out of order; a non-zero word 4-5
      B("SVSN\x00\x00\x00\x01") + kRouted.substr(8),
      kRouted.substr(0, 24) + B("\x00\x05") + kRouted.substr(26),
      kRouted.substr(0, 26) + kRouted.substr(30, 4) + kRouted.substr(26, 4) + kRouted.substr(34),
      B("SVSN\x00\x01") + kRouted.substr(6),
      // another key service, a flag other than O or I
      std::string("SVEQXXXX") + kKeyf.substr(8),
      kKeyf.substr(0, 77) + "X",
      // a file request one byte longer than its operation's layout, an unknown operation
      B("RT\x00\x00" "FS\x00\x00" "\x01\x00\x00\x00" "READ                " "\x00\x03\x00\x10\x00"),
      B("RT\x00\x00" "FS\x00\x00" "\x01\x00\x00\x00" "WRITE               " "\x00\x03\x00\x10"),
  };
  for (const std::string& m : broken) EXPECT_FALSE(parse(m)) << ToHex(m);
}

TEST(ZarvelRequests, MessagesThatAreNoRequest) {
  for (const std::string m : {"", "RT", "RT\x00\x64", "RT\x00\x64G", "SV", "MRxx", "RT\x00\x64ZZ", "SVZZ", "xxxxxx"}) {
    EXPECT_EQ(FindRequestLayout(m), nullptr) << m;
  }
}

TEST(ZarvelReplies, VectorsOfEveryReply) {
  EXPECT_EQ(MakeVersionReply({3, 10}, true, "TESTUSER"), B("GV\x00\x03\x00\x0A\x00\x01" "TESTUSER\0\0\0\0\0\0\0\0"));
  EXPECT_EQ(MakeVersionReply({3, 9}, false, "ABCDEFGHIJKLMNOPQ"), B("GV\x00\x03\x00\x09\x00\x00" "ABCDEFGHIJKLMNOP"));
  EXPECT_EQ(MakeValidateUserReply(true), B("VU\x00\x01"));
  EXPECT_EQ(MakeValidateUserReply(false), B("VU\x00\x00"));
  EXPECT_EQ(MakeConnectReply(0, "$SIMA", "NET1", {3, 10}), B("CR\x00\x00" "$SIMA           " "NET1" "\x00\x03\x00\x0A"));
  EXPECT_EQ(MakeConnectReply(48, "", "", {3, 10}), B("CR\x00\x30" "                " "    " "\x00\x03\x00\x0A"));
  EXPECT_EQ(MakeMessageDelivery("$SIMA", "DATA"), B("MR\x00\x00" "$SIMA           " "DATA"));
  EXPECT_EQ(MakeKeyServiceReply(5, "RESULT", "KEY NOT FOUND"),
            B("ER\x00\x00\x00\x05" "RESULT          ") + "KEY NOT FOUND" + std::string(67, ' '));
  EXPECT_EQ(MakeKeyServiceReply(5, "RESULT", "").size(), kKeyServiceReplySize);

  const std::string loggedOn = MakeLogonReply(true, B("\x9A\xBC\xDE\xF0"), "");
  EXPECT_EQ(loggedOn, B("AU\x00\x01\x9A\xBC\xDE\xF0") + std::string(180, '\0'));
  const std::string refused = MakeLogonReply(false, B("\x9A\xBC\xDE\xF0"), "Invalid user ID or password");
  EXPECT_EQ(refused, B("AU\x00\x00\x00\x00\x00\x00") + "Invalid user ID or password" + std::string(153, '\0'));
  // A text that fills the field still leaves the client a zero byte.
  const std::string longText = MakeLogonReply(false, {}, std::string(300, 'E'));
  ASSERT_EQ(longText.size(), kLogonReplySize);
  EXPECT_EQ(longText.back(), '\0');
}

TEST(ZarvelReplies, XpnetDataOfARoutedMessage) {
  const auto routed = ParseRoutedRequest(kRouted);
  ASSERT_TRUE(routed);
  std::string expected(108, '\0');
  expected.replace(4, 2, B("\xFF\xFF"));                // "Dest." from the override
  expected.replace(6, 16, "$SIMA           ");          // "Sym. Source"
  expected.replace(22, 16, "$SIMB           ");         // "Sym. Dest."
  expected.replace(64, 2, B("\x00\x01"));               // "Fail"
  expected.replace(66, 2, B("\x00\x09"));               // "Length"
  expected.replace(76, 2, B("\x00\x6C"));               // "Text Ptr" 108
  expected.replace(90, 4, B("\x00\x01\x00\x02"));       // "Sequence #"
  expected.replace(102, 2, B("\x12\x34"));              // "Pro^4"
  EXPECT_EQ(ToHex(MakeXpnetData("$SIMA", routed->header, routed->text, 0x10002)), ToHex(expected + "0200HELLO"));
}

}  // namespace
}  // namespace tarvo::testing::zarvel
