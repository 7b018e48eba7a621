/*
 * Exposes one script-side session object whose numbered members are dispatched through a static
 * table; each handler reads its arguments, acts on the session core and answers a Boolean, with
 * the reason for a False kept in lastError_. Invoke first lets a load station give its fixed
 * answers, then runs the table entry, adding the time of outermost calls to memberTime_.
 * MessageOf, FieldOf and TokenBufferOf resolve a tag and a field name step by step, recording a
 * reason through Failed at the first miss, and changes to a message are followed by RowChanged so
 * its log line is refreshed. Broadcasts leave through the hub in setup_ and come back through
 * OnBroadcast as script events until Detach cuts the object from its host.
 */
#include "scripting/tarvo_comm.h"

#include <algorithm>

#include "comms/session_core.h"
#include "document/tarvo_doc.h"
#include "engine/message_instance.h"
#include "model/host_header.h"
#include "rules/description.h"
#include "rules/token_buffer.h"
#include "scripting/broadcast_params.h"
#include "scripting/byte_array.h"
#include "utils/hex.h"
#include "utils/text.h"

namespace tarvo::scripting {

using vbs::Arity;
using vbs::Call;
using vbs::kNoAssignment;
using vbs::kNoRead;
using vbs::Variant;

namespace {

// Three 64-bit bitmaps: bit b lives in bitmap (b - 1) / 64, so bit 1 is in bitmap 0, bit 65 in
// bitmap 1 and bit 192 in bitmap 2.
constexpr int kMaxBit = 192;

// Builds a one-dimensional script array of strings in the order given.
Variant TextArray(const std::vector<std::string>& texts) {
  std::vector<Variant> elems;
  elems.reserve(texts.size());
  for (const std::string& t : texts) elems.push_back(Variant::String(t));
  return Variant::FromArray(vbs::ArrayData::Make1D(std::move(elems)));
}

// An Empty value gives an empty list and any other non-array value a one-element list; every array
// element is converted, and conversion errors collect in err, which the caller checks once after
// the call.
std::vector<std::string> TextsOf(const Variant& v, vbs::ScriptError& err) {
  std::vector<std::string> out;
  if (!v.IsArray() || !v.Arr()) {
    if (!v.IsEmpty()) out.push_back(vbs::ToString(v, err));
    return out;
  }
  for (const Variant& e : v.Arr()->data) out.push_back(vbs::ToString(e, err));
  return out;
}

// Present field instances of a message and its embedded ones, depth first.
void CollectFields(const MessageInstance& m, std::vector<const FieldInstance*>& out) {
  // Skips entries that are not plain fields and fields that are absent; an embedded message's
  // fields follow their container field directly.
  for (const FieldPtr& f : m.fields()) {
    if (f->kind != FieldInstanceKind::Field || !f->IsPresent()) continue;
    out.push_back(f.get());
    if (f->embedded) CollectFields(*f->embedded, out);
  }
}

}  // namespace

// Keeps each text once, most recent first: pushing "A" onto ["B", "A"] gives ["A", "B"]; an empty
// text is ignored and answers false.
bool PushExecuteHistory(std::vector<std::string>& history, const std::string& text) {
  if (text.empty()) return false;
  std::erase(history, text);
  history.insert(history.begin(), text);
  return true;
}

// The execute list is shared through a pointer and made non-null here so the ExecuteList member
// can dereference it; registering with the broadcaster is what makes OnBroadcast arrive.
TarvoComm::TarvoComm(ScriptedSession& session, ScriptEventSink& sink, ScriptUi& ui, CommScriptSetup setup)
    : session_(&session), sink_(&sink), ui_(&ui), setup_(std::move(setup)) {
  // With a shared list from setup, several objects read and replace the same texts.
  if (!setup_.executeList) setup_.executeList = std::make_shared<std::vector<std::string>>();
  // A load station object starts with its slot as station number, which StationAnswer then
  // reports.
  if (setup_.loadStation) stationNumber_ = setup_.loadStation->slot;
  if (setup_.broadcaster) setup_.broadcaster->Register(this);
}

// Drops the broadcaster registration of this object when it is destroyed.
TarvoComm::~TarvoComm() {
  if (setup_.broadcaster) setup_.broadcaster->Unregister(this);
}

// After this, OnBroadcast fires nothing (sink_ is null) and every UI member goes to the headless
// UI, whose dialogs answer as cancelled.
void TarvoComm::Detach() noexcept {
  sink_ = nullptr;
  ui_ = &HeadlessScriptUi();
  if (setup_.broadcaster) setup_.broadcaster->Unregister(this);
}

// Event arguments are, in order, the source, the destination and the parameters converted back to
// a script value.
void TarvoComm::OnBroadcast(const BroadcastEvent& event) {
  if (!sink_) return;
  Variant args[] = {Variant::String(event.source), Variant::String(event.dest), FromBroadcastParams(event.params)};
  sink_->FireScriptEvent("TarvoComm", "OnBroadcast", args);
}

// Without a broadcaster the call does nothing; parameters that do not convert are reported through
// BroadcastDone at once, as a refused send would be.
void TarvoComm::Broadcast(std::string_view dest, const Variant& params) {
  if (!setup_.broadcaster) return;
  Result<QDBusVariant> copy = ToBroadcastParams(params);
  if (!copy) {
    BroadcastDone(copy.status());
    return;
  }
  // The hub answers after the script has gone on: the answer may find the
  // object stopped, but the session's log still takes the line.
  setup_.broadcaster->Send(serviceName_, dest, *copy,
                           [self = vbs::Ref<TarvoComm>(this)](const Result<int>& added) {
                             self->BroadcastDone(added.status());
                           });
}

// Logs only the first refusal of a run: a successful send clears the flag, so the next refusal is
// logged again; when LogLine cannot write, the flag stays false and the next refusal tries once
// more.
void TarvoComm::BroadcastDone(const Status& sent) {
  if (sent) {
    broadcastRefusalLogged_ = false;
    return;
  }
  if (broadcastRefusalLogged_) return;
  broadcastRefusalLogged_ = LogLine(std::string(CommScriptTexts::kBroadcastNotSent) + sent.text());
}

// A load station's log callback takes precedence and counts as written even when no callback is
// set; false only when there is neither a station nor a session.
bool TarvoComm::LogLine(std::string_view text) {
  if (setup_.loadStation) {
    if (setup_.loadStation->log) setup_.loadStation->log(text);
    return true;
  }
  if (!session_) return false;
  session_->core().LogText(text);
  return true;
}

namespace {

// What a load station's object answers in place of a member: False, the
// empty value, or (read) its slot; an assignment is ignored.
enum class StationReply : std::uint8_t { False, Empty, Slot };
// A member name and the fixed answer a load station gives for it.
struct StationMember {
  std::string_view name;
  StationReply reply;
};
// Example: reading StationNumber on a load station answers its slot, assigning it answers Empty
// and changes nothing; AuditStart answers False without running.
constexpr StationMember kStationMembers[] = {
    {"AuditStart", StationReply::False},     {"AuditEnd", StationReply::False},
    {"AuditGetName", StationReply::False},   {"DisplayMsg", StationReply::False},
    {"UnQueueMsg", StationReply::False},     {"SimulateStation", StationReply::False},
    {"SetWindowTitle", StationReply::Empty}, {"GetMsgNames", StationReply::Empty},
    {"SetFocus", StationReply::Empty},       {"ExecuteList", StationReply::Empty},
    {"ServerSymName", StationReply::Empty},  {"StationNumber", StationReply::Slot},
};

}  // namespace

// Answers only for a load station and only for the members listed above; a false return lets
// Invoke run the table entry.
bool TarvoComm::StationAnswer(int id, vbs::InvokeKind kind, Variant& result) const {
  if (!setup_.loadStation) return false;
  // Built once from member names to table ids, shared by every object, since the table itself is
  // static.
  static const std::vector<std::pair<int, StationReply>> byId = [] {
    std::vector<std::pair<int, StationReply>> ids;
    for (const StationMember& m : kStationMembers) ids.emplace_back(Table().Find(m.name), m.reply);
    return ids;
  }();
  const auto it = std::find_if(byId.begin(), byId.end(), [id](const auto& e) { return e.first == id; });
  if (it == byId.end()) return false;
  // Let and Set are both assignments; they get Empty instead of a value.
  const bool assigning = kind == vbs::InvokeKind::PropertyLet || kind == vbs::InvokeKind::PropertySet;
  switch (it->second) {
    case StationReply::False: result = assigning ? Variant() : Variant::Bool(false); break;
    case StationReply::Empty: result = Variant(); break;
    case StationReply::Slot: result = assigning ? Variant() : Variant::Long(stationNumber_); break;
  }
  return true;
}

// Members answered by a load station skip both the depth count and the timing.
bool TarvoComm::Invoke(int id, vbs::InvokeKind kind, std::span<Variant> args, Variant& result, vbs::ScriptError& err) {
  // Only the outermost member call counts: a handler run from inside one
  // (an event while sending) is inside its time already.
  if (StationAnswer(id, kind, result)) return true;
  // Example: SendMsg fires an event whose handler calls Log; Log runs at depth 1 and is not timed,
  // so only the duration of SendMsg is added once.
  if (memberDepth_++ > 0) {
    const bool ok = Table().Invoke(*this, id, kind, args, result, err);
    --memberDepth_;
    return ok;
  }
  // A steady clock, so changes to the wall clock do not distort memberTime_.
  const auto start = std::chrono::steady_clock::now();
  const bool ok = Table().Invoke(*this, id, kind, args, result, err);
  memberTime_ += std::chrono::steady_clock::now() - start;
  --memberDepth_;
  return ok;
}

// Returns false so a handler can answer False and keep the reason in one expression:
// Variant::Bool(self.Failed(text)).
bool TarvoComm::Failed(std::string_view text) {
  lastError_ = std::string(text);
  return false;
}

// Null both when the object has no session and when the tag names no message; either way the
// reason is the invalid-tag text.
MessageInstance* TarvoComm::MessageOf(std::int32_t tag) {
  MessageInstance* m = session_ ? session_->core().Message(tag) : nullptr;
  if (!m) Failed(CommScriptTexts::kInvalidTag);
  return m;
}

// The message is handed back as soon as it is found, even when the field then is not.
FieldInstance* TarvoComm::FieldOf(std::int32_t tag, std::string_view name, MessageInstance** message) {
  MessageInstance* m = MessageOf(tag);
  if (!m) return nullptr;
  if (message) *message = m;
  FieldInstance* f = m->FindFieldInstance(name);
  if (!f) Failed(kFieldNotFound);
  return f;
}

// A field of any other type, or one without an embedded message, fails with kNotATokenBuffer.
FieldInstance* TarvoComm::TokenBufferOf(std::int32_t tag, std::string_view name, MessageInstance** message) {
  FieldInstance* f = FieldOf(tag, name, message);
  if (!f) return nullptr;
  if (f->type != FieldType::TOKENBUFFER || !f->embedded) {
    Failed(kNotATokenBuffer);
    return nullptr;
  }
  return f;
}

// The log row is refreshed even when recomputing fails, so the line shows the message as it now
// stands.
bool TarvoComm::Rebuilt(std::int32_t tag, MessageInstance& message) {
  const Status settled = message.Recompute();
  if (session_) session_->core().log().RowChanged(tag);
  return settled ? true : Failed(settled.text());
}

// Lines kept as they came answer their stored bytes; other message lines have their bytes rebuilt
// from the message instance.
std::optional<std::string> TarvoComm::RawDataOf(std::int32_t tag) {
  const LogEntry* e = session_ ? session_->core().log().Find(tag) : nullptr;
  if (!e || !e->IsMessage()) {
    Failed(CommScriptTexts::kInvalidTag);
    return std::nullopt;
  }
  // What was kept as it came: an unknown, imported or decoded line.
  if (e->unknown || e->direction == LogDirection::Imported || e->direction == LogDirection::Decoded) return e->raw;
  const MessageInstance* m = MessageOf(tag);
  if (!m) return std::nullopt;
  return m->Bytes();
}

// Shared by IncludeField and ExcludeField; a conversion error ends the call before any lookup, and
// a missing message or field answers False.
bool TarvoComm::ForceInclusion(Call& c, bool include) {
  const std::int32_t tag = c.Long(0, -1);
  const std::string name = c.Str(1);
  if (c.err) return false;
  MessageInstance* m = nullptr;
  if (!FieldOf(tag, name, &m)) return c.Return(Variant::Bool(false));
  if (Status done = m->ForceInclusion(name, include); !done) return c.Return(Variant::Bool(Failed(done.text())));
  if (session_) session_->core().log().RowChanged(tag);
  return c.Return(Variant::Bool(true));
}

// Example: "WinTarvo 5.2" and build "B7" give "WinTarvo 5.2 B7 ", and the loop strips each prefix
// to leave "5.2 B7 " with its trailing space.
std::string TarvoComm::VersionText() const {
  // "%s %s " of the version and build texts, without the old product prefix.
  std::string text = std::string(kCurrentVersionText) + " " + setup_.buildText + " ";
  static constexpr std::string_view kOldPrefix = "WinTarvo ";
  for (std::size_t at; (at = text.find(kOldPrefix)) != std::string::npos;) text.erase(at, kOldPrefix.size());
  return text;
}

// Shared by SendMsg and BuildMsg: the name is upper-cased and a negative tag becomes -1; not being
// connected or a refused send answers False, never a script error.
bool TarvoComm::SendOrBuild(Call& c, bool buildOnly) {
  const std::string name = ToUpperAscii(c.Str(0));
  const std::int32_t from = c.Long(1, -1);
  if (c.err) return false;
  c.result = Variant::Bool(false);
  if (!session_ || !session_->core().connected()) {
    Failed(SessionTexts::kNotConnected);
    return true;
  }
  SendRequest request;
  request.messageName = name;
  // Example: a from-tag of -7 is sent as -1, the same as leaving it out.
  request.usingTag = from < 0 ? -1 : from;
  request.buildOnly = buildOnly;
  const QPointer<ScriptedSession> session = session_;
  Result<int> tag = session->Send(request);
  if (!tag) {
    Failed(tag.text());
    // When the call has a third argument it receives -1 on failure and the new tag on success.
    if (c.args.size() > 2) c.args[2] = Variant::Long(-1);
    return true;
  }
  if (c.args.size() > 2) c.args[2] = Variant::Long(tag.value());
  c.result = Variant::Bool(true);
  return true;
}

// Built once on first use; each entry gives its id, name, the arity to read or call it and the
// arity to assign it, then its handler.
const vbs::DispatchTable<TarvoComm>& TarvoComm::Table() {
  using T = TarvoComm;
  // A property of the session's switches: read, or assign a Boolean.
#define TARVO_OPTION(id, name, member)                                            \
  {id, name, Arity(0), Arity(1), [](T& self, Call& c) {                           \
     if (!self.session_) return c.Return(Variant::Bool(false));                  \
     SessionOptions& o = self.session_->core().options();                        \
     if (!c.assigning()) return c.Return(Variant::Bool(o.member));               \
     const bool on = c.Bool(0, false);                                           \
     if (!c.err) o.member = on;                                                  \
     return !c.err;                                                              \
   }}
  // Handlers return false only when an argument fails to convert (c.err); every other failure
  // answers False with a reason in lastError_.
  static const vbs::DispatchTable<T> table{
      TARVO_OPTION(1, "ConnectToXPNET", connectToXpnet),
      {2, "PPDName", Arity(0), Arity(1),
       [](T& self, Call& c) {
         // Without a session, reading and assigning both answer an empty text.
         if (!self.session_) return c.Return(Variant::String(""));
         if (!c.assigning()) return c.Return(Variant::String(self.session_->core().nameField()));
         std::string name = c.Str(0);
         if (!c.err) self.session_->core().SetNameField(std::move(name));
         return !c.err;
       }},
      {3, "QMsg", Arity(0), Arity(1),
       [](T& self, Call& c) {
         if (!self.session_) return c.Return(Variant::Bool(false));
         // Assigning goes through SetQueueMessages instead of writing the option directly as the
         // TARVO_OPTION members do.
         if (!c.assigning()) return c.Return(Variant::Bool(self.session_->core().options().queueMessages));
         const bool on = c.Bool(0, false);
         if (!c.err) self.session_->core().SetQueueMessages(on);
         return !c.err;
       }},
      {4, "Connected", Arity(0), kNoAssignment,
       [](T& self, Call& c) { return c.Return(Variant::Bool(self.session_ && self.session_->core().connected())); }},
      {5, "DestSymName", Arity(0), Arity(1),
       [](T& self, Call& c) {
         if (!self.session_) return c.Return(Variant::String(""));
         if (!c.assigning()) return c.Return(Variant::String(self.session_->core().destination()));
         std::string name = c.Str(0);
         if (!c.err) self.session_->core().SetDestination(std::move(name));
         return !c.err;
       }},
      TARVO_OPTION(6, "SimulateStation", simulateStation),
      {7, "ExecuteList", Arity(0), Arity(1),
       [](T& self, Call& c) {
         // Assigning replaces the whole shared list: an array gives its elements as texts, a
         // single value a one-element list, Empty an empty list.
         if (!c.assigning()) return c.Return(TextArray(*self.setup_.executeList));
         std::vector<std::string> list = TextsOf(c.value(), c.err);
         if (!c.err) *self.setup_.executeList = std::move(list);
         return !c.err;
       }},
      {8, "LocalPort", Arity(0), Arity(1),
       [](T& self, Call& c) {
         // The port is kept on the object even without a session, so a later read answers what was
         // assigned.
         if (!c.assigning()) return c.Return(Variant::Long(self.localPort_));
         const std::int32_t port = c.Long(0, 0);
         if (c.err) return false;
         self.localPort_ = port;
         // The session takes the port as a 16-bit number.
         if (self.session_) self.session_->core().SetLocalPort(static_cast<std::uint16_t>(port));
         return true;
       }},
      {9, "StationNumber", Arity(0), Arity(1),
       [](T& self, Call& c) {
         // Runs only without a load station, since StationAnswer answers this member for one.
         if (!c.assigning()) return c.Return(Variant::Long(self.stationNumber_));
         self.stationNumber_ = c.Long(0, 0);
         return !c.err;
       }},
      {10, "MyServiceName", Arity(0), Arity(1),
       [](T& self, Call& c) {
         // Kept upper-cased; it is the sender name Broadcast passes to the hub.
         if (!c.assigning()) return c.Return(Variant::String(self.serviceName_));
         std::string name = ToUpperAscii(c.Str(0));
         if (!c.err) self.serviceName_ = std::move(name);
         return !c.err;
       }},
      {11, "ServerAddress", Arity(0), Arity(1),
       [](T& self, Call& c) {
         // Each assignment hands the session both the address and the current port.
         if (!c.assigning()) return c.Return(Variant::String(self.serverAddress_));
         std::string address = c.Str(0);
         if (c.err) return false;
         self.serverAddress_ = std::move(address);
         if (self.session_) self.session_->core().SetScriptServer(self.serverAddress_, self.serverPort_);
         return true;
       }},
      {12, "ServerPort", Arity(0), Arity(1),
       [](T& self, Call& c) {
         // Like ServerAddress, each assignment hands the session both values.
         if (!c.assigning()) return c.Return(Variant::Long(self.serverPort_));
         const std::int32_t port = c.Long(0, -1);
         if (c.err) return false;
         self.serverPort_ = port;
         if (self.session_) self.session_->core().SetScriptServer(self.serverAddress_, self.serverPort_);
         return true;
       }},
      TARVO_OPTION(13, "AutoReply", autoReply),
      {14, "GetFieldValue", Arity(3), kNoAssignment,
       [](T& self, Call& c) {
         // The value goes into the by-reference third argument; a field that exists but is absent
         // answers False with kFieldNotFound.
         const std::int32_t tag = c.Long(0, -1);
         const std::string name = c.Str(1);
         if (c.err) return false;
         const FieldInstance* f = self.FieldOf(tag, name);
         if (!f) return c.Return(Variant::Bool(false));
         if (!f->IsPresent()) return c.Return(Variant::Bool(self.Failed(kFieldNotFound)));
         c.args[2] = Variant::String(std::string(f->value));
         return c.Return(Variant::Bool(true));
       }},
      {15, "Connect", Arity(0), kNoAssignment,
       [](T& self, Call& c) {
         // Already connected: OnConnect is fired at once, before the call returns True; otherwise
         // True only means the connection was started.
         if (!self.session_) return c.Return(Variant::Bool(false));
         if (self.session_->core().connected()) {
           if (self.sink_) self.sink_->FireScriptEvent("TarvoComm", "OnConnect", {});
           return c.Return(Variant::Bool(true));
         }
         const Status started = self.session_->Connect();
         return c.Return(Variant::Bool(started ? true : self.Failed(started.text())));
       }},
      {16, "SendMsg", Arity(2, 3), kNoAssignment, [](T& self, Call& c) { return self.SendOrBuild(c, false); }},
      {17, "SetFieldValue", Arity(3), kNoAssignment,
       [](T& self, Call& c) {
         // All three texts are converted before any lookup, so a conversion error changes nothing.
         const std::int32_t tag = c.Long(0, -1);
         const std::string name = c.Str(1);
         const std::string value = c.Str(2);
         if (c.err) return false;
         MessageInstance* m = nullptr;
         FieldInstance* f = self.FieldOf(tag, name, &m);
         if (!f) return c.Return(Variant::Bool(false));
         if (Status set = m->SetValue(f, value, true); !set) return c.Return(Variant::Bool(self.Failed(set.text())));
         if (self.session_) self.session_->core().log().RowChanged(tag);
         return c.Return(Variant::Bool(true));
       }},
      {18, "SelectOnlineFldGrp", Arity(1), kNoAssignment,
       [](T& self, Call& c) {
         // Group names are matched upper-cased; no session answers False.
         const std::string name = ToUpperAscii(c.Str(0));
         if (c.err) return false;
         return c.Return(Variant::Bool(self.session_ && self.session_->core().fieldGroups().SelectOnlineGroup(name)));
       }},
      {19, "IsBitOn", Arity(3), kNoAssignment,
       [](T& self, Call& c) {
         // Example: bit 65 checks that bitmap 1 exists and has a definition, then writes 1 or 0
         // into the third argument.
         const std::int32_t tag = c.Long(0, -1);
         const std::int32_t bit = c.Long(1, 0);
         if (c.err) return false;
         MessageInstance* m = self.MessageOf(tag);
         if (!m) return c.Return(Variant::Bool(false));
         if (bit < 1 || bit > kMaxBit) return c.Return(Variant::Bool(self.Failed(CommScriptTexts::kInvalidBitNumber)));
         const FieldInstance* bitmap = m->bitmapField((bit - 1) / 64);
         if (!bitmap) return c.Return(Variant::Bool(self.Failed(CommScriptTexts::kInvalidBitNumber)));
         if (!bitmap->def) return c.Return(Variant::Bool(self.Failed(CommScriptTexts::kNoFieldDefinition)));
         c.args[2] = Variant::Long(m->bitmap.Test(bit) ? 1 : 0);
         return c.Return(Variant::Bool(true));
       }},
      {20, "SetBit", Arity(3), kNoAssignment,
       [](T& self, Call& c) {
         // Only the range is checked here; whether the bit's bitmap exists is left to the
         // message's SetBit.
         const std::int32_t tag = c.Long(0, -1);
         const std::int32_t bit = c.Long(1, 0);
         const bool on = c.Bool(2, false);
         if (c.err) return false;
         MessageInstance* m = self.MessageOf(tag);
         if (!m) return c.Return(Variant::Bool(false));
         if (bit < 1 || bit > kMaxBit) return c.Return(Variant::Bool(self.Failed(CommScriptTexts::kInvalidBitNumber)));
         if (Status set = m->SetBit(bit, on); !set) return c.Return(Variant::Bool(self.Failed(set.text())));
         if (self.session_) self.session_->core().log().RowChanged(tag);
         return c.Return(Variant::Bool(true));
       }},
      {21, "Log", Arity(1), kNoAssignment,
       [](T& self, Call& c) {
         // Answers False only when there is no place to write the line.
         const std::string text = c.Str(0);
         if (c.err) return false;
         return c.Return(Variant::Bool(self.LogLine(text)));
       }},
      {22, "BuildMsg", Arity(2, 3), kNoAssignment, [](T& self, Call& c) { return self.SendOrBuild(c, true); }},
      {23, "GetMsgRawData", Arity(2), kNoAssignment,
       [](T& self, Call& c) {
         // The second argument receives the line's bytes as a byte array.
         const std::int32_t tag = c.Long(0, -1);
         if (c.err) return false;
         const std::optional<std::string> raw = self.RawDataOf(tag);
         if (!raw) return c.Return(Variant::Bool(false));
         c.args[1] = ByteArray(*raw);
         return c.Return(Variant::Bool(true));
       }},
      {24, "ClearLog", Arity(0), kNoAssignment,
       [](T& self, Call& c) {
         // A load station clears through its callback and answers True even without one; otherwise
         // True exactly when there is a session.
         if (const auto& station = self.setup_.loadStation) {
           if (station->clearLog) station->clearLog();
           return c.Return(Variant::Bool(true));
         }
         if (self.session_) self.session_->core().ClearLog();
         return c.Return(Variant::Bool(self.session_ != nullptr));
       }},
      {25, "DecodeMsg", Arity(3), kNoAssignment,
       [](T& self, Call& c) {
         // Bytes that cannot be read from the first argument answer False without a script error;
         // a line decoded as unknown answers False too.
         const std::optional<std::string> bytes = BytesOf(c.args[0]);
         if (!bytes || !self.session_) return c.Return(Variant::Bool(false));
         SessionCore& core = self.session_->core();
         const int tag = core.DecodeBytes(*bytes);
         const LogEntry* e = core.log().Find(tag);
         if (!e || e->unknown) return c.Return(Variant::Bool(false));
         c.args[1] = Variant::String(e->name);
         c.args[2] = Variant::Long(tag);
         return c.Return(Variant::Bool(true));
       }},
      {26, "IncludeField", Arity(2), kNoAssignment, [](T& self, Call& c) { return self.ForceInclusion(c, true); }},
      {27, "ExcludeField", Arity(2), kNoAssignment, [](T& self, Call& c) { return self.ForceInclusion(c, false); }},
      {28, "Disconnect", Arity(0), kNoAssignment,
       [](T& self, Call& c) {
         if (self.session_) self.session_->core().Disconnect();
         return c.Return(Variant::Bool(self.session_ != nullptr));
       }},
      {29, "Broadcast", Arity(2), kNoAssignment,
       [](T& self, Call& c) {
         // The destination by its text form; the parameters as they are.
         vbs::ScriptError notText;
         // A destination that does not convert answers False instead of raising; True only means
         // the send was handed on, refusals are logged later.
         const std::string dest = vbs::ToString(c.args[0], notText);
         if (notText) return c.Return(Variant::Bool(false));
         self.Broadcast(dest, c.args[1]);
         return c.Return(Variant::Bool(true));
       }},
      {30, "AddToken", Arity(3), kNoAssignment,
       [](T& self, Call& c) {
         // On failure the reason is the message's most recent error, or a fixed text naming the
         // token when it has none.
         const std::int32_t tag = c.Long(0, -1);
         const std::string name = c.Str(1);
         const std::string id = c.Str(2);
         if (c.err) return false;
         MessageInstance* m = nullptr;
         FieldInstance* buffer = self.TokenBufferOf(tag, name, &m);
         if (!buffer) return c.Return(Variant::Bool(false));
         if (!AddToken(*buffer, id)) {
           const auto& errors = m->errors();
           return c.Return(Variant::Bool(self.Failed(errors.empty() ? "Error: Unable to add Token " + id : errors.back())));
         }
         // Success depends on the message recomputing after the token is added.
         return c.Return(Variant::Bool(self.Rebuilt(tag, *m)));
       }},
      {31, "GetTokenIDs", Arity(3), kNoAssignment,
       [](T& self, Call& c) {
         // The token ids go into the third argument as an array of texts.
         const std::int32_t tag = c.Long(0, -1);
         const std::string name = c.Str(1);
         if (c.err) return false;
         MessageInstance* m = nullptr;
         const FieldInstance* buffer = self.TokenBufferOf(tag, name, &m);
         if (!buffer) return c.Return(Variant::Bool(false));
         c.args[2] = TextArray(TokenIds(*buffer));
         return c.Return(Variant::Bool(true));
       }},
      {32, "DeleteMsg", Arity(1), kNoAssignment,
       [](T& self, Call& c) {
         // Only message lines can be deleted; any other tag, or no session, answers False with the
         // invalid-tag text.
         const std::int32_t tag = c.Long(0, -1);
         if (c.err) return false;
         const LogEntry* e = self.session_ ? self.session_->core().log().Find(tag) : nullptr;
         if (!e || !e->IsMessage()) return c.Return(Variant::Bool(self.Failed(CommScriptTexts::kInvalidTag)));
         const int tags[] = {tag};
         self.session_->core().DeleteLines(tags);
         return c.Return(Variant::Bool(true));
       }},
      {33, "GetFieldDescription", Arity(3), kNoAssignment,
       [](T& self, Call& c) {
         // Works on the document's field definitions alone; no message tag is involved.
         const std::string field = c.Str(0);
         const std::string value = c.Str(1);
         if (c.err) return false;
         if (!self.session_) return c.Return(Variant::Bool(false));
         const std::optional<std::string> d = FieldDescription(self.session_->core().document(), field, value);
         if (!d) return c.Return(Variant::Bool(false));
         c.args[2] = Variant::String(*d);
         return c.Return(Variant::Bool(true));
       }},
      {34, "GetMsgRawDataASCIIHEX", Arity(2), kNoAssignment,
       [](T& self, Call& c) {
         // Same bytes as GetMsgRawData, handed back as a hex text.
         const std::int32_t tag = c.Long(0, -1);
         if (c.err) return false;
         const std::optional<std::string> raw = self.RawDataOf(tag);
         if (!raw) return c.Return(Variant::Bool(false));
         c.args[1] = Variant::String(ToHex(*raw));
         return c.Return(Variant::Bool(true));
       }},
      {35, "DisplayMsg", Arity(1), kNoAssignment,
       [](T& self, Call& c) {
         // After Detach the headless UI answers False.
         const std::int32_t tag = c.Long(0, -1);
         if (c.err) return false;
         const LogEntry* e = self.session_ ? self.session_->core().log().Find(tag) : nullptr;
         if (!e || !e->IsMessage()) return c.Return(Variant::Bool(self.Failed(CommScriptTexts::kInvalidTag)));
         return c.Return(Variant::Bool(self.ui_->DisplayMsg(tag)));
       }},
      {36, "GetAllMsgFields", Arity(3), kNoAssignment,
       [](T& self, Call& c) {
         // An unknown tag puts the invalid-tag text with the tag number into the second argument
         // and answers False.
         const std::int32_t tag = c.Long(0, -1);
         if (c.err) return false;
         const MessageInstance* m = self.MessageOf(tag);
         if (!m) {
           c.args[1] = Variant::String(std::string(CommScriptTexts::kInvalidTag) + " " + std::to_string(tag));
           return c.Return(Variant::Bool(false));
         }
         std::vector<const FieldInstance*> fields;
         CollectFields(*m, fields);
         const auto rows = static_cast<std::int32_t>(fields.size());
         // Column-major two-column array: keys at index r, values at r + rows; with 3 fields the
         // upper bounds are (2, 1), and field 1's key is data[1], its value data[4].
         auto array = vbs::ArrayData::Make({rows - 1, 1});
         for (std::int32_t r = 0; r < rows; ++r) {
           const FieldInstance& f = *fields[static_cast<std::size_t>(r)];
           array->data[static_cast<std::size_t>(r)] = Variant::String(f.Key());
           array->data[static_cast<std::size_t>(r + rows)] = Variant::String(std::string(f.value));
         }
         c.args[2] = Variant::FromArray(std::move(array));
         return c.Return(Variant::Bool(true));
       }},
      {37, "UnQueueMsg", Arity(1), kNoAssignment,
       [](T& self, Call& c) {
         // Only a tag that is queued right now is taken out of the queue; any other answers False.
         const std::int32_t tag = c.Long(0, -1);
         if (c.err) return false;
         if (!self.session_) return c.Return(Variant::Bool(false));
         const std::vector<int> queued = self.session_->core().QueuedTags();
         if (std::find(queued.begin(), queued.end(), tag) == queued.end()) return c.Return(Variant::Bool(false));
         const int tags[] = {tag};
         self.session_->core().Unqueue(tags);
         return c.Return(Variant::Bool(true));
       }},
      {38, "RemoveToken", Arity(3), kNoAssignment,
       [](T& self, Call& c) {
         // A token id that is not in the buffer answers False with a text naming it.
         const std::int32_t tag = c.Long(0, -1);
         const std::string name = c.Str(1);
         const std::string id = c.Str(2);
         if (c.err) return false;
         MessageInstance* m = nullptr;
         FieldInstance* buffer = self.TokenBufferOf(tag, name, &m);
         if (!buffer) return c.Return(Variant::Bool(false));
         if (!RemoveToken(*buffer, id)) return c.Return(Variant::Bool(self.Failed("Token " + id + " not found")));
         return c.Return(Variant::Bool(self.Rebuilt(tag, *m)));
       }},
      {39, "GetRuntimeParams", Arity(0), kNoAssignment,
       [](T& self, Call& c) { return c.Return(Variant::String(self.setup_.runtimeParams)); }},
      {40, "SetWindowTitle", Arity(1), kNoAssignment,
       [](T& self, Call& c) {
         // After Detach the headless UI ignores the title and the call still answers True.
         const std::string title = c.Str(0);
         if (c.err) return false;
         self.ui_->SetWindowTitle(title);
         return c.Return(Variant::Bool(true));
       }},
      {41, "SetFocus", Arity(0), kNoAssignment,
       [](T& self, Call& c) {
         self.ui_->SetFocus();
         return c.Return(Variant::Bool(true));
       }},
      {42, "GetFieldRawData", Arity(3), kNoAssignment,
       [](T& self, Call& c) {
         // The third argument receives the field's stored bytes.
         const std::int32_t tag = c.Long(0, -1);
         const std::string name = c.Str(1);
         if (c.err) return false;
         const FieldInstance* f = self.FieldOf(tag, name);
         if (!f) return c.Return(Variant::Bool(false));
         c.args[2] = ByteArray(std::string_view(f->bytes.data(), f->bytes.size()));
         return c.Return(Variant::Bool(true));
       }},
      {43, "GetMsgNames", Arity(1), kNoAssignment,
       [](T& self, Call& c) {
         // Names are sorted and written into the first argument as an array.
         if (!self.session_) return c.Return(Variant::Bool(false));
         std::vector<std::string> names;
         for (const auto& [name, def] : self.session_->core().document().Messages()) names.push_back(name);
         std::sort(names.begin(), names.end());
         c.args[0] = TextArray(names);
         return c.Return(Variant::Bool(true));
       }},
      {44, "Version", Arity(0), kNoAssignment,
       [](T& self, Call& c) { return c.Return(Variant::String(self.VersionText())); }},
      {45, "SetMultiFieldsValues", Arity(2), kNoAssignment,
       [](T& self, Call& c) {
         // Expects a two-dimensional array with at least two rows: row 0 holds the names and row 1
         // the values, one field per column.
         const std::int32_t tag = c.Long(0, -1);
         if (c.err) return false;
         c.result = Variant::Long(0);
         MessageInstance* m = self.MessageOf(tag);
         const Variant& values = c.args[1];
         // A missing message or a malformed array returns without any change.
         if (!m || !values.IsArray() || !values.Arr() || values.Arr()->ubounds.size() != 2 ||
             values.Arr()->ubounds[0] < 1)
           return true;
         const vbs::ArrayData& a = *values.Arr();
         // Example: upper bounds (1, 2) give rows 2 and three pairs, read from data[0] and [1],
         // [2] and [3], [4] and [5].
         const std::int32_t rows = a.ubounds[0] + 1;
         for (std::int32_t i = 0; i <= a.ubounds[1]; ++i) {
           vbs::ScriptError err;
           const std::string name = vbs::ToString(a.data[static_cast<std::size_t>(i * rows)], err);
           const std::string value = vbs::ToString(a.data[static_cast<std::size_t>(i * rows + 1)], err);
           // A pair that does not convert is skipped; an unknown name records a failure and the
           // loop goes on, so later pairs are still set.
           if (err) continue;
           FieldInstance* f = m->FindFieldInstance(name);
           if (!f) {
             self.Failed(kFieldNotFound);
             continue;
           }
           if (Status set = m->SetValue(f, value, false); !set) self.Failed(set.text());
         }
         // Recomputed once after every pair has been tried, not after each one.
         self.Rebuilt(tag, *m);
         return true;
       }},
      {46, "AuditStart", Arity(2), kNoAssignment,
       [](T& self, Call& c) {
         // A failure to open puts its reason both into the second argument and into lastError_.
         const std::string file = c.Str(0);
         if (c.err) return false;
         if (!self.session_) return c.Return(Variant::Bool(false));
         if (Status opened = self.session_->core().AuditStart(file); !opened) {
           c.args[1] = Variant::String(opened.text());
           return c.Return(Variant::Bool(self.Failed(opened.text())));
         }
         return c.Return(Variant::Bool(true));
       }},
      {47, "AuditEnd", Arity(0), kNoAssignment,
       [](T& self, Call& c) { return c.Return(Variant::Bool(self.session_ && self.session_->core().AuditEnd())); }},
      {48, "AuditGetName", Arity(1), kNoAssignment,
       [](T& self, Call& c) {
         // Null when no audit file is open, which answers False.
         const std::string* name = self.session_ ? self.session_->core().AuditName() : nullptr;
         if (!name) return c.Return(Variant::Bool(false));
         c.args[0] = Variant::String(*name);
         return c.Return(Variant::Bool(true));
       }},
      {49, "ServerSymName", Arity(0), kNoAssignment,
       [](T& self, Call& c) {
         return c.Return(Variant::String(self.session_ ? self.session_->core().symbolicName() : std::string()));
       }},
      {50, "GetFieldInfo", Arity(2), kNoAssignment,
       [](T& self, Call& c) {
         // Pseudo-fields are looked up first, then the document's fields, both by the upper-cased
         // name.
         const std::string name = ToUpperAscii(c.Str(0));
         if (c.err) return false;
         const FieldDef* def = FindPseudoField(name);
         if (!def && self.session_) def = self.session_->core().document().FindField(name);
         if (!def) return c.Return(Variant::Bool(false));
         // Seven texts in a fixed order: name, type number, representation number, length, default
         // value, "TRUE"/"FALSE" for variable length, and the length field.
         c.args[1] = TextArray({def->name, std::to_string(static_cast<int>(def->type)),
                                std::to_string(static_cast<int>(def->representation)), std::to_string(def->length),
                                def->defaultValue, def->variableLength ? "TRUE" : "FALSE", def->lengthField});
         return c.Return(Variant::Bool(true));
       }},
      {51, "ResetAll", Arity(0), kNoAssignment,
       [](T& self, Call& c) {
         // True exactly when there is a session whose field groups were reset.
         if (self.session_) self.session_->core().fieldGroups().ResetAll();
         return c.Return(Variant::Bool(self.session_ != nullptr));
       }},
  };
#undef TARVO_OPTION
  // The same table serves every TarvoComm, and StationAnswer builds its ids from it.
  return table;
}

}  // namespace tarvo::scripting
