/*
 * Tests the binary load-definition document and the rules around starting a load. The document
 * holds a length-prefixed version text, two length-prefixed texts, six 32-bit little-endian
 * integers (two of them used as flags) and a final length-prefixed text. WriteMtf and ReadMtf are
 * checked against hand-built byte strings in both directions. The tests cover length-prefix forms
 * at their boundaries and show that every truncated or over-long input fails with one fixed
 * message. SaveMtfFile and LoadMtfFile are tested on a temporary folder, and CanStart and
 * CheckStationCount on tables of cases.
 */
#include "load_generator/load_definition.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "support/temp_dir_test.h"

namespace tarvo {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;
namespace fs = std::filesystem;

// Version text: its length 22 and the text.
constexpr std::string_view kVersion = "\x16MultiTarvo Version 1.0"sv;

// Uses a distinct value in every field so that a field written in the wrong place or order changes
// kSampleBytes' comparison.
LoadDefinition Sample() {
  LoadDefinition def;
  def.documentPath = "doc.tarvo";
  def.hostAddress = "127.0.0.1";
  def.hostPort = 4209;
  def.stationCount = 250;
  def.responseDelayMs = 500;
  def.retrySec = 3;
  def.shareDocument = true;
  def.runScript = false;
  def.scriptName = "s.SSF";
  return def;
}

// Sample(), byte by byte, fields in the document's order.
const std::string kSampleBytes = std::string(kVersion) +
                                 std::string("\x09" "doc.tarvo"                 // DocumentPath
                                             "\x09" "127.0.0.1"                 // HostAddress
                                             "\x71\x10\x00\x00"                 // HostPort 4209
                                             "\xFA\x00\x00\x00"                 // StationCount 250
                                             "\xF4\x01\x00\x00"                 // ResponseDelayMs 500
                                             "\x03\x00\x00\x00"                 // RetrySec 3
                                             "\x01\x00\x00\x00"                 // ShareDocument
                                             "\x00\x00\x00\x00"                 // RunScript
                                             "\x05" "s.SSF"sv);                 // ScriptName

// A fresh definition: empty texts, port 4209, one station, the rest 0.
const std::string kDefaultBytes = std::string(kVersion) +
                                  std::string("\x00"
                                              "\x00"
                                              "\x71\x10\x00\x00"
                                              "\x01\x00\x00\x00"
                                              "\x00\x00\x00\x00"
                                              "\x00\x00\x00\x00"
                                              "\x00\x00\x00\x00"
                                              "\x00\x00\x00\x00"
                                              "\x00"sv);

// Each case goes both ways: writing the definition must give exactly the bytes, and reading the
// bytes must give back an equal definition.
TEST(MtfDocument, WholeDocumentsBothWays) {
  struct Case {
    const char* name;
    LoadDefinition def;
    // Binds by reference to the namespace-scope byte strings, which outlive the cases array.
    const std::string& bytes;
  };
  // A default-constructed definition is expected to write port 4209 and one station, the values
  // spelled out in kDefaultBytes.
  const Case cases[] = {{"sample", Sample(), kSampleBytes}, {"defaults", LoadDefinition{}, kDefaultBytes}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WriteMtf(c.def), c.bytes);
    auto read = ReadMtf(c.bytes);
    ASSERT_TRUE(read.ok()) << read.text();
    EXPECT_EQ(*read, c.def);
  }
}

TEST(MtfDocument, VersionTextIsNotLookedAt) {
  std::string bytes = kSampleBytes;
  // The version text is swapped for a shorter, validly prefixed text. The read still succeeds, so
  // the reader skips the version by its length rather than matching its content.
  bytes.replace(0, kVersion.size(), "\x03" "xyz");
  auto read = ReadMtf(bytes);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(*read, Sample());
}

TEST(MtfDocument, NegativeAndLargeIntegersAndTextBytesSurvive) {
  LoadDefinition def;
  // The explicit length 5 keeps the embedded NUL and the bytes above 0x7F inside the string
  // instead of ending it at the NUL.
  def.documentPath = std::string("a\0\xFF\x80z", 5);  // bytes, never converted
  def.hostPort = -1;
  def.stationCount = 0x7FFFFFFF;
  // Spells the minimum 32-bit value this way because the literal 2147483648 does not fit in int.
  def.responseDelayMs = -2147483647 - 1;
  def.retrySec = 0x01020304;
  def.runScript = true;
  const std::string bytes = WriteMtf(def);
  // Six bytes are the one-byte prefix 5 followed by the five raw text bytes.
  EXPECT_EQ(bytes.substr(kVersion.size(), 6), std::string("\x05" "a\0\xFF\x80z", 6));
  // The offset 7 skips DocumentPath (6 bytes) and the empty HostAddress' single zero prefix. The
  // 16 bytes are HostPort, StationCount, ResponseDelayMs and RetrySec, each little-endian.
  EXPECT_EQ(bytes.substr(kVersion.size() + 7, 16),
            "\xFF\xFF\xFF\xFF"
            "\xFF\xFF\xFF\x7F"
            "\x00\x00\x00\x80"
            "\x04\x03\x02\x01"sv);
  auto read = ReadMtf(bytes);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(*read, def);
}

// The cases show the prefix rule. Up to 254 takes one byte. 255 to 65533 takes 0xFF plus a 16-bit
// little-endian length. Anything larger takes three 0xFF bytes plus a 32-bit little-endian length.
TEST(MtfDocument, LengthFormsAtTheirBoundaries) {
  struct Case {
    std::size_t length;
    std::string_view prefix;
  };
  const Case cases[] = {
      {0, "\x00"sv},
      {254, "\xFE"sv},
      {255, "\xFF\xFF\x00"sv},
      {65533, "\xFF\xFD\xFF"sv},
      {65534, "\xFF\xFF\xFF\xFE\xFF\x00\x00"sv},
      {65535, "\xFF\xFF\xFF\xFF\xFF\x00\x00"sv},
      {70000, "\xFF\xFF\xFF\x70\x11\x01\x00"sv},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    LoadDefinition def = Sample();
    def.documentPath.assign(c.length, 'd');
    def.scriptName.assign(c.length, 's');  // the last field, ending the file
    const std::string bytes = WriteMtf(def);
    EXPECT_EQ(bytes.substr(kVersion.size(), c.prefix.size()), c.prefix);
    // The last text ends the file, so its prefix sits exactly length plus prefix size bytes before
    // the end.
    EXPECT_EQ(bytes.substr(bytes.size() - c.length - c.prefix.size(), c.prefix.size()), c.prefix);
    // Starts from the sample's size without the 9- and 5-byte texts, then adds both new texts and
    // each prefix's extra bytes. For example, length 255 with its 3-byte prefix adds 510 + 4.
    EXPECT_EQ(bytes.size(), kSampleBytes.size() - 9 - 5 + 2 * c.length + 2 * (c.prefix.size() - 1));
    auto read = ReadMtf(bytes);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(*read, def);
  }
}

TEST(MtfDocument, LongerLengthFormsThanNeededAreRead) {
  // Both entries encode length 3 in a wider form than 3 needs, and the reader must still accept
  // them.
  const std::string_view forms[] = {"\xFF\x03\x00"sv, "\xFF\xFF\xFF\x03\x00\x00\x00"sv};
  for (std::string_view form : forms) {
    std::string bytes = kSampleBytes;
    // The 10 replaced bytes are DocumentPath's one-byte prefix 9 and its nine characters.
    bytes.replace(kVersion.size(), 10, std::string(form) + "abc");  // DocumentPath "doc.tarvo"
    auto read = ReadMtf(bytes);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read->documentPath, "abc");
    EXPECT_EQ(read->hostAddress, "127.0.0.1");
  }
}

// Every proper prefix of a valid document, from zero bytes up to one byte short, must be refused
// with the same text, including cuts inside a prefix or an integer.
TEST(MtfDocument, TruncationAtEveryByteIsRefused) {
  for (const std::string* whole : {&kSampleBytes, &kDefaultBytes}) {
    for (std::size_t n = 0; n < whole->size(); ++n) {
      auto read = ReadMtf(std::string_view(*whole).substr(0, n));
      ASSERT_FALSE(read.ok()) << n;
      EXPECT_EQ(read.text(), "Failed to open Document") << n;
    }
  }
}

TEST(MtfDocument, LengthsBeyondTheDataAreRefused) {
  const std::size_t at = kVersion.size();  // DocumentPath's prefix
  // The tail starts at HostAddress, just after DocumentPath's 10 bytes.
  const std::string tail = kSampleBytes.substr(at + 10);
  const std::string cases[] = {
      // One byte form: 200 bytes announced, far fewer follow.
      std::string("\xC8", 1) + tail,
      // 16-bit form: 65533 announced.
      std::string("\xFF\xFD\xFF", 3) + tail,
      // 32-bit form: 4 GiB - 1 announced, nothing may be reserved for it.
      std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 7) + tail,
      // The last text one byte longer than what is left.
      kSampleBytes.substr(0, kSampleBytes.size() - 6) + "\x06" "s.SSF",
      // 255 followed by 65534 is no length of this document.
      std::string("\xFF\xFE\xFF", 3) + tail,
  };
  for (const std::string& body : cases) {
    // The fourth case already carries the version text, so it is used as is. The others get the
    // version prepended.
    const std::string bytes = body.starts_with(kVersion) ? body : std::string(kVersion) + body;
    auto read = ReadMtf(bytes);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.text(), "Failed to open Document");
  }
}

TEST(MtfDocument, BytesAfterTheLastFieldAreIgnored) {
  // Bytes after ScriptName are ignored, so ReadMtf needs no exact end of input.
  auto read = ReadMtf(kSampleBytes + "\x00trailing garbage"s);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(*read, Sample());
}

TEST(MtfDocument, FlagsOtherThanZeroReadAsOn) {
  std::string bytes = kDefaultBytes;
  // ShareDocument's offset is the version text, plus the two empty texts' one-byte prefixes, plus
  // four 4-byte integers.
  const std::size_t share = kVersion.size() + 2 + 16;
  // The eight bytes set ShareDocument to 2 and RunScript to 0x80000000. Neither value is 1, yet
  // both must read as true.
  bytes.replace(share, 8, "\x02\x00\x00\x00\x00\x00\x00\x80"sv);
  auto read = ReadMtf(bytes);
  ASSERT_TRUE(read.ok());
  EXPECT_TRUE(read->shareDocument);
  EXPECT_TRUE(read->runScript);
  // Written back as 1.
  EXPECT_EQ(WriteMtf(*read).substr(share, 8), "\x01\x00\x00\x00\x01\x00\x00\x00"sv);
}

// Gives each test a fresh temporary folder under the given name prefix; dir_, Write and Read come
// from the base fixture.
class MtfFileTest : public tarvo::testing::TempDirTest {
 protected:
  MtfFileTest() : TempDirTest("tarvo-mtf-test-") {}
};

TEST_F(MtfFileTest, SaveReplacesTheFileAndLoadReadsItBack) {
  const fs::path file = dir_ / "load.mtf";
  // The old content is longer than the new document, so a save that left the old tail in place
  // would fail the equality check below.
  Write(file, "an older, longer file that must be gone completely after the save");
  ASSERT_TRUE(SaveMtfFile(file, Sample()).ok());
  EXPECT_EQ(Read(file), kSampleBytes);
  // Exactly one entry in the folder means the save left no extra file beside the target.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
  auto loaded = LoadMtfFile(file);
  ASSERT_TRUE(loaded.ok()) << loaded.text();
  EXPECT_EQ(*loaded, Sample());
}

TEST_F(MtfFileTest, LoadFailures) {
  const fs::path cut = dir_ / "cut.mtf";
  Write(cut, std::string_view(kSampleBytes).substr(0, 30));
  auto read = LoadMtfFile(cut);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.text(), "Failed to open Document");

  auto missing = LoadMtfFile(dir_ / "missing.mtf");
  ASSERT_FALSE(missing.ok());
  // The error for a missing file must name the file.
  EXPECT_NE(missing.text().find("missing.mtf"), std::string::npos);
}

TEST_F(MtfFileTest, SaveIntoAMissingFolderFailsAndCreatesNothing) {
  EXPECT_FALSE(SaveMtfFile(dir_ / "no" / "load.mtf", Sample()).ok());
  // Saving does not create missing parent folders.
  EXPECT_FALSE(fs::exists(dir_ / "no"));
}

// Start is enabled only when not running, with a non-empty document path, a non-empty host address
// and a port other than 0.
TEST(LoadRules, StartIsEnabled) {
  struct Case {
    const char* documentPath;
    const char* hostAddress;
    std::int32_t hostPort;
    bool running;
    bool enabled;
  };
  const Case cases[] = {
      {"doc.tarvo", "127.0.0.1", 4209, false, true},
      {"doc.tarvo", "127.0.0.1", 4209, true, false},
      {"", "127.0.0.1", 4209, false, false},
      {"doc.tarvo", "", 4209, false, false},
      {"doc.tarvo", "127.0.0.1", 0, false, false},
      // Only 0 disables; the connection refuses other bad ports.
      {"doc.tarvo", "127.0.0.1", -1, false, true},
      {"", "", 0, true, false},
  };
  for (const Case& c : cases) {
    LoadDefinition def;
    def.documentPath = c.documentPath;
    def.hostAddress = c.hostAddress;
    def.hostPort = c.hostPort;
    EXPECT_EQ(CanStart(def, c.running), c.enabled)
        << "'" << c.documentPath << "' '" << c.hostAddress << "' " << c.hostPort << " " << c.running;
  }
  // The script settings play no part.
  LoadDefinition def = Sample();
  def.scriptName.clear();
  def.runScript = true;
  EXPECT_TRUE(CanStart(def, false));
}

TEST(LoadRules, StationCountRange) {
  // The accepted range is 1 to 10000 inclusive, and both ends are checked.
  const long long taken[] = {1, 2, 9999, 10000};
  for (long long v : taken) {
    auto r = CheckStationCount(v);
    ASSERT_TRUE(r.ok()) << v;
    EXPECT_EQ(*r, v);
  }
  // Several refused values wrap to 1 if cut to fewer bits: 65537 in 16 bits, and 4294967297 and
  // -4294967295 in 32 bits. This shows the full 64-bit value is checked.
  const long long refused[] = {0, -1, 10001, 65536 + 1, 4294967297LL, -4294967295LL};
  for (long long v : refused) {
    auto r = CheckStationCount(v);
    ASSERT_FALSE(r.ok()) << v;
    EXPECT_EQ(r.text(), "Number Of Stations must be between 1 and 10000");
  }
}

}  // namespace
}  // namespace tarvo
