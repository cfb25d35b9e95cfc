// The socket's wait hook (OnWait) against real peers on the loopback address, on POSIX sockets
// and on Winsock: every kind of wait asks it, and its "stop" ends the wait at once with 10004.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

#include "platform/net/MemoryTransport.h"
#include "platform/net/SocketErrors.h"
#include "platform/net/TcpBlockSocket.h"
#include "tests/platform/net/LoopbackPeer.h"

namespace platform::net {
namespace {

using testing_net::FullListener;
using testing_net::LoopbackPeer;
using testing_net::PeerConnection;

// A hook that counts its calls and says stop on call number `stop_at` (0: never).
struct CountingHook {
  explicit CountingHook(int stop_at_call) : stop_at(stop_at_call) {}
  std::function<bool()> Hook() {
    return [this] { return ++calls != stop_at; };
  }
  int stop_at;
  int calls = 0;
};

// Generous: a stopped wait ends long before this; a wait that ignored its hook would not.
constexpr auto kStopBound = std::chrono::seconds(10);

TEST(SocketWaitTest, StopEndsEveryReceiveWaitWith10004) {
  struct Case {
    const char* name;
    std::function<void(TTCPBlockSocket&)> wait;
  };
  const Case cases[] = {
      {"line", [](TTCPBlockSocket& socket) { EXPECT_EQ(socket.RecvString(60000), ""); }},
      {"packet", [](TTCPBlockSocket& socket) { EXPECT_EQ(socket.RecvPacket(60000), ""); }},
      {"counted",
       [](TTCPBlockSocket& socket) {
         std::string out;
         EXPECT_EQ(socket.RecvBufferStr(out, 10, 60000), 0u);
       }},
      {"can read", [](TTCPBlockSocket& socket) { EXPECT_FALSE(socket.CanRead(60000)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The peer answers nothing until the client has gone.
    LoopbackPeer peer(
        [](PeerConnection& connection, int) { EXPECT_TRUE(connection.WaitForClientClose(15000)); });
    TTCPBlockSocket socket;
    ASSERT_EQ(socket.Connect("127.0.0.1", std::to_string(peer.port())), kNoError);
    CountingHook hook(3);
    socket.OnWait = hook.Hook();
    const auto start = std::chrono::steady_clock::now();
    c.wait(socket);
    EXPECT_LT(std::chrono::steady_clock::now() - start, kStopBound);
    EXPECT_EQ(socket.LastError(), kWsaeIntr);
    EXPECT_EQ(socket.LastErrorDesc(), "Interrupted system call");
    EXPECT_EQ(hook.calls, 3);
    socket.CloseSocket();
  }
}

TEST(SocketWaitTest, AHookThatGoesOnIsAskedThroughoutTheWaitAndTheWaitEndsAsBefore) {
  LoopbackPeer peer([](PeerConnection& connection, int) {
    connection.ReadBytes(1);
    connection.Send("late\r\n");
    connection.WaitForClientClose();
  });
  TTCPBlockSocket socket;
  ASSERT_EQ(socket.Connect("127.0.0.1", std::to_string(peer.port())), kNoError);
  CountingHook hook(0);
  socket.OnWait = hook.Hook();
  // Asked about every 100 ms: a 1 s wait asks it several times and still runs out with 10060.
  EXPECT_EQ(socket.RecvString(1000), "");
  EXPECT_EQ(socket.LastError(), kWsaeTimedOut);
  EXPECT_GE(hook.calls, 5);
  EXPECT_LE(hook.calls, 11);
  // Data that comes while the hook is asked is read as without one.
  socket.SendString("x");
  EXPECT_EQ(socket.RecvString(5000), "late");
  EXPECT_EQ(socket.LastError(), kNoError);
  socket.CloseSocket();
}

TEST(SocketWaitTest, StopEndsASendThePeerDoesNotTake) {
  std::atomic<bool> client_done = false;
  LoopbackPeer peer(
      [&](PeerConnection&, int) {
        // Reads nothing; its close after 15 s would fail a send that ignored the hook.
        PeerConnection::PauseUntil(client_done);
      },
      1, 4096);
  TTCPBlockSocket socket;
  socket.SizeSendBuffer = 4096;
  socket.SendTimeout = 0;  // no limit of its own: only the hook ends this send
  ASSERT_EQ(socket.Connect("127.0.0.1", std::to_string(peer.port())), kNoError);
  CountingHook hook(3);
  socket.OnWait = hook.Hook();
  const auto start = std::chrono::steady_clock::now();
  socket.SendString(std::string(64 << 20, 'x'));
  client_done = true;
  EXPECT_LT(std::chrono::steady_clock::now() - start, kStopBound);
  EXPECT_EQ(socket.LastError(), kWsaeIntr);
  EXPECT_EQ(hook.calls, 3);
  socket.CloseSocket();
}

TEST(SocketWaitTest, StopEndsAConnectThePeerDoesNotAnswer) {
  FullListener listener;
  ASSERT_TRUE(listener.full()) << "the listener's backlog could not be filled";
  TTCPBlockSocket socket;
  CountingHook hook(3);
  socket.OnWait = hook.Hook();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(socket.Connect("127.0.0.1", std::to_string(listener.port())), kWsaeIntr);
  EXPECT_LT(std::chrono::steady_clock::now() - start, kStopBound);
  EXPECT_EQ(hook.calls, 3);
  EXPECT_FALSE(socket.IsOpen());
}

TEST(SocketWaitTest, ConnectResultsStayWithAHook) {
  LoopbackPeer peer([](PeerConnection& connection, int) { connection.WaitForClientClose(); });
  CountingHook hook(0);
  TTCPBlockSocket socket;
  socket.OnWait = hook.Hook();
  EXPECT_EQ(socket.Connect("127.0.0.1", std::to_string(peer.port())), kNoError);
  EXPECT_TRUE(socket.IsOpen());
  socket.CloseSocket();

  TTCPBlockSocket refused;
  refused.OnWait = hook.Hook();
  EXPECT_EQ(refused.Connect("127.0.0.1", std::to_string(testing_net::UnusedPort())),
            kWsaeConnRefused);
  EXPECT_FALSE(refused.IsOpen());
}

// The in-memory peer asks the hook once for a wait it cannot serve, so clients can be tested
// without a network.
TEST(SocketWaitTest, MemoryPeerAsksTheHookWhenItHasNothing) {
  auto peer = std::make_shared<MemoryPeer>();
  peer->incoming = {"a\r\n"};
  peer->close_after_incoming = false;
  TTCPBlockSocket socket(std::make_unique<MemoryTransport>(peer));
  ASSERT_EQ(socket.Connect("peer", "80"), kNoError);
  CountingHook hook(2);
  socket.OnWait = hook.Hook();
  EXPECT_EQ(socket.RecvString(100), "a");
  EXPECT_EQ(hook.calls, 0);
  EXPECT_EQ(socket.RecvString(100), "");
  EXPECT_EQ(socket.LastError(), kWsaeTimedOut);
  EXPECT_FALSE(socket.CanRead(0));  // a poll does not wait, so it does not ask
  EXPECT_EQ(hook.calls, 1);
  EXPECT_EQ(socket.RecvString(100), "");
  EXPECT_EQ(socket.LastError(), kWsaeIntr);
}

}  // namespace
}  // namespace platform::net
