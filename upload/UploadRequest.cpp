// The send button: checks the inputs, writes the request body with the scan archive into the
// upload body file, posts it to the institution's server, shows the verdict and resets the
// window for the next batch.
#include <array>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Cp1250.h"
#include "platform/FileSystem.h"
#include "ui/DuplexPairs.h"
#include "ui/IntegerReader.h"
#include "ui/Unit1.h"
#include "upload/Boundary.h"
#include "upload/MultipartBody.h"
#include "upload/OutputStream.h"
#include "upload/PersonNumber.h"
#include "upload/ResponseText.h"
#include "upload/Verdict.h"
#include "upload/myhttpsend.h"

namespace ui {
namespace {

using namespace text::literals;
using platform::ControlId;

constexpr std::string_view kBodyFileName = "zq_sken.tmp";
constexpr std::string_view kServerPath = "/dok/depository_in.pl";

// The upload body file: removed when it goes out of scope, whatever ended the send.
class UploadBodyFile {
 public:
  explicit UploadBodyFile(std::filesystem::path path) : path_(std::move(path)) {}
  ~UploadBodyFile() {
    file_.Close();
    if (!removed_) platform::RemoveFile(path_);
  }
  UploadBodyFile(const UploadBodyFile&) = delete;
  UploadBodyFile& operator=(const UploadBodyFile&) = delete;

  bool Create() { return file_.Open(path_, platform::File::Mode::kCreate); }
  platform::File& file() { return file_; }
  const std::filesystem::path& path() const { return path_; }
  // The path as the run log and the notices show it.
  std::string PathText() const { return platform::Cp1250Path(path_); }
  // Closes and deletes the file; false when it could not be deleted.
  bool Remove() {
    file_.Close();
    removed_ = true;
    return platform::RemoveFile(path_) || !platform::FileExists(path_);
  }

 private:
  std::filesystem::path path_;
  platform::File file_;
  bool removed_ = false;
};

// The window as it was before the send: the enabled state of every control and the caption of
// Button3 (which reads "Zrušit" while the send runs). Restore puts it back when the batch stays;
// a platform error (a run log that cannot be written) that leaves the send restores it by itself,
// so the window is never left disabled.
class WindowBeforeSend {
 public:
  explicit WindowBeforeSend(platform::Toolkit& toolkit)
      : toolkit_(toolkit),
        exceptions_(std::uncaught_exceptions()),
        button3_caption_(toolkit.Text(ControlId::kButton3)) {
    for (const ControlId control : platform::AllControls()) {
      enabled_[static_cast<std::size_t>(control)] = toolkit.Enabled(control);
    }
  }
  ~WindowBeforeSend() {
    if (std::uncaught_exceptions() > exceptions_) Restore();
  }
  WindowBeforeSend(const WindowBeforeSend&) = delete;
  WindowBeforeSend& operator=(const WindowBeforeSend&) = delete;

  const std::string& button3_caption() const { return button3_caption_; }
  void Restore() const {
    toolkit_.SetText(ControlId::kButton3, button3_caption_);
    for (const ControlId control : platform::AllControls()) {
      toolkit_.SetEnabled(control, enabled_[static_cast<std::size_t>(control)]);
    }
  }

 private:
  platform::Toolkit& toolkit_;
  const int exceptions_;
  const std::string button3_caption_;
  std::array<bool, platform::kControlCount> enabled_{};
};

// The names of at most `shown` pages, joined with ", ", then "..." when there are more.
std::string PageNames(const std::vector<std::filesystem::path>& pages, std::size_t shown) {
  std::string names;
  for (std::size_t i = 0; i < pages.size() && i < shown; ++i) {
    if (!names.empty()) names += ", ";
    names += platform::Cp1250Path(pages[i].filename());
  }
  if (pages.size() > shown) names += ", ...";
  return names;
}

// The folder as the user knows it: without its final separator.
std::string FolderText(const std::filesystem::path& folder_path) {
  std::string folder = platform::Cp1250Path(folder_path);
  while (folder.size() > 1 && folder.ends_with(platform::kPathSeparator)) folder.pop_back();
  return folder;
}

// At most this much of an unexpected answer goes into the run log.
constexpr std::size_t kLoggedAnswerLimit = 64 * 1024;

// The lines of the response text into the run log, at most kLoggedAnswerLimit bytes of them (a
// longer line is cut), then one line telling how many bytes of the text were left out.
void LogAnswerLines(app::Shell& shell, std::string_view response) {
  std::size_t budget = kLoggedAnswerLimit;
  bool cut = false;
  upload::ForEachLine(response, [&](std::string_view line) {
    if (cut) return;
    if (line.size() <= budget) {
      shell.LogLine(std::string(line));
      budget -= line.size();
      return;
    }
    if (budget > 0) shell.LogLine(std::string(line.substr(0, budget)));
    const auto left_out =
        response.size() - static_cast<std::size_t>(line.data() - response.data()) - budget;
    shell.LogLine("[" + std::to_string(left_out) + " bytes of the answer left out]");
    cut = true;
  });
}

}  // namespace

void TForm1::Button3Click() {
  if (send_.in_progress) {
    // While a send runs, Button3 reads "Zrušit": the packing or the upload stops at its next
    // block or wait.
    send_.cancel_requested = true;
    return;
  }
  const int mode = Mode();
  const std::string indent(app::kLogIndent);

  // Checks: the first that fails ends the send before anything of it has begun.
  if (mode == 1 && folder_.pages.empty()) {
    shell_.NotifyUser("Nebyly naskenovány žádné stránky, není co odesílat."_cp);
    return;
  }
  if ((mode == 2 || mode == 3) && folder_.path.empty()) {
    if (!NactiZadanyAdresar(toolkit_.PathText(ControlId::kEdit3))) return;
  }
  const bool two_sided = Checked(ControlId::kCheckBox2);
  if (!CheckBatchToSend(two_sided)) return;
  const std::string typed = toolkit_.Text(ControlId::kEdit2);
  const bool cover_sheet = Checked(ControlId::kCheckBox1);
  switch (upload::CheckPersonNumber(typed, cover_sheet,
                                    cover_sheet ? std::nullopt : ReadInteger(typed))) {
    case upload::PersonNumberCheck::kMissing:
      shell_.NotifyUser("Je nutné buď zadat UČO, nebo přiložit průvodní list."_cp);
      return;
    case upload::PersonNumberCheck::kNotANumber:
      shell_.NotifyUser("UČO může obsahovat pouze číslice."_cp);
      return;
    case upload::PersonNumberCheck::kAccepted:
      break;
  }

  // The settings in force.
  shell_.LogLine(std::string("Stisknuto tlačítko \""_cp) + toolkit_.Text(ControlId::kButton3) +
                 "\" s nastavením:"_cp);
  for (const ControlId radio :
       {ControlId::kRadioButton1, ControlId::kRadioButton2, ControlId::kRadioButton3}) {
    if (Checked(radio)) shell_.LogLine(indent + "Chci " + toolkit_.Text(radio));
  }
  if (mode == 1) {
    shell_.LogLine(indent + "Skenovalo se do: " + platform::Cp1250Path(folder_.path));
  } else {
    shell_.LogLine(indent + toolkit_.Text(ControlId::kLabel5) + ": " +
                   platform::Cp1250Path(folder_.path));
  }
  shell_.LogLine(indent + toolkit_.Text(ControlId::kLabel3) + ": " + typed);
  shell_.LogLine(indent + toolkit_.Text(ControlId::kLabel4) + (cover_sheet ? ": Ano" : ": Ne"));

  upload::BoundaryGenerator generator(send_.random_seed);
  const std::string boundary = generator.NextBoundary();
  send_.random_seed = generator.seed();
  const upload::UploadFields fields{upload::PersonNumberField(typed, cover_sheet),
                                    shell_.identity().language_code};
  const std::string& system_name = shell_.identity().system_name;
  // Told after every send that did not end with the server's acceptance: nothing is lost.
  const std::string batch_kept = std::string("Stránky zůstaly ve složce "_cp) +
                                 FolderText(folder_.path) + ", dávku lze odeslat znovu."_cp;

  UploadBodyFile body(platform::PathPlus(folder_.path, kBodyFileName));
  if (!body.Create()) {
    shell_.NotifyUser(std::string("Soubor pro odeslání dat nelze vytvořit: "_cp) + body.PathText() +
                      "\r\n" + platform::ErrorText(body.file().LastError()) + "\r\n" +
                      "Data nebyla odeslána."_cp);
    return;
  }

  // From here until the reset the window is disabled but for Button3, which cancels the send,
  // and a folder-box commit waits.
  SendInProgress sending(*this);
  const WindowBeforeSend window_before(toolkit_);
  EnableForm(false);
  toolkit_.SetText(ControlId::kButton3, "Zrušit"_cp);
  Enable(ControlId::kButton3, true);
  const std::function<bool()> stop_requested = [this] { return send_.cancel_requested; };

  // The archive packs a copy of the list chosen now: messages handled while packing cannot
  // change what is sent.
  std::vector<std::filesystem::path> batch = two_sided ? folder_.duplex_pages : folder_.pages;
  upload::FileOutputStream out(body.file(), body.PathText());
  upload::ArchiveResult written =
      upload::WriteMultipartBody(out, boundary, fields, std::move(batch), toolkit_, stop_requested);
  if (written.ok() && !body.file().Close()) {
    written = {upload::ArchiveResult::Fault::kOutput, body.PathText(),
               platform::ErrorText(body.file().LastError())};
  }
  if (!written.ok()) {
    // Nothing incomplete is posted: the file goes, the window and the batch stay as they were.
    body.Remove();
    toolkit_.SetPosition(ControlId::kProgressBar1, 0);
    toolkit_.SetText(ControlId::kLabel8, "");
    window_before.Restore();
    if (written.fault == upload::ArchiveResult::Fault::kCancelled) {
      shell_.NotifyUser(written.Message() + "\r\n\r\n" + batch_kept);
    } else {
      shell_.NotifyUser(written.Message() + "\r\n" + "Data nebyla odeslána."_cp);
    }
    return;
  }

  toolkit_.SetPosition(ControlId::kProgressBar1, 0);
  toolkit_.SetText(ControlId::kLabel8,
                   std::string("Probíhá odesílání dat na server "_cp) + system_name + " ...");
  toolkit_.Repaint();

  bool request_succeeded = false;
  bool body_sent = false;
  std::string raw_response;
  {
    upload::THTTPSend client;
    client.SetWindow(&toolkit_, system_name);
    if (send_.client_timeout_ms > 0) client.Timeout = send_.client_timeout_ms;
    client.MimeType = "multipart/form-data; boundary=" + boundary;
    // Every wait of the client lets the window handle its messages, so "Zrušit" and Escape are
    // heard while the server takes the body or keeps the answer waiting.
    client.OnWait = [this] {
      toolkit_.ProcessMessages();
      return !send_.cancel_requested;
    };
    upload::FileBodySource source;
    if (source.Open(body.path())) {
      request_succeeded = client.PerformRequest(
          "POST", "http://" + shell_.identity().server_host + std::string(kServerPath), source);
      body_sent = client.BodySent();
      raw_response = request_succeeded ? client.TakeDocument() : client.Sock().LastErrorDesc();
    } else {
      raw_response = "Cannot read " + body.PathText();
    }
  }
  const bool cancelled = !request_succeeded && send_.cancel_requested;
  toolkit_.SetPosition(ControlId::kProgressBar1, 0);
  toolkit_.SetText(ControlId::kLabel8, "");
  // The send is over: no more cancelling while the verdict is shown.
  toolkit_.SetText(ControlId::kButton3, window_before.button3_caption());
  Enable(ControlId::kButton3, false);

  // The verdict.
  const std::string response = upload::DecodeResponseText(raw_response);
  raw_response = std::string();
  const upload::Verdict verdict = upload::ReadVerdict(request_succeeded, response);
  if (cancelled) {
    std::string notice("Odesílání bylo zrušeno."_cp);
    if (body_sent) {
      notice += std::string("\r\nData už byla celá odeslána, server "_cp) + system_name +
                " je proto mohl přijmout. Než dávku odešlete znovu, ověřte si, zda dorazila."_cp;
    }
    shell_.NotifyUser(notice + "\r\n\r\n" + batch_kept);
  } else {
    switch (verdict.kind) {
      case upload::VerdictKind::kAccepted: {
        std::string notice =
            std::string("Data byla odeslána do "_cp) + system_name + " a v pořádku přijata."_cp;
        if (mode == 1) {
          notice +=
              std::string("\r\nPokud budou v pořádku vyhodnocena, bude možné smazat složku"_cp) +
              "\r\n" + platform::Cp1250Path(folder_.path);
        }
        shell_.NotifyUser(notice);
        break;
      }
      case upload::VerdictKind::kServerError:
        shell_.NotifyUser(
            verdict.error_text.empty() ? batch_kept : verdict.error_text + "\r\n\r\n" + batch_kept);
        break;
      case upload::VerdictKind::kNoMarker:
        shell_.NotifyUser(std::string("Odeslání dat do "_cp) + system_name +
                          " se nezdařilo, došlo k neočekávané chybě."_cp +
                          shell_.identity().contact_line + "\r\n\r\n" + batch_kept);
        shell_.LogLine("HTTPResponse:");
        LogAnswerLines(shell_, response);
        break;
      case upload::VerdictKind::kRequestFailed:
        shell_.LogLine("Synapse error:");
        LogAnswerLines(shell_, response);
        if (response == "Connection timed out\r\n") {
          shell_.NotifyUser(
              std::string("Došlo k vypršení časového limitu na odpověď ze strany serveru "_cp) +
              system_name + ".\r\n" +
              "Server je pravděpodobně přetížený, zkuste to prosím buďto později, "_cp + "\r\n" +
              "nebo kontaktujte vývojový tým "_cp + system_name + " na adrese " +
              shell_.identity().support_address + ".\r\n\r\n" + batch_kept);
        } else {
          // The error text ends with CR LF when it has a line.
          shell_.NotifyUser(std::string("Odeslání dat na server "_cp) + system_name +
                            " se zřejmě nezdařilo."_cp + "\r\n" + "Chyba: " + response +
                            (response.ends_with("\r\n") ? "\r\n" : "\r\n\r\n") + batch_kept);
        }
        break;
    }
  }

  if (!body.Remove()) {
    shell_.NotifyUser(std::string("Nemělo by nastat: soubor "_cp) + body.PathText() +
                      " nelze smazat."_cp);
  }

  if (cancelled || verdict.kind != upload::VerdictKind::kAccepted) {
    // The batch stays ready to send: the window is put back as it was before the press.
    window_before.Restore();
    return;
  }
  // The reset for the next batch; the page files stay on disk.
  send_.batch_sent = true;
  ClearDirInfo(true);
  EnableForm(true);
  LiftBatchLock();
}

bool TForm1::CheckBatchToSend(bool two_sided) {
  const std::vector<std::filesystem::path>& to_send =
      two_sided ? folder_.duplex_pages : folder_.pages;
  if (to_send.empty()) {
    if (two_sided && !folder_.pages.empty()) {
      shell_.NotifyUser(
          "Ve složce nejsou žádné oboustranné obrázky (soubory .dib), oboustranně není co "
          "odeslat.\r\nStránky lze odeslat jednostranně: zrušte volbu „Oboustranně“."_cp);
    } else if (!two_sided && !folder_.duplex_pages.empty()) {
      shell_.NotifyUser(
          "Ve složce nejsou jednotlivé stránky (soubory .bmp), jen oboustranné obrázky.\r\n"
          "Pro jejich odeslání zaškrtněte volbu „Oboustranně“."_cp);
    } else {
      shell_.NotifyUser("Ve složce nejsou žádné naskenované stránky, není co odesílat."_cp);
    }
    return false;
  }
  if (!two_sided) return true;
  // A page without its picture would silently stay behind: the window counts it, the two-sided
  // send would not carry it.
  const std::vector<std::filesystem::path> alone =
      PagesWithoutPicture(folder_.pages, folder_.duplex_pages);
  if (alone.empty()) return true;
  const std::string names = PageNames(alone, 10);
  shell_.NotifyUser(
      (alone.size() == 1 ? std::string("Stránka "_cp) + names +
                               " nemá druhou stranu listu, oboustranně by "
                               "nebyla odeslána."_cp
                         : std::string("Stránky "_cp) + names +
                               " nemají druhou stranu listu, oboustranně by nebyly odeslány."_cp) +
      "\r\nNaskenujte tento list znovu (soubor bez páru ze složky odstraňte), nebo zrušte volbu "
      "„Oboustranně“ a odešlete stránky jednostranně.\r\nNic nebylo odesláno."_cp);
  return false;
}

}  // namespace ui
