// A main window over the fake toolkit, with a shell whose run log and application folder live in
// a fresh temporary folder. Every dialog must be answered by the test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/Shell.h"
#include "platform/Cp1250.h"
#include "platform/FileSystem.h"
#include "tests/app/TestFolder.h"
#include "tests/fakes/FakeSystem.h"
#include "tests/fakes/FakeToolkit.h"
#include "ui/Unit1.h"

namespace ui_test {

inline const std::string kSep(platform::kPathSeparatorText);

class FormTest : public ::testing::Test {
 protected:
  FormTest() {
    app::Identity identity;
    identity.system_name = "ZQ TRIMA";
    identity.program_heading = "Prelavka do ZQ TRIMA";
    identity.window_title = "Prelavka do ZQ TRIMA, verze 1.125";
    identity.application_folder = folder_.Sub("Prelavka") + kSep;
    std::filesystem::create_directory(folder_.Sub("Prelavka"));
    EXPECT_TRUE(shell_.StartWith(identity, folder_.Sub("log.txt")));
    toolkit_.SetUnexpectedDialogHandler([](const fakes::FakeToolkit::Dialog& dialog) {
      ADD_FAILURE() << "unexpected dialog: " << dialog.text << " at " << dialog.start_folder;
    });
  }
  ~FormTest() override { EXPECT_EQ(toolkit_.UnansweredScript(), 0u) << "unanswered dialogs"; }

  // FormCreate for a window without a scanner.
  void CreateWithoutScanner() { form_.FormCreate(); }
  // FormCreate for a window whose scanner session found a scanner with these capabilities.
  void CreateWithScanner(ui::ScannerFlags flags) {
    flags.available = true;
    form_.set_scanner_startup({.attach_trace = {},
                               .open = [] { return true; },
                               .describe = [this, flags] { form_.scanner_flags() = flags; }});
    form_.FormCreate();
  }

  // A folder under the test folder, made with its parents; the path has no final separator.
  std::string MakeFolder(const std::string& relative) {
    const std::string path = folder_.Sub(relative);
    std::filesystem::create_directories(platform::NativePath(path));
    return path;
  }
  // Empty files in a folder.
  static void MakeFiles(const std::string& folder, std::initializer_list<std::string> names) {
    for (const std::string& name : names) MakeFile(folder + kSep + name);
  }
  static void MakeFile(const std::string& path) {
    platform::File file;
    ASSERT_TRUE(file.Open(path, platform::File::Mode::kCreate)) << path;
  }
  // Every control's state as one line each: name, enabled, checked, text (ProgressBar1: its
  // position). Label8, the send's own status line, is left out: it reads "" after every send.
  std::vector<std::string> WindowState() const {
    std::vector<std::string> state;
    for (const platform::ControlId control : platform::AllControls()) {
      if (control == platform::ControlId::kLabel8) continue;
      state.push_back(std::string(platform::ControlName(control)) + " " +
                      (Enabled(control) ? "on " : "off ") + (Checked(control) ? "x " : "- ") +
                      (control == platform::ControlId::kProgressBar1
                           ? std::to_string(toolkit_.Position(control))
                           : Text(control)));
    }
    return state;
  }
  // The notice of a send that did not go through: the notice, an empty line, and where the
  // pages are.
  static std::string WithKept(const std::string& notice, const std::string& folder) {
    using namespace text::literals;
    return notice + (notice.ends_with("\r\n") ? "\r\n" : "\r\n\r\n") +
           "Stránky zůstaly ve složce "_cp + folder + ", dávku lze odeslat znovu."_cp;
  }
  std::string Log() const { return testing_support::ReadFile(folder_.Sub("log.txt")); }
  std::string AppFolder() const {
    return platform::Cp1250Path(shell_.identity().application_folder);
  }
  std::string Text(platform::ControlId control) const { return toolkit_.Text(control); }
  bool Enabled(platform::ControlId control) const { return toolkit_.Enabled(control); }
  bool Checked(platform::ControlId control) const { return toolkit_.Checked(control); }

  testing_support::TestFolder folder_;
  fakes::FakeSystem system_;
  fakes::FakeToolkit toolkit_;
  app::Shell shell_{system_, toolkit_};
  ui::TForm1 form_{shell_, toolkit_};
};

}  // namespace ui_test
