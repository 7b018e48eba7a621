// The routing double's behaviour without sockets: logons and tokens, the
// session handshake with its switches, routing by symbolic name, the key
// service and host files.
#include "support/zarvel_router.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "utils/hex.h"

namespace tarvo::testing {
namespace {

using zarvel::kSecurityViolation;
using TokenCheck = ZarvelRouter::TokenCheck;

// Takes the length from the array size, so zero bytes inside the literal stay in the string and N
// - 1 drops only the terminating one. Building from a plain const char* would stop at the first
// zero byte, which these frames have right after their type letters.
template <std::size_t N>
std::string B(const char (&s)[N]) {
  return std::string(s, N - 1);
}

// Adjacent literals are joined by the compiler. Splitting them after a hex escape keeps the escape
// from taking the next characters as more hex digits when they happen to be hex digits.
const std::string kGv = B("RT\x00\x64" "GV");

// The token follows the eight-byte head. The router sends nothing back for this request, which is
// why tests send it with Tell.
std::string Token(const std::string& token) { return B("RT\x00\x00" "AS\x00\x00") + token; }

std::string Connect(const std::string& name) {
  // The name is zero-padded to 40 bytes, so the request is 48 bytes: the 8-byte head plus 40.
  // Names must therefore be at most 40 characters.
  return B("RT\x00\x64" "CN\x00\x1A") + name + std::string(40 - name.size(), '\0');
}

// After the six-byte head, the user is zero-padded to 16 bytes and the password blank-padded to 8,
// 30 bytes in all. Both must fit those widths.
std::string Validate(const std::string& user, const std::string& password) {
  return B("RT\x00\x64" "VU") + user + std::string(16 - user.size(), '\0') + password +
         std::string(8 - password.size(), ' ');
}

// The destination is blank-padded to 16 bytes between the eight-byte head and a fixed block that
// no test varies. The text follows as given.
std::string Routed(const std::string& destination, const std::string& text) {
  return B("SVSN\x00\x00\x00\x00") + destination + std::string(16 - destination.size(), ' ') +
         B("\x00\x06" "\x00\x02\xFF\xFF" "\x00\x20\x00\x00" "\x00\x30\x00\x00" "\x00\x31\x00\x00"
           "\x00\x32\x00\x00" "\x00\x33\x00\x00") +
         text;
}

// "TESTUSER" / "SECRET" from 127.0.0.1 port 8080, and the key it is
// encrypted with (see zarvel_protocol_test.cpp).
const std::string kKey = FromHex("0123456789ABCDEFFEDCBA987654321089ABCDEF01234567").value();
// The body is encrypted under kKey, so only a router whose options.logonKey is kKey can read it.
const std::string kLogon = B("RT\x01\x36" "AU") +
                           FromHex("4062b3ef8e7df6cac40809bc917d3e6a9867d500ac2c576783ec20a2ebe360b79867d500ac2c5767"
                                   "9867d500ac2c5767a992a02a13b0f1b0")
                               .value();
// The same user with the password "WRONG".
const std::string kLogonWrongPassword = B("RT\x01\x36" "AU") +
                                        FromHex("4062b3ef8e7df6cac40809bc917d3e6a9867d500ac2c5767bb62e54b788fa4ad"
                                                "9867d500ac2c57679867d500ac2c5767a992a02a13b0f1b0")
                                            .value();

// Each test gets a fresh options and router. A client must be connected by number before it sends
// anything.
class RouterTest : public ::testing::Test {
 protected:
  // The only reply to a request, which must be for `to`.
  std::string Ask(ZarvelRouter::ClientId from, const std::string& request) {
    auto outcome = router.Handle(from, request);
    EXPECT_TRUE(outcome.recognised);
    EXPECT_TRUE(outcome.status.ok()) << outcome.status.text();
    // With no reply or several there is no single message to return. The failure names the count
    // and the request in hex, and the caller gets an empty string.
    if (outcome.replies.size() != 1) {
      ADD_FAILURE() << outcome.replies.size() << " replies to " << ToHex(request);
      return {};
    }
    EXPECT_EQ(outcome.replies[0].to, from);
    return outcome.replies[0].message;
  }
  // Used for requests the router answers with silence. It does not check that the request was
  // recognised.
  void Tell(ZarvelRouter::ClientId from, const std::string& request) {
    auto outcome = router.Handle(from, request);
    EXPECT_TRUE(outcome.status.ok()) << outcome.status.text();
    EXPECT_TRUE(outcome.replies.empty());
  }
  // An accepted reply is 188 bytes, starting "AU", a zero and a one. The issued token is bytes 4
  // to 7, which is what this returns.
  std::string LogOn(ZarvelRouter::ClientId client) {
    const std::string reply = Ask(client, kLogon);
    EXPECT_EQ(reply.size(), 188u);
    EXPECT_EQ(reply.substr(0, 4), B("AU\x00\x01"));
    return reply.substr(4, 4);
  }

  // options is declared before router, so it is built first and destroyed last, as the router's
  // reference to it needs. Tests change options while the router exists, and the next request sees
  // the change.
  RouterOptions options;
  ZarvelRouter router{options};
};

TEST_F(RouterTest, SessionHandshakeWithATokenFromTheLogon) {
  options.logonKey = kKey;
  options.requireToken = true;
  // Client 1's peer is the endpoint inside kLogon, so the logon record below has endpointMatches
  // set.
  router.Connected(1, {0x7F000001, 8080});  // the logon server
  router.Connected(2);                       // a session
  const std::string token = LogOn(1);
  ASSERT_EQ(router.logons().size(), 1u);
  EXPECT_TRUE(router.logons()[0].loggedOn);
  EXPECT_TRUE(router.logons()[0].endpointMatches);
  EXPECT_EQ(router.logons()[0].userId, "TESTUSER");

  // The token issued on client 1's connection is presented on client 2. It is accepted because
  // client 1 is still connected.
  Tell(2, Token(token));
  EXPECT_EQ(router.tokenCheck(2), TokenCheck::Accepted);
  // The reply has version 3 and 10 with default options, password flag 0 because askPassword is
  // off, then the user name zero-padded to 16.
  EXPECT_EQ(Ask(2, kGv), B("GV\x00\x03\x00\x0A\x00\x00" "TESTUSER\0\0\0\0\0\0\0\0"));
  // The CR reply carries error 0, the name blank-padded to 16, the logical network, and then the
  // connect version.
  EXPECT_EQ(Ask(2, Connect("$SIMA")), B("CR\x00\x00" "$SIMA           " "NET1" "\x00\x03\x00\x0A"));
  EXPECT_EQ(router.symbolicName(2), "$SIMA");
}

TEST_F(RouterTest, TokensAreCheckedAndEndWithTheirLogonConnection) {
  options.logonKey = kKey;
  router.Connected(1);
  const std::string token = LogOn(1);
  // Client 1 was connected without a peer, so its IPv4 address is 0 and cannot match kLogon's
  // endpoint. The logon itself still succeeds.
  EXPECT_FALSE(router.logons()[0].endpointMatches);  // the double saw no IPv4 peer
  // A refused CR carries 0x30, which is error 48, and twenty blanks where the name and network
  // would be.
  const std::string refused = B("CR\x00\x30") + std::string(20, ' ') + B("\x00\x03\x00\x0A");

  // A wrong token is refused even when tokens are not required.
  router.Connected(2);
  // Four bytes the router never issued.
  Tell(2, Token(B("\x00\x00\x00\x01")));
  EXPECT_EQ(router.tokenCheck(2), TokenCheck::Refused);
  EXPECT_EQ(Ask(2, Connect("$SIMA")), refused);
  EXPECT_EQ(router.symbolicName(2), "");

  // Required: a session that presents none is refused.
  options.requireToken = true;
  router.Connected(3);
  EXPECT_EQ(Ask(3, Connect("$SIMA")), refused);

  // The logon server's connection closes: its token is worth nothing.
  router.Connected(4);
  Tell(4, Token(token));
  EXPECT_EQ(router.tokenCheck(4), TokenCheck::Accepted);
  // Disconnecting client 1 revokes the token issued on its connection, so client 5 is refused the
  // token that client 4 had accepted.
  router.Disconnected(1);
  router.Connected(5);
  Tell(5, Token(token));
  EXPECT_EQ(router.tokenCheck(5), TokenCheck::Refused);

  // A token a test issues itself stays valid.
  const std::string issued = router.IssueToken();
  // IssueToken ties its token to no connection. It differs from the logon token and is not all
  // zero bytes.
  EXPECT_NE(issued, token);
  EXPECT_NE(issued, B("\x00\x00\x00\x00"));
  router.Connected(6);
  Tell(6, Token(issued));
  // requireToken is still on here, so error 0 shows the issued token was accepted.
  EXPECT_EQ(Ask(6, Connect("$SIMB")).substr(0, 4), B("CR\x00\x00"));
}

TEST_F(RouterTest, RefusedLogons) {
  router.Connected(1);
  struct Case {
    const char* what;
    std::string key;
    std::string request;
    std::string text;
  };
  // "other key" decrypts kLogon's credentials into bytes that do not have the expected form, and
  // the refusal text says so.
  const Case cases[] = {
      {"no key", "", kLogon, "The router has no logon key set"},
      {"short key", kKey.substr(0, 16), kLogon, "The router's logon key is not 24 bytes"},
      {"wrong password", kKey, kLogonWrongPassword, "Invalid user ID or password"},
      {"other key", FromHex("111111111111111122222222222222223333333333333333").value(), kLogon,
       "AU credentials do not decrypt to text, a zero byte and blanks (is the logon key the same?)"},
  };
  for (const Case& c : cases) {
    // The key changes between requests on the same router, which reads it again for each request.
    options.logonKey = c.key;
    const std::string reply = Ask(1, c.request);
    // A refused reply is "AU" and six zero bytes where the flag and token stand, then the text
    // zero-padded to 180. That gives 188 bytes, the same size as an accepted reply.
    EXPECT_EQ(reply, B("AU\x00\x00\x00\x00\x00\x00") + c.text + std::string(180 - c.text.size(), '\0')) << c.what;
    EXPECT_FALSE(router.logons().back().loggedOn) << c.what;
    EXPECT_TRUE(router.logons().back().token.empty()) << c.what;
  }
  // The key is right, but with password set to "OTHER" kLogon's password no longer matches. The
  // reply therefore carries logonRejectText from byte 8: eleven characters and the first zero of
  // its padding.
  options.logonKey = kKey;
  options.logonRejectText = "User locked";
  options.password = "OTHER";
  EXPECT_EQ(Ask(1, kLogon).substr(8, 12), B("User locked\0"));
}

TEST_F(RouterTest, PasswordFlagAndVersionSwitches) {
  options.askPassword = true;
  options.versionReply = {3, 9};
  router.Connected(1);
  // askPassword sets the flag bytes to 0 and 1, and versionReply gives 3 and 9.
  EXPECT_EQ(Ask(1, kGv), B("GV\x00\x03\x00\x09\x00\x01" "TESTUSER\0\0\0\0\0\0\0\0"));
  // The password was asked for: no connection before "VU" accepted it.
  EXPECT_EQ(Ask(1, Connect("$SIMA")).substr(0, 4), B("CR\x00\x30"));
  // A wrong password and a user other than userName both answer 0. Only the matching pair answers
  // 1.
  EXPECT_EQ(Ask(1, Validate("TESTUSER", "WRONG")), B("VU\x00\x00"));
  EXPECT_EQ(Ask(1, Validate("OTHER", "SECRET")), B("VU\x00\x00"));
  EXPECT_EQ(Ask(1, Validate("TESTUSER", "SECRET")), B("VU\x00\x01"));
  // connectVersion is read when CN is answered, so setting it after GV changes the CR's last bytes
  // to 3 and 0x0B.
  options.connectVersion = {3, 11};
  EXPECT_EQ(Ask(1, Connect("$SIMA")), B("CR\x00\x00" "$SIMA           " "NET1" "\x00\x03\x00\x0B"));
  // Without a password set, an empty one is no match.
  options.password.clear();
  EXPECT_EQ(Ask(1, Validate("TESTUSER", "")), B("VU\x00\x00"));
}

TEST_F(RouterTest, GuardianErrorAndNames) {
  router.Connected(1);
  // Error 14 goes into the CR as 0x0E, and the client records no name.
  options.connectError = 14;
  options.logicalNetwork = "LN2";
  EXPECT_EQ(Ask(1, Connect("$SIMA")).substr(0, 4), B("CR\x00\x0E"));
  EXPECT_EQ(router.symbolicName(1), "");
  options.connectError = 0;
  // An empty name gets one of the router's; a long one is cut at 16.
  EXPECT_EQ(Ask(1, Connect("")).substr(4, 20), "$TV1            LN2 ");
  // The name is 20 characters. Its first 16 are both returned in the reply and recorded as the
  // client's name.
  EXPECT_EQ(Ask(1, Connect("$ABCDEFGHIJKLMNOPQRS")).substr(4, 16), "$ABCDEFGHIJKLMNO");
  EXPECT_EQ(router.symbolicName(1), "$ABCDEFGHIJKLMNO");
}

TEST_F(RouterTest, RoutesByNameAsMrWithAnXpnetHeader) {
  router.Connected(1);
  router.Connected(2);
  router.Connected(3);
  ASSERT_EQ(Ask(1, Connect("$SIMA")).substr(0, 4), B("CR\x00\x00"));
  ASSERT_EQ(Ask(2, Connect("$SIMB")).substr(0, 4), B("CR\x00\x00"));

  // The one reply goes to client 2, the holder of $SIMB, and not back to the sender.
  auto outcome = router.Handle(1, Routed("$SIMB", "0800PING"));
  ASSERT_TRUE(outcome.status.ok());
  ASSERT_EQ(outcome.replies.size(), 1u);
  EXPECT_EQ(outcome.replies[0].to, 2);
  const std::string& mr = outcome.replies[0].message;
  // The reply has 20 bytes ("MR", two zero bytes and the sender's name padded to 16), a 108-byte
  // header and the 8-byte text: 136 bytes in all.
  ASSERT_EQ(mr.size(), 20u + 108u + 8u);
  EXPECT_EQ(mr.substr(0, 20), B("MR\x00\x00" "$SIMA           "));
  // From offset 6 the header holds the source name and then the destination name, each
  // blank-padded to 16.
  EXPECT_EQ(mr.substr(20 + 6, 32), "$SIMA           $SIMB           ");
  // The length field holds the text's length, 8 for "0800PING". The sequence field starts at 1 for
  // the first routed message.
  EXPECT_EQ(mr.substr(20 + 66, 2), B("\x00\x08"));            // "Length"
  EXPECT_EQ(mr.substr(20 + 90, 4), B("\x00\x00\x00\x01"));    // "Sequence #"
  EXPECT_EQ(mr.substr(128), "0800PING");
  ASSERT_EQ(router.routed().size(), 1u);
  EXPECT_EQ(router.routed()[0].deliveredTo, 2);

  // The answer goes back by the sender's name; the sequence moves on.
  outcome = router.Handle(2, Routed("$SIMA", "0810PONG"));
  ASSERT_EQ(outcome.replies.size(), 1u);
  EXPECT_EQ(outcome.replies[0].to, 1);
  EXPECT_EQ(outcome.replies[0].message.substr(20 + 90, 4), B("\x00\x00\x00\x02"));

  // Nobody of that name; a sender that never connected by "CN".
  EXPECT_TRUE(router.Handle(1, Routed("$NOBODY", "x")).replies.empty());
  // Client 3 never sent CN, so it has no name. Its message is recorded but goes to nobody.
  EXPECT_TRUE(router.Handle(3, Routed("$SIMA", "x")).replies.empty());
  // Every routed message is recorded whether delivered or not: two delivered and two with
  // deliveredTo 0.
  ASSERT_EQ(router.routed().size(), 4u);
  EXPECT_EQ(router.routed()[2].deliveredTo, 0);
  EXPECT_EQ(router.routed()[3].deliveredTo, 0);

  // A name taken again goes to the newest registration; a closed client is
  // no destination.
  ASSERT_EQ(Ask(3, Connect("$SIMB")).substr(0, 4), B("CR\x00\x00"));
  // Client 2 still holds $SIMB, but client 3's newer registration receives.
  EXPECT_EQ(router.Handle(1, Routed("$SIMB", "x")).replies.at(0).to, 3);
  router.Disconnected(3);
  // Client 3's name is forgotten on disconnect, so $SIMB resolves to client 2 again.
  EXPECT_EQ(router.Handle(1, Routed("$SIMB", "x")).replies.at(0).to, 2);
}

TEST_F(RouterTest, KeyServiceAnswersEveryRequest) {
  router.Connected(1);
  // The request is plain text in fixed-width blank-padded fields. keyRequests records its first
  // field without the trailing blanks.
  const std::string keyf = std::string("SVEQKEYF") + "4000001234567899     " + "1234" + std::string(24, ' ') +
                           "0001" + "PIN1            " + "O";
  // The reply is "ER", four bytes ending in the error (0 here), the 16-character result, then 80
  // blanks where an error text would go.
  EXPECT_EQ(Ask(1, keyf), B("ER\x00\x00\x00\x00" "0123456789ABCDEF") + std::string(80, ' '));
  options.keyServiceError = 12;
  options.keyServiceResult = "";
  options.keyServiceErrorText = "KEY NOT FOUND";
  // With error 12 (0x0C) and an empty result, the result field is 16 blanks. The 13-character text
  // is padded with 67 blanks to 80.
  EXPECT_EQ(Ask(1, keyf), B("ER\x00\x00\x00\x0C") + std::string(16, ' ') + "KEY NOT FOUND" + std::string(67, ' '));
  ASSERT_EQ(router.keyRequests().size(), 2u);
  EXPECT_EQ(router.keyRequests()[0].request.texts[0], "4000001234567899");
}

TEST_F(RouterTest, BrokenRequestsFailWithoutAReplyAndOthersAreNotRecognised) {
  router.Connected(1);
  // The frame ends after the five-letter name, 8 + 5 = 13 bytes of the 48 its layout needs. It is
  // recognised, fails and records no name.
  auto outcome = router.Handle(1, B("RT\x00\x64" "CN\x00\x1A" "$SIMA"));
  EXPECT_TRUE(outcome.recognised);
  EXPECT_EQ(outcome.status.text(), "CN request of 13 bytes; it has 48");
  EXPECT_TRUE(outcome.replies.empty());
  EXPECT_EQ(router.symbolicName(1), "");

  // Text that matches no request type is not recognised and does not fail: no reply, and no reason
  // to close the sender.
  outcome = router.Handle(1, "hello");
  EXPECT_FALSE(outcome.recognised);
  EXPECT_TRUE(outcome.status.ok());
  EXPECT_TRUE(outcome.replies.empty());
}


// ---- Host files ----------------------------------------------------------------------

class RouterFiles : public RouterTest {
 protected:
  // mkdtemp replaces the XXXXXX in place, which is why the pattern is a mutable string. LOG1 gets
  // ten bytes. Client 1 passes VU here because host files need an accepted password.
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "zarvel-files-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    std::ofstream(folder / "LOG1", std::ios::binary) << "0123456789";
    options.fileFolder = folder.string();
    router.Connected(1);
    ASSERT_EQ(Ask(1, Validate("TESTUSER", "SECRET")), B("VU\x00\x01"));
  }
  // Removes the folder and everything in it after each test.
  void TearDown() override { std::filesystem::remove_all(folder); }

  struct Answer {
    std::uint16_t error = 0;
    std::uint16_t number = 0;
    std::string data;
  };
  // Gives each request the next number, so every reply can be checked to echo the request it
  // answers. It returns an empty Answer when the reply does not parse.
  Answer File(ZarvelRouter::ClientId from, FileRequest request) {
    request.requestNumber = ++number;
    auto bytes = BuildFileRequest(request);
    EXPECT_TRUE(bytes);
    const std::string reply = Ask(from, *bytes);
    auto parsed = ParseFileReply(reply, request.operation);
    EXPECT_TRUE(parsed) << parsed.text();
    if (!parsed) return {};
    EXPECT_EQ(parsed->requestNumber, number);
    return {parsed->guardianError, parsed->number, std::string(parsed->data)};
  }
  // Leaves operation at the FileRequest default, which the error cases rely on being Open when
  // they check the file number.
  static FileRequest Open(std::string name) {
    FileRequest r;
    r.fileName = std::move(name);
    return r;
  }
  static FileRequest Read(std::uint16_t file, std::uint16_t count) {
    FileRequest r;
    r.operation = FileOperation::Read;
    r.fileNumber = file;
    r.count = count;
    return r;
  }
  static FileRequest Close(std::uint16_t file) {
    FileRequest r;
    r.operation = FileOperation::Close;
    r.fileNumber = file;
    return r;
  }

  std::filesystem::path folder;
  std::uint32_t number = 0;
};

// The reads of 4, 0 and 4 leave the position at 8. The next read of 4 gets only "89", with number
// 2 as the count read. The one after that, at the end, gets error 1 and a count of 0.
TEST_F(RouterFiles, ReadsSequentiallyUntilErrorOneAtTheEnd) {
  const Answer open = File(1, Open("$DATA.SUB.LOG1"));
  ASSERT_EQ(open.error, 0);
  const std::uint16_t f = open.number;
  EXPECT_EQ(File(1, Read(f, 4)).data, "0123");
  EXPECT_EQ(File(1, Read(f, 0)).data, "");
  EXPECT_EQ(File(1, Read(f, 4)).data, "4567");
  const Answer last = File(1, Read(f, 4));
  EXPECT_EQ(last.error, 0);
  EXPECT_EQ(last.number, 2);
  EXPECT_EQ(last.data, "89");
  const Answer end = File(1, Read(f, 4));
  EXPECT_EQ(end.error, 1);
  EXPECT_EQ(end.number, 0);
  EXPECT_EQ(File(1, Close(f)).error, 0);
  EXPECT_EQ(router.openFileCount(1), 0u);
  // One open, five reads and one close: seven requests, each recorded.
  EXPECT_EQ(router.fileRequests().size(), 7u);
}

TEST_F(RouterFiles, ErrorsOfTheHost) {
  // The file sits beside the folder, not in it. Names aimed at it must fail with 13 rather than
  // open it.
  std::ofstream(folder.parent_path() / "OUTSIDE") << "secret";
  struct Case {
    FileRequest request;
    std::uint16_t error;
  };
  // "$DATA.SUB." has an empty last part. In "$DATA.SUB.../OUTSIDE" and "../OUTSIDE" the part after
  // the last '.' is "/OUTSIDE", and "LOG-1" contains '-', so none of them is letters and digits
  // only. File 9 was never opened.
  const Case cases[] = {
      {Open("$DATA.SUB.NOFILE"), 11},
      {Open("$DATA.SUB."), 13},
      {Open("$DATA.SUB.../OUTSIDE"), 13},
      {Open("../OUTSIDE"), 13},
      {Open("$DATA.SUB.LOG-1"), 13},
      {Read(9, 1), 16},
      {Close(9), 16},
  };
  for (const Case& c : cases) {
    const Answer a = File(1, c.request);
    EXPECT_EQ(a.error, c.error) << c.request.fileName;
    if (c.request.operation == FileOperation::Open) {
      // A failed open answers file number 0xFFFF.
      EXPECT_EQ(a.number, 0xFFFF);
    }
  }
  // Only the part after the last '.' names the file, so "$D.S.LOG1" opens the same LOG1.
  const std::uint16_t f = File(1, Open("$D.S.LOG1")).number;
  // Read as a signed 16-bit value, a count of 0x8000 is negative, so it answers 21.
  EXPECT_EQ(File(1, Read(f, 0x8000)).error, 21);
  std::filesystem::remove(folder.parent_path() / "OUTSIDE");
}

// Files belong to the connection that opened them, which must have logged on.
TEST_F(RouterFiles, FilesNeedThePasswordAndGoWithTheConnection) {
  router.Connected(2);
  // Client 2 is connected but never passed VU.
  EXPECT_EQ(File(2, Open("$D.S.LOG1")).error, kSecurityViolation);
  const std::uint16_t f = File(1, Open("$D.S.LOG1")).number;
  ASSERT_EQ(router.openFileCount(1), 1u);
  // Reconnecting under the same id starts without open files and without an accepted password.
  // Reading the old file number therefore answers 48, not 16.
  router.Disconnected(1);
  router.Connected(1);
  EXPECT_EQ(router.openFileCount(1), 0u);
  EXPECT_EQ(File(1, Read(f, 1)).error, kSecurityViolation);
}

TEST_F(RouterFiles, InjectedFaultsApplyOnce) {
  // The injected error answers one request without carrying it out, so nothing is opened. The next
  // open, with the fault cleared, succeeds.
  router.fileFaults().nextError = 12;
  EXPECT_EQ(File(1, Open("$D.S.LOG1")).error, 12);
  EXPECT_EQ(router.openFileCount(1), 0u);  // not carried out
  EXPECT_EQ(File(1, Open("$D.S.LOG1")).error, 0);

  // Goes through Handle directly because these faulty answers do not fit Ask's one-reply rule. It
  // numbers each request the way File does.
  auto ask = [&](ZarvelRouter::FileReplyFault fault) {
    router.fileFaults().nextReply = fault;
    FileRequest r = Close(1);
    r.requestNumber = ++number;
    return router.Handle(1, *BuildFileRequest(r)).replies;
  };
  EXPECT_TRUE(ask(ZarvelRouter::FileReplyFault::Silent).empty());
  const auto stale = ask(ZarvelRouter::FileReplyFault::StaleOnly);
  ASSERT_EQ(stale.size(), 1u);
  // The stale reply carries the previous request's number, number - 1.
  EXPECT_EQ(ParseFileReply(stale[0].message, FileOperation::Close)->requestNumber, number - 1);
  const auto both = ask(ZarvelRouter::FileReplyFault::StaleFirst);
  ASSERT_EQ(both.size(), 2u);
  // With StaleFirst the stale reply comes first, marked with kStaleReplyError, and the real one
  // follows with the current number.
  EXPECT_EQ(ParseFileReply(both[0].message, FileOperation::Close)->guardianError, ZarvelRouter::kStaleReplyError);
  EXPECT_EQ(ParseFileReply(both[1].message, FileOperation::Close)->requestNumber, number);
  // Each fault was used once and cleared, so a plain request gets its single reply.
  EXPECT_EQ(ask(ZarvelRouter::FileReplyFault::None).size(), 1u);
}

}  // namespace
}  // namespace tarvo::testing
