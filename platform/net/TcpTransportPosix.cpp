// The TCP transport on POSIX sockets.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/net/SlicedWait.h"
#include "platform/net/SocketErrors.h"
#include "platform/net/Transport.h"

namespace platform::net {
namespace {

using Clock = std::chrono::steady_clock;

// Waits for `events` on `fd`; a negative timeout waits without a limit. An error or hang-up
// counts as ready so that the following call reports it.
int WaitOnce(int fd, short events, int timeout_ms) {
  // Deadline for retries after EINTR; each retry polls only for the time left, rounded up.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int wait_ms = -1;
    if (timeout_ms >= 0) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      wait_ms = left.count() > 0 ? static_cast<int>(left.count()) : 0;
    }
    pollfd entry{fd, events, 0};
    const int result = poll(&entry, 1, wait_ms);
    if (result > 0) return kNoError;
    if (result == 0) return kWsaeTimedOut;
    if (errno != EINTR) return MapErrno(errno);
  }
}

int Wait(int fd, short events, int timeout_ms, const KeepWaiting& keep_waiting) {
  // A closed transport has fd_ -1, so its waits fail at once instead of polling a negative
  // descriptor.
  if (fd < 0) return kWsaeNotSock;
  return SlicedWait(timeout_ms, keep_waiting,
                    [fd, events](int slice_ms) { return WaitOnce(fd, events, slice_ms); });
}

// Connects `fd` without blocking in connect itself: the attempt goes on in the background while
// the wait for it is sliced. The socket is blocking again afterwards.
int ConnectSliced(int fd, const sockaddr* address, socklen_t length,
                  const KeepWaiting& keep_waiting) {
  const int flags = fcntl(fd, F_GETFL);
  // Non-blocking mode makes connect return at once with EINPROGRESS, so the wait can be sliced and
  // stopped by the check.
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return MapErrno(errno);
  int error = kNoError;
  if (connect(fd, address, length) != 0) {
    // EINTR leaves the attempt going on, as EINPROGRESS does.
    if (errno != EINPROGRESS && errno != EINTR) return MapErrno(errno);
    // No time limit: the wait ends when the attempt finishes or fails, or when the check says
    // stop.
    error = Wait(fd, POLLOUT, -1, keep_waiting);
    if (error == kNoError) {
      int result = 0;
      socklen_t size = sizeof(result);
      // Writable does not mean connected: SO_ERROR holds the attempt's own result.
      if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &result, &size) != 0) result = errno;
      error = MapErrno(result);
    }
  }
  // Flags are restored only on success; on failure Connect closes the descriptor anyway.
  if (error == kNoError && fcntl(fd, F_SETFL, flags) != 0) error = MapErrno(errno);
  return error;
}

bool IsAnyAddress(const std::string& address) {
  return address.empty() || address == "0.0.0.0" || address == "::";
}

// Binds `fd` to the local address in the address family of the connection.
int BindLocal(int fd, int family, const std::string& address) {
  if (IsAnyAddress(address)) return kNoError;
  sockaddr_storage local{};
  socklen_t length = 0;
  // The text must be of the resolved entry's family: an IPv4 address for an IPv6 entry gives
  // kWsaeAddrNotAvail, and the next entry is tried.
  if (family == AF_INET) {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&local);
    v4->sin_family = AF_INET;
    if (inet_pton(AF_INET, address.c_str(), &v4->sin_addr) != 1) return kWsaeAddrNotAvail;
    length = sizeof(sockaddr_in);
  } else {
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&local);
    v6->sin6_family = AF_INET6;
    if (inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) != 1) return kWsaeAddrNotAvail;
    length = sizeof(sockaddr_in6);
  }
  if (bind(fd, reinterpret_cast<sockaddr*>(&local), length) != 0) return MapErrno(errno);
  return kNoError;
}

class PosixTcpTransport final : public Transport {
 public:
  ~PosixTcpTransport() override { Close(); }

  int Connect(const std::string& host, const std::string& port, const ConnectOptions& options,
              const KeepWaiting& keep_waiting) override {
    Close();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    // Cleared so that the errno passed along with the resolver's code is one this call set.
    errno = 0;
    const int resolved = getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
    if (resolved != 0) return MapResolverError(resolved, errno);
    // Each failed entry overwrites this, so after all entries fail the caller sees the last one's
    // error.
    int error = kWsaHostNotFound;
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
      const int fd =
          socket(entry->ai_family, entry->ai_socktype | SOCK_CLOEXEC, entry->ai_protocol);
      if (fd < 0) {
        error = MapErrno(errno);
        continue;
      }
      // Buffer sizes go in before connect so they hold from the handshake on; failures are
      // ignored.
      SetBufferSizes(fd, options);
      error = BindLocal(fd, entry->ai_family, options.local_address);
      if (error == kNoError) {
        error = ConnectSliced(fd, entry->ai_addr, entry->ai_addrlen, keep_waiting);
      }
      if (error == kNoError) {
        fd_ = fd;
        break;
      }
      close(fd);
      // Stopped: no further address is tried.
      if (error == kWsaeIntr) break;
    }
    freeaddrinfo(found);
    // fd_ is still -1 when no entry connected, since Close ran first.
    if (fd_ < 0) return error;
    const int one = 1;
    // Nagle's algorithm is turned off so small writes go out at once; a failure here is ignored.
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    return kNoError;
  }

  void Close() override {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

  bool IsOpen() const override { return fd_ >= 0; }

  int WaitReadable(int timeout_ms, const KeepWaiting& keep_waiting) override {
    return Wait(fd_, POLLIN, timeout_ms, keep_waiting);
  }

  int Receive(char* buffer, std::size_t size, std::size_t& received) override {
    received = 0;
    if (fd_ < 0) return kWsaeNotSock;
    ssize_t count;
    do {
      count = recv(fd_, buffer, size, 0);
    } while (count < 0 && errno == EINTR);
    if (count < 0) return MapErrno(errno);
    if (count == 0) return kWsaeConnReset;  // the peer has closed the connection
    received = static_cast<std::size_t>(count);
    return kNoError;
  }

  int Send(const char* data, std::size_t size, int timeout_ms,
           const KeepWaiting& keep_waiting) override {
    if (fd_ < 0) return kWsaeNotSock;
    while (size > 0) {
      // SendTimeout 0 or below becomes -1, no limit; the limit applies to each wait for room, not
      // to the whole send.
      const int ready = Wait(fd_, POLLOUT, timeout_ms > 0 ? timeout_ms : -1, keep_waiting);
      if (ready != kNoError) return ready;
      // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; MSG_DONTWAIT makes send take what
      // fits and return instead of blocking.
      const ssize_t count = send(fd_, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (count < 0) {
        // Nothing fit after all, or send was interrupted: back to the wait.
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
        return MapErrno(errno);
      }
      data += count;
      size -= static_cast<std::size_t>(count);
    }
    return kNoError;
  }

 private:
  static void SetBufferSizes(int fd, const ConnectOptions& options) {
    if (options.send_buffer > 0) {
      setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &options.send_buffer, sizeof(options.send_buffer));
    }
    if (options.receive_buffer > 0) {
      setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &options.receive_buffer,
                 sizeof(options.receive_buffer));
    }
  }

  int fd_ = -1;
};

}  // namespace

// Called by TTCPBlockSocket's default constructor; each call gives a new, unconnected transport.
std::unique_ptr<Transport> CreateTcpTransport() { return std::make_unique<PosixTcpTransport>(); }

}  // namespace platform::net
