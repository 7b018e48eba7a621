// TarvoUtil driven by scripts: cutting values out of byte arrays, EBCDIC
// conversion, the key tools, which objects scripts may create or bind to,
// and the file dialog.
#include "scripting/tarvo_util.h"

#include <gtest/gtest.h>

#include "scripting/object_script.h"
#include "support/qt_app.h"
#include "utils/ebcdic.h"

namespace tarvo::scripting {
namespace {

using testing::ObjectScript;

// Key bytes A0 A1 A2 ... in turn.
class CountingSource final : public RandomSource {
 public:
  // Writes length bytes counting up from next, so each call continues where the last one stopped,
  // and always reports success; after 0xFF the unsigned char wraps to 0x00. GenerateRandomKey's
  // eight bytes therefore come out as A0 to A7.
  bool Fill(unsigned char* out, std::size_t length) override {
    for (std::size_t i = 0; i < length; ++i) out[i] = next++;
    return true;
  }
  // The byte the next Fill writes first; the fixture keeps one source, so the sequence runs on
  // across every utility a test makes.
  unsigned char next = 0xA0;
};

// A stand-in for a service of the system's own.
class Probe final : public vbs::TableObject<Probe> {
 public:
  // Built once as a function-local static: one read-only member, id 1, "Name", no arguments,
  // returning "probe", which is how the tests tell that an object came from this service.
  static const vbs::DispatchTable<Probe>& Table() {
    static const vbs::DispatchTable<Probe> t{
        {1, "Name", vbs::Arity(0), vbs::kNoAssignment,
         [](Probe&, vbs::Call& c) { return c.Return(vbs::Variant::String("probe")); }},
    };
    return t;
  }
  std::string_view TypeName() const override { return "Probe"; }
};
// One service entry whose factory makes a fresh Probe on each call; the tests reach it as
// "tarvo.PROBE" and "TARVO.probe" too, so the lookup ignores case.
constexpr OwnService kProbeService[] = {{"Tarvo.Probe", [] { return vbs::ObjectRef(vbs::MakeObject<Probe>()); }}};

class RecordingUi final : public ScriptUi {
 public:
  // Records title and folder joined by "|" and always answers the same path; the script's filter
  // argument never arrives here, which is why the test expects "Open|/data".
  std::string ShowFileDialog(const std::string& title, const std::string& dir) override {
    asked = title + "|" + dir;
    return "/data/reply.pdf";
  }
  std::string asked;
};

// Each test calls Start once; Expect then runs all its cases in that one script, so variables
// other than v and ok carry over from case to case, as the DUKPT cases rely on for b and ksn.
class UtilScript : public ::testing::Test {
 protected:
  // Makes sure a QCoreApplication exists before Start builds the utility and the script.
  void SetUp() override { tarvo::testing::EnsureQtApp(); }
  // Builds the utility over the given UI, the fixture's counting source and the service list, and
  // binds it under the name TarvoUtil. The default list is the process's own services, which the
  // last object test asserts is empty. An ASSERT failure here returns only from Start, and the
  // message shows the first script error.
  void Start(std::string_view text, ScriptUi& ui = HeadlessScriptUi(),
             std::span<const OwnService> services = OwnServices()) {
    util = vbs::MakeObject<TarvoUtil>(ui, random, services);
    ASSERT_TRUE(script.Start(text, {{"TarvoUtil", vbs::ObjectRef(util)}})) << script.errors.front();
  }

  // expect is what ok & "|" & v gives after the statements: a call that returns nothing leaves ok
  // Empty and gives "|...", and a failed call that wrote nothing gives "False|keep".
  struct Case {
    const char* statements;
    const char* expect;
  };
  // Each case starts with v = "keep" and ok Empty, and reads ok & "|" & v.
  void Expect(std::span<const Case> cases) {
    for (const Case& c : cases) {
      // "keep" left in v shows that a failing call did not write its by-reference output;
      // streaming the statements makes a failing case name itself.
      EXPECT_EQ(script.Eval(std::string("v = \"keep\" : ok = Empty : ") + c.statements, R"(ok & "|" & v)"), c.expect)
          << c.statements;
    }
  }

  // Shared by every TarvoUtil the fixture makes, including the second one in the file dialog test.
  CountingSource random;
  ObjectScript script;
  // Held so a test can call Detach on the utility while the script still refers to it.
  vbs::Ref<TarvoUtil> util;
};

// Offsets in a: 0 to 1 hold 0x1234, 2 to 3 hold 0xFFFF, 4 to 5 hold "AB", 6 to 7 hold the EBCDIC
// bytes, 8 to 13 the timestamp, and 14 to 19 the zeros, so UBound is 19. m is a 3 by 3 array, and
// z is empty with UBound -1.
constexpr std::string_view kArrays = R"(
Dim a, v, w, ok, m(2, 2), z
' 0x1234, 0xFFFF, "AB", EBCDIC "AB", a timestamp, six zeros
a = Array(&H12, &H34, &HFF, &HFF, &H41, &H42, &HC1, &HC2, 1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0)
z = Array()
)";

// Every read must end at or before element 19. ArrayExtractInt takes two bytes high first: offset
// 0 gives 0x1234 = 4660, offset 2 gives 0xFFFF read as the signed Integer -1, offset 18 reads
// elements 18 and 19. A timestamp takes six bytes, so offset 14 fits and offset 15 would need
// element 20.
TEST_F(UtilScript, ArrayExtractionReadsWithinTheUpperBoundOnly) {
  Start(kArrays);
  // A length of 0 succeeds even on the empty z. Offset 0 with length 21 needs one element more
  // than a holds. A text, a number, a two-dimensional array or an element that is not a number all
  // fail before anything is read.
  const Case cases[] = {
      {"ok = TarvoUtil.ArrayExtractInt(a, 0, v)", "True|4660"},
      {"ok = TarvoUtil.ArrayExtractInt(a, 2, v)", "True|-1"},
      {"ok = TarvoUtil.ArrayExtractInt(a, 2, v) And TypeName(v) = \"Integer\"", "True|-1"},
      {"ok = TarvoUtil.ArrayExtractInt(a, 18, v)", "True|0"},
      {"ok = TarvoUtil.ArrayExtractInt(a, 19, v)", "False|keep"},  // needs element 20
      {"ok = TarvoUtil.ArrayExtractInt(a, -1, v)", "False|keep"},
      {"ok = TarvoUtil.ArrayExtractInt(a, 40000, v)", "False|keep"},  // no 16-bit offset
      {"ok = TarvoUtil.ArrayExtractInt(\"1234\", 0, v)", "False|keep"},
      {"ok = TarvoUtil.ArrayExtractInt(4660, 0, v)", "False|keep"},
      {"ok = TarvoUtil.ArrayExtractInt(m, 0, v)", "False|keep"},  // two dimensions
      {"ok = TarvoUtil.ArrayExtractInt(Array(\"x\", 1), 0, v)", "False|keep"},
      {"ok = TarvoUtil.ArrayExtractString(a, 4, 2, v)", "True|AB"},
      {"ok = TarvoUtil.ArrayExtractString(a, 4, 0, v)", "True|"},
      {"ok = TarvoUtil.ArrayExtractString(z, 0, 0, v)", "True|"},
      {"ok = TarvoUtil.ArrayExtractString(a, 19, 2, v)", "False|keep"},
      {"ok = TarvoUtil.ArrayExtractString(a, 0, 21, v)", "False|keep"},
      {"ok = TarvoUtil.ArrayExtractString(a, 0, -1, v)", "False|keep"},
      {"ok = TarvoUtil.ArrayExtractString(z, 0, 1, v)", "False|keep"},
      {"ok = TarvoUtil.ArrayExtractEBCDICString(a, 6, 2, v)", "True|AB"},
      {"ok = TarvoUtil.ArrayExtractEBCDICString(a, 6, 15, v)", "False|keep"},
      {"ok = TarvoUtil.ArrayExtractTimeStamp(a, 14, v)", "True|0"},
      {"ok = TarvoUtil.ArrayExtractTimeStamp(a, 8, v) And TypeName(v) = \"Double\"", "True|1108152157446"},
      {"ok = TarvoUtil.ArrayExtractTimeStamp(a, 15, v)", "False|keep"},
      // A byte array made here reads back like the script's own.
      {"ok = TarvoUtil.ArrayExtractArray(a, 0, 4, w) And TarvoUtil.ArrayExtractInt(w, 2, v)", "True|-1"},
      {"ok = TarvoUtil.ArrayExtractArray(a, 0, 4, w) : v = UBound(w) & TypeName(w(0))", "True|3Byte"},
      {"ok = TarvoUtil.ArrayExtractArray(a, 17, 4, v)", "False|keep"},
  };
  Expect(cases);
  // Out-of-range and wrong-type input comes back as False, never as a script error.
  EXPECT_TRUE(script.errors.empty());
}

TEST_F(UtilScript, EbcdicConversionRoundTripsEveryByteAndIgnoresNonTexts) {
  // s holds every byte 0 to 255 in order, and back equal to s shows that the two conversions undo
  // each other for all 256 bytes.
  Start(R"(
Dim s, e, back, i, v, ok
For i = 0 To 255 : s = s & Chr(i) : Next
TarvoUtil.ASCII2EBCDIC s, e
TarvoUtil.EBCDIC2ASCII e, back
)");
  std::string all;
  // all matches the script's s byte for byte, so ebcdic[ch] is the code the script produced for
  // byte ch.
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  EXPECT_EQ(script.Text("back"), all);
  const std::string ebcdic = script.Text("e");
  ASSERT_EQ(ebcdic.size(), 256u);
  // A few table entries everyone knows: "A", "a", "0", the blank.
  EXPECT_EQ(static_cast<unsigned char>(ebcdic['A']), 0xC1);
  EXPECT_EQ(static_cast<unsigned char>(ebcdic['a']), 0x81);
  EXPECT_EQ(static_cast<unsigned char>(ebcdic['0']), 0xF0);
  EXPECT_EQ(static_cast<unsigned char>(ebcdic[' ']), 0x40);
  // The script path and the library function give the same 256 bytes.
  EXPECT_EQ(ebcdic, AsciiToEbcdic(all));
  // ok is set True beforehand, so "True|keep" shows that a number, Null or Empty leaves the output
  // untouched without stopping the statement line.
  const Case cases[] = {
      {"ok = True : TarvoUtil.ASCII2EBCDIC 12, v", "True|keep"},
      {"ok = True : TarvoUtil.ASCII2EBCDIC Null, v", "True|keep"},
      {"ok = True : TarvoUtil.EBCDIC2ASCII Empty, v", "True|keep"},
      {"ok = True : TarvoUtil.EBCDIC2ASCII Chr(&HC8) & Chr(&H89), v", "True|Hi"},
  };
  Expect(cases);
}

// Outputs go through different by-reference arguments: DesEncrypt and DesDecrypt rewrite their
// second argument in place, while the hex and decimal converters write their first. A lower-case
// key is accepted and results come back in upper case.
TEST_F(UtilScript, KeyToolsTakeAndGiveTheirArgumentsByReference) {
  Start("Dim v, ok, k, b, ksn, clear");
  const Case cases[] = {
      {R"(v = "4e6f772069732074" : ok = TarvoUtil.DesEncrypt("0123456789abcdef", v))", "True|3FA40E8A984D4815"},
      {R"(v = "3FA40E8A984D4815" : ok = TarvoUtil.DesDecrypt("0123456789ABCDEF", v))", "True|4E6F772069732074"},
      {R"(ok = TarvoUtil.DesEncrypt("0123456789ABCDEF", v))", "False|keep"},
      {R"(ok = TarvoUtil.GeneratePinBlock("4012345678909", "1234", 1, "F", v))", "True|041274EDCBA9876F"},
      {R"(ok = TarvoUtil.GeneratePinBlock("4012345678909", "1234", 70000, "F", v))", "False|keep"},
      {R"(ok = TarvoUtil.PinFromPinBlock("4012345678909", "041274EDCBA9876F", 1, "F", v))", "True|1234"},
      {R"(ok = TarvoUtil.PanFromTrack2(";4012345678909=2512", v))", "True|4012345678909"},
      {R"(ok = TarvoUtil.PanFromTrack2(";=4012345678909", v))", "False|keep"},
      {R"(ok = TarvoUtil.HexToDecimal(v, "FF00"))", "True|255000"},
      {R"(ok = TarvoUtil.HexToDecimal(v, "ABC"))", "False|keep"},
      {R"(ok = TarvoUtil.DecimalToHex(v, "255000"))", "True|FF00"},
      {R"(ok = TarvoUtil.DecimalToHex(v, "256"))", "False|keep"},
      {R"(ok = TarvoUtil.HexToExpAscii(v, "1A2F"))", "True|1:2?"},
      {R"(ok = TarvoUtil.HexToExpAscii(v, Null))", "False|keep"},
      {R"(ok = TarvoUtil.GenerateRandomKey(v))", "True|A0A1A2A3A4A5A6A7"},
      {R"(ok = TarvoUtil.DUKPTEncrypt(b, ksn) : v = TarvoUtil.EncryptionKey)", "False|"},
      {R"(ok = TarvoUtil.DUKPTLoadKey("6AC292FAA1315B4D858AB3A3D7D5933A", "FFFF9876543210E0") :
          b = "041274EDCBA9876F" : ok = ok And TarvoUtil.DUKPTEncrypt(b, ksn) : v = b & " " & ksn)",
       "True|1B9C1845EB993A7A FFFF9876543210E00001"},
      {R"(v = TarvoUtil.EncryptionKey)", "|042666B49184CF5C68DE9628D0397B36"},
      {R"(ok = TarvoUtil.DUKPTGetClearPinBlock(ksn, "6AC292FAA1315B4D858AB3A3D7D5933A", b, v))",
       "True|041274EDCBA9876F"},
      {R"(ok = TarvoUtil.DUKPTGetClearPinBlock(ksn, "6AC292FAA1315B4D858AB3A3D7D5933A", "0BC7", v))",
       "False|keep"},
      {R"(TarvoUtil.dukpt_encryption_counter = 2097151 : v = TarvoUtil.dukpt_encryption_counter)", "|1"},
      {R"(TarvoUtil.dukpt_encryption_counter = 2097150 : v = TarvoUtil.dukpt_encryption_counter)",
       "|2097150"},
      {R"(TarvoUtil.dukpt_encryption_counter = "many" : v = TarvoUtil.dukpt_encryption_counter)",
       "|2097150"},
  };
  Expect(cases);
  EXPECT_TRUE(script.errors.empty());
}

// CreateObject makes only a fixed set of runtime objects and the own services, matching names
// without regard to case. GetObject binds only own services, neither runtime names nor file paths.
// Any other name yields Nothing rather than an error.
TEST_F(UtilScript, ObjectsComeOnlyFromTheRuntimeAndTheSystemsOwnServices) {
  // Passes the probe service in place of the process's empty default list.
  Start("Dim v, ok, o", HeadlessScriptUi(), kProbeService);
  const Case cases[] = {
      {R"(Set o = TarvoUtil.CreateObject("Scripting.Dictionary") : ok = True : v = TypeName(o))", "True|Dictionary"},
      {R"(Set o = TarvoUtil.CreateObject("scripting.filesystemobject") : ok = True : v = TypeName(o))",
       "True|FileSystemObject"},
      {R"(Set o = TarvoUtil.CreateObject("WSCRIPT.SHELL") : ok = True : v = TypeName(o))", "True|IWshShell3"},
      {R"(Set o = TarvoUtil.CreateObject("VBScript.RegExp") : ok = True : v = TypeName(o))", "True|IRegExp2"},
      {R"(Set o = TarvoUtil.CreateObject("tarvo.PROBE") : ok = True : v = o.Name)", "True|probe"},
      {R"(Set o = TarvoUtil.GetObject("TARVO.probe") : ok = True : v = o.Name)", "True|probe"},
      // Anything else is Nothing, without a script error.
      {R"(ok = TarvoUtil.CreateObject("Excel.Application") Is Nothing)", "True|keep"},
      {R"(ok = TarvoUtil.CreateObject("Tarvo.TarvoCntrl") Is Nothing)", "True|keep"},
      {R"(ok = TarvoUtil.CreateObject("") Is Nothing)", "True|keep"},
      {R"(ok = TarvoUtil.CreateObject(Null) Is Nothing)", "True|keep"},
      {R"(ok = TarvoUtil.GetObject("Scripting.Dictionary") Is Nothing)", "True|keep"},
      {R"(ok = TarvoUtil.GetObject("C:\data\book.xlsx") Is Nothing)", "True|keep"},
      {R"(ok = TypeName(TarvoUtil.FSO) = "FileSystemObject" And TypeName(TarvoUtil.WSHELL) = "IWshShell3")",
       "True|keep"},
      {R"(ok = TarvoUtil.FSO Is TarvoUtil.FSO)", "True|keep"},  // one object for the life of the utility
  };
  Expect(cases);
  EXPECT_TRUE(script.errors.empty());
}

TEST_F(UtilScript, WithoutOwnServicesGetObjectBindsNothing) {
  // Guards the precondition the test depends on: with the default list, even the probe's name must
  // yield Nothing from both calls.
  ASSERT_TRUE(OwnServices().empty());
  Start("Dim v, ok");
  const Case cases[] = {
      {R"(ok = TarvoUtil.GetObject("Tarvo.Probe") Is Nothing)", "True|keep"},
      {R"(ok = TarvoUtil.CreateObject("Tarvo.Probe") Is Nothing)", "True|keep"},
  };
  Expect(cases);
}

TEST_F(UtilScript, FileDialogGoesThroughTheUiAndIgnoresTheFilter) {
  Start("Dim v, ok");
  // The headless UI answers the dialog with an empty string.
  EXPECT_EQ(script.Eval(R"(v = TarvoUtil.ShowFileDialog("Open", "/tmp", "*.txt"))", R"("[" & v & "]")"), "[]");

  RecordingUi ui;
  // A second utility over the recording UI; the first script keeps its own reference to the
  // earlier utility.
  util = vbs::MakeObject<TarvoUtil>(ui, random);
  ObjectScript withUi;
  ASSERT_TRUE(withUi.Start("Dim v", {{"TarvoUtil", vbs::ObjectRef(util)}}));
  EXPECT_EQ(withUi.Eval(R"(v = TarvoUtil.ShowFileDialog("Open", "/data", "*.txt"))", "v"), "/data/reply.pdf");
  EXPECT_EQ(ui.asked, "Open|/data");
  // After Detach the script still holds the object, but the dialog call yields an empty string.
  util->Detach();
  EXPECT_EQ(withUi.Eval(R"(v = TarvoUtil.ShowFileDialog("Open", "/data", ""))", R"("[" & v & "]")"), "[]");
  ASSERT_EQ(kScriptFileDialogTypes.size(), 2u);
  EXPECT_EQ(kScriptFileDialogTypes[0].name, "*.pdf");
  EXPECT_EQ(kScriptFileDialogTypes[1].name, "All Files ");
  EXPECT_EQ(kScriptFileDialogTypes[1].pattern, "*.*");
}

}  // namespace
}  // namespace tarvo::scripting
