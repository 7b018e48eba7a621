// Copying definitions of one kind from one document to another: what can be
// listed for each kind, when copying may start, and the copy itself. Each
// definition is copied by itself; what it refers to (its template, fields,
// conditions, field groups) is not copied with it, so a tester copies the
// dependencies as kinds of their own.
//
// ComponentCopy is the copy dialog's state without a screen: the open
// documents, the chosen source, destination, kind, list and selection, and
// the rule that enables "Copy". `tarvo-cli doc copy` uses the free functions.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo {

class CTarvoDoc;

// The kinds, in the order of the dialog's radio buttons.
enum class CopyKind {
  DescriptionTables,
  Fields,
  FieldGroups,
  FieldGroupCategory,
  Templates,
  Conditions,
  Messages,
  Tokens,
};

// The dialog's texts.
inline constexpr std::string_view kCopyDialogTitle = "Component Copy Dialog";
inline constexpr std::string_view kCopySourceLabel = "Source Document";
inline constexpr std::string_view kCopyDestinationLabel = "Destination Document";
inline constexpr std::string_view kCopyKindGroupLabel = "Copy What ? ";
inline constexpr std::string_view kCopyOverwriteLabel = "Overwrite Components";
inline constexpr std::string_view kCopyButtonLabel = "Copy";
inline constexpr std::string_view kCopyCancelLabel = "Cancel";
// Shown for a definition that exists in the destination while overwrite is
// off; %s is its name.
inline constexpr std::string_view kCopyClashFormat = " Error Copying %s\n Use Overwrite Check Box ";

struct CopyKindLabel {
  CopyKind kind;
  std::string_view label;
};
// Each kind's radio button label, in dialog order.
inline constexpr std::array<CopyKindLabel, 8> kCopyKindLabels = {{
    {CopyKind::DescriptionTables, "Description Tables"},
    {CopyKind::Fields, "Fields"},
    {CopyKind::FieldGroups, "Field Groups"},
    {CopyKind::FieldGroupCategory, "Field Group Category"},
    {CopyKind::Templates, "Templates"},
    {CopyKind::Conditions, "Conditions"},
    {CopyKind::Messages, "Messages"},
    {CopyKind::Tokens, "Tokens"},
}};

[[nodiscard]] std::string_view CopyKindText(CopyKind kind) noexcept;
// The kind whose label is exactly `label`; nullopt for any other text.
[[nodiscard]] std::optional<CopyKind> CopyKindFromText(std::string_view label) noexcept;

// The clash text with `name` in place of %s.
[[nodiscard]] std::string CopyClashText(std::string_view name);

// The lines the list shows for `kind`, in the order the source enumerates
// them: the names of the collection; the keys of the tokens ("BUFFER ID");
// for a field group category, each category that is not empty, once, in the
// order first met.
[[nodiscard]] std::vector<std::string> ListComponents(const CTarvoDoc& source, CopyKind kind);

// What a copy did, name by name, in the order of the lines copied.
struct CopyReport {
  std::vector<std::string> copied;   // added to the destination
  std::vector<std::string> clashes;  // existed in the destination, overwrite off: not copied
  std::vector<std::string> missing;  // no longer in the source: skipped
};

// Copies the definitions named by `lines` (list lines of `kind`, in the
// order given) from `source` to `destination`. A line of a field group
// category copies every field group of the source whose category equals it
// exactly. With `overwrite`, a definition of the same name in the
// destination is replaced; without it, such a definition is left alone and
// its name is a clash. A line the source no longer has is skipped and the
// destination keeps what it had. Nothing is copied when source and
// destination are the same document. The source is never changed.
CopyReport CopyComponents(const CTarvoDoc& source, CTarvoDoc& destination, CopyKind kind,
                          std::span<const std::string> lines, bool overwrite);

// The copy dialog's rules. The documents are the workbench's open ones; the
// workbench keeps them open for as long as the dialog lives (it is modal).
class ComponentCopy {
 public:
  struct OpenDocument {
    std::string title;
    CTarvoDoc* doc;  // not owned
  };

  explicit ComponentCopy(std::vector<OpenDocument> documents);

  // What both combo boxes list, in the workbench's order.
  [[nodiscard]] std::vector<std::string> DocumentTitles() const;

  // Choosing a source enables the kinds; the list stays as it is until a kind
  // is chosen. An index out of range chooses nothing.
  void ChooseSource(std::size_t index);
  void ChooseDestination(std::size_t index);
  [[nodiscard]] std::optional<std::size_t> Source() const noexcept { return source_; }
  [[nodiscard]] std::optional<std::size_t> Destination() const noexcept { return destination_; }
  [[nodiscard]] bool KindsEnabled() const noexcept { return source_.has_value(); }

  // Refills the list from the source; the selection is cleared. Ignored
  // while no source is chosen.
  void ChooseKind(CopyKind kind);
  [[nodiscard]] std::optional<CopyKind> Kind() const noexcept { return kind_; }
  [[nodiscard]] const std::vector<std::string>& Lines() const noexcept { return lines_; }

  // Selects or deselects the list line `index` (out of range: ignored).
  void Select(std::size_t index, bool selected);
  [[nodiscard]] bool IsSelected(std::size_t index) const noexcept;

  void SetOverwrite(bool on) noexcept { overwrite_ = on; }
  [[nodiscard]] bool Overwrite() const noexcept { return overwrite_; }

  // "Copy" is enabled when a source and a different destination are chosen
  // and at least one line of a non-empty list is selected.
  [[nodiscard]] bool CopyEnabled() const noexcept;

  // Copies the selected lines in list order. The texts to show the user, one
  // message box each, are the report's clashes through CopyClashText. Does
  // nothing while "Copy" is disabled.
  CopyReport Copy();

 private:
  std::vector<OpenDocument> documents_;
  std::optional<std::size_t> source_;
  std::optional<std::size_t> destination_;
  std::optional<CopyKind> kind_;
  std::vector<std::string> lines_;
  std::vector<bool> selected_;
  bool overwrite_ = false;
};

}  // namespace tarvo
