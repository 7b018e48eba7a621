// The simulation document: owns every definition a tester makes (fields,
// templates, field groups, conditions, message definitions, description
// tables, token definitions), the document's options and communication
// settings, and reads and writes them as one XML file.
//
// Editors never change a stored definition in place: they hand the document a
// copy to add (fails when the name exists), update (fails when it is absent) or
// delete by name (fails when absent). The engine copies what it needs and
// keeps no pointer beyond one call.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/comms_settings.h"
#include "model/document_options.h"
#include "model/field_def.h"
#include "model/template.h"
#include "model/condition.h"
#include "model/description_table.h"
#include "model/field_group.h"
#include "model/message_def.h"
#include "model/token_def.h"
#include "utils/result.h"

namespace tarvo {

class Notifier;

// Keys compare exactly (case and blanks count); the map's order also makes
// saves reproducible.
template <typename T>
using NamedMap = std::map<std::string, T, std::less<>>;

// The version text of documents this program writes.
inline constexpr std::string_view kCurrentVersionText = "Tarvo  Version  3.11";

// What kind of failure a file operation had: the code of its Status
// (`status.CodeAs<DocError>()`, None on success).
enum class DocError {
  None = 0,
  OpenFailed,   // the file could not be opened or read
  BadFormat,    // not a document we read (bad XML, wrong root, predecessor format)
  WriteFailed,  // the document could not be written; the target is untouched
};

// Failure texts of the file operations.
inline constexpr std::string_view kXmlParserErrorText = "XML Parser Error, load failed";
inline constexpr std::string_view kBadFormatText = "Unexpected file format.";
inline constexpr std::string_view kLegacyFormatText =
    "Unexpected file format. Documents of the predecessor binary format are not read.";

class CTarvoDoc {
 public:
  CTarvoDoc();
  CTarvoDoc(const CTarvoDoc&) = delete;
  CTarvoDoc& operator=(const CTarvoDoc&) = delete;
  ~CTarvoDoc();

  // ---- Document values -------------------------------------------------
  // Each setter marks the document modified and tells the change listener.
  [[nodiscard]] const std::string& VersionText() const noexcept { return versionText_; }
  void SetVersionText(std::string text);
  [[nodiscard]] const std::string& PpdName() const noexcept { return ppdName_; }
  void SetPpdName(std::string name);
  [[nodiscard]] const std::string& DestSymProcess() const noexcept { return destSymProcess_; }
  void SetDestSymProcess(std::string name);
  [[nodiscard]] bool SimulateStation() const noexcept { return simulateStation_; }
  void SetSimulateStation(bool on);
  [[nodiscard]] const DocumentOptions& Options() const noexcept { return options_; }
  void SetOptions(const DocumentOptions& options);
  [[nodiscard]] const CommsSettings& Comms() const noexcept { return comms_; }
  void SetComms(const CommsSettings& comms);

  // The TOKENBUFFER field found when the fields were loaded (the last one in
  // name order); empty when there is none.
  [[nodiscard]] const std::string& TokenBufferFieldName() const noexcept {
    return tokenBufferFieldName_;
  }
  // Looks for the TOKENBUFFER field again (done after each Fields and
  // Templates section of a load); keeps the old name when there is none.
  void RefreshTokenBufferFieldName();

  [[nodiscard]] const std::filesystem::path& PathName() const noexcept { return pathName_; }
  void SetPathName(std::filesystem::path path) { pathName_ = std::move(path); }
  [[nodiscard]] bool IsModified() const noexcept { return modified_; }
  void SetModified(bool modified) noexcept { modified_ = modified; }

  // Grows on every change of the document's definitions: add, update,
  // delete, setters, load and reset. Whoever keeps something derived from the
  // definitions between calls compares it to decide whether that is still
  // current. Advancing a counter changes a value, not a definition, and does
  // not count.
  [[nodiscard]] std::uint64_t Revision() const noexcept { return revision_; }

  // Data derived from the definitions that a lower layer cannot name (the
  // message engine's compiled plan), kept with the document together with
  // the revision it was made at.
  struct DerivedData {
    std::uint64_t revision = 0;
    std::shared_ptr<const void> data;
  };
  [[nodiscard]] DerivedData& Derived() const noexcept { return derived_; }

  // Called after every successful change (add, update, delete, setters) so
  // that the document's views refresh.
  void SetChangeListener(std::function<void()> listener) { changeListener_ = std::move(listener); }

  // ---- Collections -----------------------------------------------------
  // Find* returns the stored definition or nullptr; Add* fails when the key
  // exists, Update* and Delete* fail when it is absent. A successful change
  // marks the document modified.
  [[nodiscard]] const FieldDef* FindField(std::string_view name) const;
  bool AddField(FieldDef def);
  bool UpdateField(FieldDef def);
  bool DeleteField(std::string_view name);
  [[nodiscard]] const NamedMap<FieldDef>& Fields() const noexcept { return fields_; }
  // A counter's advanced value goes back into the document without marking
  // it modified; false when the field is absent.
  bool StoreCounterValue(std::string_view name, std::string value);

  [[nodiscard]] const Template* FindTemplate(std::string_view name) const;
  bool AddTemplate(Template tmpl);
  bool UpdateTemplate(Template tmpl);
  bool DeleteTemplate(std::string_view name);
  [[nodiscard]] const NamedMap<Template>& Templates() const noexcept { return templates_; }

  [[nodiscard]] const FieldGroup* FindFieldGroup(std::string_view name) const;
  bool AddFieldGroup(FieldGroup group);
  bool UpdateFieldGroup(FieldGroup group);
  bool DeleteFieldGroup(std::string_view name);
  [[nodiscard]] const NamedMap<FieldGroup>& FieldGroups() const noexcept { return fieldGroups_; }

  [[nodiscard]] const Condition* FindCondition(std::string_view name) const;
  bool AddCondition(Condition condition);
  bool UpdateCondition(Condition condition);
  bool DeleteCondition(std::string_view name);
  [[nodiscard]] const NamedMap<Condition>& Conditions() const noexcept { return conditions_; }

  [[nodiscard]] const MessageDef* FindMessage(std::string_view name) const;
  bool AddMessage(MessageDef message);
  bool UpdateMessage(MessageDef message);
  bool DeleteMessage(std::string_view name);
  [[nodiscard]] const NamedMap<MessageDef>& Messages() const noexcept { return messages_; }

  [[nodiscard]] const DescriptionTable* FindDescriptionTable(std::string_view name) const;
  bool AddDescriptionTable(DescriptionTable table);
  bool UpdateDescriptionTable(DescriptionTable table);
  bool DeleteDescriptionTable(std::string_view name);
  [[nodiscard]] const NamedMap<DescriptionTable>& DescriptionTables() const noexcept {
    return descriptionTables_;
  }

  // Tokens are keyed "BUFFER ID" (TokenDef::Key).
  [[nodiscard]] const TokenDef* FindToken(std::string_view key) const;
  [[nodiscard]] const TokenDef* FindToken(std::string_view tokenBuffer, std::string_view id) const;
  bool AddToken(TokenDef token);
  bool UpdateToken(TokenDef token);
  bool DeleteToken(std::string_view key);
  [[nodiscard]] const NamedMap<TokenDef>& Tokens() const noexcept { return tokens_; }

  // ---- File ------------------------------------------------------------
  // Loads the file into this document, which is first reset to a new one.
  // Messages for the user (bad keywords, unknown settings, parse errors) go
  // to `notifier`. On success the path name is set and the document is not
  // modified. A failure carries its DocError as the code.
  [[nodiscard]] Status Load(const std::filesystem::path& path, Notifier& notifier);
  // The same for the file's bytes; the path name is left as it is.
  [[nodiscard]] Status LoadFromBytes(std::string_view bytes, Notifier& notifier);

  // The whole document as XML text (no declaration, no byte-order mark).
  [[nodiscard]] std::string SaveToString() const;
  // Writes the document to a temporary file beside `path`, flushes it to disk
  // and renames it over `path`, so that a failure never leaves a half-written
  // document. On success the path name is set and the document is not
  // modified; a failure is DocError::WriteFailed.
  [[nodiscard]] Status Save(const std::filesystem::path& path);

  // Back to the state of a new document (the change listener stays).
  void Reset();

 private:
  friend class DocumentXmlReader;

  void Changed();
  // Field lookups go through a hash index over the map's nodes (the engine
  // asks several times per field of every message); it is rebuilt lazily
  // when fieldsRevision_ shows that keys were added or removed. Node
  // addresses of a std::map stay put until the node is erased, and updates
  // assign in place, so only insertions and erasures invalidate it.
  void FieldKeysChanged() noexcept {
    ++revision_;
    ++fieldsRevision_;
  }

  std::string versionText_;
  std::string ppdName_;
  std::string destSymProcess_;
  bool simulateStation_ = false;
  DocumentOptions options_;
  CommsSettings comms_;
  NamedMap<FieldDef> fields_;
  NamedMap<Template> templates_;
  NamedMap<FieldGroup> fieldGroups_;
  NamedMap<Condition> conditions_;
  NamedMap<MessageDef> messages_;
  NamedMap<DescriptionTable> descriptionTables_;
  NamedMap<TokenDef> tokens_;
  std::string tokenBufferFieldName_;
  std::filesystem::path pathName_;
  bool modified_ = false;
  std::function<void()> changeListener_;
  std::uint64_t revision_ = 1;
  std::uint64_t fieldsRevision_ = 1;
  mutable std::uint64_t fieldIndexRevision_ = 0;
  mutable std::unordered_map<std::string_view, const FieldDef*> fieldIndex_;
  mutable DerivedData derived_;
};

}  // namespace tarvo
