// THTTPSend against real servers on 127.0.0.1 that keep it waiting, on POSIX sockets and on
// Winsock: a trickling answer ends as a time-out once Timeout has passed in all, and OnWait
// stops the connect, a body the server does not take and the wait for the answer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "platform/net/SocketErrors.h"
#include "tests/platform/net/LoopbackPeer.h"
#include "upload/myhttpsend.h"

namespace upload {
namespace {

namespace net = platform::net;
using testing_net::FullListener;
using testing_net::LoopbackPeer;
using testing_net::PeerConnection;

// Generous: each of these requests ends within a second or two.
constexpr auto kEndBound = std::chrono::seconds(10);

bool Post(THTTPSend& client, const std::string& url, std::string body) {
  StringBodySource source(std::move(body));
  return client.PerformRequest("POST", url, source);
}

// A server that sends `start` and then one byte of `then` every 100 ms, over and over, until
// the client has gone (or 15 s have passed).
LoopbackPeer::Script Trickle(std::string start, std::string then) {
  return [start, then](PeerConnection& connection, int) {
    connection.ReadRequest();
    if (!connection.Send(start)) return;
    for (std::size_t i = 0; i < 150; ++i) {
      PeerConnection::Pause(100);
      if (!connection.Send(then.substr(i % then.size(), 1))) return;
    }
  };
}

TEST(HttpAnswerTimeTest, ATricklingAnswerEndsAsATimeOutAfterTimeout) {
  struct Case {
    const char* name;
    std::string start;
    std::string then;
  };
  const Case cases[] = {
      {"status line", "", "HTTP/1.0 200 OK"},
      {"headers", "HTTP/1.0 200 OK\r\n", "X-Slow: yes"},
      {"body until close", "HTTP/1.0 200 OK\r\n\r\n", "<html>"},
      {"body by length", "HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n", "<html>"},
      {"chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n100000\r\n", "<html>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackPeer peer(Trickle(c.start, c.then));
    THTTPSend client;
    client.Timeout = 1000;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Post(client, peer.Url(), "body"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, kEndBound);
    EXPECT_EQ(client.Sock().LastError(), net::kWsaeTimedOut);
    EXPECT_EQ(client.Sock().LastErrorDesc(), "Connection timed out");
    EXPECT_TRUE(client.BodySent());
    client.Sock().CloseSocket();
  }
}

TEST(HttpStopTest, OnWaitStopsTheWaitForTheAnswer) {
  bool saw_close = false;
  LoopbackPeer peer([&](PeerConnection& connection, int) {
    connection.ReadRequest();
    saw_close = connection.WaitForClientClose(15000);
  });
  THTTPSend client;
  int calls = 0;
  // The first call comes after the one body block, the others while the answer is awaited.
  client.OnWait = [&] { return ++calls < 3; };
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(Post(client, peer.Url(), "body"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, kEndBound);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(client.Sock().LastError(), net::kWsaeIntr);
  EXPECT_TRUE(client.BodySent());
  EXPECT_FALSE(client.Sock().IsOpen());
  peer.Join();
  EXPECT_TRUE(saw_close);
}

TEST(HttpStopTest, OnWaitStopsABodyTheServerDoesNotTake) {
  std::atomic<bool> client_done = false;
  LoopbackPeer peer(
      [&](PeerConnection& connection, int) {
        connection.ReadHead();
        PeerConnection::PauseUntil(client_done);  // takes nothing more
      },
      1, 4096);
  THTTPSend client;
  int calls = 0;
  client.OnWait = [&] { return ++calls < 20; };
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(Post(client, peer.Url(), std::string(16 << 20, 'b')));
  client_done = true;
  EXPECT_LT(std::chrono::steady_clock::now() - start, kEndBound);
  EXPECT_EQ(calls, 20);
  EXPECT_EQ(client.Sock().LastError(), net::kWsaeIntr);
  EXPECT_FALSE(client.BodySent());
  EXPECT_FALSE(client.Sock().IsOpen());
}

TEST(HttpStopTest, OnWaitStopsAConnectTheServerDoesNotAnswer) {
  FullListener listener;
  ASSERT_TRUE(listener.full()) << "the listener's backlog could not be filled";
  THTTPSend client;
  int calls = 0;
  client.OnWait = [&] { return ++calls < 3; };
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(Post(client, "http://127.0.0.1:" + std::to_string(listener.port()) + "/x", "body"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, kEndBound);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(client.Sock().LastError(), net::kWsaeIntr);
  EXPECT_EQ(client.ResultCode(), 500);
  EXPECT_FALSE(client.BodySent());
}

}  // namespace
}  // namespace upload
