// Scanning through the window: the scan buttons, the settings put into the virtual scanner, the
// page files and composites the pages become, and the end of each scan.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Cp1250.h"
#include "platform/bitmap/Bmp.h"
#include "scan/DecimalReader.h"
#include "tests/scan/ScanFixture.h"
#include "tools/virtual_scanner/TestPattern.h"
#include "ui/DuplexPairs.h"

namespace scan_test {
namespace {

using namespace text::literals;
using platform::ControlId;

// The expected texts below use the same _cp literal as every expected window and log text in these
// tests, so they compare byte for byte with what the toolkit fake and the run log record.
const std::string kGrey = std::string("Stupně šedi"_cp);
// The notice for a scan that ends without a single page;
// NoPageDeliveredIsToldAndTheWindowComesBack expects it as the only message box.
const std::string kNothingScanned = std::string(
    "Nebylo nic naskenováno, opakujte volbu.\r\n(Některé skenery po delší době nečinnosti "
    "ignorují první pokyn ke skenování.)"_cp);
// Shown both for a resolution text that does not read as a decimal and for an empty choice in a
// resolution list.
const std::string kUnreadableResolution = std::string("Zadané rozlišení nelze převést na číslo"_cp);
// The tail added after a failure's reason; its leading CR LF puts it on a line of its own under
// the reason sentence.
const std::string kScanStopped = std::string(
    "\r\nSkenování bylo přerušeno. Dříve naskenované stránky zůstaly uloženy, zbývající listy "
    "naskenujte znovu."_cp);

// The notice's sentence for a sheet of a two-sided scan whose front came in alone.
std::string FeedAgain(int sheet, const std::string& front) {
  // `sheet` counts the sheets of this scan from 1, so FeedAgain(2, "1003.bmp") names the third
  // page, the front of the second sheet.
  return "List " + std::to_string(sheet) +
         std::string(" tohoto skenování nebyl dokončen. Jeho přední strana v souboru "_cp) + front +
         std::string(
             " ve složce zůstane, ale nebude odeslána. Vložte znovu do podavače tento list i "
             "všechny listy za ním."_cp);
}

// Checks the half-open rectangle of columns [left, right) and rows [top, bottom) byte by byte;
// with the grey palette checked in AGreyPageKeepsTheBlueByteOfEachPixel, byte 255 is white.
bool AllWhite(const platform::Bitmap& image, int left, int right, int top, int bottom) {
  // Turns pixel columns into byte offsets: with 1 byte per pixel, columns 0 to 30 cover bytes 0 to
  // 29 of each row.
  const std::size_t bytes = static_cast<std::size_t>(image.BytesPerPixel());
  for (int y = top; y < bottom; ++y) {
    const std::uint8_t* row = image.Row(y);
    for (std::size_t i = static_cast<std::size_t>(left) * bytes;
         i < static_cast<std::size_t>(right) * bytes; ++i) {
      // The first byte that is not 255 ends the search.
      if (row[i] != 255) return false;
    }
  }
  // An empty rectangle (left == right or top == bottom) counts as white.
  return true;
}

// Adds helpers for the scan folder, the virtual scanner's call record and the state the window
// must reach after each scan.
class ScanTest : public ScanFixture {
 protected:
  // The window over the full scanner with these statements added to its source.
  void CreateScanner(const std::string& statements) { CreateFrom(kFullScanner + statements); }
  // The log mark and the cleared record make LogLines and Recorded see only what the following
  // scan produces, not the window's creation.
  void CreateFrom(const std::string& script) {
    Create(script);
    // The window must have found the scanner while being created; otherwise the scan buttons have
    // nothing to drive.
    ASSERT_TRUE(form_.scanner_flags().available);
    MarkLog();
    scanner_.ClearRecord();
  }
  // The first scan folder of the application folder, with a trailing separator so page names can
  // be appended directly.
  std::string ScanFolder() const { return AppFolder() + "sken_tmp1" + kSep; }
  // Given in the same single-byte form as the run log and Label6, so it can be concatenated into
  // expected log lines.
  std::string AppFolder() const {
    return platform::Cp1250Path(shell_.identity().application_folder);
  }
  // Lists every entry, page file or not, and sorts the names so the result does not depend on
  // directory order.
  std::vector<std::string> FilesIn(const std::string& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // Counts exact matches among the calls the virtual scanner recorded since CreateFrom cleared its
  // record.
  int Recorded(const std::string& line) const {
    const auto lines = scanner_.RecordLines();
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
  }
  // The window after a scan: restored, buttons back, the source closed.
  void ExpectScanEnded(ControlId focus) {
    // A scan minimizes the window, so this checks it was restored.
    EXPECT_FALSE(toolkit_.minimized());
    // Button1 comes back only for a flatbed scanner with the two-sided box unchecked; in duplex
    // mode both sides go through the feeder.
    EXPECT_EQ(Enabled(ControlId::kButton1),
              !Checked(ControlId::kCheckBox2) && form_.scanner_flags().flatbed);
    EXPECT_TRUE(Enabled(ControlId::kButton2));
    EXPECT_TRUE(Enabled(ControlId::kButton3));
    // The focus returns to the button that started the scan.
    EXPECT_EQ(toolkit_.focus(), focus);
    // Every scan closes the source it opened.
    EXPECT_FALSE(Session().current_source()->loaded());
    // The acquire handler must have left, or a later notice could find it still running.
    EXPECT_FALSE(Session().progress().in_handler);
    // The three lines since the mark must be exactly these, so a scan that logs the window state
    // twice or leaves one out fails.
    const std::vector<std::string> lines = LogLinesStarting("WindowState ");
    EXPECT_EQ(lines, (std::vector<std::string>{"WindowState before: 1", "WindowState after: 0",
                                               "WindowState repainted: 0"}));
  }
};

// The files go to the native path of a folder whose name has a letter outside code page 1250,
// while the texts meant for the user replace it with "?".
TEST_F(ScanTest, PagesGoToAFolderWhoseNameCp1250Lacks) {
  // The user Jørgen's application folder: the scanned pages land there, the run log and
  // Label6 show the name with "?".
  namespace fs = std::filesystem;
  // A copy of the identity the fixture started with, changed only in its application folder.
  app::Identity identity = shell_.identity();
  // Built as a native path so the letter survives on disk.
  const fs::path user =
      platform::FileInFolder(platform::NativePath(folder_.Root()), fs::path(u8"J\u00f8rgen"));
  // PathPlus appends the separator the shell expects at the end of an application folder.
  identity.application_folder = platform::PathPlus(user, kSep);
  ASSERT_TRUE(fs::create_directory(user));
  // The shell restarts with the new identity before Create, so the session built there scans into
  // that folder.
  ASSERT_TRUE(shell_.StartWith(identity, folder_.Sub("log.txt")));
  CreateScanner("pages 2\nimage gray 20x20\n");
  Scan(ControlId::kButton1);
  EXPECT_TRUE(toolkit_.MessageTexts().empty());
  const fs::path scans = platform::FileInFolder(user, "sken_tmp1");
  ASSERT_EQ(form_.scan_folder().pages.size(), 2u);
  // Compared as native strings, so a page path that lost the letter would not match.
  EXPECT_EQ(form_.scan_folder().pages[1].native(),
            platform::FileInFolder(scans, "1002.bmp").native());
  platform::Bitmap page;
  // The saved page loads again through the same native path.
  EXPECT_EQ(platform::LoadBmp(form_.scan_folder().pages[1], &page), platform::BmpStatus::kOk);
  // The form that the log and Label6 show: the letter becomes "?".
  const std::string shown = folder_.Path() + "J?rgen" + kSep + "sken_tmp1" + kSep;
  EXPECT_EQ(LogLinesStarting("Image saved to "),
            (std::vector<std::string>{"Image saved to " + shown + "1001.bmp",
                                      "Image saved to " + shown + "1002.bmp"}));
  // Label6 begins with the pages-ready sentence, so only its end is checked.
  EXPECT_TRUE(Text(ControlId::kLabel6).ends_with("J?rgen" + kSep + "sken_tmp1"))
      << Text(ControlId::kLabel6);
}

TEST_F(ScanTest, AGreyPageKeepsTheBlueByteOfEachPixel) {
  // The scanner delivers 24-bit colour while the colour box keeps its default, grey.
  CreateScanner("pages 1\nimage rgb 64x48\n");
  Scan(ControlId::kButton1);
  EXPECT_TRUE(toolkit_.MessageTexts().empty());
  ASSERT_EQ(Names(form_.scan_folder().pages), std::vector<std::string>{"1001.bmp"});
  const std::string path = ScanFolder() + "1001.bmp";
  const std::string file = testing_support::ReadFile(path);
  // A BMP with an 8-bit colour table holds at least the 54 header bytes (14 for the file header,
  // 40 for the info header) and the 1024-byte table.
  ASSERT_GT(file.size(), 54u + 1024u);
  // Offset 28 is the bits-per-pixel field: 14 bytes of file header plus 14 into the info header.
  EXPECT_EQ(file[28], 8) << "bits per pixel";
  // Entry i of the table at byte 54 + 4i must be (i, i, i, 0), an identity grey ramp, so a pixel
  // byte is its own grey level.
  for (int i = 0; i < 256; ++i) {
    const auto entry = static_cast<char>(i);
    ASSERT_EQ(file.substr(54 + 4 * static_cast<std::size_t>(i), 4),
              std::string({entry, entry, entry, '\0'}))
        << "colour table entry " << i;
  }
  // The same page the virtual scanner delivered, rendered again from the test pattern for
  // comparison.
  const platform::Bitmap delivered = DeliveredPage(virtual_scanner::PixelFormat::kRgb24, 64, 48, 1);
  const platform::Bitmap page = LoadPage(path);
  ASSERT_EQ(page.Width(), 64);
  ASSERT_EQ(page.Height(), 48);
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 64; ++x) {
      // The delivered row stores each pixel in blue, green, red byte order, so byte 3x is the blue
      // byte; for x = 2 the saved byte must equal delivered byte 6.
      ASSERT_EQ(page.Row(y)[x], delivered.Row(y)[3 * x]) << x << "," << y;
    }
  }
  // Exactly one page was saved, under the scan folder's first name.
  EXPECT_EQ(LogLinesStarting("Image saved to "),
            std::vector<std::string>{"Image saved to " + path});
  ExpectScanEnded(ControlId::kButton1);
}

TEST_F(ScanTest, AColourPageIsSavedIn24BitsAsDelivered) {
  CreateScanner("pages 1\nimage rgb 64x48\n");
  // Choosing colour before the scan makes the program keep the delivered 24-bit pixels.
  toolkit_.SetText(ControlId::kComboBox1, "Barevně"_cp);
  Scan(ControlId::kButton1);
  const platform::Bitmap page = LoadPage(ScanFolder() + "1001.bmp");
  // Offset 28 of the saved file holds bits per pixel, here 24.
  EXPECT_EQ(testing_support::ReadFile(ScanFolder() + "1001.bmp")[28], 24);
  // At left 0 with equal sizes this compares the whole page with the delivered one.
  EXPECT_TRUE(HoldsAt(page, 0, DeliveredPage(virtual_scanner::PixelFormat::kRgb24, 64, 48, 1)));
  // The source delivers colour already: the program checks the pixel type and leaves it.
  const std::vector<std::string> traces = TraceLines();
  // The program read the current pixel type and found RGB; no SET PIXELTYPE is needed.
  EXPECT_NE(traces.end(), std::find(traces.begin(), traces.end(),
                                    ">src 1/CAPABILITY/GETCURRENT PIXELTYPE => SUCCESS RGB"))
      << ::testing::PrintToString(traces);
}

TEST_F(ScanTest, ThreePagesFromTheFeederWithoutDuplex) {
  // Without duplex each sheet in the feeder gives one page.
  CreateScanner("feeder 3\nimage gray 30x40\n");
  Scan(ControlId::kButton2);
  EXPECT_TRUE(toolkit_.MessageTexts().empty());
  EXPECT_EQ(Names(form_.scan_folder().pages),
            (std::vector<std::string>{"1001.bmp", "1002.bmp", "1003.bmp"}));
  EXPECT_TRUE(form_.scan_folder().duplex_pages.empty());
  EXPECT_EQ(FilesIn(ScanFolder()), (std::vector<std::string>{"1001.bmp", "1002.bmp", "1003.bmp"}));
  EXPECT_EQ(LogLinesStarting("Image saved to ").size(), 3u);
  // rfind(..., 0) == 0 tests that Label6 begins with the sentence; three pages take the plural
  // form that PagesReady uses below five.
  EXPECT_EQ(Text(ControlId::kLabel6).rfind("K odeslání připraveny 3 strany"_cp, 0), 0u);
  // The settings as they were logged, the folder and the feeder switched on.
  const std::vector<std::string> lines = LogLines();
  // The first seven lines after the mark: six lines of settings written at the press, then the
  // first trace line, the opening of the source.
  const std::vector<std::string> settings(lines.begin(), lines.begin() + 7);
  // The resolution defaults to 200 dpi and duplex is off; the trace line shows the identity the
  // script gave the source.
  EXPECT_EQ(
      settings,
      (std::vector<std::string>{
          std::string("Stisknuto tlačítko \"Skenovat z podavače\" s nastavením:"_cp),
          std::string("   Chci naskenovat stránky do souborů a odeslat je."_cp),
          std::string("   Barevnost: Stupně šedi"_cp), std::string("   Rozlišení: 200 dpi"_cp),
          std::string("   Oboustranně: Ne"_cp), "Bude se skenovat do: " + ScanFolder(),
          "#[0]>nil 1/IDENTITY/OPENDS => SUCCESS {Id:1, Version:{MajorNum:2, "
          "MinorNum:7, Language:ENGLISH, Country:USA, Info:\"driver 2.7\"}, "
          "ProtocolMajor:1, ProtocolMinor:9, SupportedGroups:3, "
          "Manufacturer:\"Prelavka test\", ProductFamily:\"Test family\", "
          "ProductName:\"Virtual\"}"}));
  // These traces show the settings sent to the source during the scan.
  const std::vector<std::string> traces = TraceLines();
  // Each must appear somewhere; their order is not checked, and the refused rotation does not stop
  // the scan.
  for (const char* expected : {">src 1/CAPABILITY/SET XRESOLUTION 200 => SUCCESS",
                               ">src 1/CAPABILITY/SET YRESOLUTION 200 => SUCCESS",
                               ">src 1/CAPABILITY/GETCURRENT FEEDERENABLED => SUCCESS TRUE",
                               ">src 1/CAPABILITY/GETCURRENT DUPLEXENABLED => SUCCESS FALSE",
                               ">src 1/CAPABILITY/SET ROTATION 0 => FAILURE:CAPUNSUPPORTED"}) {
    // Printing the missing line tells which setting failed.
    EXPECT_NE(std::find(traces.begin(), traces.end(), expected), traces.end()) << expected;
  }
  // The mode choice stays locked for the batch.
  EXPECT_FALSE(Enabled(ControlId::kRadioButton2));
  EXPECT_FALSE(Enabled(ControlId::kRadioButton3));
  EXPECT_FALSE(Enabled(ControlId::kCheckBox2));
  ExpectScanEnded(ControlId::kButton2);
}

TEST_F(ScanTest, FourPagesWithDuplexGiveTwoComposites) {
  // With duplex on, the two sheets in the feeder give four pages, front and back of each.
  CreateScanner("feeder 2\nimage gray 30x40\n");
  // Clicking the label toggles the two-sided checkbox, as the next assertion confirms.
  ASSERT_TRUE(toolkit_.Click(ControlId::kLabel11));
  ASSERT_TRUE(Checked(ControlId::kCheckBox2));
  // Turning duplex on disables the flatbed button at once, before any scan.
  EXPECT_FALSE(Enabled(ControlId::kButton1));
  Scan(ControlId::kButton2);
  EXPECT_TRUE(toolkit_.MessageTexts().empty());
  EXPECT_EQ(Names(form_.scan_folder().pages),
            (std::vector<std::string>{"1001.bmp", "1002.bmp", "1003.bmp", "1004.bmp"}));
  // One composite per sheet, named after its front and back pages.
  EXPECT_EQ(Names(form_.scan_folder().duplex_pages),
            (std::vector<std::string>{"1001-1002.dib", "1003-1004.dib"}));
  EXPECT_EQ(LogLinesStarting("Duplex image saved to "),
            (std::vector<std::string>{"Duplex image saved to " + ScanFolder() + "1001-1002.dib",
                                      "Duplex image saved to " + ScanFolder() + "1003-1004.dib"}));
  // Pair 0 covers pages 1001 and 1002, pair 1 covers 1003 and 1004.
  for (int pair = 0; pair < 2; ++pair) {
    const std::string front = std::to_string(1001 + 2 * pair);
    const std::string back = std::to_string(1002 + 2 * pair);
    const platform::Bitmap composite = LoadPage(ScanFolder() + front + "-" + back + ".dib");
    // Two 30-pixel pages side by side give 60 columns; the height stays 40.
    EXPECT_EQ(composite.Width(), 60);
    EXPECT_EQ(composite.Height(), 40);
    EXPECT_EQ(composite.Format(), platform::PixelFormat::k8Bit);
    // The front page file fills the left half from column 0.
    EXPECT_TRUE(HoldsAt(composite, 0, LoadPage(ScanFolder() + front + ".bmp")));
    // The back page file fills the right half from column 30, the width of a page.
    EXPECT_TRUE(HoldsAt(composite, 30, LoadPage(ScanFolder() + back + ".bmp")));
  }
  // The program turned duplex on at the source exactly once in this scan.
  EXPECT_EQ(Recorded(testing_twain::Triplet("src1", 1, 0x0001, 0x0006, 0x1013)), 1)
      << "CAP_DUPLEXENABLED set";
  // Both sides go through the feeder only: Button1 stays disabled, Button2 gets the focus.
  ExpectScanEnded(ControlId::kButton2);
  // Button1 stays disabled after the scan as long as the two-sided box is checked.
  EXPECT_FALSE(Enabled(ControlId::kButton1));
}

TEST_F(ScanTest, ADriverThatEndsAfterAFrontLeavesThatFrontOut) {
  // A driver that scans one side whatever it is asked: the third page is a front alone.
  CreateFrom(Scanner("cap CAP_DUPLEXENABLED", "cap CAP_DUPLEXENABLED enum FALSE,TRUE set=ignore") +
             "feeder 3\nimage gray 20x10\n");
  // Checking the box turns duplex on in the window, though the source keeps scanning one side.
  ASSERT_TRUE(toolkit_.Click(ControlId::kCheckBox2));
  // One message box is expected: the notice about the unfinished sheet.
  toolkit_.ExpectMessageBox();
  Scan(ControlId::kButton2);
  EXPECT_EQ(toolkit_.MessageTexts(), std::vector<std::string>{FeedAgain(2, "1003.bmp")});
  // The unpaired front leaves the page list that will be sent.
  EXPECT_EQ(Names(form_.scan_folder().pages), (std::vector<std::string>{"1001.bmp", "1002.bmp"}));
  EXPECT_EQ(Names(form_.scan_folder().duplex_pages), std::vector<std::string>{"1001-1002.dib"});
  // Two pages take the plural form for fewer than five.
  EXPECT_EQ(Text(ControlId::kLabel6), PagesReady(2));
  // The unpaired front's file stays in the folder; only the list drops it.
  EXPECT_EQ(FilesIn(ScanFolder()),
            (std::vector<std::string>{"1001-1002.dib", "1001.bmp", "1002.bmp", "1003.bmp"}));
  // The unpaired page is logged with its full path.
  EXPECT_EQ(LogLinesStarting("Image not paired: "),
            std::vector<std::string>{"Image not paired: " + ScanFolder() + "1003.bmp"});
  ExpectScanEnded(ControlId::kButton2);
}

TEST_F(ScanTest, AFolderEndingWithAnUnpairedPageNeverPairsItWithANewPage) {
  // A folder scanned earlier: three pages of another size, the first two in a picture.
  const std::string folder = folder_.Sub("earlier");
  std::filesystem::create_directory(folder);
  // Saves pages 1001 to 1003 as the virtual scanner's first three grey pages.
  for (int page = 1; page <= 3; ++page) {
    ASSERT_TRUE(platform::SaveBmp(DeliveredPage(virtual_scanner::PixelFormat::kGray8, 20, 50, page),
                                  folder + kSep + std::to_string(1000 + page) + ".bmp"));
  }
  // A 40-pixel-wide picture, two 20-pixel pages, stands for the pair 1001-1002; 1003.bmp is left
  // without one.
  ASSERT_TRUE(platform::SaveBmp(DeliveredPage(virtual_scanner::PixelFormat::kGray8, 40, 50, 1),
                                folder + kSep + "1001-1002.dib"));
  CreateScanner("feeder 2\nimage gray 30x40\n");
  // Mode 3 adds pages to a folder chosen by the user.
  ASSERT_TRUE(toolkit_.Click(ControlId::kRadioButton3));
  toolkit_.Type(ControlId::kEdit3, folder);
  ASSERT_TRUE(toolkit_.Click(ControlId::kCheckBox2));
  Scan(ControlId::kButton2);
  EXPECT_TRUE(toolkit_.MessageTexts().empty());
  const std::vector<std::string> lines = LogLines();
  EXPECT_EQ(lines[1], std::string("   Chci přidat k již naskenovaným další a odeslat."_cp));
  EXPECT_EQ(lines[4], std::string("   Oboustranně: Ano"_cp));
  EXPECT_EQ(lines[5], std::string("   Adresář: "_cp) + folder);
  EXPECT_EQ(lines[6], "Bude se skenovat do: " + folder + kSep);
  // The two sheets of this scan pair afresh: 1003.bmp never meets a page of this scan.
  EXPECT_EQ(Names(form_.scan_folder().pages),
            (std::vector<std::string>{"1001.bmp", "1002.bmp", "1003.bmp", "1004.bmp", "1005.bmp",
                                      "1006.bmp", "1007.bmp"}));
  // New pages continue from 1004, so the pairs start with 1004, never with the loaded 1003.
  EXPECT_EQ(Names(form_.scan_folder().duplex_pages),
            (std::vector<std::string>{"1001-1002.dib", "1004-1005.dib", "1006-1007.dib"}));
  EXPECT_FALSE(std::filesystem::exists(folder + kSep + "1003-1004.dib"));
  // The new composites hold the delivered pages 1 and 2, then 3 and 4, of this scan.
  ExpectSheets(folder + kSep, 30, 40, {{"1004-1005.dib", 1}, {"1006-1007.dib", 3}});
  // The loaded page without a picture stays for the send to report; it is no page of this scan.
  EXPECT_EQ(ui::PagesWithoutPicture(form_.scan_folder().pages, form_.scan_folder().duplex_pages),
            std::vector<std::filesystem::path>{folder + kSep + "1003.bmp"});
  // 1003.bmp was loaded, not scanned, so it is not logged as unpaired.
  EXPECT_TRUE(LogLinesStarting("Image not paired: ").empty());
  // Seven pages take the plural form used from five on.
  EXPECT_EQ(Text(ControlId::kLabel6), PagesReady(7));
  // Mode 1 and the folder box stay locked for the batch.
  EXPECT_FALSE(Enabled(ControlId::kRadioButton1));
  EXPECT_FALSE(Enabled(ControlId::kEdit3));
}

// A two-sided scan from a feeder of three sheets that stops on sheet 2; the user then feeds the
// two sheets left again (a fault marked once does not come back).
struct SheetFault {
  // The instance's name, used as the parameterized test's suffix.
  const char* name;
  // The statement added to the virtual scanner's script to cause the fault.
  const char* statement;
  std::string reason;  // the first sentence of the notice
  bool front_saved;    // sheet 2's front came in before the fault (1003.bmp)
};

// Each instance runs the same test with one SheetFault as its parameter.
class SheetFaultTest : public ScanTest, public ::testing::WithParamInterface<SheetFault> {};

TEST_P(SheetFaultTest, TheSheetsFedAgainPairAfresh) {
  const SheetFault& fault = GetParam();
  // Page 3 is sheet 2's front and page 4 its back, so a fault on page 4 comes after the front was
  // saved and one on page 3 before.
  CreateScanner(std::string("feeder 3,2\nimage gray 30x40\n") + fault.statement + "\n");
  ASSERT_TRUE(toolkit_.Click(ControlId::kCheckBox2));
  // The first scan ends in exactly one notice.
  toolkit_.ExpectMessageBox();
  Scan(ControlId::kButton2);
  // A front that came in leaves the page list (its file stays) and is named in the notice.
  const std::string notice = fault.front_saved
                                 ? fault.reason + std::string("\r\nSkenování bylo přerušeno. "_cp) +
                                       FeedAgain(2, "1003.bmp")
                                 : fault.reason + kScanStopped;
  EXPECT_EQ(toolkit_.MessageTexts(), std::vector<std::string>{notice});
  EXPECT_EQ(Names(form_.scan_folder().pages), (std::vector<std::string>{"1001.bmp", "1002.bmp"}));
  EXPECT_EQ(Names(form_.scan_folder().duplex_pages), std::vector<std::string>{"1001-1002.dib"});
  EXPECT_EQ(Text(ControlId::kLabel6), PagesReady(2));
  // 1003.bmp exists only when the fault came after the front.
  EXPECT_EQ(std::filesystem::exists(ScanFolder() + "1003.bmp"), fault.front_saved);
  EXPECT_EQ(LogLinesStarting("Image not paired: "),
            fault.front_saved
                ? std::vector<std::string>{"Image not paired: " + ScanFolder() + "1003.bmp"}
                : std::vector<std::string>{});
  ExpectScanEnded(ControlId::kButton2);

  // Sheets 2 and 3 fed again: each picture holds the two sides of one sheet.
  MarkLog();
  Scan(ControlId::kButton2);
  // The count stays at one: the second scan adds no notice.
  EXPECT_EQ(toolkit_.MessageTexts().size(), 1u) << "no notice after a whole scan";
  // Numbering continues after the last file: with 1003.bmp kept the new pages are 1004 to 1007,
  // otherwise 1003 to 1006.
  const int first = fault.front_saved ? 1004 : 1003;
  std::vector<std::string> pages{"1001.bmp", "1002.bmp"};
  for (int page = first; page < first + 4; ++page) pages.push_back(std::to_string(page) + ".bmp");
  EXPECT_EQ(Names(form_.scan_folder().pages), pages);
  const std::string second = std::to_string(first) + "-" + std::to_string(first + 1) + ".dib";
  const std::string third = std::to_string(first + 2) + "-" + std::to_string(first + 3) + ".dib";
  EXPECT_EQ(Names(form_.scan_folder().duplex_pages),
            (std::vector<std::string>{"1001-1002.dib", second, third}));
  // The virtual scanner counts its pages from 1 again in the second scan, so the second picture
  // holds its pages 1 and 2 and the third its pages 3 and 4.
  ExpectSheets(ScanFolder(), 30, 40, {{"1001-1002.dib", 1}, {second, 1}, {third, 3}});
  // No page of the list is left without a picture.
  EXPECT_TRUE(
      ui::PagesWithoutPicture(form_.scan_folder().pages, form_.scan_folder().duplex_pages).empty());
  // The label counts the six listed pages, not the kept 1003.bmp.
  EXPECT_EQ(Text(ControlId::kLabel6), PagesReady(6));
  EXPECT_TRUE(LogLinesStarting("Image not paired: ").empty());
  ExpectScanEnded(ControlId::kButton2);
}

// Both kJam and kMissed are shared by two instances: faults on a back and on a front.
const std::string kJam = std::string("Ve skeneru uvízl papír."_cp);
const std::string kMissed = std::string("Skener jednu stránku nepředal."_cp);

// The five cases cover a jam, a double feed and a cancel on a back and on a front.
INSTANTIATE_TEST_SUITE_P(
    TwoSided, SheetFaultTest,
    ::testing::Values(SheetFault{"JamOnABack", "fail 4 PAPERJAM once", kJam, true},
                      SheetFault{"DoubleFeedOnABack", "fail 4 PAPERDOUBLEFEED once",
                                 std::string("Skener vtáhl několik listů najednou."_cp), true},
                      SheetFault{"CancelledBack", "cancel 4 once", kMissed, true},
                      SheetFault{"JamOnAFront", "fail 3 PAPERJAM once", kJam, false},
                      SheetFault{"CancelledFront", "cancel 3 once", kMissed, false}),
    [](const ::testing::TestParamInfo<SheetFault>& param_info) { return param_info.param.name; });

TEST_F(ScanTest, AFrontPageDeletedBeforeTheBackArrivesLeavesTheLeftHalfWhite) {
  CreateScanner("feeder 1\nimage gray 30x40\n");
  // The program's own handler, kept so the wrapper can pass every delivery on to it.
  auto forward = Session().Twain().OnTwainAcquire;
  int delivered = 0;
  // The second delivery is sheet 1's back; removing 1001.bmp just before it leaves the composite
  // without a front to load.
  Session().Twain().OnTwainAcquire = [&](platform::TwainComponent& sender, int index,
                                         std::span<const std::uint8_t> dib, bool& cancel) {
    if (++delivered == 2) std::filesystem::remove(ScanFolder() + "1001.bmp");
    forward(sender, index, dib, cancel);
  };
  ASSERT_TRUE(toolkit_.Click(ControlId::kCheckBox2));
  // One message box is expected: the notice that the front page cannot be loaded.
  toolkit_.ExpectMessageBox();
  Scan(ControlId::kButton2);
  EXPECT_EQ(
      toolkit_.MessageTexts(),
      std::vector<std::string>{std::string("Nemělo by nastat: soubor "_cp) + ScanFolder() +
                               std::string("1001.bmp nelze načíst, stránka bude prázdná."_cp)});
  // The composite is still written, with the missing front left blank.
  ASSERT_EQ(form_.scan_folder().duplex_pages.size(), 1u);
  const platform::Bitmap composite = LoadPage(ScanFolder() + "1001-1002.dib");
  ASSERT_EQ(composite.Width(), 60);
  // The left 30 columns over all 40 rows stay white.
  EXPECT_TRUE(AllWhite(composite, 0, 30, 0, 40));
  // The back page still fills the right half.
  EXPECT_TRUE(HoldsAt(composite, 30, LoadPage(ScanFolder() + "1002.bmp")));
}

TEST_F(ScanTest, NoPageDeliveredIsToldAndTheWindowComesBack) {
  // The source delivers no page at all.
  CreateScanner("pages 0\n");
  toolkit_.ExpectMessageBox();
  // The notice's nested loop may run the handler again: it returns at once.
  toolkit_.SetDuringDialog([this](const fakes::FakeToolkit::Dialog&) {
    EXPECT_TRUE(Session().progress().in_handler);
    form_.TwainSourceDisable(0);
  });
  Scan(ControlId::kButton1);
  EXPECT_EQ(toolkit_.MessageTexts(), std::vector<std::string>{kNothingScanned});
  EXPECT_TRUE(form_.scan_folder().pages.empty());
  // The re-entered disable must not close the source a second time.
  EXPECT_EQ(Recorded(testing_twain::Triplet("dsm", 1, 0x0003, 0x0402)), 1) << "one MSG_CLOSEDS";
  ExpectScanEnded(ControlId::kButton1);
  // The folder stays for the batch: the next scan goes into it.
  toolkit_.SetDuringDialog(nullptr);
  // The second scan delivers nothing too and shows the same notice.
  toolkit_.ExpectMessageBox();
  Scan(ControlId::kButton1);
  // Both scans name the same folder: one that stayed empty is reused, not replaced by a new one.
  EXPECT_EQ(LogLinesStarting("Bude se skenovat do: "),
            (std::vector<std::string>{"Bude se skenovat do: " + ScanFolder(),
                                      "Bude se skenovat do: " + ScanFolder()}));
}

TEST_F(ScanTest, ResolutionTextsAreReadAsDecimalNumbers) {
  struct Case {
    const char* text;
    const char* trace;  // the X resolution set, or nullptr when the text is refused
  };
  // Leading spaces and exponents are accepted; a trailing space, units, a decimal comma and an
  // empty text are refused.
  const Case cases[] = {{" 200", "SET XRESOLUTION 200"},
                        {"1e2", "SET XRESOLUTION 100"},
                        {"150.5", "SET XRESOLUTION 150.5"},
                        {"200 ", nullptr},
                        {"200dpi", nullptr},
                        {"2,5", nullptr},
                        {"", nullptr}};
  // A range instead of a list makes the window offer a typed resolution in Edit1, as the next
  // assertion confirms.
  CreateFrom(Scanner("cap ICAP_XRESOLUTION", "cap ICAP_XRESOLUTION range 50..600/0.5 current=300") +
             "cap ICAP_YRESOLUTION range 50..600/0.5 current=300\npages 1\n");
  ASSERT_TRUE(toolkit_.Visible(ControlId::kEdit1));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    // Each case marks the log so its traces are checked apart from the previous case.
    MarkLog();
    // Message boxes accumulate across cases, so each case counts only those it added.
    const std::size_t boxes = toolkit_.MessageTexts().size();
    toolkit_.Type(ControlId::kEdit1, c.text);
    // Only a refused text shows a box.
    if (c.trace == nullptr) toolkit_.ExpectMessageBox();
    Scan(ControlId::kButton1);
    const std::vector<std::string> traces = TraceLines();
    // Detects whether any X resolution was sent, whatever its value.
    const bool set = std::any_of(traces.begin(), traces.end(), [](const std::string& line) {
      return line.find("SET XRESOLUTION") != std::string::npos;
    });
    // For a refused text the scan never starts: the window is not minimized, the source stays open
    // and the button stays enabled.
    if (c.trace == nullptr) {
      ASSERT_EQ(toolkit_.MessageTexts().size(), boxes + 1);
      EXPECT_EQ(toolkit_.MessageTexts().back(), kUnreadableResolution);
      EXPECT_FALSE(set);
      // No scan: the window stays as it is, the source stays open.
      EXPECT_FALSE(toolkit_.minimized());
      EXPECT_TRUE(Session().current_source()->loaded());
      EXPECT_TRUE(Enabled(ControlId::kButton1));
    } else {
      // An accepted text adds no box and sends exactly the value read, e.g. "1e2" as 100.
      EXPECT_EQ(toolkit_.MessageTexts().size(), boxes);
      const std::string expected = std::string(">src 1/CAPABILITY/") + c.trace + " => SUCCESS";
      EXPECT_NE(std::find(traces.begin(), traces.end(), expected), traces.end()) << expected;
    }
  }
}

TEST_F(ScanTest, AResolutionTheDriverDoesNotTakeIsRefused) {
  // 199.99 is no multiple of 1/65536: it does not read back as sent.
  CreateFrom(Scanner("cap ICAP_XRESOLUTION", "cap ICAP_XRESOLUTION range 50..600/0.5 current=300") +
             "cap ICAP_YRESOLUTION range 50..600/0.5 current=300\n");
  // 199.99 reads as a decimal, so the refusal comes from the source's answer, not from the reader.
  toolkit_.Type(ControlId::kEdit1, "199.99");
  toolkit_.ExpectMessageBox();
  // One message box is expected: the notice that the resolution cannot be used.
  Scan(ControlId::kButton1);
  EXPECT_EQ(toolkit_.MessageTexts(),
            std::vector<std::string>{std::string("Zadané rozlišení nelze použít."_cp)});
  // The window is restored after the refusal.
  EXPECT_FALSE(toolkit_.minimized());
}

TEST_F(ScanTest, AListWithout200NeedsAChoiceFirst) {
  // The list lacks the default 200, so no resolution is selected.
  CreateFrom(Scanner("cap ICAP_XRESOLUTION", "cap ICAP_XRESOLUTION enum 150,300") +
             "cap ICAP_YRESOLUTION enum 150,300\n");
  // The resolution box starts empty.
  ASSERT_EQ(Text(ControlId::kComboBox2), "");
  toolkit_.ExpectMessageBox();
  // An empty choice is refused as an unreadable resolution.
  Scan(ControlId::kButton1);
  EXPECT_EQ(toolkit_.MessageTexts(), std::vector<std::string>{kUnreadableResolution});
}

TEST_F(ScanTest, AnUnknownColourNameIsAskedForAsPixelType65535) {
  CreateScanner("pages 1\n");
  // A colour name the program does not know.
  toolkit_.Type(ControlId::kComboBox1, "Černobíle"_cp);
  toolkit_.ExpectMessageBox();
  // One message box is expected: the notice that the colour cannot be used.
  Scan(ControlId::kButton1);
  EXPECT_EQ(toolkit_.MessageTexts(),
            std::vector<std::string>{std::string("Zvoulenou barevnost nelze použít."_cp)});
  const std::vector<std::string> traces = TraceLines();
  // The unknown name is sent as pixel type 65535, which the source refuses.
  EXPECT_NE(std::find(traces.begin(), traces.end(),
                      ">src 1/CAPABILITY/SET PIXELTYPE 65535 => FAILURE:BADVALUE"),
            traces.end());
  // No page is scanned after the refusal.
  EXPECT_TRUE(form_.scan_folder().pages.empty());
  // The page settings are put in all the same.
  EXPECT_NE(
      std::find(traces.begin(), traces.end(),
                ">src 1/CAPABILITY/GETCURRENT AUTODISCARDBLANKPAGES => FAILURE:CAPUNSUPPORTED"),
      traces.end());
}

TEST_F(ScanTest, ADriverRefusingToStartIsToldAndTheWindowRestored) {
  // The source refuses to start scanning.
  CreateScanner("enable fail BUMMER\n");
  toolkit_.ExpectMessageBox();
  // By the time the notice is shown, the window must already be restored.
  toolkit_.SetDuringDialog(
      [this](const fakes::FakeToolkit::Dialog&) { EXPECT_FALSE(toolkit_.minimized()); });
  Scan(ControlId::kButton2);
  EXPECT_EQ(toolkit_.MessageTexts(),
            std::vector<std::string>{std::string("Skener odmítl zahájit skenování"_cp)});
  EXPECT_FALSE(toolkit_.minimized());
  EXPECT_TRUE(Enabled(ControlId::kButton1));
  EXPECT_TRUE(Enabled(ControlId::kButton2));
  // Unlike the end of a scan, the source stays open after this refusal.
  EXPECT_TRUE(Session().current_source()->loaded());
}

TEST_F(ScanTest, AMissingFolderInMode3ReachesNoDriver) {
  CreateScanner("pages 1\n");
  ASSERT_TRUE(toolkit_.Click(ControlId::kRadioButton3));
  // A subfolder of the temporary folder that was never created.
  toolkit_.Type(ControlId::kEdit3, folder_.Sub("missing"));
  // Told by the scan button, and again by the folder-box commit that leaving Edit3 posted.
  toolkit_.ExpectMessageBox();
  toolkit_.ExpectMessageBox();
  Scan(ControlId::kButton1);
  const std::string missing = std::string("Zadaná složka neexistuje, zvolte prosím jinou."_cp);
  // The two notices are the same sentence.
  EXPECT_EQ(toolkit_.MessageTexts(), (std::vector<std::string>{missing, missing}));
  // No trace lines: the source was never called.
  EXPECT_TRUE(TraceLines().empty());
  // The batch lock is not applied when the press is refused.
  EXPECT_TRUE(Enabled(ControlId::kRadioButton2));
  EXPECT_TRUE(Enabled(ControlId::kCheckBox2));
}

TEST_F(ScanTest, APageThatCannotBeSavedStopsTheBatchAndKeepsThePagesBefore) {
  CreateScanner("feeder 4\nimage gray 20x20\n");
  auto forward = Session().Twain().OnTwainAcquire;
  int delivered = 0;
  // Before the second delivery is passed on, a directory takes the name 1002.bmp, so the page file
  // cannot be created.
  Session().Twain().OnTwainAcquire = [&](platform::TwainComponent& sender, int index,
                                         std::span<const std::uint8_t> dib, bool& cancel) {
    // The second page's name is taken by a folder: its file cannot be created.
    if (++delivered == 2) std::filesystem::create_directory(ScanFolder() + "1002.bmp");
    forward(sender, index, dib, cancel);
  };
  toolkit_.ExpectMessageBox();
  Scan(ControlId::kButton2);
  // The feeder holds four pages but only two reach the handler.
  EXPECT_EQ(delivered, 2) << "the remaining transfers are cancelled";
  EXPECT_EQ(
      toolkit_.MessageTexts(),
      std::vector<std::string>{std::string("Naskenovanou stránku nelze uložit do souboru "_cp) +
                               ScanFolder() + "1002.bmp." + kScanStopped});
  // Only the page saved before the failure stays in the list.
  EXPECT_EQ(Names(form_.scan_folder().pages), std::vector<std::string>{"1001.bmp"});
  // The failed save is logged with the full path.
  EXPECT_EQ(LogLinesStarting("Image not saved to "),
            std::vector<std::string>{"Image not saved to " + ScanFolder() + "1002.bmp"});
  // The remaining transfers are dropped with one MSG_RESET.
  EXPECT_EQ(Recorded(testing_twain::Triplet("src1", 1, 0x0005, 0x0007)), 1) << "MSG_RESET";
  ExpectScanEnded(ControlId::kButton2);

  // The next scan goes on with a new name.
  Session().Twain().OnTwainAcquire = forward;
  // The feeder gives four pages again, numbered from 1003 to 1006.
  Scan(ControlId::kButton2);
  EXPECT_EQ(Names(form_.scan_folder().pages),
            (std::vector<std::string>{"1001.bmp", "1003.bmp", "1004.bmp", "1005.bmp", "1006.bmp"}));
}

TEST_F(ScanTest, APaperJamEndsTheScanWithPlainWords) {
  // Pages 1 and 2 come in; page 3 fails with a paper jam.
  CreateScanner("feeder 4\nimage gray 20x20\nfail 3 PAPERJAM\n");
  toolkit_.ExpectMessageBox();
  Scan(ControlId::kButton2);
  // The condition is told in plain words, followed by the scan-stopped tail.
  EXPECT_EQ(toolkit_.MessageTexts(),
            std::vector<std::string>{std::string("Ve skeneru uvízl papír."_cp) + kScanStopped});
  EXPECT_EQ(Names(form_.scan_folder().pages), (std::vector<std::string>{"1001.bmp", "1002.bmp"}));
  // The log keeps the condition's name.
  EXPECT_EQ(LogLinesStarting("Page transfer failed: "),
            std::vector<std::string>{"Page transfer failed: PAPERJAM"});
  ExpectScanEnded(ControlId::kButton2);
}

TEST_F(ScanTest, AFailureOnTheFirstPageIsToldInsteadOfNothingScanned) {
  // The first page fails with a numeric condition code.
  CreateScanner("feeder 2\nimage gray 20x20\nfail 1 29\n");
  toolkit_.ExpectMessageBox();
  Scan(ControlId::kButton2);
  // The failure's own reason is told, not kNothingScanned, although no page came in.
  EXPECT_EQ(toolkit_.MessageTexts(),
            std::vector<std::string>{std::string("Ve skeneru není papír."_cp) + kScanStopped});
}

TEST_F(ScanTest, ASourceInFileTransferWritesItsOwnPageFiles) {
  CreateScanner("feeder 2\nimage gray 20x10\n");
  // The program always asks for native transfer; a source left in file transfer still works.
  platform::TTwainSource* source = Session().current_source();
  ASSERT_TRUE(source->LoadSource());
  // SetTransferMechanism returns 0 on success.
  ASSERT_EQ(Session().Twain().SetTransferMechanism(source, twain::TWSX_FILE), 0);
  // The log is marked after the setup, so the traces counted below come only from the scan.
  MarkLog();
  Scan(ControlId::kButton2);
  EXPECT_TRUE(toolkit_.MessageTexts().empty());
  EXPECT_EQ(Names(form_.scan_folder().pages), (std::vector<std::string>{"1001.bmp", "1002.bmp"}));
  EXPECT_EQ(FilesIn(ScanFolder()), (std::vector<std::string>{"1001.bmp", "1002.bmp"}));
  // The source writes its files itself, so the program logs no saved images.
  EXPECT_TRUE(LogLinesStarting("Image saved to ").empty());
  const std::vector<std::string> traces = TraceLines();
  // One file transfer is set up for each of the two pages.
  EXPECT_EQ(std::count_if(traces.begin(), traces.end(),
                          [](const std::string& line) {
                            return line.rfind(">src 1/SETUPFILEXFER/SET => SUCCESS", 0) == 0;
                          }),
            2);
}

TEST_F(ScanTest, SomethingElseThanAPageIsSkippedAndToldAsSuch) {
  // Told as what it is, not as a scan that brought nothing (a scanner that fell asleep).
  const std::string not_a_page =
      std::string("Skener místo stránky předal něco jiného, co nelze uložit jako stránku"_cp);
  // The source hands over something that is not a bitmap in place of the page.
  CreateScanner("pages 1\nhostile native-notdib\n");
  toolkit_.ExpectMessageBox();
  Scan(ControlId::kButton1);
  // One such item takes the sentence with a plain full stop.
  EXPECT_EQ(toolkit_.MessageTexts(), std::vector<std::string>{not_a_page + "."});
  // Each item gets its own "should not happen" line in the log.
  EXPECT_EQ(LogLinesStarting(std::string("Nemělo by nastat: skener předal"_cp)).size(), 1u);
  EXPECT_TRUE(form_.scan_folder().pages.empty());
  // The window returns to its usual state after the scan.
  ExpectScanEnded(ControlId::kButton1);
}

TEST_F(ScanTest, SeveralThingsThatAreNotPagesAreCounted) {
  // Three pages of the same kind.
  CreateScanner("pages 3\nhostile native-notdib\n");
  toolkit_.ExpectMessageBox();
  Scan(ControlId::kButton1);
  // Several such items are counted in the notice as "(3x)".
  EXPECT_EQ(toolkit_.MessageTexts(),
            std::vector<std::string>{std::string("Skener místo stránky předal něco jiného, co "
                                                 "nelze uložit jako stránku (3x)."_cp)});
  // One log line for each of the three items.
  EXPECT_EQ(LogLinesStarting(std::string("Nemělo by nastat: skener předal"_cp)).size(), 3u);
}

TEST_F(ScanTest, ADriverThatScansOnlyWithItsOwnDialogIsEnabledWithIt) {
  // The source refuses to start without its own dialog, then scans two pages with it.
  CreateScanner("pages 2\nimage gray 20x20\nenable noui fail BUMMER\n");
  Scan(ControlId::kButton1);
  EXPECT_TRUE(toolkit_.MessageTexts().empty());
  EXPECT_EQ(Names(form_.scan_folder().pages), (std::vector<std::string>{"1001.bmp", "1002.bmp"}));
  std::vector<std::string> enables;
  for (const std::string& line : TraceLines()) {
    // Each line is cut before ", hParent:", so the check does not depend on the window handle the
    // call carries.
    if (line.find("/USERINTERFACE/ENABLEDS") != std::string::npos) {
      enables.push_back(line.substr(0, line.find(", hParent:")));
    }
  }
  // The first ENABLEDS asks without the dialog and fails; the second asks with it and succeeds.
  EXPECT_EQ(enables,
            (std::vector<std::string>{
                ">src 1/USERINTERFACE/ENABLEDS => FAILURE:BUMMER {ShowUI:FALSE, ModalUI:FALSE",
                ">src 1/USERINTERFACE/ENABLEDS => SUCCESS {ShowUI:TRUE, ModalUI:FALSE"}));
  // The retry with the dialog is logged once.
  EXPECT_EQ(LogLinesStarting("The scanner refused to start without its own dialog").size(), 1u);
  // The dialog belongs to the window, which is not minimized while it is shown.
  EXPECT_EQ(LogLinesStarting("WindowState before: ")[0], "WindowState before: 0");
  // After the scan Button1 is enabled again and the source is closed.
  EXPECT_TRUE(Enabled(ControlId::kButton1));
  EXPECT_FALSE(Session().current_source()->loaded());
}

TEST_F(ScanTest, ADriverThatCannotBeControlledWithoutItsDialogGetsItAtOnce) {
  // The source says it cannot be controlled without its own dialog.
  CreateFrom(Scanner("cap CAP_UICONTROLLABLE", "cap CAP_UICONTROLLABLE one FALSE") +
             "pages 1\nimage gray 20x20\n");
  Scan(ControlId::kButton1);
  EXPECT_TRUE(toolkit_.MessageTexts().empty());
  EXPECT_EQ(form_.scan_folder().pages.size(), 1u);
  std::vector<std::string> enables;
  for (const std::string& line : TraceLines()) {
    if (line.find("/USERINTERFACE/ENABLEDS") != std::string::npos) enables.push_back(line);
  }
  // The program asks once, with the dialog shown from the start.
  ASSERT_EQ(enables.size(), 1u);
  // rfind(..., 0) == 0 tests that the single ENABLEDS line begins this way.
  EXPECT_EQ(enables[0].rfind(">src 1/USERINTERFACE/ENABLEDS => SUCCESS {ShowUI:TRUE", 0), 0u);
}

// The controls the batch lock touches, and the scan buttons: enabled or not.
std::vector<bool> LockAndButtons(const fakes::FakeToolkit& toolkit) {
  // Returns the states in a fixed order, so two calls compare element by element.
  std::vector<bool> enabled;
  for (const ControlId control :
       {ControlId::kRadioButton1, ControlId::kRadioButton2, ControlId::kRadioButton3,
        ControlId::kEdit3, ControlId::kButton4, ControlId::kLabel5, ControlId::kLabel11,
        ControlId::kCheckBox2, ControlId::kButton1, ControlId::kButton2, ControlId::kButton3}) {
    enabled.push_back(toolkit.Enabled(control));
  }
  return enabled;
}

TEST_F(ScanTest, InchesRefusedAtAScanLeaveTheBatchAsItWas) {
  // The driver measures only in pixels from its third opening on (after the first scan).
  CreateScanner("pages 1\nimage gray 20x20\nreopen 3\ncap ICAP_UNITS one 5 set=ignore\n");
  // This scan starts the batch and locks its controls.
  Scan(ControlId::kButton1);
  ASSERT_EQ(form_.scan_folder().pages.size(), 1u);
  // Snapshots of the batch as the first scan left it.
  const std::vector<std::filesystem::path> pages = form_.scan_folder().pages;
  const std::string label6 = Text(ControlId::kLabel6);
  const std::vector<bool> before = LockAndButtons(toolkit_);
  MarkLog();

  // One message box is expected: the notice that inches cannot be set.
  toolkit_.ExpectMessageBox();
  Scan(ControlId::kButton2);
  EXPECT_EQ(toolkit_.MessageTexts(),
            std::vector<std::string>{std::string(
                "Nelze nastavit palce jako jednotku.\r\nOvladač „Virtual“ palce jako jednotku "
                "přijal, ale jednotka se nezměnila. Skenování nezačalo; stránky naskenované dříve "
                "zůstávají a lze je odeslat."_cp)});
  // The page list, Label6 and the lock stay exactly as the first scan left them.
  EXPECT_EQ(form_.scan_folder().pages, pages);
  EXPECT_EQ(Text(ControlId::kLabel6), label6);
  EXPECT_EQ(LockAndButtons(toolkit_), before);
  EXPECT_FALSE(toolkit_.minimized());
  // The batch stays in mode 1.
  EXPECT_EQ(form_.Mode(), 1);
  // The notice is logged once as told to the user.
  EXPECT_TRUE(LogLinesStarting(std::string("Hlášeno uživateli:"_cp)).size() == 1u);
  // No ENABLEDS was sent: the scan never started.
  for (const std::string& line : TraceLines()) {
    EXPECT_EQ(line.find("ENABLEDS"), std::string::npos) << line;
  }
  // The run log keeps every call of the refused start.
  EXPECT_EQ(LogLinesStarting("Custom error returned: CHECK_FAILED").size(), 1u);
}

TEST_F(ScanTest, ASourceThatDoesNotReopenLeavesTheWindowAsBeforeThePress) {
  // Switched off after the program started: the first press finds no scanner.
  CreateScanner("pages 1\nreopen 2\nopen fail OPERATIONERROR\n");
  // The lock state before the press.
  const std::vector<bool> before = LockAndButtons(toolkit_);
  ASSERT_TRUE(Enabled(ControlId::kRadioButton2));
  toolkit_.ExpectMessageBox();
  Scan(ControlId::kButton1);
  // One message box is expected: the notice that the scanner cannot be opened.
  ASSERT_EQ(toolkit_.MessageTexts().size(), 1u);
  EXPECT_EQ(toolkit_.MessageTexts()[0],
            std::string("Nemělo by nastat: nezdařilo se \"(Re)LoadSource\"\r\nSkener nelze "
                        "otevřít (je připojený a zapnutý?). Skenování nezačalo; stránky "
                        "naskenované dříve zůstávají a lze je odeslat."_cp));
  // The batch lock that this press applied is lifted again.
  EXPECT_EQ(LockAndButtons(toolkit_), before);
  EXPECT_FALSE(toolkit_.minimized());
  // The source that failed to open is left closed.
  EXPECT_FALSE(Session().current_source()->loaded());
  // The user can try again.
  toolkit_.ExpectMessageBox();
  // The second press fails the same way and adds a second notice.
  Scan(ControlId::kButton1);
  EXPECT_EQ(toolkit_.MessageTexts().size(), 2u);
}

TEST(DecimalReaderTest, ReadsWhatTheResolutionBoxesHold) {
  // Leading spaces, signs, a point with a digit before it, and exponents are accepted.
  const std::pair<const char*, double> numbers[] = {
      {"200", 200},     {" 200", 200}, {"   +200", 200}, {"-1.5", -1.5},
      {"150.5", 150.5}, {"1e2", 100},  {"1E+2", 100},    {"25e-1", 2.5},
      {"0.5", 0.5},     {"5.", 5},     {"0", 0},         {"199.99", 199.99}};
  // Each text must read as a number.
  for (const auto& [text, value] : numbers) {
    const std::optional<double> read = scan::ReadDecimal(text);
    ASSERT_TRUE(read.has_value()) << text;
    // Compared with ==, so "199.99" must give the same double as the literal 199.99.
    EXPECT_EQ(*read, value) << text;
  }
  // Any trailing or inner character, tabs, a lone sign or point, a bare exponent, hex, overflow
  // such as "1e999" and a doubled sign are refused.
  for (const char* text : {"", " ", "200 ", "200dpi", "2,5", "+", "-", ".", "e2", "1e", "1e+",
                           "1.2.3", "0x10", "\t200", "200\t", "1e999", "--1", "2 00",
                           // A digit must stand before the point.
                           ".5", "-.5", "+.5", " .5", ".5e2"}) {
    EXPECT_FALSE(scan::ReadDecimal(text).has_value()) << "\"" << text << "\"";
  }
}

TEST(DecimalReaderTest, WritesTheShortestFormWithAPoint) {
  // Whole numbers are written without a point or trailing zeros.
  EXPECT_EQ(scan::DecimalText(200), "200");
  EXPECT_EQ(scan::DecimalText(150.5), "150.5");
  // The 16 significant digits of the input come back rounded to 15.
  EXPECT_EQ(scan::DecimalText(8.270004272460938), "8.27000427246094");
  EXPECT_EQ(scan::DecimalText(0.001), "0.001");
  // A negative whole number keeps its sign and has no point.
  EXPECT_EQ(scan::DecimalText(-2), "-2");
}

}  // namespace
}  // namespace scan_test
