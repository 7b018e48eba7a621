/*
 * Runs one compiled script against a session. Start creates the host; Begin compiles the script
 * unless a program is shared, creates TarvoComm and the other objects, registers them as named
 * items, becomes the session's listener and runs the global code. Every call into the script goes
 * through CallScript, which tracks nesting depth, arms the watchdog only for the outermost call,
 * and when that call ends either finishes a stop asked for meanwhile or delivers events held back
 * while Poll ran the event loop. Session callbacks become TarvoComm events through
 * FireScriptEvent.
 */
#include "scripting/tarvo_scripter.h"

#include <QCoreApplication>
#include <QEventLoop>

#include "scripting/script_objects.h"
#include "vbscript/dispatch.h"

namespace tarvo::scripting {

using vbs::Variant;

namespace {

// These names must match those passed to vbs::Compile and to AddNamedObject, or the script cannot
// bind them.
constexpr std::string_view kItemScripter = "TarvoScripter";
constexpr std::string_view kItemComm = "TarvoComm";

// The host's own automation object: the four objects as read-only
// properties, reachable without qualification because the host is a
// global named item.
class ScripterObject final : public vbs::TableObject<ScripterObject> {
 public:
  ScripterObject(vbs::ObjectRef timer, vbs::ObjectRef comm, vbs::ObjectRef guardian, vbs::ObjectRef util)
      : timer_(std::move(timer)), comm_(std::move(comm)), guardian_(std::move(guardian)), util_(std::move(util)) {}
  std::string_view TypeName() const override { return "IScripter"; }

  static const vbs::DispatchTable<ScripterObject>& Table() {
    using S = ScripterObject;
    using vbs::Arity;
    using vbs::Call;
    using vbs::kNoAssignment;
    // kNoAssignment with Arity(0) makes the four members read-only properties that return the
    // shared object references.
    static const vbs::DispatchTable<S> table{
        {1, "TarvoTimer", Arity(0), kNoAssignment, [](S& s, Call& c) { return c.Return(Variant::FromObject(s.timer_)); }},
        {2, "TarvoComm", Arity(0), kNoAssignment, [](S& s, Call& c) { return c.Return(Variant::FromObject(s.comm_)); }},
        {3, "Guardian", Arity(0), kNoAssignment,
         [](S& s, Call& c) { return c.Return(Variant::FromObject(s.guardian_)); }},
        {4, "TarvoUtil", Arity(0), kNoAssignment, [](S& s, Call& c) { return c.Return(Variant::FromObject(s.util_)); }},
    };
    return table;
  }

 private:
  vbs::ObjectRef timer_, comm_, guardian_, util_;
};

}  // namespace

TarvoScripter::TarvoScripter(ScriptedSession& session, ScripterSetup setup, QObject* parent)
    : QObject(parent), session_(&session), setup_(std::move(setup)) {
  // The headless fallback keeps ui_ non-null, since Begin dereferences it.
  ui_ = setup_.ui ? setup_.ui : &HeadlessScriptUi();
}

Result<QPointer<TarvoScripter>> TarvoScripter::Start(ScriptedSession& session, std::string_view text, ScripterSetup setup,
                                                     QObject* parent) {
  auto* scripter = new TarvoScripter(session, std::move(setup), parent);
  std::string error;
  if (!scripter->Begin(text, &error)) {
    // Marking the host Stopped makes the destructor skip stop hooks, Detach and listener removal,
    // none of which Begin had set up.
    scripter->state_ = State::Stopped;
    delete scripter;
    return Status::Fail(error);
  }
  return QPointer<TarvoScripter>(scripter);
}

Result<std::shared_ptr<const vbs::Program>> TarvoScripter::Compile(std::string_view text, const ScripterSetup& setup) {
  std::string source(text);
  // The appended handler makes TarvoComm_OnExecute exist in every script, so Execute always has a
  // target.
  source += kExecuteHandler;
  std::vector<std::string> names = {std::string(kItemScripter), "TarvoTimer", std::string(kItemComm), "Guardian",
                                    "TarvoUtil"};
  for (const auto& [name, object] : setup.extraObjects) names.push_back(name);
  vbs::ErrorInfo compileError;
  auto program = vbs::Compile(source, &compileError, names);
  if (!program) {
    if (setup.onError) setup.onError(compileError);
    return Status::Fail(compileError.Format());
  }
  return program;
}

bool TarvoScripter::Begin(std::string_view text, std::string* error) {
  // With a shared program, the text is ignored and nothing is compiled.
  std::shared_ptr<const vbs::Program> program = setup_.program;
  if (!program) {
    auto compiled = Compile(text, setup_);
    if (!compiled) {
      *error = compiled.text();
      return false;
    }
    program = std::move(*compiled);
  }

  // The comm object gets this host as its event sink, so its events also go through
  // FireScriptEvent.
  comm_ = vbs::MakeObject<TarvoComm>(*session_, *this, *ui_, setup_.comm);
  ScriptObjects objects = MakeScriptObjects(*this, *ui_, setup_.machine, setup_.tls);
  timer_ = objects.timer;
  util_ = objects.util;
  guardian_ = objects.guardian;
  onStop_ = std::move(objects.onStop);
  pendingTimers_ = std::move(objects.pendingTimers);
  self_ = vbs::MakeObject<ScripterObject>(timer_, comm_, guardian_, util_);

  instance_ = std::make_unique<vbs::Instance>(program, setup_.host);
  // Global members let the script write TarvoComm instead of TarvoScripter.TarvoComm.
  instance_->AddNamedObject(kItemScripter, self_, /*global_members=*/true);
  instance_->AddNamedObject("TarvoTimer", timer_);
  instance_->AddNamedObject(kItemComm, comm_);
  instance_->AddNamedObject("Guardian", guardian_);
  instance_->AddNamedObject("TarvoUtil", util_);
  for (const auto& [name, object] : setup_.extraObjects) instance_->AddNamedObject(name, object);
  // The interpreter calls this hook while the script runs, which is what lets a runaway call reach
  // Poll.
  instance_->SetPollHook([this] { Poll(); });

  watchdog_ = setup_.watchdog ? setup_.watchdog : std::make_shared<ScriptWatchdog>();

  session_->core().SetListener(this);
  // If the session is destroyed, the script is stopped rather than left pointing at it.
  connect(session_.data(), &QObject::destroyed, this, [this] { Stop(); });

  // The state must be Running before the global code runs, because FireScriptEvent drops events in
  // any other state.
  state_ = State::Running;
  if (setup_.onStarting) setup_.onStarting(*this);
  // A run-time error here is only reported by CallScript; Begin still succeeds.
  CallScript([this](vbs::ErrorInfo* e) { return instance_->Run(e); });
  return true;
}

TarvoScripter::~TarvoScripter() {
  // If the host is destroyed mid-call, this gives the watchdog back the instance it watched
  // before.
  if (depth_ > 0 && watchdog_) watchdog_->Disarm(armedBefore_);
  if (state_ != State::Stopped) {
    for (const auto& hook : onStop_) hook();
    if (comm_) comm_->Detach();
    if (session_) session_->core().SetListener(nullptr);
  }
  instance_.reset();
}

template <typename Body>
bool TarvoScripter::CallScript(Body&& body) {
  // A handler may delete the host; after that no member may be touched, so the result is returned
  // at once.
  const QPointer<TarvoScripter> alive(this);
  // Arm returns the previously armed instance, and Disarm restores it, so hosts sharing one
  // watchdog can nest.
  if (depth_++ == 0) {
    callStart_ = std::chrono::steady_clock::now();
    armedBefore_ = watchdog_->Arm(instance_.get());
  }
  vbs::ErrorInfo error;
  const bool ok = body(&error);
  if (!alive) return ok;
  if (--depth_ == 0) {
    watchdog_->Disarm(armedBefore_);
    scriptTime_ += std::chrono::steady_clock::now() - callStart_;
  }
  if (!ok) Report(error);
  // Example: Stop called during a handler sets stopAsked_ and interrupts. The call returns with
  // "Script interrupted", which Report ignores, depth_ drops to 0, and FinishStop runs here.
  if (depth_ == 0) {
    if (stopAsked_ && state_ == State::Running) {
      FinishStop();
    } else if (!deferred_.empty()) {
      DeliverDeferred();
    }
  }
  return ok;
}

void TarvoScripter::Report(const vbs::ErrorInfo& error) {
  lastError_ = error;
  // An interrupt asked for by a stop is no error of the script's.
  if (stopAsked_ && error.description == "Script interrupted") return;
  if (setup_.onError) setup_.onError(error);
  emit scriptError(error.number);
}

void TarvoScripter::FireScriptEvent(std::string_view item, std::string_view event, std::span<Variant> args) {
  if (state_ != State::Running || stopAsked_ || !instance_) return;
  // The args are copied because the span refers to the caller's array, which is gone by the time
  // they are delivered.
  if (polling_) {
    // Events that come up while a runaway call lets the loop run wait for it.
    deferred_.push_back(Deferred{std::string(item), std::string(event), {args.begin(), args.end()}});
    return;
  }
  // Holding this reference keeps the comm object alive for the whole handler, even if the host
  // drops its own reference.
  const vbs::Ref<TarvoComm> keepComm = comm_;
  CallScript([&](vbs::ErrorInfo* e) { return instance_->FireEvent(item, event, args, e); });
}

void TarvoScripter::DeliverDeferred() {
  // Events are delivered in arrival order. Each delivery is an outermost call, so its CallScript
  // may drain the rest, and a stop ends delivery.
  while (!deferred_.empty() && state_ == State::Running && !stopAsked_) {
    Deferred next = std::move(deferred_.front());
    deferred_.erase(deferred_.begin());
    FireScriptEvent(next.item, next.event, next.args);
  }
  deferred_.clear();
}

void TarvoScripter::Poll() {
  if (polling_ || depth_ == 0) return;
  // callStart_ is the start of the outermost call, so with the default pollAfter of 500 ms, events
  // run only after half a second inside one call.
  if (std::chrono::steady_clock::now() - callStart_ < setup_.pollAfter) return;
  // The script has been running for a while: let the program's own events
  // (a click on "Run Script", a time-out) happen. Socket events wait, and
  // script events are kept for later.
  polling_ = true;
  // Each poll runs the event loop for at most 20 ms.
  QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers, 20);
  polling_ = false;
}

void TarvoScripter::Execute(const std::string& command) {
  Variant args[] = {Variant::String(command)};
  FireScriptEvent(kItemComm, "OnExecute", args);
}

void TarvoScripter::Interrupt() {
  if (instance_) instance_->Interrupt();
}

void TarvoScripter::Stop() {
  if (state_ != State::Running || stopAsked_) return;
  stopAsked_ = true;
  if (depth_ > 0) {
    // A handler is running (or waiting): end it, then finish.
    for (const auto& hook : onStop_) hook();
    instance_->Interrupt();
    return;
  }
  FinishStop();
}

void TarvoScripter::FinishStop() {
  const QPointer<TarvoScripter> alive(this);
  // From here no event reaches the script; OnStopScript is its last call.
  state_ = State::Stopping;
  {
    const vbs::Ref<TarvoComm> keepComm = comm_;
    CallScript([this](vbs::ErrorInfo* e) { return instance_->FireEvent(kItemComm, "OnStopScript", {}, e); });
    if (!alive) return;
  }
  for (const auto& hook : onStop_) hook();
  comm_->Detach();
  if (session_) session_->core().SetListener(nullptr);
  deferred_.clear();
  instance_.reset();
  state_ = State::Stopped;
  emit stopped();
  // The host is deleted later rather than at once, because Stop can run from a destroyed signal or
  // while callers are still on the stack.
  deleteLater();
}

// This reads 0 when the objects supplied no counter.
std::size_t TarvoScripter::pendingTimers() const { return pendingTimers_ ? pendingTimers_() : 0; }

// ---- The session's events ----------------------------------------------------------

void TarvoScripter::OnConnect() { FireScriptEvent(kItemComm, "OnConnect", {}); }

void TarvoScripter::OnMsgReceived(std::string_view source, std::string_view name, int tag) {
  Variant args[] = {Variant::String(source), Variant::String(name), Variant::Long(tag)};
  FireScriptEvent(kItemComm, "OnMsgReceived", args);
}

void TarvoScripter::OnMsgBuilt(std::string_view name, int tag, int incomingTag, int usingTag) {
  Variant args[] = {Variant::String(name), Variant::Long(tag), Variant::Long(incomingTag), Variant::Long(usingTag)};
  FireScriptEvent(kItemComm, "OnMsgBuilt", args);
}

void TarvoScripter::OnDisconnect() { FireScriptEvent(kItemComm, "OnDisconnect", {}); }

void TarvoScripter::OnMsgSent(std::string_view name, int tag) {
  Variant args[] = {Variant::String(name), Variant::Long(tag)};
  FireScriptEvent(kItemComm, "OnMsgSent", args);
}

void TarvoScripter::OnQMsg() { FireScriptEvent(kItemComm, "OnQMsg", {}); }

void TarvoScripter::OnMsgImported(std::string_view name, int tag) {
  Variant args[] = {Variant::String(name), Variant::Long(tag)};
  FireScriptEvent(kItemComm, "OnMsgImported", args);
}

}  // namespace tarvo::scripting
