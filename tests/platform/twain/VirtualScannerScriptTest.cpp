/*
 * Tests the virtual scanner tool in three parts. ParseScript turns a line-based script into
 * sources with capabilities, feeder counts, page faults, a reopened state and pacing, or into an
 * error that names its line. TestPatternDib draws numbered pages as DIBs, optionally with seeded
 * noise, and BmpFile wraps one as a file. The pace test loads the scanner library through
 * TwainComponent with a FakeToolkit, enables a source in native mode, and records each page handed
 * to OnTwainAcquire together with its arrival time.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/twain/TwainComponent.h"
#include "tests/fakes/FakeToolkit.h"
#include "tests/platform/twain/VirtualScannerControl.h"
#include "tools/virtual_scanner/Script.h"
#include "tools/virtual_scanner/TestPattern.h"

namespace virtual_scanner {
namespace {

using namespace twain;

// FNV-1a of a page's bytes: pins a page's exact content in a few digits.
std::uint64_t Fnv1a(const std::vector<std::uint8_t>& bytes) {
  // Starts from the 64-bit FNV offset basis and, for each byte, XORs it in and then multiplies by
  // the 64-bit FNV prime. Unsigned overflow wraps modulo 2^64, so the digest is the same on every
  // compiler.
  std::uint64_t hash = 0xCBF29CE484222325ULL;
  for (std::uint8_t byte : bytes) hash = (hash ^ byte) * 0x100000001B3ULL;
  return hash;
}

TEST(VirtualScannerScript, ReadsSourcesCapabilitiesAndPages) {
  std::string error;
  // One script that touches most statements, so that each field of the parsed Source is checked
  // against the line that set it.
  auto script = ParseScript(
      "# comment\n"
      "dsm signal callbacks\n"
      "source \"Feeder One\"   # trailing comment\n"
      "manufacturer Prelavka test\n"
      "version 2.7 Build 12\n"
      "cap ICAP_PIXELTYPE enum 0,1,2 current=1 default=0\n"
      "cap ICAP_XRESOLUTION range 75..600/0.5 current=200 set=readback:300\n"
      "cap CAP_AUTHOR one \"A, B\" set=refuse:BADVALUE get=refuse:TWCC_DENIED\n"
      "cap ICAP_FRAMES array 0:0:8.27:11.69\n"
      "cap CAP_FEEDERENABLED one INT16 1 bad=count:7 bad=nonul\n"
      "native refuse\n"
      "feeder 4\n"
      "image rgb 300x400\n"
      "fail 3 PAPERJAM\n"
      "fail 5 29 once\n"
      "cancel 2 once\n"
      "cancel 6\n",
      error);
  // Streaming the parser's message makes a failure show the offending line.
  ASSERT_TRUE(script) << error;
  EXPECT_TRUE(script->callbacks);
  ASSERT_EQ(script->sources.size(), 1u);
  Source& source = script->sources[0];
  EXPECT_EQ(source.product_name, "Feeder One");
  EXPECT_EQ(source.manufacturer, "Prelavka test");
  EXPECT_EQ(source.version_major, 2);
  EXPECT_EQ(source.version_info, "Build 12");
  const Capability* pixel = source.Find(ICAP_PIXELTYPE);
  ASSERT_NE(pixel, nullptr);
  EXPECT_EQ(pixel->container, TWON_ENUMERATION);
  EXPECT_EQ(pixel->item_type, TWTY_UINT16);
  EXPECT_EQ(pixel->values.size(), 3u);
  // ItemNumber reads the stored item bytes as the given type. No type was written for
  // ICAP_PIXELTYPE, yet the item type is UINT16.
  EXPECT_EQ(ItemNumber(TWTY_UINT16, pixel->current), 1.0);
  EXPECT_EQ(ItemNumber(TWTY_UINT16, pixel->default_value), 0.0);
  const Capability* resolution = source.Find(ICAP_XRESOLUTION);
  ASSERT_NE(resolution, nullptr);
  // A range keeps min, max and step in values, so index 2 is the step 0.5 from 75..600/0.5.
  EXPECT_EQ(ItemNumber(TWTY_FIX32, resolution->values[2]), 0.5);
  EXPECT_EQ(resolution->set.kind, SetPolicy::Kind::kReadBack);
  EXPECT_EQ(ItemNumber(TWTY_FIX32, resolution->set.read_back), 300.0);
  const Capability* author = source.Find(CAP_AUTHOR);
  ASSERT_NE(author, nullptr);
  // Quotes keep the comma inside the string. Reading current as a C string relies on the
  // terminating NUL stored with it.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(author->current.data())), "A, B");
  EXPECT_EQ(author->set.condition, TWCC_BADVALUE);
  EXPECT_EQ(author->get_refused, TWCC_DENIED);
  const Capability* frames = source.Find(ICAP_FRAMES);
  ASSERT_NE(frames, nullptr);
  // A frame is four FIX32 values (Left, Top, Right, Bottom), each a 16-bit Whole and a 16-bit
  // Frac, little-endian: 16 bytes, with Right at byte 8. Its Frac 0.27 × 65536 = 17694.72 rounds
  // to 17695.
  ASSERT_EQ(frames->current.size(), 16u);
  EXPECT_EQ(frames->current[8], 8);                                    // Right.Whole
  EXPECT_EQ(frames->current[10] | (frames->current[11] << 8), 17695);  // Right.Frac of 8.27
  const Capability* feeder = source.Find(CAP_FEEDERENABLED);
  ASSERT_NE(feeder, nullptr);
  EXPECT_EQ(feeder->item_type, TWTY_INT16);  // not the standard's BOOL
  EXPECT_EQ(feeder->fault.count, 7u);
  EXPECT_TRUE(feeder->fault.no_nul);
  // No cap line in the script names ICAP_XFERMECH, yet the source has it with two values.
  EXPECT_EQ(source.Find(ICAP_XFERMECH)->values.size(), 2u);
  EXPECT_EQ(source.feeder_sheets, 4);
  EXPECT_EQ(source.format, PixelFormat::kRgb24);
  EXPECT_TRUE(source.later_feeder_sheets.empty());
  // PageFault holds page, condition and once. The bare number 29 is taken as a condition code and
  // compares equal to TWCC_NOMEDIA, while the cancel entries carry condition 0.
  EXPECT_EQ(source.failing_pages,
            (std::vector<PageFault>{{3, TWCC_PAPERJAM, false}, {5, TWCC_NOMEDIA, true}}));
  EXPECT_EQ(source.cancelled_pages, (std::vector<PageFault>{{2, 0, true}, {6, 0, false}}));

  // With no "enable" statement the optional stays empty.
  EXPECT_FALSE(source.enable_without_ui_fails.has_value());

  // Sheets fed again after a jam: the later scans from the feeder take the later counts. A
  // driver that scans only through its own dialog.
  script = ParseScript("source S\nfeeder 3,2,1\nenable noui fail BUMMER\n", error);
  ASSERT_TRUE(script) << error;
  EXPECT_EQ(script->sources[0].feeder_sheets, 3);
  EXPECT_EQ(script->sources[0].later_feeder_sheets, (std::vector<int>{2, 1}));
  // Only the without-UI failure is set; enable_fails stays empty.
  EXPECT_EQ(script->sources[0].enable_without_ui_fails, TWCC_BUMMER);
  EXPECT_FALSE(script->sources[0].enable_fails.has_value());

  // A source that is another one when it is opened again: what is stated after "reopen" holds
  // from that opening on; the statements before it still describe the source until then.
  script = ParseScript(
      "source S\ncap ICAP_UNITS enum 0,1\nreopen 3\ncap ICAP_UNITS one 5\nopen fail BUMMER\n"
      "source T\n",
      error);
  ASSERT_TRUE(script) << error;
  ASSERT_EQ(script->sources.size(), 2u);
  Source& stated = script->sources[0];
  // "open fail" comes after "reopen 3", so it lands in the reopened state and not in the stated
  // source.
  EXPECT_FALSE(stated.open_fails.has_value());
  // The enum stated before "reopen" still describes the source up to the third opening.
  EXPECT_EQ(stated.Find(ICAP_UNITS)->values.size(), 2u);
  ASSERT_NE(stated.reopened, nullptr);
  EXPECT_EQ(stated.reopened_from, 3);
  EXPECT_EQ(stated.reopened->open_fails, TWCC_BUMMER);
  // The later cap line replaces ICAP_UNITS only in the reopened state.
  EXPECT_EQ(stated.reopened->Find(ICAP_UNITS)->container, TWON_ONEVALUE);
  // A source without "reopen" has no reopened state.
  EXPECT_EQ(script->sources[1].reopened, nullptr);

  // A scanner at a real pace with paper noise; neither by default.
  script = ParseScript("source S\ninterval 50\nnoise 1.5\nsource T\n", error);
  ASSERT_TRUE(script) << error;
  EXPECT_EQ(script->sources[0].interval_ms, 50);
  EXPECT_EQ(script->sources[0].noise_sigma, 1.5);
  // A source that states neither gets no pause between pages and no noise.
  EXPECT_EQ(script->sources[1].interval_ms, 0);
  EXPECT_EQ(script->sources[1].noise_sigma, 0.0);
}

TEST(VirtualScannerScript, ReportsTheLineOfAnError) {
  const std::pair<const char*, const char*> cases[] = {
      {"pages 3\n", "line 1: \"pages\" before the first \"source\""},
      {"source S\n\ncap ICAP_NOSUCH one 1\n", "line 3: unknown capability ICAP_NOSUCH"},
      {"source S\ncap ICAP_PIXELTYPE list 1\n",
       "line 2: container one, array, enum or range expected"},
      {"source S\ncap ICAP_PIXELTYPE one 1,2\n", "line 2: a one-value holds one value"},
      {"source S\ncap CAP_TIMEDATE one \"0123456789012345678901234567890123\"\n",
       "line 2: bad value \"0123456789012345678901234567890123\""},
      {"source S\nfail 0 PAPERJAM\n", "line 2: \"fail <page> <TWCC> [once]\""},
      {"source S\nfail 3 PAPERJAM twice\n", "line 2: \"fail <page> <TWCC> [once]\""},
      {"source S\ncancel 2 3\n", "line 2: \"cancel <page> [once]\""},
      {"source S\nfeeder 3,\n", "line 2: sheet counts expected"},
      {"source S\nimage gray 70000x10\n",
       "line 2: size as <width>x<height>, at most 65535 each and 64 Mpixel"},
      {"source S\ncap ICAP_XRESOLUTION one 40000\n", "line 2: bad value 40000"},
      {"dsm signal smoke\n", "line 1: unknown dsm setting"},
      {"source S\nenable noui fail NOSUCH\n", "line 2: unknown condition code NOSUCH"},
      {"source S\nreopen 1\n", "line 2: \"reopen <n>\" (n at least 2), once"},
      {"source S\nreopen 2\nreopen 3\n", "line 3: \"reopen <n>\" (n at least 2), once"},
      {"interval 10\n", "line 1: \"interval\" before the first \"source\""},
      {"source S\ninterval -1\n", "line 2: \"interval <milliseconds>\" (0 to 60000)"},
      {"source S\ninterval 60001\n", "line 2: \"interval <milliseconds>\" (0 to 60000)"},
      {"source S\ninterval 1.5\n", "line 2: \"interval <milliseconds>\" (0 to 60000)"},
      {"source S\ninterval\n", "line 2: \"interval <milliseconds>\" (0 to 60000)"},
      {"source S\nnoise -0.5\n", "line 2: \"noise <sigma>\" (0 to 32)"},
      {"source S\nnoise 32.5\n", "line 2: \"noise <sigma>\" (0 to 32)"},
      {"source S\nnoise nan\n", "line 2: \"noise <sigma>\" (0 to 32)"},
      {"source S\nnoise 1,0\n", "line 2: \"noise <sigma>\" (0 to 32)"},
      {"source S\nnoise 1 2\n", "line 2: \"noise <sigma>\" (0 to 32)"},
  };
  // The parser must both refuse the script and fill error with exactly the expected text.
  for (const auto& [text, expected] : cases) {
    std::string error;
    EXPECT_FALSE(ParseScript(text, error)) << text;
    EXPECT_EQ(error, expected) << text;
  }
}

TEST(VirtualScannerPattern, DrawsThePageNumberOnTheBackground) {
  const auto grey = TestPatternDib(PixelFormat::kGray8, 33, 21, 7);
  // Grey is a 40-byte header, a 256-entry palette of 4 bytes (1024), then rows padded to a
  // multiple of 4. Width 33 pads to 36 bytes, times 21 rows.
  ASSERT_EQ(grey.size(), 40u + 1024u + 36u * 21u);
  const auto colour = TestPatternDib(PixelFormat::kRgb24, 40, 40, 1);
  // RGB has no palette, and 40 × 3 = 120 bytes per row is already a multiple of 4.
  ASSERT_EQ(colour.size(), 40u + 120u * 40u);
  // Rows bottom-up: the top row (y = 0) is the last one.
  const std::size_t top_row = 40 + 120 * 39;
  EXPECT_EQ(colour[top_row + 0], 0);    // blue = x
  EXPECT_EQ(colour[top_row + 3], 1);    // blue of x = 1
  EXPECT_EQ(colour[top_row + 4], 0);    // green = y
  EXPECT_EQ(colour[top_row + 2], 192);  // red
  // Row 20 from the bottom, then pixel x = 20 at 3 bytes each.
  const std::size_t centre = 40 + 120 * 20 + 3 * 20;
  EXPECT_EQ(colour[centre], 0);  // the digit 1 crosses the centre
  EXPECT_EQ(colour[centre + 2], 0);
  const auto bmp = BmpFile(grey);
  // BmpFile prefixes a 14-byte file header. Bytes 10 and 11 hold the low half of the pixel offset,
  // 14 + 40 + 1024 = 1078.
  EXPECT_EQ(bmp.size(), grey.size() + 14);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[10] | (bmp[11] << 8), 14 + 40 + 1024);
}

TEST(VirtualScannerPattern, PaperNoiseIsGaussianDeterministicAndLeavesTheDigitsDark) {
  constexpr int kWidth = 200;
  constexpr int kHeight = 280;
  constexpr std::size_t kPixels = 40 + 1024;  // the grey pixels' offset
  const auto clean = TestPatternDib(PixelFormat::kGray8, kWidth, kHeight, 1);
  const auto noisy = TestPatternDib(PixelFormat::kGray8, kWidth, kHeight, 1, 2.0);
  // Sigma 0 gives the same bytes as no sigma at all.
  EXPECT_EQ(TestPatternDib(PixelFormat::kGray8, kWidth, kHeight, 1, 0.0), clean);
  // The same arguments give the same noise twice, so the noise is seeded from the arguments and
  // not from a clock.
  EXPECT_EQ(TestPatternDib(PixelFormat::kGray8, kWidth, kHeight, 1, 2.0), noisy);
  ASSERT_EQ(noisy.size(), clean.size());
  EXPECT_TRUE(std::equal(clean.begin(), clean.begin() + kPixels, noisy.begin()));  // headers

  // Around the clean pattern: mean near 0, standard deviation near sigma; the digits stay dark.
  double sum = 0;
  double squares = 0;
  int background = 0;
  int digits = 0;
  for (std::size_t i = kPixels; i < clean.size(); ++i) {
    // A pixel that is 0 in the clean page belongs to a digit. Noise may lift it, but only up to
    // 63.
    if (clean[i] == 0) {
      ++digits;
      EXPECT_LE(noisy[i], 63) << i;
      continue;
    }
    const double difference = double(noisy[i]) - double(clean[i]);
    sum += difference;
    squares += difference * difference;
    ++background;
  }
  ASSERT_GT(digits, 100);
  const double mean = sum / background;
  EXPECT_NEAR(mean, 0.0, 0.05);
  // Standard deviation as the square root of the mean square minus the squared mean.
  EXPECT_NEAR(std::sqrt(squares / background - mean * mean), 2.0, 0.1);

  // Each page has noise of its own: compare the noise itself, away from the digits (the top row).
  const auto clean2 = TestPatternDib(PixelFormat::kGray8, kWidth, kHeight, 2);
  const auto noisy2 = TestPatternDib(PixelFormat::kGray8, kWidth, kHeight, 2, 2.0);
  // Rows are stored bottom-up, so the top row is the last one. Its 200 bytes need no padding,
  // which puts it at kPixels + 200 × 279.
  const std::size_t top_row = kPixels + 200u * (kHeight - 1);
  int same = 0;
  for (std::size_t i = top_row; i < top_row + kWidth; ++i) {
    // Counts positions where pages 1 and 2 received the same noise. Rounding to whole grey levels
    // makes some coincide, but under half may.
    same += noisy[i] - clean[i] == noisy2[i] - clean2[i];
  }
  EXPECT_LT(same, kWidth / 2);

  // The same bytes on every platform and standard library (these tests also run under Wine).
  EXPECT_EQ(Fnv1a(noisy), 2267760210420176840ULL);
  EXPECT_EQ(Fnv1a(TestPatternDib(PixelFormat::kRgb24, 33, 21, 7, 1.0)), 2841617073005048454ULL);
}

// A source with an interval hands page k over no earlier than k intervals after it was enabled
// (a lower bound that holds on any machine, however slow; how fast it goes is no test's business).
TEST(VirtualScannerPace, PagesAreHandedOverNoEarlierThanTheirTurn) {
  using Clock = std::chrono::steady_clock;
  // loaded() is false when the library at kVirtualScannerPath cannot be loaded, and the path is
  // printed in that case.
  testing_twain::VirtualScannerControl scanner;
  ASSERT_TRUE(scanner.loaded()) << testing_twain::kVirtualScannerPath;
  // Three grey 40x60 pages, 50 ms apart, with noise sigma 1.0. The script is set before the source
  // manager is loaded below.
  scanner.SetScript("source Paced\npages 3\ninterval 50\nimage gray 40x60\nnoise 1.0\n");
  fakes::FakeToolkit toolkit;
  platform::TwainComponent component(&toolkit);
  component.set_library_path(testing_twain::kVirtualScannerPath);
  std::vector<Clock::time_point> arrivals;
  std::vector<std::vector<std::uint8_t>> pages;
  // Copies each page's bytes and stamps its arrival, for comparison after the transfer.
  component.OnTwainAcquire = [&](platform::TwainComponent&, int, std::span<const std::uint8_t> dib,
                                 bool&) {
    arrivals.push_back(Clock::now());
    pages.emplace_back(dib.begin(), dib.end());
  };
  ASSERT_TRUE(component.SetSourceManagerLoaded(true));
  ASSERT_EQ(component.SourceCount(), 1);
  platform::TTwainSource* source = component.Source(0);
  ASSERT_NE(source, nullptr);
  ASSERT_TRUE(source->LoadSource());
  source->set_transfer_mode(platform::TransferMode::kNative);
  // Taken before EnableSource, so each measured offset also includes the enable call and stays a
  // lower bound.
  const Clock::time_point before_enabling = Clock::now();
  ASSERT_TRUE(source->EnableSource(false, false));
  int message = 0;
  // All three pages arrive within this single call, and the source is no longer enabled once it
  // returns.
  EXPECT_TRUE(platform::TwainMessageFilter(&message));
  EXPECT_FALSE(source->enabled());
  ASSERT_EQ(arrivals.size(), 3u);
  for (std::size_t k = 0; k < arrivals.size(); ++k) {
    // Page k, counted from 0, may arrive no sooner than 50, 100 and 150 ms after enabling.
    EXPECT_GE(arrivals[k] - before_enabling, std::chrono::milliseconds(50 * (k + 1))) << k;
    // Pages are numbered from 1 and carry the script's noise of 1.0, so they must match a locally
    // drawn pattern byte for byte.
    EXPECT_EQ(pages[k], TestPatternDib(PixelFormat::kGray8, 40, 60, static_cast<int>(k) + 1, 1.0))
        << k;
  }
  // Unloads the source the test loaded, after all checks.
  source->UnloadSource();
}

}  // namespace
}  // namespace virtual_scanner
