// What building writes into and beside a length field, decoding reads back:
// every representation of the length field, DIGITSCOUNT, length included and
// HEXINASCII, for variable fields and for embedded templates.
#include <gtest/gtest.h>

#include "engine/message_builder.h"
#include "engine/message_decoder.h"
#include "engine/message_instance.h"
#include "engine_test_support.h"
#include "utils/hex.h"

namespace tarvo {
namespace {

// One way to write the length field L; announced is the byte count Q must then have, for example
// "7" with length included over a two-byte NUMERIC field leaves 7 - 2 = 5.
struct LengthCase {
  const char* label;
  Representation rep;
  std::uint16_t length;
  const char* value;
  LengthFieldType type = LengthFieldType::BYTESCOUNT;
  bool included = false;
  std::size_t announced = 0;  // bytes the value announces
};

// In the DIGITSCOUNT case "09" counts digits, and nine digits take five bytes; "00" announces no
// bytes at all.
const LengthCase kLengthFields[] = {
    {"ascii", Representation::ASCII, 2, "05", LengthFieldType::BYTESCOUNT, false, 5},
    {"ebcdic", Representation::EBCDIC, 2, "05", LengthFieldType::BYTESCOUNT, false, 5},
    {"binary", Representation::BINARY, 1, "05", LengthFieldType::BYTESCOUNT, false, 5},
    {"packed", Representation::PACKEDDECIMAL, 1, "05", LengthFieldType::BYTESCOUNT, false, 5},
    {"numeric", Representation::NUMERIC, 2, "5", LengthFieldType::BYTESCOUNT, false, 5},
    {"hexinascii", Representation::HEXINASCII, 2, "03", LengthFieldType::BYTESCOUNT, false, 6},
    {"digits", Representation::ASCII, 2, "09", LengthFieldType::DIGITSCOUNT, false, 5},
    {"included", Representation::NUMERIC, 2, "7", LengthFieldType::BYTESCOUNT, true, 5},
    {"digits-included", Representation::ASCII, 3, "013", LengthFieldType::DIGITSCOUNT, true, 5},
    {"zero", Representation::ASCII, 2, "00", LengthFieldType::BYTESCOUNT, false, 0},
};

// numeric is copied onto Q's definition, as for the ascii-numeric case.
struct ValueCase {
  const char* label;
  Representation rep;
  const char* value;
  bool numeric = false;
};

// Each value is written by Q's own representation, and Q is 20 long but variable, so L decides how
// many bytes it gets.
const ValueCase kVariableFields[] = {
    {"ascii", Representation::ASCII, "ABCDEFGH"},
    {"ascii-numeric", Representation::ASCII, "42", true},
    {"ebcdic", Representation::EBCDIC, "XY"},
    {"binary", Representation::BINARY, "0102"},
    {"numeric", Representation::NUMERIC, "300"},
    {"negative", Representation::NUMERIC, "-2"},
    {"packed", Representation::PACKEDDECIMAL, "12345"},
    {"hexinascii", Representation::HEXINASCII, "1F"},
};

// Every length case meets every value case, each with a new document; Z after Q only decodes to
// "Z" when the decoder reads exactly the bytes L announced.
TEST(LengthFields, VariableFieldRoundTripsForEveryRepresentation) {
  for (const auto& lc : kLengthFields) {
    for (const auto& vc : kVariableFields) {
      SCOPED_TRACE(std::string(lc.label) + " / " + vc.label);
      CTarvoDoc doc;
      doc.AddField(test::LengthField("L", lc.rep, lc.length, lc.value, lc.type, lc.included));
      FieldDef q = test::Field("Q", FieldType::CONSTANT, vc.rep, 20, vc.value);
      q.numeric = vc.numeric;
      doc.AddField(test::VarField(q, "L"));
      doc.AddField(test::Ascii("Z", 1, "Z"));
      doc.AddTemplate(test::MakeTemplate("T", {{"L"}, {"Q"}, {"Z"}}));
      doc.AddMessage(test::Message("M", "T"));
      MessageInstance built(&doc, test::TestClock());
      BuildRequest req;
      req.messageName = "M";
      ASSERT_TRUE(BuildMessage(built, req));
      const FieldInstance* bq = built.FindFieldInstance("Q");
      // Q's byte count follows L whatever the value's own size, so the value is cut or padded to
      // it.
      EXPECT_EQ(bq->bytes.size(), lc.announced);

      MessageInstance decoded(&doc, test::TestClock());
      std::size_t end = 0;
      const std::string bytes = built.Bytes();
      // Decodes from offset 0 to the end; end reports where decoding stopped and has to reach the
      // last byte.
      ASSERT_TRUE(DecodeTemplate(decoded, "T", bytes, 0, bytes.size(), end));
      EXPECT_EQ(end, bytes.size());
      const FieldInstance* dq = decoded.FindFieldInstance("Q");
      ASSERT_NE(dq, nullptr);
      // Compared as hex so that binary differences can be read in a failure message.
      EXPECT_EQ(ToHex(dq->bytes), ToHex(bq->bytes));
      EXPECT_EQ(dq->value, bq->value);
      EXPECT_EQ(decoded.FindFieldInstance("Z")->value, "Z");
    }
  }
}

// Worked cases: binary is padded with zero bytes on the right or cut; 300 is 0x12C, written as
// 0000012C in four bytes; -2 in three bytes is FFFFFE; packed decimal gets leading zeros; ASCII is
// cut or padded with blanks (0x20) on the right.
TEST(LengthFields, AdjustedBytesAreExact) {
  const struct {
    Representation rep;
    const char* value;
    const char* length;
    const char* hex;
  } cases[] = {
      {Representation::BINARY, "0102", "05", "0102000000"},
      {Representation::BINARY, "010203", "02", "0102"},
      {Representation::BINARY, "AB", "00", ""},  // a length of 0 gives no bytes
      {Representation::NUMERIC, "300", "04", "0000012C"},
      {Representation::NUMERIC, "-2", "03", "FFFFFE"},
      {Representation::PACKEDDECIMAL, "12345", "04", "00012345"},
      {Representation::ASCII, "ABCDEF", "04", "41424344"},
      {Representation::ASCII, "ABCDEF", "08", "4142434445462020"},
  };
  for (const auto& c : cases) {
    CTarvoDoc doc;
    doc.AddField(test::LengthField("L", Representation::ASCII, 2, c.length));
    doc.AddField(test::VarField(test::Field("Q", FieldType::CONSTANT, c.rep, 20, c.value), "L"));
    doc.AddTemplate(test::MakeTemplate("T", {{"L"}, {"Q"}}));
    doc.AddMessage(test::Message("M", "T"));
    MessageInstance m(&doc, test::TestClock());
    BuildRequest req;
    req.messageName = "M";
    ASSERT_TRUE(BuildMessage(m, req));
    EXPECT_EQ(ToHex(m.FindFieldInstance("Q")->bytes), c.hex) << c.value << " / " << c.length;
  }
}

// REST has no length field of its own, so on decoding the length of E taken from L is what ends
// it; X after E checks that decoding resumes at the right byte.
TEST(LengthFields, EmbeddedTemplateLengthRoundTripsForEveryRepresentation) {
  for (const auto& lc : kLengthFields) {
    SCOPED_TRACE(lc.label);
    CTarvoDoc doc;
    // L starts at "0"; the length it holds after building is compared below with what decoding
    // reads.
    doc.AddField(test::LengthField("L", lc.rep, lc.length, "0", lc.type, lc.included));
    doc.AddField(test::TemplateField("E", "INNER", "L"));
    doc.AddField(test::Ascii("X", 6, "HELLO!"));
    doc.AddField(test::VarField(test::Ascii("REST", 30, "TAIL")));
    doc.AddTemplate(test::MakeTemplate("INNER", {{"X"}, {"REST"}}));
    doc.AddTemplate(test::MakeTemplate("T", {{"L"}, {"E"}, {"X"}}));
    doc.AddMessage(test::Message("M", "T"));
    MessageInstance built(&doc, test::TestClock());
    BuildRequest req;
    req.messageName = "M";
    ASSERT_TRUE(BuildMessage(built, req));
    const std::string bytes = built.Bytes();
    MessageInstance decoded(&doc, test::TestClock());
    std::size_t end = 0;
    ASSERT_TRUE(DecodeTemplate(decoded, "T", bytes, 0, bytes.size(), end));
    EXPECT_EQ(end, bytes.size());
    EXPECT_EQ(decoded.FindFieldInstance("E.REST")->value, "TAIL");
    EXPECT_EQ(decoded.FindFieldInstance("L")->value, built.FindFieldInstance("L")->value);
    // Encoding the decoded message again gives the very same bytes.
    EXPECT_EQ(decoded.Bytes(), bytes);
  }
}

}  // namespace
}  // namespace tarvo
