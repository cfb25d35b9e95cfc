// THTTPSend over an in-memory peer: the request bytes on the wire, the body blocks with their
// progress, and the limits on what a server can make the client hold.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Cp1250.h"
#include "platform/net/MemoryTransport.h"
#include "platform/net/SocketErrors.h"
#include "tests/fakes/FakeToolkit.h"
#include "upload/myhttpsend.h"

namespace upload {
namespace {

using namespace text::literals;
using platform::ControlId;
namespace net = platform::net;

constexpr char kUserAgentLine[] = "User-Agent: Mozilla/4.0 (compatible; Synapse)";

// A client on an in-memory peer that answers with `reply`.
struct MemoryClient {
  explicit MemoryClient(std::vector<std::string> reply = {"HTTP/1.0 200 OK\r\n\r\n"})
      : peer(std::make_shared<net::MemoryPeer>()),
        client(std::make_unique<net::MemoryTransport>(peer)) {
    peer->incoming.assign(reply.begin(), reply.end());
  }
  bool Post(std::string_view url, std::string body) {
    StringBodySource source(std::move(body));
    return client.PerformRequest("POST", url, source);
  }
  // The request head as lines, without the body.
  std::vector<std::string> HeadLines() const {
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (;;) {
      const std::size_t end = peer->sent.find("\r\n", at);
      if (end == std::string::npos) break;
      lines.push_back(peer->sent.substr(at, end - at));
      at = end + 2;
      if (lines.back().empty()) break;
    }
    return lines;
  }
  std::shared_ptr<net::MemoryPeer> peer;
  THTTPSend client;
};

// A body of any size that produces zeros, or stops early after `available` bytes.
class ZeroBody final : public BodySource {
 public:
  explicit ZeroBody(std::uint64_t size, std::uint64_t available = UINT64_MAX)
      : size_(size), available_(std::min(size, available)) {}
  std::uint64_t Size() const override { return size_; }
  std::uint64_t Position() const override { return position_; }
  bool Seek(std::uint64_t position) override {
    position_ = position;
    return true;
  }
  std::int64_t Read(void* buffer, std::size_t size) override {
    const std::uint64_t count = std::min<std::uint64_t>(size, available_ - position_);
    std::memset(buffer, 0, static_cast<std::size_t>(count));
    position_ += count;
    return static_cast<std::int64_t>(count);
  }

 private:
  std::uint64_t size_;
  std::uint64_t available_;
  std::uint64_t position_ = 0;
};

TEST(SplitUrlTest, PartsOfUrls) {
  struct Case {
    const char* url;
    UrlParts parts;
  };
  const std::vector<Case> cases = {
      {"http://zq.example.org/dok/depository_in.pl",
       {"http", "", "", "zq.example.org", "80", "/dok/depository_in.pl"}},
      {"zq.example.org", {"http", "", "", "zq.example.org", "80", "/"}},
      {"HTTPS://h/", {"HTTPS", "", "", "h", "443", "/"}},
      {"ftp://h/f", {"ftp", "", "", "h", "21", "/f"}},
      {"http://u:p@h:8080/a/b?c=d@e", {"http", "u", "p", "h", "8080", "/a/b?c=d@e"}},
      {"http://u@h", {"http", "u", "", "h", "80", "/"}},
      {"http://h/path@x", {"http", "", "", "h", "80", "/path@x"}},
      {"http://[::1]:8080/x", {"http", "", "", "::1", "8080", "/x"}},
      {"http://[fe80::2]/", {"http", "", "", "fe80::2", "80", "/"}},
      {"http:///x", {"http", "", "", "localhost", "80", "/x"}},
  };
  for (const Case& c : cases) {
    const UrlParts parts = SplitUrl(c.url);
    EXPECT_EQ(parts.protocol, c.parts.protocol) << c.url;
    EXPECT_EQ(parts.user, c.parts.user) << c.url;
    EXPECT_EQ(parts.password, c.parts.password) << c.url;
    EXPECT_EQ(parts.host, c.parts.host) << c.url;
    EXPECT_EQ(parts.port, c.parts.port) << c.url;
    EXPECT_EQ(parts.uri, c.parts.uri) << c.url;
  }
}

TEST(HttpWireTest, UploadRequestAsItGoesOnTheWire) {
  MemoryClient memory;
  memory.client.MimeType = "multipart/form-data; boundary=XyZ";
  ASSERT_TRUE(memory.Post("http://zq.example.org/dok/depository_in.pl", std::string("a\0b", 3)));
  EXPECT_EQ(memory.peer->sent,
            "POST /dok/depository_in.pl HTTP/1.0\r\n"
            "Host: zq.example.org\r\n"
            "User-Agent: Mozilla/4.0 (compatible; Synapse)\r\n"
            "Content-Type: multipart/form-data; boundary=XyZ\r\n"
            "Content-Length: 3\r\n"
            "\r\n" +
                std::string("a\0b", 3));
  EXPECT_EQ(memory.peer->host, "zq.example.org");
  EXPECT_EQ(memory.peer->port, "80");
  // HTTP/1.0: the connection is closed after the response.
  EXPECT_FALSE(memory.client.Sock().IsOpen());
}

TEST(HttpWireTest, EveryHeaderLineInItsOrder) {
  MemoryClient memory(
      {"HTTP/1.1 100 Continue\r\nX: y\r\n\r\n", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"});
  THTTPSend& client = memory.client;
  client.Protocol = "1.1";
  client.Status100 = true;
  client.RangeStart = 10;
  client.RangeEnd = 20;
  client.Cookies() = {"a=1", "b=2"};
  client.KeepAlive = false;
  client.ProxyHost = "proxy.example.org";
  client.ProxyUser = "pu";
  client.ProxyPass = "pp";
  client.Headers() = {"X-Extra: 1"};
  ASSERT_TRUE(memory.Post("http://us:pw@h:8080/p?q=1", "body"));
  EXPECT_EQ(memory.HeadLines(), (std::vector<std::string>{
                                    "POST http://h:8080/p?q=1 HTTP/1.1",
                                    "Host: h:8080",
                                    "Proxy-Authorization: Basic cHU6cHA=",
                                    "Authorization: Basic dXM6cHc=",
                                    "Connection: close",
                                    "Cookie: a=1; b=2",
                                    "Range: bytes=10-20",
                                    kUserAgentLine,
                                    "Content-Type: text/html",
                                    "Content-Length: 4",
                                    "Expect: 100-continue",
                                    "X-Extra: 1",
                                    "",
                                }));
  EXPECT_TRUE(memory.peer->sent.ends_with("\r\n\r\nbody"));
  EXPECT_EQ(memory.peer->host, "proxy.example.org");
  EXPECT_EQ(memory.peer->port, "8080");
  EXPECT_EQ(client.UploadSize(), 4);
  EXPECT_EQ(client.ResultCode(), 200);
  // The range is used once.
  EXPECT_EQ(client.RangeStart, 0);
}

TEST(HttpWireTest, RequestLineAndHostVariants) {
  struct Case {
    const char* name;
    const char* url;
    std::function<void(THTTPSend&)> setup;
    std::vector<std::string> first_lines;
    const char* connect_host;
  };
  const std::vector<Case> cases = {
      {"port 80 written out", "http://h:80/x", nullptr, {"POST /x HTTP/1.0", "Host: h"}, "h"},
      {"port 8080", "http://h:8080/x", nullptr, {"POST /x HTTP/1.0", "Host: h:8080"}, "h"},
      {"IPv6 literal",
       "http://[::1]:8080/x",
       nullptr,
       {"POST /x HTTP/1.0", "Host: [::1]:8080"},
       "::1"},
      {"proxy keeps port 80",
       "http://h/x",
       [](THTTPSend& c) {
         c.ProxyHost = "p";
         c.ProxyPort = "3128";
       },
       {"POST http://h:80/x HTTP/1.0", "Host: h"},
       "p"},
      {"asterisk", "http://h/*", nullptr, {"POST * HTTP/1.0", "Host: h"}, "h"},
      {"user from the settings",
       "http://h/",
       [](THTTPSend& c) {
         c.UserName = "Aladdin";
         c.Password = "open sesame";
       },
       {"POST / HTTP/1.0", "Host: h", "Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ=="},
       "h"},
      {"open range and no optional lines",
       "http://h/",
       [](THTTPSend& c) {
         c.RangeStart = 5;
         c.RangeEnd = 4;
         c.UserAgent.clear();
         c.MimeType.clear();
       },
       {"POST / HTTP/1.0", "Host: h", "Range: bytes=5-", "Content-Length: 0", ""},
       "h"},
  };
  for (const Case& c : cases) {
    MemoryClient memory;
    if (c.setup) c.setup(memory.client);
    StringBodySource body("");
    ASSERT_TRUE(memory.client.PerformRequest("post", c.url, body)) << c.name;
    const std::vector<std::string> lines = memory.HeadLines();
    ASSERT_GE(lines.size(), c.first_lines.size()) << c.name;
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + c.first_lines.size()),
              c.first_lines)
        << c.name;
    EXPECT_EQ(memory.peer->host, c.connect_host) << c.name;
  }
}

TEST(HttpWireTest, Http09SendsOnlyTheRequestLine) {
  MemoryClient memory({"raw answer\r\nmore"});
  memory.client.Protocol = "0.9";
  ASSERT_TRUE(memory.Post("http://h/x", ""));
  EXPECT_EQ(memory.peer->sent, "POST /x\r\n");
  EXPECT_EQ(memory.client.ResultCode(), 0);
  EXPECT_EQ(memory.client.Document(), "raw answer\r\nmore");
}

TEST(HttpWireTest, BodyGoesInBlocksWithProgressAndTheWaitingText) {
  struct Case {
    std::size_t size;
    std::vector<int> positions;  // ProgressBar1 at each ProcessMessages
  };
  const std::vector<Case> cases = {
      {0, {}}, {1, {100}}, {65536 * 2, {50, 100}}, {65537, {99, 100}}, {65536 * 3, {33, 66, 100}},
  };
  for (const Case& c : cases) {
    fakes::FakeToolkit toolkit;
    std::vector<int> positions;
    toolkit.SetOnProcessMessages(
        [&] { positions.push_back(toolkit.Position(ControlId::kProgressBar1)); });
    MemoryClient memory;
    memory.client.SetWindow(&toolkit, "ZQ TRIMA");
    std::string body(c.size, 'b');
    for (std::size_t i = 0; i < body.size(); i += 997) body[i] = static_cast<char>(i);
    ASSERT_TRUE(memory.Post("http://h/", body)) << c.size;
    EXPECT_EQ(positions, c.positions) << c.size;
    EXPECT_EQ(toolkit.Position(ControlId::kProgressBar1), platform::kProgressMaximum);
    EXPECT_EQ(toolkit.Text(ControlId::kLabel8),
              std::string("Čekání na odpověď serveru ZQ TRIMA ..."_cp));
    EXPECT_GE(toolkit.repaint_count(), 1);
    EXPECT_TRUE(memory.peer->sent.ends_with("Content-Length: " + std::to_string(c.size) +
                                            "\r\n\r\n" + body))
        << c.size;
  }
}

TEST(HttpWireTest, BodyStreamEndingBeforeItsSizeFailsWithoutAnError) {
  fakes::FakeToolkit toolkit;
  MemoryClient memory;
  memory.client.SetWindow(&toolkit, "ZQ TRIMA");
  ZeroBody body(100000, 70000);
  EXPECT_FALSE(memory.client.PerformRequest("POST", "http://h/", body));
  EXPECT_EQ(memory.client.Sock().LastError(), 0);
  EXPECT_EQ(memory.client.ResultCode(), 500);
  EXPECT_EQ(toolkit.Position(ControlId::kProgressBar1), platform::kProgressMaximum);
  EXPECT_EQ(toolkit.Text(ControlId::kLabel8), "");
}

TEST(HttpWireTest, TimeoutGrowsWithTheBodyAndStaysRaised) {
  MemoryClient memory;
  memory.peer->connect_error = net::kWsaeConnRefused;  // the time-out is set before connecting
  ZeroBody keeps(22'500'000);
  EXPECT_FALSE(memory.client.PerformRequest("POST", "http://h/", keeps));
  EXPECT_EQ(memory.client.Timeout, 90000);
  ZeroBody raises(22'500'250);
  EXPECT_FALSE(memory.client.PerformRequest("POST", "http://h/", raises));
  EXPECT_EQ(memory.client.Timeout, 90001);
  ZeroBody small(10);
  EXPECT_FALSE(memory.client.PerformRequest("POST", "http://h/", small));
  EXPECT_EQ(memory.client.Timeout, 90001);
  EXPECT_EQ(memory.client.ResultCode(), 500);
  EXPECT_EQ(memory.client.Sock().LastErrorDesc(), "Connection refused");
}

TEST(HttpWireTest, ExpectContinueAnsweredFinallyKeepsTheBodyBackAndReadsTheAnswer) {
  MemoryClient memory(
      {"HTTP/1.1 417 Expectation Failed\r\nContent-Length: 4\r\nContent-Type: text/plain\r\n\r\n"
       "nope"});
  memory.client.Protocol = "1.1";
  memory.client.Status100 = true;
  ASSERT_TRUE(memory.Post("http://h/", "secret body"));
  EXPECT_EQ(memory.peer->sent.find("secret body"), std::string::npos);
  EXPECT_EQ(memory.client.ResultCode(), 417);
  EXPECT_EQ(memory.client.ResultString(), "Expectation Failed");
  EXPECT_EQ(memory.client.Document(), "nope");
  EXPECT_EQ(memory.client.MimeType, "text/plain");
  EXPECT_EQ(memory.client.UploadSize(), 0);
  EXPECT_EQ(memory.client.Headers().size(), 4u);
}

TEST(HttpWireTest, ResponseBodyIsCutOffAtItsLimit) {
  const std::size_t limit = THTTPSend::kMaxDocumentSize;
  struct Case {
    const char* name;
    std::vector<std::string> reply;
    bool close_after;
  };
  const std::string big(limit + 1000, 'x');
  const std::vector<Case> cases = {
      {"until close", {"HTTP/1.0 200 OK\r\n\r\n", big}, true},
      {"by length", {"HTTP/1.1 200 OK\r\nContent-Length: 1000000000\r\n\r\n", big}, false},
      {"chunked", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFF\r\n", big}, false},
  };
  for (const Case& c : cases) {
    MemoryClient memory(c.reply);
    memory.peer->close_after_incoming = c.close_after;
    memory.client.Protocol = "1.1";
    EXPECT_TRUE(memory.Post("http://h/", "")) << c.name;
    EXPECT_TRUE(memory.client.DocumentCutOff()) << c.name;
    EXPECT_EQ(memory.client.Document().size(), limit) << c.name;
    // Held once, with no room to spare beyond the limit.
    EXPECT_EQ(memory.client.Document().capacity(), limit) << c.name;
    // The unread rest makes the connection useless.
    EXPECT_FALSE(memory.client.Sock().IsOpen()) << c.name;
    const std::string taken = memory.client.TakeDocument();
    EXPECT_EQ(taken.size(), limit) << c.name;
    EXPECT_TRUE(memory.client.Document().empty()) << c.name;
  }
}

TEST(HttpWireTest, ABodyOfKnownLengthIsHeldAtItsSize) {
  const std::string body(3 * 65536 + 17, 'b');
  MemoryClient memory(
      {"HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n",
       body.substr(0, 70000), body.substr(70000)});
  ASSERT_TRUE(memory.Post("http://h/", ""));
  EXPECT_EQ(memory.client.Document(), body);
  EXPECT_EQ(memory.client.Document().capacity(), body.size());
}

// OnWait is asked after every body block, after the window has processed its messages; its
// stop closes the connection and ends the request with 10004. BodySent tells whether the whole
// body had gone out.
TEST(HttpWireTest, OnWaitAfterEveryBodyBlockStopsTheRequest) {
  struct Case {
    int stop_at;  // the call that says stop; 0: none does
    bool result;
    int blocks_sent;
    bool body_sent;
  };
  const Case cases[] = {{0, true, 4, true}, {2, false, 2, false}, {4, false, 4, true}};
  const std::string body(3 * 65536 + 1, 'b');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stop_at);
    fakes::FakeToolkit toolkit;
    int processed = 0;
    toolkit.SetOnProcessMessages([&] { ++processed; });
    MemoryClient memory;
    memory.client.SetWindow(&toolkit, "ZQ TRIMA");
    int calls = 0;
    std::vector<int> processed_at_call;
    memory.client.OnWait = [&] {
      processed_at_call.push_back(processed);
      return ++calls != c.stop_at;
    };
    EXPECT_EQ(memory.Post("http://h/", body), c.result);
    EXPECT_EQ(calls, c.blocks_sent);
    EXPECT_EQ(processed_at_call.front(), 1);  // the window's messages come first
    EXPECT_EQ(memory.client.BodySent(), c.body_sent);
    const std::size_t head = memory.peer->sent.find("\r\n\r\n") + 4;
    EXPECT_EQ(memory.peer->sent.size() - head,
              std::min<std::size_t>(body.size(), 65536u * c.blocks_sent));
    if (!c.result) {
      EXPECT_EQ(memory.client.Sock().LastError(), net::kWsaeIntr);
      EXPECT_EQ(memory.client.Sock().LastErrorDesc(), "Interrupted system call");
      EXPECT_FALSE(memory.peer->open);
      // No waiting text for an answer that is not waited for.
      EXPECT_EQ(toolkit.Text(ControlId::kLabel8), "");
    }
  }
}

TEST(HttpWireTest, OnWaitStopsTheWaitForTheAnswerAfterTheWholeBody) {
  MemoryClient memory(std::vector<std::string>{});
  memory.peer->close_after_incoming = false;  // a server that says nothing
  int calls = 0;
  memory.client.OnWait = [&] { return ++calls < 2; };  // after the block, then in the wait
  EXPECT_FALSE(memory.Post("http://h/", "body"));
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(memory.client.BodySent());
  EXPECT_EQ(memory.client.Sock().LastError(), net::kWsaeIntr);
  EXPECT_FALSE(memory.peer->open);
}

TEST(HttpWireTest, BodySentOnlyWhenTheWholeBodyWentOut) {
  MemoryClient empty;
  ASSERT_TRUE(empty.Post("http://h/", ""));
  EXPECT_TRUE(empty.client.BodySent());

  MemoryClient dropped;
  dropped.peer->send_limit = 100000;
  dropped.Post("http://h/", std::string(200000, 'b'));
  EXPECT_TRUE(dropped.client.AnsweredEarly());
  EXPECT_FALSE(dropped.client.BodySent());

  MemoryClient ended;
  ZeroBody body(100000, 70000);
  EXPECT_FALSE(ended.client.PerformRequest("POST", "http://h/", body));
  EXPECT_FALSE(ended.client.BodySent());

  // A final answer in place of 100 Continue: the body is kept back.
  MemoryClient refused({"HTTP/1.1 417 Expectation Failed\r\nContent-Length: 0\r\n\r\n"});
  refused.client.Protocol = "1.1";
  refused.client.Status100 = true;
  ASSERT_TRUE(refused.Post("http://h/", "body"));
  EXPECT_FALSE(refused.client.BodySent());
}

TEST(HttpWireTest, EndlessHeadersFailInsteadOfFillingMemory) {
  std::vector<std::string> reply = {"HTTP/1.0 200 OK\r\n"};
  for (int i = 0; i < 40; ++i) reply.push_back("X-Filler: " + std::string(40000, 'f') + "\r\n");
  MemoryClient memory(reply);
  EXPECT_FALSE(memory.Post("http://h/", ""));
  EXPECT_EQ(memory.client.Sock().LastError(), net::kWsaeNoBufs);
  EXPECT_EQ(memory.client.ResultCode(), 200);
}

TEST(HttpWireTest, ClearMessageKeepsResultAndCookies) {
  MemoryClient memory({"HTTP/1.0 201 Made\r\nSet-Cookie: k=v\r\n\r\nbody"});
  memory.client.MimeType = "x/y";
  ASSERT_TRUE(memory.Post("http://h/", ""));
  memory.client.RangeStart = 3;
  memory.client.ClearMessage();
  EXPECT_EQ(memory.client.ResultCode(), 201);
  EXPECT_EQ(memory.client.Cookies(), std::vector<std::string>{"k=v"});
  EXPECT_TRUE(memory.client.Document().empty());
  EXPECT_TRUE(memory.client.Headers().empty());
  EXPECT_EQ(memory.client.MimeType, "text/html");
  EXPECT_EQ(memory.client.RangeStart, 0);
}

}  // namespace
}  // namespace upload
