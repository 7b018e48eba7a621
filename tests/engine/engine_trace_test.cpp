/*
 * Checks the engine trace: how EngineTrace records pattern lines at nesting levels, how
 * RenderTrace turns those records into tab-indented text with typed spans, and what building or
 * recognising a message from a small in-code document writes into it. Tracing is switched on per
 * MessageInstance with SetTracing before the build or recognition; when it is off, the trace stays
 * empty. Rendered texts are compared exactly, blanks included.
 */
#include "engine/engine_trace.h"

#include <gtest/gtest.h>

#include "engine/message_builder.h"
#include "engine/message_decoder.h"
#include "engine/message_instance.h"
#include "engine_test_support.h"

namespace tarvo {
namespace {

TEST(EngineTrace, RendersIndentationAndSpans) {
  EngineTrace t;
  t.AddLine(TracePattern::BuildingTemplate, {"T1"});
  // A line added after OpenLevel is rendered one tab deeper than the line before it.
  t.OpenLevel();
  t.AddLine(TracePattern::AddingField, {"F[0]", "a\tb\nc"});
  t.CloseLevel();
  // The second and third CloseLevel would take the level to -1 and -2; it stays at 0, so the error
  // line below has no leading tab.
  t.CloseLevel();  // more closes than opens never go below 0
  t.CloseLevel();
  t.AddLine(TracePattern::ErrorText, {"Error: Unable to Find Field X"});
  const auto r = RenderTrace(t.records());
  EXPECT_EQ(r.text,
            "Building Template T1\n"
            "\tAdding Field F[0] Value Of [a\tb\nc]\n"
            "Error: Unable to Find Field X\n");
  // Eight spans in all over the three lines, each one a literal, a name or a value piece.
  ASSERT_EQ(r.spans.size(), 8u);
  // "Building Template " is 18 characters, so the literal span runs from 0 with length 18 and the
  // name T1 starts at 18 with length 2.
  EXPECT_EQ(r.spans[0], (TraceSpan{0, 18, kTraceLiteral}));
  EXPECT_EQ(r.spans[1], (TraceSpan{18, 2, kTraceName}));
  // The value is put into the text as given, tab and newline included, and its span covers exactly
  // those five characters inside the brackets.
  EXPECT_EQ(r.text.substr(r.spans[5].begin, r.spans[5].length), "a\tb\nc");
  EXPECT_EQ(r.spans[5].flags, kTraceValue);
  EXPECT_EQ(r.spans[7].flags, kTraceName);  // an error line is red
}

TEST(EngineTrace, MissingArgumentsAreRecordedEmpty) {
  EngineTrace t;
  // ConditionResult takes two arguments and only one is given here.
  t.AddLine(TracePattern::ConditionResult, {"C"});
  ASSERT_EQ(t.records().size(), 1u);
  // The missing argument is stored as an empty string, so renderers can index every argument the
  // pattern expects.
  EXPECT_EQ(t.records()[0].arguments, (std::vector<std::string>{"C", ""}));
  EXPECT_EQ(PatternArgumentCount(TracePattern::ComparingField), 5u);
}

TEST(EngineTrace, BuildOfOneFieldTemplateRecordsNestedLevels) {
  CTarvoDoc doc;
  doc.AddField(test::Ascii("F", 2, "AB"));
  doc.AddTemplate(test::MakeTemplate("T", {{"F"}}));
  doc.AddMessage(test::Message("M", "T"));
  MessageInstance m(&doc, test::TestClock());
  m.SetTracing(true);
  BuildRequest req;
  req.messageName = "M";
  ASSERT_TRUE(BuildMessage(m, req));
  const std::string text = RenderTrace(m.trace().records()).text;
  // Cuts the text at the first "\tAdjusting" line, keeping the nesting: message at level 0,
  // template at 1, field at 2.
  EXPECT_EQ(text.substr(0, text.find("\tAdjusting")),
            "Building Message M Using Template T\n"
            "\tBuilding Template T\n"
            "\t\tAdding Field F[0] Value Of [AB]\n");
  // The success line ends in two blanks before the newline, and the check looks for it as a whole
  // line.
  EXPECT_NE(text.find("\nMessage M was Built Successfully  \n"), std::string::npos);
}

TEST(EngineTrace, NothingIsRecordedWhenTracingIsOff) {
  CTarvoDoc doc;
  doc.AddField(test::Ascii("F", 2, "AB"));
  doc.AddTemplate(test::MakeTemplate("T", {{"F"}}));
  doc.AddMessage(test::Message("M", "T"));
  MessageInstance m(&doc, test::TestClock());
  BuildRequest req;
  req.messageName = "M";
  ASSERT_TRUE(BuildMessage(m, req));
  // With tracing never switched on, even a successful build leaves no records.
  EXPECT_TRUE(m.trace().empty());
}

}  // namespace
}  // namespace tarvo

namespace tarvo {
namespace {

// The text has to be followed by a newline, so a longer line that merely begins with it does not
// count.
bool HasLine(const std::string& text, std::string_view line) {
  return text.find(std::string(line) + "\n") != std::string::npos;
}

// The length pass names the template, and recognition the document by its
// title, as the trace report shows them to the user.
TEST(EngineTrace, LengthPassNamesTheTemplateAndRecognitionTheDocumentTitle) {
  CTarvoDoc doc;
  doc.AddField(test::Ascii("F", 2, "AB"));
  doc.AddTemplate(test::MakeTemplate("LAYOUT", {{"F"}}));
  doc.AddCondition(test::MakeCondition("C", {test::Cmp("F", ConditionOperator::OPER_EQUAL, "AB")}));
  doc.AddMessage(test::Message("MSG", "LAYOUT", "C"));
  // Only the file name of this path appears in the decoding header; the folders are left out.
  doc.SetPathName("/some/folder/cards.tarvo");

  MessageInstance built(&doc, test::TestClock());
  built.SetTracing(true);
  BuildRequest req;
  req.messageName = "MSG";
  ASSERT_TRUE(BuildMessage(built, req));
  const std::string b = RenderTrace(built.trace().records()).text;
  // The length pass line has two blanks after the comma before the template name.
  EXPECT_TRUE(HasLine(b, "\tAdjusting Variable Fields Lengths,  LAYOUT")) << b;

  MessageInstance decoded(&doc, test::TestClock());
  decoded.SetTracing(true);
  // MSG is chosen because its condition C finds F equal to "AB" in the two input bytes.
  ASSERT_TRUE(Recognise(decoded, "AB"));
  const std::string d = RenderTrace(decoded.trace().records()).text;
  EXPECT_EQ(d.substr(0, d.find('\n')), "Decoding message using document  cards.tarvo") << d;
}

}  // namespace
}  // namespace tarvo
