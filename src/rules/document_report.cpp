/*
 * Builds the validation and cross-reference report of a document. A Reporter first indexes, for
 * each definition name, the definitions that refer to it. Each section then writes one
 * definition's contents as trace lines, resolves every name that definition references against the
 * document, and lists its users from that index. Warnings and errors go both into the trace, with
 * a prefix, and into the report's lists. Summary replays and counts those lists, so it must run
 * after the sections, and Take hands over the records and lists.
 */
#include "rules/document_report.h"

#include <array>
#include <cstdio>
#include <map>
#include <string>
#include <utility>

#include "document/keyword_table.h"
#include "document/tarvo_doc.h"
#include "rules/field_group_session.h"

namespace tarvo {
namespace {

// ---- Fixed texts -----------------------------------------------------------
// "%s" marks where a name goes, in order.

constexpr std::string_view kUnableToFind[] = {
    "Unable To Find Field %s",        "Unable To Find Template  %s",   "Unable To Find Condition %s",
    "Unable To Find Field Group %s",  "Unable To Find Description Table %s", "Unable To Find Message %s",
    "Unable To Find Token %s",
};

// These prefixes appear only on the trace line of a warning or error; the lists in the report keep
// the bare message.
constexpr std::string_view kWarningLine = "Warning : ";
constexpr std::string_view kErrorLine = "Error   : ";

// Warnings.
constexpr std::string_view kFieldTableMissing = "Field %s is using Description Table %s that does not exist";
constexpr std::string_view kFieldNotUsed = "Field %s Is not Being Used";
constexpr std::string_view kTemplateNotUsed = "Template %s is defined but not being used";
constexpr std::string_view kConditionNotUsed = "Condition %s Is not Being Used";
constexpr std::string_view kGroupNotUsed = "Field Group %s Is not Being Used";
constexpr std::string_view kTableNotUsed = "Descritption Table %s is defined but not being used";

// Errors.
constexpr std::string_view kLengthFieldMissing = "Field %s is using Associated Length Field %s that does not exist";
constexpr std::string_view kLengthFieldNotNumeric = "Field %s is using Associated Length Field %s that is not Numeric";
constexpr std::string_view kLengthFieldNotLength =
    "Field %s is using Associated Length Field %s that is not of Field Length Type";
constexpr std::string_view kFieldTemplateMissing = "Field %s is using Template %s that does not exist";
constexpr std::string_view kTemplateFieldMissing = "Template %s is using Field %s that does not exist";
constexpr std::string_view kTemplateConditionMissing = "Template %s is using Condition %s that does not exist";
constexpr std::string_view kConditionFieldMissing = "Condition %s is Using Field %s that does not exist";
constexpr std::string_view kConditionNotBitmap = "Condition %s is Using Field %s as a bitmap, but it is not";
constexpr std::string_view kConditionConditionMissing = "Condition %s is Using Condition %s that does not exist";
constexpr std::string_view kGroupFieldMissing = "Field Group %s is Using Field %s that does not Exist";
constexpr std::string_view kMessageTemplateMissing = "Message %s is using Template %s that does not exist";
constexpr std::string_view kMessageConditionMissing = "Message %s is using Condition %s that does not exist";
constexpr std::string_view kMessageReplyMissing = "Message %s is using Message %s that does not exist";
constexpr std::string_view kMessageGroupMissing = "Message %s is using Field Group %s that does not exist";
constexpr std::string_view kTokenTemplateMissing = "Token %s is using Template %s that does not exist";

// Cross-reference headings.
constexpr std::string_view kConditionsUsingField = "Conditions Using Field %s";
constexpr std::string_view kTemplatesUsingField = "Templates Using Field %s";
constexpr std::string_view kGroupsUsingField = "Field Groups Using Field %s";
constexpr std::string_view kFieldsUsingTemplate = "Fields Using Template %s";
constexpr std::string_view kMessagesUsingTemplate = "Messages Using Template %s";
constexpr std::string_view kTokensUsingTemplate = "Tokens Using Template %s";
constexpr std::string_view kTemplatesUsingCondition = "Templates Using Condition %s";
constexpr std::string_view kConditionsUsingCondition = "Conditions Using Condition %s";
constexpr std::string_view kMessagesUsingCondition = "Messages Using Condition %s";
constexpr std::string_view kMessagesUsingGroup = "Messages Using Field Group %s";
constexpr std::string_view kFieldsUsingTable = "Fields Using Description Table %s";
constexpr std::string_view kMessagesUsingMessage = "Messages Using Message %s";

// Names by stored value.
constexpr std::string_view kFieldTypeNames[] = {
    "Constant",       "Date",           "Time",         "Counter",         "Primary Bitmap",  "Secondery Bitmap",
    "Field Length",   "Template Field", "Token Buffer", "Tertiary Bitmap", "Variable Bitmap",
};
// NameOf indexes these tables by the stored enum value, so the order of the entries must follow
// the values of the enums.
constexpr std::string_view kRepresentationNames[] = {
    "Ascii", "Ebcdic", "Packed Decimal", "Numeric", "Binary", "ASCII EXPANDED HEX", "HEX IN ASCII",
};
// Each operator text carries its own spaces and tabs so that it separates the field from the value
// on the comparison line.
constexpr std::string_view kOperatorSymbols[] = {
    " \t=\t ",  " \t<>\t ",         " \t>\t ",           " \t>=\t ",         " \t<\t ",
    " \t<=\t ", " \tBegins With\t ", " \tField Exists\t ", " \tBinary AND\t ", " \tMatch\t ",
};
constexpr std::string_view kTestBit = " \tTest Bit\t ";

// Gives the name for a stored value, or kUnknownKeyword for any value past the end of the table;
// for example, a field type of 11 with the eleven-entry type table gives kUnknownKeyword.
template <std::size_t N>
std::string_view NameOf(const std::string_view (&table)[N], std::uint16_t value) {
  return value < N ? table[value] : kUnknownKeyword;
}

std::string_view TrueFalse(bool on) { return on ? "True" : "False"; }

// `pattern` with each "%s" replaced by the next of `names`.
std::string Fill(std::string_view pattern, std::initializer_list<std::string_view> names) {
  // Walks the pattern once. A "%s" with no name left is dropped, and names beyond the last "%s"
  // are ignored; for example, Fill("A %s B %s", {"x"}) gives "A x B ".
  std::string out;
  out.reserve(pattern.size() + 32);
  auto next = names.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's') {
      if (next != names.end()) out.append(*next++);
      ++i;
      continue;
    }
    out += pattern[i];
  }
  return out;
}

// ---- Who uses what ---------------------------------------------------------
// Built once per report by walking every definition in name order, so each
// list comes out in ascending order; a user that names a definition twice is
// listed once.

using Users = std::map<std::string, std::vector<std::string>, std::less<>>;

// Holds one map per kind of reference. Each map is keyed by the name of the used definition, and
// each value holds the names of the definitions that use it.
struct CrossIndex {
  Users conditionsByField, templatesByField, groupsByField;
  Users fieldsByTemplate, messagesByTemplate, tokensByTemplate;
  Users templatesByCondition, conditionsByCondition, messagesByCondition;
  Users messagesByGroup, fieldsByTable, messagesByReply;
};

// Empty names are never indexed. Only the last user in the list is compared, which is enough to
// drop duplicates because BuildIndex handles all of one user's references together; a template
// that names field F in two entries is added once.
void AddUser(Users& users, std::string_view used, const std::string& user) {
  if (used.empty()) return;
  auto it = users.find(used);
  if (it == users.end()) it = users.emplace(std::string(used), std::vector<std::string>{}).first;
  if (it->second.empty() || it->second.back() != user) it->second.push_back(user);
}

// Only template-type fields count as users of a template, while the description table of every
// field is indexed. A template entry counts for its field only when it is a field entry, but its
// condition is recorded for every kind of entry. Comparison and test-bit condition entries use
// fields, while nested-condition entries keep the used condition's name in fieldName. Tokens are
// indexed under their key.
CrossIndex BuildIndex(const CTarvoDoc& doc) {
  CrossIndex x;
  for (const auto& [name, f] : doc.Fields()) {
    if (f.type == FieldType::TEMPLATEFIELD) AddUser(x.fieldsByTemplate, f.templateName, name);
    AddUser(x.fieldsByTable, f.descriptionTable, name);
  }
  for (const auto& [name, t] : doc.Templates()) {
    for (const auto& e : t.entries()) {
      if (e->kind() == TemplateEntryKind::Field)
        AddUser(x.templatesByField, static_cast<const TemplateFieldEntry&>(*e).fieldName, name);
      AddUser(x.templatesByCondition, e->condition, name);
    }
  }
  for (const auto& [name, c] : doc.Conditions()) {
    for (const auto& e : c.entries) {
      if (e.kind == ConditionKind::COND_FLD_COMP || e.kind == ConditionKind::COND_TESTBIT)
        AddUser(x.conditionsByField, e.fieldName, name);
      if (e.kind == ConditionKind::COND_COND) AddUser(x.conditionsByCondition, e.fieldName, name);
    }
  }
  for (const auto& [name, g] : doc.FieldGroups())
    for (const auto& e : g.entries) AddUser(x.groupsByField, e.fieldName, name);
  for (const auto& [name, m] : doc.Messages()) {
    AddUser(x.messagesByTemplate, m.templateName, name);
    AddUser(x.messagesByCondition, m.condition, name);
    AddUser(x.messagesByReply, m.reply, name);
    for (const auto& g : m.incomingFieldGroups) AddUser(x.messagesByGroup, g, name);
    for (const auto& g : m.outgoingFieldGroups) AddUser(x.messagesByGroup, g, name);
  }
  for (const auto& [key, t] : doc.Tokens()) AddUser(x.tokensByTemplate, t.templateName, key);
  return x;
}

// Returns a reference to a shared empty list when nothing uses the name, so callers can hold a
// reference in either case without copying.
const std::vector<std::string>& UsersOf(const Users& users, std::string_view name) {
  static const std::vector<std::string> kNone;
  auto it = users.find(name);
  return it == users.end() ? kNone : it->second;
}

// ---- The report ------------------------------------------------------------

class Reporter {
 public:
  // The index is built once here, from the document as it stands, and the Reporter only reads it
  // afterwards.
  explicit Reporter(const CTarvoDoc& doc) : doc_(doc), index_(BuildIndex(doc)) {}

  void Section(ReportKind kind, std::string_view name);
  void AllSections();
  void Summary();
  // Copies the trace's records into the report and moves the report out. Call it once, after the
  // sections and any summary.
  DocumentReport Take() {
    report_.records = trace_.records();
    return std::move(report_);
  }

 private:
  void FieldSection(const FieldDef& f);
  void TemplateSection(const Template& t);
  void ConditionSection(const Condition& c);
  void FieldGroupSection(const FieldGroup& g);
  void DescriptionTableSection(const DescriptionTable& d);
  void MessageSection(const MessageDef& m);
  void TokenSection(const std::string& key, const TokenDef& t);

  // A line of a literal text with one name in place of its "%s".
  void NamedLine(std::string_view pattern, std::string_view name) {
    // A pattern without "%s" becomes free text. Otherwise the text before the first "%s", the name
    // and the text after it go out as a heading line; for example, "Fields Using Template %s" with
    // T gives "Fields Using Template ", T and "".
    const auto at = pattern.find("%s");
    if (at == std::string_view::npos) {
      Text(pattern);
      return;
    }
    trace_.AddLine(TracePattern::ReportHeading, {pattern.substr(0, at), name, pattern.substr(at + 2)});
  }
  void Label(std::string_view label, std::string_view value) {
    trace_.AddLine(TracePattern::ReportLabelValue, {label, value});
  }
  void Text(std::string_view text) { trace_.AddLine(TracePattern::FreeText, {text}); }
  // Warning and Error write the prefixed message to the trace at the current level and keep the
  // bare text for Summary and the caller.
  void Warning(std::string text) {
    trace_.AddLine(TracePattern::ErrorText, {std::string(kWarningLine) + text});
    report_.warnings.push_back(std::move(text));
  }
  void Error(std::string text) {
    trace_.AddLine(TracePattern::ErrorText, {std::string(kErrorLine) + text});
    report_.errors.push_back(std::move(text));
  }
  // The heading of a cross-reference and its users one level deeper; gives
  // how many users it found.
  std::size_t XRef(std::string_view heading, std::string_view name, const Users& users) {
    // The heading is always written, and users go one level deeper only when there are any. For
    // example, a field used by no condition gets just "Conditions Using Field F", and the call
    // returns 0.
    const auto& found = UsersOf(users, name);
    NamedLine(heading, name);
    if (found.empty()) return 0;
    trace_.OpenLevel();
    for (const auto& user : found) trace_.AddLine(TracePattern::ErrorText, {user});
    trace_.CloseLevel();
    return found.size();
  }

  const CTarvoDoc& doc_;
  CrossIndex index_;
  EngineTrace trace_;
  DocumentReport report_;
};

// Writes the field's properties, then checks its description table (a warning), its associated
// length field and its template (errors), and finally lists its users. Only templates count
// towards use, so a field referenced only by conditions or field groups still gets the not-used
// warning.
void Reporter::FieldSection(const FieldDef& f) {
  const std::string& F = f.name;
  trace_.AddLine(TracePattern::ReportHeading, {"\nField ", F, " Information "});
  trace_.OpenLevel();
  Label("Field Name :\t", F);
  const auto type = static_cast<std::uint16_t>(f.type);
  Label("Field Type :\t", NameOf(kFieldTypeNames, type));
  // Template fields take their shape from their template, so representation and length are not
  // shown for them.
  if (f.type != FieldType::TEMPLATEFIELD) {
    Label("Field Representation :\t", NameOf(kRepresentationNames, static_cast<std::uint16_t>(f.representation)));
    Label("Field Length :\t", std::to_string(f.length));
  }
  trace_.AddLine(TracePattern::ReportTwoValues,
                 {"Flags\tVariable Length : ", TrueFalse(f.variableLength), " \tNumeric : ", TrueFalse(f.numeric)});
  if (!f.lengthField.empty()) Label("Associated Length Field : ", f.lengthField);
  // The value line depends on the type: date and time fields show their format keyword, counters
  // show their range, and constant, bitmap and length fields show their default value. Other types
  // show no value line.
  switch (f.type) {
    case FieldType::DATE:
      Label("Field Value :\t", KeywordOf(kDateFormatKeywords, static_cast<std::uint16_t>(f.dateFormat)));
      break;
    case FieldType::TIME:
      Label("Field Value :\t", KeywordOf(kTimeFormatKeywords, static_cast<std::uint16_t>(f.timeFormat)));
      break;
    case FieldType::COUNTER:
      trace_.AddLine(TracePattern::ReportTwoValues, {"Counter Range From :\t", f.counterMin, " To :\t", f.counterMax});
      break;
    case FieldType::CONSTANT:
    case FieldType::PRIBITMAP:
    case FieldType::SECBITMAP:
    case FieldType::TRIBITMAP:
    case FieldType::VARBITMAP:
    case FieldType::FIELDLEN: Label("Field Value :\t", f.defaultValue); break;
    default: break;
  }
  Label("Field Describtion Table :\t", f.descriptionTable);

  if (!f.descriptionTable.empty() && doc_.FindDescriptionTable(f.descriptionTable) == nullptr)
    Warning(Fill(kFieldTableMissing, {F, f.descriptionTable}));
  // A missing length field gives one error. An existing one can give two, when it is neither
  // numeric nor of the field-length type.
  if (!f.lengthField.empty()) {
    const FieldDef* length = doc_.FindField(f.lengthField);
    if (length == nullptr) {
      Error(Fill(kLengthFieldMissing, {F, f.lengthField}));
    } else {
      if (!length->numeric) Error(Fill(kLengthFieldNotNumeric, {F, f.lengthField}));
      if (length->type != FieldType::FIELDLEN) Error(Fill(kLengthFieldNotLength, {F, f.lengthField}));
    }
  }
  // A template field whose template is gone cannot be built or decoded.
  if (f.type == FieldType::TEMPLATEFIELD && doc_.FindTemplate(f.templateName) == nullptr)
    Error(Fill(kFieldTemplateMissing, {F, f.templateName}));

  XRef(kConditionsUsingField, F, index_.conditionsByField);
  const std::size_t templates = XRef(kTemplatesUsingField, F, index_.templatesByField);
  XRef(kGroupsUsingField, F, index_.groupsByField);
  if (templates == 0) Warning(Fill(kFieldNotUsed, {F}));
  trace_.CloseLevel();
}

// Lists each entry with its bit, text, occurrence, condition and optional flag, checking every
// name the entry uses. It then lists the fields, messages and tokens that use the template, and
// their total decides the not-used warning.
void Reporter::TemplateSection(const Template& t) {
  const std::string& T = t.name;
  trace_.AddLine(TracePattern::ReportHeading, {"\nTemplate ", T, " Information "});
  trace_.OpenLevel();
  NamedLine("Entries For Template %s ", T);
  trace_.OpenLevel();
  for (const auto& e : t.entries()) {
    char bit[16];
    // Right-aligns the bit number in three places, so 7 becomes "  7 ".
    std::snprintf(bit, sizeof bit, "%3d ", static_cast<int>(e->bitNumber));
    // When the occurrence count comes from a field, that field's name is shown instead of the
    // fixed count.
    const std::string occurs = e->occursField.empty() ? std::to_string(e->occurs) : e->occursField;
    trace_.AddLine(TracePattern::ReportTemplateEntry,
                   {bit, e->DisplayText(), occurs, e->condition, TrueFalse(e->optional)});
    // An entry naming a missing field or condition stops every build and
    // decode of the template, so it is an error like the other sections'.
    if (e->kind() == TemplateEntryKind::Field) {
      const auto& field = static_cast<const TemplateFieldEntry&>(*e).fieldName;
      if (doc_.FindField(field) == nullptr) Error(Fill(kTemplateFieldMissing, {T, field}));
    }
    // The occurrence field is resolved like the entry's own field and reported with the same
    // message.
    if (!e->occursField.empty() && doc_.FindField(e->occursField) == nullptr)
      Error(Fill(kTemplateFieldMissing, {T, e->occursField}));
    if (!e->condition.empty() && doc_.FindCondition(e->condition) == nullptr)
      Error(Fill(kTemplateConditionMissing, {T, e->condition}));
  }
  trace_.CloseLevel();

  // The fields that embed the template are listed as "Template T For Field F".
  const auto& fields = UsersOf(index_.fieldsByTemplate, T);
  NamedLine(kFieldsUsingTemplate, T);
  if (!fields.empty()) {
    trace_.OpenLevel();
    for (const auto& f : fields) trace_.AddLine(TracePattern::ReportTemplateForField, {T, f});
    trace_.CloseLevel();
  }
  // Fields, messages and tokens are counted together, so any one user keeps the template from the
  // not-used warning.
  std::size_t users = fields.size();
  users += XRef(kMessagesUsingTemplate, T, index_.messagesByTemplate);
  users += XRef(kTokensUsingTemplate, T, index_.tokensByTemplate);
  if (users == 0) Warning(Fill(kTemplateNotUsed, {T}));
  trace_.CloseLevel();
}

// Prints the condition's entries as an indented expression, checks each referenced field and
// nested condition, then lists the templates, conditions and messages that use it.
void Reporter::ConditionSection(const Condition& c) {
  const std::string& C = c.name;
  trace_.AddLine(TracePattern::ReportHeading, {"\nCondition ", C, " Information "});
  trace_.OpenLevel();
  Label("Condition Name :\t", C);
  // Entries are indented one tab per open bracket; an unbalanced closing
  // bracket never takes the indentation below the section's.
  std::size_t depth = 0;
  for (const auto& e : c.entries) {
    // A closing bracket lowers the depth before it is printed, and an opening one raises it after.
    // Both brackets of a pair therefore share a depth: "[", "A", "]" print at 0, 1 and 0 tabs.
    if (e.kind == ConditionKind::COND_RIGHT_BR && depth > 0) --depth;
    const std::string tabs(depth, '\t');
    switch (e.kind) {
      case ConditionKind::COND_FLD_COMP: {
        const auto op = static_cast<std::uint16_t>(e.op);
        // A field-exists test has no operand, so its value column is left empty.
        const bool hasValue = e.op != ConditionOperator::OPER_FIELD_EXISTS;
        trace_.AddLine(TracePattern::ReportComparison,
                       {tabs + e.fieldName, NameOf(kOperatorSymbols, op), hasValue ? e.value : std::string()});
        break;
      }
      case ConditionKind::COND_TESTBIT:
        trace_.AddLine(TracePattern::ReportComparison, {tabs + e.fieldName, kTestBit, e.value});
        break;
      // A nested-condition entry holds the other condition's name in fieldName.
      case ConditionKind::COND_COND: Label(tabs, e.fieldName); break;
      case ConditionKind::COND_AND: Text(tabs + "AND"); break;
      case ConditionKind::COND_OR: Text(tabs + "OR"); break;
      case ConditionKind::COND_NOT: Text(tabs + "NOT"); break;
      case ConditionKind::COND_LEFT_BR: Text(tabs + "["); break;
      case ConditionKind::COND_RIGHT_BR: Text(tabs + "]"); break;
    }
    if (e.kind == ConditionKind::COND_LEFT_BR) ++depth;

    // Comparison and test-bit entries need an existing field, and test-bit entries also need it to
    // be a bitmap field. Nested-condition entries need an existing condition, while operators and
    // brackets need nothing.
    if (e.kind == ConditionKind::COND_FLD_COMP || e.kind == ConditionKind::COND_TESTBIT) {
      const FieldDef* field = doc_.FindField(e.fieldName);
      if (field == nullptr)
        Error(Fill(kConditionFieldMissing, {C, e.fieldName}));
      else if (e.kind == ConditionKind::COND_TESTBIT && !IsBitmapType(field->type))
        Error(Fill(kConditionNotBitmap, {C, e.fieldName}));
    } else if (e.kind == ConditionKind::COND_COND && doc_.FindCondition(e.fieldName) == nullptr) {
      Error(Fill(kConditionConditionMissing, {C, e.fieldName}));
    }
  }
  std::size_t users = XRef(kTemplatesUsingCondition, C, index_.templatesByCondition);
  users += XRef(kConditionsUsingCondition, C, index_.conditionsByCondition);
  users += XRef(kMessagesUsingCondition, C, index_.messagesByCondition);
  if (users == 0) Warning(Fill(kConditionNotUsed, {C}));
  trace_.CloseLevel();
}

// Shows the group's settings and each entry in words, and reports an error for entries whose field
// is not defined. It warns when no message names the group as either incoming or outgoing.
void Reporter::FieldGroupSection(const FieldGroup& g) {
  const std::string& G = g.name;
  trace_.AddLine(TracePattern::ReportHeading, {"\nField Group ", G, " Information "});
  trace_.OpenLevel();
  Label("Category :\t", g.category);
  Label("Online Field group :\t", TrueFalse(g.online));
  Text("Field Group Entries");
  trace_.OpenLevel();
  for (const auto& e : g.entries) {
    const std::string& f = e.fieldName;
    const std::string& v = e.value;
    using A = FieldGroupAction;
    switch (e.action) {
      case A::CAPTUREANDREPLACE: Label("Capture And Replace Field ", f); break;
      case A::REPLACE: trace_.AddLine(TracePattern::ReportTwoValues, {"Replace Field ", f, " with Value of ", v}); break;
      case A::REPLACEWITHDEFAULT:
        trace_.AddLine(TracePattern::ReportHeading, {"Replace Field ", f, " with Default Value"});
        break;
      case A::INCLUDEFIELD: Label("Include Field ", f); break;
      case A::EXCLUDEFIELD: Label("Exclude Field ", f); break;
      case A::CAPTUREREPLACEBIT:
        trace_.AddLine(TracePattern::ReportTwoValues, {"Capture And Replace Bit ", v, " In Field", f});
        break;
      case A::TURNBITON: trace_.AddLine(TracePattern::ReportTwoValues, {"Enable Bit ", v, " In Field ", f}); break;
      case A::TURNBITOFF: trace_.AddLine(TracePattern::ReportTwoValues, {"Disable Bit ", v, " In Field ", f}); break;
      case A::SAVETOVAR: trace_.AddLine(TracePattern::ReportTwoValues, {"Save Field ", f, " Using Variable ", v}); break;
      case A::RESTOREFROMVAR:
        trace_.AddLine(TracePattern::ReportTwoValues, {"Restore Field ", f, " Using Variable ", v});
        break;
      // Actions with no wording of their own here, such as tokens and capture-all, use the
      // session's display text.
      default: Label("", EntryDisplayText(e)); break;
    }
    // Token and capture-all entries may leave the field empty.
    const bool mayBeEmpty = e.action == A::ADDTOKEN || e.action == A::REMOVETOKEN || e.action == A::CAPTUREREPLACEALLFIELDS;
    // Any other action, and these three whenever they do name a field, must name a defined field.
    if (!(mayBeEmpty && f.empty()) && doc_.FindField(f) == nullptr) Error(Fill(kGroupFieldMissing, {G, f}));
  }
  trace_.CloseLevel();
  if (XRef(kMessagesUsingGroup, G, index_.messagesByGroup) == 0) Warning(Fill(kGroupNotUsed, {G}));
  trace_.CloseLevel();
}

// Lists each key with its text, then the fields that use the table; when there are none, the
// not-used warning follows.
void Reporter::DescriptionTableSection(const DescriptionTable& d) {
  const std::string& D = d.name;
  trace_.AddLine(TracePattern::ReportHeading, {"\nDescription Table ", D, " Information "});
  trace_.OpenLevel();
  Text("Description Table entries ");
  trace_.OpenLevel();
  for (const auto& [key, text] : d.entries) trace_.AddLine(TracePattern::ReportComparison, {key, "\t", text});
  trace_.CloseLevel();
  if (XRef(kFieldsUsingTable, D, index_.fieldsByTable) == 0) Warning(Fill(kTableNotUsed, {D}));
  trace_.CloseLevel();
}

// Both group headings are written even when their list is empty. The message's template,
// condition, reply and groups are checked, and other messages that name it as their reply are
// listed, but an unused message gets no warning.
void Reporter::MessageSection(const MessageDef& m) {
  const std::string& M = m.name;
  trace_.AddLine(TracePattern::ReportHeading, {"\nMessage ", M, " Information "});
  trace_.OpenLevel();
  Label("Message Name :\t", M);
  Label("Message Template :\t", m.templateName);
  Label("Message Condition :\t", m.condition);
  Label("Message Reply :\t", m.reply);
  for (const auto* groups : {&m.incomingFieldGroups, &m.outgoingFieldGroups}) {
    Text(groups == &m.incomingFieldGroups ? "Incoming Field Groups:\t" : "Outgoing Field Groups:\t");
    if (groups->empty()) continue;
    trace_.OpenLevel();
    for (const auto& g : *groups) trace_.AddLine(TracePattern::ErrorText, {g});
    trace_.CloseLevel();
  }
  if (!m.templateName.empty() && doc_.FindTemplate(m.templateName) == nullptr)
    Error(Fill(kMessageTemplateMissing, {M, m.templateName}));
  if (!m.condition.empty() && doc_.FindCondition(m.condition) == nullptr)
    Error(Fill(kMessageConditionMissing, {M, m.condition}));
  if (!m.reply.empty() && doc_.FindMessage(m.reply) == nullptr) Error(Fill(kMessageReplyMissing, {M, m.reply}));
  // Empty group names are skipped rather than reported.
  for (const auto* groups : {&m.incomingFieldGroups, &m.outgoingFieldGroups})
    for (const auto& g : *groups)
      if (!g.empty() && doc_.FindFieldGroup(g) == nullptr) Error(Fill(kMessageGroupMissing, {M, g}));
  XRef(kMessagesUsingMessage, M, index_.messagesByReply);
  trace_.CloseLevel();
}

// Tokens are shown under their key. Only the template is checked, and no users are looked up.
void Reporter::TokenSection(const std::string& key, const TokenDef& t) {
  trace_.AddLine(TracePattern::ReportHeading, {"\nToken ", key, " Information "});
  trace_.OpenLevel();
  Label("Token Buffer :\t", t.tokenBuffer);
  Label("Token ID :\t", t.id);
  Label("Token Name :\t", t.name);
  Label("Token Template :\t", t.templateName);
  if (!t.templateName.empty() && doc_.FindTemplate(t.templateName) == nullptr)
    Error(Fill(kTokenTemplateMissing, {key, t.templateName}));
  trace_.CloseLevel();
}

// kUnableToFind is indexed by the kind's value, so its order must stay Field, Template, Condition,
// Field Group, Description Table, Message, Token, as in ReportKind.
void Reporter::Section(ReportKind kind, std::string_view name) {
  const auto missing = [&] { NamedLine(kUnableToFind[static_cast<std::size_t>(kind)], name); };
  switch (kind) {
    case ReportKind::Field:
      if (const auto* f = doc_.FindField(name)) return FieldSection(*f);
      return missing();
    case ReportKind::Template:
      if (const auto* t = doc_.FindTemplate(name)) return TemplateSection(*t);
      return missing();
    case ReportKind::Condition:
      if (const auto* c = doc_.FindCondition(name)) return ConditionSection(*c);
      return missing();
    case ReportKind::FieldGroup:
      if (const auto* g = doc_.FindFieldGroup(name)) return FieldGroupSection(*g);
      return missing();
    case ReportKind::DescriptionTable:
      if (const auto* d = doc_.FindDescriptionTable(name)) return DescriptionTableSection(*d);
      return missing();
    case ReportKind::Message:
      if (const auto* m = doc_.FindMessage(name)) return MessageSection(*m);
      return missing();
    case ReportKind::Token:
      // Tokens are looked up and titled by their key.
      if (const auto* t = doc_.FindToken(name)) return TokenSection(std::string(name), *t);
      return missing();
  }
}

// Sections go out by kind in this fixed order and, within each kind, in the order the document's
// collections yield them.
void Reporter::AllSections() {
  for (const auto& [name, f] : doc_.Fields()) FieldSection(f);
  for (const auto& [name, t] : doc_.Templates()) TemplateSection(t);
  for (const auto& [name, c] : doc_.Conditions()) ConditionSection(c);
  for (const auto& [name, g] : doc_.FieldGroups()) FieldGroupSection(g);
  for (const auto& [name, d] : doc_.DescriptionTables()) DescriptionTableSection(d);
  for (const auto& [name, m] : doc_.Messages()) MessageSection(m);
  for (const auto& [key, t] : doc_.Tokens()) TokenSection(key, t);
}

// Replays the warnings and errors gathered by the sections, without their prefixes, followed by
// the two counts. With no sections run, both lists are empty and both totals are 0.
void Reporter::Summary() {
  Text("\n Warning List: ");
  if (!report_.warnings.empty()) {
    trace_.OpenLevel();
    for (const auto& w : report_.warnings) trace_.AddLine(TracePattern::ErrorText, {w});
    trace_.CloseLevel();
  }
  Text("\n Error List: ");
  if (!report_.errors.empty()) {
    trace_.OpenLevel();
    for (const auto& e : report_.errors) trace_.AddLine(TracePattern::ErrorText, {e});
    trace_.CloseLevel();
  }
  Label("\n Total Number of Warnings : ", std::to_string(report_.warnings.size()));
  Label(" Total Number of Errors   : ", std::to_string(report_.errors.size()));
}

}  // namespace

// Writes every section and then the summary, all from one index.
DocumentReport ValidateDocument(const CTarvoDoc& doc) {
  Reporter r(doc);
  r.AllSections();
  r.Summary();
  return r.Take();
}

// Writes a single section without the summary, so its warnings and errors appear only inline and
// in the report's lists.
DocumentReport ReportOne(const CTarvoDoc& doc, ReportKind kind, std::string_view name) {
  Reporter r(doc);
  r.Section(kind, name);
  return r.Take();
}

// Uses only the records; warnings and errors appear there as the lines the sections and the
// summary wrote.
std::string ReportText(const DocumentReport& report) { return RenderTrace(report.records).text; }

}  // namespace tarvo
