/*
 * Turns a `CTarvoDoc` into indented XML text and fills one back from such text. Writing goes
 * through `DocumentPrinter`, a tinyxml2 printer that escapes carriage returns and blank-only
 * values; one writer per definition kind runs under a root `TarvoDocument` in a fixed order:
 * Attributes, Comms, then seven sections. Reading first passes the text through
 * `WrapBlankContents`, which puts blank-only element content in CDATA so the parser keeps it.
 * `DocumentXmlReader` then parses with white space preserved, dispatches the root's children by
 * element name and stores each definition straight into the document's maps by its name; tokens
 * are keyed by their key. A later definition with the same key replaces an earlier one.
 */
#include "document/document_xml.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>

#include "document/keyword_table.h"
#include "model/notifier.h"

namespace tarvo {

using tinyxml2::XMLElement;

// ===========================================================================
// Writing
// ===========================================================================
namespace {

// The cast to unsigned char keeps `std::isspace` defined for bytes above 0x7F.
bool IsXmlSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The indenting printer with two changes that make every value survive a
// reload byte for byte:
// - a CR is written as "&#13;", because a reader turns a raw CR LF into LF;
// - a value made only of white space starts with a character reference,
//   because the reader drops a text node that holds nothing but white space.
class DocumentPrinter final : public tinyxml2::XMLPrinter {
 public:
  // With no FILE, the output collects in the printer's memory buffer, read back through `CStr`.
  // The false argument selects indented rather than compact output.
  DocumentPrinter() : XMLPrinter(nullptr, false) {}

  // The printer keeps the element names until the elements close, so names
  // are always string literals.
  void Value(const char* name, const std::string& value) {
    OpenElement(name);
    PushValue(value);
    CloseElement();
  }
  void Value(const char* name, std::string_view keyword) { Value(name, std::string(keyword)); }
  // Without this overload a string literal such as "True" would convert equally well to
  // `std::string` and to `std::string_view`, and the call would be ambiguous.
  void Value(const char* name, const char* text) { Value(name, std::string(text)); }
  void Number(const char* name, int value) {
    char buf[16];
    // Sixteen bytes hold any `int` in decimal: at most eleven characters plus the NUL.
    std::snprintf(buf, sizeof buf, "%d", value);
    Value(name, std::string(buf));
  }
  void Bool(const char* name, bool value) { Value(name, value ? "True" : "False"); }
  void Open(const char* name) { OpenElement(name); }
  void Close() { CloseElement(); }

 protected:
  // Every byte the printer emits passes through here, markup included. The text is written in runs
  // between carriage returns, with each CR replaced by "&#13;". For example, "a\r\nb" is written
  // as "a", "&#13;", "\nb".
  void Write(const char* data, size_t size) override {
    const char* end = data + size;
    const char* run = data;
    for (const char* p = data; p != end; ++p) {
      if (*p != '\r') continue;
      if (p != run) XMLPrinter::Write(run, static_cast<size_t>(p - run));
      XMLPrinter::Write("&#13;", 5);
      run = p + 1;
    }
    if (run != end) XMLPrinter::Write(run, static_cast<size_t>(end - run));
  }

 private:
  void PushValue(const std::string& value) {
    // An empty value starts with `allSpace` false, so it takes the plain path with no character
    // reference.
    bool allSpace = !value.empty();
    for (char c : value) {
      if (!IsXmlSpace(c)) {
        allSpace = false;
        break;
      }
    }
    if (!allSpace) {
      PushText(value.c_str());
      return;
    }
    PushText("");  // closes the start tag and keeps the end tag on this line
    // The longest reference, "&#255;", is six characters plus the NUL.
    char ref[8];
    int n = std::snprintf(ref, sizeof ref, "&#%d;", static_cast<unsigned char>(value[0]));
    // The reference is written raw, because `PushText` would escape its '&'. Only the first
    // character is turned into a reference: " \t" becomes "&#32;" followed by a tab.
    XMLPrinter::Write(ref, static_cast<size_t>(n));
    PushText(value.c_str() + 1);
  }
};

template <typename E>
std::string_view Keyword(const KeywordTable& table, E value) {
  // Enumerators are looked up by their numeric value, narrowed to the table's 16-bit key.
  return KeywordOf(table, static_cast<std::uint16_t>(value));
}

// The field types whose default value is written as a Value element. The reader accepts Value for
// any type.
bool HasValueElement(FieldType t) {
  switch (t) {
    case FieldType::CONSTANT:
    case FieldType::COUNTER:
    case FieldType::PRIBITMAP:
    case FieldType::SECBITMAP:
    case FieldType::TRIBITMAP:
    case FieldType::VARBITMAP:
    case FieldType::FIELDLEN: return true;
    default: return false;
  }
}

// The element names, "Repersentation" and "LenghtIncluded" among them, must match what `ReadField`
// compares against exactly. Renaming one side alone loses the value on reload.
void WriteField(DocumentPrinter& p, const FieldDef& f) {
  p.Open("Field");
  p.Value("Name", f.name);
  p.Value("Type", Keyword(kFieldTypeKeywords, f.type));
  if (f.type != FieldType::TEMPLATEFIELD)
    p.Value("Repersentation", Keyword(kRepresentationKeywords, f.representation));
  if (f.type == FieldType::DATE) p.Value("DateFormat", Keyword(kDateFormatKeywords, f.dateFormat));
  if (f.type == FieldType::TIME) p.Value("TimeFormat", Keyword(kTimeFormatKeywords, f.timeFormat));
  if (f.type == FieldType::COUNTER) {
    p.Value("CounterMin", f.counterMin);
    p.Value("CounterMax", f.counterMax);
  }
  if (HasValueElement(f.type)) p.Value("Value", f.defaultValue);
  if (f.type == FieldType::FIELDLEN) {
    p.Value("LengthFieldType", Keyword(kLengthFieldTypeKeywords, f.lengthFieldType));
    // Boolean flags are written only when true; a false flag is expressed by the element's
    // absence.
    if (f.lengthIncluded) p.Value("LenghtIncluded", "True");
  }
  if (f.type == FieldType::TEMPLATEFIELD) p.Value("TemplateName", f.templateName);
  if (f.type == FieldType::TOKENBUFFER) {
    p.Value("TokenType", Keyword(kTokenTypeKeywords, f.tokenType));
    if (f.tokenType == TokenType::OTHERTOKEN) {
      p.Number("TokenIDLen", f.tokenIdLength);
      p.Number("TokenLenLen", f.tokenLengthLength);
    }
  }
  if (f.variableLength) {
    p.Value("VariableLength", "True");
    if (!f.lengthField.empty()) p.Value("AssociatedLengthField", f.lengthField);
  }
  if (!f.descriptionTable.empty()) p.Value("DescriptionTable", f.descriptionTable);
  p.Number("Length", f.length);
  if (f.numeric) p.Value("Numeric", "True");
  p.Close();
}

void WriteTemplate(DocumentPrinter& p, const Template& t) {
  p.Open("Template");
  p.Value("Name", t.name);
  for (const auto& entry : t.entries()) {
    p.Open("Entry");
    p.Value("Type", Keyword(kTemplateEntryKeywords, entry->kind()));
    if (entry->kind() == TemplateEntryKind::Delimiter) {
      // The entry's kind tells which derived type it is, so this cast depends on `kind()` matching
      // the object.
      const auto& d = static_cast<const TemplateDelimiterEntry&>(*entry);
      p.Value("Representation", Keyword(kDelimiterRepresentationKeywords, d.representation));
      p.Value("Value", d.text);
    } else {
      p.Value("FieldName", static_cast<const TemplateFieldEntry&>(*entry).fieldName);
    }
    // BIT and Occurs are always written, even when they hold their defaults.
    p.Number("BIT", entry->bitNumber);
    if (!entry->condition.empty()) p.Value("Condition", entry->condition);
    p.Number("Occurs", entry->occurs);
    if (!entry->occursField.empty()) p.Value("FieldOccurs", entry->occursField);
    if (entry->optional) p.Value("Optional", "True");
    p.Close();
  }
  p.Close();
}

void WriteFieldGroup(DocumentPrinter& p, const FieldGroup& g) {
  p.Open("FieldGroup");
  p.Value("Name", g.name);
  if (g.online) p.Value("Online", "True");
  if (g.doNotResetOthers) p.Value("DoNotResetOthers", "True");
  if (!g.category.empty()) p.Value("Category", g.category);
  for (const FieldGroupEntry& e : g.entries) {
    p.Open("Entry");
    p.Value("Name", e.fieldName);
    p.Value("Action", Keyword(kFieldGroupActionKeywords, e.action));
    p.Value("Value", e.value);
    p.Close();
  }
  p.Close();
}

void WriteCondition(DocumentPrinter& p, const Condition& c) {
  p.Open("Condition");
  p.Value("Name", c.name);
  for (const ConditionEntry& e : c.entries) {
    p.Open("Entry");
    p.Value("Type", Keyword(kConditionEntryKeywords, e.kind));
    p.Value("FieldName", e.fieldName);
    if (e.kind == ConditionKind::COND_FLD_COMP) {
      p.Value("Operation", Keyword(kOperatorKeywords, e.op));
      p.Value("Value", e.value);
    }
    p.Close();
  }
  p.Close();
}

void WriteNameList(DocumentPrinter& p, const char* element,
                   const std::vector<std::string>& names) {
  // An empty list writes no wrapper element; the reader then leaves the vector empty, which gives
  // the same result.
  if (names.empty()) return;
  p.Open(element);
  for (const std::string& name : names) {
    p.Open("Entry");
    p.Value("Name", name);
    p.Close();
  }
  p.Close();
}

void WriteMessage(DocumentPrinter& p, const MessageDef& m) {
  p.Open("Message");
  p.Value("Name", m.name);
  p.Value("Template", m.templateName);
  p.Value("Condition", m.condition);
  p.Value("Reply", m.reply);
  WriteNameList(p, "IncomingFieldGroups", m.incomingFieldGroups);
  WriteNameList(p, "OutgoingFieldGroups", m.outgoingFieldGroups);
  p.Close();
}

void WriteDescriptionTable(DocumentPrinter& p, const DescriptionTable& t) {
  // "DesriptionTable" is the element name that `Read` passes to `ForEach` for this section, so the
  // two must stay identical.
  p.Open("DesriptionTable");
  p.Value("Name", t.name);
  for (const auto& [key, value] : t.entries) {
    p.Open("Entry");
    p.Value("Key", key);
    p.Value("Value", value);
    p.Close();
  }
  p.Close();
}

void WriteToken(DocumentPrinter& p, const TokenDef& t) {
  p.Open("Token");
  // Only the token's parts are written; the reader rebuilds the map key from them.
  p.Value("TokenBuffer", t.tokenBuffer);
  p.Value("ID", t.id);
  p.Value("Name", t.name);
  p.Value("Template", t.templateName);
  p.Close();
}

template <typename T, typename Fn>
void WriteSection(DocumentPrinter& p, const char* element, const NamedMap<T>& map, Fn write) {
  p.Open(element);
  for (const auto& [key, value] : map) write(p, value);
  p.Close();
}

}  // namespace

std::string WriteDocumentXml(const CTarvoDoc& doc) {
  DocumentPrinter p;
  p.Open("TarvoDocument");

  p.Open("Attributes");
  p.Value("Version", doc.VersionText());
  p.Value("PPDName", doc.PpdName());
  p.Value("DestSymProcess", doc.DestSymProcess());
  p.Bool("SimulateStation", doc.SimulateStation());
  const DocumentOptions& o = doc.Options();
  p.Bool("USE_UNSIGNED", o.useUnsigned);
  p.Bool("DONOT_COUNT_HDR_TOKEN", o.doNotCountHdrToken);
  p.Bool("TOKEN_LENGTH_WORD", o.tokenLengthWord);
  p.Bool("CONDITION_FIRST", o.conditionFirst);
  p.Bool("XMLEYECATCHER", o.xmlEyeCatcher);
  p.Close();

  const CommsSettings& c = doc.Comms();
  p.Open("Comms");
  p.Number("IPSettingSource", c.ipSettingSource);
  // Only 1 is written as "Client"; every other value is written as "Server", which `ReadComms`
  // reads back as 0.
  p.Value("ClientServer", c.clientServer == 1 ? "Client" : "Server");
  p.Number("ListenPort", c.listenPort);
  p.Number("LocalPort", c.localPort);
  p.Value("ServerAddress", c.serverAddress);
  p.Number("ServerPort", c.serverPort);
  // Only 1 is written as "EOT"; every other value is written as "MsgLength", which reads back as
  // 0.
  p.Value("BounderyMethod", c.boundaryMethod == 1 ? "EOT" : "MsgLength");
  p.Number("MsgLengthLength", c.msgLengthLength);
  p.Bool("MsgLengthIncluded", c.msgLengthIncluded);
  p.Bool("UseSSL", c.useSsl);
  p.Bool("UseHTTP", c.useHttp);
  // Only a decimal length form is written: documents framed with binary
  // lengths keep the bytes they always had.
  if (c.msgLengthForm != 0) p.Value("MsgLengthForm", Keyword(kMsgLengthFormKeywords, c.msgLengthForm));
  p.Close();

  WriteSection(p, "Fields", doc.Fields(), WriteField);
  WriteSection(p, "Templates", doc.Templates(), WriteTemplate);
  WriteSection(p, "FieldGroups", doc.FieldGroups(), WriteFieldGroup);
  WriteSection(p, "Conditions", doc.Conditions(), WriteCondition);
  WriteSection(p, "Messages", doc.Messages(), WriteMessage);
  WriteSection(p, "DescriptionTables", doc.DescriptionTables(), WriteDescriptionTable);
  WriteSection(p, "Tokens", doc.Tokens(), WriteToken);

  p.Close();
  // CStrSize counts the terminating NUL.
  return std::string(p.CStr(), static_cast<std::size_t>(p.CStrSize() - 1));
}

// ===========================================================================
// Reading
// ===========================================================================

std::int32_t ParseDocumentNumber(std::string_view text) noexcept {
  // Skips leading white space, takes one optional sign, then reads digits up to the first
  // non-digit; text with no digits gives 0. For example, "  -12x" gives -12.
  std::size_t i = 0;
  while (i < text.size() && IsXmlSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Wraps like the 32-bit integer it ends up in; callers keep the low bits.
  std::uint32_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
  // The negation happens in unsigned arithmetic before the cast: "-5" becomes 4294967291, then -5.
  // "4294967297" wraps to 1.
  if (negative) value = 0u - value;
  return static_cast<std::int32_t>(value);
}

namespace {

// White space as the parser sees it (it skips these before markup).
bool IsParserSpace(char c) {
  // Bytes 0x80 to 0xBF are UTF-8 continuation bytes. They never count as blank even where the
  // locale's `isspace` would accept them, so the inside of a multi-byte character is never taken
  // for white space.
  const auto u = static_cast<unsigned char>(c);
  const bool utf8Continuation = u >= 0x80 && u <= 0xBF;
  return !utf8Continuation && std::isspace(u) != 0;
}

// `WrapBlankContents` cares only about start and end tags; Other covers declarations, comments,
// CDATA, "<!" parts and empty-element tags.
enum class MarkupKind { Other, StartTag, EndTag };

struct Markup {
  MarkupKind kind = MarkupKind::Other;
  std::size_t end = std::string_view::npos;  // just after the markup; npos when unterminated
};

// The markup that starts at xml[lt] == '<', classified the way the parser
// does: declarations, comments, CDATA sections and DTD-like "<!" parts first,
// then tags. A tag's name may follow blanks ("< /Value>" closes an element),
// and a '>' inside a quoted attribute value does not end the tag.
Markup ScanMarkup(std::string_view xml, std::size_t lt) {
  const std::string_view rest = xml.substr(lt);
  // Searches for the closing text from `from`; when it is not found, the default `Markup` with
  // `end` npos signals unterminated markup.
  auto endAfter = [&](std::string_view close, std::size_t from) -> Markup {
    const std::size_t at = xml.find(close, from);
    if (at == std::string_view::npos) return {};
    return {MarkupKind::Other, at + close.size()};
  };
  // The order matters: "<!--" and "<![CDATA[" must be tested before the bare "<!", which would
  // otherwise end a comment or CDATA section at its first '>'.
  if (rest.starts_with("<?")) return endAfter("?>", lt + 2);
  if (rest.starts_with("<!--")) return endAfter("-->", lt + 4);
  if (rest.starts_with("<![CDATA[")) return endAfter("]]>", lt + 9);
  if (rest.starts_with("<!")) return endAfter(">", lt + 2);

  std::size_t i = lt + 1;
  while (i < xml.size() && IsParserSpace(xml[i])) ++i;
  const bool closing = i < xml.size() && xml[i] == '/';
  // Holds the open quote character while inside an attribute value, and 0 otherwise.
  char quote = 0;
  for (; i < xml.size(); ++i) {
    const char c = xml[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      if (closing) return {MarkupKind::EndTag, i + 1};
      // "<Value/>" has no content.
      return {xml[i - 1] == '/' ? MarkupKind::Other : MarkupKind::StartTag, i + 1};
    }
  }
  // Text ended before the tag's '>'.
  return {};
}

}  // namespace

// One pass over the text; the copy grows by twelve bytes per wrapped value
// and is made only when there is something to wrap.
std::optional<std::string> WrapBlankContents(std::string_view xml) {
  // Stays nullopt when nothing needs wrapping, so the caller parses the original text without a
  // copy.
  std::optional<std::string> out;
  std::size_t copied = 0;  // xml[0, copied) is in `out` already
  std::size_t pos = 0;
  // True when the markup just passed was a start tag, so the text up to the next markup is an
  // element's whole content.
  bool afterStartTag = false;
  while (pos < xml.size()) {
    const std::size_t lt = xml.find('<', pos);
    // On a missing or unterminated '<', scanning stops; whatever is left is copied unchanged below
    // and the parser reports it.
    if (lt == std::string_view::npos) break;
    const Markup markup = ScanMarkup(xml, lt);
    if (markup.end == std::string_view::npos) break;
    const std::string_view text = xml.substr(pos, lt - pos);
    // Wraps only content that sits directly between a start tag and an end tag, is non-empty and
    // is entirely blank. "<Value>  </Value>" becomes "<Value><![CDATA[  ]]></Value>". A comment in
    // between resets `afterStartTag`, so "<Value> <!--c--> </Value>" is left alone.
    if (afterStartTag && markup.kind == MarkupKind::EndTag && !text.empty() &&
        std::all_of(text.begin(), text.end(), IsParserSpace)) {
      if (!out) out.emplace().reserve(xml.size() + 64);
      out->append(xml.substr(copied, pos - copied));
      out->append("<![CDATA[").append(text).append("]]>");
      // The end tag and everything after it are copied on a later append.
      copied = lt;
    }
    afterStartTag = markup.kind == MarkupKind::StartTag;
    pos = markup.end;
  }
  if (out) out->append(xml.substr(copied));
  return out;
}

// Writes straight into the document's members and never clears them first. Reading into a document
// that already holds definitions therefore merges, with same-key definitions replaced.
class DocumentXmlReader {
 public:
  DocumentXmlReader(CTarvoDoc& doc, Notifier& notifier) : doc_(doc), notifier_(notifier) {}

  Status Read(std::string_view xml) {
    const std::optional<std::string> wrapped = WrapBlankContents(xml);
    // `xml` now views `wrapped`, which lives until `Read` returns and so lasts through the parse.
    if (wrapped) xml = *wrapped;
    // The true argument expands entities, so "&#13;" and "&#32;" come back as characters.
    // Preserving white space keeps the blanks inside values.
    tinyxml2::XMLDocument dom(true, tinyxml2::PRESERVE_WHITESPACE);
    if (dom.Parse(xml.data(), xml.size()) != tinyxml2::XML_SUCCESS) return ParserError();
    const tinyxml2::XMLNode* first = dom.FirstChild();
    // The root must be the very first node: a declaration or comment before it yields no element
    // here, and the read fails.
    const XMLElement* root = first ? first->ToElement() : nullptr;
    if (root == nullptr || std::string_view(root->Name()) != "TarvoDocument") return ParserError();

    // Sections may come in any order; unknown sections are ignored, and a repeated section is read
    // again into the same maps.
    for (const XMLElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
      const std::string_view name = e->Name();
      if (name == "Attributes") {
        ReadAttributes(*e);
      } else if (name == "Comms") {
        ReadComms(*e);
      } else if (name == "Fields") {
        ForEach(*e, "Field", &DocumentXmlReader::ReadField);
        // Called after both the Fields and the Templates sections, so it runs once the second of
        // the two has been read, whichever order they come in.
        doc_.RefreshTokenBufferFieldName();
      } else if (name == "Templates") {
        ForEach(*e, "Template", &DocumentXmlReader::ReadTemplate);
        doc_.RefreshTokenBufferFieldName();
      } else if (name == "FieldGroups") {
        ForEach(*e, "FieldGroup", &DocumentXmlReader::ReadFieldGroup);
      } else if (name == "Conditions") {
        ForEach(*e, "Condition", &DocumentXmlReader::ReadCondition);
      } else if (name == "Messages") {
        ForEach(*e, "Message", &DocumentXmlReader::ReadMessage);
      } else if (name == "DescriptionTables") {
        ForEach(*e, "DesriptionTable", &DocumentXmlReader::ReadDescriptionTable);
      } else if (name == "Tokens") {
        ForEach(*e, "Token", &DocumentXmlReader::ReadToken);
      }
    }
    // Success is returned even when unknown elements were reported through the notifier.
    return Status::Ok();
  }

 private:
  Status ParserError() {
    // The user is told through the notifier, and the caller also gets a failure status.
    notifier_.Message(kXmlParserErrorText, Notifier::Kind::Error);
    return Status::Fail(DocError::BadFormat, std::string(kBadFormatText));
  }

  // All text of the element; a value split by CDATA sections is joined.
  static std::string Text(const XMLElement& e) {
    // Only text children are joined; in tinyxml2 a CDATA section is a text node, so "a<![CDATA[
    // ]]>b" gives "a b". Child elements and comments are skipped.
    std::string out;
    for (const tinyxml2::XMLNode* n = e.FirstChild(); n; n = n->NextSibling()) {
      if (const tinyxml2::XMLText* t = n->ToText()) out += t->Value();
    }
    return out;
  }
  static std::uint16_t Number16(const XMLElement& e) {
    // Keeps the low 16 bits: "70000" gives 4464.
    return static_cast<std::uint16_t>(ParseDocumentNumber(Text(e)));
  }
  static bool Bool(const XMLElement& e) { return ParseDocumentBool(Text(e)); }
  template <typename E>
  E Keyword(const KeywordTable& table, const XMLElement& e) {
    // What happens for an unknown keyword is up to `ValueOfKeyword`, which is handed the notifier.
    return static_cast<E>(ValueOfKeyword(table, Text(e), notifier_));
  }

  // Children with any other name are skipped without a message.
  void ForEach(const XMLElement& section, std::string_view child,
               void (DocumentXmlReader::*read)(const XMLElement&)) {
    for (const XMLElement* e = section.FirstChildElement(); e; e = e->NextSiblingElement()) {
      if (child == e->Name()) (this->*read)(*e);
    }
  }

  // Each known element overwrites its member, so a repeated one keeps its last value. Unknown
  // names go to the notifier.
  void ReadAttributes(const XMLElement& section) {
    for (const XMLElement* e = section.FirstChildElement(); e; e = e->NextSiblingElement()) {
      const std::string_view n = e->Name();
      DocumentOptions& o = doc_.options_;
      if (n == "Version") doc_.versionText_ = Text(*e);
      else if (n == "PPDName") doc_.ppdName_ = Text(*e);
      else if (n == "DestSymProcess") doc_.destSymProcess_ = Text(*e);
      else if (n == "SimulateStation") doc_.simulateStation_ = Bool(*e);
      else if (n == "USE_UNSIGNED") o.useUnsigned = Bool(*e);
      else if (n == "DONOT_COUNT_HDR_TOKEN") o.doNotCountHdrToken = Bool(*e);
      else if (n == "TOKEN_LENGTH_WORD") o.tokenLengthWord = Bool(*e);
      else if (n == "CONDITION_FIRST") o.conditionFirst = Bool(*e);
      else if (n == "XMLEYECATCHER") o.xmlEyeCatcher = Bool(*e);
      else notifier_.Message(n);
    }
  }

  void ReadComms(const XMLElement& section) {
    CommsSettings& c = doc_.comms_;
    for (const XMLElement* e = section.FirstChildElement(); e; e = e->NextSiblingElement()) {
      const std::string_view n = e->Name();
      if (n == "IPSettingSource") {
        c.ipSettingSource = Number16(*e);
      } else if (n == "ClientServer") {
        const std::string t = Text(*e);
        // Any text other than "Client" or "Server" leaves the setting as it was.
        if (t == "Client") c.clientServer = 1;
        else if (t == "Server") c.clientServer = 0;
      } else if (n == "ListenPort") {
        c.listenPort = Number16(*e);
      } else if (n == "LocalPort") {
        c.localPort = Number16(*e);
      } else if (n == "ServerAddress") {
        c.serverAddress = Text(*e);
      } else if (n == "ServerPort") {
        c.serverPort = Number16(*e);
      } else if (n == "BounderyMethod") {
        // Any text other than "EOT" gives 0.
        c.boundaryMethod = Text(*e) == "EOT" ? 1 : 0;
      } else if (n == "MsgLengthLength") {
        c.msgLengthLength = Number16(*e);
      } else if (n == "MsgLengthIncluded") {
        c.msgLengthIncluded = Bool(*e);
      } else if (n == "UseSSL") {
        c.useSsl = Bool(*e);
      } else if (n == "UseHTTP") {
        c.useHttp = Bool(*e);
      } else if (n == "MsgLengthForm") {
        c.msgLengthForm = Keyword<std::uint16_t>(kMsgLengthFormKeywords, *e);
      } else {
        notifier_.Message(n);
      }
    }
  }

  // Children may come in any order. Unknown ones are skipped silently here, unlike in the
  // Attributes and Comms sections.
  void ReadField(const XMLElement& element) {
    FieldDef f;
    for (const XMLElement* e = element.FirstChildElement(); e; e = e->NextSiblingElement()) {
      const std::string_view n = e->Name();
      if (n == "Name") f.name = Text(*e);
      else if (n == "Type") f.type = Keyword<FieldType>(kFieldTypeKeywords, *e);
      else if (n == "Repersentation")
        f.representation = Keyword<Representation>(kRepresentationKeywords, *e);
      else if (n == "DateFormat") f.dateFormat = Keyword<DateFormat>(kDateFormatKeywords, *e);
      else if (n == "TimeFormat") f.timeFormat = Keyword<TimeFormat>(kTimeFormatKeywords, *e);
      else if (n == "CounterMin") f.counterMin = Text(*e);
      else if (n == "CounterMax") f.counterMax = Text(*e);
      else if (n == "Value") f.defaultValue = Text(*e);
      else if (n == "LengthFieldType")
        f.lengthFieldType = Keyword<LengthFieldType>(kLengthFieldTypeKeywords, *e);
      else if (n == "LenghtIncluded") f.lengthIncluded = Bool(*e);
      else if (n == "TemplateName") f.templateName = Text(*e);
      else if (n == "TokenType") f.tokenType = Keyword<TokenType>(kTokenTypeKeywords, *e);
      else if (n == "TokenIDLen") f.tokenIdLength = Number16(*e);
      else if (n == "TokenLenLen") f.tokenLengthLength = Number16(*e);
      else if (n == "VariableLength") f.variableLength = Bool(*e);
      else if (n == "AssociatedLengthField") f.lengthField = Text(*e);
      else if (n == "DescriptionTable") f.descriptionTable = Text(*e);
      else if (n == "Length") f.length = Number16(*e);
      else if (n == "Numeric") f.numeric = Bool(*e);
    }
    // The key is copied before `f` is moved into the map.
    std::string key = f.name;
    doc_.fields_.insert_or_assign(std::move(key), std::move(f));
  }

  void ReadTemplate(const XMLElement& element) {
    Template t;
    for (const XMLElement* e = element.FirstChildElement(); e; e = e->NextSiblingElement()) {
      const std::string_view n = e->Name();
      if (n == "Name") t.name = Text(*e);
      else if (n == "Entry") t.Append(ReadTemplateEntry(*e));
    }
    std::string key = t.name;
    doc_.templates_.insert_or_assign(std::move(key), std::move(t));
  }

  std::unique_ptr<TemplateEntry> ReadTemplateEntry(const XMLElement& element) {
    // The children may come in any order, so the entry is made only after
    // all of them are read; its kind decides which ones count.
    auto kind = TemplateEntryKind::Field;
    // Defaults for children that are absent: ASCII representation, bit 0, one occurrence, not
    // optional.
    auto representation = DelimiterRepresentation::ASCII;
    std::string fieldName, value, condition, occursField;
    std::uint16_t bit = 0, occurs = 1;
    bool optional = false;
    for (const XMLElement* e = element.FirstChildElement(); e; e = e->NextSiblingElement()) {
      const std::string_view n = e->Name();
      if (n == "Type") kind = Keyword<TemplateEntryKind>(kTemplateEntryKeywords, *e);
      else if (n == "FieldName") fieldName = Text(*e);
      else if (n == "Representation")
        representation = Keyword<DelimiterRepresentation>(kDelimiterRepresentationKeywords, *e);
      else if (n == "Value") value = Text(*e);
      else if (n == "BIT") bit = Number16(*e);
      else if (n == "Condition") condition = Text(*e);
      else if (n == "Occurs") occurs = Number16(*e);
      else if (n == "FieldOccurs") occursField = Text(*e);
      else if (n == "Optional") optional = Bool(*e);
    }
    std::unique_ptr<TemplateEntry> entry;
    if (kind == TemplateEntryKind::Delimiter) {
      auto d = std::make_unique<TemplateDelimiterEntry>();
      d->text = std::move(value);
      d->representation = representation;
      (void)d->ComputeBytes();  // a bad HEX text keeps the bytes read up to it
      entry = std::move(d);
    } else {
      // A field entry keeps only its field name; a Value or Representation child is read but
      // dropped.
      entry = std::make_unique<TemplateFieldEntry>(std::move(fieldName));
    }
    entry->bitNumber = bit;
    entry->occurs = occurs;
    entry->occursField = std::move(occursField);
    entry->condition = std::move(condition);
    entry->optional = optional;
    return entry;
  }

  void ReadFieldGroup(const XMLElement& element) {
    FieldGroup g;
    for (const XMLElement* e = element.FirstChildElement(); e; e = e->NextSiblingElement()) {
      const std::string_view n = e->Name();
      if (n == "Name") {
        g.name = Text(*e);
      } else if (n == "Online") {
        g.online = Bool(*e);
      } else if (n == "DoNotResetOthers") {
        g.doNotResetOthers = Bool(*e);
      } else if (n == "Category") {
        g.category = Text(*e);
      } else if (n == "Entry") {
        // Each Entry is read on its own, and entries keep their document order.
        FieldGroupEntry entry;
        for (const XMLElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) {
          const std::string_view cn = c->Name();
          if (cn == "Name") entry.fieldName = Text(*c);
          else if (cn == "Action")
            entry.action = Keyword<FieldGroupAction>(kFieldGroupActionKeywords, *c);
          else if (cn == "Value") entry.value = Text(*c);
        }
        g.entries.push_back(std::move(entry));
      }
    }
    std::string key = g.name;
    doc_.fieldGroups_.insert_or_assign(std::move(key), std::move(g));
  }

  void ReadCondition(const XMLElement& element) {
    Condition cond;
    for (const XMLElement* e = element.FirstChildElement(); e; e = e->NextSiblingElement()) {
      const std::string_view n = e->Name();
      if (n == "Name") {
        cond.name = Text(*e);
      } else if (n == "Entry") {
        // Operation and Value are taken from the text whatever the entry's kind; the writer emits
        // them only for field comparisons.
        ConditionEntry entry;
        for (const XMLElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) {
          const std::string_view cn = c->Name();
          if (cn == "Type") entry.kind = Keyword<ConditionKind>(kConditionEntryKeywords, *c);
          else if (cn == "FieldName") entry.fieldName = Text(*c);
          else if (cn == "Operation") entry.op = Keyword<ConditionOperator>(kOperatorKeywords, *c);
          else if (cn == "Value") entry.value = Text(*c);
        }
        cond.entries.push_back(std::move(entry));
      }
    }
    std::string key = cond.name;
    doc_.conditions_.insert_or_assign(std::move(key), std::move(cond));
  }

  static void ReadNameList(const XMLElement& list, std::vector<std::string>& out) {
    // Only Entry children count, and within each only Name children. When several Name children
    // appear, the last one wins; an Entry without one adds an empty name.
    for (const XMLElement* e = list.FirstChildElement("Entry"); e;
         e = e->NextSiblingElement("Entry")) {
      std::string name;
      for (const XMLElement* c = e->FirstChildElement("Name"); c;
           c = c->NextSiblingElement("Name"))
        name = Text(*c);
      out.push_back(std::move(name));
    }
  }

  void ReadMessage(const XMLElement& element) {
    MessageDef m;
    for (const XMLElement* e = element.FirstChildElement(); e; e = e->NextSiblingElement()) {
      const std::string_view n = e->Name();
      if (n == "Name") m.name = Text(*e);
      else if (n == "Template") m.templateName = Text(*e);
      else if (n == "Condition") m.condition = Text(*e);
      else if (n == "Reply") m.reply = Text(*e);
      else if (n == "IncomingFieldGroups") ReadNameList(*e, m.incomingFieldGroups);
      else if (n == "OutgoingFieldGroups") ReadNameList(*e, m.outgoingFieldGroups);
    }
    std::string key = m.name;
    doc_.messages_.insert_or_assign(std::move(key), std::move(m));
  }

  void ReadDescriptionTable(const XMLElement& element) {
    DescriptionTable t;
    for (const XMLElement* e = element.FirstChildElement(); e; e = e->NextSiblingElement()) {
      const std::string_view n = e->Name();
      if (n == "Name") {
        t.name = Text(*e);
      } else if (n == "Entry") {
        std::string key;
        std::string value;
        bool hasValue = false;
        for (const XMLElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) {
          const std::string_view cn = c->Name();
          if (cn == "Key") {
            // The key text passes through `DescriptionKey` before it is stored.
            key = DescriptionKey(Text(*c));
          } else if (cn == "Value") {
            value = Text(*c);
            hasValue = true;
          }
        }
        // An entry without a Value child is dropped. A repeated key replaces the earlier value.
        if (hasValue) t.entries.insert_or_assign(std::move(key), std::move(value));
      }
    }
    std::string key = t.name;
    doc_.descriptionTables_.insert_or_assign(std::move(key), std::move(t));
  }

  void ReadToken(const XMLElement& element) {
    TokenDef t;
    for (const XMLElement* e = element.FirstChildElement(); e; e = e->NextSiblingElement()) {
      const std::string_view n = e->Name();
      if (n == "TokenBuffer") t.tokenBuffer = Text(*e);
      else if (n == "ID") t.id = Text(*e);
      else if (n == "Name") t.name = Text(*e);
      else if (n == "Template") t.templateName = Text(*e);
    }
    // The key is derived from the token's parts, so it is built only after all children are read.
    std::string key = t.Key();
    doc_.tokens_.insert_or_assign(std::move(key), std::move(t));
  }

  // Both references must outlive the reader; `ReadDocumentXml` keeps it to a single call.
  CTarvoDoc& doc_;
  Notifier& notifier_;
};

Status ReadDocumentXml(std::string_view xml, CTarvoDoc& doc, Notifier& notifier) {
  return DocumentXmlReader(doc, notifier).Read(xml);
}

}  // namespace tarvo
