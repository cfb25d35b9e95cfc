/*
 * Builds the program's start-up state and its channels to the user. Start takes the language from
 * the executable's name, turns the institution profile and the translations into the identity
 * texts, picks the application folder (documents folder plus "Prelavka", or the system's fallback)
 * and opens the run log there; StartWith sets the same state from a given identity. LogLine does
 * nothing until the run log is open, so a NotifyFatal raised while folders are prepared reaches
 * only the message box. NotifyUser writes each notice to the log, indented under a heading, before
 * showing it; NotifyFatal adds the contact line and ends the process.
 */
#include "app/Shell.h"

#include <cstdlib>
#include <string>

#include "platform/Cp1250.h"
#include "platform/FileSystem.h"

namespace app {
namespace {

using namespace text::literals;

// "(pid)" in the name only when the program was started with arguments.
std::string RunLogName(int argument_count, std::uint32_t process_id) {
  // A plain start always uses log.txt, so a second plain copy fails to open the log; a start with
  // arguments gets its own file, e.g. process 4321 writes log.4321.txt, and does not contend for
  // log.txt.
  if (argument_count > 0) return "log." + std::to_string(process_id) + ".txt";
  return "log.txt";
}

// The product name, then the build in parentheses, preferring build_lab_ex over build_lab; a
// missing part becomes a bracketed placeholder. Example: name "X", empty build_lab_ex and
// build_lab "B" give "X (B)"; all three empty give "[ProductName?] [BuildLab?]".
std::string OsDescription(const std::optional<platform::OsProductInfo>& product) {
  if (!product) return std::string("(nemělo by nastat: nelze načíst z registrů)"_cp);
  std::string description =
      product->product_name.empty() ? "[ProductName?] " : product->product_name + " ";
  const std::string& build =
      product->build_lab_ex.empty() ? product->build_lab : product->build_lab_ex;
  description += build.empty() ? "[BuildLab?]" : "(" + build + ")";
  return description;
}

// An empty path when the raw value is absent or empty; Start then sees no existing documents
// folder and uses the fallback application folder.
std::filesystem::path DocumentsFolder(platform::System& system) {
  const std::optional<std::filesystem::path> raw = system.RawDocumentsFolder();
  if (!raw || raw->empty()) return {};
  std::filesystem::path::string_type folder = system.ExpandEnvironment(*raw).native();
  // Only one trailing separator is dropped, so the folder is held without one and FileInFolder
  // adds the next part after a single separator.
  if (!folder.empty() && folder.back() == platform::kPathSeparator) folder.pop_back();
  return folder;
}

// Replaces every CR LF pair (left to right, not overlapping) by CR LF + the log indent.
std::string IndentContinuationLines(std::string_view message) {
  std::string out;
  out.reserve(message.size());
  for (std::size_t i = 0; i < message.size(); ++i) {
    // A lone CR or LF is copied unchanged; only the pair starts a new indented line, and ++i skips
    // the LF already written. Example: "a\r\nb" becomes "a\r\n   b".
    if (message[i] == '\r' && i + 1 < message.size() && message[i + 1] == '\n') {
      out += "\r\n";
      out += kLogIndent;
      ++i;
    } else {
      out.push_back(message[i]);
    }
  }
  return out;
}

}  // namespace

Shell::Shell(platform::System& system, platform::Toolkit& toolkit)
    : system_(system), toolkit_(toolkit) {}

Shell::~Shell() = default;

void Shell::Start() {
  // Language from the executable's name. Executables elsewhere carry no extension: the rule
  // reads the name as if it had one, so prelavka_en selects English.
  std::string executable = system_.ExecutablePath();
  if (platform::kExecutableSuffix.empty()) executable += ".exe";
  identity_.language_index = LanguageIndexFromPath(executable);
  identity_.language_code = std::string(kLanguageCodes[identity_.language_index]);
  // Made before the Translate calls below, which would otherwise build a temporary table on each
  // call.
  translations_ = std::make_unique<TranslationList>(identity_.language_index);

  const InstitutionProfile profile = BuildInstitutionProfile();
  identity_.short_name = profile.short_name;
  identity_.server_host = profile.server_host;
  identity_.support_address = profile.support_address;
  identity_.system_name = Translate("ZQ") + " " + identity_.short_name;
  identity_.program_heading = Translate("Prelavka do") + " " + identity_.system_name;
  identity_.window_title = identity_.program_heading + ", verze " + std::string(kVersionMajor) +
                           "." + std::string(kVersionMinor);
  identity_.contact_line = std::string("\r\nKontaktujte prosím vývojový tým "_cp) +
                           identity_.system_name + " na adrese " + identity_.support_address + ".";

  toolkit_.SetApplicationTitle(identity_.window_title);

  identity_.documents_folder = DocumentsFolder(system_);
  identity_.os_description = OsDescription(system_.OsProduct());

  if (platform::FolderExists(identity_.documents_folder)) {
    // The trailing separator keeps Identity's rule for this folder, which lets PathPlus append the
    // log name directly.
    identity_.application_folder =
        platform::PathPlus(platform::FileInFolder(identity_.documents_folder, "Prelavka"),
                           platform::kPathSeparatorText);
    if (!platform::FolderExists(identity_.application_folder)) {
      platform::CreateFolder(identity_.application_folder);
    }
    // Checked again because a failed CreateFolder shows only as the folder still being absent. The
    // run log is not open yet, so the fatal notice goes only to the message box.
    if (!platform::FolderExists(identity_.application_folder)) {
      NotifyFatal(std::string("Nemělo by nastat: nelze vytvořit složku "_cp) +
                  platform::Cp1250Path(identity_.application_folder));
    }
  } else {
    identity_.application_folder = system_.FallbackApplicationFolder();
  }
  picker_start_folder_ = identity_.application_folder;

  const int argument_count = system_.ArgumentCount();
  identity_.run_log_name = RunLogName(argument_count, system_.ProcessId());
  const std::filesystem::path log_path =
      platform::PathPlus(identity_.application_folder, identity_.run_log_name);
  run_log_ = RunLog::Open(log_path);
  // RunLog::Open gives null when the file cannot be opened or another copy already writes it. The
  // box is shown directly, as there is no log to write the notice to.
  if (!run_log_) {
    toolkit_.MessageBox(std::string("Nemělo by nastat: nelze zapisovat do \r\n"_cp) +
                        platform::Cp1250Path(log_path) + "\r\n\r\n" +
                        std::string("(Není program již jednou spuštěn?)"_cp));
    system_.Exit(0);
  }

  // The heading line only for a plain start, the one whose log is log.txt.
  if (argument_count == 0) {
    LogLine(std::string("V tomto souboru je log posledního spuštění Prelavka do "_cp) +
            identity_.system_name);
  }
  LogLine("Verze programu: 1.125, OS: " + identity_.os_description);

  // From here on the window title shows only as the main window's caption.
  toolkit_.SetApplicationTitle("");
}

// No profile, registry or folder work: the identity is copied whole and only the translations and
// the log follow from it.
bool Shell::StartWith(const Identity& identity, const std::filesystem::path& log_path) {
  identity_ = identity;
  translations_ = std::make_unique<TranslationList>(identity_.language_index);
  picker_start_folder_ = identity_.application_folder;
  // Without the reset, opening the same path would meet this shell's own handle as a second writer
  // and fail.
  run_log_.reset();  // a log this shell holds is given up before it is opened again
  run_log_ = RunLog::Open(log_path);
  return run_log_ != nullptr;
}

std::string Shell::Translate(std::string_view key) const {
  // Before Start or StartWith, each call builds a table for the current language.
  if (!translations_) return TranslationList(identity_.language_index).Translate(key);
  return translations_->Translate(key);
}

void Shell::LogLine(std::string_view entry) {
  if (!run_log_) return;
  std::string line(entry);
  line += "\r\n";
  run_log_->Append(line);
}

void Shell::NotifyUser(std::string_view message) {
  // The first line of the message takes the indent here, the following lines inside
  // IndentContinuationLines. The entry is written before the modal box appears.
  LogLine(std::string("Hlášeno uživateli:\r\n"_cp) + std::string(kLogIndent) +
          IndentContinuationLines(message));
  toolkit_.MessageBox(message);
}

void Shell::NotifyFatal(std::string_view message) {
  // The contact line begins with CR LF, so in the log it becomes one more indented line under the
  // heading.
  NotifyUser(std::string(message) + identity_.contact_line);
  LogLine("Předchozí chyba byla příliš vážná, program končí."_cp);
  system_.Exit(0);
  std::abort();  // Exit does not return
}

}  // namespace app
