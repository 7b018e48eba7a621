// The one walk over a template that building and decoding share: finding the
// template, the guard against templates that embed themselves, the checks of
// bit numbers, occurs counts and field definitions, the trace levels, and
// the field instance every entry places (PlaceEntry). A build and a decode
// only supply what differs: where values come from (definitions, field
// groups, a reference message) or where bytes come from (the data, within
// its limit), and which entries take part.
//
// A Direction provides:
//   struct Span;   what the caller hands a level (decoding: offset and limit)
//   struct Level;  the state of one template level (decoding: offset, pending
//                  delimiter)
//   static constexpr std::string_view kMissingTemplate;   its error text
//   void TraceTemplate(MessageInstance&, std::string_view name);
//   Level Begin(MessageInstance&, const TemplatePlan&, Span);
//   bool TakesPart(const MessageInstance&, const EntryPlan&);
//   std::size_t OccursLimit(const Level&);
//   void BadOccursCount(MessageInstance&, const EntryPlan&);
//   bool Field(TemplateWalker&, MessageInstance&, const EntryPlan&, int j, Level&);
//   bool Delimiter(TemplateWalker&, MessageInstance&, const TemplatePlan&,
//                  std::size_t k, int j, Level&);
//   bool End(MessageInstance&, Level&, bool ok);
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "engine/engine_plan.h"
#include "engine/message_instance.h"
#include "utils/text.h"

namespace tarvo {

// Deepest nesting of embedded templates walked.
inline constexpr int kMaxTemplateDepth = 32;
// Upper bound on repetition counts read from values while building.
inline constexpr std::size_t kMaxBuildOccurs = 9999;

// A decimal count in a value text: blanks around it are allowed; nullopt for
// anything else (empty, signs, letters) or a number above `max`.
[[nodiscard]] std::optional<std::size_t> ReadDecimalCount(std::string_view text, std::size_t max);

// The field instance that entry `e` places as its repetition `j`: a field
// from its definition or a delimiter with its display text as name, its text
// as value and its bytes; either way with the entry's bit number, condition,
// occurs field and optional flag. Not yet added to `m`.
[[nodiscard]] FieldPtr PlaceEntry(MessageInstance& m, const EntryPlan& e, int j);

// Reports and refuses a field entry whose definition is missing or whose
// type is not one of the eleven.
[[nodiscard]] bool CheckFieldEntry(MessageInstance& m, const EntryPlan& e);

template <typename Direction>
class TemplateWalker {
 public:
  explicit TemplateWalker(Direction& direction) : d_(direction) {}

  // Walks `t` (the plan's template of that name, null when it is missing)
  // into the level `m`. False on failure, after reporting why when it is an
  // error rather than data that does not match.
  bool Walk(MessageInstance& m, const TemplatePlan* t, std::string_view templateName,
            typename Direction::Span span) {
    if (!t) {
      m.ReportError(FormatPattern(Direction::kMissingTemplate, templateName));
      return false;
    }
    for (int i = 0; i < depth_; ++i) {
      if (stack_[static_cast<std::size_t>(i)] != t) continue;
      m.ReportError(FormatPattern("Error: Template %s embeds itself", templateName));
      return false;
    }
    // Token buffers walk their tokens' templates with walkers of their own:
    // the depth of the message bounds those too.
    if (depth_ >= kMaxTemplateDepth || m.depth() >= 2 * kMaxTemplateDepth) {
      m.ReportError(FormatPattern("Error: Template %s embeds itself", templateName));
      return false;
    }
    stack_[static_cast<std::size_t>(depth_++)] = t;
    const bool tracing = m.tracing();
    if (tracing) {
      d_.TraceTemplate(m, templateName);
      m.trace().OpenLevel();
    }
    typename Direction::Level level = d_.Begin(m, *t, span);
    m.ReserveFields(t->entries.size());
    bool ok = true;
    const auto& entries = t->entries;
    for (std::size_t k = 0; k < entries.size() && ok; ++k) {
      const EntryPlan& e = entries[k];
      if (e.bitNumber > kMaxBitNumber) {
        m.ReportError("Error: Invalid Bit Number " + std::to_string(e.bitNumber) + " in Template " +
                      std::string(templateName));
        ok = false;
        break;
      }
      if (!d_.TakesPart(m, e)) continue;
      std::size_t count = e.occurs;
      if (!e.occursField.empty()) {
        const FieldInstance* c = m.FindFieldInstance(e.occursField);
        const auto n = c ? ReadDecimalCount(c->value, d_.OccursLimit(level)) : std::nullopt;
        if (!n) {
          d_.BadOccursCount(m, e);
          ok = false;
          break;
        }
        count = *n;
      }
      const bool field = e.kind == TemplateEntryKind::Field;
      for (std::size_t j = 0; j < count && ok; ++j) {
        if (field) ok = CheckFieldEntry(m, e) && d_.Field(*this, m, e, static_cast<int>(j), level);
        else ok = d_.Delimiter(*this, m, *t, k, static_cast<int>(j), level);
      }
    }
    ok = d_.End(m, level, ok);
    if (tracing) m.trace().CloseLevel();
    --depth_;
    return ok;
  }

 private:
  Direction& d_;
  std::array<const TemplatePlan*, kMaxTemplateDepth> stack_{};
  int depth_ = 0;
};

}  // namespace tarvo
