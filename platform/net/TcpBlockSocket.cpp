/*
 * Implements the blocking socket as a read buffer over a Transport. Line, packet and counted reads
 * take bytes from buffer_ at buffer_pos_ first, and reach the transport only through FillBuffer or
 * the counted read's own receives. Each public call leaves its outcome in last_error_. With
 * ConvertLineEnd on, pending_line_end_ carries the possible second half of a line end across
 * packets, and whichever read gets the next byte drops it if it matches. CloseSocket, which
 * Connect calls first, forgets both.
 */
#include "platform/net/TcpBlockSocket.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/net/Base64.h"
#include "platform/net/SocketErrors.h"

namespace platform::net {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kDefaultReceivePiece = 65536;
// Counted reads go straight into the caller's string in pieces of at most this size.
constexpr std::size_t kCountedPiece = 256 * 1024;

// A negative timeout counts as 0: the deadline is now, and the reads using it just poll.
Clock::time_point DeadlineAfter(int timeout_ms) {
  return Clock::now() + std::chrono::milliseconds(std::max(timeout_ms, 0));
}

// Truncated to whole milliseconds and never below 0, so a late call polls rather than passing a
// negative, unlimited wait.
int MillisecondsLeft(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

TTCPBlockSocket::TTCPBlockSocket() : TTCPBlockSocket(CreateTcpTransport()) {}

TTCPBlockSocket::TTCPBlockSocket(std::unique_ptr<Transport> transport)
    : transport_(std::move(transport)) {}

TTCPBlockSocket::~TTCPBlockSocket() { CloseSocket(); }

void TTCPBlockSocket::CloseSocket() {
  // The last error stays: a caller closes after a failure and then reports it.
  transport_->Close();
  buffer_.clear();
  buffer_pos_ = 0;
  pending_line_end_ = 0;
}

int TTCPBlockSocket::Bind(const std::string& ip, const std::string& port) {
  local_address_ = ip;
  last_error_ = (port.empty() || port == "0") ? kNoError : kWsaeInval;
  return last_error_;
}

int TTCPBlockSocket::Connect(const std::string& host, const std::string& port) {
  CloseSocket();
  ConnectOptions options;
  options.local_address = local_address_;
  options.send_buffer = SizeSendBuffer;
  options.receive_buffer = SizeRecvBuffer;
  if (HTTPTunnelIP.empty()) {
    last_error_ = transport_->Connect(host, port, options, OnWait);
    return last_error_;
  }
  // With a proxy the transport connects to it, and OpenTunnel speaks HTTP over that connection; a
  // failed tunnel closes the socket but keeps its error.
  last_error_ = transport_->Connect(HTTPTunnelIP, HTTPTunnelPort, options, OnWait);
  if (last_error_ == kNoError) last_error_ = OpenTunnel(host, port);
  if (last_error_ != kNoError) CloseSocket();
  return last_error_;
}

// Asks the proxy for a tunnel to host:port (HTTP CONNECT) and reads its answer up to the empty
// line. Any status other than 200 counts as a refused connection.
int TTCPBlockSocket::OpenTunnel(const std::string& host, const std::string& port) {
  // A colon marks an IPv6 literal, which needs brackets: host ::1 and port 443 give [::1]:443.
  const bool bracket = host.find(':') != std::string::npos;
  const std::string target = (bracket ? "[" + host + "]" : host) + ":" + port;
  std::string request = "CONNECT " + target + " HTTP/1.0\r\nHost: " + target + "\r\n";
  if (!HTTPTunnelUser.empty()) {
    request += "Proxy-Authorization: Basic " + EncodeBase64(HTTPTunnelUser + ":" + HTTPTunnelPass) +
               "\r\n";
  }
  request += "\r\n";
  SendString(request);
  if (last_error_ != kNoError) return last_error_;
  const std::string status = RecvString(HTTPTunnelTimeout);
  if (last_error_ != kNoError) return last_error_;
  const std::size_t space = status.find(' ');
  // The three characters after the first space: "HTTP/1.1 200 Connection established" gives 200;
  // no space gives an empty code and so kWsaeConnRefused.
  const std::string code = space == std::string::npos ? std::string() : status.substr(space + 1, 3);
  // Headers are read and dropped up to the empty line, so the tunnel's data starts with the
  // target's first byte.
  for (;;) {
    const std::string line = RecvString(HTTPTunnelTimeout);
    if (last_error_ != kNoError) return last_error_;
    if (line.empty()) break;
  }
  return code == "200" ? kNoError : kWsaeConnRefused;
}

int TTCPBlockSocket::SSLDoConnect() {
  last_error_ = kWsaSysNotReady;
  return last_error_;
}

bool TTCPBlockSocket::IsOpen() const { return transport_->IsOpen(); }

bool TTCPBlockSocket::CanRead(int timeout_ms) {
  last_error_ = kNoError;
  // Bytes that a line read pulled in but has not returned count as readable without asking the
  // transport.
  if (Buffered() > 0) return true;
  if (!transport_->IsOpen()) return false;
  const int waited = transport_->WaitReadable(timeout_ms, OnWait);
  if (waited == kWsaeTimedOut) return false;
  last_error_ = waited;
  // Any result other than a time-out or kWsaeIntr, including a failure, gives true, so the
  // following read reports it.
  return waited != kWsaeIntr;
}

void TTCPBlockSocket::SendString(std::string_view data) { SendBuffer(data.data(), data.size()); }

void TTCPBlockSocket::SendBuffer(const void* data, std::size_t size) {
  last_error_ = transport_->Send(static_cast<const char*>(data), size, SendTimeout, OnWait);
}

std::string_view TTCPBlockSocket::BufferedView() const {
  return std::string_view(buffer_).substr(buffer_pos_);
}

void TTCPBlockSocket::Consume(std::size_t count) {
  buffer_pos_ += count;
  if (buffer_pos_ == buffer_.size()) {
    buffer_.clear();
    buffer_pos_ = 0;
  }
}

int TTCPBlockSocket::FillBuffer(int timeout_ms) {
  const int waited = transport_->WaitReadable(timeout_ms, OnWait);
  if (waited != kNoError) return waited;
  // Consumed bytes are cut off once they make up at least half the buffer: 600 consumed of 1000
  // are erased, 300 of 1000 stay.
  if (buffer_pos_ > 0 && buffer_pos_ >= buffer_.size() / 2) {
    buffer_.erase(0, buffer_pos_);
    buffer_pos_ = 0;
  }
  const std::size_t piece =
      SizeRecvBuffer > 0 ? static_cast<std::size_t>(SizeRecvBuffer) : kDefaultReceivePiece;
  const std::size_t old_size = buffer_.size();
  buffer_.resize(old_size + piece);
  std::size_t received = 0;
  const int error = transport_->Receive(buffer_.data() + old_size, piece, received);
  buffer_.resize(old_size + received);
  if (error != kNoError || received == 0) return error;
  // A leftover CR or LF of the last line is dropped if it is the first new byte; any received byte
  // ends the pending state.
  if (pending_line_end_ != 0 && Buffered() > 0 && buffer_[buffer_pos_] == pending_line_end_) {
    Consume(1);
  }
  pending_line_end_ = 0;
  return kNoError;
}

std::string TTCPBlockSocket::RecvString(int timeout_ms) {
  const auto deadline = DeadlineAfter(timeout_ms);
  std::size_t scanned = 0;
  for (;;) {
    const std::string_view view = BufferedView();
    if (ConvertLineEnd) {
      const std::size_t end = view.find_first_of("\r\n", scanned);
      if (end != std::string_view::npos) {
        std::string line(view.substr(0, end));
        const char other = view[end] == '\r' ? '\n' : '\r';
        Consume(end + 1);
        if (Buffered() == 0) {
          // The line end was the last buffered byte, so its other half may still come: "abc\r"
          // returns abc and leaves '\n' pending.
          pending_line_end_ = other;
        } else if (buffer_[buffer_pos_] == other) {
          Consume(1);
        }
        last_error_ = kNoError;
        return line;
      }
      scanned = view.size();
    } else {
      const std::size_t end = view.find("\r\n", scanned);
      if (end != std::string_view::npos) {
        std::string line(view.substr(0, end));
        Consume(end + 2);
        last_error_ = kNoError;
        return line;
      }
      // The last byte may be a CR whose LF has not arrived, so it is searched again after the
      // refill.
      scanned = view.empty() ? 0 : view.size() - 1;
    }
    // Checked only when no line end was found, so a complete line over the limit is still
    // returned.
    if (view.size() > kMaxLineLength) {
      last_error_ = kWsaeNoBufs;
      return {};
    }
    last_error_ = FillBuffer(MillisecondsLeft(deadline));
    if (last_error_ != kNoError) return {};
  }
}

std::string TTCPBlockSocket::RecvPacket(int timeout_ms) {
  const auto deadline = DeadlineAfter(timeout_ms);
  // A loop because FillBuffer can succeed without adding a byte, as when the only byte was a
  // pending line end it dropped.
  while (Buffered() == 0) {
    last_error_ = FillBuffer(MillisecondsLeft(deadline));
    if (last_error_ != kNoError) return {};
  }
  std::string data(BufferedView());
  Consume(data.size());
  last_error_ = kNoError;
  return data;
}

std::size_t TTCPBlockSocket::RecvBufferStr(std::string& out, std::size_t size, int timeout_ms) {
  const auto deadline = DeadlineAfter(timeout_ms);
  last_error_ = kNoError;
  const std::size_t from_buffer = std::min(size, Buffered());
  out.append(BufferedView().substr(0, from_buffer));
  Consume(from_buffer);
  std::size_t done = from_buffer;
  while (done < size) {
    last_error_ = transport_->WaitReadable(MillisecondsLeft(deadline), OnWait);
    if (last_error_ != kNoError) break;
    const std::size_t piece = std::min(size - done, kCountedPiece);
    const std::size_t old_size = out.size();
    out.resize(old_size + piece);
    std::size_t received = 0;
    last_error_ = transport_->Receive(out.data() + old_size, piece, received);
    // The pending line end check of FillBuffer, applied to the first byte received into `out`; the
    // dropped byte is not counted, so the loop asks for one more.
    if (received > 0 && pending_line_end_ != 0 && out[old_size] == pending_line_end_) {
      out.erase(old_size, 1);
      --received;
    }
    // An empty receive without error keeps the pending end, since its byte has not arrived yet.
    if (received > 0 || last_error_ != kNoError) pending_line_end_ = 0;
    out.resize(old_size + received);
    done += received;
    if (last_error_ != kNoError) break;
  }
  return done;
}

std::string TTCPBlockSocket::LastErrorDesc() const { return ErrorDescription(last_error_); }

std::string TTCPBlockSocket::GetErrorDesc(int error) { return ErrorDescription(error); }

}  // namespace platform::net
