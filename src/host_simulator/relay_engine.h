// The host simulator's relay: one listening socket, numbered slots, and the
// bytes that arrive from the station in slot k passed unchanged to the
// station in slot k XOR 1.
//
// The engine owns one epoll instance; the program's event loop watches only
// its descriptor and calls Poll() when it is readable, so the cost of a
// wake-up does not grow with the number of stations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "comms/station_framer.h"
#include "utils/result.h"

namespace tarvo {

class RelayEngine {
 public:
  struct Options {
    std::string bindAddress = "127.0.0.1";
    int port = 4112;        // 0 = any free port
    int maxStations = 2;
    std::size_t readChunk = 1000;  // bytes read per read event
    // A station whose partner has this many bytes waiting is not read from
    // until the partner has taken them down to lowWater.
    std::size_t highWater = 256 * 1024;
    std::size_t lowWater = 64 * 1024;
    // When the stations' length indicator is given, "In Msgs", "Out Msgs"
    // and the relayed count are whole messages rather than reads, and a
    // station whose stream breaks the framing is closed. The bytes still
    // pass unchanged, in the pieces they came in.
    std::optional<FramingSettings> framing;
  };

  // Kinds of start failure (the code of the failure status).
  enum class StartError { Socket = 1, Bind };

  RelayEngine();
  ~RelayEngine();
  RelayEngine(const RelayEngine&) = delete;
  RelayEngine& operator=(const RelayEngine&) = delete;

  // A failure's code is a StartError; its text names the step and the
  // system's error ("bind to 127.0.0.1:4112 failed: Address already in use
  // (errno 98)").
  [[nodiscard]] Status Start(const Options& options);
  // Closes the listening socket and every station connection.
  void Stop();
  bool running() const { return listenFd_ >= 0; }
  int boundPort() const { return boundPort_; }

  // The descriptor to watch for readability.
  int pollFd() const { return epollFd_; }
  // Handles what is ready, waiting at most timeoutMs for it.
  void Poll(int timeoutMs = 0);

  // Sets "In Msgs" and "Out Msgs" of every slot to 0.
  void Reset();

  std::size_t slotCount() const { return slots_.size(); }
  bool connected(std::size_t slot) const { return slots_[slot].fd >= 0; }
  std::uint16_t inMsgs(std::size_t slot) const { return slots_[slot].inMsgs; }
  std::uint16_t outMsgs(std::size_t slot) const { return slots_[slot].outMsgs; }
  // Bytes relayed to the station in slot and not yet taken by its socket.
  std::size_t pendingBytes(std::size_t slot) const { return slots_[slot].pending.size(); }
  std::size_t connectedCount() const { return connected_; }
  // Pieces passed to a partner since the start (for the TPS read-out).
  std::uint64_t relayedTotal() const { return relayed_; }
  // Stations closed because their stream broke the framing, and the text
  // of the last one ("Station 3: Invalid Message Length Received.").
  std::uint64_t framingErrors() const { return framingErrors_; }
  const std::string& lastFramingError() const { return lastFramingError_; }
  // Set by every accept and close; the caller clears it after refreshing.
  bool TakeListChanged() {
    const bool c = listChanged_;
    listChanged_ = false;
    return c;
  }

 private:
  struct Slot {
    int fd = -1;
    std::uint16_t inMsgs = 0;
    std::uint16_t outMsgs = 0;
    bool readPaused = false;
    bool wantWrite = false;
    // The station has closed its sending side: it still gets what was
    // relayed to it, and is closed once that is out.
    bool draining = false;
    std::string pending;  // bytes for this station not yet taken by its socket
    std::unique_ptr<StationFramer> framer;  // counts its messages when framing is given
  };

  // Whole messages in the bytes just read from slot k; nullopt when they
  // break the framing.
  std::optional<std::uint16_t> CountMessages(std::size_t k, std::string_view bytes);

  void Accept();
  void OnReadable(std::size_t slot);
  void OnWritable(std::size_t slot);
  void Forward(std::size_t to, std::size_t from, const char* data, std::size_t size, std::uint16_t messages);
  void Close(std::size_t slot);
  void UpdateEvents(std::size_t slot);

  Options options_;
  int epollFd_ = -1;
  int listenFd_ = -1;
  int spareFd_ = -1;  // given up to accept and refuse when out of descriptors
  int boundPort_ = 0;
  std::vector<Slot> slots_;
  std::size_t firstFree_ = 0;
  std::size_t connected_ = 0;
  std::uint64_t relayed_ = 0;
  bool listChanged_ = false;
  std::uint64_t framingErrors_ = 0;
  std::string lastFramingError_;
  std::string readBuffer_;
};

}  // namespace tarvo
