/*
 * Keeps the document's definitions in name-ordered maps and routes every edit through one path.
 * Setters and the macro-generated Add, Update and Delete call Changed, which raises the revision,
 * marks the document modified and calls the listener. Adding or deleting a field also calls
 * FieldKeysChanged, so that FindField's lazy hash index is rebuilt. Loading resets the document,
 * refuses the predecessor format, lets the friend XML reader fill the maps directly and then
 * invalidates the index itself. Saving writes the XML text through an atomic file write and clears
 * the modified flag only when that write succeeds.
 */
#include "document/tarvo_doc.h"

#include <utility>

#include "document/document_xml.h"
#include "document/file_io.h"
#include "document/legacy_archive.h"

namespace tarvo {
namespace {

// The pointer is to the map's node and stays valid until that key is erased or the map is cleared.
template <typename T>
const T* FindIn(const NamedMap<T>& map, std::string_view key) {
  auto it = map.find(key);
  return it == map.end() ? nullptr : &it->second;
}

// try_emplace leaves an existing entry untouched, so adding a name that is already there fails
// without overwriting it.
template <typename T>
bool AddTo(NamedMap<T>& map, std::string key, T value) {
  return map.try_emplace(std::move(key), std::move(value)).second;
}

// Assignment keeps the node where it is, so FindField's index needs no rebuild after an update.
template <typename T>
bool UpdateIn(NamedMap<T>& map, std::string_view key, T value) {
  auto it = map.find(key);
  if (it == map.end()) return false;
  it->second = std::move(value);
  return true;
}

template <typename T>
bool DeleteFrom(NamedMap<T>& map, std::string_view key) {
  auto it = map.find(key);
  if (it == map.end()) return false;
  map.erase(it);
  return true;
}

}  // namespace

CTarvoDoc::CTarvoDoc() : versionText_(kCurrentVersionText) {}

CTarvoDoc::~CTarvoDoc() = default;

// The change listener and derived data are kept. FieldKeysChanged raises the revision, so derived
// data made before the reset no longer matches it. Changed is not called, so the listener is not
// told.
void CTarvoDoc::Reset() {
  versionText_ = std::string(kCurrentVersionText);
  ppdName_.clear();
  destSymProcess_.clear();
  simulateStation_ = false;
  options_ = {};
  comms_ = {};
  fields_.clear();
  templates_.clear();
  fieldGroups_.clear();
  conditions_.clear();
  messages_.clear();
  descriptionTables_.clear();
  tokens_.clear();
  tokenBufferFieldName_.clear();
  pathName_.clear();
  modified_ = false;
  FieldKeysChanged();
}

void CTarvoDoc::Changed() {
  ++revision_;
  modified_ = true;
  if (changeListener_) changeListener_();
}

void CTarvoDoc::SetVersionText(std::string text) {
  versionText_ = std::move(text);
  Changed();
}
void CTarvoDoc::SetPpdName(std::string name) {
  ppdName_ = std::move(name);
  Changed();
}
void CTarvoDoc::SetDestSymProcess(std::string name) {
  destSymProcess_ = std::move(name);
  Changed();
}
void CTarvoDoc::SetSimulateStation(bool on) {
  simulateStation_ = on;
  Changed();
}
void CTarvoDoc::SetOptions(const DocumentOptions& options) {
  options_ = options;
  Changed();
}
void CTarvoDoc::SetComms(const CommsSettings& comms) {
  comms_ = comms;
  Changed();
}

// Fields are walked in name order and every TOKENBUFFER match overwrites the name, so the last one
// wins; with none, nothing is assigned.
void CTarvoDoc::RefreshTokenBufferFieldName() {
  for (const auto& [name, def] : fields_) {
    if (def.type == FieldType::TOKENBUFFER) tokenBufferFieldName_ = name;
  }
}

// The collections differ only in their element type and key; a successful
// change always goes through Changed().
#define TARVO_DOC_CHANGES(Kind, Type, member, keyExpr, keysChanged)     \
  bool CTarvoDoc::Add##Kind(Type value) {                                 \
    std::string key = keyExpr;                                            \
    if (!AddTo(member, std::move(key), std::move(value))) return false;   \
    keysChanged;                                                          \
    Changed();                                                            \
    return true;                                                          \
  }                                                                       \
  bool CTarvoDoc::Update##Kind(Type value) {                              \
    std::string key = keyExpr;                                            \
    if (!UpdateIn(member, key, std::move(value))) return false;           \
    Changed();                                                            \
    return true;                                                          \
  }                                                                       \
  bool CTarvoDoc::Delete##Kind(std::string_view name) {                   \
    if (!DeleteFrom(member, name)) return false;                          \
    keysChanged;                                                          \
    Changed();                                                            \
    return true;                                                          \
  }

#define TARVO_DOC_FIND(Kind, Type, member)                          \
  const Type* CTarvoDoc::Find##Kind(std::string_view name) const {  \
    return FindIn(member, name);                                    \
  }
#define TARVO_DOC_COLLECTION(Kind, Type, member, keyExpr) \
  TARVO_DOC_FIND(Kind, Type, member)                      \
  TARVO_DOC_CHANGES(Kind, Type, member, keyExpr, (void)0)

// Fields get only the change functions, because FindField is written by hand below. Their add and
// delete invalidate the index; update does not, since the key and node stay the same.
TARVO_DOC_CHANGES(Field, FieldDef, fields_, value.name, FieldKeysChanged())
TARVO_DOC_COLLECTION(Template, Template, templates_, value.name)
TARVO_DOC_COLLECTION(FieldGroup, FieldGroup, fieldGroups_, value.name)
TARVO_DOC_COLLECTION(Condition, Condition, conditions_, value.name)
TARVO_DOC_COLLECTION(Message, MessageDef, messages_, value.name)
TARVO_DOC_COLLECTION(DescriptionTable, DescriptionTable, descriptionTables_, value.name)
TARVO_DOC_COLLECTION(Token, TokenDef, tokens_, value.Key())

#undef TARVO_DOC_COLLECTION
#undef TARVO_DOC_FIND
#undef TARVO_DOC_CHANGES

const FieldDef* CTarvoDoc::FindField(std::string_view name) const {
  // The index's string_view keys point at the map's own keys, which live as long as their nodes.
  if (fieldIndexRevision_ != fieldsRevision_) {
    fieldIndex_.clear();
    fieldIndex_.reserve(fields_.size());
    for (const auto& [key, def] : fields_) fieldIndex_.emplace(key, &def);
    fieldIndexRevision_ = fieldsRevision_;
  }
  if (auto it = fieldIndex_.find(name); it != fieldIndex_.end()) return it->second;
  // A miss is checked against the map itself, so that a field the reader
  // inserted behind the index's back is still found (and indexed next time).
  const FieldDef* def = FindIn(fields_, name);
  // fieldsRevision_ starts at 1 and only grows, so 0 never equals it and the next call rebuilds
  // the index.
  if (def) fieldIndexRevision_ = 0;
  return def;
}

const TokenDef* CTarvoDoc::FindToken(std::string_view tokenBuffer, std::string_view id) const {
  return FindIn(tokens_, TokenDef::Key(tokenBuffer, id));
}

// Editing the stored value in place keeps the node, and with it the field index, valid; no
// revision is raised.
bool CTarvoDoc::StoreCounterValue(std::string_view name, std::string value) {
  auto it = fields_.find(name);
  if (it == fields_.end()) return false;
  it->second.defaultValue = std::move(value);
  return true;
}

Status CTarvoDoc::LoadFromBytes(std::string_view bytes, Notifier& notifier) {
  // The path is moved aside because Reset clears it, then put back.
  std::filesystem::path path = std::move(pathName_);
  Reset();
  pathName_ = std::move(path);
  // Predecessor-format documents are recognised by their leading version
  // string and refused; they are never handed to the XML parser.
  if (IsLegacyDocument(bytes)) return Status::Fail(DocError::BadFormat, std::string(kLegacyFormatText));
  // The reader, a friend, inserts into the maps without going through Add*, so none of its inserts
  // raise the revision or the field index's counter.
  Status result = ReadDocumentXml(bytes, *this, notifier);
  // The reader fills the maps directly.
  FieldKeysChanged();
  // Cleared even when reading failed; the listener is told only on success.
  modified_ = false;
  if (result && changeListener_) changeListener_();
  return result;
}

Status CTarvoDoc::Load(const std::filesystem::path& path, Notifier& notifier) {
  Result<std::string> bytes = ReadWholeFile(path);
  // A read failure returns before the reset, so the document is left untouched; only failures
  // inside LoadFromBytes come after the reset.
  if (!bytes) return Status::Fail(DocError::OpenFailed, bytes.text());
  Status result = LoadFromBytes(*bytes, notifier);
  // On failure the document has been reset yet keeps its earlier path name.
  if (result) pathName_ = path;
  return result;
}

std::string CTarvoDoc::SaveToString() const { return WriteDocumentXml(*this); }

Status CTarvoDoc::Save(const std::filesystem::path& path) {
  // On failure neither the path name nor the modified flag changes, and the listener is not
  // called.
  if (Status written = WriteFileAtomically(path, SaveToString()); !written)
    return Status::Fail(DocError::WriteFailed, written.text());
  pathName_ = path;
  modified_ = false;
  if (changeListener_) changeListener_();
  return Status::Ok();
}

}  // namespace tarvo
