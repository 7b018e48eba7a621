/*
 * Implements the Guardian script object. A dispatch table maps script member ids to handlers, and
 * each file operation becomes one request on the object's own station plus one awaited reply.
 * state_ drives the flow: Initialize steps from Closed through Connecting, WaitingForVersion and
 * WaitingForLogon to Ready, and Exchange moves between Ready and WaitingForFile. Every step calls
 * Wait, which runs a nested QEventLoop until a station event calls EndWait, the limit passes or
 * the application quits. reply_ carries the parsed file reply from MessageReceived back to
 * Exchange.
 */
#include "scripting/guardian_object.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <utility>
#include <variant>

#include "scripting/byte_array.h"

namespace tarvo::scripting {

using vbs::Arity;
using vbs::Call;
using vbs::kNoAssignment;
using vbs::Variant;

namespace {

// A 16-bit argument, converted as a short parameter is: overflow beyond
// -32768..32767, type mismatch for what is no number.
std::int16_t Short(const Call& c, std::size_t i) { return vbs::ToInteger(c.args[i], c.err); }

// What the host takes as a byte buffer: a one-dimensional array of bytes.
bool IsByteArray(const Variant& v) {
  // An empty array is not taken as a byte buffer, so Write answers kGuardianWriteOther for it.
  if (!v.IsArray() || v.Arr() == nullptr || v.Arr()->ubounds.size() != 1 || v.Arr()->data.empty()) return false;
  for (const Variant& e : v.Arr()->data) {
    if (e.type() != vbs::VT::Byte) return false;
  }
  return true;
}

// A handler whose result is a Guardian error number.
template <std::int16_t (Guardian::*Member)(Call&)>
bool ErrorResult(Guardian& self, Call& c) {
  // When argument conversion failed inside the handler, the script error stands and no result is
  // returned.
  const std::int16_t result = (self.*Member)(c);
  if (c.err) return false;
  return c.Return(Variant::Integer(result));
}

}  // namespace

Guardian::Guardian(MachineCommsSettings machine, ScriptUi& ui, std::shared_ptr<TlsContext> tls,
                   GuardianTimeouts timeouts)
    : machine_(std::move(machine)), ui_(&ui), tls_(std::move(tls)), timeouts_(timeouts) {}

Guardian::~Guardian() {
  station_.reset();
  WipeSecret(password_);
}

bool Guardian::Invoke(int id, vbs::InvokeKind kind, std::span<Variant> args, Variant& result, vbs::ScriptError& err) {
  // A wait runs the event loop, and whatever runs there may drop the last
  // reference the script host holds; the object stays until the call ends.
  const vbs::Ref<Guardian> keep = RefCount() > 0 ? vbs::Ref<Guardian>(this) : vbs::Ref<Guardian>();
  return TableObject::Invoke(id, kind, args, result, err);
}

const vbs::DispatchTable<Guardian>& Guardian::Table() {
  using T = Guardian;
  // Each entry gives the id, the name, the arity as a call, the arity as an assignment
  // (kNoAssignment refuses assignment) and the handler.
  static const vbs::DispatchTable<T> table{
      {1, "FileOpen", Arity(6), kNoAssignment, &ErrorResult<&T::FileOpen>},
      {2, "Initialize", Arity(0), kNoAssignment, [](T& self, Call& c) { return c.Return(Variant::Bool(self.Initialize())); }},
      {3, "FileClose", Arity(1), kNoAssignment, &ErrorResult<&T::FileClose>},
      {4, "Write", Arity(4), kNoAssignment, &ErrorResult<&T::Write>},
      {5, "Read", Arity(4), kNoAssignment, &ErrorResult<&T::Read>},
      {6, "ServerAddress", Arity(0), Arity(1),
       [](T& self, Call& c) {
         if (!c.assigning()) return c.Return(Variant::String(self.serverAddress_));
         std::string address = c.Str(0);
         // Assigned only after a successful conversion, so a failed assignment keeps the previous
         // address.
         if (!c.err) self.serverAddress_ = std::move(address);
         return !c.err;
       }},
      {7, "ServerPort", Arity(0), Arity(1),
       [](T& self, Call& c) {
         if (!c.assigning()) return c.Return(Variant::Long(self.serverPort_));
         const std::int32_t port = c.Long(0, 0);
         // A port left at 0 makes Initialize use the machine-wide port.
         if (!c.err) self.serverPort_ = port;
         return !c.err;
       }},
      // Set only, as a call or an assignment: a script cannot read it back.
      {8, "Password", Arity(1), Arity(1),
       [](T& self, Call& c) {
         std::string text = c.Str(0);
         if (!c.err) self.SetPassword(text);
         // The local copy is wiped whether or not the conversion succeeded.
         WipeSecret(text);
         return !c.err;
       }},
  };
  return table;
}

void Guardian::Abort() {
  // Stopped is set before EndWait, so CloseStation keeps it, Wait does not loop again, and
  // Initialize refuses from then on.
  state_ = State::Stopped;
  station_.reset();
  WipeSecret(password_);
  EndWait(WaitEnd::TimedOut);
}

// Later messages, such as the invalid-password notice, go to the shared headless UI instead.
void Guardian::Detach() noexcept { ui_ = &HeadlessScriptUi(); }

void Guardian::SetPassword(std::string_view text) {
  WipeSecret(password_);
  // Text longer than kValidatePasswordSize is cut; the old value is wiped before the buffer is
  // reused.
  password_.assign(text.substr(0, std::min(text.size(), kValidatePasswordSize)));
}

// ---- Logon ---------------------------------------------------------------------------

bool Guardian::Initialize() {
  // Already logged on, busy with another call, or stopped.
  if (state_ != State::Closed) return false;
  // A script-set address, or a nonzero script-set port, overrides the machine settings.
  const std::string address = serverAddress_.empty() ? machine_.address : serverAddress_;
  const int port = serverPort_ != 0 ? serverPort_ : machine_.port;
  station_ = CStation::Create(*this, BoundaryMode::MsgLength, 2, false, true);
  if (!station_) return false;
  if (tls_) station_->SetTlsContext(tls_);
  // Drops the station and returns to Closed, so a later Initialize can start over.
  auto failed = [this] {
    CloseStation();
    return false;
  };

  state_ = State::Connecting;
  // Clears any outcome left from an earlier step, so it cannot end this wait at once.
  waitEnd_.reset();
  station_->Connect(address, port);
  if (Wait(timeouts_.connect) != WaitEnd::Answered) return failed();

  state_ = State::WaitingForVersion;
  // station_ is checked again because Disconnected during the wait resets it.
  if (!station_ || !station_->Send(VersionRequest()).ok()) return failed();
  if (Wait(timeouts_.version) != WaitEnd::Answered) return failed();

  state_ = State::WaitingForLogon;
  // A password never set goes as eight blanks, as a shorter one is padded.
  auto request = ValidateRequest(userName_, password_.empty() ? std::string_view(" ") : std::string_view(password_));
  if (!request || !station_) return failed();
  const bool sent = station_->Send(*request).ok();
  // The request bytes held the password, so they are wiped as soon as they are sent.
  WipeSecret(*request);
  if (!sent) return failed();
  if (Wait(timeouts_.logon) != WaitEnd::Answered) return failed();

  // A nonzero logon result means the host accepted the user; zero means it refused.
  if (logonResult_ != 0) {
    state_ = State::Ready;
    return true;
  }
  const std::string user = userName_;
  CloseStation();
  ui_->Show(std::string(GuardianTexts::kInvalidPassword) + user);
  return false;
}

// ---- File operations -----------------------------------------------------------------

std::int16_t Guardian::FileOpen(Call& c) {
  const std::string name = c.Str(0);
  FileRequest request;
  request.operation = FileOperation::Open;
  request.access = static_cast<std::uint16_t>(Short(c, 2));
  request.exclusion = static_cast<std::uint16_t>(Short(c, 3));
  request.options = static_cast<std::uint16_t>(Short(c, 4));
  request.seqBlockBufferLen = static_cast<std::uint16_t>(Short(c, 5));
  // With c.err set, ErrorResult ignores this value and returns false.
  if (c.err) return 0;
  // A call that arrives during another wait finds WaitingForFile rather than Ready, so it gets -1.
  if (state_ != State::Ready) return kGuardianNotInitialised;
  if (name.size() > kGuardianFileNameMax) return kGuardianBadFileName;
  request.fileName = name;
  const auto reply = Exchange(std::move(request), timeouts_.open);
  if (!reply) {
    // The second argument is the output file number, set to -1 when no reply came.
    c.args[1] = Variant::Integer(-1);
    return kGuardianNoReply;
  }
  c.args[1] = Variant::Integer(reply->number);
  return reply->error;
}

std::int16_t Guardian::FileClose(Call& c) {
  FileRequest request;
  request.operation = FileOperation::Close;
  request.fileNumber = static_cast<std::uint16_t>(Short(c, 0));
  if (c.err) return 0;
  if (state_ != State::Ready) return kGuardianNotInitialised;
  const auto reply = Exchange(std::move(request), timeouts_.close);
  return reply ? reply->error : kGuardianNoReply;
}

std::int16_t Guardian::Read(Call& c) {
  FileRequest request;
  request.operation = FileOperation::Read;
  request.fileNumber = static_cast<std::uint16_t>(Short(c, 0));
  request.count = static_cast<std::uint16_t>(Short(c, 2));
  if (c.err) return 0;
  if (state_ != State::Ready) return kGuardianNotInitialised;
  const auto reply = Exchange(std::move(request), timeouts_.read);
  if (!reply) return kGuardianNoReply;
  // The fourth argument receives the byte count; the buffer argument changes only when bytes came
  // back, so otherwise it keeps its previous content.
  c.args[3] = Variant::Integer(reply->number);
  if (reply->number > 0) c.args[1] = ByteArray(reply->data);
  return reply->error;
}

std::int16_t Guardian::Write(Call& c) {
  (void)Short(c, 0);
  (void)Short(c, 2);
  if (c.err) return 0;
  // Unlike the other operations, this check also passes while another request waits.
  if (!initialised()) return kGuardianNotInitialised;
  // Nothing is ever written to the host.
  return IsByteArray(c.args[1]) ? kGuardianWriteByteArray : kGuardianWriteOther;
}

std::optional<Guardian::Reply> Guardian::Exchange(FileRequest request, std::chrono::milliseconds limit) {
  // Pre-increment numbers the first request 1; MessageReceived drops replies whose number differs,
  // such as late answers to timed-out requests.
  request.requestNumber = ++requestNumber_;
  auto bytes = BuildFileRequest(request);
  if (!bytes || !station_) return std::nullopt;
  // The reply parser needs the operation to read the reply's layout.
  pendingOperation_ = request.operation;
  state_ = State::WaitingForFile;
  waitEnd_.reset();
  const bool sent = station_->Send(*bytes).ok();
  const WaitEnd end = sent ? Wait(limit) : WaitEnd::Failed;
  // Restored only from WaitingForFile, so a Closed or Stopped state set by Disconnected or Abort
  // during the wait stays.
  if (state_ == State::WaitingForFile) state_ = State::Ready;
  if (end != WaitEnd::Answered) return std::nullopt;
  // Hands out the reply and leaves an empty Reply behind for the next exchange.
  return std::exchange(reply_, Reply{});
}

// ---- Waiting -------------------------------------------------------------------------

Guardian::WaitEnd Guardian::Wait(std::chrono::milliseconds limit) {
  // Skipped when an outcome arrived before the wait began, for example a connect failing at once,
  // or after Abort.
  if (!waitEnd_ && state_ != State::Stopped) {
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // A quitting application also ends the wait; since waitEnd_ stays empty, it counts as
    // TimedOut.
    if (auto* app = QCoreApplication::instance()) {
      QObject::connect(app, &QCoreApplication::aboutToQuit, &loop, &QEventLoop::quit);
    }
    loop_ = &loop;
    timer.start(limit);
    loop.exec();
    loop_ = nullptr;
  }
  // A timer expiry leaves waitEnd_ empty, which also counts as TimedOut; the reset lets the next
  // wait start fresh.
  const WaitEnd end = waitEnd_.value_or(WaitEnd::TimedOut);
  waitEnd_.reset();
  return end;
}

void Guardian::EndWait(WaitEnd end) {
  // The first outcome reported wins, and later calls only quit the loop.
  if (!waitEnd_) waitEnd_ = end;
  if (loop_) loop_->quit();
}

void Guardian::CloseStation() {
  station_.reset();
  if (state_ != State::Stopped) state_ = State::Closed;
}

// ---- Station events ------------------------------------------------------------------

void Guardian::Connected(CStation&) {
  // A connect event outside the Connecting state is ignored.
  if (state_ == State::Connecting) EndWait(WaitEnd::Answered);
}

void Guardian::ConnectFailed(int, CStation&) {
  if (state_ == State::Connecting) EndWait(WaitEnd::Failed);
}

void Guardian::Disconnected() {
  // The router went: the logon went with it. A later Initialize connects
  // again; a wait ends as without a reply.
  if (state_ == State::Closed || state_ == State::Stopped) return;
  CloseStation();
  EndWait(WaitEnd::Failed);
}

void Guardian::MessageReceived(std::string_view message) {
  if (waitEnd_) return;  // the wait is already over
  switch (state_) {
    case State::WaitingForVersion:
    case State::WaitingForLogon: {
      auto parsed = ParseRouterReply(message);
      if (!parsed) return;
      // The reply type must match the state, so a logon reply that arrives while waiting for the
      // version is ignored.
      if (const auto* version = std::get_if<VersionReply>(&*parsed); version && state_ == State::WaitingForVersion) {
        userName_ = version->userName;
        EndWait(WaitEnd::Answered);
      } else if (const auto* logon = std::get_if<ValidateReply>(&*parsed); logon && state_ == State::WaitingForLogon) {
        logonResult_ = logon->result;
        EndWait(WaitEnd::Answered);
      }
      return;
    }
    case State::WaitingForFile: {
      // A reply the layout refuses, or one to an earlier request (that
      // timed out), is not the answer: the wait goes on.
      auto parsed = ParseFileReply(message, pendingOperation_);
      if (!parsed || parsed->requestNumber != requestNumber_) return;
      // The parsed error and count are narrowed to 16 bits, the width scripts receive.
      reply_.error = static_cast<std::int16_t>(parsed->guardianError);
      reply_.number = static_cast<std::int16_t>(parsed->number);
      reply_.data = std::string(parsed->data);
      EndWait(WaitEnd::Answered);
      return;
    }
    default:
      return;  // nothing is expected now
  }
}

}  // namespace tarvo::scripting
