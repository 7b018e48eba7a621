/*
 * Tests the router protocol byte for byte: builders for token, version, connect, validate,
 * key-service, file and logon requests are checked against literal hex. ParseRouterReply reads a
 * two-byte code and returns a variant holding the matching reply struct, so each case pulls the
 * expected alternative with std::get. File requests and replies are round-tripped through their
 * builders and parsers. The logon request is checked against a triple-DES vector, and its reply
 * against an exact 188-byte size. The parsers must refuse any message shorter than its layout, or
 * whose counts or offsets point past its data, and report a typed error or a fixed text.
 */
#include "comms/zarvel_protocol.h"

#include <gtest/gtest.h>

#include <variant>

#include "model/host_header.h"
#include "utils/hex.h"

namespace tarvo {
namespace {

std::string Hex(std::string_view bytes) { return ToHex(bytes); }

// Invalid hex fails the current test and yields an empty string, so the caller's own assertion
// fails next instead of crashing.
std::string Bytes(std::string_view hex) {
  auto b = FromHex(hex);
  EXPECT_TRUE(b.has_value()) << hex;
  return b ? *b : std::string();
}

TEST(RouterRequests, TokenVersionAndConnectByteForByte) {
  // The token follows an 8-byte prefix as a big-endian 32-bit value.
  EXPECT_EQ(Hex(TokenRequest(0x0A1B2C3D)), "5254000041530000" "0A1B2C3D");
  EXPECT_EQ(Hex(VersionRequest()), "5254" "0064" "4756");
  const std::string cn = ConnectRequest("$B24I");
  ASSERT_EQ(cn.size(), kConnectRequestSize);
  // The connect name starts at byte 8 and the rest of the kConnectRequestSize bytes stay zero.
  EXPECT_EQ(Hex(cn.substr(0, 13)), "5254" "0064" "434E" "001A" "2442323449");
  EXPECT_EQ(cn.substr(13), std::string(35, '\0'));
}

TEST(RouterRequests, ConnectNameEndsWithAZeroByteEvenWhenTooLong) {
  const std::string name(60, 'N');
  // A 60-character name is cut to 39 bytes so byte 47 stays a terminating zero within the 48-byte
  // request.
  const std::string cn = ConnectRequest(name);
  ASSERT_EQ(cn.size(), 48u);
  EXPECT_EQ(cn.substr(8, 39), std::string(39, 'N'));
  EXPECT_EQ(cn[47], '\0');
}

TEST(RouterRequests, ValidateUserPadsUserWithZerosAndPasswordWithBlanks) {
  struct Case {
    std::string password;
    std::string wirePassword;
  };
  // The user is zero-padded to 16 bytes at offset 6 and the password blank-padded to 8 bytes at
  // offset 22.
  for (const Case& c : {Case{"abc", "abc     "}, Case{"12345678", "12345678"}, Case{"x", "x       "}}) {
    auto vu = ValidateRequest("TESTUSER", c.password);
    ASSERT_TRUE(vu) << c.password;
    ASSERT_EQ(vu->size(), kValidateRequestSize);
    EXPECT_EQ(Hex(vu->substr(0, 6)), "525400645655");
    EXPECT_EQ(vu->substr(6, 16), std::string("TESTUSER") + std::string(8, '\0'));
    EXPECT_EQ(vu->substr(22), c.wirePassword);
  }
  // Lengths 0 and 9 are refused, so only passwords of 1 to 8 characters are sent.
  for (const char* bad : {"", "123456789"}) {
    auto vu = ValidateRequest("U", bad);
    ASSERT_FALSE(vu);
    EXPECT_EQ(vu.text(), "Invalid password length");
  }
}

TEST(RouterRequests, WipeSecretEmptiesTheBuffer) {
  std::string secret = "hunter22";
  WipeSecret(secret);
  EXPECT_TRUE(secret.empty());
  // The bytes that held it are zero, not merely out of sight.
  const char* data = secret.data();
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(data[i], '\0');
}

TEST(KeyServiceRequestLayout, KeyfAndTdfByteForByte) {
  KeyServiceRequest keyf;
  keyf.kind = KeyServiceRequest::Kind::Keyf;
  keyf.first = "ABC";
  keyf.second = "DEF";
  keyf.third = "GH";
  keyf.fourth = "IJKL";
  keyf.flag = true;
  // Both layouts are 78 bytes filled with blanks. Keyf puts its four fields at 8, 29, 57 and 61,
  // and the flag becomes 'O' for true or 'I' for false at byte 77.
  std::string want(78, ' ');
  want.replace(0, 8, "SVEQKEYF");
  want.replace(8, 3, "ABC");
  want.replace(29, 3, "DEF");
  want.replace(57, 2, "GH");
  want.replace(61, 4, "IJKL");
  want[77] = 'O';
  EXPECT_EQ(BuildKeyServiceRequest(keyf), want);
  keyf.flag = false;
  want[77] = 'I';
  EXPECT_EQ(BuildKeyServiceRequest(keyf), want);

  KeyServiceRequest tdf;
  tdf.kind = KeyServiceRequest::Kind::Tdf;
  tdf.first = "1";
  tdf.second = "2";
  tdf.third = "3";
  // Tdf puts its third field at 41 instead of 57 and leaves byte 77 blank.
  std::string tdfWant(78, ' ');
  tdfWant.replace(0, 8, "SVEQTDF ");
  tdfWant[8] = '1';
  tdfWant[29] = '2';
  tdfWant[41] = '3';
  EXPECT_EQ(BuildKeyServiceRequest(tdf), tdfWant);
}

TEST(KeyServiceRequestLayout, ALongTextStopsWhereTheNextBegins) {
  KeyServiceRequest r;
  r.first = std::string(40, 'A');
  r.second = "B";
  // The first field owns bytes 8-28, so 40 characters are cut to 21 and the second field at 29 is
  // untouched.
  const std::string out = BuildKeyServiceRequest(r);
  ASSERT_EQ(out.size(), 78u);
  EXPECT_EQ(out.substr(8, 21), std::string(21, 'A'));
  EXPECT_EQ(out[29], 'B');
}

TEST(RouterReplies, ReadsEachLayout) {
  // A version reply holds major, minor and password-flag words, then a 16-byte user name whose
  // trailing zeros are dropped.
  auto gv = ParseRouterReply(Bytes("4756" "0003" "000A" "0001") + "TESTUSER" + std::string(8, '\0'));
  ASSERT_TRUE(gv);
  const auto& v = std::get<VersionReply>(*gv);
  EXPECT_EQ(v.major, 3);
  EXPECT_EQ(v.minor, 10);
  EXPECT_EQ(v.passwordFlag, 1);
  EXPECT_EQ(v.userName, "TESTUSER");

  auto vu = ParseRouterReply(Bytes("5655" "0001"));
  ASSERT_TRUE(vu);
  EXPECT_EQ(std::get<ValidateReply>(*vu).result, 1);

  // 0x0028 is Guardian error 40; the symbolic name's trailing blanks are stripped and the last two
  // words give major 3 and minor 10.
  auto cr = ParseRouterReply(Bytes("4352" "0028") + "$TV1            " + "NET1" + Bytes("0003000A"));
  ASSERT_TRUE(cr);
  const auto& c = std::get<ConnectReply>(*cr);
  EXPECT_EQ(c.guardianError, 40);
  EXPECT_EQ(c.symbolicName, "$TV1");
  EXPECT_EQ(c.logicalNetwork, "NET1");
  EXPECT_EQ(c.major, 3);
  EXPECT_EQ(c.minor, 10);

  std::string xpnet = XpnetHeader::MakeDefault();
  // Word 33 is the XPNET length word (bytes 66-67), set to 3 to match the "ABC" text appended
  // below.
  ASSERT_TRUE(XpnetHeader::SetWord(xpnet, 33, 3));
  xpnet += "ABC";
  // A routed message is "MR", two bytes and a 16-byte source, then the XPNET data kept whole. The
  // source loses its trailing blanks.
  const std::string mrBytes = "MR" + Bytes("0000") + "P1^ISO^HOST     " + xpnet;
  auto mr = ParseRouterReply(mrBytes);
  ASSERT_TRUE(mr);
  EXPECT_EQ(std::get<RoutedMessage>(*mr).source, "P1^ISO^HOST");
  EXPECT_EQ(std::get<RoutedMessage>(*mr).data, xpnet);

  // Error code 7 sits in the second word, followed by a 16-byte result text and then the error
  // text padded with blanks.
  const std::string erBytes = "ER" + Bytes("0000" "0007") + "RESULT-TEXT-16.." + "Key not found" + std::string(67, ' ');
  auto er = ParseRouterReply(erBytes);
  ASSERT_TRUE(er);
  const auto& e = std::get<KeyServiceReply>(*er);
  EXPECT_EQ(e.errorCode, 7);
  EXPECT_EQ(e.resultText, "RESULT-TEXT-16..");
  const KeyServiceResult result = KeyServiceResultFrom(e);
  EXPECT_EQ(result.resultText, "RESULT-TEXT-16..");
  // The error text is trimmed and followed by a space and the error code.
  EXPECT_EQ(result.errorText, "Key not found 7");

  // An unknown code still parses: the first two bytes become an OtherReply.
  auto other = ParseRouterReply("XYZ");
  ASSERT_TRUE(other);
  EXPECT_EQ(std::get<OtherReply>(*other).code, "XY");
}

TEST(RouterReplies, AnErrorTextIsCutAt79Characters) {
  KeyServiceReply r{1, std::string(16, 'R'), std::string(80, 'E')};
  // The text is cut to 79 characters before the code is added, and an error code of 0 yields no
  // error text at all.
  EXPECT_EQ(KeyServiceResultFrom(r).errorText, std::string(79, 'E') + " 1");
  r.errorCode = 0;
  EXPECT_EQ(KeyServiceResultFrom(r).errorText, "");
}

// One byte short of each layout, and the tiny messages the router never
// sends: every one is refused before a field is read.
TEST(RouterReplies, ShortRepliesAreRefusedWhole) {
  struct Case {
    std::string code;
    std::size_t size;
  };
  for (const Case& c : {Case{"GV", kVersionReplySize - 1}, Case{"VU", kValidateReplySize - 1},
                        Case{"CR", kConnectReplySize - 1}, Case{"MR", kRoutedPrefixSize - 1},
                        Case{"ER", kKeyServiceReplySize - 1}}) {
    // Each message is its code followed by filler bytes, up to one byte short of the layout, so
    // length alone decides the refusal.
    std::string m = c.code;
    m.resize(c.size, '\x01');
    auto r = ParseRouterReply(m);
    ASSERT_FALSE(r) << c.code;
    EXPECT_EQ(r.status().CodeAs<ReplyError>(), ReplyError::TooShort) << c.code;
  }
  // Messages of zero, one or two bytes are refused too, even when the two bytes name a known code.
  for (std::string_view tiny : {std::string_view(), std::string_view("G"), std::string_view("GV")}) {
    auto r = ParseRouterReply(tiny);
    EXPECT_FALSE(r) << tiny;
  }
}

TEST(RouterReplies, RoutedMessageWhoseHeaderPointsPastItsDataIsRefused) {
  std::string xpnet = XpnetHeader::MakeDefault();
  ASSERT_TRUE(XpnetHeader::SetWord(xpnet, 33, 50));  // Length 50, but 3 bytes follow
  xpnet += "ABC";
  // Eighteen blanks complete the 20-byte routed prefix, so the header's length word alone causes
  // MalformedXpnetData.
  auto r = ParseRouterReply("MR" + std::string(18, ' ') + xpnet);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.status().CodeAs<ReplyError>(), ReplyError::MalformedXpnetData);
  // 76 bytes of data cannot hold a header.
  auto shortData = ParseRouterReply("MR" + std::string(18, ' ') + std::string(76, '\0'));
  EXPECT_FALSE(shortData);
}

// ---- Host file requests ("FS") ---------------------------------------------------

FileRequest OpenOf(std::string name) {
  // Every field gets a distinct value, so each one can be found in the hex of the built request.
  FileRequest r;
  r.operation = FileOperation::Open;
  r.requestNumber = 0x01020304;
  r.fileName = std::move(name);
  r.access = 1;
  r.exclusion = 2;
  r.options = 0x0103;
  r.seqBlockBufferLen = 0xFFFF;
  return r;
}

TEST(FileRequests, OpenByteForByte) {
  auto open = BuildFileRequest(OpenOf("$DATA.SUB.FILE"));
  ASSERT_TRUE(open) << open.text();
  ASSERT_EQ(open->size(), kFileOpenRequestSize);
  // The request number is the one little-endian field.
  EXPECT_EQ(Hex(open->substr(0, 12)), "5254" "0000" "4653" "0000" "04030201");
  EXPECT_EQ(open->substr(12, 20), "FILEOPEN            ");
  EXPECT_EQ(Hex(open->substr(32, 2)), "000E");
  EXPECT_EQ(open->substr(34, 14), "$DATA.SUB.FILE");
  EXPECT_EQ(open->substr(48, 28), std::string(28, '\0'));
  EXPECT_EQ(Hex(open->substr(76)), "0001" "0002" "0103" "FFFF");
}

TEST(FileRequests, CloseAndReadByteForByte) {
  FileRequest close;
  close.operation = FileOperation::Close;
  close.requestNumber = 0xA0B0C0D0;
  close.fileNumber = 0x0102;
  close.fileName = "ignored";  // only an open carries a name
  auto closed = BuildFileRequest(close);
  ASSERT_TRUE(closed);
  // A close carries only the operation name, the file number and a zero word; the name set above
  // never appears.
  EXPECT_EQ(Hex(*closed), "5254" "0000" "4653" "0000" "D0C0B0A0"
                          "46494C45434C4F5345" "2020202020202020202020"
                          "0102" "0000");
  FileRequest read;
  read.operation = FileOperation::Read;
  read.requestNumber = 7;
  read.fileNumber = 3;
  read.count = 0x1000;
  auto reading = BuildFileRequest(read);
  ASSERT_TRUE(reading);
  ASSERT_EQ(reading->size(), kFileReadRequestSize);
  EXPECT_EQ(Hex(reading->substr(0, 12)), "5254" "0000" "4653" "0000" "07000000");
  EXPECT_EQ(reading->substr(12, 20), "READ                ");
  // A read carries the file number and then the count, both big-endian.
  EXPECT_EQ(Hex(reading->substr(32)), "0003" "1000");
}

TEST(FileRequests, NameOf40CharactersFitsAnd41IsRefused) {
  auto fits = BuildFileRequest(OpenOf(std::string(40, 'N')));
  ASSERT_TRUE(fits);
  EXPECT_EQ(Hex(fits->substr(32, 2)), "0028");
  EXPECT_EQ(fits->substr(34, 40), std::string(40, 'N'));
  // The name area runs to byte 75, so even a 40-character name leaves bytes 74-75 zero; 41
  // characters are refused rather than cut.
  EXPECT_EQ(fits->substr(74, 2), std::string(2, '\0'));
  EXPECT_FALSE(BuildFileRequest(OpenOf(std::string(41, 'N'))));
}

// What the object builds, the router reads back unchanged.
TEST(FileRequests, EveryLayoutReadsBackWhatWasBuilt) {
  FileRequest close;
  close.operation = FileOperation::Close;
  close.requestNumber = 0xFFFFFFFF;
  close.fileNumber = 0x8001;
  FileRequest read;
  read.operation = FileOperation::Read;
  read.requestNumber = 1;
  read.fileNumber = 5;
  read.count = 0x7FFF;
  // The cases include an empty name, non-ASCII bytes, the largest request number and a file number
  // with its high bit set.
  for (const FileRequest& r : {OpenOf(""), OpenOf("$D.S.F"), OpenOf(std::string(40, '\xE9')), close, read}) {
    auto bytes = BuildFileRequest(r);
    ASSERT_TRUE(bytes);
    auto back = ParseFileRequest(*bytes);
    ASSERT_TRUE(back) << back.text();
    EXPECT_EQ(*back, r) << FileOperationName(r.operation);
  }
}

TEST(FileRequests, RequestsThatBreakTheirLayoutAreRefused) {
  const std::string open = *BuildFileRequest(OpenOf("$D.S.F"));
  std::string longName = open;
  // Byte 33 is the low byte of the name length, here one past the 40-character limit.
  longName[33] = 41;
  std::string unknown = open;
  unknown.replace(12, 8, "FILEOPEX");
  std::string notFs = open;
  notFs[4] = 'F';
  notFs[5] = 'X';
  // An empty request, one cut before the name length, one short of the open size, one extra byte
  // and 84 zero bytes are each refused, so a request must match its layout exactly.
  for (const std::string& bad : {std::string(), open.substr(0, 31), open.substr(0, 83), open + '\0',
                                 longName, unknown, notFs, std::string(84, '\0')}) {
    EXPECT_FALSE(ParseFileRequest(bad)) << Hex(bad);
  }
}

TEST(FileReplies, ReadsErrorNumberAndDataOfEachOperation) {
  FileRequest read;
  read.operation = FileOperation::Read;
  read.requestNumber = 0x11223344;
  const std::string reply = BuildFileReply(read, 0, 5, "HELLO");
  // The data follows at kFileReplyDataOffset; the request number is little-endian at byte 8, and
  // the error and count words sit at 34-37.
  ASSERT_EQ(reply.size(), kFileReplyDataOffset + 5);
  EXPECT_EQ(Hex(reply.substr(8, 4)), "44332211");
  EXPECT_EQ(Hex(reply.substr(34, 4)), "0000" "0005");
  auto r = ParseFileReply(reply, FileOperation::Read);
  ASSERT_TRUE(r) << r.text();
  EXPECT_EQ(r->requestNumber, 0x11223344u);
  EXPECT_EQ(r->guardianError, 0);
  EXPECT_EQ(r->number, 5);
  EXPECT_EQ(r->data, "HELLO");

  // An open's number is the file number; nothing after it is read.
  std::string open(kFileReplyMinSize, '\0');
  open.replace(8, 4, Bytes("02000000"));
  open.replace(34, 4, Bytes("000B" "FFFF"));
  auto o = ParseFileReply(open, FileOperation::Open);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->requestNumber, 2u);
  EXPECT_EQ(o->guardianError, 11);
  EXPECT_EQ(o->number, 0xFFFF);
  EXPECT_TRUE(o->data.empty());
}

// A reply is refused when it cannot hold what it says; a count that is not
// positive carries no data, so a short reply holds all of it.
TEST(FileReplies, ShortRepliesAndCountsPastTheDataAreRefused) {
  FileRequest read;
  read.operation = FileOperation::Read;
  struct Case {
    std::string reply;
    FileOperation operation;
    bool ok;
  };
  std::string promisesTen = BuildFileReply(read, 0, 10, "12345");
  // 0x8000 is negative as a signed 16-bit count, so this reply of only kFileReplyMinSize bytes is
  // accepted.
  std::string negative = BuildFileReply(read, 1, 0x8000).substr(0, kFileReplyMinSize);
  // One byte short fails for open and close alike. A count of 10 over 5 data bytes, or of 1 with
  // nothing after the data offset, fails only for a read.
  const Case cases[] = {
      {std::string(kFileReplyMinSize - 1, '\0'), FileOperation::Open, false},
      {std::string(kFileReplyMinSize - 1, '\0'), FileOperation::Close, false},
      {std::string(kFileReplyMinSize, '\0'), FileOperation::Read, true},
      {promisesTen, FileOperation::Read, false},
      {promisesTen, FileOperation::Open, true},  // an open has no data to check
      {BuildFileReply(read, 0, 1, "").substr(0, kFileReplyDataOffset), FileOperation::Read, false},
      {negative, FileOperation::Read, true},
  };
  for (const Case& c : cases) {
    auto r = ParseFileReply(c.reply, c.operation);
    EXPECT_EQ(r.ok(), c.ok) << Hex(c.reply);
    if (r) {
      // Every accepted case here has a zero or negative count, or is an open, so none carries
      // data.
      EXPECT_TRUE(r->data.empty());
    }
  }
}

// ---- Logon ("AU") ----------------------------------------------------------------

// Key and vector as the routing double's own tests use them: "TESTUSER",
// "SECRET", local end AF_INET port 8080 at 127.0.0.1, encrypted block by
// block with E(K3, D(K2, E(K1, block))) by a tool outside this code base.
const char kLogonKeyHex[] = "0123456789ABCDEFFEDCBA987654321089ABCDEF01234567";
const char kLogonVectorHex[] =
    "5254" "0136" "4155"
    "4062b3ef8e7df6cac40809bc917d3e6a9867d500ac2c576783ec20a2ebe360b79867d500ac2c5767"
    "9867d500ac2c5767a992a02a13b0f1b0";

TEST(LogonRequest, EncryptsEachFieldWithTheLogonKeyByteForByte) {
  const auto key = TripleDes::FromKeyHex(kLogonKeyHex);
  ASSERT_TRUE(key);
  const auto request = BuildLogonRequest("TESTUSER", "SECRET", {kLogonFamilyIpv4, 8080, 0x7F000001}, *key);
  ASSERT_TRUE(request) << request.text();
  // The whole 62-byte request is compared, so any change to the prefix, field padding, endpoint
  // encoding or block order shows up here.
  EXPECT_EQ(Hex(*request), Hex(Bytes(kLogonVectorHex)));
}

TEST(LogonRequest, CredentialsUpTo23CharactersFitTheirField) {
  const auto key = TripleDes::FromKeyHex(kLogonKeyHex);
  ASSERT_TRUE(key);
  struct Case {
    std::size_t userLength, passwordLength;
    bool fits;
  };
  // Each credential field is 24 bytes: the text, one zero byte and blanks. That allows 23
  // characters, and 24 are refused.
  for (const Case c : {Case{0, 0, true}, Case{23, 23, true}, Case{24, 1, false}, Case{1, 24, false}}) {
    const std::string user(c.userLength, 'U'), password(c.passwordLength, 'p');
    const auto request = BuildLogonRequest(user, password, {}, *key);
    ASSERT_EQ(request.ok(), c.fits) << c.userLength << "/" << c.passwordLength;
    if (!request) continue;
    ASSERT_EQ(request->size(), kLogonRequestSize);
    // Decrypted, each field is the text, one zero byte and blanks.
    std::string plain = request->substr(6, 48);
    key->DecryptBlocks(reinterpret_cast<const unsigned char*>(plain.data()),
                       reinterpret_cast<unsigned char*>(plain.data()), 6);
    EXPECT_EQ(plain.substr(0, 24), user + '\0' + std::string(23 - user.size(), ' '));
    EXPECT_EQ(plain.substr(24, 24), password + '\0' + std::string(23 - password.size(), ' '));
    EXPECT_EQ(request->find("ppp"), std::string::npos);  // nothing in the clear
  }
}

TEST(LogonRequest, EndpointFieldRoundTrips) {
  for (const LogonEndpoint e : {LogonEndpoint{kLogonFamilyIpv4, 8080, 0x7F000001},
                                LogonEndpoint{kLogonFamilyIpv6, 65535, 0}, LogonEndpoint{}}) {
    const std::string bytes = EncodeLogonEndpoint(e);
    ASSERT_EQ(bytes.size(), 8u);
    EXPECT_EQ(DecodeLogonEndpoint(bytes), e);
  }
  EXPECT_EQ(Hex(EncodeLogonEndpoint({kLogonFamilyIpv4, 8080, 0x7F000001})), "0200" "1F90" "7F000001");
}

std::string LogonReplyBytes(std::string_view head, std::string_view text) {
  std::string m = Bytes(head);
  m += text;
  // The head and text are zero-padded to kLogonReplySize, so the text ends at its first zero byte.
  m.resize(kLogonReplySize, '\0');
  return m;
}

TEST(LogonReply, ReadsTheResultTokenAndTextOnlyFromA188ByteReply) {
  struct Case {
    std::string message;
    bool ok;
    bool loggedOn;
    std::uint32_t token;
    std::string text;
  };
  const std::string fullText(180, 'E');
  // A nonzero result word (1 or 0x8000) means logged on, and any text is ignored. A zero word
  // means refused, and the text is read up to the first zero byte. Sizes of 187 and 189 fail, as
  // do empty and code-only messages.
  const Case cases[] = {
      {LogonReplyBytes("4155" "0001" "0A1B2C3D", ""), true, true, 0x0A1B2C3D, ""},
      {LogonReplyBytes("4155" "8000" "FFFFFFFF", "ignored"), true, true, 0xFFFFFFFF, ""},
      {LogonReplyBytes("4155" "0000" "00000000", "Invalid user ID or password"), true, false, 0,
       "Invalid user ID or password"},
      // A text that fills its 180 bytes has no zero byte; it ends with the reply.
      {Bytes("4155" "0000" "00000000") + fullText, true, false, 0, fullText},
      {LogonReplyBytes("4155" "0001" "01020304", "").substr(0, 187), false, false, 0, ""},
      {LogonReplyBytes("4155" "0001" "01020304", "") + "X", false, false, 0, ""},
      {"", false, false, 0, ""},
      {"AU", false, false, 0, ""},
  };
  for (const Case& c : cases) {
    const auto reply = ParseLogonReply(c.message);
    ASSERT_EQ(reply.ok(), c.ok) << c.message.size();
    if (!c.ok) {
      // Every refused reply gives the same kLogonInvalidDataText, whatever the cause.
      EXPECT_EQ(reply.text(), kLogonInvalidDataText);
      continue;
    }
    EXPECT_EQ(reply->loggedOn, c.loggedOn);
    EXPECT_EQ(reply->token, c.token);
    EXPECT_EQ(reply->errorText, c.text);
  }
}

}  // namespace
}  // namespace tarvo
