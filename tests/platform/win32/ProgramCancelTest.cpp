// Prelavka.exe under Wine stops a send when the user asks. The program sends a batch scanned
// earlier to a local server that takes the connection and never reads: "Zrušit" (Button3) while
// the body goes out, or Escape while the answer is awaited, stops it, and the window is back with
// the batch still loaded. Needs a build whose server host is a free loopback port (the script
// scripts/wine-tests.sh makes one and runs this before its depository server takes the port);
// other builds skip it.
#include <winsock2.h>
#include <ws2tcpip.h>
// After winsock2.h, which must come before it.
#include <windows.h>
// After windows.h.
#include <commctrl.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/Cp1250.h"
#include "platform/win32/WideText.h"
#include "tests/platform/win32/ProgramDriver.h"

namespace {

using namespace text::literals;
using namespace std::chrono_literals;
using platform::ControlId;
using win32_test::ApplicationFolder;
using win32_test::ProgramDriver;
using win32_test::ReadSharedFile;
using win32_test::StartsWith;
using win32_test::WaitFor;
using win32_test::WindowsPath;

const std::wstring kProgram = WindowsPath(PRELAVKA_EXE);
constexpr std::string_view kServerHost = PRELAVKA_SERVER_HOST;
constexpr std::string_view kLoopback = "127.0.0.1:";

// A server on 127.0.0.1 that takes connections and never reads from them: an upload fills the
// socket buffers and then waits, and a small body is taken whole but never answered.
class SilentServer {
 public:
  explicit SilentServer(unsigned short port) {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    listening_ = listener_ != INVALID_SOCKET &&
                 bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                 listen(listener_, 4) == 0;
    if (!listening_) return;
    accepter_ = std::thread([this] {
      while (!stop_) {
        if (!Readable(listener_, 50)) continue;
        const SOCKET connection = accept(listener_, nullptr, nullptr);
        if (connection == INVALID_SOCKET) continue;
        const std::lock_guard lock(mutex_);
        connections_.push_back(connection);
      }
    });
  }
  ~SilentServer() {
    stop_ = true;
    if (accepter_.joinable()) accepter_.join();
    for (const SOCKET connection : connections_) closesocket(connection);
    if (listener_ != INVALID_SOCKET) closesocket(listener_);
    WSACleanup();
  }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  bool listening() const { return listening_; }
  std::size_t connections() {
    const std::lock_guard lock(mutex_);
    return connections_.size();
  }
  // Reads what the client sent until it closed the connection (the end of the stream or a
  // reset); false when it is still open after `limit`.
  bool ClosedByClient(std::size_t index, std::chrono::milliseconds limit) {
    SOCKET connection = INVALID_SOCKET;
    {
      const std::lock_guard lock(mutex_);
      if (index >= connections_.size()) return false;
      connection = connections_[index];
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::array<char, 65536> buffer{};
    while (std::chrono::steady_clock::now() < deadline) {
      if (!Readable(connection, 50)) continue;
      if (recv(connection, buffer.data(), static_cast<int>(buffer.size()), 0) <= 0) return true;
    }
    return false;
  }

 private:
  static bool Readable(SOCKET socket, long milliseconds) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(socket, &readable);
    timeval wait{0, milliseconds * 1000};
    return select(0, &readable, nullptr, nullptr, &wait) > 0;
  }

  SOCKET listener_ = INVALID_SOCKET;
  bool listening_ = false;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<SOCKET> connections_;
  std::thread accepter_;
};

// How the user stops the send, and when.
struct CancelCase {
  const char* name;
  int page_side;       // three pages of noise of this size
  const char* during;  // Label8 begins with this text (UTF-8) when the user acts
  bool escape;         // Escape; otherwise a click on Button3 ("Zrušit")
  bool body_sent;      // the whole body had gone out: the notice says so
};

class ProgramCancelTest : public testing::TestWithParam<CancelCase> {
 protected:
  void SetUp() override {
    if (!StartsWith(std::string(kServerHost), kLoopback)) {
      GTEST_SKIP() << "this build sends to " << kServerHost << ", not to a local server";
    }
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    folder_ = std::wstring(temp) + L"prelavka-cancel-" + std::to_wstring(GetCurrentProcessId()) +
              L"-" + platform::win32::Wide(GetParam().name);
    ASSERT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr)) << GetLastError();
    for (int i = 1; i <= 3; ++i) {
      // Noise: it does not shrink in the archive.
      std::mt19937 random(static_cast<unsigned>(i));
      ASSERT_TRUE(win32_test::WriteBmpPage(Page(i), GetParam().page_side, [&](std::size_t) {
        return static_cast<unsigned char>(random());
      }));
    }
  }
  void TearDown() override {
    if (folder_.empty()) return;
    for (int i = 1; i <= 3; ++i) DeleteFileW(Page(i).c_str());
    DeleteFileW(BodyFile().c_str());
    RemoveDirectoryW(folder_.c_str());
  }
  std::wstring Page(int i) const { return folder_ + L"\\100" + std::to_wstring(i) + L".bmp"; }
  std::wstring BodyFile() const { return folder_ + L"\\zq_sken.tmp"; }

  std::wstring folder_;
};

TEST_P(ProgramCancelTest, StopsTheSendAndPutsTheWindowBackWithTheBatch) {
  const CancelCase& param = GetParam();
  const auto port =
      static_cast<unsigned short>(std::stoi(std::string(kServerHost.substr(kLoopback.size()))));
  SilentServer server(port);
  ASSERT_TRUE(server.listening()) << "port " << port << " is taken";
  // Without a source manager the program starts in mode 2 after its notice.
  SetEnvironmentVariableW(L"PRELAVKA_TWAIN_LIBRARY", nullptr);
  ProgramDriver program;
  ASSERT_TRUE(program.Start(kProgram));
  ASSERT_TRUE(program.WaitForWindow(60s));
  ASSERT_TRUE(program.Checked(ControlId::kRadioButton2));

  // The folder is typed and loaded as the focus leaves the box.
  program.Click(ControlId::kEdit3);
  program.Type(ControlId::kEdit3, folder_);
  program.Click(ControlId::kEdit2);
  program.Type(ControlId::kEdit2, L"123456");
  ASSERT_TRUE(WaitFor(
      program,
      [&] { return StartsWith(program.Text(ControlId::kLabel6), "K odeslání připraveny 3"_cp); },
      20s))
      << text::Cp1250ToUtf8(program.Text(ControlId::kLabel6));
  const std::string label6 = program.Text(ControlId::kLabel6);
  std::array<bool, platform::kControlCount> enabled_before{};
  for (const ControlId control : platform::AllControls()) {
    enabled_before[static_cast<std::size_t>(control)] = program.Enabled(control);
  }

  // Odeslat; the user acts once the send has come as far as the case says.
  const std::size_t boxes_before = program.box_texts().size();
  program.Click(ControlId::kButton3);
  std::string during;
  ASSERT_TRUE(text::Utf8ToCp1250(param.during, during));
  // Some of the body has gone out, and the status line tells the step.
  auto progress = [&] {
    DWORD_PTR position = 0;
    SendMessageTimeoutW(program.Control(ControlId::kProgressBar1), PBM_GETPOS, 0, 0, SMTO_NORMAL,
                        5000, &position);
    return position;
  };
  ASSERT_TRUE(WaitFor(
      program,
      [&] { return progress() > 0 && StartsWith(program.Text(ControlId::kLabel8), during); }, 60s))
      << "Label8: " << text::Cp1250ToUtf8(program.Text(ControlId::kLabel8));
  EXPECT_EQ(program.Text(ControlId::kButton3), "Zrušit"_cp);
  EXPECT_TRUE(program.Enabled(ControlId::kButton3));
  EXPECT_FALSE(program.Enabled(ControlId::kEdit2));
  EXPECT_NE(GetFileAttributesW(BodyFile().c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(program.SaveArtifact(L"prelavka-window-sending-" + platform::win32::Wide(param.name) +
                                   L".bmp"));
  if (param.escape) {
    ASSERT_TRUE(program.PressKey(VK_ESCAPE)) << "the window could not take the keyboard";
  } else {
    program.Click(ControlId::kButton3);
  }
  ASSERT_TRUE(WaitFor(
      program, [&] { return program.box_texts().size() > boxes_before; }, 30s))
      << "the send was not stopped";
  ASSERT_EQ(program.box_texts().size(), boxes_before + 1);
  const std::string notice = program.box_texts().back();
  EXPECT_TRUE(StartsWith(notice, "Odesílání bylo zrušeno.\r\n"_cp)) << text::Cp1250ToUtf8(notice);
  EXPECT_EQ(notice.find("celá odeslána"_cp) != std::string::npos, param.body_sent)
      << text::Cp1250ToUtf8(notice);

  // The window is back as it was, with the batch; the body file is gone, the connection closed.
  ASSERT_TRUE(WaitFor(
      program, [&] { return program.Text(ControlId::kButton3) == "Odeslat"; }, 10s));
  for (const ControlId control : platform::AllControls()) {
    EXPECT_EQ(program.Enabled(control), enabled_before[static_cast<std::size_t>(control)])
        << platform::ControlName(control);
  }
  EXPECT_EQ(program.Text(ControlId::kLabel6), label6) << text::Cp1250ToUtf8(label6);
  EXPECT_TRUE(StartsWith(program.Text(ControlId::kEdit3), platform::win32::Narrow(folder_)));
  EXPECT_EQ(GetFileAttributesW(BodyFile().c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(server.connections(), 1u);
  EXPECT_TRUE(server.ClosedByClient(0, 10s));
  const std::string log = ReadSharedFile(ApplicationFolder() + L"log.txt");
  EXPECT_NE(log.find("Odesílání bylo zrušeno."_cp), std::string::npos);
  EXPECT_TRUE(program.SaveArtifact(L"prelavka-window-cancelled-" +
                                   platform::win32::Wide(param.name) + L".bmp"));

  program.Close();
  EXPECT_EQ(program.WaitForExit(20s), std::optional<DWORD>(0));
}

INSTANTIATE_TEST_SUITE_P(
    Cancel, ProgramCancelTest,
    testing::Values(
        // About 10 MB that a server which never reads cannot take: the upload itself waits.
        CancelCase{"button_during_upload", 1050, "Probíhá odesílání dat na server", false, false},
        // A small body that the server takes whole and never answers.
        CancelCase{"escape_awaiting_answer", 60, "Čekání na odpověď serveru", true, true}),
    [](const testing::TestParamInfo<CancelCase>& test) { return std::string(test.param.name); });

}  // namespace
