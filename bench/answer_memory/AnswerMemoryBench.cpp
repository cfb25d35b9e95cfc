// Peak heap of an unexpected answer, from the client to the verdict text: THTTPSend reads a
// 16 MiB answer without a marker (Content-Length, until close, chunked), the caller takes the
// Document, and DecodeResponseText makes the text the verdict is read from. Every allocation is
// counted through the replaced global operator new; the answer is made up on the fly by a
// transport of its own, so only the client's and the decoder's bytes count.
//
// The figure to watch: the peak as a multiple of the answer's size (the target is 2: the raw
// answer and the decoded text, each held once).
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "platform/net/SocketErrors.h"
#include "platform/net/Transport.h"
#include "upload/ResponseText.h"
#include "upload/Verdict.h"
#include "upload/myhttpsend.h"

namespace {

// Live and peak bytes of the program's heap, counted by the operators below.
std::size_t g_live = 0;
std::size_t g_peak = 0;
constexpr std::size_t kHeader = alignof(std::max_align_t);

void* Allocate(std::size_t size) {
  void* block = std::malloc(size + kHeader);
  if (block == nullptr) throw std::bad_alloc();
  std::memcpy(block, &size, sizeof size);
  g_live += size;
  g_peak = std::max(g_peak, g_live);
  return static_cast<char*>(block) + kHeader;
}

void Release(void* pointer) {
  if (pointer == nullptr) return;
  void* block = static_cast<char*>(pointer) - kHeader;
  std::size_t size = 0;
  std::memcpy(&size, block, sizeof size);
  g_live -= size;
  std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* pointer) noexcept { Release(pointer); }
void operator delete[](void* pointer) noexcept { Release(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { Release(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { Release(pointer); }

namespace {

namespace net = platform::net;

constexpr std::size_t kAnswerSize = 16 * 1024 * 1024;

enum class Framing { kLength, kUntilClose, kChunked };

// A server that answers any request with a head and kAnswerSize bytes of text lines (no verdict
// marker), made up piece by piece as the client receives them, then closes.
class GeneratedAnswer final : public net::Transport {
 public:
  explicit GeneratedAnswer(Framing framing) : framing_(framing) {
    head_ = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n";
    if (framing == Framing::kLength)
      head_ += "Content-Length: " + std::to_string(kAnswerSize) + "\r\n";
    if (framing == Framing::kChunked) head_ += "Transfer-Encoding: chunked\r\n";
    head_ += "\r\n";
  }
  int Connect(const std::string&, const std::string&, const net::ConnectOptions&,
              const net::KeepWaiting&) override {
    open_ = true;
    return net::kNoError;
  }
  void Close() override { open_ = false; }
  bool IsOpen() const override { return open_; }
  int WaitReadable(int, const net::KeepWaiting&) override {
    return open_ ? net::kNoError : net::kWsaeNotSock;
  }
  int Send(const char*, std::size_t, int, const net::KeepWaiting&) override {
    return net::kNoError;
  }
  int Receive(char* buffer, std::size_t size, std::size_t& received) override {
    received = 0;
    std::size_t done = 0;
    while (done < size) {
      const std::size_t wrote = Produce(buffer + done, size - done);
      if (wrote == 0) break;
      done += wrote;
    }
    received = done;
    return done > 0 ? net::kNoError : net::kWsaeConnReset;
  }

 private:
  // Copies the next bytes of the answer; 0 at its end.
  std::size_t Produce(char* buffer, std::size_t size) {
    if (head_sent_ < head_.size()) {
      const std::size_t count = std::min(size, head_.size() - head_sent_);
      std::memcpy(buffer, head_.data() + head_sent_, count);
      head_sent_ += count;
      return count;
    }
    if (framing_ == Framing::kChunked) {
      // Chunks of 8,000 bytes, each with its size line and the CR LF after its data.
      if (pending_.empty()) {
        if (body_sent_ == kAnswerSize) {
          if (trailer_sent_) return 0;
          trailer_sent_ = true;
          pending_ = "0\r\n\r\n";
        } else {
          const std::size_t chunk = std::min<std::size_t>(8000, kAnswerSize - body_sent_);
          char line[32];
          std::snprintf(line, sizeof line, "%zx\r\n", chunk);
          pending_ = line;
          pending_ += BodyBytes(chunk);
          pending_ += "\r\n";
        }
      }
      const std::size_t count = std::min(size, pending_.size());
      std::memcpy(buffer, pending_.data(), count);
      pending_.erase(0, count);
      return count;
    }
    const std::size_t count = std::min(size, kAnswerSize - body_sent_);
    for (std::size_t i = 0; i < count; ++i) buffer[i] = BodyByte(body_sent_ + i);
    body_sent_ += count;
    return count;
  }
  std::string BodyBytes(std::size_t count) {
    std::string bytes(count, ' ');
    for (std::size_t i = 0; i < count; ++i) bytes[i] = BodyByte(body_sent_ + i);
    body_sent_ += count;
    return bytes;
  }
  // Lines of 100 bytes: 98 letters and CR LF.
  static char BodyByte(std::size_t at) {
    const std::size_t column = at % 100;
    if (column == 98) return '\r';
    if (column == 99) return '\n';
    return static_cast<char>('a' + column % 26);
  }

  Framing framing_;
  std::string head_;
  std::string pending_;
  std::size_t head_sent_ = 0;
  std::size_t body_sent_ = 0;
  bool trailer_sent_ = false;
  bool open_ = false;
};

struct Figures {
  std::size_t client_peak = 0;  // while the client reads the answer
  std::size_t total_peak = 0;   // client, caller and decoder together
  std::size_t text_size = 0;
  bool verdict_without_marker = false;
};

Figures Run(Framing framing) {
  Figures figures;
  const std::size_t base = g_live;
  g_peak = g_live;
  std::string raw;
  {
    upload::THTTPSend client(std::make_unique<GeneratedAnswer>(framing));
    upload::StringBodySource body("body");
    if (!client.PerformRequest("POST", "http://server/dok/depository_in.pl", body)) {
      std::fprintf(stderr, "request failed: %s\n", client.Sock().LastErrorDesc().c_str());
      std::exit(1);
    }
    figures.client_peak = g_peak - base;
    // What the send operation does with the answer.
    raw = client.TakeDocument();
  }
  const std::string text = upload::DecodeResponseText(raw);
  figures.verdict_without_marker =
      upload::ReadVerdict(true, text).kind == upload::VerdictKind::kNoMarker;
  figures.text_size = text.size();
  figures.total_peak = g_peak - base;
  return figures;
}

double Mib(std::size_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

}  // namespace

int main() {
  std::printf("answer of %.0f MiB without a marker, peak heap above the start:\n",
              Mib(kAnswerSize));
  const struct {
    const char* name;
    Framing framing;
  } runs[] = {{"Content-Length", Framing::kLength},
              {"until close", Framing::kUntilClose},
              {"chunked", Framing::kChunked}};
  bool all_without_marker = true;
  for (const auto& run : runs) {
    const Figures figures = Run(run.framing);
    all_without_marker = all_without_marker && figures.verdict_without_marker;
    std::printf("  %-15s client %6.1f MiB (%.2fx), client + caller + decode %6.1f MiB (%.2fx)\n",
                run.name, Mib(figures.client_peak),
                static_cast<double>(figures.client_peak) / kAnswerSize, Mib(figures.total_peak),
                static_cast<double>(figures.total_peak) / kAnswerSize);
  }
  std::printf("  target: client + caller + decode at most 2x the answer\n");
  return all_without_marker ? 0 : 1;
}
