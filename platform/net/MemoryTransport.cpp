/*
 * Plays the peer behind the Transport interface by reading and writing the shared MemoryPeer, so a
 * test holding the same pointer scripts what arrives and checks what was sent. Connect sets `open`
 * from connect_error, and the other calls here fail with kWsaeNotSock until it is true.
 */
#include "platform/net/MemoryTransport.h"

#include <algorithm>
#include <cstring>

#include "platform/net/SocketErrors.h"

namespace platform::net {

int MemoryTransport::Connect(const std::string& host, const std::string& port,
                             const ConnectOptions&, const KeepWaiting&) {
  ++peer_->connects;
  peer_->host = host;
  peer_->port = port;
  peer_->open = peer_->connect_error == kNoError;
  return peer_->connect_error;
}

int MemoryTransport::WaitReadable(int timeout_ms, const KeepWaiting& keep_waiting) {
  if (!peer_->open) return kWsaeNotSock;
  if (!peer_->incoming.empty() || peer_->close_after_incoming) return kNoError;
  if (timeout_ms > 0 && keep_waiting && !keep_waiting()) return kWsaeIntr;
  return kWsaeTimedOut;
}

int MemoryTransport::Receive(char* buffer, std::size_t size, std::size_t& received) {
  received = 0;
  if (!peer_->open) return kWsaeNotSock;
  while (!peer_->incoming.empty() && peer_->incoming.front().empty()) peer_->incoming.pop_front();
  if (peer_->incoming.empty()) return peer_->close_after_incoming ? kWsaeConnReset : kWsaeTimedOut;
  std::string& piece = peer_->incoming.front();
  received = std::min(size, piece.size());
  std::memcpy(buffer, piece.data(), received);
  piece.erase(0, received);
  if (piece.empty()) peer_->incoming.pop_front();
  return kNoError;
}

int MemoryTransport::Send(const char* data, std::size_t size, int, const KeepWaiting&) {
  if (!peer_->open) return kWsaeNotSock;
  // Room left under send_limit, never below zero: with a limit of 10 and 8 bytes already sent, a
  // send of 5 appends 2 and returns send_error.
  const std::size_t room = peer_->send_limit - std::min(peer_->send_limit, peer_->sent.size());
  peer_->sent.append(data, std::min(size, room));
  return size <= room ? kNoError : peer_->send_error;
}

}  // namespace platform::net
