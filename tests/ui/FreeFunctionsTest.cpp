// The pure pieces of the scan folder: integer reader, path shortening, page order, colour codes,
// numbered names.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/Cp1250.h"
#include "platform/FileSystem.h"
#include "ui/ColourModeCode.h"
#include "ui/CompareScanFiles.h"
#include "ui/DuplexPairs.h"
#include "ui/FileNameCounter.h"
#include "ui/IntegerReader.h"
#include "ui/ShortenFolderPath.h"

namespace {

using namespace text::literals;

// Writes a path with backslashes and gives it with the platform's separator.
std::string P(std::string path) {
  // Each backslash becomes platform::kPathSeparator, so one table of backslash literals serves
  // every platform the tests run on.
  std::replace(path.begin(), path.end(), '\\', platform::kPathSeparator);
  return path;
}

// The table fixes the reader's grammar: leading spaces only (a tab fails), at most one sign, then
// decimal or hexadecimal after $, x, X, 0x or 0X. Anything trailing, inner spaces, exponents and
// points fail. Hexadecimal up to eight significant digits wraps into 32 bits: 0XFFFFFFFF reads as
// -1, so -0xFFFFFFFF is -(-1) = 1. $100000000 has nine digits and fails. Leading zeros never count
// towards overflow.
TEST(ReadInteger, AcceptsSignedDecimalAndHexadecimalWithLeadingSpacesOnly) {
  const struct {
    const char* text;
    std::optional<std::int32_t> value;
  } cases[] = {
      {"0", 0},
      {"1001", 1001},
      {"01001", 1001},
      {"   42", 42},
      {"+7", 7},
      {"-7", -7},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"00000000000000000000123", 123},
      {"$10", 16},
      {"x1f", 31},
      {"X1F", 31},
      {"0x7FFFFFFF", 2147483647},
      {"0XFFFFFFFF", -1},
      {"$80000000", INT32_MIN},
      {"-$10", -16},
      {"-0xFFFFFFFF", 1},
      {" +$0000000000000000FF", 255},
      // Not integers.
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"$", std::nullopt},
      {"0x", std::nullopt},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"$100000000", std::nullopt},
      {"0x1FFFFFFFF", std::nullopt},
      {"12 ", std::nullopt},
      {"\t12", std::nullopt},
      {"1 2", std::nullopt},
      {"12a", std::nullopt},
      {"0xG", std::nullopt},
      {"--1", std::nullopt},
      {"+-1", std::nullopt},
      {"- 1", std::nullopt},
      {"1e3", std::nullopt},
      {"1.0", std::nullopt},
      {"1001-1002", std::nullopt},
  };
  // The input is printed between quotes so that an empty or space-only case is visible in a
  // failure message.
  for (const auto& c : cases) EXPECT_EQ(ui::ReadInteger(c.text), c.value) << '"' << c.text << '"';
}

TEST(ShortenFolderPath, KeepsTheLastThreeLevelsAndMarksWhatWasCutOff) {
  const struct {
    const char* path;
    const char* shown;
  } cases[] = {
      {"C:\\a\\b\\", "C:\\a\\b"},
      {"C:\\a\\b\\c\\", "...\\a\\b\\c"},
      {"C:\\a\\b\\c\\d\\sken_tmp1\\", "...\\c\\d\\sken_tmp1"},
      {"C:\\", "C:"},
      {"C:\\scans", "C:\\scans"},
      {"C:\\scans\\\\", "C:\\scans\\"},  // a doubled separator: one level is empty
      {"sken_tmp1\\", "sken_tmp1"},
      // Rooted paths: nothing stands in front of the root separator.
      {"\\a\\b\\", "\\a\\b"},
      {"\\home\\u\\Prelavka\\sken_tmp1\\", "...\\u\\Prelavka\\sken_tmp1"},
      {"\\a\\b\\c\\", "\\a\\b\\c"},
  };
  // The expected text also goes through P, so both sides use the same separator.
  for (const auto& c : cases) EXPECT_EQ(ui::ShortenFolderPath(P(c.path)), P(c.shown)) << c.path;
}

// The name before the extension decides. x.y.z, scan and the empty stem of .bmp read as no integer
// and come first in locale text order. The rest follow by value: -5, then $10 as 16, then 999,
// 1001 and so on. The extension's case does not matter, as 1003.BMP shows.
TEST(CompareScanFiles, UnnumberedEntriesFirstInStringOrderThenByNumber) {
  std::vector<std::string> list = {
      P("C:\\s\\1003.BMP"), P("C:\\s\\scan.bmp"), P("C:\\s\\1001.bmp"),  P("C:\\s\\abc.bmp"),
      P("C:\\s\\999.bmp"),  P("C:\\s\\-5.bmp"),   P("C:\\s\\$10.bmp"),   P("C:\\s\\Abd.bmp"),
      P("C:\\s\\.bmp"),     P("C:\\s\\1002.bmp"), P("C:\\s\\x.y.z.bmp"),
  };
  // CompareScanPaths gives a three-way result; "< 0" turns it into the strict ordering std::sort
  // needs.
  std::sort(list.begin(), list.end(), [](const std::string& a, const std::string& b) {
    return ui::CompareScanPaths(a, b) < 0;
  });
  const std::vector<std::string> expected = {
      P("C:\\s\\.bmp"),      P("C:\\s\\abc.bmp"),  P("C:\\s\\Abd.bmp"),  P("C:\\s\\scan.bmp"),
      P("C:\\s\\x.y.z.bmp"), P("C:\\s\\-5.bmp"),   P("C:\\s\\$10.bmp"),  P("C:\\s\\999.bmp"),
      P("C:\\s\\1001.bmp"),  P("C:\\s\\1002.bmp"), P("C:\\s\\1003.BMP"),
  };
  EXPECT_EQ(list, expected);
}

// CompareScanFiles compares two entries of a list given by index. A side-by-side picture takes the
// number in front of its dash: 1001-1002.dib counts as 1001, 1003-1004.dib as 1003.
TEST(CompareScanFiles, SideBySidePicturesAreNumberedByTheirFrontPage) {
  const std::vector<std::string> list = {
      P("C:\\s\\1003-1004.dib"), P("C:\\s\\1001-1002.dib"), P("C:\\s\\1001.bmp"),
      P("C:\\s\\01001.bmp"),     P("C:\\my-scans\\x.dib"),  P("C:\\s\\1001-1002.DIB"),
  };
  EXPECT_LT(ui::CompareScanFiles(list, 1, 0), 0);
  EXPECT_GT(ui::CompareScanFiles(list, 0, 1), 0);
  // 1001.bmp and 01001.bmp both read as 1001, so neither goes first.
  EXPECT_EQ(ui::CompareScanFiles(list, 2, 3), 0);  // equal numbers: either order
  EXPECT_EQ(ui::CompareScanFiles(list, 0, 0), 0);
  // The "-" of the folder name is no number end: x.dib has no number and comes first.
  EXPECT_LT(ui::CompareScanFiles(list, 4, 1), 0);
  // The extension counts in any case (file names on Windows are not case-sensitive):
  // 1001-1002.DIB is numbered by its front page like 1001-1002.dib, after unnumbered entries.
  EXPECT_EQ(ui::CompareScanFiles(list, 5, 1), 0);
  EXPECT_GT(ui::CompareScanFiles(list, 5, 4), 0);
  EXPECT_LT(ui::CompareScanFiles(list, 5, 0), 0);
}

// A page is paired only when a picture in the same folder splits at some dash into the page's name
// and another page's name. For a-b-c.dib both splits a|b-c and a-b|c are tried, which pairs
// a-b.bmp and c.bmp. Names are matched as text, so 01002.bmp is not paired by 1001-1002.dib. The
// unpaired pages come back in their input order.
TEST(PagesWithoutPicture, APageCountsAsPairedOnlyWhenAPictureOfItsFolderNamesIt) {
  struct Case {
    const char* name;
    std::vector<std::filesystem::path> pages;
    std::vector<std::filesystem::path> composites;
    std::vector<std::filesystem::path> alone;
  };
  const std::vector<Case> cases = {
      {"all paired",
       {P("C:\\s\\1001.bmp"), P("C:\\s\\1002.bmp"), P("C:\\s\\1003.BMP"), P("C:\\s\\1004.bmp")},
       {P("C:\\s\\1001-1002.dib"), P("C:\\s\\1003-1004.DIB")},
       {}},
      {"a front left by a jam, its sheet fed again",
       {P("C:\\s\\1001.bmp"), P("C:\\s\\1002.bmp"), P("C:\\s\\1003.bmp"), P("C:\\s\\1004.bmp"),
        P("C:\\s\\1005.bmp")},
       {P("C:\\s\\1001-1002.dib"), P("C:\\s\\1004-1005.dib")},
       {P("C:\\s\\1003.bmp")}},
      {"one-sided folder",
       {P("C:\\s\\1.bmp"), P("C:\\s\\2.bmp")},
       {},
       {P("C:\\s\\1.bmp"), P("C:\\s\\2.bmp")}},
      // Names with "-" of their own: every split of the picture's name counts.
      {"dashes in names",
       {P("C:\\my-scans\\a-b.bmp"), P("C:\\my-scans\\c.bmp"), P("C:\\my-scans\\d.bmp")},
       {P("C:\\my-scans\\a-b-c.dib")},
       {P("C:\\my-scans\\d.bmp")}},
      // A picture of another folder holds nothing here; 01001 is not 1001.
      {"other folder, other spelling",
       {P("C:\\s\\1001.bmp"), P("C:\\s\\01002.bmp")},
       {P("C:\\t\\1001-1002.dib"), P("C:\\s\\1001-1002.dib")},
       {P("C:\\s\\01002.bmp")}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ui::PagesWithoutPicture(c.pages, c.composites), c.alone) << c.name;
  }
}

// Case is ignored until the letters tie; only then does lower case go first. A shorter prefix goes
// first. In cp1250, ŠA comes before šb because a against b decides before any case difference.
TEST(CompareLocaleText, LettersFirstWithoutRegardToCaseThenLowerCaseFirst) {
  EXPECT_LT(ui::CompareLocaleText("abc", "Abd"), 0);
  EXPECT_LT(ui::CompareLocaleText("abc", "Abc"), 0);
  EXPECT_GT(ui::CompareLocaleText("Abc", "abc"), 0);
  EXPECT_LT(ui::CompareLocaleText("ab", "abc"), 0);
  EXPECT_EQ(ui::CompareLocaleText("same", "same"), 0);
  EXPECT_LT(ui::CompareLocaleText("šipka"_cp, "ŠIPKA"_cp), 0);
  EXPECT_LT(ui::CompareLocaleText("ŠA"_cp, "šb"_cp), 0);
}

// Only the two exact cp1250 names are recognised. A lower-case letter, a trailing space or a
// missing accent all give 65535, every bit of 16.
TEST(ColourModeCode, TheTwoNamesExactlyAndEverythingElseAllBits) {
  EXPECT_EQ(ui::ColourModeCode("Stupně šedi"_cp), 1);
  EXPECT_EQ(ui::ColourModeCode("Barevně"_cp), 2);
  for (const std::string_view other :
       {std::string_view("stupně šedi"_cp), std::string_view("Barevně "_cp),
        std::string_view("Barevne"), std::string_view(""), std::string_view("1")}) {
    EXPECT_EQ(ui::ColourModeCode(other), 65535) << other;
  }
}

// A name is the folder, then the number, then the suffix. NextName advances the number before
// naming, and CurrentName does not advance it.
TEST(FileNameCounter, NamesCountUpFromTheStartAndWrapLikeA32BitCounter) {
  ui::FileNameCounter pages(P("C:\\s\\"), 1000, ".bmp");
  EXPECT_EQ(pages.CurrentName(), P("C:\\s\\1000.bmp"));
  EXPECT_EQ(pages.NextName(), P("C:\\s\\1001.bmp"));
  EXPECT_EQ(pages.NextName(), P("C:\\s\\1002.bmp"));
  EXPECT_EQ(pages.CurrentName(), P("C:\\s\\1002.bmp"));

  // The suffix is used as given; here "/" is plain text, not a path separator. Starting at 0, the
  // first name gives 1.
  ui::FileNameCounter folders("sken_tmp", 0, "/");
  EXPECT_EQ(folders.NextName(), "sken_tmp1/");

  // Advancing past 2147483647 wraps to -2147483648, as a signed 32-bit counter does.
  ui::FileNameCounter last("", 2147483647, "");
  EXPECT_EQ(last.NextName(), "-2147483648");
}

}  // namespace
