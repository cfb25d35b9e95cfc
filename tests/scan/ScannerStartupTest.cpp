// The TWAIN half of window creation against virtual scanner scripts: the source chosen, the
// notices, the state of the controls, and what the run log (with the trace) records.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/Cp1250.h"
#include "tests/scan/ScanFixture.h"

namespace scan_test {
namespace {

using namespace text::literals;
using platform::ControlId;

// One row of the parameterised startup test. A field a case leaves out keeps its default, so a
// case that sets nothing beyond its script expects no list answers, no notices and no scanner. The
// flag, colour and resolution fields are checked only when available is true.
struct StartupCase {
  const char* name = "";
  std::string script{};
  // An answer of std::nullopt is queued like any other; SelectionCancelled uses it and then
  // expects the send-only notice.
  std::vector<std::optional<int>> list_answers{};  // answers to the select-source list
  // Compared whole and in order against the texts of the message boxes shown. Each entry also
  // queues one expected message box before the window is created.
  std::vector<std::string> notices{};
  // Chooses which half of the test body runs: false checks the send-only state and returns early,
  // true checks the scanner flags and the controls.
  bool available = false;
  // With a scanner: the capability flags and what the boxes offer.
  ui::ScannerFlags flags{};
  std::vector<std::string> colour_items{};
  std::vector<std::string> resolution_items{};
  // Compared only when resolution_list_visible is true. The edit box is expected to hold "200" in
  // every available case, whatever this field says.
  std::string resolution_text{};
  bool resolution_list_visible = false;
  // Lines the run log must start (traces without their time stamp, "#" kept) and must not hold.
  std::vector<std::string> log_lines{};
  std::vector<std::string> absent_lines{};
  // When a send-only case names a different path, the test also requires that no trace line was
  // written at all.
  std::string library = testing_twain::kVirtualScannerPath;
};

// Built through the _cp literal so that it holds the same code-page bytes the toolkit stores. The
// selected colour text is compared against kGrey in every available case.
const std::string kGrey = std::string("Stupně šedi"_cp);
const std::string kColour = std::string("Barevně"_cp);
// The test compares only the flatbed, feeder and duplex members of these flags. Availability is
// compared separately through StartupCase::available.
constexpr ui::ScannerFlags kAll{true, true, true, true};

// Builds the table of cases. Notices that end startup in send-only mode are a heading followed by
// send_only_tail. Refusals over units instead end with the full kSendOnlyNoInches sentence, and
// the test body picks out unit refusals by that ending.
std::vector<StartupCase> StartupCases() {
  // Starts with its own comma, so the heading it is appended to must carry no closing punctuation.
  const std::string send_only_tail = std::string(", lze jen odesílat již existující soubory."_cp);
  const std::string kSendOnlyNoInches =
      std::string("Skener proto nelze použít, lze jen odesílat již existující soubory."_cp);
  // The two-source cases put a failing source in front of kFullScanner with its leading "dsm
  // signal callbacks\n" cut off, so that header appears once. The substr relies on kFullScanner
  // starting with exactly that line.
  return {
      {.name = "NoLibrary",
       .script = kFullScanner,
       .notices = {std::string("Knihovna Twain není nainstalována nebo nelze použít"_cp) +
                   send_only_tail},
       .available = false,
       .library = "/nonexistent/libtwaindsm.so"},
      {.name = "NoSourceManager",
       .script = std::string("dsm opendsm fail BUMMER\n") + kFullScanner,
       .notices = {std::string("Nepodařilo se spustit Twain Source Manager"_cp) + send_only_tail},
       .available = false,
       .log_lines = {"#>nil 1/PARENT/OPENDSM => FAILURE:BUMMER (0)"}},
      {.name = "NoSources",
       .script = "dsm signal callbacks\n",
       .notices = {std::string("Nenalezen žádný ovladač skeneru (je skener připojený a "
                               "zapnutý?)"_cp) +
                   send_only_tail},
       .available = false},
      {.name = "SourceDoesNotOpen",
       .script = Scanner("source", "source Virtual\nopen fail BUMMER"),
       .notices = {std::string("Nepodařilo se použít ovladače skeneru"_cp) + send_only_tail},
       .available = false},
      {.name = "OneSourceRefusingNativeTransfer",
       .script = Scanner("native", "native refuse"),
       .notices = {std::string("Ovladače skeneru nepodporují ,,TWSX_NATIVE``"_cp) + send_only_tail},
       .available = false,
       .log_lines = {"#>src 1/CAPABILITY/SET XFERMECH NATIVE => FAILURE:BADVALUE",
                     "#>nil 1/IDENTITY/CLOSEDS => SUCCESS"}},
      {.name = "TwoSourcesTheFirstDoesNotOpen",
       .script = "dsm signal callbacks\nsource Broken\nopen fail OPERATIONERROR\n" +
                 std::string(kFullScanner).substr(std::string("dsm signal callbacks\n").size()),
       .list_answers = {0, 1},
       .notices = {std::string("Požadovaný ovladač nelze spustit, vyberte prosím jiný."_cp)},
       .available = true,
       .flags = kAll,
       .colour_items = {kGrey, kColour},
       .resolution_items = {"100", "200", "300"},
       .resolution_text = "200",
       .resolution_list_visible = true,
       .log_lines = {"#>nil 1/IDENTITY/OPENDS => FAILURE:OPERATIONERROR", "ProductName: Virtual"}},
      {.name = "TwoSourcesTheFirstRefusesNativeTransfer",
       .script = "dsm signal callbacks\nsource Picky\nnative refuse\n" +
                 std::string(kFullScanner).substr(std::string("dsm signal callbacks\n").size()),
       .list_answers = {0, 1},
       .notices = {std::string(
           "Ovladače skeneru nepodporují ,,TWSX_NATIVE``, vyberte prosím jiný."_cp)},
       .available = true,
       .flags = kAll,
       .colour_items = {kGrey, kColour},
       .resolution_items = {"100", "200", "300"},
       .resolution_text = "200",
       .resolution_list_visible = true,
       .log_lines = {"ProductName: Virtual"}},
      // A source whose unit cannot be inches is not used: the notice says why, the run goes on.
      {.name = "OneSourceMeasuringOnlyInPixels",
       .script = Scanner("cap ICAP_UNITS", "cap ICAP_UNITS one 5 set=ignore"),
       .notices = {std::string("Ovladač skeneru neumí měřit v palcích.\r\nOvladač „Virtual“ nabízí "
                               "jen tyto jednotky: pixely.\r\n"_cp) +
                   kSendOnlyNoInches},
       .available = false,
       // The refused source is described for support staff.
       .log_lines = {"#>src 1/CAPABILITY/GET UNITS => SUCCESS PIXELS",
                     "#>nil 1/IDENTITY/CLOSEDS => SUCCESS",
                     std::string("Informace o zdroji dat (ovladači skeneru):"_cp),
                     "ProductName: Virtual"},
       .absent_lines = {"#>src 1/CAPABILITY/SET UNITS INCHES => SUCCESS"}},
      {.name = "OneSourceTakingInchesWithoutChange",
       .script = Scanner("cap ICAP_UNITS", "cap ICAP_UNITS enum 0,5 current=5 set=ignore"),
       .notices = {std::string("Nelze nastavit palce jako jednotku.\r\nOvladač „Virtual“ palce "
                               "jako jednotku přijal, ale jednotka se nezměnila.\r\n"_cp) +
                   kSendOnlyNoInches},
       .available = false,
       .log_lines = {"#>src 1/CAPABILITY/SET UNITS INCHES => SUCCESS",
                     "Custom error returned: CHECK_FAILED", "#>nil 1/IDENTITY/CLOSEDS => SUCCESS"}},
      {.name = "OneSourceRefusingInches",
       .script = Scanner("cap ICAP_UNITS", "cap ICAP_UNITS enum 0,1 current=1 set=refuse:BADVALUE"),
       .notices = {std::string("Nelze nastavit palce jako jednotku.\r\nOvladač „Virtual“ palce "
                               "jako jednotku odmítl (BADVALUE).\r\n"_cp) +
                   kSendOnlyNoInches},
       .available = false},
      {.name = "OneSourceWithoutAnyUnit",
       .script = Scanner("cap ICAP_UNITS", "cap ICAP_UNITS array 5 bad=count:0"),
       .notices = {std::string("Ovladač skeneru neumí měřit v palcích.\r\nOvladač „Virtual“ "
                               "nenabízí žádnou jednotku.\r\n"_cp) +
                   kSendOnlyNoInches},
       .available = false},
      {.name = "TwoSourcesTheFirstMeasuresOnlyInPixels",
       .script = "dsm signal callbacks\nsource Camera\ncap ICAP_UNITS one 5 set=ignore\n" +
                 std::string(kFullScanner).substr(std::string("dsm signal callbacks\n").size()),
       .list_answers = {0, 1},
       .notices = {std::string("Ovladač skeneru neumí měřit v palcích.\r\nOvladač „Camera“ nabízí "
                               "jen tyto jednotky: pixely.\r\nTento ovladač proto nelze použít, "
                               "vyberte prosím jiný."_cp)},
       .available = true,
       .flags = kAll,
       .colour_items = {kGrey, kColour},
       .resolution_items = {"100", "200", "300"},
       .resolution_text = "200",
       .resolution_list_visible = true,
       .log_lines = {"#>src 1/CAPABILITY/GET UNITS => SUCCESS PIXELS", "ProductName: Camera",
                     "ProductName: Virtual", "#>src 1/CAPABILITY/SET UNITS INCHES => SUCCESS"}},
      {.name = "SelectionCancelled",
       .script = "dsm signal callbacks\nsource One\nsource Two\n",
       .list_answers = {std::nullopt},
       .notices = {std::string("Nebyl vybrán žádný ovladač skeneru"_cp) + send_only_tail},
       .available = false},
      {.name = "TheWholeDescription",
       .script = kFullScanner,
       .available = true,
       .flags = kAll,
       .colour_items = {kGrey, kColour},
       .resolution_items = {"100", "200", "300"},
       .resolution_text = "200",
       .resolution_list_visible = true,
       .log_lines = {std::string("Informace o zdroji dat (ovladači skeneru):"_cp),
                     "Manufacturer: Prelavka test", "ProductFamily: Test family",
                     "ProductName: Virtual", "Version: 2.7", "Language: 2 (Country: 1)",
                     "Protocol: 1.9", "SupportedGroups: 3", "VersionInfo: driver 2.7",
                     "#>src 1/CAPABILITY/SET UNITS INCHES => SUCCESS",
                     "#>src 1/CAPABILITY/GETCURRENT DUPLEX => SUCCESS 1PASSDUPLEX",
                     "#>src 2/IMAGELAYOUT/SET => SUCCESS {Frame:[0,0,8.270004272,11.69000244], "
                     "DocumentNumber:1, PageNumber:1, FrameNumber:1}",
                     "#>src 1/CAPABILITY/GET AUTOBRIGHT => FAILURE:CAPUNSUPPORTED",
                     "#>nil 1/IDENTITY/CLOSEDS => SUCCESS"},
       .absent_lines = {std::string("Nemělo by nastat!"_cp)}},
      {.name = "PixelTypesBlackAndWhiteAndGrey",
       .script = Scanner("cap ICAP_PIXELTYPE", "cap ICAP_PIXELTYPE enum 0,1 current=0"),
       .available = true,
       .flags = kAll,
       .colour_items = {kGrey},
       .resolution_items = {"100", "200", "300"},
       .resolution_text = "200",
       .resolution_list_visible = true,
       .log_lines = {"#>src 1/CAPABILITY/SET PIXELTYPE GRAY => SUCCESS"},
       .absent_lines = {"#>src 1/CAPABILITY/SET PIXELTYPE BW => SUCCESS"}},
      {.name = "PixelTypesColourOnly",
       .script = Scanner("cap ICAP_PIXELTYPE", "cap ICAP_PIXELTYPE enum 2 current=2"),
       .available = true,
       .flags = kAll,
       .colour_items = {kColour},
       .resolution_items = {"100", "200", "300"},
       .resolution_text = "200",
       .resolution_list_visible = true},
      {.name = "PixelTypesUnreadable",
       .script = Scanner("cap ICAP_PIXELTYPE", ""),
       .available = true,
       .flags = kAll,
       .colour_items = {kGrey, kColour},
       .resolution_items = {"100", "200", "300"},
       .resolution_text = "200",
       .resolution_list_visible = true,
       .log_lines = {std::string("Nemělo by nastat!"_cp)}},
      {.name = "ResolutionAsARange",
       .script = Scanner("cap ICAP_XRESOLUTION", "cap ICAP_XRESOLUTION range 75..600 current=200"),
       .available = true,
       .flags = kAll,
       .colour_items = {kGrey, kColour},
       .resolution_list_visible = false,
       .log_lines = {"Custom error returned: BAD_CONTAINER"},
       .absent_lines = {"#>src 1/CAPABILITY/GET YRESOLUTION => SUCCESS"}},
      {.name = "ResolutionListsWith200",
       .script = Scanner("cap ICAP_XRESOLUTION", "cap ICAP_XRESOLUTION enum 100,200,300,600"),
       .available = true,
       .flags = kAll,
       .colour_items = {kGrey, kColour},
       .resolution_items = {"100", "200", "300"},
       .resolution_text = "200",
       .resolution_list_visible = true},
      {.name = "ResolutionListsWithout200",
       .script = Scanner("cap ICAP_XRESOLUTION", "cap ICAP_XRESOLUTION enum 150.5,300") +
                 "cap ICAP_YRESOLUTION enum 150.5,300,300\n",
       .available = true,
       .flags = kAll,
       .colour_items = {kGrey, kColour},
       .resolution_items = {"150.5", "300", "300"},
       .resolution_text = "",
       .resolution_list_visible = true},
      {.name = "NoUserInterfaceControl",
       .script = Scanner("cap CAP_UICONTROLLABLE", "cap CAP_UICONTROLLABLE one FALSE"),
       .available = true,
       .flags = kAll,
       .colour_items = {kGrey, kColour},
       .resolution_items = {"100", "200", "300"},
       .resolution_text = "200",
       .resolution_list_visible = true,
       .log_lines = {std::string("Nemělo by nastat! (TWAIN < 1.9?)"_cp)}},
      {.name = "FlatbedOnly",
       .script = Scanner("cap CAP_FEEDERENABLED", ""),
       .available = true,
       .flags = {true, true, false, true},
       .colour_items = {kGrey, kColour},
       .resolution_items = {"100", "200", "300"},
       .resolution_text = "200",
       .resolution_list_visible = true,
       .log_lines = {"#>src 1/CAPABILITY/SET FEEDERENABLED TRUE => FAILURE:CAPUNSUPPORTED"},
       .absent_lines = {"#>src 1/CAPABILITY/GET FEEDERLOADED => FAILURE:CAPUNSUPPORTED",
                        "#>src 1/CAPABILITY/GETCURRENT DUPLEX => SUCCESS 1PASSDUPLEX"}},
      {.name = "FeederOnly",
       .script = Scanner("cap CAP_FEEDERENABLED", "cap CAP_FEEDERENABLED enum TRUE"),
       .available = true,
       .flags = {true, false, true, true},
       .colour_items = {kGrey, kColour},
       .resolution_items = {"100", "200", "300"},
       .resolution_text = "200",
       .resolution_list_visible = true,
       .absent_lines = {std::string("Nemělo by nastat!"_cp)}},
      {.name = "FeederThatCannotBeSwitchedOn",
       .script = Scanner("cap CAP_FEEDERENABLED", "cap CAP_FEEDERENABLED enum FALSE"),
       .available = true,
       .flags = {true, true, false, true},
       .colour_items = {kGrey, kColour},
       .resolution_items = {"100", "200", "300"},
       .resolution_text = "200",
       .resolution_list_visible = true},
      {.name = "FeederAnsweringOddly",
       .script = Scanner("cap CAP_FEEDERENABLED",
                         "cap CAP_FEEDERENABLED enum FALSE,TRUE set=refuse:DENIED"),
       .available = true,
       .flags = {true, true, true, true},
       .colour_items = {kGrey, kColour},
       .resolution_items = {"100", "200", "300"},
       .resolution_text = "200",
       .resolution_list_visible = true,
       .log_lines = {std::string("Nemělo by nastat!"_cp),
                     std::string("Neuspělo nastavení CAP_FEEDERENABLED na TRUE, další testy "
                                 "nemusejí nic vypovídat."_cp)}},
      {.name = "DuplexOff",
       .script = Scanner("cap CAP_DUPLEX ", "cap CAP_DUPLEX one 0"),
       .available = true,
       .flags = {true, true, true, false},
       .colour_items = {kGrey, kColour},
       .resolution_items = {"100", "200", "300"},
       .resolution_text = "200",
       .resolution_list_visible = true},
      {.name = "DuplexUnknown",
       .script = Scanner("cap CAP_DUPLEX ", ""),
       .available = true,
       .flags = {true, true, true, false},
       .colour_items = {kGrey, kColour},
       .resolution_items = {"100", "200", "300"},
       .resolution_text = "200",
       .resolution_list_visible = true},
  };
}

// Adds nothing of its own: it joins the fixture to the case table so that GetParam yields one
// StartupCase per instance.
class StartupTest : public ScanFixture, public ::testing::WithParamInterface<StartupCase> {};

// Queues the user's answers, creates the window, then checks the notices, the log and the control
// state for the case's outcome.
TEST_P(StartupTest, GivesItsNoticesControlsAndLogLines) {
  const StartupCase& c = GetParam();
  // Each choice from the list is followed by its notice, when there is one.
  for (std::size_t i = 0; i < std::max(c.list_answers.size(), c.notices.size()); ++i) {
    if (i < c.list_answers.size()) toolkit_.AnswerChooseFromList(c.list_answers[i]);
    if (i < c.notices.size()) toolkit_.ExpectMessageBox();
  }
  // Every answer and expected box is queued before this call; the checks after it only read what
  // was recorded.
  Create(c.script, c.library);

  // Exact equality, so an extra, missing or reordered notice fails.
  EXPECT_EQ(toolkit_.MessageTexts(), c.notices);
  EXPECT_EQ(toolkit_.UnansweredScript(), 0u);
  EXPECT_EQ(form_.scanner_flags().available, c.available);
  // The plain run log is kept apart because the description-heading count below looks only at the
  // log, not at the traces.
  const std::vector<std::string> log = LogLines();
  std::vector<std::string> traces;
  // The "#" prefix lets expectations tell trace lines from ordinary log lines in the merged list.
  for (const std::string& line : TraceLines()) traces.push_back("#" + line);
  std::vector<std::string> all = log;
  all.insert(all.end(), traces.begin(), traces.end());
  for (const std::string& line : c.log_lines) {
    const bool found = std::any_of(all.begin(), all.end(), [&](const std::string& logged) {
      // rfind with position 0 is a starts-with test. "ProductName: Virtual" matches a logged line
      // that begins with it, whatever follows.
      return logged.rfind(line, 0) == 0;
    });
    EXPECT_TRUE(found) << "missing: " << line;
  }
  for (const std::string& line : c.absent_lines) {
    // std::count uses whole-string equality, unlike the prefix match used for log_lines.
    EXPECT_EQ(std::count(all.begin(), all.end(), line), 0) << "present: " << line;
  }

  // Send-only cases return at the end of this block, so none of the scanner checks below ever runs
  // for them.
  if (!c.available) {
    // Send-only: mode 2, the scanning modes disabled; a source is described only when it was
    // opened and refused for its units.
    EXPECT_EQ(form_.Mode(), 2);
    EXPECT_FALSE(Enabled(ControlId::kRadioButton1));
    EXPECT_FALSE(Enabled(ControlId::kRadioButton3));
    EXPECT_FALSE(Enabled(ControlId::kButton1));
    EXPECT_FALSE(Enabled(ControlId::kButton2));
    // True only for a single notice ending in the same sentence as kSendOnlyNoInches.
    // OneSourceMeasuringOnlyInPixels gives true and expects one description heading.
    // NoSourceManager ends in send_only_tail after a different heading, gives false and expects
    // none.
    const bool refused_for_units =
        c.notices.size() == 1 && c.notices[0].ends_with(
                                     "Skener proto nelze použít, lze jen odesílat již "
                                     "existující soubory."_cp);
    // Counts exact matches in the log alone, so a heading that appeared only in the traces would
    // not count.
    EXPECT_EQ(std::count(log.begin(), log.end(),
                         std::string("Informace o zdroji dat (ovladači skeneru):"_cp)),
              refused_for_units ? 1 : 0);
    // No source may remain current after a refused or failed start.
    EXPECT_EQ(Session().current_source(), nullptr);
    // NoLibrary points at a path that does not exist; there the source manager is never reached,
    // so not a single trace line may appear.
    if (c.library != testing_twain::kVirtualScannerPath) {
      EXPECT_TRUE(traces.empty());
    }
    return;
  }
  const ui::ScannerFlags& flags = form_.scanner_flags();
  EXPECT_EQ(flags.flatbed, c.flags.flatbed);
  EXPECT_EQ(flags.feeder, c.flags.feeder);
  EXPECT_EQ(flags.duplex, c.flags.duplex);
  // Mode 1 is expected whenever a scanner is available, against mode 2 in the send-only branch
  // above.
  EXPECT_EQ(form_.Mode(), 1);
  EXPECT_EQ(Enabled(ControlId::kButton1), c.flags.flatbed);
  EXPECT_EQ(Enabled(ControlId::kButton2), c.flags.feeder);
  // Without a feeder the duplex box is left as the mode rule set it.
  EXPECT_EQ(Enabled(ControlId::kCheckBox2), c.flags.duplex);
  // The label follows the duplex check box.
  EXPECT_EQ(Enabled(ControlId::kLabel11), c.flags.duplex);
  EXPECT_EQ(toolkit_.Items(ControlId::kComboBox1), c.colour_items);
  // The selected text is kGrey even in PixelTypesColourOnly, whose list holds only kColour.
  EXPECT_EQ(Text(ControlId::kComboBox1), kGrey);
  // Exactly one of the list and the edit box is shown: the list for enumerated resolutions, the
  // edit box otherwise, as in ResolutionAsARange.
  EXPECT_EQ(toolkit_.Visible(ControlId::kComboBox2), c.resolution_list_visible);
  EXPECT_EQ(toolkit_.Visible(ControlId::kEdit1), !c.resolution_list_visible);
  // Checked even when the edit box is hidden behind the list.
  EXPECT_EQ(Text(ControlId::kEdit1), "200");
  if (c.resolution_list_visible) {
    EXPECT_EQ(toolkit_.Items(ControlId::kComboBox2), c.resolution_items);
    // Can be empty. ResolutionListsWithout200 offers 150.5, 300 and 300 with no "200" among them,
    // so nothing is selected and the text is "".
    EXPECT_EQ(Text(ControlId::kComboBox2), c.resolution_text);
  }
  // The source is closed again and the window comes to the front.
  ASSERT_NE(Session().current_source(), nullptr);
  // The source stays as current but must not be loaded, which agrees with the closing trace
  // checked below.
  EXPECT_FALSE(Session().current_source()->loaded());
  // In the two-source cases the first, refused source was a different one, so this proves the
  // second choice was kept.
  EXPECT_STREQ(Session().current_source()->identity().ProductName, "Virtual");
  // The last trace must begin with the source's close; any trace logged after it fails this check.
  EXPECT_EQ(traces.back().rfind("#>nil 1/IDENTITY/CLOSEDS => SUCCESS", 0), 0u);
  // Exactly one call, not merely at least one.
  EXPECT_EQ(toolkit_.foreground_count(), 1);
}

// Each instance is named after its case. Google Test requires these names to be unique and made
// only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Scripts, StartupTest, ::testing::ValuesIn(StartupCases()),
                         [](const ::testing::TestParamInfo<StartupCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

// Reads the identity the application handed to the source manager after a normal start with the
// full scanner script.
TEST_F(ScanFixture, TheApplicationIdentityIsWrittenOnceTheSourceManagerIsOpen) {
  Create(kFullScanner);
  const twain::TW_IDENTITY& info = Session().Twain().Info();
  EXPECT_EQ(info.Version.MajorNum, 1);
  EXPECT_EQ(info.Version.MinorNum, 125);
  EXPECT_EQ(info.Version.Language, 0xFFFF);
  EXPECT_EQ(info.Version.Country, 420);
  EXPECT_STREQ(info.Version.Info, "Prelavka do ZQ TRIMA");
  EXPECT_STREQ(info.Manufacturer, "zq-podpora@trima.example.org");
  EXPECT_STREQ(info.ProductFamily, "ZQ TRIMA");
  EXPECT_STREQ(info.ProductName, "Prelavka do ZQ TRIMA");
  EXPECT_EQ(info.ProtocolMajor, 1);
  EXPECT_EQ(info.ProtocolMinor, 9);
}

// Runs the shell a second time with a longer program heading before creating the window.
TEST_F(ScanFixture, LongIdentityTextsAreCutTo32Characters) {
  // A heading of 40 characters reaches the source manager as its first 32 and a NUL.
  app::Identity identity = shell_.identity();
  identity.program_heading = "Prelavka do ZQ s velmi dlouhym nazvem";
  // A separate log file keeps this run apart from the fixture's own log. ASSERT stops the test if
  // the restart fails, since Create would otherwise use the old identity.
  ASSERT_TRUE(shell_.StartWith(identity, folder_.Sub("log2.txt")));
  Create(kFullScanner);
  // The program heading is expected to end up as ProductName, cut to its first 32 characters.
  EXPECT_EQ(std::string(Session().Twain().Info().ProductName),
            identity.program_heading.substr(0, 32));
}

}  // namespace
}  // namespace scan_test
