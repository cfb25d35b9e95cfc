// The TCP transport on Winsock 2. Winsock's error numbers are the layer's own, so they pass
// through unchanged.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <winsock2.h>
#include <ws2tcpip.h>

#include <chrono>
#include <climits>

#include "platform/net/SlicedWait.h"
#include "platform/net/SocketErrors.h"
#include "platform/net/Transport.h"

namespace platform::net {
namespace {

using Clock = std::chrono::steady_clock;

// Winsock is started once for the process and cleaned up at its end.
class WinsockLibrary {
 public:
  // Asks for Winsock 2.2 and keeps the result, so the destructor only cleans up a start that
  // succeeded.
  WinsockLibrary() {
    WSADATA data{};
    start_error_ = WSAStartup(MAKEWORD(2, 2), &data);
  }
  ~WinsockLibrary() {
    if (start_error_ == 0) WSACleanup();
  }
  int start_error() const { return start_error_; }

 private:
  int start_error_ = 0;
};

int StartWinsock() {
  // A function-local static, so Winsock starts on the first Connect, once per process even with
  // threads, and is cleaned up at exit.
  static WinsockLibrary library;
  // A failed start is reported as kWsaSysNotReady on every later Connect too, since the static is
  // built only once.
  return library.start_error() == 0 ? kNoError : kWsaSysNotReady;
}

bool IsAnyAddress(const std::string& address) {
  return address.empty() || address == "0.0.0.0" || address == "::";
}

int BindLocal(SOCKET handle, int family, const std::string& address) {
  if (IsAnyAddress(address)) return kNoError;
  sockaddr_storage local{};
  int length = 0;
  if (family == AF_INET) {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&local);
    v4->sin_family = AF_INET;
    // The text must be of the entry's family; otherwise kWsaeAddrNotAvail, and Connect goes on to
    // the next entry.
    if (inet_pton(AF_INET, address.c_str(), &v4->sin_addr) != 1) return kWsaeAddrNotAvail;
    length = sizeof(sockaddr_in);
  } else {
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&local);
    v6->sin6_family = AF_INET6;
    if (inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) != 1) return kWsaeAddrNotAvail;
    length = sizeof(sockaddr_in6);
  }
  if (bind(handle, reinterpret_cast<sockaddr*>(&local), length) != 0) return WSAGetLastError();
  return kNoError;
}

// Waits until `handle` can be written (`for_write`) or read; a negative timeout waits without a
// limit. A failed or closed connection counts as ready so that the next call reports it.
int WaitOnce(SOCKET handle, bool for_write, int timeout_ms) {
  // Deadline for retries after WSAEINTR; each select gets only the time left, rounded up.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    fd_set ready;
    fd_set failed;
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(handle, &ready);
    // The except set catches a failed non-blocking connect, which Winsock does not mark as
    // writable.
    FD_SET(handle, &failed);
    timeval limit{};
    timeval* limit_pointer = nullptr;
    if (timeout_ms >= 0) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left < 0) left = 0;
      // Milliseconds split for timeval: 2500 ms left gives 2 s and 500000 microseconds.
      limit.tv_sec = static_cast<long>(left / 1000);
      limit.tv_usec = static_cast<long>((left % 1000) * 1000);
      limit_pointer = &limit;
    }
    // Winsock ignores select's first argument, so 0 is passed.
    const int result = select(0, for_write ? nullptr : &ready, for_write ? &ready : nullptr,
                              &failed, limit_pointer);
    if (result > 0) return kNoError;
    if (result == 0) return kWsaeTimedOut;
    const int error = WSAGetLastError();
    if (error != WSAEINTR) return error;
  }
}

int Wait(SOCKET handle, bool for_write, int timeout_ms, const KeepWaiting& keep_waiting) {
  // A closed transport holds INVALID_SOCKET, and select is never called with it.
  if (handle == INVALID_SOCKET) return WSAENOTSOCK;
  return SlicedWait(timeout_ms, keep_waiting, [handle, for_write](int slice_ms) {
    return WaitOnce(handle, for_write, slice_ms);
  });
}

// Connects the non-blocking `handle`: the attempt goes on in the background while the wait for
// it is sliced; a failed attempt shows in the failed set, and SO_ERROR tells why.
int ConnectSliced(SOCKET handle, const sockaddr* address, int length,
                  const KeepWaiting& keep_waiting) {
  // The socket is already non-blocking, so connect normally fails with WSAEWOULDBLOCK while the
  // attempt goes on.
  if (connect(handle, address, length) == 0) return kNoError;
  const int started = WSAGetLastError();
  if (started != WSAEWOULDBLOCK && started != WSAEINPROGRESS) return started;
  const int waited = Wait(handle, true, -1, keep_waiting);
  if (waited != kNoError) return waited;
  // Either set ends the wait, so success or failure is read from SO_ERROR here.
  int result = 0;
  int size = sizeof(result);
  if (getsockopt(handle, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&result), &size) != 0) {
    return WSAGetLastError();
  }
  return result;
}

class WinsockTcpTransport final : public Transport {
 public:
  ~WinsockTcpTransport() override { Close(); }

  int Connect(const std::string& host, const std::string& port, const ConnectOptions& options,
              const KeepWaiting& keep_waiting) override {
    Close();
    // Winsock has to be started before getaddrinfo or socket can be used.
    const int started = StartWinsock();
    if (started != kNoError) return started;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    const int resolved = getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
    if (resolved != 0) return resolved;  // WSAHOST_NOT_FOUND and its kind
    // Each failed entry overwrites this, so after all entries fail the caller sees the last one's
    // error.
    int error = kWsaHostNotFound;
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
      const SOCKET candidate = socket(entry->ai_family, entry->ai_socktype, entry->ai_protocol);
      if (candidate == INVALID_SOCKET) {
        error = WSAGetLastError();
        continue;
      }
      SetBufferSizes(candidate, options);
      // Connect, sends and receives wait in select; the socket itself never blocks.
      u_long non_blocking = 1;
      error = ioctlsocket(candidate, FIONBIO, &non_blocking) == 0 ? kNoError : WSAGetLastError();
      if (error == kNoError) error = BindLocal(candidate, entry->ai_family, options.local_address);
      if (error == kNoError) {
        error = ConnectSliced(candidate, entry->ai_addr, static_cast<int>(entry->ai_addrlen),
                              keep_waiting);
      }
      if (error == kNoError) {
        handle_ = candidate;
        break;
      }
      closesocket(candidate);
      // Stopped: no further address is tried.
      if (error == kWsaeIntr) break;
    }
    freeaddrinfo(found);
    // handle_ is still INVALID_SOCKET when no entry connected, since Close ran first.
    if (handle_ == INVALID_SOCKET) return error;
    const BOOL one = TRUE;
    // Nagle's algorithm is turned off so small writes leave at once; a failure here is ignored.
    setsockopt(handle_, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof(one));
    return kNoError;
  }

  void Close() override {
    if (handle_ != INVALID_SOCKET) closesocket(handle_);
    handle_ = INVALID_SOCKET;
  }

  bool IsOpen() const override { return handle_ != INVALID_SOCKET; }

  int WaitReadable(int timeout_ms, const KeepWaiting& keep_waiting) override {
    return Wait(handle_, false, timeout_ms, keep_waiting);
  }

  int Receive(char* buffer, std::size_t size, std::size_t& received) override {
    received = 0;
    if (handle_ == INVALID_SOCKET) return WSAENOTSOCK;
    // recv takes an int length, so a larger request is capped at INT_MAX; fewer bytes are normal
    // anyway.
    const int wanted = size > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(size);
    const int count = recv(handle_, buffer, wanted, 0);
    if (count > 0) {
      received = static_cast<std::size_t>(count);
      return kNoError;
    }
    if (count == 0) return kWsaeConnReset;  // the peer has closed the connection
    const int error = WSAGetLastError();
    // Nothing to take after all: the caller waits again.
    return error == WSAEWOULDBLOCK ? kNoError : error;
  }

  int Send(const char* data, std::size_t size, int timeout_ms,
           const KeepWaiting& keep_waiting) override {
    if (handle_ == INVALID_SOCKET) return WSAENOTSOCK;
    while (size > 0) {
      // SendTimeout 0 or below becomes -1, no limit, for each wait for room.
      const int ready = Wait(handle_, true, timeout_ms > 0 ? timeout_ms : -1, keep_waiting);
      if (ready != kNoError) return ready;
      // send takes an int length too; a larger buffer goes out over several turns of the loop.
      const int piece = size > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(size);
      const int count = send(handle_, data, piece, 0);
      if (count == SOCKET_ERROR) {
        const int error = WSAGetLastError();
        // Even after select reported room, send may take nothing; back to the wait.
        if (error == WSAEWOULDBLOCK || error == WSAEINTR) continue;
        return error;
      }
      // send may take only part; the rest goes out on the next turn.
      data += count;
      size -= static_cast<std::size_t>(count);
    }
    return kNoError;
  }

 private:
  static void SetBufferSizes(SOCKET handle, const ConnectOptions& options) {
    // Winsock's setsockopt takes the value as const char*; failures are ignored and the system's
    // sizes stay.
    if (options.send_buffer > 0) {
      setsockopt(handle, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&options.send_buffer),
                 sizeof(options.send_buffer));
    }
    if (options.receive_buffer > 0) {
      setsockopt(handle, SOL_SOCKET, SO_RCVBUF,
                 reinterpret_cast<const char*>(&options.receive_buffer),
                 sizeof(options.receive_buffer));
    }
  }

  SOCKET handle_ = INVALID_SOCKET;
};

}  // namespace

// Called by TTCPBlockSocket's default constructor; Winsock itself starts only at the first
// Connect.
std::unique_ptr<Transport> CreateTcpTransport() { return std::make_unique<WinsockTcpTransport>(); }

}  // namespace platform::net
