// The raw byte connection under TTCPBlockSocket: the platform's TCP socket (POSIX or Winsock),
// or an in-memory peer for tests and fuzzing. Every result is a Winsock error number
// (platform/net/SocketErrors.h), 0 for success.
//
// Every operation that waits (Connect, WaitReadable, Send) takes a KeepWaiting check and calls it
// at least every kWaitSliceMs while it waits; when the check returns false the operation ends
// at once with 10004 (kWsaeIntr). An empty check never ends a wait.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace platform::net {

struct ConnectOptions {
  // Local address to bind before connecting; "0.0.0.0" (or empty) binds to any address.
  std::string local_address = "0.0.0.0";
  // Socket buffer sizes in bytes; 0 keeps the system's default.
  int send_buffer = 0;
  int receive_buffer = 0;
};

// Asked while an operation waits: true to go on waiting, false to stop it with 10004.
using KeepWaiting = std::function<bool()>;

// The longest a wait goes without asking its KeepWaiting check.
inline constexpr int kWaitSliceMs = 100;

class Transport {
 public:
  virtual ~Transport() = default;

  // Resolves `host` and makes a TCP connection to `port` (tried address by address), waiting
  // for each attempt without a limit of its own (the system's). Closes any previous connection
  // first. 11001 when the name is unknown, 10061 when refused, 10004 when stopped.
  virtual int Connect(const std::string& host, const std::string& port,
                      const ConnectOptions& options, const KeepWaiting& keep_waiting) = 0;
  // Closes the connection; harmless when none is open.
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  // Waits up to `timeout_ms` (0: just polls) until data or the peer's close can be received.
  // 0 when readable, 10060 when the wait ran out, 10004 when stopped, another error when the
  // connection failed.
  virtual int WaitReadable(int timeout_ms, const KeepWaiting& keep_waiting) = 0;
  // Receives what has arrived (at most `size` bytes) into `buffer`; call after WaitReadable.
  // Never waits. Sets `received`; 0 bytes without an error means nothing could be taken after
  // all (wait again). 10054 when the peer has closed the connection.
  virtual int Receive(char* buffer, std::size_t size, std::size_t& received) = 0;
  // Sends every byte. Gives up with 10060 when the peer takes no data for `timeout_ms`
  // (0: no limit); 10054 when the peer has closed or reset the connection; 10004 when stopped.
  virtual int Send(const char* data, std::size_t size, int timeout_ms,
                   const KeepWaiting& keep_waiting) = 0;
};

// The platform's TCP transport.
std::unique_ptr<Transport> CreateTcpTransport();

}  // namespace platform::net
