#include "host_simulator/relay_engine.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tarvo {
namespace {

constexpr std::uint32_t kListenerSlot = 0xFFFFFFFFu;
constexpr int kEventBatch = 512;

std::uint64_t Key(int fd, std::uint32_t slot) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(fd)) << 32) | slot;
}

void SetOption(int fd, int level, int name) {
  const int on = 1;
  ::setsockopt(fd, level, name, &on, sizeof on);
}

}  // namespace

RelayEngine::RelayEngine() { epollFd_ = ::epoll_create1(EPOLL_CLOEXEC); }

RelayEngine::~RelayEngine() {
  Stop();
  if (epollFd_ >= 0) ::close(epollFd_);
}

Status RelayEngine::Start(const Options& options) {
  Stop();
  options_ = options;
  auto fail = [&](StartError e, const char* step) {
    const int error = errno;
    if (listenFd_ >= 0) ::close(listenFd_);
    listenFd_ = -1;
    char text[300];
    std::snprintf(text, sizeof text, "%s %s:%d failed: %s (errno %d)", step, options.bindAddress.c_str(),
                  options.port, std::strerror(error), error);
    return Status::Fail(e, text);
  };
  sockaddr_storage addr{};
  socklen_t addrLen = 0;
  int family = AF_INET;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&addr);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&addr);
  if (options.port < 0 || options.port > 65535) {
    errno = EINVAL;
    return fail(StartError::Bind, "bind to");
  }
  if (::inet_pton(AF_INET, options.bindAddress.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(static_cast<std::uint16_t>(options.port));
    addrLen = sizeof *v4;
  } else if (::inet_pton(AF_INET6, options.bindAddress.c_str(), &v6->sin6_addr) == 1) {
    family = AF_INET6;
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<std::uint16_t>(options.port));
    addrLen = sizeof *v6;
  } else {
    errno = EINVAL;
    return fail(StartError::Bind, "bind to");
  }
  listenFd_ = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) return fail(StartError::Socket, "socket for");
  SetOption(listenFd_, SOL_SOCKET, SO_KEEPALIVE);
  SetOption(listenFd_, SOL_SOCKET, SO_REUSEADDR);
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), addrLen) != 0) return fail(StartError::Bind, "bind to");
  // Thousands of stations may connect at once (load generators); the
  // system caps the queue at its own maximum.
  const int backlog = std::max(4096, options.maxStations);
  if (::listen(listenFd_, backlog) != 0) return fail(StartError::Bind, "listen on");
  socklen_t len = sizeof addr;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
  boundPort_ = ntohs(family == AF_INET ? v4->sin_port : v6->sin6_port);

  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.u64 = Key(listenFd_, kListenerSlot);
  if (::epoll_ctl(epollFd_, EPOLL_CTL_ADD, listenFd_, &ev) != 0) return fail(StartError::Socket, "watching");
  if (spareFd_ < 0) spareFd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);

  slots_.clear();
  slots_.resize(static_cast<std::size_t>(std::max(options.maxStations, 0)));
  firstFree_ = 0;
  connected_ = 0;
  relayed_ = 0;
  framingErrors_ = 0;
  lastFramingError_.clear();
  readBuffer_.resize(std::max<std::size_t>(options.readChunk, 1));
  listChanged_ = true;
  return Status::Ok();
}

void RelayEngine::Stop() {
  for (std::size_t k = 0; k < slots_.size(); ++k) {
    if (slots_[k].fd >= 0) Close(k);
  }
  slots_.clear();
  if (listenFd_ >= 0) {
    ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, listenFd_, nullptr);
    ::close(listenFd_);
    listenFd_ = -1;
  }
  boundPort_ = 0;
  listChanged_ = true;
}

void RelayEngine::Reset() {
  for (auto& s : slots_) {
    s.inMsgs = 0;
    s.outMsgs = 0;
  }
}

void RelayEngine::Poll(int timeoutMs) {
  if (epollFd_ < 0 || listenFd_ < 0) return;
  epoll_event events[kEventBatch];
  // A bounded number of rounds, so that the caller's timers still run under
  // full load.
  for (int round = 0; round < 8; ++round) {
    const int n = ::epoll_wait(epollFd_, events, kEventBatch, round == 0 ? timeoutMs : 0);
    if (n <= 0) return;
    for (int i = 0; i < n; ++i) {
      const auto slot = static_cast<std::uint32_t>(events[i].data.u64 & 0xFFFFFFFFu);
      const int fd = static_cast<int>(events[i].data.u64 >> 32);
      if (slot == kListenerSlot) {
        if (listenFd_ >= 0) Accept();
        continue;
      }
      // The slot may have been closed, or closed and reused, earlier in
      // this batch.
      if (slot >= slots_.size() || slots_[slot].fd != fd) continue;
      const std::uint32_t e = events[i].events;
      if (e & EPOLLOUT) OnWritable(slot);
      if (slots_[slot].fd != fd) continue;
      if (e & EPOLLIN) {
        OnReadable(slot);
      } else if (e & (EPOLLERR | EPOLLHUP)) {
        Close(slot);
      }
    }
    if (n < kEventBatch) return;
  }
}

void RelayEngine::Accept() {
  for (;;) {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if ((errno == EMFILE || errno == ENFILE) && spareFd_ >= 0) {
        // Out of descriptors: take the waiting connection with the spare
        // one and close it, so that the listener does not stay readable.
        ::close(spareFd_);
        const int refused = ::accept(listenFd_, nullptr, nullptr);
        if (refused >= 0) ::close(refused);
        spareFd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        continue;
      }
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;  // EAGAIN: nothing more waiting
    }
    std::size_t k = firstFree_;
    while (k < slots_.size() && slots_[k].fd >= 0) ++k;
    if (k >= slots_.size()) {
      ::close(fd);  // every slot taken
      continue;
    }
    firstFree_ = k + 1;
    SetOption(fd, SOL_SOCKET, SO_KEEPALIVE);
    SetOption(fd, IPPROTO_TCP, TCP_NODELAY);
    Slot& s = slots_[k];
    s = Slot{};
    s.fd = fd;
    if (options_.framing) s.framer = std::make_unique<StationFramer>(*options_.framing);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = Key(fd, static_cast<std::uint32_t>(k));
    if (::epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &ev) != 0) {
      ::close(fd);
      s.fd = -1;
      firstFree_ = std::min(firstFree_, k);
      continue;
    }
    ++connected_;
    listChanged_ = true;
  }
}

void RelayEngine::OnReadable(std::size_t k) {
  Slot& s = slots_[k];
  const ssize_t n = ::recv(s.fd, readBuffer_.data(), readBuffer_.size(), 0);
  if (n == 0) {
    if (s.pending.empty()) {
      Close(k);
      return;
    }
    // Half closed: nothing more comes from it, but what was relayed to it
    // is delivered before it is closed.
    s.draining = true;
    s.readPaused = true;
    UpdateEvents(k);
    return;
  }
  if (n < 0) {
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) Close(k);
    return;
  }
  std::uint16_t count = 1;
  if (s.framer) {
    const auto messages = CountMessages(k, std::string_view(readBuffer_.data(), static_cast<std::size_t>(n)));
    if (!messages) {
      // The rest of this stream cannot be told apart; its partner would
      // only get the same error from it.
      Close(k);
      return;
    }
    count = *messages;
  }
  s.inMsgs = static_cast<std::uint16_t>(s.inMsgs + count);
  const std::size_t partner = k ^ 1u;
  // Without a partner in range or connected the bytes are dropped.
  if (partner >= slots_.size() || slots_[partner].fd < 0) return;
  Forward(partner, k, readBuffer_.data(), static_cast<std::size_t>(n), count);
}

std::optional<std::uint16_t> RelayEngine::CountMessages(std::size_t k, std::string_view bytes) {
  StationFramer& framer = *slots_[k].framer;
  framer.Feed(bytes);
  std::uint16_t count = 0;
  for (;;) {
    const auto r = framer.Cut();
    if (r == StationFramer::CutResult::Message) {
      ++count;
      continue;
    }
    if (r == StationFramer::CutResult::NeedMore) return count;
    ++framingErrors_;
    lastFramingError_ = "Station " + std::to_string(k + 1) + ": " +
                        (r == StationFramer::CutResult::TooLarge ? "Message Too Large Received."
                                                                  : "Invalid Message Length Received.");
    return std::nullopt;
  }
}

void RelayEngine::Forward(std::size_t to, std::size_t from, const char* data, std::size_t size,
                          std::uint16_t messages) {
  Slot& t = slots_[to];
  t.outMsgs = static_cast<std::uint16_t>(t.outMsgs + messages);
  relayed_ += messages;
  std::size_t sent = 0;
  if (t.pending.empty()) {
    const ssize_t w = ::send(t.fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (w > 0) sent = static_cast<std::size_t>(w);
    // A hard error shows up as a hang-up event on that socket; the bytes are
    // then dropped with the connection.
  }
  if (sent == size) return;
  // What the socket did not take waits for it to be writable again; no
  // byte is dropped while both stations are connected.
  t.pending.append(data + sent, size - sent);
  bool changed = false;
  if (!t.wantWrite) {
    t.wantWrite = true;
    changed = true;
  }
  if (changed) UpdateEvents(to);
  if (t.pending.size() >= options_.highWater && !slots_[from].readPaused) {
    slots_[from].readPaused = true;
    UpdateEvents(from);
  }
}

void RelayEngine::OnWritable(std::size_t k) {
  Slot& s = slots_[k];
  if (!s.pending.empty()) {
    const ssize_t w = ::send(s.fd, s.pending.data(), s.pending.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (w < 0) {
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) Close(k);
      return;
    }
    s.pending.erase(0, static_cast<std::size_t>(w));
  }
  if (s.pending.empty()) {
    if (s.draining) {
      Close(k);
      return;
    }
    std::string().swap(s.pending);  // an idle station keeps no buffer
    s.wantWrite = false;
    UpdateEvents(k);
  }
  const std::size_t partner = k ^ 1u;
  if (partner < slots_.size() && slots_[partner].fd >= 0 && slots_[partner].readPaused &&
      s.pending.size() <= options_.lowWater) {
    slots_[partner].readPaused = false;
    UpdateEvents(partner);
  }
}

void RelayEngine::UpdateEvents(std::size_t k) {
  Slot& s = slots_[k];
  epoll_event ev{};
  ev.events = (s.readPaused ? 0u : static_cast<std::uint32_t>(EPOLLIN)) | (s.wantWrite ? static_cast<std::uint32_t>(EPOLLOUT) : 0u);
  ev.data.u64 = Key(s.fd, static_cast<std::uint32_t>(k));
  ::epoll_ctl(epollFd_, EPOLL_CTL_MOD, s.fd, &ev);
}

void RelayEngine::Close(std::size_t k) {
  Slot& s = slots_[k];
  if (s.fd < 0) return;
  ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, s.fd, nullptr);
  ::shutdown(s.fd, SHUT_RDWR);
  ::close(s.fd);
  s = Slot{};
  --connected_;
  firstFree_ = std::min(firstFree_, k);
  listChanged_ = true;
  // A partner held back for this station's buffer may read again (its
  // bytes are now dropped, as for any station without a partner).
  const std::size_t partner = k ^ 1u;
  if (partner < slots_.size() && slots_[partner].fd >= 0 && slots_[partner].readPaused) {
    slots_[partner].readPaused = false;
    UpdateEvents(partner);
  }
}

}  // namespace tarvo
