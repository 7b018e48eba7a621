// The document's definitions compiled for the engine: every template with
// its entries resolved (field definitions, embedded templates, default values
// already encoded where they never change), the message definitions and the
// order in which recognition tries templates. A build or a decode walks the
// plan and looks nothing up by name.
//
// A plan is made once per revision of the document and kept with it; it
// holds its own copies of the definitions, so a message that keeps the plan
// it was made with (for the texts its field instances view) never points
// into the document. Counter values are state, not definitions: they are
// read from the document when a counter is placed.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/condition.h"
#include "model/document_options.h"
#include "model/field_def.h"
#include "model/message_def.h"
#include "model/template.h"
#include "engine/message_instance.h"

namespace tarvo {

class CTarvoDoc;
struct TemplatePlan;

// One template entry, resolved.
struct EntryPlan {
  TemplateEntryKind kind = TemplateEntryKind::Field;
  std::uint16_t bitNumber = 0;
  std::uint16_t occurs = 1;
  std::string occursField;
  std::string condition;
  bool optional = false;

  // Field entries: the name as the entry gives it, and what it resolves to.
  std::string fieldName;
  const FieldDef* def = nullptr;  // the plan's copy or a pseudo-field; null when missing
  bool pseudo = false;
  const TemplatePlan* embedded = nullptr;  // TEMPLATEFIELD: its template; null when missing
  // The default value encodes to the same bytes every time (not a counter,
  // not a date or time taken from the clock).
  bool staticValue = false;
  std::string defaultBytes;
  std::string defaultValue;

  // Delimiter entries.
  std::string text;
  std::string bytes;
  std::string displayText;

  // What every field instance it places starts from (name, definition,
  // the entry's bit number, condition, occurs field and optional flag).
  FieldShape shape;
};

struct TemplatePlan {
  std::string name;
  std::vector<EntryPlan> entries;
  bool hasDelimiters = false;
};

// Templates in the order recognition tries them, each with the message
// definitions that use it, in name order.
struct RecognitionGroup {
  std::string_view templateName;
  const TemplatePlan* tmpl = nullptr;  // null when the template is missing
  std::vector<const MessageDef*> messages;
};

class DocumentPlan {
 public:
  explicit DocumentPlan(const CTarvoDoc& document);
  DocumentPlan(const DocumentPlan&) = delete;
  DocumentPlan& operator=(const DocumentPlan&) = delete;

  // The plan for the document as it is now: made when the document changed
  // since the last one, else the one kept with it.
  [[nodiscard]] static std::shared_ptr<const DocumentPlan> For(const CTarvoDoc& document);

  [[nodiscard]] std::uint64_t revision() const noexcept { return revision_; }
  [[nodiscard]] const DocumentOptions& options() const noexcept { return options_; }
  // The document's title (its file name), for the trace.
  [[nodiscard]] const std::string& title() const noexcept { return title_; }

  [[nodiscard]] const TemplatePlan* FindTemplate(std::string_view name) const;
  // Document fields only (exact name); pseudo-fields are the caller's.
  [[nodiscard]] const FieldDef* FindField(std::string_view name) const;
  [[nodiscard]] const MessageDef* FindMessage(std::string_view name) const;
  [[nodiscard]] const Condition* FindCondition(std::string_view name) const;
  [[nodiscard]] const std::vector<RecognitionGroup>& recognition() const noexcept { return recognition_; }

  // The largest number of entries any template has (a first guess at the
  // size of a message).
  [[nodiscard]] std::size_t largestTemplate() const noexcept { return largestTemplate_; }

 private:
  void CompileTemplate(const Template& source, TemplatePlan& out);

  std::uint64_t revision_ = 0;
  DocumentOptions options_;
  std::string title_;
  std::map<std::string, FieldDef, std::less<>> fields_;
  std::unordered_map<std::string_view, const FieldDef*> fieldIndex_;
  std::map<std::string, TemplatePlan, std::less<>> templates_;
  std::map<std::string, MessageDef, std::less<>> messages_;
  std::map<std::string, Condition, std::less<>> conditions_;
  std::vector<RecognitionGroup> recognition_;
  std::size_t largestTemplate_ = 0;
};

}  // namespace tarvo
