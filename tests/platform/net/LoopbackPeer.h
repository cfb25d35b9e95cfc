// A scripted TCP peer on 127.0.0.1 for socket and HTTP client tests, on POSIX sockets and on
// Winsock. It listens on a free port, accepts connections on its own thread and runs the test's
// script on each. Every wait is bounded: accept and each read give up after a few seconds, so no
// test can hang.
#pragma once

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace testing_net {

inline constexpr int kPeerWaitMs = 5000;

// The few socket calls the peers make, on either platform.
#ifdef _WIN32
using PeerSocket = SOCKET;
inline constexpr PeerSocket kNoSocket = INVALID_SOCKET;
inline void CloseSocket(PeerSocket fd) { closesocket(fd); }
inline void StartSockets() {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  (void)started;
}
inline constexpr int kSendFlags = 0;
#else
using PeerSocket = int;
inline constexpr PeerSocket kNoSocket = -1;
inline void CloseSocket(PeerSocket fd) { close(fd); }
inline void StartSockets() {}
inline constexpr int kSendFlags = MSG_NOSIGNAL;
#endif

template <typename T>
void SetOption(PeerSocket fd, int level, int name, const T& value) {
  setsockopt(fd, level, name, reinterpret_cast<const char*>(&value), sizeof(value));
}

// True when `fd` becomes readable (or, with `for_write`, writable) within `wait_ms`.
inline bool WaitReady(PeerSocket fd, int wait_ms, bool for_write = false) {
#ifdef _WIN32
  fd_set ready;
  FD_ZERO(&ready);
  FD_SET(fd, &ready);
  fd_set failed;
  FD_ZERO(&failed);
  FD_SET(fd, &failed);
  timeval limit{wait_ms / 1000, (wait_ms % 1000) * 1000};
  return select(0, for_write ? nullptr : &ready, for_write ? &ready : nullptr, &failed, &limit) > 0;
#else
  pollfd entry{fd, static_cast<short>(for_write ? POLLOUT : POLLIN), 0};
  return poll(&entry, 1, wait_ms) > 0;
#endif
}

// A listening socket on 127.0.0.1 at a free port; nothing accepts unless asked.
inline PeerSocket Listen(int backlog, int receive_buffer, int& port) {
  StartSockets();
  const PeerSocket fd = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (receive_buffer > 0) SetOption(fd, SOL_SOCKET, SO_RCVBUF, receive_buffer);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  listen(fd, backlog);
  socklen_t length = sizeof(address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

// One accepted connection, seen from the peer's side.
class PeerConnection {
 public:
  explicit PeerConnection(PeerSocket fd) : fd_(fd) {}
  PeerConnection(const PeerConnection&) = delete;
  PeerConnection& operator=(const PeerConnection&) = delete;
  ~PeerConnection() { Close(); }

  // Reads whatever arrives within `wait_ms`; empty when nothing came or the client closed.
  std::string ReadSome(int wait_ms = kPeerWaitMs) {
    if (fd_ == kNoSocket || !WaitReady(fd_, wait_ms)) return {};
    char buffer[65536];
    const auto count = recv(fd_, buffer, sizeof(buffer), 0);
    if (count <= 0) return {};
    received_.append(buffer, static_cast<std::size_t>(count));
    return std::string(buffer, static_cast<std::size_t>(count));
  }
  // Reads up to and including the empty line that ends the request head; the head, or what
  // arrived when it did not come whole.
  std::string ReadHead() {
    for (;;) {
      const std::size_t end = received_.find("\r\n\r\n", consumed_);
      if (end != std::string::npos) {
        std::string head = received_.substr(consumed_, end + 4 - consumed_);
        consumed_ = end + 4;
        return head;
      }
      if (ReadSome().empty()) return received_.substr(consumed_);
    }
  }
  // Reads `count` more bytes after what ReadHead took (fewer when the client stops sending).
  std::string ReadBytes(std::size_t count) {
    while (received_.size() - consumed_ < count) {
      if (ReadSome().empty()) break;
    }
    const std::size_t take = std::min(count, received_.size() - consumed_);
    std::string bytes = received_.substr(consumed_, take);
    consumed_ += take;
    return bytes;
  }
  // Reads a whole request: the head and the body its Content-Length announces.
  std::string ReadRequest() {
    std::string request = ReadHead();
    const std::size_t at = request.find("Content-Length: ");
    if (at != std::string::npos) {
      request += ReadBytes(std::stoull(request.substr(at + 16)));
    }
    return request;
  }
  // Sends all of `bytes`; false when the client has gone.
  bool Send(std::string_view bytes) {
    while (fd_ != kNoSocket && !bytes.empty()) {
      const auto count = send(fd_, bytes.data(), static_cast<int>(bytes.size()), kSendFlags);
      if (count <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return fd_ != kNoSocket;
  }
  static void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  // Waits (bounded) until the test sets `flag`, doing nothing meanwhile: a peer that neither
  // reads nor closes until the client side is done, however long that takes.
  static void PauseUntil(const std::atomic<bool>& flag, int wait_ms = 15000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    while (!flag && std::chrono::steady_clock::now() < deadline) Pause(10);
  }
  // Waits (bounded) until the client has closed its side, reading and dropping what comes.
  // True when it did.
  bool WaitForClientClose(int wait_ms = kPeerWaitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    while (fd_ != kNoSocket && std::chrono::steady_clock::now() < deadline) {
      if (!WaitReady(fd_, 50)) continue;
      char buffer[65536];
      if (recv(fd_, buffer, sizeof(buffer), 0) <= 0) return true;
    }
    return false;
  }
  void Close() {
    if (fd_ != kNoSocket) CloseSocket(fd_);
    fd_ = kNoSocket;
  }
  // Closes with a reset (RST) instead of an orderly close.
  void Reset() {
    if (fd_ == kNoSocket) return;
    SetOption(fd_, SOL_SOCKET, SO_LINGER, linger{1, 0});
    Close();
  }
  void SetReceiveBuffer(int size) { SetOption(fd_, SOL_SOCKET, SO_RCVBUF, size); }
  const std::string& received() const { return received_; }

 private:
  PeerSocket fd_;
  std::string received_;
  std::size_t consumed_ = 0;
};

// Listens on 127.0.0.1 at a free port and runs `script` on each of up to `connections`
// accepted connections, one after the other. The destructor waits for the script to end.
class LoopbackPeer {
 public:
  using Script = std::function<void(PeerConnection&, int index)>;

  explicit LoopbackPeer(Script script, int connections = 1, int receive_buffer = 0)
      : script_(std::move(script)) {
    listen_fd_ = Listen(4, receive_buffer, port_);
    thread_ = std::thread([this, connections] {
      for (int i = 0; i < connections; ++i) {
        if (!WaitReady(listen_fd_, kPeerWaitMs)) break;
        const PeerSocket fd = accept(listen_fd_, nullptr, nullptr);
        if (fd == kNoSocket) break;
        PeerConnection connection(fd);
        script_(connection, i);
        std::lock_guard<std::mutex> lock(mutex_);
        received_.push_back(connection.received());
        ++accepted_;
      }
    });
  }
  LoopbackPeer(const LoopbackPeer&) = delete;
  LoopbackPeer& operator=(const LoopbackPeer&) = delete;
  ~LoopbackPeer() {
    Join();
    CloseSocket(listen_fd_);
  }

  int port() const { return port_; }
  std::string Url(std::string_view path = "/dok/depository_in.pl") const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }
  // Waits for the script to end; then received() holds what each connection got.
  void Join() {
    if (thread_.joinable()) thread_.join();
  }
  std::vector<std::string> received() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
  }
  int accepted() {
    std::lock_guard<std::mutex> lock(mutex_);
    return accepted_;
  }

 private:
  Script script_;
  PeerSocket listen_fd_ = kNoSocket;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> received_;
  int accepted_ = 0;
};

// A listener that never accepts, its backlog filled by connections of its own, so that a
// further connect to it waits (the system drops its handshake) until the system gives up.
// full() tells whether the filling worked: a connect of its own stayed unanswered.
class FullListener {
 public:
  FullListener() {
    listen_fd_ = Listen(0, 0, port_);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<unsigned short>(port_));
    for (int i = 0; i < 64 && !full_; ++i) {
      const PeerSocket fd = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
      SetNonBlocking(fd);
      connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
      clients_.push_back(fd);
      full_ = !WaitReady(fd, 300, /*for_write=*/true);
    }
  }
  FullListener(const FullListener&) = delete;
  FullListener& operator=(const FullListener&) = delete;
  ~FullListener() {
    for (const PeerSocket fd : clients_) CloseSocket(fd);
    CloseSocket(listen_fd_);
  }
  int port() const { return port_; }
  bool full() const { return full_; }

 private:
  static void SetNonBlocking(PeerSocket fd) {
#ifdef _WIN32
    u_long on = 1;
    ioctlsocket(fd, FIONBIO, &on);
#else
    const int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
#endif
  }

  PeerSocket listen_fd_ = kNoSocket;
  int port_ = 0;
  bool full_ = false;
  std::vector<PeerSocket> clients_;
};

// A port on 127.0.0.1 where nothing listens (bound, then released).
inline int UnusedPort() {
  StartSockets();
  const PeerSocket fd = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  socklen_t length = sizeof(address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  CloseSocket(fd);
  return ntohs(address.sin_port);
}

}  // namespace testing_net
