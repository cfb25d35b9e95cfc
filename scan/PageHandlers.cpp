// The handlers of the TWAIN component's events on TForm1: each delivered page becomes a page file
// (grey or colour), pairs become two-sided composites, and the end of a scan restores the window.
//
// A page that cannot be turned into a file (a full disk, a removed folder, no memory) stops the
// scan: the remaining transfers are cancelled, so the source is disabled and TwainSourceDisable
// runs; the pages saved before stay on disk and in the page list. The same goes for a transfer
// that the driver fails (a paper jam). The user is told once, when the scan has ended.
//
// Two-sided scans: a composite holds the front and the back of one sheet, and both sides of a
// sheet arrive within one scan. So pairs are counted from the scan's first page on (a front,
// then its back, and so on); a page from before the scan (an interrupted scan, a loaded folder
// that ends with an unpaired page) never pairs with a page of this scan. Pages of the scan that
// no composite holds when it ends (a front whose back never came, both sides of a sheet whose
// composite failed) stay on disk but leave the page list, so they are never sent; the notice
// names the sheet to feed again.
#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

#include "app/Shell.h"
#include "platform/Cp1250.h"
#include "platform/FileSystem.h"
#include "platform/bitmap/Bmp.h"
#include "platform/bitmap/ImageOps.h"
#include "scan/Niawt.h"
#include "scan/ScannerSession.h"
#include "ui/Unit1.h"

namespace ui {

using namespace text::literals;
using namespace twain;
using platform::ControlId;

namespace {

constexpr std::string_view kScanStopped =
    "\r\nSkenování bylo přerušeno. Dříve naskenované stránky zůstaly uloženy, zbývající listy "
    "naskenujte znovu."_cp;
constexpr std::string_view kScanStoppedAtSheet = "\r\nSkenování bylo přerušeno. "_cp;

// Keeps the first reason a scan ended early (the first sentence of the notice at its end).
void RememberFailure(scan::ScanProgress& progress, std::string notice) {
  if (progress.failure_notice.empty()) progress.failure_notice = std::move(notice);
}

// Stops the scan after a page: the reason is kept, the remaining transfers are cancelled.
void StopScan(scan::ScanProgress& progress, std::string notice, bool& cancel) {
  RememberFailure(progress, std::move(notice));
  cancel = true;
}

std::string CannotSaveNotice(const std::filesystem::path& path) {
  return std::string("Naskenovanou stránku nelze uložit do souboru "_cp) +
         platform::Cp1250Path(path) + ".";
}

// The system's reason for a failed save, for the run log.
std::string SaveErrorLine(int error_number) {
  return std::string(app::kLogIndent) + "errno " + std::to_string(error_number) + ": " +
         std::generic_category().message(error_number);
}

// The composite's name: the front page's path without its extension, "-", and the back page's
// file name with the extension ".dib" (1001.bmp and 1002.bmp give 1001-1002.dib).
std::filesystem::path CompositePath(const std::filesystem::path& front,
                                    const std::filesystem::path& back) {
  std::filesystem::path composite = platform::PathPlus(platform::WithoutExtension(front), "-");
  composite += platform::WithoutExtension(back.filename()).native();
  return platform::PathPlus(composite, ".dib");
}

// The pages of the page list that the scan in progress added.
std::size_t PagesOfThisScan(const ScanFolder& folder, const scan::ScanProgress& progress) {
  const auto before = static_cast<std::size_t>(std::max<std::int32_t>(progress.pages_before, 0));
  return folder.pages.size() > before ? folder.pages.size() - before : 0;
}

// The file name of a path, without its folder, as text.
std::string FileName(const std::filesystem::path& path) {
  return platform::Cp1250Path(path.filename());
}

// At the end of a two-sided scan: the pages of the scan that no composite holds leave the page
// list (their files stay), each with a log line. Gives the sentence that names the sheet to feed
// again, its number within the scan and its files; the empty text when every page is paired.
std::string LeaveOutUnpairedPages(ScanFolder& folder, scan::ScanProgress& progress,
                                  app::Shell& shell) {
  const std::size_t in_scan = PagesOfThisScan(folder, progress);
  const auto paired = static_cast<std::size_t>(std::max<std::int32_t>(progress.paired, 0));
  if (in_scan <= paired) return {};
  const auto first = folder.pages.end() - static_cast<std::ptrdiff_t>(in_scan - paired);
  std::vector<std::string> names;
  for (auto page = first; page != folder.pages.end(); ++page) {
    shell.LogLine("Image not paired: " + platform::Cp1250Path(*page));
    names.push_back(FileName(*page));
  }
  folder.pages.erase(first, folder.pages.end());
  const std::string sheet = std::to_string(paired / 2 + 1);
  std::string files;
  if (names.size() == 1) {
    files = std::string("Jeho přední strana v souboru "_cp) + names[0] +
            std::string(" ve složce zůstane, ale nebude odeslána."_cp);
  } else {
    files = std::string("Jeho strany v souborech "_cp) + names[0] + std::string(" (přední)"_cp);
    for (std::size_t i = 1; i < names.size(); ++i) {
      files += (i + 1 == names.size() ? " a " : ", ") + names[i];
    }
    files += std::string(" ve složce zůstanou, ale nebudou odeslány."_cp);
  }
  return std::string("List "_cp) + sheet + std::string(" tohoto skenování nebyl dokončen. "_cp) +
         files + std::string(" Vložte znovu do podavače tento list i všechny listy za ním."_cp);
}

// The sentence about transfers that handed over something that is not a page, or the empty text
// when there were none.
std::string NotPagesText(int count) {
  if (count <= 0) return {};
  return std::string("Skener místo stránky předal něco jiného, co nelze uložit jako stránku"_cp) +
         (count == 1 ? std::string(".") : std::string(" (") + std::to_string(count) + "x).");
}

// Two parts of a notice, one under the other (either may be empty).
std::string Lines(const std::string& first, const std::string& second) {
  if (first.empty() || second.empty()) return first + second;
  return first + "\r\n" + second;
}

// The plain words for a transfer the driver failed with a condition code.
std::string TransferFailureText(std::int32_t result) {
  switch (result) {
    case -TWCC_PAPERJAM:
      return std::string("Ve skeneru uvízl papír."_cp);
    case -TWCC_PAPERDOUBLEFEED:
      return std::string("Skener vtáhl několik listů najednou."_cp);
    case -TWCC_NOMEDIA:
      return std::string("Ve skeneru není papír."_cp);
    default:
      return std::string("Skener při předávání stránky ohlásil chybu."_cp);
  }
}

}  // namespace

void TForm1::TwainTwainAcquire(int /*index*/, std::span<const std::uint8_t> dib, bool& cancel) {
  scan::ScanProgress& progress = scanner_session_->progress();
  if (progress.page_missed && Checked(ControlId::kCheckBox2)) {
    // A page of this two-sided scan went missing: this page would pair with the wrong side, so
    // the scan stops here; this sheet and the ones after it are fed again.
    shell_.LogLine("Page not kept: a page before it is missing");
    StopScan(progress, std::string("Skener jednu stránku nepředal."_cp), cancel);
    return;
  }
  platform::Bitmap image;
  const platform::BmpStatus status = platform::LoadDib(dib.data(), dib.size(), &image);
  if (status != platform::BmpStatus::kOk || !platform::ConvertTo24Bit(image, &image)) {
    const std::string reason(status != platform::BmpStatus::kOk
                                 ? platform::BmpStatusName(status)
                                 : platform::BmpStatusName(platform::BmpStatus::kOutOfMemory));
    shell_.LogLine("Page not readable: " + reason);
    StopScan(progress, std::string("Stránku od skeneru nelze zpracovat ("_cp) + reason + ").",
             cancel);
    return;
  }
  if (toolkit_.Text(ControlId::kComboBox1) == "Stupně šedi"_cp &&
      !platform::GreyFromBlue(image, &image)) {
    shell_.LogLine("Page not converted to grey: out of memory");
    StopScan(progress, std::string("Stránku nelze převést do stupňů šedi (nedostatek paměti)."_cp),
             cancel);
    return;
  }
  if (!folder_.page_counter) {
    // Every scan start settles the folder first; a page without one has nowhere to go.
    StopScan(progress,
             std::string("Nemělo by nastat: není určena složka pro naskenované soubory."_cp),
             cancel);
    return;
  }

  // The counter moves on also when the save fails: a later page never takes the failed name.
  const std::filesystem::path path = folder_.page_counter->NextName();
  // A page never replaces a file that is there: after 2147483647 the counter wraps to
  // -2147483648, which a folder scanned earlier may hold.
  if (platform::FileExists(path)) {
    shell_.LogLine("Image not saved to " + platform::Cp1250Path(path) + ": the file exists");
    StopScan(progress, CannotSaveNotice(path), cancel);
    return;
  }
  int error_number = 0;
  if (!platform::SaveBmp(image, path, &error_number)) {
    shell_.LogLine("Image not saved to " + platform::Cp1250Path(path));
    shell_.LogLine(SaveErrorLine(error_number));
    StopScan(progress, CannotSaveNotice(path), cancel);
    return;
  }
  folder_.pages.push_back(folder_.page_counter->CurrentName());
  shell_.LogLine("Image saved to " + platform::Cp1250Path(folder_.page_counter->CurrentName()));
  // Pairs are counted within this scan: its odd pages are fronts, its even pages their backs.
  const std::size_t in_scan = PagesOfThisScan(folder_, progress);
  if (!Checked(ControlId::kCheckBox2) || in_scan % 2 != 0) return;

  // The page just saved is a back side: the composite of the last two pages.
  const std::filesystem::path& front_path = folder_.pages[folder_.pages.size() - 2];
  platform::Bitmap front;
  if (platform::LoadBmp(front_path, &front) != platform::BmpStatus::kOk) {
    shell_.NotifyUser(std::string("Nemělo by nastat: soubor "_cp) +
                      platform::Cp1250Path(front_path) +
                      std::string(" nelze načíst, stránka bude prázdná."_cp));
    front.Clear();
  }
  platform::Bitmap composite;
  if (!platform::ComposeDuplex(front, image, &composite)) {
    shell_.LogLine("Duplex image not made: too large or out of memory");
    StopScan(progress, std::string("Oboustrannou stránku nelze sestavit (nedostatek paměti)."_cp),
             cancel);
    return;
  }
  front.Clear();
  const std::filesystem::path composite_path = CompositePath(front_path, folder_.pages.back());
  if (!platform::SaveBmp(composite, composite_path, &error_number)) {
    shell_.LogLine("Duplex image not saved to " + platform::Cp1250Path(composite_path));
    shell_.LogLine(SaveErrorLine(error_number));
    StopScan(progress, CannotSaveNotice(composite_path), cancel);
    return;
  }
  folder_.duplex_pages.push_back(composite_path);
  progress.paired = static_cast<std::int32_t>(in_scan);
  shell_.LogLine("Duplex image saved to " + platform::Cp1250Path(composite_path));
}

void TForm1::TwainAcquireError(int /*index*/, const platform::AcquireError& error) {
  switch (error.kind) {
    case platform::AcquireError::Kind::kTransferFailed: {
      // The component discards the remaining pages after a failed transfer: the scan ends here.
      const bool has_condition = error.result < 0 && error.result > -0x8000;
      shell_.LogLine("Page transfer failed: " +
                     (has_condition ? scan::TwainCodeName(scan::kFamilyConditionCode, -error.result)
                                    : scan::TwainCodeName(scan::kFamilyReturnCode, error.result)));
      RememberFailure(scanner_session_->progress(), TransferFailureText(error.result));
      break;
    }
    case platform::AcquireError::Kind::kNotAnImage:
      shell_.LogLine(std::string("Nemělo by nastat: skener předal místo stránky něco jiného."_cp));
      scanner_session_->progress().page_missed = true;
      ++scanner_session_->progress().not_pages;
      break;
    case platform::AcquireError::Kind::kUnsupportedMode:
      shell_.LogLine(
          std::string("Nemělo by nastat: skener nepředává stránky nativním přenosem."_cp));
      break;
  }
}

void TForm1::TwainSourceDisable(int /*index*/) {
  scan::ScannerSession& session = *scanner_session_;
  scan::ScanProgress& progress = session.progress();
  if (progress.in_handler) return;
  progress.in_handler = true;
  // Cleared also when a platform error (a run-log write) leaves the handler.
  struct ClearFlag {
    bool& flag;
    ~ClearFlag() { flag = false; }
  } clear_flag{progress.in_handler};

  const std::string feed_again =
      Checked(ControlId::kCheckBox2) ? LeaveOutUnpairedPages(folder_, progress, shell_) : "";
  // Something that is not a page is told as such (never as a scan that delivered nothing).
  const std::string not_pages = NotPagesText(progress.not_pages);
  progress.not_pages = 0;
  if (!progress.failure_notice.empty()) {
    const std::string reason = std::move(progress.failure_notice);
    progress.failure_notice.clear();
    shell_.NotifyUser(Lines(
        not_pages, feed_again.empty() ? reason + std::string(kScanStopped)
                                      : reason + std::string(kScanStoppedAtSheet) + feed_again));
  } else if (!feed_again.empty() || !not_pages.empty()) {
    shell_.NotifyUser(Lines(not_pages, feed_again));
  } else if (folder_.pages.size() == static_cast<std::size_t>(progress.pages_before)) {
    shell_.NotifyUser(
        "Nebylo nic naskenováno, opakujte volbu.\r\n(Některé skenery po delší době nečinnosti "
        "ignorují první pokyn ke skenování.)"_cp);
  }
  Label6Refresh();
  Enable(ControlId::kButton1, !Checked(ControlId::kCheckBox2) && scanner_.flatbed);
  Enable(ControlId::kButton2, scanner_.feeder);
  Enable(ControlId::kButton3, true);
  shell_.LogLine("WindowState before: " + std::to_string(toolkit_.WindowState()));
  toolkit_.Restore();
  shell_.LogLine("WindowState after: " + std::to_string(toolkit_.WindowState()));
  toolkit_.Repaint();
  shell_.LogLine("WindowState repainted: " + std::to_string(toolkit_.WindowState()));
  toolkit_.SetFocus(progress.scan_kind == 1 ? ControlId::kButton1 : ControlId::kButton2);
  if (!session.current_source()->UnloadSource()) {
    shell_.NotifyUser("Nemělo by nastat: nezdařilo se \"UnloadSource\""_cp);
  }
}

void TForm1::TwainSetupFileXfer(int index) {
  scan::TTwain2& twain = scanner_session_->Twain();
  platform::TTwainSource* source = twain.SourceByIndex(index);
  if (source == nullptr || !folder_.page_counter) return;
  // The source gets the file's name as cp1250 text, as TWAIN carries it.
  twain.SetupFileTransfer(source, platform::Cp1250Path(folder_.page_counter->NextName()), TWFF_BMP);
  source->PendingTransfers();
}

void TForm1::TwainSourceFileTransfer(int index, const std::string& /*file_name*/,
                                     std::uint16_t /*format*/, bool& /*cancel*/) {
  platform::TTwainSource* source = scanner_session_->Twain().SourceByIndex(index);
  if (source != nullptr) source->PendingTransfers();
  if (folder_.page_counter) folder_.pages.push_back(folder_.page_counter->CurrentName());
}

}  // namespace ui
