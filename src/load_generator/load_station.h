// LoadStation: one simulated station of the load generator, in one slot. It
// has its own TCP connection framed as its document says (the length never
// counting itself, no TLS, straight to the host), its own variables and
// online field groups, and answers the host's messages with the automatic
// replies of its document. What it builds goes to its load (LoadStationHost),
// which counts it and sends it now or after the response delay.
//
// With a script the station is a session of its own (SessionCore, straight
// to the host as over XPNET) driven by its own script host running the
// load's shared compiled script: the script decides when to connect, gets
// the session's events, and sends through the same load.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <QPointer>

#include "comms/station.h"
#include "comms/station_framer.h"
#include "rules/field_group_session.h"
#include "rules/message_rules.h"
#include "scripting/tarvo_scripter.h"
#include "utils/result.h"

namespace tarvo {

class CTarvoDoc;
struct CommsSettings;
class TlsContext;
class LoadStation;
class MessageInstance;

// The framing of a load station: the document's boundary method and length
// indicator, the length never counting itself.
[[nodiscard]] Result<FramingSettings> LoadStationFraming(const CommsSettings& comms);

class LoadStationHost {
 public:
  virtual ~LoadStationHost() = default;
  // The bytes of a message the station built (an automatic reply, or what
  // its script sends) for sending. A failure: they were not sent and will
  // not be.
  virtual Status HandOver(LoadStation& station, std::string bytes) = 0;
  // A message the station received, after its reply (if any) was handed
  // over; null when it was not recognised.
  virtual void Received(LoadStation& station, const MessageInstance* message) = 0;
  virtual void ConnectionChanged(LoadStation& station) = 0;
  // A line for the load's shared log.
  virtual void Log(std::string_view line) = 0;
  // The load's clock, in milliseconds (monotonic).
  [[nodiscard]] virtual std::int64_t NowMs() const = 0;
};

class LoadStation final : public StationEvents, private ReplyPort {
 public:
  enum class State : std::uint8_t { Idle, Connecting, Connected, Disconnected };

  // `generation` tells this station apart from the earlier ones of its slot.
  // With `tls` the station speaks TLS to the host, trusting what it trusts.
  LoadStation(int slot, std::uint32_t generation, CTarvoDoc& document, LoadStationHost& host,
              const FramingSettings& framing, std::shared_ptr<TlsContext> tls = nullptr);
  ~LoadStation() override;
  LoadStation(const LoadStation&) = delete;
  LoadStation& operator=(const LoadStation&) = delete;

  // Connects to the host; a connected station stays as it is.
  void Connect(const std::string& host, int port);
  // Starts the script on the station: it gets a session of its own, and
  // its global code runs now. The address is where its Connect goes
  // (unless the script names a server). A failure: the script did not
  // start (a compile error, reported to setup.onError).
  Status RunScript(scripting::ScripterSetup setup, const std::string& host, int port);
  // The station's script, while it runs.
  [[nodiscard]] scripting::TarvoScripter* script() const noexcept;
  // Stops the script (OnStopScript) before the station goes.
  void StopScript();
  // Sends bytes on the connection; fails when not connected.
  [[nodiscard]] Status SendBytes(std::string_view bytes);
  // Builds the named message of the document (for the offered rate).
  [[nodiscard]] std::unique_ptr<MessageInstance> Build(std::string_view name);
  // The reply the message's definition names, or empty.
  [[nodiscard]] std::string ReplyNameOf(const MessageInstance& message) const;

  [[nodiscard]] int slot() const noexcept { return slot_; }
  [[nodiscard]] std::uint32_t generation() const noexcept { return generation_; }
  [[nodiscard]] State state() const noexcept { return state_; }
  [[nodiscard]] bool connected() const noexcept { return state_ == State::Connected; }
  // When the station was created or last lost its connection.
  [[nodiscard]] std::int64_t changedMs() const noexcept { return changedMs_; }
  [[nodiscard]] CTarvoDoc& document() const noexcept { return document_; }

 private:
  // StationEvents
  void ConnectFailed(int socketError, CStation& station) override;
  void MessageReceived(std::string_view message) override;
  void Disconnected() override;
  void Connected(CStation& station) override;
  // ReplyPort
  void Send(std::unique_ptr<MessageInstance> message) override;
  void Log(std::string_view line) override;
  [[nodiscard]] ReplySettings Settings() const override;

  class ScriptSession;

  void Lost();
  void Open(const std::string& host, int port);
  void Close();

  int slot_;
  std::uint32_t generation_;
  CTarvoDoc& document_;
  LoadStationHost& host_;
  FramingSettings framing_;
  std::shared_ptr<TlsContext> tls_;
  State state_ = State::Idle;
  std::int64_t changedMs_;
  VariableStore variables_;
  FieldGroupSession groups_;
  bool groupsBuilt_ = false;
  MessageRules rules_;
  StationPtr station_;
  std::unique_ptr<ScriptSession> session_;  // with a script
};

}  // namespace tarvo
