/*
 * Tests TTwain2 against a virtual scanner that a text script describes, checking both return codes
 * and the trace lines TTwain2 writes into a RunLog file. Each fixture test writes a script, opens
 * the source manager and a source through TTwain2, then reads or sets capabilities or runs a
 * transfer. The scanner control records every triplet the driver receives, so tests can also check
 * what was sent. Open calls Mark last, so Trace and CapabilityCalls see only what the test itself
 * does afterwards. The tests at the end check TwainValue, CopyToTwStr and ItemToValue directly,
 * with no scanner.
 */
#include "scan/TTwain2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fakes/FakeToolkit.h"
#include "tests/platform/twain/VirtualScannerControl.h"

namespace scan {
namespace {

using namespace twain;
using testing_twain::kVirtualScannerPath;
using testing_twain::Triplet;
using testing_twain::VirtualScannerControl;

// Turns a custom error code into the negative result TTwain2 returns for its own errors; for
// example, code 1 gives -(0x8000 + 1) = -32769.
constexpr std::int32_t Custom(std::uint16_t code) { return -(0x8000 + code); }

// A source offering what the program reads and sets.
const char kScanner[] =
    "source Virtual\n"
    "cap ICAP_PIXELTYPE enum 0,1,2 current=1\n"
    "cap ICAP_UNITS enum 0,1 current=0\n"
    "cap ICAP_XRESOLUTION range 75..600 current=200 default=200\n"
    "cap ICAP_YRESOLUTION enum 100,200,300 current=200\n"
    "cap CAP_UICONTROLLABLE one TRUE\n"
    "cap CAP_DUPLEX one 1\n";

// Each test gets its own log file, a fresh TTwain2 built by Open, and the non-owning source_
// pointer into it.
class TTwain2Test : public ::testing::Test {
 protected:
  void SetUp() override {
    // Stops the test if the virtual scanner library did not load, and names the path that was
    // tried.
    ASSERT_TRUE(scanner_.loaded()) << kVirtualScannerPath;
    // The test name is part of the file name, so each test reads only its own trace.
    log_path_ =
        (std::filesystem::temp_directory_path() /
         ("ttwain2_" +
          std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".txt"))
            .string();
    log_ = app::RunLog::Open(log_path_);
    ASSERT_NE(log_, nullptr);
  }
  // twain_ holds a raw pointer to log_ as its trace file, so it must go first; the log is closed
  // before its file is removed.
  void TearDown() override {
    twain_.reset();
    log_.reset();
    std::filesystem::remove(log_path_);
  }

  // Opens the source manager over the script and opens its first source; the trace starts
  // empty afterwards.
  void Open(const std::string& script) {
    // The script must be in place before the source manager is loaded, because loading is what
    // enumerates the scripted sources.
    scanner_.SetScript(script);
    twain_ = std::make_unique<TTwain2>(&toolkit_);
    twain_->set_library_path(kVirtualScannerPath);
    twain_->set_trace_file(log_.get());
    ASSERT_TRUE(twain_->SetSourceManagerLoaded(true));
    ASSERT_GE(twain_->SourceCount(), 1);
    // Index 0 is the source the script declares first.
    source_ = twain_->SourceByIndex(0);
    ASSERT_NE(source_, nullptr);
    ASSERT_TRUE(source_->LoadSource());
    // Marking here keeps the traces of opening the manager and the source out of every later
    // check.
    Mark();
  }

  // The trace lines written since the last Mark (each ended by CR LF).
  std::vector<std::string> Trace() {
    // Binary mode keeps the CR LF line ends for the split below; the whole file is read again on
    // each call.
    std::ifstream file(log_path_, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // mark_ is a byte offset, and substr would throw past the end, so it is clamped to the file
    // size; that gives an empty text.
    text = text.substr(std::min(mark_, text.size()));
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Each pass takes one CR LF terminated line; afterwards start points just past the last
    // complete line.
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
      lines.push_back(text.substr(start, end - start));
    }
    // Text left after the last CR LF means a line that was written without its end; it is reported
    // and not returned.
    EXPECT_EQ(start, text.size()) << "an unfinished trace line";
    return lines;
  }
  void Mark() {
    // The file size at this moment becomes the start of the next Trace, and clearing the scanner's
    // record keeps CapabilityCalls in step with it.
    mark_ = std::filesystem::file_size(log_path_);
    scanner_.ClearRecord();
  }
  // The MSG of the capability calls the scanner received since the last Mark, in order.
  std::vector<std::string> CapabilityCalls() {
    std::vector<std::string> calls;
    for (const std::string& line : scanner_.RecordLines()) {
      // Keeps only record lines holding the "/0x0001/" field, so other calls, such as the status
      // query after a failure, are not counted.
      if (line.find("/0x0001/") != std::string::npos) calls.push_back(line);
    }
    return calls;
  }

  fakes::FakeToolkit toolkit_;
  VirtualScannerControl scanner_;
  std::string log_path_;
  // Owned here and outlives twain_, which writes to it through set_trace_file.
  std::unique_ptr<app::RunLog> log_;
  std::unique_ptr<TTwain2> twain_;
  // Borrowed from twain_ and invalid once twain_ is reset.
  platform::TTwainSource* source_ = nullptr;
  std::size_t mark_ = 0;
};

// Each call writes one line with its result, and LastResult and LastConditionCode describe only
// the latest call.
TEST_F(TTwain2Test, EachCallLeavesOneTraceLineWithItsResult) {
  Open(kScanner);
  TwainValue value;
  EXPECT_EQ(twain_->GetCapOneValue(source_, ICAP_PIXELTYPE, MSG_GETCURRENT, value), 0);
  EXPECT_EQ(value, TwainValue::UInt16(TWPT_GRAY));
  EXPECT_EQ(twain_->SetCapOneValue(source_, ICAP_XRESOLUTION, TwainValue::Real(200)), 0);
  // The failure comes back as a negative result, and the status query that follows it supplies the
  // condition code.
  EXPECT_EQ(twain_->QueryCap(source_, CAP_FEEDERENABLED, MSG_GET), -13);
  EXPECT_EQ(twain_->LastResult(), -13);
  EXPECT_EQ(twain_->LastConditionCode(), TWCC_CAPUNSUPPORTED);
  // A later successful call sets both the last result and the last condition code back to 0.
  EXPECT_EQ(source_->PendingTransfers(), 0);
  EXPECT_EQ(twain_->LastResult(), 0);
  EXPECT_EQ(twain_->LastConditionCode(), 0);
  EXPECT_EQ(Trace(), (std::vector<std::string>{
                         "#[0]>src 1/CAPABILITY/GETCURRENT PIXELTYPE => SUCCESS GRAY",
                         "#[0]>src 1/CAPABILITY/SET XRESOLUTION 200 => SUCCESS",
                         "#[0]>src 1/CAPABILITY/GET FEEDERENABLED => FAILURE:CAPUNSUPPORTED",
                         "#[0]>src 1/PENDINGXFERS/GET => SUCCESS {Count:0, EOJ:0}",
                     }));
  // The status query behind the failure was made, but left no line of its own.
  EXPECT_EQ(CapabilityCalls().size(), 3u);
  // Triplet builds the record text of a DG_CONTROL/DAT_STATUS/MSG_GET call to src1; finding it
  // shows the status query reached the driver.
  EXPECT_NE(scanner_.Record().find(Triplet("src1", DG_CONTROL, DAT_STATUS, MSG_GET)),
            std::string::npos);
}

// Turning the trace off changes no result, not even a custom error.
TEST_F(TTwain2Test, WithoutATraceFileEverythingWorksAndNothingIsWritten) {
  Open(kScanner);
  twain_->set_trace_file(nullptr);
  TwainValue value;
  EXPECT_EQ(twain_->GetCapOneValue(source_, ICAP_UNITS, MSG_GETCURRENT, value), 0);
  std::vector<TwainValue> list;
  // kScanner offers ICAP_XRESOLUTION as a range, so reading it as a list still fails with
  // BAD_CONTAINER.
  EXPECT_EQ(twain_->GetCapList(source_, ICAP_XRESOLUTION, MSG_GET, list), Custom(CE_BAD_CONTAINER));
  EXPECT_TRUE(Trace().empty());
}

// Capability reads and their custom errors.
TEST_F(TTwain2Test, CapabilityReadsCheckWhatTheDriverAnswers) {
  // Each case is a one-capability script, the operation to run on it, the expected result, and the
  // custom error lines expected after the call's own trace line.
  struct Case {
    const char* what;
    const char* cap_line;  // the capability under test, always ICAP_PIXELTYPE or CAP_AUTHOR
    enum { kOne, kList, kSet, kQuery } operation;
    TW_UINT16 cap;
    std::int32_t result;
    std::vector<std::string> custom_lines;
  };
  // The prefix each custom error line carries in the trace.
  const std::string bad = "Custom error returned: ";
  // Where several checks fail, each one writes its own line in the order of the cases, and the
  // result is the code of the last one, as in the two CAP_AUTHOR cases with UNIMPLEMENTED.
  const Case cases[] = {
      {"one value", "cap ICAP_PIXELTYPE one 2", Case::kOne, ICAP_PIXELTYPE, 0, {}},
      {"a list as one value",
       "cap ICAP_PIXELTYPE enum 0,1",
       Case::kOne,
       ICAP_PIXELTYPE,
       Custom(CE_BAD_CONTAINER),
       {bad + "BAD_CONTAINER"}},
      {"a range as a list",
       "cap ICAP_PIXELTYPE range 0..2",
       Case::kList,
       ICAP_PIXELTYPE,
       -36866,
       {bad + "BAD_CONTAINER"}},
      {"a range queried", "cap ICAP_PIXELTYPE range 0..2", Case::kQuery, ICAP_PIXELTYPE, 0, {}},
      {"wrong item type",
       "cap ICAP_PIXELTYPE one INT16 1",
       Case::kOne,
       ICAP_PIXELTYPE,
       Custom(CE_UNEXPECTED_TYPE),
       {bad + "UNEXPECTED_TYPE"}},
      {"long type where not allowed, also the wrong type",
       "cap CAP_AUTHOR one STR1024 \"x\"",
       Case::kOne,
       CAP_AUTHOR,
       Custom(CE_UNIMPLEMENTED),
       {bad + "UNEXPECTED_TYPE", bad + "UNIMPLEMENTED"}},
      {"all three checks fail",
       "cap CAP_AUTHOR enum STR1024 \"x\"",
       Case::kOne,
       CAP_AUTHOR,
       Custom(CE_UNIMPLEMENTED),
       {bad + "BAD_CONTAINER", bad + "UNEXPECTED_TYPE", bad + "UNIMPLEMENTED"}},
      {"long type where allowed",
       "cap CAP_AUTHOR one STR1024 \"x\"",
       Case::kQuery,
       CAP_AUTHOR,
       Custom(CE_UNEXPECTED_TYPE),
       {bad + "UNEXPECTED_TYPE"}},
      {"NumItems beyond the block",
       "cap ICAP_PIXELTYPE enum 0,1,2 bad=count:4000000000",
       Case::kList,
       ICAP_PIXELTYPE,
       Custom(CE_BAD_CONTAINER),
       {bad + "BAD_CONTAINER"}},
      {"NULL container after success",
       "cap ICAP_PIXELTYPE one 1 bad=null",
       Case::kOne,
       ICAP_PIXELTYPE,
       Custom(CE_BAD_CONTAINER),
       {bad + "BAD_CONTAINER"}},
      {"block without its item",
       "cap ICAP_PIXELTYPE one 1 bad=short",
       Case::kOne,
       ICAP_PIXELTYPE,
       Custom(CE_BAD_CONTAINER),
       {bad + "BAD_CONTAINER"}},
      {"unknown container type",
       "cap ICAP_PIXELTYPE one 1 bad=contype:9",
       Case::kQuery,
       ICAP_PIXELTYPE,
       Custom(CE_BAD_CONTAINER),
       {bad + "BAD_CONTAINER"}},
      {"refused",
       "cap ICAP_PIXELTYPE one 1 get=refuse:BADVALUE",
       Case::kOne,
       ICAP_PIXELTYPE,
       -TWCC_BADVALUE,
       {}},
      {"a set", "cap ICAP_PIXELTYPE enum 0,1,2", Case::kSet, ICAP_PIXELTYPE, 0, {}},
      {"a set beyond 255",
       "cap ICAP_PIXELTYPE enum 0,300,1",
       Case::kSet,
       ICAP_PIXELTYPE,
       Custom(CE_OUT_OF_SET_RANGE),
       {bad + "OUT_OF_SET_RANGE"}},
      {"an empty set", "cap ICAP_PIXELTYPE array 0 bad=count:0", Case::kSet, ICAP_PIXELTYPE, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case opens a new TTwain2 over a source that offers only the one capability under test.
    Open(std::string("source S\n") + c.cap_line + "\n");
    std::int32_t result = 0;
    TwainValue value;
    std::vector<TwainValue> list;
    // Bit 77 is set first, so each set case also shows that GetCapSet clears the set before it
    // fills it.
    std::bitset<256> set;
    set.set(77);
    switch (c.operation) {
      case Case::kOne:
        result = twain_->GetCapOneValue(source_, c.cap, MSG_GET, value);
        break;
      case Case::kList:
        result = twain_->GetCapList(source_, c.cap, MSG_GET, list);
        break;
      case Case::kSet:
        result = twain_->GetCapSet(source_, c.cap, MSG_GET, set);
        break;
      case Case::kQuery:
        result = twain_->QueryCap(source_, c.cap, MSG_GET);
        break;
    }
    EXPECT_EQ(result, c.result);
    const auto trace = Trace();
    // One line for the call itself, plus one line for each custom error.
    ASSERT_EQ(trace.size(), 1 + c.custom_lines.size());
    EXPECT_EQ(trace[0].substr(0, 4), "#[0]");
    EXPECT_EQ(std::vector<std::string>(trace.begin() + 1, trace.end()), c.custom_lines);
    const std::string what = c.what;
    if (what == "one value") {
      EXPECT_EQ(value, TwainValue::UInt16(2));
    }
    if (what == "a set") {
      // enum 0,1,2 gives bits 0, 1 and 2 and nothing else, so the seeded bit 77 is gone.
      EXPECT_EQ(set, std::bitset<256>(0b111));
    }
    if (what == "a set beyond 255") {
      // enum 0,300,1 stops at 300: only the 0 read before it is set, and the 1 after it is never
      // added.
      EXPECT_EQ(set, std::bitset<256>(0b1));
    }
    if (what == "an empty set") {
      // A count of 0 gives an empty set and result 0.
      EXPECT_TRUE(set.none());
    }
    // A failed list read leaves the list empty.
    if (result != 0) {
      EXPECT_TRUE(list.empty());
    }
    twain_.reset();  // containers freed: the sanitizer build reports any leak
  }
}

// Every container kind is read as a list; a one-value container gives a list of one item.
TEST_F(TTwain2Test, ListsFromEveryContainer) {
  Open(
      "source S\n"
      "cap ICAP_XRESOLUTION array 100,150.5,300\n"
      "cap ICAP_YRESOLUTION enum 100,200 current=200\n"
      "cap ICAP_PIXELTYPE one 1\n"
      "cap CAP_AUTHOR one \"Jan Novak\" bad=nonul\n"
      "cap ICAP_UNITS enum FIX32 0.5\n");
  std::vector<TwainValue> list;
  ASSERT_EQ(twain_->GetCapList(source_, ICAP_XRESOLUTION, MSG_GET, list), 0);
  EXPECT_EQ(list, (std::vector<TwainValue>{TwainValue::Real(100), TwainValue::Real(150.5),
                                           TwainValue::Real(300)}));
  ASSERT_EQ(twain_->GetCapList(source_, ICAP_YRESOLUTION, MSG_GET, list), 0);
  // TwainValue equality compares numbers across kinds, so these expectations hold for whatever
  // integer types the driver put in each item.
  EXPECT_EQ(list, (std::vector<TwainValue>{TwainValue::Int16(100), TwainValue::UInt32(200)}));
  ASSERT_EQ(twain_->GetCapList(source_, ICAP_PIXELTYPE, MSG_GET, list), 0);
  EXPECT_EQ(list, (std::vector<TwainValue>{TwainValue::UInt8(1)}));
  // Text without NUL: read up to the end of its field, never beyond.
  TwainValue author;
  ASSERT_EQ(twain_->GetCapOneValue(source_, CAP_AUTHOR, MSG_GET, author), 0);
  // The text has no NUL, so reading stops at the end of its field: 130 characters, the 9 of the
  // name followed by 121 X from the rest of the field.
  EXPECT_EQ(author.TextValue(), "Jan Novak" + std::string(130 - 9, 'X'));
  std::bitset<256> set;
  // A FIX32 enum cannot fill a set of integers, so the item type check fails.
  EXPECT_EQ(twain_->GetCapSet(source_, ICAP_UNITS, MSG_GET, set), Custom(CE_UNEXPECTED_TYPE));
}

TEST_F(TTwain2Test, SetsOfNonIntegersAreRefused) {
  Open("source S\ncap ICAP_XRESOLUTION enum 100,200\n");
  // An item type check comes first: ICAP_XRESOLUTION is FIX32, so its values are reals.
  std::bitset<256> set;
  // The enum items are FIX32, so GetCapSet refuses them, and the custom error is the last line of
  // the trace.
  EXPECT_EQ(twain_->GetCapSet(source_, ICAP_XRESOLUTION, MSG_GET, set),
            Custom(CE_NOT_ORDINAL_VALUE));
  EXPECT_EQ(Trace().back(), "Custom error returned: NOT_ORDINAL_VALUE");
}

// Each case is refused before anything is sent, so it writes only its custom error line and leaves
// no capability call in the record.
TEST_F(TTwain2Test, SetCapOneValueRefusesWhatCannotBeSent) {
  Open("source S\ncap CAP_TIMEDATE one \"x\"\ncap ICAP_XRESOLUTION one 0\n");
  struct Case {
    TW_UINT16 cap;
    TwainValue value;
    std::int32_t result;
    const char* line;
  };
  // 0x8001 is not a capability TTwain2 knows; 33 characters is one too many for CAP_TIMEDATE; text
  // cannot go into the FIX32 ICAP_XRESOLUTION; and 40000 does not fit FIX32's TW_INT16 whole part.
  const Case cases[] = {
      {0x8001, TwainValue::UInt16(1), Custom(CE_UNIMPLEMENTED),
       "Custom error returned: UNIMPLEMENTED"},
      {CAP_TIMEDATE, TwainValue::Text(std::string(33, 'a')), Custom(CE_STRING_TOO_LONG),
       "Custom error returned: STRING_TOO_LONG"},
      {ICAP_XRESOLUTION, TwainValue::Text("200"), Custom(CE_UNEXPECTED_TYPE),
       "Custom error returned: UNEXPECTED_TYPE"},
      {ICAP_XRESOLUTION, TwainValue::Real(40000), Custom(CE_UNEXPECTED_TYPE),
       "Custom error returned: UNEXPECTED_TYPE"},
  };
  for (const Case& c : cases) {
    // Marking per case keeps each case's trace and record on their own.
    Mark();
    EXPECT_EQ(twain_->SetCapOneValue(source_, c.cap, c.value), c.result);
    EXPECT_EQ(Trace(), std::vector<std::string>{c.line});
    EXPECT_TRUE(CapabilityCalls().empty()) << "nothing is sent";
  }
  Mark();
  // 32 characters is the longest text accepted for CAP_TIMEDATE.
  EXPECT_EQ(twain_->SetCapOneValue(source_, CAP_TIMEDATE, TwainValue::Text(std::string(32, 'a'))),
            0);
  // The file name is limited like a 255-character string, so 256 characters fail and 255 are sent.
  EXPECT_EQ(twain_->SetupFileTransfer(source_, std::string(256, 'f'), TWFF_BMP),
            Custom(CE_STRING_TOO_LONG));
  EXPECT_EQ(twain_->SetupFileTransfer(source_, std::string(255, 'f'), TWFF_BMP), 0);
  // A null source fails with -TWCC_NODS before anything goes to the driver.
  EXPECT_EQ(twain_->SourceCall(nullptr, DG_CONTROL, DAT_CAPABILITY, MSG_GET, nullptr), -TWCC_NODS);
}

// Each real is sent as FIX32 and traced as what FIX32 carries; reading the value back must give
// exactly whole + frac / 65536.
TEST_F(TTwain2Test, Fix32ValuesAreRoundedAsTheStandardDefinesThem) {
  Open("source S\ncap ICAP_XRESOLUTION one 0\n");
  struct Case {
    double sent;
    TW_INT16 whole;
    TW_UINT16 frac;
    const char* shown;
  };
  // For 8.27, 0.27 * 65536 = 17694.72 rounds to 17695, which shows as 8 + 17695/65536 =
  // 8.270004272. -1.5 is whole -2 plus 32768/65536. 0.9999999 * 65536 rounds up to 65536, which
  // carries into whole 1 with frac 0.
  const Case cases[] = {{200, 200, 0, "200"},
                        {150.5, 150, 32768, "150.5"},
                        {8.27, 8, 17695, "8.270004272"},
                        {11.69, 11, 45220, "11.69000244"},
                        {-1.5, -2, 32768, "-1.5"},
                        {199.99, 199, 64881, "199.9900055"},
                        {0.9999999, 1, 0, "1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent);
    Mark();
    ASSERT_EQ(twain_->SetCapOneValue(source_, ICAP_XRESOLUTION, TwainValue::Real(c.sent)), 0);
    EXPECT_EQ(Trace(),
              std::vector<std::string>{std::string("#[0]>src 1/CAPABILITY/SET XRESOLUTION ") +
                                       c.shown + " => SUCCESS"});
    TwainValue back;
    ASSERT_EQ(twain_->GetCapOneValue(source_, ICAP_XRESOLUTION, MSG_GETCURRENT, back), 0);
    EXPECT_EQ(back, TwainValue::Real(c.whole + c.frac / 65536.0));
  }
  // Converting a TW_FIX32 item directly gives the same value as the read-back, 8 + 17695/65536.
  TW_FIX32 fix{8, 17695};
  EXPECT_EQ(twain_->ItemToValue(TWTY_FIX32, BlockView(&fix, sizeof(fix))),
            TwainValue::Real(8.270004272460938));
}

// SetCapVerified reads the current value and stops if it already matches. Otherwise it sets the
// value and reads it back, and the result depends on the read-back as well as on the set.
TEST_F(TTwain2Test, SetCapVerified) {
  struct Case {
    const char* what;
    const char* cap_line;
    TwainValue value;
    std::int32_t result;
    std::vector<std::string> calls;  // MSG of each capability call, in order
  };
  const std::string get = "0x0002";  // MSG_GETCURRENT
  const std::string set = "0x0006";  // MSG_SET
  // A refused set that reads back the wanted value still gives 0. FIX32 turns 199.99 into
  // 199.9900055, which is not equal to it, so the check fails. A read that cannot be made gives
  // CANNOT_CHECK; the failed first read does not stop the set.
  const Case cases[] = {
      {"already so", "cap ICAP_UNITS enum 0,1 current=0", TwainValue::UInt16(0), 0, {get}},
      {"taken", "cap ICAP_UNITS enum 0,1 current=1", TwainValue::UInt16(0), 0, {get, set, get}},
      {"refused, reads back different",
       "cap ICAP_UNITS enum 0,1 current=1 set=refuse:BADVALUE",
       TwainValue::UInt16(0),
       -10,
       {get, set, get}},
      {"refused, reads back equal",
       "cap ICAP_UNITS enum 0,1 current=1 set=applyfail:BADVALUE",
       TwainValue::UInt16(0),
       0,
       {get, set, get}},
      {"FIX32 cannot carry 199.99",
       "cap ICAP_XRESOLUTION range 75..600 current=200",
       TwainValue::Real(199.99),
       Custom(CE_CHECK_FAILED),
       {get, set, get}},
      {"reads back another value",
       "cap ICAP_UNITS enum 0,1 current=1 set=readback:1",
       TwainValue::UInt16(0),
       Custom(CE_CHECK_FAILED),
       {get, set, get}},
      {"ignored",
       "cap ICAP_UNITS enum 0,1 current=1 set=ignore",
       TwainValue::UInt16(0),
       Custom(CE_CHECK_FAILED),
       {get, set, get}},
      {"cannot be read back",
       "cap ICAP_UNITS enum 0,1 current=1 get=refuse:BUMMER",
       TwainValue::UInt16(0),
       Custom(CE_CANNOT_CHECK),
       {get, set, get}},
      {"reads back in another container",
       "cap ICAP_UNITS one 1 bad=contype:4",
       TwainValue::UInt16(0),
       Custom(CE_CHECK_FAILED),
       {get, set, get}},
      {"boolean",
       "cap CAP_FEEDERENABLED enum FALSE,TRUE",
       TwainValue::Bool(true),
       0,
       {get, set, get}},
      {"boolean refused",
       "cap CAP_FEEDERENABLED enum TRUE",
       TwainValue::Bool(false),
       -10,
       {get, set, get}},
      {"unsupported", "cap ICAP_UNITS enum 0", TwainValue::Bool(false), -13, {get, set, get}},
      {"signed -2",
       "cap ICAP_AUTODISCARDBLANKPAGES enum -2,-1 current=-1",
       TwainValue::Int32(TWBP_DISABLE),
       0,
       {get, set, get}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open(std::string("source S\n") + c.cap_line + "\n");
    // The capability is taken from the script line; "unsupported" uses CAP_DUPLEX, which that
    // script does not offer.
    const TW_UINT16 cap =
        std::string(c.cap_line).find("XRESOLUTION") != std::string::npos ? ICAP_XRESOLUTION
        : std::string(c.cap_line).find("FEEDER") != std::string::npos    ? CAP_FEEDERENABLED
        : std::string(c.cap_line).find("AUTODISCARD") != std::string::npos
            ? ICAP_AUTODISCARDBLANKPAGES
        : std::string(c.what) == "unsupported" ? CAP_DUPLEX
                                               : ICAP_UNITS;
    EXPECT_EQ(twain_->SetCapVerified(source_, cap, c.value), c.result);
    std::vector<std::string> calls;
    // The six characters at offset 14 of a record line are compared as the MSG, with the get and
    // set strings above.
    for (const std::string& line : CapabilityCalls()) calls.push_back(line.substr(14, 6));
    EXPECT_EQ(calls, c.calls);
    // Results between these two custom codes are custom errors, so the trace must end with a
    // custom error line.
    if (c.result <= Custom(CE_UNIMPLEMENTED) && c.result >= Custom(CE_UNIT_INCONSISTENCY)) {
      EXPECT_EQ(Trace().back().rfind("Custom error returned: ", 0), 0u);
    }
    // Freeing TTwain2 here means the next Open starts from nothing.
    twain_.reset();
  }
}

// The identity comes without a NUL, so the product name in the trace must stop at its field:
// "Nameless" and 26 asterisks, 34 characters.
TEST_F(TTwain2Test, GarbageIdentitiesAreTracedWithinTheirFields) {
  scanner_.SetScript("source Nameless\nhostile identity-nonul\n");
  twain_ = std::make_unique<TTwain2>(&toolkit_);
  twain_->set_library_path(kVirtualScannerPath);
  twain_->set_trace_file(log_.get());
  ASSERT_TRUE(twain_->SetSourceManagerLoaded(true));
  ASSERT_EQ(twain_->SourceCount(), 1);
  const auto trace = Trace();
  // No Mark was made here, so the trace holds every call from opening the source manager on.
  ASSERT_EQ(trace.size(), 3u);  // OPENDSM, GETFIRST, GETNEXT
  // trace[1] is the GETFIRST line, which carries the identity.
  EXPECT_NE(trace[1].find("ProductName:\"Nameless" + std::string(26, '*') + "\"}"),
            std::string::npos)
      << trace[1];
}

// Indexes in range map to Source; other non-negative indexes and -2 give null; -1 asks the source
// manager for its default.
TEST_F(TTwain2Test, SourceByIndex) {
  Open("source A\nsource B\n");
  EXPECT_EQ(twain_->SourceByIndex(1), twain_->Source(1));
  EXPECT_EQ(twain_->SourceByIndex(2), nullptr);
  EXPECT_EQ(twain_->SourceByIndex(-2), nullptr);
  // The Mark shows that only -1 makes a call.
  Mark();
  EXPECT_EQ(twain_->SourceByIndex(-1), twain_->Source(0));
  const auto trace = Trace();
  ASSERT_EQ(trace.size(), 1u);
  // The default comes from IDENTITY/GETDEFAULT and here resolves to the first source.
  EXPECT_EQ(trace[0].rfind("#[0]>nil 1/IDENTITY/GETDEFAULT => SUCCESS {Id:1, ", 0), 0u);

  // With no source manager loaded, even -1 gives null.
  TTwain2 empty(&toolkit_);
  EXPECT_EQ(empty.SourceByIndex(0), nullptr);
  EXPECT_EQ(empty.SourceByIndex(-1), nullptr);
}

// The transfer mode of the source follows the request even when the driver refuses the set.
TEST_F(TTwain2Test, SetTransferMechanismSwitchesTheSourcesTransferMode) {
  Open("source S\nnative refuse\n");
  EXPECT_EQ(twain_->SetTransferMechanism(source_, TWSX_NATIVE), -10);
  EXPECT_EQ(source_->transfer_mode(), platform::TransferMode::kNative);  // whatever the result
  EXPECT_EQ(twain_->SetTransferMechanism(source_, TWSX_FILE), 0);
  EXPECT_EQ(source_->transfer_mode(), platform::TransferMode::kFile);
  EXPECT_EQ(Trace(), (std::vector<std::string>{
                         "#[0]>src 1/CAPABILITY/SET XFERMECH NATIVE => FAILURE:BADVALUE",
                         "#[0]>src 1/CAPABILITY/SET XFERMECH FILE => SUCCESS"}));
}

#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
// Reads the x87 FPU control word with fnstcw.
std::uint16_t ControlWord() {
  std::uint16_t word = 0;
  __asm__ __volatile__("fnstcw %0" : "=m"(word));
  return word;
}

// The script makes the source manager load with a different control word. The call must reach the
// driver with the word the test expects, and the caller's own word must come back afterwards.
TEST_F(TTwain2Test, CallsRunWithTheFixedControlWordWhichIsRestoredAfterwards) {
  Open("dsm fpu 0x0C7F\nsource S\ncap ICAP_UNITS enum 0\n");
  const std::uint16_t before = ControlWord();
  // If the word were already the script's value, the restore check below could not tell anything
  // apart.
  ASSERT_NE(before, 0x0C7F);
  EXPECT_EQ(twain_->QueryCap(source_, ICAP_UNITS, MSG_GET), 0);
  EXPECT_EQ(scanner_.LastControlWord(), 0x027Fu);
  EXPECT_EQ(ControlWord(), before);
}
#endif

// A full native transfer of two fed pages. Events and trace lines go into one log, so their order
// can be checked together.
TEST_F(TTwain2Test, AWholeSessionWithItsEventsInOrder) {
  scanner_.SetScript(
      "dsm signal callbacks\n"
      "source Feeder\n"
      "cap CAP_FEEDERENABLED enum FALSE,TRUE\n"
      "feeder 2\n"
      "image gray 16x16\n");
  // Passes each toolkit message to HandleTwainMessage, the path by which the source's notices
  // reach TTwain2 on every platform.
  struct Forwarder : platform::ToolkitEvents {
    void Click(platform::ControlId) override {}
    void FocusLeft(platform::ControlId) override {}
    void Message(unsigned message) override { platform::HandleTwainMessage(message); }
    void EscapePressed() override {}
  } forwarder;
#ifdef _WIN32
  // A Windows program passes messages: the source posts to the program's window when the pages
  // are ready, and the window's loop runs that message through the filter.
  testing_twain::ParentWindow window;
  ASSERT_NE(window.get(), nullptr);
  testing_twain::WindowedToolkit toolkit(window.get());
  const std::string parent = std::to_string(reinterpret_cast<std::uintptr_t>(window.get()));
#else
  fakes::FakeToolkit& toolkit = toolkit_;
  const std::string parent = "0";
#endif
  toolkit.SetEvents(&forwarder);
  twain_ = std::make_unique<TTwain2>(&toolkit);
  twain_->set_library_path(kVirtualScannerPath);
  twain_->set_trace_file(log_.get());
  std::vector<std::string> events;
  twain_->OnTwainAcquire = [&](platform::TwainComponent&, int index,
                               std::span<const std::uint8_t> dib, bool&) {
    events.push_back("acquire " + std::to_string(index) + " " + std::to_string(dib.size()));
    // Writing "page" into the log places the event among the trace lines of its transfer.
    log_->Append("page\r\n");
  };
  twain_->OnSourceDisable = [&](platform::TwainComponent& sender, int index) {
    events.push_back("disable " + std::to_string(index));
    log_->Append("disabled\r\n");
    // The source is unloaded from inside the disable event; the CLOSEDS after "disabled" in the
    // trace shows this works.
    static_cast<TTwain2&>(sender).SourceByIndex(index)->UnloadSource();
  };

  ASSERT_TRUE(twain_->SetSourceManagerLoaded(true));
  ASSERT_EQ(twain_->SourceCount(), 1);
  platform::TTwainSource* source = twain_->SourceByIndex(0);
  ASSERT_TRUE(source->LoadSource());
  ASSERT_EQ(twain_->SetTransferMechanism(source, TWSX_NATIVE), 0);
  ASSERT_EQ(twain_->SetCapVerified(source, CAP_FEEDERENABLED, TwainValue::Bool(true)), 0);
  // No pages arrive during EnableSource; they come only when the messages are run below.
  ASSERT_TRUE(source->EnableSource(false, false));
  EXPECT_TRUE(events.empty());
#ifdef _WIN32
  // The source posts one message, and the filter turns it into the PROCESSEVENT line of the trace.
  EXPECT_EQ(window.Pump([](MSG* message) { return platform::TwainMessageFilter(message); }), 1);
#endif
  // Runs the posted messages that carry the transfers, the end of transfer and the disable.
  toolkit.RunPostedMessages();
  EXPECT_EQ(events, (std::vector<std::string>{"acquire 0 1320", "acquire 0 1320", "disable 0"}));
  EXPECT_FALSE(source->loaded());

  std::vector<std::string> trace = Trace();
  // Cuts identities and handles down to their start, so the comparison does not depend on their
  // values.
  for (std::string& line : trace) {
    // The identity and the handle are long; their start is enough here.
    const auto brace = line.find(" {Id:");
    if (brace != std::string::npos) line = line.substr(0, brace) + " {Id:...}";
    const auto handle = line.find(" (");
    if (handle != std::string::npos) line = line.substr(0, handle) + " (handle)";
  }
  const std::vector<std::string> expected{
      "#[0]>nil 1/PARENT/OPENDSM => SUCCESS (handle)",
      "#[0]>nil 1/IDENTITY/GETFIRST => SUCCESS {Id:...}",
      "#[0]>nil 1/IDENTITY/GETNEXT => ENDOFLIST {Id:...}",
      "#[0]>nil 1/IDENTITY/OPENDS => SUCCESS {Id:...}",
#ifndef _WIN32
      // The callback is registered only where the source manager calls back.
      "#[0]>src 1/CALLBACK/REGISTER_CALLBACK => SUCCESS {CallBackProc::MEMREF, RefCon:0, "
      "Message:NULL}",
#endif
      "#[0]>src 1/CAPABILITY/SET XFERMECH NATIVE => SUCCESS",
      "#[0]>src 1/CAPABILITY/GETCURRENT FEEDERENABLED => SUCCESS FALSE",
      "#[0]>src 1/CAPABILITY/SET FEEDERENABLED TRUE => SUCCESS",
      "#[0]>src 1/CAPABILITY/GETCURRENT FEEDERENABLED => SUCCESS TRUE",
      "#[0]>src 1/USERINTERFACE/ENABLEDS => SUCCESS {ShowUI:FALSE, ModalUI:FALSE, hParent:" +
          parent + "}",
#ifdef _WIN32
      "#[0]>src 1/EVENT/PROCESSEVENT => DSEVENT XFERREADY",  // the message the source posted
#endif
      "#[0]>src 2/IMAGENATIVEXFER/GET => XFERDONE (handle)",
      "page",
      "#[0]>src 1/PENDINGXFERS/ENDXFER => SUCCESS {Count:1, EOJ:0}",
      "#[0]>src 2/IMAGENATIVEXFER/GET => XFERDONE (handle)",
      "page",
      "#[0]>src 1/PENDINGXFERS/ENDXFER => SUCCESS {Count:0, EOJ:0}",
      "#[0]>src 1/USERINTERFACE/DISABLEDS => SUCCESS {ShowUI:FALSE, ModalUI:FALSE, hParent:" +
          parent + "}",
      "disabled",
      "#[0]>nil 1/IDENTITY/CLOSEDS => SUCCESS {Id:...}",
  };
  EXPECT_EQ(trace, expected);
  twain_.reset();  // before the toolkit it uses
}

// Numbers compare by value across kinds, but UInt32 0xFFFFFFFF is not Int32 -1. A Bool equals only
// a Bool, text equals only text, and frames and empty values never compare equal, not even to
// themselves.
TEST(TwainValue, EqualityFollowsNumbersTruthAndText) {
  TW_FRAME frame{};
  struct Case {
    TwainValue a;
    TwainValue b;
    bool equal;
  };
  const Case cases[] = {
      {TwainValue::Int8(1), TwainValue::UInt16(1), true},
      {TwainValue::Real(200.0), TwainValue::Int32(200), true},
      {TwainValue::Real(199.99), TwainValue::Real(199.99000549316406), false},
      {TwainValue::UInt32(0xFFFFFFFF), TwainValue::Int32(-1), false},
      {TwainValue::Bool(true), TwainValue::Bool(true), true},
      {TwainValue::Bool(false), TwainValue::Bool(true), false},
      {TwainValue::Bool(true), TwainValue::Int16(-1), false},
      {TwainValue::Bool(false), TwainValue::UInt16(0), false},
      {TwainValue::Text("A4"), TwainValue::Text("A4"), true},
      {TwainValue::Text("1"), TwainValue::Int8(1), false},
      {TwainValue::Frame(frame), TwainValue::Frame(frame), false},
      {TwainValue(), TwainValue(), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal)
        << static_cast<int>(c.a.kind()) << " " << static_cast<int>(c.b.kind());
    EXPECT_EQ(c.b == c.a, c.equal);
  }
  EXPECT_TRUE(TwainValue::Bool(true).IsOrdinal());
  // The ordinal of true is -1.
  EXPECT_EQ(TwainValue::Bool(true).Ordinal(), -1);
  EXPECT_FALSE(TwainValue::Real(1).IsOrdinal());
  EXPECT_FALSE(TwainValue::Text("1").IsOrdinal());
}

// CopyToTwStr copies at most the limit of the given string type and then a NUL, and returns
// whether the whole text fitted. For a non-string type it copies no text.
TEST(CopyToTwStr, CopiesAtMostTheFieldsLimitAndANul) {
  struct Case {
    TW_UINT16 type;
    std::size_t length;
    bool fits;
    std::size_t copied;
  };
  const Case cases[] = {{TWTY_STR32, 32, true, 32},    {TWTY_STR32, 33, false, 32},
                        {TWTY_STR64, 64, true, 64},    {TWTY_STR128, 129, false, 128},
                        {TWTY_STR255, 255, true, 255}, {TWTY_STR255, 300, false, 255},
                        {TWTY_UINT16, 1, false, 0},    {TWTY_UINT16, 0, true, 0}};
  for (const Case& c : cases) {
    // 257 bytes hold the longest case, 255 characters and a NUL, with one spare byte; the '#' fill
    // shows which bytes were written.
    char field[257];
    std::memset(field, '#', sizeof(field));
    EXPECT_EQ(CopyToTwStr(std::string(c.length, 'a'), field, c.type), c.fits);
    const std::size_t copied = strnlen(field, sizeof(field));
    EXPECT_EQ(copied, c.copied);
    EXPECT_EQ(field[copied + 1], '#');  // nothing written after the NUL
  }
}

// Reads the bytes in host order, so the signed and unsigned cases hold on a little-endian host.
// TTwain2 needs no toolkit for these conversions.
TEST(ItemToValue, ReadsEachItemTypeAndFlagsTheOthers) {
  TTwain2 twain(nullptr);
  const std::uint8_t bytes[] = {0xFE, 0xFF, 0xFF, 0xFF, 'A', 'B', 0, 'C'};
  const BlockView item(bytes, sizeof(bytes));
  EXPECT_EQ(twain.ItemToValue(TWTY_INT8, item), TwainValue::Int8(-2));
  EXPECT_EQ(twain.ItemToValue(TWTY_INT16, item), TwainValue::Int16(-2));
  EXPECT_EQ(twain.ItemToValue(TWTY_INT32, item), TwainValue::Int32(-2));
  EXPECT_EQ(twain.ItemToValue(TWTY_UINT16, item), TwainValue::UInt16(0xFFFE));
  EXPECT_EQ(twain.ItemToValue(TWTY_UINT32, item), TwainValue::UInt32(0xFFFFFFFE));
  // Any non-zero bytes read as true.
  EXPECT_EQ(twain.ItemToValue(TWTY_BOOL, item), TwainValue::Bool(true));
  // Text stops at its NUL, or at the end of the view when no NUL comes first.
  EXPECT_EQ(twain.ItemToValue(TWTY_STR32, item.From(4)).TextValue(), "AB");
  EXPECT_EQ(twain.ItemToValue(TWTY_STR32, item.From(7)).TextValue(), "C");  // ends with the view
  // Unsupported types, STR1024 and the unknown 99, give an empty value.
  EXPECT_TRUE(twain.ItemToValue(TWTY_STR1024, item).empty());
  EXPECT_TRUE(twain.ItemToValue(99, item).empty());
  // The number of items read is limited by the view: 3 are asked for but only 2 bytes are there; a
  // huge count of an unknown type gives nothing.
  EXPECT_EQ(twain.ItemsToValues(TWTY_UINT8, 3, item.Slice(0, 2)).size(), 2u);
  EXPECT_TRUE(twain.ItemsToValues(99, 1000000000, item).empty());
}

}  // namespace
}  // namespace scan
