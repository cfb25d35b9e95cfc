/*
 * Runs a scenario: a list of keyword commands that set up the program's environment, make files,
 * drive its window through a fake toolkit and print what the window and run log show. Run passes
 * each command to a handler in keywords_, and the handler's phase decides whether the command must
 * come before the program starts, starts it on demand, or may come at any time. Dialogs the
 * program opens are answered from answers_, which `answer` fills, and commands held by `queue` run
 * when the program handles its messages or at `run`. Scenario text is UTF-8 with $WORK and
 * $SERVER; it is expanded and made cp1250 on the way in, and printed text is turned back the same
 * way.
 */
#include "tools/scenario/Runner.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <sstream>

#include "platform/Cp1250.h"
#include "platform/FileSystem.h"
#include "platform/Toolkit.h"
#include "platform/twain/TwainComponent.h"
#include "scan/ScannerSession.h"

namespace scenario {
namespace {

namespace fs = std::filesystem;
using platform::ControlId;
using DialogKind = fakes::FakeToolkit::Answer::Kind;

// Tab order used by `leave`: the control after the one left takes the focus, and the last entry
// wraps to the first.
constexpr ControlId kFocusOrder[] = {
    ControlId::kRadioButton1, ControlId::kRadioButton2, ControlId::kRadioButton3, ControlId::kEdit3,
    ControlId::kButton4,      ControlId::kComboBox1,    ControlId::kComboBox2,    ControlId::kEdit1,
    ControlId::kCheckBox2,    ControlId::kButton1,      ControlId::kButton2,      ControlId::kEdit2,
    ControlId::kCheckBox1,    ControlId::kButton3};

// Only these controls get a yes/no in the "checked" column; every other row shows "-".
bool IsCheckable(ControlId control) {
  switch (control) {
    case ControlId::kRadioButton1:
    case ControlId::kRadioButton2:
    case ControlId::kRadioButton3:
    case ControlId::kCheckBox1:
    case ControlId::kCheckBox2:
      return true;
    default:
      return false;
  }
}

// An empty `from` would match at every position and never end, so it is refused. The search
// resumes after the inserted text, so a `to` that contains `from` is not scanned again: "aa" with
// "a" -> "aa" gives "aaaa" and stops.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  for (std::size_t pos = text.find(from); pos != std::string::npos;
       pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
}

// Going through std::u8string makes the bytes read as UTF-8 and not in the narrow native encoding,
// which on Windows is the ANSI code page.
fs::path Utf8Path(const std::string& utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

const char* YesNo(bool value) { return value ? "yes" : "no"; }

// The address of the local server the scenario sends to ("$SERVER"), from the environment.
std::string ServerAddress() {
  // Unset gives an empty address; "$SERVER" then expands to nothing, and Printable's reverse
  // replacement does nothing.
  const char* server = std::getenv("PRELAVKA_SCENARIO_SERVER");
  return server == nullptr ? std::string() : std::string(server);
}

// Overwrites any earlier value, so the last call for a name wins.
void SetEnvironment(const char* name, const std::string& value) {
#ifdef _WIN32
  _putenv_s(name, value.c_str());
#else
  setenv(name, value.c_str(), 1);
#endif
}

}  // namespace

Runner::Runner(std::ostream& out, std::string work_folder)
    : out_(out), work_native_(std::move(work_folder)) {
  // The work folder as the program sees it, in cp1250; Printable swaps it back to "$WORK" in the
  // program's output.
  work_cp1250_ = platform::Cp1250Path(Utf8Path(work_native_));
  // The default library until `scanner-library` replaces it.
  scanner_library_ = VIRTUAL_SCANNER_PATH;
  toolkit_.SetAnswerer(
      [this](const fakes::FakeToolkit::Dialog& dialog) { return AnswerDialog(dialog); });
  toolkit_.SetUnexpectedDialogHandler([](const fakes::FakeToolkit::Dialog&) {});
  // Each time the program handles its messages, one queued command runs, as one click or key would
  // wait in a real queue.
  toolkit_.SetOnProcessMessages([this] { RunQueued(1); });
  AddKeywords();
}

Runner::~Runner() = default;

std::string Runner::Expand(const std::string& utf8) const {
  std::string text = utf8;
  // "$WORK" is replaced before "$SERVER"; both are replaced at every place they occur.
  ReplaceAll(text, "$WORK", work_native_);
  ReplaceAll(text, "$SERVER", ServerAddress());
  return text;
}

std::string Runner::ProgramText(const std::string& utf8) const {
  std::string cp1250;
  // Characters without a cp1250 byte reach the program as "?", as through a real toolkit.
  if (!text::Utf8ToCp1250(Expand(utf8), cp1250)) cp1250 = "?";
  // Only text that starts with "$WORK" gets native separators, so slashes in other text reach the
  // program as written: "$WORK/a/b" becomes "<work>\a\b" on Windows.
  if (platform::kPathSeparator != '/' && utf8.starts_with("$WORK")) {
    std::replace(cp1250.begin(), cp1250.end(), '/', platform::kPathSeparator);
  }
  return cp1250;
}

// Unlike ProgramText, this keeps UTF-8 and turns every '/' into the native separator, whatever the
// text starts with.
std::string Runner::NativePathText(const std::string& utf8) const {
  std::string path = Expand(utf8);
  if (platform::kPathSeparator != '/') {
    std::replace(path.begin(), path.end(), '/', platform::kPathSeparator);
  }
  return path;
}

fs::path Runner::ScenarioPath(const std::string& utf8) const {
  return Utf8Path(NativePathText(utf8));
}

// Does the reverse of ProgramText on text from the program, so output does not depend on the work
// folder, the server or the platform. The work folder is replaced while it still has native
// separators, before these become '/'.
std::string Runner::Printable(std::string_view cp1250) const {
  std::string text(cp1250);
  ReplaceAll(text, work_cp1250_, "$WORK");
  ReplaceAll(text, ServerAddress(), "$SERVER");
  if (platform::kPathSeparator != '/') {
    // Every native separator becomes '/', in any text, not only in paths.
    std::replace(text.begin(), text.end(), platform::kPathSeparator, '/');
  }
  return text::Cp1250ToUtf8(text);
}

std::string Runner::Quoted(std::string_view cp1250) const { return QuotedUtf8(Printable(cp1250)); }

// The path holds Unicode, so it is compared with the UTF-8 work folder and not with work_cp1250_.
std::string Runner::QuotedPath(const fs::path& path) const {
  const std::u8string utf8 = path.u8string();
  std::string text(utf8.begin(), utf8.end());
  ReplaceAll(text, work_native_, "$WORK");
  if (platform::kPathSeparator != '/') {
    std::replace(text.begin(), text.end(), platform::kPathSeparator, '/');
  }
  return QuotedUtf8(text);
}

// Keeps each shown value on one output line: a"b followed by a line end prints as "a\"b\n".
std::string Runner::QuotedUtf8(std::string_view utf8) const {
  std::string out = "\"";
  for (const char c : utf8) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Returns false so a handler can end with `return Fail(...)`. errors_ is only set by Run, so this
// is only called while Run is running.
bool Runner::Fail(const Command& command, const std::string& message) {
  *errors_ << "scenario line " << command.line << " (" << command.keyword << "): " << message
           << "\n";
  return false;
}

// Answers a dialog the program opens with the front of answers_, and only when that answer suits
// the dialog's kind. An answer that does not suit stays at the front for a later dialog. Each
// dialog and the answer given are echoed to the output.
std::optional<fakes::FakeToolkit::Answer> Runner::AnswerDialog(
    const fakes::FakeToolkit::Dialog& dialog) {
  std::string shown;
  switch (dialog.kind) {
    case DialogKind::kMessageBox:
      shown = "message box " + Quoted(dialog.text);
      break;
    case DialogKind::kErrorBox:
      shown = "error box " + Quoted(dialog.text);
      break;
    case DialogKind::kBrowseForFolder:
      shown = "folder browser " + Quoted(dialog.text) + " at " + QuotedPath(dialog.start_folder);
      break;
    case DialogKind::kAskForNewFolder:
      shown = "new-folder dialog at " + QuotedPath(dialog.start_folder);
      break;
    case DialogKind::kChooseFromList:
      shown = "list " + Quoted(dialog.text);
      break;
  }
  const bool is_box =
      dialog.kind == DialogKind::kMessageBox || dialog.kind == DialogKind::kErrorBox;
  const bool is_folder =
      dialog.kind == DialogKind::kBrowseForFolder || dialog.kind == DialogKind::kAskForNewFolder;
  const Answer* next = answers_.empty() ? nullptr : &answers_.front();
  // OK and cancel both return this with no folder and no index; only a folder answer or a list
  // choice fills one in.
  fakes::FakeToolkit::Answer answer{dialog.kind, std::nullopt, std::nullopt};
  std::string given;
  // A box is answered even with answers_ empty, and an "answer cancel" at the front is left for
  // the next dialog.
  if (is_box) {
    // A box has only its OK button: an "answer ok" is taken when it is next, none is needed.
    if (next != nullptr && next->kind == Answer::Kind::kOk) answers_.pop_front();
    given = "OK";
  } else if (next != nullptr && is_folder && next->kind == Answer::Kind::kFolder) {
    answer.folder = next->folder;
    given = QuotedPath(next->folder);
    answers_.pop_front();
  } else if (next != nullptr && !is_box && next->kind == Answer::Kind::kCancel) {
    given = "cancel";
    answers_.pop_front();
  } else if (next != nullptr && dialog.kind == DialogKind::kChooseFromList &&
             next->kind == Answer::Kind::kChoose) {
    answer.index = next->index;
    given = std::to_string(next->index);
    answers_.pop_front();
  } else {
    // With no suitable answer the toolkit gets nothing, and the output marks the dialog so the
    // scenario shows it was not foreseen.
    out_ << "  " << shown << " -> cancel (UNEXPECTED: no answer for it in the scenario)\n";
    return std::nullopt;
  }
  out_ << "  " << shown << " -> " << given << "\n";
  return answer;
}

bool Runner::Start() {
  // Run calls this on the first running-phase command and again at the end; only the first call
  // does anything.
  if (started_) return true;
  started_ = true;
  shell_ = std::make_unique<app::Shell>(system_, toolkit_);
  form_ = std::make_unique<ui::TForm1>(*shell_, toolkit_);
  // The stub scanner replaces the form's scanner startup: the session opens at once and
  // DescribeStubScanner reports the listed capabilities.
  if (stub_scanner_) {
    form_->set_scanner_startup({.attach_trace = {},
                                .open = [] { return true; },
                                .describe = [this] { DescribeStubScanner(); }});
  }
  // The virtual scanner's script and library must be in place before the shell starts and the form
  // is created.
  if (virtual_scanner_) InstallVirtualScanner();
  shell_->Start();
  // An empty server_ means no `server` command was given, and the host is left as the shell set
  // it.
  if (!server_.empty()) shell_->OverrideServerHost(server_);
  // FormCreate runs last, inside an event dispatch, after the environment, scanner and server
  // settings are all in place.
  platform::DispatchEvent(toolkit_, [&] { form_->FormCreate(); });
  return true;
}

void Runner::InstallVirtualScanner() {
  // The virtual scanner reads its script from the file the environment names, at every opening
  // of the source manager.
  const fs::path script_path = Utf8Path(work_native_).parent_path() / "virtual-scanner.txt";
  // Binary mode writes the "\n" line ends unchanged. The file lies in the work folder's parent, so
  // `files $WORK` does not list it.
  std::ofstream(script_path, std::ios::binary) << scanner_script_;
  const std::u8string script_name = script_path.u8string();
  SetEnvironment("PRELAVKA_VIRTUAL_SCANNER_SCRIPT",
                 std::string(script_name.begin(), script_name.end()));
  scan::InstallScannerSession(*form_, *shell_, toolkit_, scanner_library_);
}

void Runner::DescribeStubScanner() {
  // As the scanner session applies what the scanner reported.
  ui::ScannerFlags& flags = form_->scanner_flags();
  flags = *stub_scanner_;
  // Button1 follows the flatbed flag and Button2 the feeder flag.
  toolkit_.SetEnabled(ControlId::kButton1, flags.flatbed);
  toolkit_.SetEnabled(ControlId::kButton2, flags.feeder);
  // Without a feeder, the duplex label and check box keep whatever state they had.
  if (flags.feeder) {
    toolkit_.SetEnabled(ControlId::kLabel11, flags.duplex);
    toolkit_.SetEnabled(ControlId::kCheckBox2, flags.duplex);
  }
  toolkit_.BringToForeground();
}

void Runner::AddKeywords() {
  AddEnvironmentKeywords();
  AddFileKeywords();
  AddActionKeywords();
}

void Runner::AddEnvironmentKeywords() {
  // Stored as cp1250, the text the program would see.
  keywords_["executable"] = {Phase::kBeforeStart, [this](const Command& c) {
                               system_.executable_path = ProgramText(c.rest);
                               return true;
                             }};
  keywords_["arguments"] = {Phase::kBeforeStart, [this](const Command& c) {
                              try {
                                // std::stoi reads a leading number, so "3 extra" gives 3. Text
                                // with no number, or a number out of the int range, throws and
                                // fails the command.
                                system_.argument_count = std::stoi(c.rest);
                              } catch (const std::exception&) {
                                return Fail(c, "a count of arguments is needed");
                              }
                              return true;
                            }};
  keywords_["documents"] = {Phase::kBeforeStart, [this](const Command& c) {
                              // "none" leaves the program with no documents folder at all.
                              if (c.rest == "none") {
                                system_.raw_documents_folder.reset();
                              } else {
                                system_.raw_documents_folder = ScenarioPath(c.rest);
                              }
                              return true;
                            }};
  keywords_["fallback"] = {Phase::kBeforeStart, [this](const Command& c) {
                             system_.fallback_application_folder = ScenarioPath(c.rest);
                             return true;
                           }};
  // A stand-in for a scanner until the scanning subsystem is there: the session opens and the
  // listed capabilities (flatbed, feeder, duplex) are what the scanner reports.
  keywords_["stub-scanner"] = {Phase::kBeforeStart, [this](const Command& c) {
                                 // Each word sets one flag on top of these starting values. A word
                                 // that is not a capability fails the command and leaves any
                                 // earlier stub_scanner_ as it was. A later `stub-scanner`
                                 // replaces the earlier one.
                                 ui::ScannerFlags flags{true, false, false, false};
                                 for (const std::string& word : c.Words()) {
                                   if (word == "flatbed") {
                                     flags.flatbed = true;
                                   } else if (word == "feeder") {
                                     flags.feeder = true;
                                   } else if (word == "duplex") {
                                     flags.duplex = true;
                                   } else {
                                     return Fail(c, "capabilities: flatbed, feeder, duplex");
                                   }
                                 }
                                 stub_scanner_ = flags;
                                 return true;
                               }};
  // The virtual scanner as the scanner: each statement of its script on a line of its own
  // ("scanner source Feeder", "scanner cap ICAP_UNITS enum 0", ...; tools/virtual_scanner).
  keywords_["scanner"] = {Phase::kBeforeStart, [this](const Command& c) {
                            virtual_scanner_ = true;
                            // Each command adds one line, so the script keeps the order of the
                            // scenario.
                            scanner_script_ += c.rest + "\n";
                            return true;
                          }};
  // Another source manager library in place of the virtual scanner ("none": a missing one).
  keywords_["scanner-library"] = {Phase::kBeforeStart, [this](const Command& c) {
                                    // Choosing a library also turns on the virtual scanner, so the
                                    // session is installed with it.
                                    virtual_scanner_ = true;
                                    scanner_library_ =
                                        c.rest == "none" ? NativePathText("$WORK/no-twain-library")
                                                         : NativePathText(c.rest);
                                    return true;
                                  }};
  // Where the send goes: host and port ("server $SERVER": the local depository server).
  keywords_["server"] = {Phase::kBeforeStart, [this](const Command& c) {
                           server_ = ProgramText(c.rest);
                           return true;
                         }};
  keywords_["env"] = {Phase::kBeforeStart, [this](const Command& c) {
                        // The first word is the variable's name and the rest is its path. A
                        // repeated name keeps the last path.
                        system_.environment[c.FirstWord()] = ScenarioPath(c.AfterFirstWord());
                        return true;
                      }};
}

void Runner::AddFileKeywords() {
  keywords_["mkdir"] = {Phase::kAnyTime, [this](const Command& c) {
                          std::error_code error;
                          // Creates all missing parents. A folder that already exists is not an
                          // error.
                          fs::create_directories(Utf8Path(NativePathText(c.rest)), error);
                          return error ? Fail(c, error.message()) : true;
                        }};
  keywords_["file"] = {Phase::kAnyTime, [this](const Command& c) {
                         // Creates an empty file, or empties one that exists.
                         std::ofstream file(Utf8Path(NativePathText(c.rest)), std::ios::binary);
                         return file ? true : Fail(c, "cannot create the file");
                       }};
  keywords_["files"] = {
      Phase::kAnyTime, [this](const Command& c) {
        std::vector<std::string> names;
        std::error_code error;
        // With an error code, a folder that does not exist yields no entries and the error is
        // checked after the loop.
        for (const auto& entry : fs::directory_iterator(Utf8Path(NativePathText(c.rest)), error)) {
          const std::u8string name = entry.path().filename().u8string();
          names.emplace_back(name.begin(), name.end());
          std::error_code type_error;
          // An entry whose type cannot be read is listed without the "/".
          if (entry.is_directory(type_error)) names.back() += "/";
        }
        if (error) return Fail(c, error.message());
        // Sorted, so the listing is the same whatever order the file system returns.
        std::sort(names.begin(), names.end());
        // This space and the one before each name give the two-space indent of other output lines.
        out_ << " ";
        for (const std::string& name : names) out_ << " " << name;
        out_ << (names.empty() ? " (empty)\n" : "\n");
        return true;
      }};
}

void Runner::AddActionKeywords() {
  // Reports an unknown name itself; the caller only needs to return false.
  auto control_of = [this](const Command& command) -> std::optional<ControlId> {
    const std::optional<ControlId> control = platform::ControlByName(command.FirstWord());
    if (!control) Fail(command, "no control named \"" + command.FirstWord() + "\"");
    return control;
  };
  // Run starts the program for this command and does not call the handler, so it only has an
  // effect before the program has started.
  keywords_["start"] = {Phase::kRunning, [](const Command&) { return true; }};  // see Run
  keywords_["click"] = {Phase::kRunning, [this, control_of](const Command& c) {
                          const auto control = control_of(c);
                          if (!control) return false;
                          // A disabled control takes no click; the scenario notes it and goes on.
                          if (!toolkit_.Click(*control)) out_ << "  (disabled: no click)\n";
                          return true;
                        }};
  keywords_["type"] = {Phase::kRunning, [this, control_of](const Command& c) {
                         const auto control = control_of(c);
                         if (!control) return false;
                         // The folder box takes a path with every character; other boxes
                         // take cp1250 text.
                         if (*control == ControlId::kEdit3) {
                           toolkit_.TypePath(*control, ScenarioPath(c.AfterFirstWord()));
                         } else {
                           toolkit_.Type(*control, ProgramText(c.AfterFirstWord()));
                         }
                         return true;
                       }};
  keywords_["focus"] = {Phase::kRunning, [this, control_of](const Command& c) {
                          const auto control = control_of(c);
                          if (!control) return false;
                          toolkit_.MoveFocus(*control);
                          return true;
                        }};
  keywords_["leave"] = {
      Phase::kRunning, [this, control_of](const Command& c) {
        const auto control = control_of(c);
        if (!control) return false;
        // A control outside kFocusOrder cannot be left. Leaving the last entry, kButton3, moves
        // the focus to kRadioButton1.
        const auto* it = std::find(std::begin(kFocusOrder), std::end(kFocusOrder), *control);
        if (it == std::end(kFocusOrder)) return Fail(c, "the control takes no focus");
        const auto* next = it + 1 == std::end(kFocusOrder) ? std::begin(kFocusOrder) : it + 1;
        // The focus is moved to the control first, so the next move leaves that control even if
        // the focus was elsewhere.
        if (toolkit_.focus() != *control) toolkit_.MoveFocus(*control);
        toolkit_.MoveFocus(*next);
        return true;
      }};
  // Keys the window hears whatever has the focus (also with every control disabled).
  keywords_["key"] = {Phase::kRunning, [this](const Command& c) {
                        // Escape is the only key handled.
                        if (c.rest != "Escape") return Fail(c, "keys: Escape");
                        toolkit_.PressEscape();
                        return true;
                      }};
  // A command that waits in the window's queue: the next loop that handles the window's messages
  // takes it (a send's packing and upload, or `run`), as it takes a real click or key while the
  // window is busy. Also `show` and `files`, to look at the window and the disk at that moment.
  keywords_["queue"] = {
      Phase::kRunning, [this](const Command& c) {
        // The rest of the line is parsed as a scenario of its own, and only its first command is
        // kept.
        const std::vector<Command> parsed = ParseScenario(c.rest);
        const auto it = parsed.empty() ? keywords_.end() : keywords_.find(parsed.front().keyword);
        // Environment keywords and commands that steer the run itself cannot wait in the queue.
        // File keywords can, because they are allowed at any time.
        if (it == keywords_.end() || it->second.phase == Phase::kBeforeStart ||
            it->first == "start" || it->first == "queue" || it->first == "run" ||
            it->first == "answer") {
          return Fail(c, "queue takes an action (click, type, key, ...), show or files");
        }
        Command queued = parsed.front();
        // Keeps the line of the `queue` command, so a failure is reported where the scenario
        // queued it.
        queued.line = c.line;
        queued_.push_back(std::move(queued));
        return true;
      }};
  keywords_["answer"] = {
      Phase::kRunning, [this](const Command& c) {
        const std::string kind = c.FirstWord();
        if (kind == "ok") {
          // Answers wait in order; AnswerDialog takes them from the front.
          answers_.push_back({Answer::Kind::kOk, {}, 0});
        } else if (kind == "cancel") {
          answers_.push_back({Answer::Kind::kCancel, {}, 0});
        } else if (kind == "folder") {
          answers_.push_back({Answer::Kind::kFolder, ScenarioPath(c.AfterFirstWord()), 0});
        } else if (kind == "choose") {
          try {
            // std::stoi reads a leading number, and text with no number fails the command.
            answers_.push_back({Answer::Kind::kChoose, {}, std::stoi(c.AfterFirstWord())});
          } catch (const std::exception&) {
            return Fail(c, "choose needs an index");
          }
        } else {
          return Fail(c, "answer ok, cancel, folder <path> or choose <index>");
        }
        return true;
      }};
  keywords_["run"] = {Phase::kRunning, [this](const Command&) {
                        // Runs every command queued so far, then the toolkit's posted messages.
                        RunQueued(queued_.size());
                        const int count = toolkit_.RunPostedMessages();
                        // A scanner whose source manager passes window messages sees some.
                        int message = 0;
                        // Gives the TWAIN message filter up to 10 calls, stopping at the first
                        // that returns false, so a source manager that passes window messages gets
                        // them.
                        for (int i = 0; i < 10 && platform::TwainMessageFilter(&message); ++i) {
                        }
                        out_ << "  (" << count << " posted message" << (count == 1 ? "" : "s")
                             << " ran)\n";
                        return true;
                      }};
  keywords_["show"] = {Phase::kRunning, [this](const Command& c) {
                         std::vector<ControlId> controls;
                         // With no names the whole window is printed; with names, only those rows.
                         for (const std::string& name : c.Words()) {
                           const std::optional<ControlId> control = platform::ControlByName(name);
                           if (!control) return Fail(c, "no control named \"" + name + "\"");
                           controls.push_back(*control);
                         }
                         PrintWindow(controls);
                         return true;
                       }};
}

// Returns how many commands ran. A failed handler cannot report back through the toolkit's
// callback, so it sets queued_failed_, and Run checks that after each command.
int Runner::RunQueued(std::size_t at_most) {
  int count = 0;
  while (!queued_.empty() && static_cast<std::size_t>(count) < at_most) {
    // The command is taken out of the queue before its handler runs, so a handler that handles
    // messages again does not take it a second time.
    const Command command = std::move(queued_.front());
    queued_.pop_front();
    ++count;
    out_ << "  (the window's loop takes: " << command.keyword << (command.rest.empty() ? "" : " ")
         << command.rest << ")\n";
    // `queue` accepts only keywords found in keywords_, so at() finds each one.
    if (!keywords_.at(command.keyword).handler(command)) queued_failed_ = true;
  }
  return count;
}

// Returns 2 on an unknown keyword, an environment command after the start, or a failed command,
// and then prints nothing more. Otherwise it returns 0, even when the program exits, and prints
// unused answers, untaken queued commands, the run log and the window.
int Runner::Run(const std::vector<Command>& commands, std::ostream& errors) {
  errors_ = &errors;
  std::optional<int> exit_code;
  try {
    for (const Command& command : commands) {
      const auto it = keywords_.find(command.keyword);
      if (it == keywords_.end()) {
        Fail(command, "unknown keyword");
        return 2;
      }
      const Phase phase = it->second.phase;
      // Environment keywords change what Start reads, so they are refused once it has run.
      if (phase == Phase::kBeforeStart && started_) {
        Fail(command, "the environment is set before the program starts");
        return 2;
      }
      if (phase == Phase::kRunning && !started_) {
        out_ << "> start\n";
        Start();
      }
      // "start" only triggers the start above; it is echoed there and has no handler to call.
      if (command.keyword != "start") {
        out_ << "> " << command.keyword << (command.rest.empty() ? "" : " ") << command.rest
             << "\n";
        // A queued command that failed while this one ran stops the scenario just as a failure of
        // this command does.
        if (!it->second.handler(command) || queued_failed_) return 2;
      }
    }
    // A scenario with only environment or file commands still starts the program, so the run log
    // and window are printed.
    if (!started_) {
      out_ << "> start\n";
      Start();
    }
  } catch (const fakes::ExitCalled& exit) {
    // After the program exits, the remaining commands are skipped and the window is not printed.
    exit_code = exit.code;
    out_ << "  (the program ended with exit code " << exit.code
         << "; the commands after this one are not run)\n";
  }
  if (!answers_.empty()) out_ << "(" << answers_.size() << " answers not used)\n";
  if (!queued_.empty()) out_ << "(" << queued_.size() << " queued commands not taken)\n";
  PrintRunLog();
  if (!exit_code) PrintWindow({});
  return 0;
}

void Runner::PrintRunLog() {
  out_ << "== run log ==\n";
  // No shell means the program never started.
  if (!shell_ || shell_->run_log() == nullptr) {
    out_ << "(no run log)\n";
    return;
  }
  std::ifstream in(shell_->run_log()->path(), std::ios::binary);
  // A log that cannot be opened reads as empty text and prints nothing.
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string text = Printable(log);
  // Line ends are shown alike on every platform.
  ReplaceAll(text, "\r\n", "\n");
  out_ << text;
  // A last line with no line end is marked, so it can be told apart from a complete line.
  if (!text.empty() && text.back() != '\n') out_ << "\\ (no line end)\n";
}

void Runner::PrintWindow(const std::vector<ControlId>& only) {
  // Only the rows asked for, with no heading or caption.
  if (!only.empty()) {
    for (const ControlId control : only) PrintControl(control);
    return;
  }
  out_ << "== window ==\n";
  out_ << "caption: " << Quoted(toolkit_.Caption()) << "\n";
  const auto focus = toolkit_.focus();
  out_ << "focus: " << (focus ? std::string(platform::ControlName(*focus)) : "(none)") << "\n";
  if (!toolkit_.posted().empty()) {
    out_ << "posted messages waiting: " << toolkit_.posted().size() << "\n";
  }
  // Columns are 14, 8, 8 and 8 wide, left-aligned; PrintControl uses the same widths.
  out_ << std::left << std::setw(14) << "control" << std::setw(8) << "enabled" << std::setw(8)
       << "checked" << std::setw(8) << "visible"
       << "text\n";
  for (const ControlId control : platform::AllControls()) PrintControl(control);
}

void Runner::PrintControl(ControlId control) {
  out_ << std::left << std::setw(14) << platform::ControlName(control) << std::setw(8)
       << YesNo(toolkit_.Enabled(control)) << std::setw(8)
       << (IsCheckable(control) ? YesNo(toolkit_.Checked(control)) : "-") << std::setw(8)
       << YesNo(toolkit_.Visible(control));
  // The progress bar shows its position in place of text.
  if (control == ControlId::kProgressBar1) {
    out_ << "position " << toolkit_.Position(control);
  } else if (control == ControlId::kEdit3) {
    // The folder box holds a path: shown with every character, as the real box shows it.
    out_ << QuotedPath(toolkit_.PathText(control));
  } else {
    out_ << Quoted(toolkit_.Text(control));
  }
  // Rows for controls with items also list them, each quoted.
  const std::vector<std::string> items = toolkit_.Items(control);
  if (!items.empty()) {
    out_ << " items:";
    for (const std::string& item : items) out_ << " " << Quoted(item);
  }
  out_ << "\n";
}

}  // namespace scenario
