// THTTPSend: the program's HTTP/1.x client.
//
// One request at a time: the request body is streamed from a BodySource in blocks of 65,536
// bytes (moving ProgressBar1 and letting the window process its messages after each block),
// then the status line, the headers and the body of the response are read into the client's
// fields; the whole response has to arrive within Timeout. OnWait lets the caller stop a
// request while it waits. The client runs on a TTCPBlockSocket; tests and fuzz targets give it an
// in-memory transport. Settings are public fields named after the client's properties; results are
// read through accessors of the same names.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/Toolkit.h"
#include "platform/net/TcpBlockSocket.h"

namespace upload {

// The request body: a sized, seekable byte source read from its start.
class BodySource {
 public:
  virtual ~BodySource() = default;
  virtual std::uint64_t Size() const = 0;
  virtual std::uint64_t Position() const = 0;
  virtual bool Seek(std::uint64_t position) = 0;
  // Bytes read into `buffer` (fewer at the end, 0 at the end), or -1 on a read error.
  virtual std::int64_t Read(void* buffer, std::size_t size) = 0;
};

// A body held in memory.
class StringBodySource final : public BodySource {
 public:
  explicit StringBodySource(std::string bytes) : bytes_(std::move(bytes)) {}
  std::uint64_t Size() const override { return bytes_.size(); }
  std::uint64_t Position() const override { return position_; }
  bool Seek(std::uint64_t position) override;
  std::int64_t Read(void* buffer, std::size_t size) override;

 private:
  std::string bytes_;
  std::uint64_t position_ = 0;
};

// A body read from a file (the upload body file); its size is taken when it is opened.
class FileBodySource final : public BodySource {
 public:
  // False when the file cannot be opened or its size read.
  bool Open(const std::filesystem::path& path);
  std::uint64_t Size() const override { return size_; }
  std::uint64_t Position() const override { return position_; }
  bool Seek(std::uint64_t position) override;
  std::int64_t Read(void* buffer, std::size_t size) override;

 private:
  platform::File file_;
  std::uint64_t size_ = 0;
  std::uint64_t position_ = 0;
};

// The six settings every client of the socket layer has.
class TSynaClient {
 public:
  virtual ~TSynaClient() = default;
  std::string TargetHost = "127.0.0.1";
  std::string TargetPort = "0";
  std::string IPInterface = "0.0.0.0";
  // Limit in milliseconds for the whole response, from the end of the request body to the end
  // of the response, and for each send the server does not take.
  std::int32_t Timeout = 5000;
  // Basic authorization when the URL carries no user.
  std::string UserName;
  std::string Password;
};

// The parts of a request URL.
struct UrlParts {
  std::string protocol;
  std::string user;
  std::string password;
  std::string host;  // an IPv6 literal without its brackets
  std::string port;
  std::string uri;  // path and query, starting with "/"
};
// protocol://user:password@host:port/path?query; missing parts get their defaults ("http",
// "localhost", port 80, 443 for https, 21 for ftp, "/").
UrlParts SplitUrl(std::string_view url);

class THTTPSend : public TSynaClient {
 public:
  enum class BodyFraming { kUntilClose, kByLength, kChunked };

  // The response body is kept up to this size; the rest is not read (the connection is then
  // closed) and DocumentCutOff() tells.
  static constexpr std::size_t kMaxDocumentSize = 16 * 1024 * 1024;
  static constexpr std::size_t kBlockSize = 65536;

  // A client on the platform's TCP socket.
  THTTPSend();
  // A client on the given transport (an in-memory peer in tests and fuzz targets).
  explicit THTTPSend(std::unique_ptr<platform::net::Transport> transport);
  THTTPSend(const THTTPSend&) = delete;
  THTTPSend& operator=(const THTTPSend&) = delete;
  ~THTTPSend() override;

  // The window whose ProgressBar1 follows the upload and whose Label8 shows the waiting text
  // "Čekání na odpověď serveru " + system name + " ..."; without one nothing is shown.
  void SetWindow(platform::Toolkit* toolkit, std::string system_name);

  // Sends one request: `method` (upper-cased) to `url` with the whole of `body`, and reads the
  // response. True when the response was read completely, whatever its status; false when the
  // request or the response failed: Sock().LastError() and LastErrorDesc() tell why, and the
  // result fields hold what arrived. A server that answered before it had taken the whole body
  // and then dropped the connection counts as answered when its answer could be read
  // (AnsweredEarly()).
  bool PerformRequest(std::string_view method, std::string_view url, BodySource& body);
  // Empties Document and Headers, sets MimeType to "text/html" and the range to 0.
  void ClearMessage();
  // Hands Document over without a copy; Document is empty afterwards.
  std::string TakeDocument();

  platform::net::TTCPBlockSocket& Sock() { return *sock_; }
  // Before a request: extra header lines to send. After it: the status line, the header lines
  // and the empty line that ended them.
  std::vector<std::string>& Headers() { return headers_; }
  const std::string& Document() const { return document_; }
  // name=value lines sent with each request and updated from each response.
  std::vector<std::string>& Cookies() { return cookies_; }
  std::int32_t ResultCode() const { return result_code_; }
  const std::string& ResultString() const { return result_string_; }
  std::int32_t DownloadSize() const { return download_size_; }
  std::int32_t UploadSize() const { return upload_size_; }
  // True when the last response body was longer than kMaxDocumentSize and was cut off.
  bool DocumentCutOff() const { return document_cut_off_; }
  // True when the last response was read after sending the body had failed.
  bool AnsweredEarly() const { return answered_early_; }
  // True when the whole request body had been handed to the socket in the last request (so a
  // request stopped while it waited for the answer may have reached the server whole).
  bool BodySent() const { return body_sent_; }

  // Asked at least every 100 ms while a request waits (the connect, a send the server does not
  // take, the response) and after every body block, after the window has processed its
  // messages. When it returns false the request stops at once: the connection is closed,
  // PerformRequest returns false and Sock().LastError() is 10004. Empty: requests run to their
  // ends. (The socket's own OnWait is the client's: leave it as it is.)
  std::function<bool()> OnWait;

  // Request settings.
  std::string MimeType = "text/html";
  std::string Protocol = "1.0";
  bool KeepAlive = true;
  bool Status100 = false;
  std::string ProxyHost;
  std::string ProxyPort = "8080";
  std::string ProxyUser;
  std::string ProxyPass;
  std::string UserAgent = "Mozilla/4.0 (compatible; Synapse)";
  std::int32_t RangeStart = 0;
  std::int32_t RangeEnd = 0;

 private:
  enum class SendOutcome { kSent, kBodyEndedEarly, kSocketFailed, kStopped };
  using Clock = std::chrono::steady_clock;

  std::string BuildHeaderBlock() const;
  void ParseStatusLine(std::string_view line);
  bool OpenConnection(bool use_tls);
  bool EnsureConnection(bool use_tls);
  // Sends the header block and the body. With expect-continue a final answer that came
  // instead of 100 Continue is handed back in `kept_status_line` and the body is not sent.
  SendOutcome SendRequest(BodySource& body, bool expect_continue, std::string& kept_status_line);
  // Sends the body from its start in blocks of kBlockSize, with progress when asked.
  SendOutcome SendBody(BodySource& body, bool show_progress);
  bool ReadEarlyAnswer(std::string_view method);
  // Reads the status line, the headers and the body (steps after the request was sent).
  bool ReadResponse(std::string_view method, const std::string& kept_status_line);
  bool ReadBodyUntilClose();
  // `whole_body`: the size is the whole body's (Content-Length), not a chunk's.
  bool ReadBodyByLength(std::int64_t size, bool whole_body);
  bool ReadBodyChunked();
  void StoreResponseCookies();
  // Room left in Document before kMaxDocumentSize.
  std::size_t DocumentRoom() const;
  // Makes room in Document for `extra` more bytes (at most DocumentRoom()): exactly for a body
  // of known length, otherwise doubling, never beyond kMaxDocumentSize.
  void ReserveDocument(std::size_t extra, bool exact);
  // Appends what fits; false (and DocumentCutOff) when `data` did not fit whole.
  bool AppendToDocument(std::string_view data);
  void ForgetConnection();
  // Asks OnWait; false (from then on) once it said stop.
  bool KeepWaiting();
  // Ends a stopped request: closes the connection; false with 10004.
  bool Stop();
  // Starts the time the response has to arrive in; AnswerWaitMs() is what is left of it.
  void StartAnswerTime();
  int AnswerWaitMs() const;

  std::unique_ptr<platform::net::TTCPBlockSocket> sock_;
  BodyFraming body_framing_ = BodyFraming::kUntilClose;
  std::string connected_host_;
  std::string connected_port_;
  std::vector<std::string> headers_;
  std::string document_;
  std::vector<std::string> cookies_;
  std::int32_t result_code_ = 0;
  std::string result_string_;
  std::int32_t download_size_ = 0;
  std::int32_t upload_size_ = 0;
  bool document_cut_off_ = false;
  bool answered_early_ = false;
  bool body_sent_ = false;
  bool stopped_ = false;
  bool close_after_ = false;
  Clock::time_point answer_deadline_{};

  platform::Toolkit* toolkit_ = nullptr;
  std::string system_name_;
};

}  // namespace upload
