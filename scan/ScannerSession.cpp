// The scanner session's start-up: library, source manager, source choice, description and probe.
#include "scan/ScannerSession.h"

#include <algorithm>
#include <bitset>
#include <charconv>
#include <cstring>
#include <vector>

#include "app/Identity.h"
#include "platform/Cp1250.h"
#include "scan/DecimalReader.h"
#include "scan/Niawt.h"

namespace scan {

using namespace text::literals;
using namespace twain;
using platform::ControlId;

namespace {

// The notices of a start-up that ends without a scanner.
constexpr std::string_view kNoLibrary =
    "Knihovna Twain není nainstalována nebo nelze použít, lze jen odesílat již existující soubory."_cp;
// Each notice ends in one of two ways. With a single source the window stays send-only; inside
// Open's selection loop the user is asked to pick another driver.
constexpr std::string_view kNoSourceManager =
    "Nepodařilo se spustit Twain Source Manager, lze jen odesílat již existující soubory."_cp;
constexpr std::string_view kNoSource =
    "Nenalezen žádný ovladač skeneru (je skener připojený a zapnutý?), lze jen odesílat již "
    "existující soubory."_cp;
constexpr std::string_view kSourceDoesNotOpen =
    "Nepodařilo se použít ovladače skeneru, lze jen odesílat již existující soubory."_cp;
constexpr std::string_view kNoNativeTransfer =
    "Ovladače skeneru nepodporují ,,TWSX_NATIVE``, lze jen odesílat již existující soubory."_cp;
constexpr std::string_view kNoneChosen =
    "Nebyl vybrán žádný ovladač skeneru, lze jen odesílat již existující soubory."_cp;
constexpr std::string_view kChooseAnother =
    "Požadovaný ovladač nelze spustit, vyberte prosím jiný."_cp;
constexpr std::string_view kNoNativeTransferChooseAnother =
    "Ovladače skeneru nepodporují ,,TWSX_NATIVE``, vyberte prosím jiný."_cp;
// A source whose unit cannot be inches: the first line, and the end of the notice.
constexpr std::string_view kNoInches = "Ovladač skeneru neumí měřit v palcích."_cp;
constexpr std::string_view kInchesNotSet = "Nelze nastavit palce jako jednotku."_cp;
constexpr std::string_view kCannotUseSendOnly =
    "Skener proto nelze použít, lze jen odesílat již existující soubory."_cp;
constexpr std::string_view kCannotUseChooseAnother =
    "Tento ovladač proto nelze použít, vyberte prosím jiný."_cp;
// Logged, not shown, when a capability query that a working driver should answer fails; the
// start-up goes on with a fallback.
constexpr std::string_view kShouldNotHappen = "Nemělo by nastat!"_cp;
// Shown by Describe when the source cannot be closed after the probe; Describe still brings the
// window forward afterwards.
constexpr std::string_view kUnloadFailed = "Nemělo by nastat: nezdařilo se \"UnloadSource\""_cp;

// The two colour-mode items of ComboBox1. FillColourModes adds both, grey first, when the
// pixel-type list cannot be read.
constexpr std::string_view kGrey = "Stupně šedi"_cp;
constexpr std::string_view kColour = "Barevně"_cp;

// A version text of the identity as the number it spells (0 when it spells none).
TW_UINT16 VersionNumber(std::string_view text) {
  // from_chars leaves number untouched when the text does not start with a digit or the value
  // exceeds 65535, so those cases give 0. It stops at the first non-digit, so "12b" gives 12 and
  // "125" gives 125.
  TW_UINT16 number = 0;
  std::from_chars(text.data(), text.data() + text.size(), number);
  return number;
}

// A TW_STR32 field of an identity up to its first NUL, never past the field.
std::string FieldText(const TW_STR32& field) {
  // memchr is bounded by sizeof(field), the array's full size. A driver that fills the whole field
  // without a terminating NUL yields the whole field, never a read beyond it.
  const auto* end = static_cast<const char*>(std::memchr(field, 0, sizeof(field)));
  return std::string(field, end == nullptr ? sizeof(field) : static_cast<std::size_t>(end - field));
}

// A unit (TWUN_*) in plain words.
std::string UnitWord(std::size_t unit) {
  // Values are TWAIN's TWUN_* codes; SetInches calls this for every bit set in the source's unit
  // set.
  switch (unit) {
    case TWUN_INCHES:
      return std::string("palce"_cp);
    case TWUN_CENTIMETERS:
      return std::string("centimetry"_cp);
    case TWUN_PICAS:
      return std::string("pika"_cp);
    case TWUN_POINTS:
      return std::string("body"_cp);
    case TWUN_TWIPS:
      return std::string("twipy"_cp);
    case TWUN_PIXELS:
      return std::string("pixely"_cp);
    default:
      // A code without a word is shown by number, e.g. unit 9 gives "jednotka č. 9".
      return std::string("jednotka č. "_cp) + std::to_string(unit);
  }
}

// The driver's product name in quotation marks.
std::string DriverName(const platform::TTwainSource& source) {
  // The product name goes through FieldText, so an unterminated name stays within its field.
  return std::string("Ovladač „"_cp) + FieldText(source.identity().ProductName) +
         std::string("“"_cp);
}

}  // namespace

// The result is read in four ranges. 0 is success, -1 to -0x7FFF is a negated condition code,
// -0x8000 and below is a custom error offset by 0x8000, and positive values are return codes.
std::string InchesRefusal(const platform::TTwainSource& source, std::int32_t result) {
  const std::string driver = DriverName(source);
  // Maps a custom error code to the result it arrives as, e.g. custom error 3 arrives as -(0x8000
  // + 3) = -0x8003. This lets the two custom errors with their own sentences be compared directly.
  const auto custom_error = [](std::uint16_t code) { return -(0x8000 + std::int32_t{code}); };
  // The source accepted inches, but the unit read back afterwards was different.
  if (result == custom_error(CE_CHECK_FAILED)) {
    return driver + std::string(" palce jako jednotku přijal, ale jednotka se nezměnila."_cp);
  }
  // The source accepted inches, but the unit could not be read back to confirm it.
  if (result == custom_error(CE_CANNOT_CHECK)) {
    return driver + std::string(" palce jako jednotku přijal, ale jednotku nelze přečíst zpět."_cp);
  }
  // Any other result is named by its family's code. -4 names condition code 4, -0x8002 names
  // custom error 2, and 1 names return code 1. SetInches calls this only for nonzero results.
  const std::string answer = result < 0 && result > -0x8000
                                 ? TwainCodeName(kFamilyConditionCode, -result)
                             : result < 0 ? TwainCodeName(kFamilyCustomError, -result - 0x8000)
                                          : TwainCodeName(kFamilyReturnCode, result);
  return driver + std::string(" palce jako jednotku odmítl ("_cp) + answer + ").";
}

// twain_ gets the toolkit. Each event handler forwards to the form handler of the same name with
// index and data unchanged, capturing this. That is sound because twain_ is a member and cannot
// outlive the session.
ScannerSession::ScannerSession(ui::TForm1& form, app::Shell& shell, platform::Toolkit& toolkit,
                               const std::string& library_path)
    : form_(form), shell_(shell), toolkit_(toolkit), twain_(&toolkit) {
  twain_.set_library_path(library_path);
  twain_.OnTwainAcquire = [this](platform::TwainComponent&, int index,
                                 std::span<const std::uint8_t> dib,
                                 bool& cancel) { form_.TwainTwainAcquire(index, dib, cancel); };
  twain_.OnSourceDisable = [this](platform::TwainComponent&, int index) {
    form_.TwainSourceDisable(index);
  };
  twain_.OnSourceSetupFileXfer = [this](platform::TwainComponent&, int index) {
    form_.TwainSetupFileXfer(index);
  };
  twain_.OnSourceFileTransfer =
      [this](platform::TwainComponent&, int index, const std::string& file_name, TW_UINT16 format,
             bool& cancel) { form_.TwainSourceFileTransfer(index, file_name, format, cancel); };
  twain_.OnAcquireError = [this](platform::TwainComponent&, int index,
                                 const platform::AcquireError& error) {
    form_.TwainAcquireError(index, error);
  };
  // A cancelled transfer (or the source asking to be closed): the page handlers see the gap.
  twain_.OnAcquireCancel = [this](platform::TwainComponent&, int) { progress_.page_missed = true; };
}

// Needs the shell's run log to be open already. The trace then writes its lines into the same file
// that LogLine writes to.
void ScannerSession::AttachTrace() { twain_.set_trace_file(shell_.run_log()); }

// Each stage that fails tells the user and returns false. The library and the source manager come
// first because no source can be listed without them. On the later failures current_source_ is
// reset to null.
bool ScannerSession::Open() {
  if (!twain_.SetLibraryLoaded(true)) {
    shell_.NotifyUser(kNoLibrary);
    return false;
  }
  if (!twain_.SetSourceManagerLoaded(true)) {
    shell_.NotifyUser(kNoSourceManager);
    return false;
  }

  // The application identity, once the source manager is open and before any source is listed.
  const app::Identity& identity = shell_.identity();
  TW_IDENTITY& info = twain_.Info();
  // Major and minor version come from the app's version texts through VersionNumber; a text that
  // spells no number gives 0.
  info.Version.MajorNum = VersionNumber(app::kVersionMajor);
  info.Version.MinorNum = VersionNumber(app::kVersionMinor);
  info.Version.Language = static_cast<TW_UINT16>(TWLG_USERLOCALE);
  info.Version.Country = TWCY_CZECHREPUBLIC;
  // Every copy is told its target is a TWTY_STR32 field. program_heading fills both Version.Info
  // and ProductName.
  CopyToTwStr(identity.program_heading, info.Version.Info, TWTY_STR32);
  CopyToTwStr(identity.support_address, info.Manufacturer, TWTY_STR32);
  CopyToTwStr(identity.system_name, info.ProductFamily, TWTY_STR32);
  CopyToTwStr(identity.program_heading, info.ProductName, TWTY_STR32);

  // The count decides the path: 0 stops at once, 1 opens that source without asking, and more
  // shows the source manager's selection dialog.
  const int count = twain_.SourceCount();
  if (count == 0) {
    shell_.NotifyUser(kNoSource);
    return false;
  }
  if (count == 1) {
    // current_source_ is set before LoadSource because UnloadSource, SetInches and
    // LogSourceIdentity below all work through it. It is cleared on failure so a false return
    // leaves no source behind.
    current_source_ = twain_.SourceByIndex(0);
    if (current_source_ == nullptr || !current_source_->LoadSource()) {
      current_source_ = nullptr;
      shell_.NotifyUser(kSourceDoesNotOpen);
      return false;
    }
    // Nonzero means the source refused native transfer. The source is unloaded before the pointer
    // is dropped so it is not left open.
    if (twain_.SetTransferMechanism(current_source_, TWSX_NATIVE) != 0) {
      shell_.NotifyUser(kNoNativeTransfer);
      current_source_->UnloadSource();
      current_source_ = nullptr;
      return false;
    }
    // SetInches returns empty text on success. Its explanation comes first, and the send-only
    // sentence follows after a CRLF.
    if (const std::string problem = SetInches(); !problem.empty()) {
      // Support staff see which driver was refused.
      LogSourceIdentity();
      shell_.NotifyUser(problem + "\r\n" + std::string(kCannotUseSendOnly));
      current_source_->UnloadSource();
      current_source_ = nullptr;
      return false;
    }
    // On success the source stays loaded; Describe works with it and unloads it at its end.
    return true;
  }
  // Loops until a source passes all three checks or the user cancels the dialog (a negative
  // index). Each rejected source that did load is unloaded before the dialog is shown again.
  for (;;) {
    const int chosen = twain_.SelectSource();
    if (chosen < 0) {
      current_source_ = nullptr;
      shell_.NotifyUser(kNoneChosen);
      return false;
    }
    current_source_ = twain_.SourceByIndex(chosen);
    // A source that fails to load is not unloaded. current_source_ keeps pointing at it until the
    // next choice replaces it or a cancel clears it.
    if (current_source_ == nullptr || !current_source_->LoadSource()) {
      shell_.NotifyUser(kChooseAnother);
      continue;
    }
    if (twain_.SetTransferMechanism(current_source_, TWSX_NATIVE) != 0) {
      shell_.NotifyUser(kNoNativeTransferChooseAnother);
      current_source_->UnloadSource();
      continue;
    }
    // Same checks as the single-source path, but the notice ends by asking for another driver.
    if (const std::string problem = SetInches(); !problem.empty()) {
      LogSourceIdentity();
      shell_.NotifyUser(problem + "\r\n" + std::string(kCannotUseChooseAnother));
      current_source_->UnloadSource();
      continue;
    }
    return true;
  }
}

// Requires a successful Open, since every step uses current_source_ without a null check. Order
// matters: the unit is already inches, FillColourModes leaves a pixel type set, the feeder probe
// leaves the feeder enabled where possible, and the source is unloaded only after the last probe.
void ScannerSession::Describe() {
  LogSourceIdentity();
  FillColourModes();
  FillResolutions();
  CheckUserInterfaceControl();
  ProbeFeederAndFlatbed();
  DiagnosticProbe();
  // A failed unload is only told to the user; the window is still brought forward.
  if (!current_source_->UnloadSource()) shell_.NotifyUser(kUnloadFailed);
  toolkit_.BringToForeground();
}

// Text fields go through FieldText, so unterminated driver strings stay inside their fields.
// Numbers are printed in decimal, e.g. MajorNum 2 and MinorNum 4 give "Version: 2.4".
void ScannerSession::LogSourceIdentity() {
  const TW_IDENTITY& source = current_source_->identity();
  const auto number = [](std::uint32_t value) { return std::to_string(value); };
  shell_.LogLine("Informace o zdroji dat (ovladači skeneru):"_cp);
  shell_.LogLine("Manufacturer: " + FieldText(source.Manufacturer));
  shell_.LogLine("ProductFamily: " + FieldText(source.ProductFamily));
  shell_.LogLine("ProductName: " + FieldText(source.ProductName));
  shell_.LogLine("Version: " + number(source.Version.MajorNum) + "." +
                 number(source.Version.MinorNum));
  shell_.LogLine("Language: " + number(source.Version.Language) +
                 " (Country: " + number(source.Version.Country) + ")");
  shell_.LogLine("Protocol: " + number(source.ProtocolMajor) + "." + number(source.ProtocolMinor));
  shell_.LogLine("SupportedGroups: " + number(source.SupportedGroups));
  shell_.LogLine("VersionInfo: " + FieldText(source.Version.Info));
}

// On a failed list query both items are offered anyway, so the box is not left empty on that path.
void ScannerSession::FillColourModes() {
  std::vector<TwainValue> pixel_types;
  if (twain_.GetCapList(current_source_, ICAP_PIXELTYPE, MSG_GET, pixel_types) != 0) {
    shell_.LogLine(kShouldNotHappen);
    toolkit_.AddItem(ControlId::kComboBox1, kGrey);
    toolkit_.AddItem(ControlId::kComboBox1, kColour);
    return;
  }
  // Items follow the driver's list order, and only TWPT_GRAY and TWPT_RGB become items; other
  // types skip the bit-depth probe too. A list of TWPT_BW, TWPT_GRAY, TWPT_RGB gives the grey and
  // colour items and leaves RGB as the current pixel type, since it was set last.
  for (const TwainValue& pixel_type : pixel_types) {
    if (pixel_type == TwainValue::UInt16(TWPT_GRAY)) {
      toolkit_.AddItem(ControlId::kComboBox1, kGrey);
    } else if (pixel_type == TwainValue::UInt16(TWPT_RGB)) {
      toolkit_.AddItem(ControlId::kComboBox1, kColour);
    } else {
      continue;
    }
    // The trace shows the bit depths the driver offers with this pixel type.
    twain_.SetCapOneValue(current_source_, ICAP_PIXELTYPE, pixel_type);
    twain_.QueryCap(current_source_, ICAP_BITDEPTH, MSG_GET);
  }
}

std::string ScannerSession::SetInches() {
  // One bit for each TWUN_* value from 0 to 255 that the source offers.
  std::bitset<256> units;
  // If the set cannot be read, only the log hears of it, and inches are still tried through
  // SetCapVerified below.
  if (twain_.GetCapSet(current_source_, ICAP_UNITS, MSG_GET, units) != 0) {
    shell_.LogLine(kShouldNotHappen);
  } else if (!units.test(TWUN_INCHES)) {
    std::string offered;
    // Walks all 256 bits in rising order, so bits 1 and 5 give "centimetry, pixely". An empty set
    // gives the "offers no unit" sentence instead.
    for (std::size_t unit = 0; unit < units.size(); ++unit) {
      if (!units.test(unit)) continue;
      offered += (offered.empty() ? "" : ", ") + UnitWord(unit);
    }
    return std::string(kNoInches) + "\r\n" + DriverName(*current_source_) +
           (offered.empty() ? std::string(" nenabízí žádnou jednotku."_cp)
                            : std::string(" nabízí jen tyto jednotky: "_cp) + offered + ".");
  }
  // A nonzero result goes to InchesRefusal, which names either the refusal code or the failed
  // read-back.
  const std::int32_t result =
      twain_.SetCapVerified(current_source_, ICAP_UNITS, TwainValue::UInt16(TWUN_INCHES));
  if (result != 0) {
    return std::string(kInchesNotSet) + "\r\n" + InchesRefusal(*current_source_, result);
  }
  // Empty text is the success signal Open checks.
  return {};
}

// The Y list is asked for only when the X list came back, because && stops at the first failure.
// Either failure hides ComboBox2, so Edit1 shows in its place.
void ScannerSession::FillResolutions() {
  std::vector<TwainValue> x_list;
  std::vector<TwainValue> y_list;
  const bool listed = twain_.GetCapList(current_source_, ICAP_XRESOLUTION, MSG_GET, x_list) == 0 &&
                      twain_.GetCapList(current_source_, ICAP_YRESOLUTION, MSG_GET, y_list) == 0;
  if (!listed) {
    toolkit_.SetVisible(ControlId::kComboBox2, false);
  } else {
    std::vector<std::string> items;
    for (const TwainValue& x : x_list) {
      for (const TwainValue& y : y_list) {
        // Only resolutions in both lists become items, in X-list order. X {100, 200, 300} and Y
        // {200, 300, 600} give "200" and "300". If both lists are read but share no value, the box
        // is shown with no items.
        if (x == y) items.push_back(DecimalText(x.Number()));
      }
    }
    for (const std::string& item : items) toolkit_.AddItem(ControlId::kComboBox2, item);
    // "200" is preselected only when it is an item; otherwise the box text is left as it was.
    if (std::find(items.begin(), items.end(), "200") != items.end()) {
      toolkit_.SetText(ControlId::kComboBox2, "200");
    }
    toolkit_.SetVisible(ControlId::kComboBox2, true);
  }
  // Edit1 stands where the list stands when the driver gives no list.
  toolkit_.SetVisible(ControlId::kEdit1, !toolkit_.Visible(ControlId::kComboBox2));
}

// Only writes to the log. A failed query points at a driver older than TWAIN 1.6, a FALSE answer
// at one older than 1.9; neither stops the start-up.
void ScannerSession::CheckUserInterfaceControl() {
  TwainValue controllable;
  if (twain_.GetCapOneValue(current_source_, CAP_UICONTROLLABLE, MSG_GETCURRENT, controllable) !=
      0) {
    shell_.LogLine("Nemělo by nastat! (TWAIN < 1.6?)"_cp);
  } else if (!controllable.BoolValue()) {
    shell_.LogLine("Nemělo by nastat! (TWAIN < 1.9?)"_cp);
  }
}

// Both flags start true and are cleared only by the two answer patterns below. Any other mix of
// nonzero results is logged, and both buttons stay enabled.
void ScannerSession::ProbeFeederAndFlatbed() {
  ui::ScannerFlags& flags = form_.scanner_flags();
  flags.flatbed = true;
  flags.feeder = true;
  // Off is set first, then on, so a source that takes both ends with its feeder enabled for the
  // feeder probes that follow.
  const std::int32_t off =
      twain_.SetCapVerified(current_source_, CAP_FEEDERENABLED, TwainValue::Bool(false));
  const std::int32_t on =
      twain_.SetCapVerified(current_source_, CAP_FEEDERENABLED, TwainValue::Bool(true));
  // SetCapVerified reports condition codes negated, the same way InchesRefusal reads them.
  constexpr std::int32_t kUnsupported = -TWCC_CAPUNSUPPORTED;
  constexpr std::int32_t kBadValue = -TWCC_BADVALUE;
  if (off == kUnsupported && on == kUnsupported) {
    flags.feeder = false;  // no feeder
  } else if (off == 0 && on == kBadValue) {
    flags.feeder = false;  // the feeder cannot be switched on
  } else if (off == kBadValue && on == 0) {
    flags.flatbed = false;  // the feeder cannot be switched off
  } else if (off != 0 || on != 0) {
    shell_.LogLine(kShouldNotHappen);
  }
  toolkit_.SetEnabled(ControlId::kButton1, flags.flatbed);
  toolkit_.SetEnabled(ControlId::kButton2, flags.feeder);
  // Without a feeder the remaining probes are skipped. flags.duplex, the duplex label and the
  // check box keep their previous state.
  if (!flags.feeder) return;

  // A nonzero result here means the feeder could not be enabled, even though the answers above did
  // not rule a feeder out.
  if (on != 0) {
    shell_.LogLine(
        "Neuspělo nastavení CAP_FEEDERENABLED na TRUE, další testy nemusejí nic vypovídat."_cp);
  }
  // The feeder-loaded query and the two auto-feed settings only feed the trace; their results are
  // not kept.
  twain_.QueryCap(current_source_, CAP_FEEDERLOADED, MSG_GET);
  twain_.SetCapVerified(current_source_, CAP_AUTOFEED, TwainValue::Bool(false));
  twain_.SetCapVerified(current_source_, CAP_AUTOFEED, TwainValue::Bool(true));
  TwainValue duplex;
  // Duplex counts as present only when the current CAP_DUPLEX can be read and is nonzero; TWAIN's
  // TWDX_NONE is 0.
  flags.duplex = twain_.GetCapOneValue(current_source_, CAP_DUPLEX, MSG_GETCURRENT, duplex) == 0 &&
                 duplex.Number() != 0;
  toolkit_.SetEnabled(ControlId::kLabel11, flags.duplex);
  toolkit_.SetEnabled(ControlId::kCheckBox2, flags.duplex);
}

void ScannerSession::QueryCaps(std::initializer_list<TW_UINT16> caps) {
  // Each answer is only written to the trace; nothing is returned or checked.
  for (const TW_UINT16 cap : caps) twain_.QueryCap(current_source_, cap, MSG_GET);
}

// Queries are ordered so the trace shows each capability before and after A4 becomes the supported
// size, and again after the image layout is set. Gamma is then set to 1.0. No result is checked.
void ScannerSession::DiagnosticProbe() {
  const TwainValue a4 = TwainValue::UInt16(TWSS_A4);
  QueryCaps({ICAP_MINIMUMWIDTH, ICAP_MINIMUMHEIGHT, ICAP_PHYSICALWIDTH, ICAP_PHYSICALHEIGHT,
             ICAP_SUPPORTEDSIZES, ICAP_FRAMES});
  twain_.SetCapVerified(current_source_, ICAP_SUPPORTEDSIZES, a4);
  QueryCaps({ICAP_SUPPORTEDSIZES, ICAP_FRAMES, ICAP_AUTODISCARDBLANKPAGES,
             ICAP_AUTOMATICBORDERDETECTION, ICAP_AUTOMATICDESKEW, ICAP_AUTOMATICROTATE,
             ICAP_FLIPROTATION, ICAP_OVERSCAN, ICAP_UNDEFINEDIMAGESIZE});
  twain_.SetCapVerified(current_source_, ICAP_SUPPORTEDSIZES, a4);
  QueryCaps({ICAP_FRAMES});
  SetA4ImageLayout();
  QueryCaps({ICAP_AUTOMATICBORDERDETECTION, ICAP_AUTOMATICDESKEW, ICAP_AUTOMATICROTATE,
             ICAP_FLIPROTATION, ICAP_ORIENTATION, ICAP_OVERSCAN, ICAP_ROTATION,
             ICAP_UNDEFINEDIMAGESIZE, ICAP_CONTRAST, ICAP_GAMMA});
  twain_.SetCapVerified(current_source_, ICAP_GAMMA, TwainValue::Real(1));
  QueryCaps({ICAP_AUTOBRIGHT});
}

void ScannerSession::SetA4ImageLayout() {
  // Zero-initialised, so if the first read fails, every field except Frame is sent back as zero.
  TW_IMAGELAYOUT layout{};
  twain_.SourceCall(current_source_, DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, &layout);
  // 8.27 x 11.69 inches in TW_FIX32.
  layout.Frame.Left = TW_FIX32{0, 0};
  layout.Frame.Top = TW_FIX32{0, 0};
  // A TW_FIX32 is Whole plus Frac/65536. 0x451F is 17695, and 17695/65536 ≈ 0.27 gives 8.27;
  // 0xB0A4 is 45220, ≈ 0.69, giving 11.69.
  layout.Frame.Right = TW_FIX32{8, 0x451F};
  layout.Frame.Bottom = TW_FIX32{11, 0xB0A4};
  twain_.SourceCall(current_source_, DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout);
  // The second read brings back the frame the source actually kept, for the trace.
  twain_.SourceCall(current_source_, DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, &layout);
}

void InstallScannerSession(ui::TForm1& form, app::Shell& shell, platform::Toolkit& toolkit,
                           const std::string& library_path) {
  platform::System& system = shell.system();
  // The trace clock starts before the session exists, from the shell's system tick count. The
  // lambda holds a reference to that system, so the system must outlive the trace.
  StartTraceClock([&system] { return system.TickCount(); });
  auto session = std::make_shared<ScannerSession>(form, shell, toolkit, library_path);
  // raw is taken before session is moved into the form, which leaves session empty. The three
  // start-up lambdas rely on the form keeping the session alive for as long as it can call them.
  ScannerSession* raw = session.get();
  form.set_scanner_startup({.attach_trace = [raw] { raw->AttachTrace(); },
                            .open = [raw] { return raw->Open(); },
                            .describe = [raw] { raw->Describe(); }});
  form.set_scanner_session(std::move(session));
}

}  // namespace scan
