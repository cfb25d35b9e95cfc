// The main window with its real scanner session over the virtual scanner, loaded through the real
// loader; the shell's run log and application folder live in a fresh temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/Shell.h"
#include "platform/Cp1250.h"
#include "platform/FileSystem.h"
#include "platform/bitmap/Bmp.h"
#include "scan/ScannerSession.h"
#include "tests/app/TestFolder.h"
#include "tests/fakes/FakeSystem.h"
#include "tests/fakes/FakeToolkit.h"
#include "tests/platform/twain/VirtualScannerControl.h"
#include "tools/virtual_scanner/TestPattern.h"
#include "ui/Unit1.h"

namespace scan_test {

inline const std::string kSep(platform::kPathSeparatorText);

// A scanner with everything the program asks about: grey and colour, inches, a list of
// resolutions, a feeder that switches on and off, duplex. Notices reach the window through
// callbacks posted to it.
inline constexpr const char* kFullScanner =
    "dsm signal callbacks\n"
    "source Virtual\n"
    "manufacturer \"Prelavka test\"\n"
    "family \"Test family\"\n"
    "version 2.7 \"driver 2.7\"\n"
    "cap ICAP_PIXELTYPE enum 0,1,2 current=1\n"
    "cap ICAP_BITDEPTH enum 8 current=8\n"
    "cap ICAP_UNITS enum 0,1 current=1\n"
    "cap ICAP_XRESOLUTION enum 100,200,300 current=300\n"
    "cap ICAP_YRESOLUTION enum 100,200,300 current=300\n"
    "cap CAP_UICONTROLLABLE one TRUE\n"
    "cap CAP_FEEDERENABLED enum FALSE,TRUE\n"
    "cap CAP_AUTOFEED enum FALSE,TRUE\n"
    "cap CAP_DUPLEX one 1\n"
    "cap CAP_DUPLEXENABLED enum FALSE,TRUE\n"
    "cap ICAP_SUPPORTEDSIZES enum 0,1 current=0\n";

// The full scanner with the statement that starts so replaced, removed (replacement "") or, when
// there is none, the replacement added at the end.
inline std::string Scanner(const std::string& statement_start, const std::string& replacement) {
  std::string script = kFullScanner;
  const std::size_t at = script.find("\n" + statement_start);
  if (at == std::string::npos) return script + replacement + "\n";
  const std::size_t end = script.find('\n', at + 1);
  script.replace(at + 1, end - at, replacement.empty() ? "" : replacement + "\n");
  return script;
}

// The page the virtual scanner delivers, as a bitmap.
inline platform::Bitmap DeliveredPage(virtual_scanner::PixelFormat format, int width, int height,
                                      int page) {
  const std::vector<std::uint8_t> dib =
      virtual_scanner::TestPatternDib(format, width, height, page);
  platform::Bitmap bitmap;
  EXPECT_EQ(platform::LoadDib(dib.data(), dib.size(), &bitmap), platform::BmpStatus::kOk);
  return bitmap;
}

inline platform::Bitmap LoadPage(const std::string& path) {
  platform::Bitmap bitmap;
  EXPECT_EQ(platform::LoadBmp(path, &bitmap), platform::BmpStatus::kOk) << path;
  return bitmap;
}

// Whether the bitmap's rectangle holds the other bitmap's pixels (same pixel format).
inline bool HoldsAt(const platform::Bitmap& outer, int left, const platform::Bitmap& inner) {
  if (outer.Format() != inner.Format() || outer.Height() < inner.Height()) return false;
  const std::size_t bytes = static_cast<std::size_t>(outer.BytesPerPixel());
  for (int y = 0; y < inner.Height(); ++y) {
    if (!std::equal(inner.Row(y), inner.Row(y) + inner.RowBytes(),
                    outer.Row(y) + static_cast<std::size_t>(left) * bytes)) {
      return false;
    }
  }
  return true;
}

class ScanFixture : public ::testing::Test {
 protected:
  ScanFixture() {
    app::Identity identity;
    identity.system_name = "ZQ TRIMA";
    identity.program_heading = "Prelavka do ZQ TRIMA";
    identity.window_title = "Prelavka do ZQ TRIMA, verze 1.125";
    identity.support_address = "zq-podpora@trima.example.org";
    identity.contact_line = "\r\nKontakt: zq-podpora@trima.example.org";
    identity.application_folder = folder_.Sub("Prelavka") + kSep;
    std::filesystem::create_directory(folder_.Sub("Prelavka"));
    EXPECT_TRUE(shell_.StartWith(identity, folder_.Sub("log.txt")));
  }

  // Installs the scanner session over the script and creates the window. A fatal notice leaves
  // as fakes::ExitCalled.
  void Create(const std::string& script,
              const std::string& library = testing_twain::kVirtualScannerPath) {
    EXPECT_TRUE(scanner_.loaded());
    scanner_.SetScript(script);
    scan::InstallScannerSession(form_, shell_, toolkit_, library);
    // The choice among several sources is the toolkit's list on every platform, so the test
    // answers it (the source manager's own dialog is scripted apart).
    Session().Twain().set_select_dialog(platform::TwainComponent::SelectDialog::kToolkitList);
    form_.FormCreate();
  }

  scan::ScannerSession& Session() { return *form_.scanner_session(); }

  // Clicks the scan button and lets the scanner deliver its pages: posted to the window by a
  // source manager that calls back, or seen in window messages by one that passes messages (the
  // scripts ask for callbacks, which Windows builds do not announce).
  void Scan(platform::ControlId button) {
    ASSERT_TRUE(toolkit_.Click(button)) << platform::ControlName(button) << " is disabled";
    toolkit_.RunPostedMessages();
    int message = 0;
    for (int i = 0; i < 10 && platform::TwainMessageFilter(&message); ++i) {
    }
  }

  // The file names of full paths.
  static std::vector<std::string> Names(const std::vector<std::filesystem::path>& paths) {
    std::vector<std::string> names;
    for (const std::filesystem::path& path : paths) {
      names.push_back(platform::Cp1250Path(path.filename()));
    }
    return names;
  }

  // Label6 for n pages (n at least 2) of the loaded folder.
  std::string PagesReady(int n) const {
    using namespace text::literals;
    return std::string(n < 5 ? "K odeslání připraveny "_cp : "K odeslání připraveno "_cp) +
           std::to_string(n) + (n < 5 ? " strany" : " stran") + std::string(" ve složce\r\n"_cp) +
           form_.scan_folder().display_text;
  }

  // Each two-sided picture of `folder`, named front-back.dib, holds the front page file and the
  // virtual scanner's page `front_in_scan` (a grey page of width x height) in its left half, the
  // back page file and page front_in_scan + 1 in its right half: a pair of two sheets fails.
  struct Sheet {
    std::string picture;
    int front_in_scan;
  };
  void ExpectSheets(const std::string& folder, int width, int height,
                    const std::vector<Sheet>& sheets) const {
    for (const Sheet& sheet : sheets) {
      SCOPED_TRACE(sheet.picture);
      const std::size_t dash = sheet.picture.find('-');
      const std::size_t dot = sheet.picture.rfind('.');
      ASSERT_NE(dash, std::string::npos);
      const std::string front = folder + sheet.picture.substr(0, dash) + ".bmp";
      const std::string back = folder + sheet.picture.substr(dash + 1, dot - dash - 1) + ".bmp";
      const platform::Bitmap picture = LoadPage(folder + sheet.picture);
      ASSERT_EQ(picture.Width(), 2 * width);
      ASSERT_EQ(picture.Height(), height);
      const auto format = virtual_scanner::PixelFormat::kGray8;
      EXPECT_TRUE(HoldsAt(picture, 0, LoadPage(front)));
      EXPECT_TRUE(HoldsAt(picture, width, LoadPage(back)));
      EXPECT_TRUE(HoldsAt(picture, 0, DeliveredPage(format, width, height, sheet.front_in_scan)));
      EXPECT_TRUE(
          HoldsAt(picture, width, DeliveredPage(format, width, height, sheet.front_in_scan + 1)));
    }
  }

  // The run log's lines (without CR LF) from the mark on.
  std::vector<std::string> LogLines() const {
    const std::string log = testing_support::ReadFile(folder_.Sub("log.txt")).substr(mark_);
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = log.find("\r\n", start)) != std::string::npos; start = end + 2) {
      lines.push_back(log.substr(start, end - start));
    }
    return lines;
  }
  void MarkLog() { mark_ = testing_support::ReadFile(folder_.Sub("log.txt")).size(); }
  // Log lines that start with the prefix.
  std::vector<std::string> LogLinesStarting(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& line : LogLines()) {
      if (line.rfind(prefix, 0) == 0) found.push_back(line);
    }
    return found;
  }
  // The trace lines without their "#[ms]" stamp.
  std::vector<std::string> TraceLines() const {
    std::vector<std::string> found;
    for (const std::string& line : LogLinesStarting("#")) {
      const std::size_t close = line.find(']');
      found.push_back(close == std::string::npos ? line : line.substr(close + 1));
    }
    return found;
  }

  std::string Text(platform::ControlId control) const { return toolkit_.Text(control); }
  bool Enabled(platform::ControlId control) const { return toolkit_.Enabled(control); }
  bool Checked(platform::ControlId control) const { return toolkit_.Checked(control); }

  testing_support::TestFolder folder_;
  testing_twain::VirtualScannerControl scanner_;
  fakes::FakeSystem system_;
  fakes::FakeToolkit toolkit_;
  app::Shell shell_{system_, toolkit_};
  ui::TForm1 form_{shell_, toolkit_};
  std::size_t mark_ = 0;
};

}  // namespace scan_test
