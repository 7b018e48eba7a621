/*
 * Tests the XML form of a CTarvoDoc in both directions: the writer behind SaveToString and
 * WriteDocumentXml, and the reader behind LoadFromBytes, together with the free helpers
 * WrapBlankContents and ParseDocumentNumber. Round-trip tests fill a document with every kind of
 * definition, save it, load it, and compare both the definitions and the saved bytes. Reading
 * tests feed small hand-written documents through LoadXml and check the loaded values and the
 * messages the RecordingNotifier collected. Those messages are how the reader reports unknown
 * texts and elements while still loading. One writer test pins the exact layout, element names and
 * indentation of a saved file.
 */
#include "document/document_xml.h"

#include <gtest/gtest.h>

#include <string>

#include "document/tarvo_doc.h"
#include "model/notifier.h"

namespace tarvo {
namespace {

// Returned through a unique_ptr so the document, its notifier and the load result stay together
// and are never moved out of LoadXml.
struct Loaded {
  CTarvoDoc doc;
  RecordingNotifier notifier;
  Status result;
};

std::unique_ptr<Loaded> LoadXml(std::string_view xml) {
  auto out = std::make_unique<Loaded>();
  // The status is stored rather than asserted, so each test decides whether a failure is expected.
  out->result = out->doc.LoadFromBytes(xml, out->notifier);
  return out;
}

// A document body inside the root element, for the reading cases.
std::string Doc(std::string_view body) {
  return "<TarvoDocument>" + std::string(body) + "</TarvoDocument>";
}

// Sets only the common members; callers fill type-specific ones such as dateFormat or counterMin
// afterwards.
FieldDef MakeField(std::string name, FieldType type, Representation rep, std::string value,
                   std::uint16_t length) {
  FieldDef f;
  f.name = std::move(name);
  f.type = type;
  f.representation = rep;
  f.defaultValue = std::move(value);
  f.length = length;
  return f;
}

// One definition of every kind, with every optional element in use.
void FillRichDocument(CTarvoDoc& doc) {
  // A version text with a suffix, so the round trip shows the document keeps its own version
  // instead of the default.
  doc.SetVersionText("Tarvo  Version  3.11 site build");
  doc.SetPpdName("$PPD1");
  doc.SetDestSymProcess("P1^ISO^01");
  doc.SetSimulateStation(true);
  doc.SetOptions({true, false, true, false, true});
  CommsSettings c;
  c.ipSettingSource = 1;
  c.clientServer = 1;
  // The largest value a 16-bit port holds, so the top of the range is written and read back
  // unchanged.
  c.listenPort = 65535;
  c.localPort = 5001;
  c.serverAddress = "127.0.0.1";
  c.serverPort = 7001;
  c.boundaryMethod = 1;
  c.msgLengthLength = 4;
  c.msgLengthIncluded = true;
  c.useSsl = true;
  c.useHttp = false;
  // A non-zero msgLengthForm makes the writer emit MsgLengthForm, so the round trip covers that
  // element too.
  c.msgLengthForm = 2;
  doc.SetComms(c);

  ASSERT_TRUE(doc.AddField(MakeField("MTI", FieldType::CONSTANT, Representation::ASCII, "0100", 4)));
  FieldDef numeric = MakeField("AMOUNT", FieldType::CONSTANT, Representation::EBCDIC, "100", 12);
  numeric.numeric = true;
  numeric.descriptionTable = "AMOUNTS";
  ASSERT_TRUE(doc.AddField(numeric));
  FieldDef date = MakeField("DATE", FieldType::DATE, Representation::ASCII, "", 4);
  date.dateFormat = DateFormat::MMDDhhmmss;
  ASSERT_TRUE(doc.AddField(date));
  FieldDef time = MakeField("TIME", FieldType::TIME, Representation::PACKEDDECIMAL, "", 3);
  time.timeFormat = TimeFormat::HHMMSS;
  ASSERT_TRUE(doc.AddField(time));
  FieldDef counter = MakeField("STAN", FieldType::COUNTER, Representation::ASCII, "000007", 6);
  counter.counterMin = "1";
  counter.counterMax = "999999";
  ASSERT_TRUE(doc.AddField(counter));
  ASSERT_TRUE(doc.AddField(
      MakeField("BITMAP", FieldType::PRIBITMAP, Representation::BINARY, "7234000000000000", 8)));
  FieldDef len = MakeField("PAN-LEN", FieldType::FIELDLEN, Representation::ASCII, "00", 2);
  len.lengthFieldType = LengthFieldType::DIGITSCOUNT;
  len.lengthIncluded = true;
  ASSERT_TRUE(doc.AddField(len));
  FieldDef pan = MakeField("PAN", FieldType::CONSTANT, Representation::ASCII, "4000", 19);
  pan.variableLength = true;
  pan.lengthField = "PAN-LEN";
  ASSERT_TRUE(doc.AddField(pan));
  // A TEMPLATEFIELD with an unset representation that points at the HEADER template defined below.
  FieldDef embedded = MakeField("HDR", FieldType::TEMPLATEFIELD, Representation::kUnset, "", 0);
  embedded.templateName = "HEADER";
  ASSERT_TRUE(doc.AddField(embedded));
  // The only TOKENBUFFER field, which the loaded document must report as its token buffer field.
  FieldDef tokens = MakeField("TKN", FieldType::TOKENBUFFER, Representation::ASCII, "", 0);
  tokens.tokenType = TokenType::OTHERTOKEN;
  tokens.tokenIdLength = 2;
  tokens.tokenLengthLength = 4;
  ASSERT_TRUE(doc.AddField(tokens));
  // Values that plain XML text does not carry on its own.
  ASSERT_TRUE(doc.AddField(MakeField("BLANKS", FieldType::CONSTANT, Representation::ASCII, "   ", 3)));
  ASSERT_TRUE(doc.AddField(
      MakeField("PADDED", FieldType::CONSTANT, Representation::ASCII, "  A B  ", 7)));
  ASSERT_TRUE(doc.AddField(
      MakeField("MARKUP", FieldType::CONSTANT, Representation::ASCII, "a&b<c>d\"e'f", 11)));
  ASSERT_TRUE(doc.AddField(
      MakeField("LINES", FieldType::CONSTANT, Representation::ASCII, "L1\r\nL2\rL3\n", 10)));
  ASSERT_TRUE(doc.AddField(
      MakeField("WS", FieldType::CONSTANT, Representation::ASCII, "\r\n\t ", 4)));

  Template t("ISO-0100");
  t.Append(std::make_unique<TemplateFieldEntry>("MTI"));
  auto bitmap = std::make_unique<TemplateFieldEntry>("BITMAP");
  bitmap->condition = "IS-0100";
  t.Append(std::move(bitmap));
  auto repeated = std::make_unique<TemplateFieldEntry>("PAN");
  repeated->bitNumber = 2;
  // occurs 0 together with occursField and optional covers every optional element of a field
  // entry.
  repeated->occurs = 0;
  repeated->occursField = "PAN-LEN";
  repeated->optional = true;
  t.Append(std::move(repeated));
  // One delimiter entry per representation; the template now holds six entries, with the ASCII
  // blank last at index 5.
  t.Append(std::make_unique<TemplateDelimiterEntry>("0D0A", DelimiterRepresentation::HEX));
  t.Append(std::make_unique<TemplateDelimiterEntry>("|", DelimiterRepresentation::EBCDIC));
  t.Append(std::make_unique<TemplateDelimiterEntry>(" ", DelimiterRepresentation::ASCII));
  ASSERT_TRUE(doc.AddTemplate(t));
  Template header("HEADER");
  header.Append(std::make_unique<TemplateFieldEntry>("MTI"));
  ASSERT_TRUE(doc.AddTemplate(header));

  FieldGroup g;
  g.name = "ECHO";
  g.category = "Keys";
  g.online = true;
  g.doNotResetOthers = true;
  // One entry per action, the last with a value padded by blanks that must survive the round trip.
  g.entries = {{"STAN", FieldGroupAction::CAPTUREANDREPLACE, ""},
               {"BITMAP", FieldGroupAction::TURNBITON, "39"},
               {"AMOUNT", FieldGroupAction::CAPTUREREPLACEALLFIELDS, " 1 "}};
  ASSERT_TRUE(doc.AddFieldGroup(g));
  // A group with no category and no entries, written in its plainest form.
  ASSERT_TRUE(doc.AddFieldGroup(FieldGroup{"PLAIN", "", false, false, {}}));

  Condition cond;
  cond.name = "IS-0100";
  // Covers brackets, OR, AND, a bit test and a reference to another condition, in an order the
  // reader must keep.
  cond.entries = {{ConditionKind::COND_LEFT_BR, "", ConditionOperator::OPER_EQUAL, ""},
                  {ConditionKind::COND_FLD_COMP, "MTI", ConditionOperator::OPER_EQUAL, "0100"},
                  {ConditionKind::COND_OR, "", ConditionOperator::OPER_EQUAL, ""},
                  {ConditionKind::COND_FLD_COMP, "PAN", ConditionOperator::OPER_FIELD_EXISTS, ""},
                  {ConditionKind::COND_RIGHT_BR, "", ConditionOperator::OPER_EQUAL, ""},
                  {ConditionKind::COND_AND, "", ConditionOperator::OPER_EQUAL, ""},
                  {ConditionKind::COND_TESTBIT, "BITMAP", ConditionOperator::OPER_EQUAL, ""},
                  {ConditionKind::COND_COND, "OTHER", ConditionOperator::OPER_EQUAL, ""}};
  ASSERT_TRUE(doc.AddCondition(cond));

  // The fifth member lists incoming groups and the sixth outgoing ones, and the reply names the
  // second message.
  ASSERT_TRUE(doc.AddMessage(MessageDef{"AUTH-REQ", "ISO-0100", "IS-0100", "AUTH-RSP",
                                        {"ECHO", "PLAIN"}, {"PLAIN"}}));
  ASSERT_TRUE(doc.AddMessage(MessageDef{"AUTH-RSP", "ISO-0100", "", "", {}, {}}));
  ASSERT_TRUE(doc.AddDescriptionTable(
      DescriptionTable{"AMOUNTS", {{"", "no key"}, {"00", "Approved"}, {"05", "Do not honour"}}}));
  ASSERT_TRUE(doc.AddToken(TokenDef{"TKN", "B2", "EMV data", "HEADER"}));
  // Same buffer, different id: the two tokens get the distinct keys "TKN B2" and "TKN 04".
  ASSERT_TRUE(doc.AddToken(TokenDef{"TKN", "04", "", ""}));
}

// Compares every part a document saves, so a member the reader drops or the writer leaves out
// shows up as a difference.
void ExpectSameDefinitions(const CTarvoDoc& a, const CTarvoDoc& b) {
  EXPECT_EQ(a.VersionText(), b.VersionText());
  EXPECT_EQ(a.PpdName(), b.PpdName());
  EXPECT_EQ(a.DestSymProcess(), b.DestSymProcess());
  EXPECT_EQ(a.SimulateStation(), b.SimulateStation());
  EXPECT_EQ(a.Options(), b.Options());
  EXPECT_EQ(a.Comms(), b.Comms());
  EXPECT_EQ(a.Fields(), b.Fields());
  EXPECT_EQ(a.Templates(), b.Templates());
  EXPECT_EQ(a.FieldGroups(), b.FieldGroups());
  EXPECT_EQ(a.Conditions(), b.Conditions());
  EXPECT_EQ(a.Messages(), b.Messages());
  EXPECT_EQ(a.DescriptionTables(), b.DescriptionTables());
  EXPECT_EQ(a.Tokens(), b.Tokens());
}

TEST(DocumentXmlTest, SaveAndLoadGiveEqualDefinitionsAndIdenticalBytes) {
  CTarvoDoc original;
  FillRichDocument(original);
  const std::string first = original.SaveToString();

  // Loading the writer's own output must raise no notifier message and leave the document
  // unmodified.
  auto loaded = LoadXml(first);
  ASSERT_TRUE(loaded->result) << loaded->result.text();
  EXPECT_TRUE(loaded->notifier.messages.empty());
  ExpectSameDefinitions(original, loaded->doc);
  EXPECT_FALSE(loaded->doc.IsModified());
  // The loaded document names TKN, its only TOKENBUFFER field, as the token buffer field.
  EXPECT_EQ(loaded->doc.TokenBufferFieldName(), "TKN");

  // Saving the loaded copy and saving the original again both give the same bytes, so saving does
  // not alter a document and the writer's order is stable.
  EXPECT_EQ(loaded->doc.SaveToString(), first);
  EXPECT_EQ(original.SaveToString(), first);
}

TEST(DocumentXmlTest, ValuesKeepBlanksMarkupAndLineEnds) {
  CTarvoDoc original;
  FillRichDocument(original);
  const std::string xml = original.SaveToString();
  // The writer's own forms: a blank-only value starts with a character
  // reference, CR is escaped, markup characters become entities.
  EXPECT_NE(xml.find("<Value>&#32;  </Value>"), std::string::npos);
  // In "L1\r\nL2\rL3\n" each CR becomes &#13; while LF stays a raw line end, so no raw CR is left
  // for the parser to fold away.
  EXPECT_NE(xml.find("<Value>L1&#13;\nL2&#13;L3\n</Value>"), std::string::npos);
  // Only &, < and > are replaced; quotes inside element text stay as they are.
  EXPECT_NE(xml.find("<Value>a&amp;b&lt;c&gt;d\"e'f</Value>"), std::string::npos);
  EXPECT_EQ(xml.find('\r'), std::string::npos);

  auto loaded = LoadXml(xml);
  ASSERT_TRUE(loaded->result);
  struct Case {
    const char* field;
    const char* value;
  };
  // Each value comes back exactly, including blanks, markup and all three line-end forms.
  for (const Case& c : {Case{"BLANKS", "   "}, Case{"PADDED", "  A B  "},
                        Case{"MARKUP", "a&b<c>d\"e'f"}, Case{"LINES", "L1\r\nL2\rL3\n"},
                        Case{"WS", "\r\n\t "}}) {
    SCOPED_TRACE(c.field);
    // Asserted first so a missing field stops the case instead of dereferencing null.
    ASSERT_NE(loaded->doc.FindField(c.field), nullptr);
    EXPECT_EQ(loaded->doc.FindField(c.field)->defaultValue, c.value);
  }
  // The third entry of ECHO is AMOUNT's " 1 ", and its outer blanks survive.
  EXPECT_EQ(loaded->doc.FindFieldGroup("ECHO")->entries[2].value, " 1 ");
  const auto& blank = static_cast<const TemplateDelimiterEntry&>(
      loaded->doc.FindTemplate("ISO-0100")->at(5));
  EXPECT_EQ(blank.bytes, " ");
}

// Written by another tool: indented with tabs, CR LF line ends, and values of
// blanks written as they are (our writer starts them with a character
// reference, which the parser keeps on its own).
TEST(DocumentXmlTest, BlankOnlyValuesFromOtherWritersAreBlanks) {
  // Every value here is raw white space or empty, laid out with tabs and CR LF between elements,
  // so layout and content sit side by side.
  const std::string xml =
      "<TarvoDocument>\r\n"
      "\t<Attributes>\r\n"
      "\t\t<PPDName> </PPDName>\r\n"
      "\t\t<DestSymProcess></DestSymProcess>\r\n"
      "\t</Attributes>\r\n"
      "\t<Comms>\r\n"
      "\t\t<ServerAddress>\t</ServerAddress>\r\n"
      "\t</Comms>\r\n"
      "\t<Fields>\r\n"
      "\t\t<Field>\r\n"
      "\t\t\t<Name>ONE</Name>\r\n"
      "\t\t\t<Type>CONSTANT</Type>\r\n"
      "\t\t\t<Repersentation>ASCII</Repersentation>\r\n"
      "\t\t\t<Value> </Value>\r\n"
      "\t\t</Field>\r\n"
      "\t\t<Field>\r\n"
      "\t\t\t<Name>TWO</Name>\r\n"
      "\t\t\t<Type>COUNTER</Type>\r\n"
      "\t\t\t<Repersentation>ASCII</Repersentation>\r\n"
      "\t\t\t<Value>  </Value>\r\n"
      "\t\t\t<CounterMin> \t </CounterMin>\r\n"
      "\t\t\t<CounterMax>\r\n</CounterMax>\r\n"
      "\t\t</Field>\r\n"
      "\t\t<Field><Name>EMPTY</Name><Type>CONSTANT</Type>"
      "<Repersentation>ASCII</Repersentation><Value></Value></Field>\r\n"
      "\t</Fields>\r\n"
      "\t<Templates>\r\n"
      "\t\t<Template>\r\n"
      "\t\t\t<Name>T</Name>\r\n"
      "\t\t\t<Entry>\r\n"
      "\t\t\t\t<Type>DELIMITER</Type>\r\n"
      "\t\t\t\t<Representation>ASCII</Representation>\r\n"
      "\t\t\t\t<Value> </Value>\r\n"
      "\t\t\t</Entry>\r\n"
      "\t\t</Template>\r\n"
      "\t</Templates>\r\n"
      "\t<FieldGroups>\r\n"
      "\t\t<FieldGroup>\r\n"
      "\t\t\t<Name>G</Name>\r\n"
      "\t\t\t<Entry>\r\n"
      "\t\t\t\t<Name>ONE</Name>\r\n"
      "\t\t\t\t<Action>REPLACE</Action>\r\n"
      "\t\t\t\t<Value>   </Value>\r\n"
      "\t\t\t</Entry>\r\n"
      "\t\t</FieldGroup>\r\n"
      "\t</FieldGroups>\r\n"
      "\t<Conditions>\r\n"
      "\t\t<Condition>\r\n"
      "\t\t\t<Name>C</Name>\r\n"
      "\t\t\t<Entry>\r\n"
      "\t\t\t\t<Type>COND_FLD_COMP</Type>\r\n"
      "\t\t\t\t<FieldName>ONE</FieldName>\r\n"
      "\t\t\t\t<Operation>OPER_EQUAL</Operation>\r\n"
      "\t\t\t\t<Value> </Value>\r\n"
      "\t\t\t</Entry>\r\n"
      "\t\t</Condition>\r\n"
      "\t</Conditions>\r\n"
      "\t<Messages>\r\n"
      "\t</Messages>\r\n"
      "\t<DescriptionTables>\r\n"
      "\t\t<DesriptionTable>\r\n"
      "\t\t\t<Name>D</Name>\r\n"
      "\t\t\t<Entry>\r\n"
      "\t\t\t\t<Key>00</Key>\r\n"
      "\t\t\t\t<Value>  </Value>\r\n"
      "\t\t\t</Entry>\r\n"
      "\t\t</DesriptionTable>\r\n"
      "\t</DescriptionTables>\r\n"
      "\t<Tokens>\r\n"
      "\t\t<Token><TokenBuffer>TKN</TokenBuffer><ID> </ID></Token>\r\n"
      "\t</Tokens>\r\n"
      "</TarvoDocument>\r\n";
  auto loaded = LoadXml(xml);
  ASSERT_TRUE(loaded->result) << loaded->result.text();
  // Raw blank values are accepted as ordinary text, so no message is raised.
  EXPECT_TRUE(loaded->notifier.messages.empty());
  const CTarvoDoc& doc = loaded->doc;
  ASSERT_NE(doc.FindField("ONE"), nullptr);
  ASSERT_NE(doc.FindField("TWO"), nullptr);
  ASSERT_NE(doc.FindTemplate("T"), nullptr);
  ASSERT_EQ(doc.FindTemplate("T")->size(), 1u);
  // The template was just checked to hold exactly one entry, the DELIMITER one, so the cast
  // applies to that entry.
  const auto& delimiter = static_cast<const TemplateDelimiterEntry&>(doc.FindTemplate("T")->at(0));
  ASSERT_NE(doc.FindFieldGroup("G"), nullptr);
  ASSERT_NE(doc.FindCondition("C"), nullptr);
  ASSERT_NE(doc.FindDescriptionTable("D"), nullptr);
  struct Case {
    const char* what;
    std::string read;
    std::string expected;
  };
  // Each value read is compared with what the raw text holds. The token key joins an ID of one
  // blank to TKN with a second blank, giving "TKN" followed by two blanks.
  const Case cases[] = {
      {"PPDName", doc.PpdName(), " "},
      {"DestSymProcess", doc.DestSymProcess(), ""},
      {"ServerAddress", doc.Comms().serverAddress, "\t"},
      {"field value", doc.FindField("ONE")->defaultValue, " "},
      {"two blanks", doc.FindField("TWO")->defaultValue, "  "},
      {"counter minimum", doc.FindField("TWO")->counterMin, " \t "},
      // A raw CR LF is a line end, in white space as in any other text.
      {"counter maximum", doc.FindField("TWO")->counterMax, "\n"},
      {"empty value", doc.FindField("EMPTY")->defaultValue, ""},
      {"delimiter text", delimiter.text, " "},
      {"delimiter bytes", delimiter.bytes, " "},
      {"field group value", doc.FindFieldGroup("G")->entries.at(0).value, "   "},
      {"condition value", doc.FindCondition("C")->entries.at(0).value, " "},
      {"description", doc.FindDescriptionTable("D")->entries.at("00"), "  "},
      {"token key", doc.Tokens().begin()->first, "TKN  "},
  };
  for (const Case& c : cases) EXPECT_EQ(c.read, c.expected) << c.what;
  // Layout stays layout: no section or definition picked up a text.
  EXPECT_EQ(doc.Fields().size(), 3u);
  EXPECT_EQ(doc.FindFieldGroup("G")->entries.size(), 1u);
  EXPECT_TRUE(doc.Messages().empty());

  // Saved and loaded again, every value is the same.
  auto again = LoadXml(doc.SaveToString());
  ASSERT_TRUE(again->result);
  ExpectSameDefinitions(doc, again->doc);
}

// The text handed to the parser: white space that is an element's whole
// content is wrapped, byte for byte; layout and everything else stays.
TEST(DocumentXmlTest, OnlyBlankElementContentsAreWrapped) {
  struct Case {
    const char* in;
    const char* out;  // nullptr: nothing to wrap
  };
  // Only the white space between a start tag and its own end tag is wrapped. Quoted attribute
  // values may hold > or /, and an end tag may carry blanks. Blanks after an end tag, inside a
  // comment or CDATA, or after other markup are left alone.
  const Case cases[] = {
      {"<a><v> </v></a>", "<a><v><![CDATA[ ]]></v></a>"},
      {"<a>\n  <v>\t\r\n</v>\n</a>", "<a>\n  <v><![CDATA[\t\r\n]]></v>\n</a>"},
      {"<v> </v><w>  </w>", "<v><![CDATA[ ]]></v><w><![CDATA[  ]]></w>"},
      {"<v x=\"a>b\" y='/'> </v>", "<v x=\"a>b\" y='/'><![CDATA[ ]]></v>"},
      {"<v> </v >", "<v><![CDATA[ ]]></v >"},
      {"<v> < /v>", "<v><![CDATA[ ]]>< /v>"},
      // An element holding nothing but white space holds it as its text,
      // also a section (whose text nobody reads).
      {"<a>\n</a>x", "<a><![CDATA[\n]]></a>x"},
      // Layout between elements and white space around other markup.
      {"<a>\n\t<v>x</v>\n</a>", nullptr},
      {"<a><v/> </a>", nullptr},
      {"<a><v></v></a>", nullptr},
      {"<v> x </v>", nullptr},
      {"<v> &#32;</v>", nullptr},
      {"<v><!-- c --> </v>", nullptr},
      {"<v><![CDATA[x]]> </v>", nullptr},
      {"<v><?pi x?> </v>", nullptr},
      {"<v><!-- <w> </w> --></v>", nullptr},
      {"<v><![CDATA[<w> </w>]]></v>", nullptr},
      {"<!DOCTYPE v> </v>", nullptr},
      {"</v> </w>", nullptr},
      // Unfinished markup ends the pass; the parser refuses the text anyway.
      {"<v> </v><!-- ", "<v><![CDATA[ ]]></v><!-- "},
      {"<v x='> </v>", nullptr},
      {"<v", nullptr},
      {"", nullptr},
  };
  // nullopt means nothing was wrapped, not a failure: unfinished markup gives nullopt too when
  // nothing before it was wrapped.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    const std::optional<std::string> wrapped = WrapBlankContents(c.in);
    if (c.out == nullptr) {
      EXPECT_FALSE(wrapped.has_value());
    } else {
      ASSERT_TRUE(wrapped.has_value());
      EXPECT_EQ(*wrapped, c.out);
    }
  }
}

// Pins the whole saved text of a small document, so any change to element names, order or
// indentation fails here.
TEST(DocumentXmlTest, WriterProducesTheFileLayout) {
  CTarvoDoc doc;
  FieldDef len = MakeField("LEN", FieldType::FIELDLEN, Representation::ASCII, "0", 2);
  // Only lengthIncluded is set; lengthFieldType keeps its default, which the writer spells
  // BYTESCOUNT.
  len.lengthIncluded = true;
  ASSERT_TRUE(doc.AddField(len));
  FieldDef date = MakeField("DT", FieldType::DATE, Representation::ASCII, "0101", 4);
  date.dateFormat = DateFormat::MMDD;
  ASSERT_TRUE(doc.AddField(date));
  Template t("T");
  auto e = std::make_unique<TemplateFieldEntry>("LEN");
  e->bitNumber = 3;
  e->condition = "C";
  // Every optional field-entry element is set, so each one appears in the expected text.
  e->occurs = 0;
  e->occursField = "N";
  e->optional = true;
  t.Append(std::move(e));
  // A delimiter entry, for which the writer adds BIT 0 and Occurs 1 from the entry's defaults.
  t.Append(std::make_unique<TemplateDelimiterEntry>("0D0A", DelimiterRepresentation::HEX));
  ASSERT_TRUE(doc.AddTemplate(t));
  // The TESTBIT entry has the value "x", yet the expected text shows it with only Type and
  // FieldName: no Operation or Value is written for that kind.
  ASSERT_TRUE(doc.AddCondition(Condition{
      "C", {{ConditionKind::COND_TESTBIT, "LEN", ConditionOperator::OPER_EQUAL, "x"},
            {ConditionKind::COND_FLD_COMP, "LEN", ConditionOperator::OPER_FIELD_EXISTS, ""}}}));
  // No incoming groups, so the expected text has no IncomingFieldGroups element at all, while the
  // empty reply is still written.
  ASSERT_TRUE(doc.AddMessage(MessageDef{"M", "T", "C", "", {}, {"G"}}));
  ASSERT_TRUE(doc.AddDescriptionTable(DescriptionTable{"D", {{"K", "V"}}}));
  ASSERT_TRUE(doc.AddToken(TokenDef{"TKN", "B2", "N", "T"}));

  // Uses four blanks per level and LF line ends. A new document's attributes and comms appear with
  // their defaults. Fields come in name order, DT before LEN even though LEN was added first. The
  // empty field group section is written as <FieldGroups/>.
  const std::string expected =
      "<TarvoDocument>\n"
      "    <Attributes>\n"
      "        <Version>Tarvo  Version  3.11</Version>\n"
      "        <PPDName></PPDName>\n"
      "        <DestSymProcess></DestSymProcess>\n"
      "        <SimulateStation>False</SimulateStation>\n"
      "        <USE_UNSIGNED>False</USE_UNSIGNED>\n"
      "        <DONOT_COUNT_HDR_TOKEN>False</DONOT_COUNT_HDR_TOKEN>\n"
      "        <TOKEN_LENGTH_WORD>False</TOKEN_LENGTH_WORD>\n"
      "        <CONDITION_FIRST>False</CONDITION_FIRST>\n"
      "        <XMLEYECATCHER>False</XMLEYECATCHER>\n"
      "    </Attributes>\n"
      "    <Comms>\n"
      "        <IPSettingSource>0</IPSettingSource>\n"
      "        <ClientServer>Server</ClientServer>\n"
      "        <ListenPort>0</ListenPort>\n"
      "        <LocalPort>0</LocalPort>\n"
      "        <ServerAddress></ServerAddress>\n"
      "        <ServerPort>0</ServerPort>\n"
      "        <BounderyMethod>MsgLength</BounderyMethod>\n"
      "        <MsgLengthLength>2</MsgLengthLength>\n"
      "        <MsgLengthIncluded>False</MsgLengthIncluded>\n"
      "        <UseSSL>False</UseSSL>\n"
      "        <UseHTTP>False</UseHTTP>\n"
      "    </Comms>\n"
      "    <Fields>\n"
      "        <Field>\n"
      "            <Name>DT</Name>\n"
      "            <Type>DATE</Type>\n"
      "            <Repersentation>ASCII</Repersentation>\n"
      "            <DateFormat>MMDD</DateFormat>\n"
      "            <Length>4</Length>\n"
      "        </Field>\n"
      "        <Field>\n"
      "            <Name>LEN</Name>\n"
      "            <Type>FIELDLEN</Type>\n"
      "            <Repersentation>ASCII</Repersentation>\n"
      "            <Value>0</Value>\n"
      "            <LengthFieldType>BYTESCOUNT</LengthFieldType>\n"
      "            <LenghtIncluded>True</LenghtIncluded>\n"
      "            <Length>2</Length>\n"
      "        </Field>\n"
      "    </Fields>\n"
      "    <Templates>\n"
      "        <Template>\n"
      "            <Name>T</Name>\n"
      "            <Entry>\n"
      "                <Type>FIELD</Type>\n"
      "                <FieldName>LEN</FieldName>\n"
      "                <BIT>3</BIT>\n"
      "                <Condition>C</Condition>\n"
      "                <Occurs>0</Occurs>\n"
      "                <FieldOccurs>N</FieldOccurs>\n"
      "                <Optional>True</Optional>\n"
      "            </Entry>\n"
      "            <Entry>\n"
      "                <Type>DELIMITER</Type>\n"
      "                <Representation>HEX</Representation>\n"
      "                <Value>0D0A</Value>\n"
      "                <BIT>0</BIT>\n"
      "                <Occurs>1</Occurs>\n"
      "            </Entry>\n"
      "        </Template>\n"
      "    </Templates>\n"
      "    <FieldGroups/>\n"
      "    <Conditions>\n"
      "        <Condition>\n"
      "            <Name>C</Name>\n"
      "            <Entry>\n"
      "                <Type>COND_TESTBIT  </Type>\n"
      "                <FieldName>LEN</FieldName>\n"
      "            </Entry>\n"
      "            <Entry>\n"
      "                <Type>COND_FLD_COMP</Type>\n"
      "                <FieldName>LEN</FieldName>\n"
      "                <Operation>OPER_FIELD_EXISTS </Operation>\n"
      "                <Value></Value>\n"
      "            </Entry>\n"
      "        </Condition>\n"
      "    </Conditions>\n"
      "    <Messages>\n"
      "        <Message>\n"
      "            <Name>M</Name>\n"
      "            <Template>T</Template>\n"
      "            <Condition>C</Condition>\n"
      "            <Reply></Reply>\n"
      "            <OutgoingFieldGroups>\n"
      "                <Entry>\n"
      "                    <Name>G</Name>\n"
      "                </Entry>\n"
      "            </OutgoingFieldGroups>\n"
      "        </Message>\n"
      "    </Messages>\n"
      "    <DescriptionTables>\n"
      "        <DesriptionTable>\n"
      "            <Name>D</Name>\n"
      "            <Entry>\n"
      "                <Key>K</Key>\n"
      "                <Value>V</Value>\n"
      "            </Entry>\n"
      "        </DesriptionTable>\n"
      "    </DescriptionTables>\n"
      "    <Tokens>\n"
      "        <Token>\n"
      "            <TokenBuffer>TKN</TokenBuffer>\n"
      "            <ID>B2</ID>\n"
      "            <Name>N</Name>\n"
      "            <Template>T</Template>\n"
      "        </Token>\n"
      "    </Tokens>\n"
      "</TarvoDocument>\n";
  EXPECT_EQ(doc.SaveToString(), expected);
}

// Each text is refused as BadFormat with one fixed notifier message. The cases are an XML
// declaration or comment before the root, a wrong or lower-case root element, unclosed elements,
// and no root at all.
TEST(DocumentXmlTest, NotADocumentFailsWithTheParserMessage) {
  const char* cases[] = {
      "<?xml version=\"1.0\"?>\n<TarvoDocument></TarvoDocument>",
      "<!-- saved by hand --><TarvoDocument></TarvoDocument>",
      "<OtherDocument></OtherDocument>",
      "<TarvoDocument><Fields></TarvoDocument>",
      "<TarvoDocument>",
      "",
      "plain text",
      "<tarvodocument></tarvodocument>",
  };
  for (const char* xml : cases) {
    SCOPED_TRACE(xml);
    auto loaded = LoadXml(xml);
    EXPECT_FALSE(loaded->result);
    EXPECT_EQ(loaded->result.CodeAs<DocError>(), DocError::BadFormat);
    EXPECT_EQ(loaded->notifier.messages, std::vector<std::string>{"XML Parser Error, load failed"});
  }
}

TEST(DocumentXmlTest, MinimalDocumentLoadsAsANewOne) {
  // An empty root is a valid document and keeps the new-document version text, since no Version
  // element replaces it.
  auto loaded = LoadXml("<TarvoDocument/>");
  ASSERT_TRUE(loaded->result);
  EXPECT_EQ(loaded->doc.VersionText(), "Tarvo  Version  3.11");
  EXPECT_TRUE(loaded->notifier.messages.empty());
}

TEST(DocumentXmlTest, FieldDefaultsAndValueElement) {
  // D carries a Value that a DATE field does not write. BARE has nothing but a name. BIG holds
  // out-of-range and malformed numbers, plus booleans spelled in other cases.
  auto loaded = LoadXml(Doc(
      "<Fields>"
      "<Field><Name>D</Name><Type>DATE</Type><Repersentation>ASCII</Repersentation>"
      "<DateFormat>YYMMDD</DateFormat><Value>240101</Value></Field>"
      "<Field><Name>BARE</Name></Field>"
      "<Field><Name>BIG</Name><Length>70000</Length><TokenIDLen>-1</TokenIDLen>"
      "<TokenLenLen>x1</TokenLenLen><Numeric>true</Numeric><VariableLength>True</VariableLength>"
      "</Field>"
      "</Fields>"));
  ASSERT_TRUE(loaded->result);
  const FieldDef* d = loaded->doc.FindField("D");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->defaultValue, "240101");  // a Value added by hand is kept
  EXPECT_EQ(d->dateFormat, DateFormat::YYMMDD);
  // D has no Length element, so 1 is the length a field gets when none is given.
  EXPECT_EQ(d->length, 1);
  // Written back, a DATE field has no Value.
  EXPECT_EQ(loaded->doc.SaveToString().find("240101"), std::string::npos);

  FieldDef fresh;
  fresh.name = "BARE";
  // A field with only a name equals a default-constructed FieldDef named BARE, so every other
  // member falls back to its default.
  EXPECT_EQ(*loaded->doc.FindField("BARE"), fresh);

  const FieldDef* big = loaded->doc.FindField("BIG");
  // Lengths are kept in 16 bits, so 70000 wraps to 70000 - 65536 = 4464.
  EXPECT_EQ(big->length, 70000 & 0xFFFF);
  // -1 wraps to 0xFFFF, which is 65535, and "x1" reads as 0 because it has no leading digits.
  EXPECT_EQ(big->tokenIdLength, 0xFFFF);
  EXPECT_EQ(big->tokenLengthLength, 0);
  EXPECT_FALSE(big->numeric);  // only "True" is true
  EXPECT_TRUE(big->variableLength);
}

// Reading follows C's decimal conversion: leading blanks and a sign are accepted, reading stops at
// the first non-digit, text with no digits gives 0, and the result is cut to 32 bits.
TEST(DocumentXmlTest, NumbersReadLikeCDecimals) {
  struct Case {
    const char* text;
    std::int32_t value;
  };
  for (const Case& c : {Case{"", 0}, Case{"abc", 0}, Case{"12", 12}, Case{" 12", 12},
                        Case{"12abc", 12}, Case{"-5", -5}, Case{"+7", 7}, Case{"- 5", 0},
                        Case{"4294967297", 1}}) {
    SCOPED_TRACE(c.text);
    // 4294967297 is 2^32 + 1, so cut to 32 bits it reads as 1; "- 5" gives 0 because no digit
    // follows the sign directly.
    EXPECT_EQ(ParseDocumentNumber(c.text), c.value);
  }
}

TEST(DocumentXmlTest, DelimiterBytesComeFromValueAndRepresentationInAnyOrder) {
  // The children of an Entry may come in any order: the first entry gives its Value before its
  // Representation and Type, and its bytes are still worked out from both.
  auto loaded = LoadXml(Doc(
      "<Templates><Template><Name>T</Name>"
      "<Entry><Value>0D0A</Value><Representation>HEX</Representation><Type>DELIMITER</Type></Entry>"
      "<Entry><Type>DELIMITER</Type><Representation>EBCDIC</Representation><Value>|</Value></Entry>"
      "<Entry><FieldName>F</FieldName></Entry>"
      "<Entry><Type>FIELD</Type><FieldName>G</FieldName><BIT>70</BIT><Occurs>3</Occurs></Entry>"
      "</Template></Templates>"));
  ASSERT_TRUE(loaded->result);
  const Template* t = loaded->doc.FindTemplate("T");
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->size(), 4u);
  ASSERT_EQ(t->at(0).kind(), TemplateEntryKind::Delimiter);
  // The HEX text "0D0A" becomes the two bytes 0x0D and 0x0A.
  EXPECT_EQ(static_cast<const TemplateDelimiterEntry&>(t->at(0)).bytes, "\x0D\x0A");
  // The EBCDIC delimiter "|" is stored as the single byte expected here, not as its ASCII
  // character.
  EXPECT_EQ(static_cast<const TemplateDelimiterEntry&>(t->at(1)).bytes, "\x4F");
  ASSERT_EQ(t->at(2).kind(), TemplateEntryKind::Field);  // no Type: a field entry
  EXPECT_EQ(static_cast<const TemplateFieldEntry&>(t->at(2)).fieldName, "F");
  // An entry with no Type is read as a field entry, with occurs 1 when no Occurs is given.
  EXPECT_EQ(t->at(2).occurs, 1);
  // BIT 70 and Occurs 3 are kept as written.
  EXPECT_EQ(t->at(3).bitNumber, 70);
  EXPECT_EQ(t->at(3).occurs, 3);
  EXPECT_TRUE(t->hasDelimiters());
}

TEST(DocumentXmlTest, TokenKeyIsBufferBlankId) {
  // ID comes before TokenBuffer here; the key is still built as buffer, one blank, id.
  auto loaded = LoadXml(Doc(
      "<Tokens><Token><ID>B2</ID><TokenBuffer>TKN</TokenBuffer><Name>EMV</Name>"
      "<Template>T</Template></Token></Tokens>"));
  ASSERT_TRUE(loaded->result);
  ASSERT_EQ(loaded->doc.Tokens().size(), 1u);
  EXPECT_EQ(loaded->doc.Tokens().begin()->first, "TKN B2");
  EXPECT_EQ(loaded->doc.FindToken("TKN B2")->name, "EMV");
}

TEST(DocumentXmlTest, ConditionEntriesKeepTheirOrderAndKeywordsTheirBlanks) {
  // The five entries cover a keyword with two trailing blanks, an operation with one trailing
  // blank, and a bare COND_TESTBIT that matches no keyword.
  auto loaded = LoadXml(Doc(
      "<Conditions><Condition><Name>C</Name>"
      "<Entry><Type>COND_NOT</Type></Entry>"
      "<Entry><Type>COND_TESTBIT  </Type><FieldName>B</FieldName></Entry>"
      "<Entry><Type>COND_FLD_COMP</Type><FieldName>F</FieldName>"
      "<Operation>OPER_FIELD_EXISTS </Operation><Value>v</Value></Entry>"
      "<Entry><Type>COND_OR</Type></Entry>"
      "<Entry><Type>COND_TESTBIT</Type></Entry>"
      "</Condition></Conditions>"));
  ASSERT_TRUE(loaded->result);
  const Condition* c = loaded->doc.FindCondition("C");
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->entries.size(), 5u);
  EXPECT_EQ(c->entries[0].kind, ConditionKind::COND_NOT);
  EXPECT_EQ(c->entries[1].kind, ConditionKind::COND_TESTBIT);
  EXPECT_EQ(c->entries[2].op, ConditionOperator::OPER_FIELD_EXISTS);
  EXPECT_EQ(c->entries[2].value, "v");
  EXPECT_EQ(c->entries[3].kind, ConditionKind::COND_OR);
  // Without its two blanks the keyword is not known.
  EXPECT_EQ(c->entries[4].kind, ConditionKind::COND_FLD_COMP);
  // The unknown keyword is reported by its text, and the entry falls back to COND_FLD_COMP instead
  // of being dropped, so the count stays at five.
  EXPECT_EQ(loaded->notifier.messages,
            std::vector<std::string>{"Invalid Text COND_TESTBIT in XML document"});
}

TEST(DocumentXmlTest, LaterDefinitionReplacesEarlierAndFieldOrderDoesNotMatter) {
  // Z appears twice and the second replaces the first; an element other than Field inside Fields
  // is skipped without a message.
  auto loaded = LoadXml(Doc(
      "<Fields>"
      "<Field><Name>Z</Name><Length>1</Length></Field>"
      "<Field><Name>A</Name><Length>2</Length></Field>"
      "<Field><Name>Z</Name><Length>3</Length></Field>"
      "<Other><Name>SKIPPED</Name></Other>"
      "</Fields>"));
  ASSERT_TRUE(loaded->result);
  // Two fields remain: Z with the later length 3, and A.
  EXPECT_EQ(loaded->doc.Fields().size(), 2u);
  EXPECT_EQ(loaded->doc.FindField("Z")->length, 3);
  EXPECT_EQ(loaded->doc.FindField("A")->length, 2);
  EXPECT_TRUE(loaded->notifier.messages.empty());
}

TEST(DocumentXmlTest, CommsReadsItsTextForms) {
  // ClientServer appears twice: the first sets Client and the second, in lower case, is not
  // recognised. ListenPort 65537 wraps to 1 in 16 bits, a ServerPort of "x" reads as 0, and only
  // "True" turns a flag on.
  auto loaded = LoadXml(Doc(
      "<Comms><ClientServer>Client</ClientServer><ClientServer>client</ClientServer>"
      "<BounderyMethod>EOT</BounderyMethod><ListenPort>65537</ListenPort>"
      "<ServerPort>x</ServerPort><UseSSL>True</UseSSL><UseHTTP>TRUE</UseHTTP></Comms>"));
  ASSERT_TRUE(loaded->result);
  const CommsSettings& c = loaded->doc.Comms();
  EXPECT_EQ(c.clientServer, 1);  // "client" leaves the setting as it was
  // EOT selects boundary method 1, while the lower-case "eot" below ends up as 0.
  EXPECT_EQ(c.boundaryMethod, 1);
  EXPECT_EQ(c.listenPort, 1);
  EXPECT_EQ(c.serverPort, 0);
  EXPECT_TRUE(c.useSsl);
  EXPECT_FALSE(c.useHttp);

  auto other = LoadXml(Doc("<Comms><ClientServer>Server</ClientServer>"
                           "<BounderyMethod>eot</BounderyMethod></Comms>"));
  // Server gives 0, the other value of ClientServer.
  EXPECT_EQ(other->doc.Comms().clientServer, 0);
  EXPECT_EQ(other->doc.Comms().boundaryMethod, 0);
}

// The length form has an element of its own, written only when the length
// is decimal; binary documents keep their bytes.
TEST(DocumentXmlTest, MsgLengthFormIsWrittenOnlyForDecimalLengths) {
  struct Case {
    std::uint16_t form;
    const char* element;  // nullptr: not written
  };
  const Case cases[] = {
      {0, nullptr},
      {1, "        <UseHTTP>False</UseHTTP>\n        <MsgLengthForm>ASCII</MsgLengthForm>\n    </Comms>\n"},
      {2, "        <UseHTTP>False</UseHTTP>\n        <MsgLengthForm>BCD</MsgLengthForm>\n    </Comms>\n"},
      {9, "        <UseHTTP>False</UseHTTP>\n        <MsgLengthForm>UNKNOWN</MsgLengthForm>\n    </Comms>\n"},
  };
  // Each form is written into a fresh document; when the element is present, it follows UseHTTP
  // just before the end of Comms.
  for (const auto& c : cases) {
    CTarvoDoc doc;
    CommsSettings comms;
    comms.msgLengthForm = c.form;
    doc.SetComms(comms);
    const std::string xml = WriteDocumentXml(doc);
    // Form 0 leaves the element out entirely, so UseHTTP is the last child of Comms.
    if (!c.element) {
      EXPECT_EQ(xml.find("MsgLengthForm"), std::string::npos);
      EXPECT_NE(xml.find("        <UseHTTP>False</UseHTTP>\n    </Comms>\n"), std::string::npos);
      continue;
    }
    EXPECT_NE(xml.find(c.element), std::string::npos) << xml;
  }

  struct Read {
    const char* text;
    std::uint16_t form;
    std::vector<std::string> messages;
  };
  // Matching is case-sensitive, so "ascii" is not ASCII. "Binary" gives 0 without a message, and
  // any other text, "UNKNOWN" included, gives 0 and an Invalid Text message.
  const Read reads[] = {
      {"ASCII", 1, {}},
      {"BCD", 2, {}},
      {"Binary", 0, {}},
      {"ascii", 0, {"Invalid Text ascii in XML document"}},
      {"UNKNOWN", 0, {"Invalid Text UNKNOWN in XML document"}},
  };
  for (const auto& r : reads) {
    // Each text is read alone inside Comms, starting from a new document's comms settings.
    auto loaded = LoadXml(Doc(std::string("<Comms><MsgLengthForm>") + r.text + "</MsgLengthForm></Comms>"));
    ASSERT_TRUE(loaded->result);
    EXPECT_EQ(loaded->doc.Comms().msgLengthForm, r.form) << r.text;
    EXPECT_EQ(loaded->notifier.messages, r.messages) << r.text;
  }
}

TEST(DocumentXmlTest, UnknownElementsInAttributesAndCommsAreReported) {
  // Colour and Speed are unknown in Attributes and Comms and are reported by name alone. The same
  // element inside an unknown section or inside a Field passes without a message, and a Version
  // after an unknown element is still read.
  auto loaded = LoadXml(Doc(
      "<Attributes><Colour>red</Colour><Version>V</Version></Attributes>"
      "<Comms><Speed>9600</Speed></Comms>"
      "<Extra><Colour>red</Colour></Extra>"
      "<Fields><Field><Name>F</Name><Colour>red</Colour></Field></Fields>"));
  ASSERT_TRUE(loaded->result);
  EXPECT_EQ(loaded->notifier.messages, (std::vector<std::string>{"Colour", "Speed"}));
  EXPECT_EQ(loaded->doc.VersionText(), "V");
}

TEST(DocumentXmlTest, OptionsAreTrueOnlyForTrue) {
  // Only the exact text True sets an option: "true" and "1" leave theirs off, and an option
  // missing from the text stays off.
  auto loaded = LoadXml(Doc(
      "<Attributes><USE_UNSIGNED>True</USE_UNSIGNED><CONDITION_FIRST>true</CONDITION_FIRST>"
      "<XMLEYECATCHER>1</XMLEYECATCHER><TOKEN_LENGTH_WORD>True</TOKEN_LENGTH_WORD>"
      "<SimulateStation>True</SimulateStation></Attributes>"));
  ASSERT_TRUE(loaded->result);
  const DocumentOptions& o = loaded->doc.Options();
  EXPECT_TRUE(o.useUnsigned);
  EXPECT_FALSE(o.conditionFirst);
  EXPECT_FALSE(o.xmlEyeCatcher);
  EXPECT_TRUE(o.tokenLengthWord);
  EXPECT_FALSE(o.doNotCountHdrToken);
  EXPECT_TRUE(loaded->doc.SimulateStation());
  // Options are written back as True or False, including the one missing from the loaded text.
  const std::string saved = loaded->doc.SaveToString();
  EXPECT_NE(saved.find("<USE_UNSIGNED>True</USE_UNSIGNED>"), std::string::npos);
  EXPECT_NE(saved.find("<DONOT_COUNT_HDR_TOKEN>False</DONOT_COUNT_HDR_TOKEN>"), std::string::npos);
}

TEST(DocumentXmlTest, VersionTextBelongsToEachDocument) {
  // Each document keeps the version it was loaded with, and a new document starts with the default
  // text. Saving writes the loaded text back unchanged.
  auto a = LoadXml(Doc("<Attributes><Version>Tarvo  Version  3.00</Version></Attributes>"));
  auto b = LoadXml(Doc("<Attributes><Version>Tarvo  Version  3.11 site</Version></Attributes>"));
  CTarvoDoc fresh;
  EXPECT_EQ(a->doc.VersionText(), "Tarvo  Version  3.00");
  EXPECT_EQ(b->doc.VersionText(), "Tarvo  Version  3.11 site");
  EXPECT_EQ(fresh.VersionText(), "Tarvo  Version  3.11");
  EXPECT_NE(a->doc.SaveToString().find("<Version>Tarvo  Version  3.00</Version>"),
            std::string::npos);
}

TEST(DocumentXmlTest, DescriptionTableRows) {
  // Only the DesriptionTable spelling is read, so the DescriptionTable element is ignored. A row
  // with no Value is not stored, and a row with no Key is stored under the empty key.
  auto loaded = LoadXml(Doc(
      "<DescriptionTables><DesriptionTable><Name>RC</Name>"
      "<Entry><Key>00</Key><Value>Approved</Value></Entry>"
      "<Entry><Key>05</Key></Entry>"
      "<Entry><Value>no key</Value></Entry>"
      "</DesriptionTable><DescriptionTable><Name>IGNORED</Name></DescriptionTable>"
      "</DescriptionTables>"));
  ASSERT_TRUE(loaded->result);
  ASSERT_EQ(loaded->doc.DescriptionTables().size(), 1u);
  const DescriptionTable* t = loaded->doc.FindDescriptionTable("RC");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->entries,
            (std::map<std::string, std::string, std::less<>>{{"", "no key"}, {"00", "Approved"}}));
}

// Keys are stored the way the table editor stores them, so a value (which is
// looked up with its blanks removed) finds a key written with blanks.
TEST(DocumentXmlTest, DescriptionKeysAreTrimmedAndAtMostSixteenCharacters) {
  auto loaded = LoadXml(Doc(
      "<DescriptionTables><DesriptionTable><Name>RC</Name>"
      "<Entry><Key>  00  </Key><Value> Approved </Value></Entry>"
      "<Entry><Key>05 </Key><Value>Do not honour</Value></Entry>"
      "<Entry><Key> A B </Key><Value>inner blank</Value></Entry>"
      "<Entry><Key>   </Key><Value>blank key</Value></Entry>"
      "<Entry><Key>\t51</Key><Value>tab is not a blank</Value></Entry>"
      "<Entry><Key>  0123456789ABCDEFGH</Key><Value>long</Value></Entry>"
      "<Entry><Key>0123456789ABCDE X</Key><Value>cut at a blank</Value></Entry>"
      "</DesriptionTable></DescriptionTables>"));
  ASSERT_TRUE(loaded->result);
  const DescriptionTable* t = loaded->doc.FindDescriptionTable("RC");
  ASSERT_NE(t, nullptr);
  // Keys lose leading and trailing blanks, are cut to 16 characters, then lose trailing blanks
  // again. For example, "0123456789ABCDE X" is cut to "0123456789ABCDE " and then to 15
  // characters. Tabs do not count as blanks, inner blanks stay, and values keep their blanks.
  EXPECT_EQ(t->entries, (std::map<std::string, std::string, std::less<>>{
                            {"00", " Approved "},
                            {"05", "Do not honour"},
                            {"A B", "inner blank"},
                            {"", "blank key"},
                            {"\t51", "tab is not a blank"},
                            {"0123456789ABCDEF", "long"},
                            {"0123456789ABCDE", "cut at a blank"}}));
  // The trimmed keys are what is saved.
  const std::string saved = loaded->doc.SaveToString();
  EXPECT_NE(saved.find("<Key>00</Key>"), std::string::npos);
  EXPECT_EQ(saved.find("<Key>  00"), std::string::npos);
}

TEST(DocumentXmlTest, MessageListsKeepTheirOrder) {
  // Incoming groups keep document order, Z before A, and a missing OutgoingFieldGroups leaves that
  // list empty.
  auto loaded = LoadXml(Doc(
      "<Messages><Message><Name>M</Name><Template>T</Template>"
      "<IncomingFieldGroups><Entry><Name>Z</Name></Entry><Entry><Name>A</Name></Entry>"
      "</IncomingFieldGroups></Message></Messages>"));
  ASSERT_TRUE(loaded->result);
  const MessageDef* m = loaded->doc.FindMessage("M");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->incomingFieldGroups, (std::vector<std::string>{"Z", "A"}));
  EXPECT_TRUE(m->outgoingFieldGroups.empty());
  EXPECT_EQ(m->templateName, "T");
}

TEST(DocumentXmlTest, TokenBufferFieldIsFoundAfterFieldsAndTemplates) {
  // With two TOKENBUFFER fields, the later one, B-TKN, is reported as the token buffer field, and
  // the CONSTANT field is not considered.
  auto loaded = LoadXml(Doc(
      "<Fields><Field><Name>A-TKN</Name><Type>TOKENBUFFER</Type></Field>"
      "<Field><Name>B-TKN</Name><Type>TOKENBUFFER</Type></Field>"
      "<Field><Name>C</Name><Type>CONSTANT</Type></Field></Fields>"));
  ASSERT_TRUE(loaded->result);
  EXPECT_EQ(loaded->doc.TokenBufferFieldName(), "B-TKN");
}

TEST(DocumentXmlTest, CdataAndCharacterReferencesAreValueText) {
  // The value joins plain text, a CDATA section kept verbatim, and the character references &#9;
  // (a tab) and &#x41; (an A).
  auto loaded = LoadXml(Doc(
      "<Fields><Field><Name>F</Name><Value>A<![CDATA[<&>]]>B&#9;&#x41;</Value></Field></Fields>"));
  ASSERT_TRUE(loaded->result);
  EXPECT_EQ(loaded->doc.FindField("F")->defaultValue, "A<&>B\tA");
}

}  // namespace
}  // namespace tarvo
