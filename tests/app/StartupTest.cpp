/*
 * Tests the start-up half of the shell against a fake system and toolkit: picking the language
 * from the executable's name, looking up translations, and what Shell::Start derives and creates.
 * The fixture gives the documents folder as an unexpanded "%HOME%" path, with HOME set to a temp
 * root. Each Start must expand it and create the application folder and its run log there.
 * Fallback, failure and second-copy cases check that Start either lands in the fallback folder or
 * shows one expected box and exits, the fake's exit arriving as a thrown ExitCalled.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "app/PomocnaUnita.h"
#include "app/Shell.h"
#include "platform/Cp1250.h"
#include "platform/FileSystem.h"
#include "tests/app/TestFolder.h"
#include "tests/fakes/FakeSystem.h"
#include "tests/fakes/FakeToolkit.h"

namespace {

using namespace text::literals;
using testing_support::ReadFile;
using testing_support::TestFolder;

// The separator as a std::string so paths can be built with +.
const std::string kSep(platform::kPathSeparatorText);

// Only a lowercase "_en" right before a final ".exe" gives index 1. Case differences, other
// suffixes, a bare "en", anything after ".exe" and the empty path all give 0.
TEST(LanguageIndexFromPath, OnlyALowerCaseSuffixAtTheVeryEndSelectsALanguage) {
  const struct {
    const char* path;
    int index;
  } cases[] = {
      {"C:\\Program Files\\scan_en.exe", 1},
      {"scan_en.exe", 1},
      {"_en.exe", 1},
      {"scan_EN.exe", 0},
      {"SCAN_EN.EXE", 0},
      {"scan.exe", 0},
      {"scan_cs.exe", 0},
      {"scan_de.exe", 0},
      {"en.exe", 0},
      {"C:\\a.exe\\scan_en.exe", 0},  // the first ".exe" is not at the end
      {"scan_en.exe.bak", 0},
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(app::LanguageIndexFromPath(c.path), c.index) << c.path;
}

// List 1 matches keys regardless of case, and list 0 returns the key itself. A key missing from
// list 1 throws std::out_of_range rather than being echoed.
TEST(Translate, KeysMatchWithoutRegardToCaseAndUnknownKeysFail) {
  app::TranslationList english(1);
  EXPECT_EQ(english.Translate("Prelavka do"), "Scan to");
  EXPECT_EQ(english.Translate("PRELAVKA DO"), "Scan to");
  EXPECT_EQ(english.Translate("zq"), "ZQ");
  EXPECT_EQ(app::TranslationList(0).Translate("Prelavka do"), "Prelavka do");
  EXPECT_THROW(english.Translate("Odeslat"), std::out_of_range);
}

class StartupTest : public ::testing::Test {
 protected:
  StartupTest() {
    // Documents exists up front, so cases that expect it to be used do not fall back.
    std::filesystem::create_directory(folder_.Sub("Documents"));
    // Given unexpanded; Start must replace %HOME% from the fake environment.
    system_.raw_documents_folder =
        "%HOME%" + std::string(platform::kPathSeparatorText) + "Documents";
    system_.environment["HOME"] = folder_.Root();
    // With a trailing separator, the same form in which application_folder is compared later.
    system_.fallback_application_folder = folder_.Sub("fallback") + kSep;
    std::filesystem::create_directory(folder_.Sub("fallback"));
    // Tests that expect a box announce it with ExpectMessageBox; any other dialog fails the test
    // here.
    toolkit_.SetUnexpectedDialogHandler([](const fakes::FakeToolkit::Dialog& d) {
      ADD_FAILURE() << "unexpected dialog: " << d.text;
    });
  }
  // The application folder Start should create inside Documents, with a trailing separator.
  std::string AppFolder() const { return folder_.Sub("Documents") + kSep + "Prelavka" + kSep; }

  TestFolder folder_;
  fakes::FakeSystem system_;
  fakes::FakeToolkit toolkit_;
};

TEST_F(StartupTest, CzechStartWritesTheIdentityAndTheFirstLines) {
  app::Shell shell(system_, toolkit_);
  shell.Start();
  const app::Identity& id = shell.identity();
  EXPECT_EQ(id.language_index, 0);
  EXPECT_EQ(id.language_code, "cs");
  EXPECT_EQ(id.system_name, "ZQ TRIMA");
  EXPECT_EQ(id.program_heading, "Prelavka do ZQ TRIMA");
  // The window title is program_heading followed by the version.
  EXPECT_EQ(id.window_title, "Prelavka do ZQ TRIMA, verze 1.125");
  EXPECT_EQ(id.contact_line,
            std::string("\r\nKontaktujte prosím vývojový tým ZQ TRIMA na adrese "_cp) +
                id.support_address + ".");
  EXPECT_EQ(id.documents_folder, folder_.Sub("Documents"));
  EXPECT_EQ(id.application_folder, AppFolder());
  EXPECT_TRUE(platform::FolderExists(AppFolder()));
  EXPECT_EQ(shell.picker_start_folder(), AppFolder());
  EXPECT_EQ(id.run_log_name, "log.txt");
  // A Czech start writes exactly two lines: a header naming the program, then the version and the
  // fake's OS text.
  EXPECT_EQ(ReadFile(AppFolder() + "log.txt"),
            std::string("V tomto souboru je log posledního spuštění Prelavka do ZQ TRIMA\r\n"_cp) +
                "Verze programu: 1.125, OS: Fake OS (1.0)\r\n");
  // Start leaves the toolkit's application title empty.
  EXPECT_EQ(toolkit_.application_title(), "");
}

TEST_F(StartupTest, EnglishExecutableWithArgumentsUsesTheProcessIdInTheLogName) {
  // The "_en" suffix selects English. Two arguments put the process id (4711 here) into the log
  // name, and empty OS fields give placeholders. This log holds only the version line.
  system_.executable_path = "/opt/prelavka_en" + std::string(platform::kExecutableSuffix);
  system_.argument_count = 2;
  system_.os_product = platform::OsProductInfo{"", "", ""};
  app::Shell shell(system_, toolkit_);
  shell.Start();
  EXPECT_EQ(shell.identity().language_code, "en");
  EXPECT_EQ(shell.identity().window_title, "Scan to ZQ TRIMA, verze 1.125");
  EXPECT_EQ(shell.identity().run_log_name, "log.4711.txt");
  EXPECT_EQ(ReadFile(AppFolder() + "log.4711.txt"),
            "Verze programu: 1.125, OS: [ProductName?] [BuildLab?]\r\n");
}

TEST_F(StartupTest, OsDescriptionFallbacks) {
  // No product info gives the registry notice. The second field is shown in brackets when set, the
  // third only when the second is empty, and all-empty fields give the two placeholders.
  const struct {
    std::optional<platform::OsProductInfo> product;
    std::string description;
  } cases[] = {
      {std::nullopt, std::string("(nemělo by nastat: nelze načíst z registrů)"_cp)},
      {platform::OsProductInfo{"Windows 10 Pro", "", "19041.vb_release"},
       "Windows 10 Pro (19041.vb_release)"},
      {platform::OsProductInfo{"Windows 10 Pro", "19041.1.amd64fre", "ignored"},
       "Windows 10 Pro (19041.1.amd64fre)"},
      {platform::OsProductInfo{"", "", ""}, "[ProductName?] [BuildLab?]"},
  };
  for (const auto& c : cases) {
    // Each case gets its own folder and fakes, so no log stays held between cases.
    TestFolder folder;
    fakes::FakeSystem system;
    system.fallback_application_folder = folder.Path();
    system.os_product = c.product;
    fakes::FakeToolkit toolkit;
    app::Shell shell(system, toolkit);
    shell.Start();
    EXPECT_EQ(shell.identity().os_description, c.description);
  }
}

TEST_F(StartupTest, MissingEmptyOrFileDocumentsFolderFallsBack) {
  std::ofstream(folder_.Sub("a-file")) << "x";
  // Absent, empty, missing, a plain file, and a reference to an unset variable all count as
  // unusable.
  const std::optional<std::string> cases[] = {std::nullopt, std::string(), folder_.Sub("missing"),
                                              folder_.Sub("a-file"),
                                              std::string("%UNSET_REFERENCE%")};
  for (const auto& raw : cases) {
    system_.raw_documents_folder = raw;
    // The shell lives only for one iteration, so its log is released before the next Start opens
    // the same fallback log.
    app::Shell shell(system_, toolkit_);
    shell.Start();
    EXPECT_EQ(shell.identity().application_folder, system_.fallback_application_folder);
    EXPECT_TRUE(
        platform::FileExists(platform::PathPlus(system_.fallback_application_folder, "log.txt")));
  }
}

TEST_F(StartupTest, TrailingSeparatorOfTheDocumentsFolderIsRemoved) {
  // The trailing separator is dropped from documents_folder but is present in application_folder.
  system_.raw_documents_folder = folder_.Sub("Documents") + kSep;
  app::Shell shell(system_, toolkit_);
  shell.Start();
  EXPECT_EQ(shell.identity().documents_folder, folder_.Sub("Documents"));
  EXPECT_EQ(shell.identity().application_folder, AppFolder());
}

TEST_F(StartupTest, ApplicationFolderThatCannotBeMadeIsFatal) {
  // A file named Prelavka where the folder should be.
  std::ofstream(folder_.Sub("Documents") + kSep + "Prelavka") << "x";
  // Exactly one box is expected before the fake exit.
  toolkit_.ExpectMessageBox();
  app::Shell shell(system_, toolkit_);
  try {
    shell.Start();
    FAIL() << "start-up went on";
  } catch (const fakes::ExitCalled& exit) {
    EXPECT_EQ(exit.code, 0);
  }
  ASSERT_EQ(toolkit_.dialogs().size(), 1u);
  // The notice is the folder path followed by contact_line, and the box caption is the window
  // title.
  EXPECT_EQ(toolkit_.dialogs()[0].text, std::string("Nemělo by nastat: nelze vytvořit složku "_cp) +
                                            AppFolder() + shell.identity().contact_line);
  EXPECT_EQ(toolkit_.dialogs()[0].caption, "Prelavka do ZQ TRIMA, verze 1.125");
}

TEST_F(StartupTest, SecondCopyFindsTheLogTakenAndLeavesItUntouched) {
  app::Shell first(system_, toolkit_);
  first.Start();
  const std::string before = ReadFile(AppFolder() + "log.txt");

  // The second copy gets its own toolkit but shares the fake system, so it resolves to the same
  // log path.
  fakes::FakeToolkit toolkit;
  toolkit.ExpectMessageBox();
  app::Shell second(system_, toolkit);
  EXPECT_THROW(second.Start(), fakes::ExitCalled);
  ASSERT_EQ(toolkit.MessageTexts().size(), 1u);
  EXPECT_EQ(toolkit.MessageTexts()[0], std::string("Nemělo by nastat: nelze zapisovat do \r\n"_cp) +
                                           AppFolder() + "log.txt\r\n\r\n" +
                                           std::string("(Není program již jednou spuštěn?)"_cp));
  // The second Start must not have written to or truncated the first copy's log, which the first
  // copy can still append to.
  EXPECT_EQ(ReadFile(AppFolder() + "log.txt"), before);
  first.LogLine("still the first copy's log");
  EXPECT_EQ(ReadFile(AppFolder() + "log.txt"), before + "still the first copy's log\r\n");
}

TEST_F(StartupTest, AUserNameAndFoldersThatCp1250LacksWorkAndShowAsQuestionMarks) {
  // The user Jørgen's documents folder "Документы": the program starts there; texts show "?".
  namespace fs = std::filesystem;
  // Folder names with characters outside cp1250, built from native paths so the filesystem sees
  // the real names.
  const fs::path home =
      platform::FileInFolder(platform::NativePath(folder_.Root()), fs::path(u8"J\u00f8rgen"));
  const fs::path documents = platform::FileInFolder(
      home, fs::path(u8"\u0414\u043e\u043a\u0443\u043c\u0435\u043d\u0442\u044b"));
  ASSERT_TRUE(fs::create_directories(documents));
  system_.environment["HOME"] = home;
  system_.raw_documents_folder =
      platform::PathPlus(platform::FileInFolder("%HOME%", documents.filename()), kSep);
  app::Shell first(system_, toolkit_);
  first.Start();
  const fs::path application_folder =
      platform::PathPlus(platform::FileInFolder(documents, "Prelavka"), kSep);
  // Compared as native paths: the identity keeps the real names even though cp1250 cannot spell
  // them.
  EXPECT_EQ(first.identity().documents_folder.native(), documents.native());
  EXPECT_EQ(first.identity().application_folder.native(), application_folder.native());
  const fs::path log = platform::PathPlus(application_folder, "log.txt");
  EXPECT_TRUE(platform::FileExists(log));
  EXPECT_EQ(first.run_log()->path().native(), log.native());

  // A second copy names the log in its box, readable: "?" only for what cp1250 lacks.
  fakes::FakeToolkit toolkit;
  toolkit.ExpectMessageBox();
  app::Shell second(system_, toolkit);
  EXPECT_THROW(second.Start(), fakes::ExitCalled);
  // Each character cp1250 lacks becomes one "?": one in the home folder's name, nine for the
  // documents folder's nine letters.
  const std::string shown =
      folder_.Path() + "J?rgen" + kSep + "?????????" + kSep + "Prelavka" + kSep + "log.txt";
  EXPECT_EQ(
      toolkit.MessageTexts(),
      std::vector<std::string>{std::string("Nemělo by nastat: nelze zapisovat do \r\n"_cp) + shown +
                               "\r\n\r\n" + std::string("(Není program již jednou spuštěn?)"_cp)});
}

TEST_F(StartupTest, LogFolderThatCannotBeWrittenShowsTheBoxAndExits) {
  // No documents folder and a fallback folder that does not exist, so the log cannot be created
  // anywhere.
  system_.raw_documents_folder = std::nullopt;
  system_.fallback_application_folder = folder_.Sub("no-such-folder") + kSep;
  toolkit_.ExpectMessageBox();
  app::Shell shell(system_, toolkit_);
  try {
    shell.Start();
    FAIL() << "start-up went on";
  } catch (const fakes::ExitCalled& exit) {
    EXPECT_EQ(exit.code, 0);
  }
}

}  // namespace
