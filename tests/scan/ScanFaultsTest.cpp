// The scanner session against a source manager that answers with garbage, and a disk that fills
// while pages are saved: no crash, a run log that can be read, notices in plain words, and only
// whole page files on disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/Cp1250.h"
#include "platform/bitmap/Bmp.h"
#include "tests/scan/ScanFixture.h"
#include "tests/upload/faults/FileSizeLimit.h"

namespace scan_test {
namespace {

using namespace text::literals;
using platform::ControlId;

// Control bytes other than the CR LF that end a line.
bool Readable(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;
      continue;
    }
    if (c < ' ' || c == 0x7F) return false;
  }
  return true;
}

class ScanFaultsTest : public ScanFixture {
 protected:
  // Creates the window and, when it found a scanner, scans from the feeder. A fatal notice
  // ending the program counts as an end too. False when the program ended.
  bool CreateAndScan(const std::string& script) {
    try {
      Create(script);
      if (!form_.scanner_flags().available) return true;
      const ControlId button =
          Enabled(ControlId::kButton2) ? ControlId::kButton2 : ControlId::kButton1;
      if (toolkit_.Click(button)) toolkit_.RunPostedMessages();
      return true;
    } catch (const fakes::ExitCalled&) {
      return false;
    }
  }

  std::string Log() const { return testing_support::ReadFile(folder_.Sub("log.txt")); }

  // The page files of every scan folder: each a whole BMP file.
  std::vector<std::string> PageFiles() const {
    std::vector<std::string> pages;
    for (const auto& folder : std::filesystem::directory_iterator(folder_.Sub("Prelavka"))) {
      if (!folder.is_directory()) continue;
      for (const auto& file : std::filesystem::directory_iterator(folder.path())) {
        pages.push_back(file.path().string());
      }
    }
    return pages;
  }
};

struct HostileSource {
  const char* name;  // the test's name
  const char* statements;
  bool ends_program;          // the program ends (no scanner problem may do that)
  std::string notice;         // the one notice shown; empty: none
  std::size_t pages;          // page files saved
  std::string log_line = {};  // a line the run log holds afterwards
};

const std::string kNotAPage =
    std::string("Nemělo by nastat: skener předal místo stránky něco jiného."_cp);

// Start-up goes on without the scanner.
const std::string kNoInches = std::string(
    "Nelze nastavit palce jako jednotku.\r\nOvladač „Virtual“ palce jako jednotku přijal, ale "
    "jednotka se nezměnila.\r\nSkener proto nelze použít, lze jen odesílat již existující "
    "soubory."_cp);
const std::string kBadResolution = std::string("Zadané rozlišení nelze použít."_cp);
const std::string kTwoNotPages =
    std::string("Skener místo stránky předal něco jiného, co nelze uložit jako stránku (2x)."_cp);

// Every capability but the units answered with garbage, each in its own way.
const char kHostileButTheUnits[] =
    "cap ICAP_PIXELTYPE enum 0,1,2 current=1 bad=null\n"
    "cap ICAP_BITDEPTH enum 8 current=8 bad=short\n"
    "cap ICAP_XRESOLUTION enum 100,200,300 current=300 bad=count:4000000000\n"
    "cap ICAP_YRESOLUTION enum 100,200,300 current=300 bad=itemtype:200\n"
    "cap CAP_UICONTROLLABLE one TRUE bad=contype:9\n"
    "cap CAP_FEEDERENABLED enum FALSE,TRUE bad=itemtype:7\n"
    "cap CAP_AUTOFEED enum FALSE,TRUE bad=null\n"
    "cap CAP_DUPLEX one 1 bad=short\n"
    "cap CAP_DUPLEXENABLED enum FALSE,TRUE bad=count:7\n"
    "cap ICAP_SUPPORTEDSIZES enum 0,1 current=0 bad=contype:0\n";

class HostileSourceTest : public ScanFaultsTest,
                          public ::testing::WithParamInterface<HostileSource> {};

TEST_P(HostileSourceTest, CrashesNothingAndLeavesAReadableTrace) {
  const std::string script =
      std::string(kFullScanner) + "feeder 2\n" + GetParam().statements + "\n";
  const bool running = CreateAndScan(script);
  EXPECT_EQ(running, !GetParam().ends_program);
  const std::vector<std::string> expected_notices =
      GetParam().notice.empty() ? std::vector<std::string>{}
                                : std::vector<std::string>{GetParam().notice};
  EXPECT_EQ(toolkit_.MessageTexts(), expected_notices);
  EXPECT_EQ(PageFiles().size(), GetParam().pages);
  if (!GetParam().log_line.empty()) {
    EXPECT_NE(Log().find("\r\n" + GetParam().log_line + "\r\n"), std::string::npos) << Log();
  }
  EXPECT_EQ(scanner_.Record().find("script error"), std::string::npos) << scanner_.Record();

  const std::string log = Log();
  EXPECT_TRUE(log.ends_with("\r\n"));
  EXPECT_TRUE(Readable(log)) << log;
  EXPECT_FALSE(TraceLines().empty());
  for (const std::string& notice : toolkit_.MessageTexts()) {
    EXPECT_FALSE(notice.empty());
    EXPECT_TRUE(Readable(notice)) << notice;
  }
  for (const std::string& page : PageFiles()) {
    platform::Bitmap image;
    EXPECT_EQ(platform::LoadBmp(page, &image), platform::BmpStatus::kOk) << page;
  }
  if (running && form_.scanner_flags().available) {
    EXPECT_FALSE(toolkit_.minimized()) << "the window came back";
    EXPECT_TRUE(Enabled(ControlId::kButton3));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, HostileSourceTest,
    ::testing::Values(
        HostileSource{"WrongItemTypes", "hostile caps itemtype:7", false, kNoInches, 0},
        HostileSource{"ItemTypesBeyondEveryKnownOne", "hostile caps itemtype:200", false, kNoInches,
                      0},
        HostileSource{"CountsBeyondTheBlock", "hostile caps count:4000000000", false, "", 2},
        HostileSource{"NullContainersAfterSuccess", "hostile caps null", false, kNoInches, 0},
        HostileSource{"ContainerTypesThatDoNotExist", "hostile caps contype:9", false, kNoInches,
                      0},
        HostileSource{"BlocksOfTwoBytes", "hostile caps short", false, kNoInches, 0},
        HostileSource{"EveryCapabilityButTheUnits", kHostileButTheUnits, false, kBadResolution, 0},
        HostileSource{"TextsWithoutNul", "cap CAP_AUTHOR one \"Jan Novak\"\nhostile caps nonul",
                      false, "", 2},
        HostileSource{"IdentityTextsWithoutNul", "hostile identity-nonul", false, "", 2},
        HostileSource{"NativeHandleThatIsNoDib", "hostile native-notdib", false, kTwoNotPages, 0,
                      kNotAPage},
        HostileSource{"NullNativeHandle", "hostile native-null", false, kTwoNotPages, 0,
                      kNotAPage}),
    [](const ::testing::TestParamInfo<HostileSource>& param_info) {
      return param_info.param.name;
    });

// The disk fills while the pages of a two-sided sheet are saved: the composite of the pair does
// not fit. The scan stops with a notice naming the sheet, the pages saved before stay whole on
// disk but leave the page list, and no part of the composite is left to be sent later.
TEST_F(ScanFaultsTest, ADiskThatFillsWhilePagesAreSavedStopsTheScan) {
  // Pages of 57,078 bytes, composites of 113,078 bytes; the run log stays below the limit.
  Create(std::string(kFullScanner) + "feeder 2\nimage gray 200x280\n");
  ASSERT_TRUE(toolkit_.Click(ControlId::kLabel11));
  ASSERT_TRUE(Checked(ControlId::kCheckBox2));
  {
    const testing_faults::FileSizeLimit limit(80000);
    ASSERT_TRUE(toolkit_.Click(ControlId::kButton2));
    toolkit_.RunPostedMessages();
  }
  const std::string folder = folder_.Sub("Prelavka") + kSep + "sken_tmp1" + kSep;
  EXPECT_EQ(toolkit_.MessageTexts(),
            std::vector<std::string>{
                std::string("Naskenovanou stránku nelze uložit do souboru "_cp) + folder +
                std::string(
                    "1001-1002.dib.\r\nSkenování bylo přerušeno. List 1 tohoto skenování nebyl "
                    "dokončen. Jeho strany v souborech 1001.bmp (přední) a 1002.bmp ve složce "
                    "zůstanou, ale nebudou odeslány. Vložte znovu do podavače tento list i všechny "
                    "listy za ním."_cp)});
  EXPECT_FALSE(std::filesystem::exists(folder + "1001-1002.dib"));
  for (const std::string page : {"1001.bmp", "1002.bmp"}) {
    platform::Bitmap image;
    EXPECT_EQ(platform::LoadBmp(folder + page, &image), platform::BmpStatus::kOk) << page;
    EXPECT_EQ(image.Width(), 200);
    EXPECT_EQ(image.Height(), 280);
  }
  EXPECT_EQ(form_.scan_folder().duplex_pages.size(), 0u);
  EXPECT_TRUE(form_.scan_folder().pages.empty());
  EXPECT_EQ(Text(ControlId::kLabel6), std::string("Zatím nic k odeslání."_cp));
  EXPECT_EQ(LogLinesStarting("Image not paired: "),
            (std::vector<std::string>{"Image not paired: " + folder + "1001.bmp",
                                      "Image not paired: " + folder + "1002.bmp"}));
  const std::string log = Log();
  EXPECT_TRUE(Readable(log)) << log;
  EXPECT_TRUE(log.ends_with("\r\n"));
  EXPECT_FALSE(toolkit_.minimized());
  EXPECT_TRUE(Enabled(ControlId::kButton2));
  EXPECT_TRUE(Enabled(ControlId::kButton3));
}

// The disk fills as the back of the second two-sided sheet is saved: its front leaves the page
// list and is named in the notice; the two sheets fed again after room was made pair afresh.
TEST_F(ScanFaultsTest, ABackThatCannotBeSavedLeavesItsFrontOutAndTheSheetsFedAgainPairAfresh) {
  // Pages of 161,078 bytes; the run log stays below the limit.
  Create(std::string(kFullScanner) + "feeder 3,2\nimage gray 400x400\n");
  ASSERT_TRUE(toolkit_.Click(ControlId::kLabel11));
  auto forward = Session().Twain().OnTwainAcquire;
  int delivered = 0;
  Session().Twain().OnTwainAcquire = [&](platform::TwainComponent& sender, int index,
                                         std::span<const std::uint8_t> dib, bool& cancel) {
    if (++delivered != 4) return forward(sender, index, dib, cancel);
    const testing_faults::FileSizeLimit limit(100000);
    forward(sender, index, dib, cancel);
  };
  toolkit_.ExpectMessageBox();
  Scan(ControlId::kButton2);
  const std::string folder = folder_.Sub("Prelavka") + kSep + "sken_tmp1" + kSep;
  EXPECT_EQ(
      toolkit_.MessageTexts(),
      std::vector<std::string>{
          std::string("Naskenovanou stránku nelze uložit do souboru "_cp) + folder +
          std::string("1004.bmp.\r\nSkenování bylo přerušeno. List 2 tohoto skenování nebyl "
                      "dokončen. Jeho přední strana v souboru 1003.bmp ve složce zůstane, ale "
                      "nebude odeslána. Vložte znovu do podavače tento list i všechny listy za "
                      "ním."_cp)});
  EXPECT_EQ(Names(form_.scan_folder().pages), (std::vector<std::string>{"1001.bmp", "1002.bmp"}));
  EXPECT_EQ(Names(form_.scan_folder().duplex_pages), std::vector<std::string>{"1001-1002.dib"});
  EXPECT_EQ(Text(ControlId::kLabel6), PagesReady(2));
  EXPECT_TRUE(std::filesystem::exists(folder + "1003.bmp"));
  EXPECT_FALSE(std::filesystem::exists(folder + "1004.bmp"));
  EXPECT_EQ(LogLinesStarting("Image not paired: "),
            std::vector<std::string>{"Image not paired: " + folder + "1003.bmp"});

  // Sheets 2 and 3 fed again: the failed name is not taken again, each picture holds one sheet.
  Session().Twain().OnTwainAcquire = forward;
  Scan(ControlId::kButton2);
  EXPECT_EQ(toolkit_.MessageTexts().size(), 1u);
  EXPECT_EQ(Names(form_.scan_folder().pages),
            (std::vector<std::string>{"1001.bmp", "1002.bmp", "1005.bmp", "1006.bmp", "1007.bmp",
                                      "1008.bmp"}));
  EXPECT_EQ(Names(form_.scan_folder().duplex_pages),
            (std::vector<std::string>{"1001-1002.dib", "1005-1006.dib", "1007-1008.dib"}));
  ExpectSheets(folder, 400, 400,
               {{"1001-1002.dib", 1}, {"1005-1006.dib", 1}, {"1007-1008.dib", 3}});
  EXPECT_EQ(Text(ControlId::kLabel6), PagesReady(6));
  EXPECT_TRUE(Readable(Log()));
}

// Found by the names fuzz target: in a folder scanned earlier whose highest page is 2147483647,
// the next page number wraps to -2147483648; a page of that name that is there stays as it was.
TEST_F(ScanFaultsTest, ANewPageNeverReplacesAPageThatIsThere) {
  const std::string folder = folder_.Sub("earlier");
  std::filesystem::create_directory(folder);
  for (const std::string name : {"2147483647.bmp", "-2147483648.bmp"}) {
    platform::File file;
    ASSERT_TRUE(file.Open(folder + kSep + name, platform::File::Mode::kCreate));
    ASSERT_TRUE(file.Write("BM " + name));
  }
  Create(std::string(kFullScanner) + "feeder 1\nimage gray 30x40\n");
  ASSERT_TRUE(toolkit_.Click(ControlId::kRadioButton3));
  toolkit_.Type(ControlId::kEdit3, folder);
  ASSERT_TRUE(toolkit_.Click(ControlId::kButton2));
  toolkit_.RunPostedMessages();
  const std::string kept = folder + kSep + "-2147483648.bmp";
  EXPECT_EQ(testing_support::ReadFile(kept), "BM -2147483648.bmp");
  EXPECT_EQ(testing_support::ReadFile(folder + kSep + "2147483647.bmp"), "BM 2147483647.bmp");
  ASSERT_EQ(toolkit_.MessageTexts().size(), 1u);
  EXPECT_TRUE(toolkit_.MessageTexts()[0].starts_with(
      std::string("Naskenovanou stránku nelze uložit do souboru "_cp) + kept + "."))
      << toolkit_.MessageTexts()[0];
  EXPECT_NE(Log().find("Image not saved to " + kept + ": the file exists\r\n"), std::string::npos);
}

}  // namespace
}  // namespace scan_test
