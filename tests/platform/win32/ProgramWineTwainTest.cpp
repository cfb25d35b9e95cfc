// Prelavka.exe under Wine on a TWAIN stack that none of us wrote: Wine's own source manager
// (TWAIN_32.DLL, found where Windows keeps it) and its camera source (gphoto2.ds) serving a camera
// that libgphoto2 finds without hardware. The source measures only in pixels, so the program
// starts in the send-only state and says why; the run log names the source as the source manager
// described it, and a folder of earlier pages goes to the local depository server. Every trace line
// is well formed and the run log is valid cp1250, although the source's identity holds
// uninitialised bytes.
//
// Needs the stack (scripts/wine-twain-stack.sh, which scripts/wine-tests.sh runs; it sets
// PRELAVKA_WINE_TWAIN_STACK) and a build whose server host is that server's loopback address;
// other runs skip it.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <regex>
#include <string>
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

// The run log's lines (split at CR LF; a lone CR or LF stays inside its line).
std::vector<std::string> Lines(const std::string& log) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = log.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(log.substr(start, end - start));
  }
  if (start < log.size()) lines.push_back(log.substr(start));
  return lines;
}

class ProgramWineTwainTest : public testing::Test {
 protected:
  void SetUp() override {
    wchar_t stack[8] = {};
    if (GetEnvironmentVariableW(L"PRELAVKA_WINE_TWAIN_STACK", stack, 8) == 0) {
      GTEST_SKIP() << "Wine's TWAIN stack is not set up (scripts/wine-twain-stack.sh)";
    }
    if (!StartsWith(std::string(kServerHost), "127.0.0.1:")) {
      GTEST_SKIP() << "this build sends to " << kServerHost << ", not to a local depository";
    }
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    folder_ = std::wstring(temp) + L"prelavka-earlier-" + std::to_wstring(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr)) << GetLastError();
    // Small pages, a grey gradient.
    for (int i = 1; i <= 2; ++i) {
      ASSERT_TRUE(win32_test::WriteBmpPage(
          Page(i), 64, [](std::size_t at) { return static_cast<unsigned char>(at / (64 * 3)); }));
    }
  }
  void TearDown() override {
    if (folder_.empty()) return;
    for (int i = 1; i <= 2; ++i) DeleteFileW(Page(i).c_str());
    RemoveDirectoryW(folder_.c_str());
  }
  std::wstring Page(int i) const { return folder_ + L"\\100" + std::to_wstring(i) + L".bmp"; }

  std::wstring folder_;
};

TEST_F(ProgramWineTwainTest, StartsSendOnlyDescribesTheSourceAndSendsEarlierPages) {
  // The program looks for the source manager itself, as on a user's machine.
  SetEnvironmentVariableW(L"PRELAVKA_TWAIN_LIBRARY", nullptr);
  SetEnvironmentVariableW(L"PRELAVKA_VIRTUAL_SCANNER_SCRIPT", nullptr);
  ProgramDriver program;
  ASSERT_TRUE(program.Start(kProgram));
  ASSERT_TRUE(program.WaitForWindow(60s)) << "the program ended or showed no window";

  // Send-only, with a notice that names why.
  EXPECT_TRUE(program.Checked(ControlId::kRadioButton2));
  EXPECT_FALSE(program.Enabled(ControlId::kRadioButton1));
  EXPECT_FALSE(program.Enabled(ControlId::kRadioButton3));
  bool why_told = false;
  for (const std::string& box : program.box_texts()) {
    std::cout << "notice: " << text::Cp1250ToUtf8(box) << "\n";
    why_told = why_told || box.find("v palcích"_cp) != std::string::npos;
  }
  EXPECT_TRUE(why_told) << "no notice says that the scanner cannot measure in inches";
  EXPECT_TRUE(program.SaveArtifact(L"prelavka-window-wine-twain.bmp"));

  // A folder of earlier pages, sent to the depository.
  program.Click(ControlId::kEdit3);
  program.Type(ControlId::kEdit3, folder_);
  program.Click(ControlId::kEdit2);
  program.Type(ControlId::kEdit2, L"123456");
  ASSERT_TRUE(WaitFor(
      program,
      [&] { return StartsWith(program.Text(ControlId::kLabel6), "K odeslání připraveny 2"_cp); },
      20s))
      << text::Cp1250ToUtf8(program.Text(ControlId::kLabel6));
  const std::size_t boxes_before = program.box_texts().size();
  program.Click(ControlId::kButton3);
  ASSERT_TRUE(WaitFor(
      program, [&] { return program.box_texts().size() > boxes_before; }, 60s))
      << "no verdict was shown";
  const std::string verdict = program.box_texts()[boxes_before];
  std::cout << "verdict: " << text::Cp1250ToUtf8(verdict) << "\n";
  EXPECT_NE(verdict.find("ZQ TRIMA"), std::string::npos) << text::Cp1250ToUtf8(verdict);
  EXPECT_TRUE(WaitFor(
      program,
      [&] {
        return program.Text(ControlId::kLabel6) ==
               "Připraveno ke zpracování další dávky dokumentů."_cp;
      },
      10s))
      << text::Cp1250ToUtf8(program.Text(ControlId::kLabel6));

  program.Close();
  EXPECT_EQ(program.WaitForExit(20s), std::optional<DWORD>(0));

  // The run log: the source's identity as the source manager gave it (in the trace of the
  // calls that listed and opened it), the notice, no fatal end, well-formed trace lines, valid
  // cp1250.
  const std::string log = ReadSharedFile(ApplicationFolder() + L"log.txt");
  const std::vector<std::string> lines = Lines(log);
  const std::string identity = R"(Manufacturer:"The Wine Team", ProductFamily:"GPhoto2 Camera", )"
                               R"(ProductName:"Mass Storage Camera"})";
  for (const char* call :
       {">nil 1/IDENTITY/GETFIRST => SUCCESS {", ">nil 1/IDENTITY/OPENDS => SUCCESS {"}) {
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [&](const std::string& line) {
                             return line.find(call) != std::string::npos &&
                                    line.ends_with(identity);
                           }),
              lines.end())
        << "no trace line of " << call << " with " << identity;
  }
  // The refused source is described for support staff before the notice.
  const std::size_t described = log.find(
      "Informace o zdroji dat (ovladači skeneru):\r\nManufacturer: The Wine Team\r\n"
      "ProductFamily: GPhoto2 Camera\r\nProductName: Mass Storage Camera\r\n"_cp);
  const std::size_t notice =
      log.find("Hlášeno uživateli:\r\n   Ovladač skeneru neumí měřit v palcích."_cp);
  EXPECT_NE(described, std::string::npos);
  EXPECT_NE(notice, std::string::npos);
  EXPECT_LT(described, notice);
  EXPECT_EQ(log.find("Předchozí chyba byla příliš vážná"_cp), std::string::npos);
  // "#", the time stamp in brackets, the call (">nil" to the source manager, ">src" to the
  // source; group/DAT/MSG, for a capability its name and a value being set), then " => " and the
  // result with what follows it. One line each: no CR or LF inside.
  const std::regex trace(
      R"(#\[[0-9]+\]>(nil|src) [0-9]+/[A-Z0-9]+/[A-Z0-9]+( [^\r\n]*)? => [A-Z0-9]+([: ][^\r\n]*)?)");
  int trace_lines = 0;
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "a lone CR or LF: " << line;
    if (!StartsWith(line, "#")) continue;
    ++trace_lines;
    EXPECT_TRUE(std::regex_match(line, trace)) << "trace line: " << text::Cp1250ToUtf8(line);
  }
  EXPECT_GE(trace_lines, 5);
  EXPECT_NE(log.find(">src 1/CAPABILITY/GET UNITS => SUCCESS PIXELS"), std::string::npos);
  const std::size_t undefined = log.find_first_of("\x81\x83\x88\x90\x98");
  EXPECT_EQ(undefined, std::string::npos)
      << "a byte that cp1250 leaves undefined, in: "
      << log.substr(log.rfind('\n', undefined) + 1,
                    log.find('\r', undefined) - log.rfind('\n', undefined) - 1);
}

}  // namespace
