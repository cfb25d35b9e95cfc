/*
 * Tests TwainComponent, its sources and the loader for the source-manager library against a
 * virtual scanner, whose behaviour each test sets with a text script. The fixture builds a new
 * component for each script and points it at the virtual scanner library. It writes every
 * component event into a list of strings, so a test compares that list with an expected sequence
 * and also checks the scanner's own record of the TWAIN triplets it received. A scan runs as Open,
 * then Enable (load, set the transfer mode, enable), then messages delivered through the filter,
 * ProcessNativeMessage or posted notices until the source disables. Messages that the fake toolkit
 * posts reach the component through a forwarder set as the toolkit's event sink.
 */
#include "platform/twain/TwainComponent.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "tests/fakes/FakeToolkit.h"
#include "tests/platform/twain/VirtualScannerControl.h"

namespace platform {
namespace {

using namespace twain;
using testing_twain::kVirtualScannerPath;
using testing_twain::Triplet;
using testing_twain::VirtualScannerControl;

TEST(SourceManagerLibrary, WindowsSearchOrder) {
  // The third folder ends in a backslash, yet the expected candidates have no doubled separator,
  // so the joining must allow for a trailing one.
  SourceManagerFolders folders{"C:\\WINDOWS", "C:\\WINDOWS\\system32", "D:\\Prelavka\\"};
  // With false, each folder yields only TWAIN_32.DLL, in the folders' order.
  EXPECT_EQ(
      WindowsSourceManagerCandidates(folders, false),
      (std::vector<std::string>{"C:\\WINDOWS\\TWAIN_32.DLL", "C:\\WINDOWS\\system32\\TWAIN_32.DLL",
                                "D:\\Prelavka\\TWAIN_32.DLL"}));
  // With true, every folder is first tried for TWAINDSM.DLL, and only then is every folder tried
  // again for TWAIN_32.DLL: six candidates from three folders.
  EXPECT_EQ(WindowsSourceManagerCandidates(folders, true),
            (std::vector<std::string>{
                "C:\\WINDOWS\\TWAINDSM.DLL", "C:\\WINDOWS\\system32\\TWAINDSM.DLL",
                "D:\\Prelavka\\TWAINDSM.DLL", "C:\\WINDOWS\\TWAIN_32.DLL",
                "C:\\WINDOWS\\system32\\TWAIN_32.DLL", "D:\\Prelavka\\TWAIN_32.DLL"}));
  // A folder that cannot be found is left out.
  EXPECT_EQ(WindowsSourceManagerCandidates({"", "C:\\WINDOWS\\system32", ""}, false),
            std::vector<std::string>{"C:\\WINDOWS\\system32\\TWAIN_32.DLL"});
}

#ifdef _WIN32
// The real search never looks in the current folder or the temporary folder, where any program
// could put a library of its own.
TEST(SourceManagerLibrary, WindowsSearchLeavesOutWritableFolders) {
  // A folder that any program could write to is made the current folder while the candidates are
  // built, so a search that looked in the current folder would show up below.
  const std::filesystem::path planted =
      std::filesystem::temp_directory_path() / "prelavka-planted-library";
  std::filesystem::create_directories(planted);
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(planted);
  const std::vector<std::string> candidates = SourceManagerCandidates();
  // The old current folder is restored before the folder is removed, because Windows cannot remove
  // the current folder.
  std::filesystem::current_path(before);
  std::filesystem::remove_all(planted);
  // The count depends on pointer width: six candidates in a 64-bit build and three otherwise,
  // matching the two lists the test above expects for true and false.
  ASSERT_EQ(candidates.size(), sizeof(void*) == 8 ? 6u : 3u);
  // Counts candidates that begin with the folder, compared case-insensitively because Windows
  // paths ignore case. The folder goes through Cp1250Path, as the candidate strings do.
  const auto inside = [&candidates](const std::filesystem::path& folder) {
    const std::string prefix = Cp1250Path(folder.lexically_normal());
    return std::count_if(candidates.begin(), candidates.end(), [&prefix](const std::string& path) {
      return _strnicmp(path.c_str(), prefix.c_str(), prefix.size()) == 0;
    });
  };
  // Neither the planted current folder nor the temporary folder may prefix any candidate.
  EXPECT_EQ(inside(planted), 0);
  EXPECT_EQ(inside(std::filesystem::temp_directory_path()), 0);
}
#endif

// Load succeeds only for a library that both opens and exports DSM_Entry, and a failed Load leaves
// the object unloaded.
TEST(SourceManagerLibrary, LoadsAnInjectedLibraryWithDsmEntryOnly) {
  SourceManagerLibrary library;
  EXPECT_FALSE(library.Load("/nonexistent/libtwaindsm.so"));
  EXPECT_FALSE(library.Load("libm.so.6"));  // loads, but has no DSM_Entry
  EXPECT_FALSE(library.loaded());
  ASSERT_TRUE(library.Load(kVirtualScannerPath));
  // Once loaded, the entry point is resolved and path() reports the name that was given.
  EXPECT_NE(library.entry(), nullptr);
  EXPECT_EQ(library.path(), kVirtualScannerPath);
  library.Unload();
  EXPECT_FALSE(library.loaded());
}

// An empty path makes Load take the library named by the environment variable.
TEST(SourceManagerLibrary, TheEnvironmentMayNameTheLibrary) {
  ASSERT_EQ(testing_twain::SetEnv("PRELAVKA_TWAIN_LIBRARY", kVirtualScannerPath), 0);
  SourceManagerLibrary library;
  EXPECT_TRUE(library.Load(""));
  EXPECT_EQ(library.path(), kVirtualScannerPath);
  library.Unload();
  // The variable is still set here, so this shows that an explicit path is used instead of the
  // environment's one, and that it fails because that file is missing.
  EXPECT_FALSE(library.Load("/nonexistent/libtwaindsm.so"));  // an injected path comes first
  // Unset so later tests load only what they name themselves.
  testing_twain::UnsetEnv("PRELAVKA_TWAIN_LIBRARY");
}

// Hands posted messages to the TWAIN components, as the controller does with those it does not
// know.
class Forwarder : public ToolkitEvents {
 public:
  // Only Message matters to these tests, and the other toolkit events are ignored.
  void Click(ControlId) override {}
  void FocusLeft(ControlId) override {}
  // This is what lets notices posted by a TWAIN callback turn into transfers once the fake toolkit
  // runs its posted messages.
  void Message(unsigned message) override { HandleTwainMessage(message); }
  void EscapePressed() override {}
};

// A delivered DIB as text: its size, its top-left pixel and whether the page number's black
// digits are there (grey 0, or red 0 in colour; the background is never 0 there).
std::string DescribeDib(std::span<const std::uint8_t> dib) {
  // The fields are read from the BITMAPINFOHEADER at the start of the DIB: width at offset 4,
  // height at 8, bit count at 14 and colours used at 32.
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint16_t bits = 0;
  std::uint32_t colours = 0;
  std::memcpy(&width, dib.data() + 4, 4);
  std::memcpy(&height, dib.data() + 8, 4);
  std::memcpy(&bits, dib.data() + 14, 2);
  std::memcpy(&colours, dib.data() + 32, 4);
  // Each row is padded to a multiple of 4 bytes, for example width 30 at 24 bits gives (720 + 31)
  // / 32 * 4 = 92 bytes for 90 bytes of pixels, and width 40 at 8 bits gives 40.
  const std::size_t row = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
  // Pixels start after the 40-byte header and a palette of four bytes per colour.
  const std::uint8_t* pixels = dib.data() + 40 + colours * 4;
  // For 8 bits this is byte 0; for 24 bits it is byte 2, which is red in the DIB's blue-green-red
  // order.
  const std::size_t last_channel = bits / 8 - 1;
  // DIB rows are stored bottom-up, so y counts from the top by indexing row height - 1 - y.
  auto pixel = [&](int x, int y) {
    return pixels + static_cast<std::size_t>(height - 1 - y) * row +
           static_cast<std::size_t>(x) * (bits / 8);
  };
  bool digits = false;
  for (int y = 0; y < height; ++y) {
    // A single zero anywhere in the checked channel marks the digits as present.
    for (int x = 0; x < width; ++x) digits = digits || pixel(x, y)[last_channel] == 0;
  }
  return std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(bits) +
         " corner=" + std::to_string(pixel(0, 0)[0]) + (digits ? " digits" : " blank");
}

class TwainComponentTest : public ::testing::Test {
 protected:
  // Every fixture test needs the virtual scanner library, and the failure message names the path
  // that was tried.
  void SetUp() override {
    ASSERT_TRUE(scanner_.loaded()) << kVirtualScannerPath;
    // Posted messages reach the component only through this sink.
    toolkit_.SetEvents(&forwarder_);
  }
  // Destroys the component while toolkit_ and scanner_ still exist, so its shutdown calls still
  // have a toolkit and a scanner.
  void TearDown() override { component_.reset(); }

  // Opens the source manager over the script and wires every event into events_. The component
  // works with `toolkit`, or with toolkit_ when none is given.
  bool Open(const std::string& script, Toolkit* toolkit = nullptr) {
    // The script is set before the component exists, so it is in place when the source manager
    // opens below.
    scanner_.SetScript(script);
    // Replacing component_ destroys any component from an earlier Open in the same test.
    component_ = std::make_unique<TwainComponent>(toolkit != nullptr ? toolkit : &toolkit_);
    component_->set_library_path(kVirtualScannerPath);
    TwainComponent& c = *component_;
    c.OnTwainAcquire = [this](TwainComponent&, int index, std::span<const std::uint8_t> dib,
                              bool& cancel) {
      events_.push_back("acquire " + std::to_string(index) + " " + DescribeDib(dib));
      // acquired_ counts pages across the whole test and is not reset by Open. With cancel_after_
      // at -1, the count (1 or more) never matches, so no page asks to cancel.
      cancel = ++acquired_ == cancel_after_;
    };
    c.OnSourceDisable = [this](TwainComponent&, int index) {
      events_.push_back("disable " + std::to_string(index));
      // Unloads from inside the disable event, which is how the test of unloading an enabled
      // source checks that this nesting closes the source only once.
      if (unload_on_disable_) component_->Source(index)->UnloadSource();
    };
    c.OnAcquireCancel = [this](TwainComponent&, int index) {
      events_.push_back("cancel " + std::to_string(index));
    };
    c.OnAcquireError = [this](TwainComponent&, int index, const AcquireError& error) {
      events_.push_back("error " + std::to_string(index) + " kind " +
                        std::to_string(static_cast<int>(error.kind)) + " result " +
                        std::to_string(error.result));
    };
    c.OnSourceSetupFileXfer = [this](TwainComponent&, int index) {
      events_.push_back("setup " + std::to_string(index));
    };
    c.OnSourceFileTransfer = [this](TwainComponent&, int index, const std::string& name,
                                    TW_UINT16 format, bool&) {
      events_.push_back("file " + std::to_string(index) + " " + name + " " +
                        std::to_string(format));
    };
    // Returns false when the library or the source manager fails to open, and the test then sees
    // the component's unopened state.
    return c.SetSourceManagerLoaded(true);
  }

  // Opens and enables source `index` with native transfer.
  TTwainSource* Enable(int index = 0, TransferMode mode = TransferMode::kNative) {
    TTwainSource* source = component_->Source(index);
    // Returns null when the index is out of range or the source refuses to open, so callers need
    // only check once.
    if (source == nullptr || !source->LoadSource()) return nullptr;
    source->set_transfer_mode(mode);
    return source->EnableSource(false, false) ? source : nullptr;
  }

  // Delivers window messages until the source is no longer enabled (at most 10).
  void PumpMessages() {
    int dummy_message = 0;
    // The cap of 10 ends the loop even if a script leaves the source enabled, so a broken scan
    // fails its expectations instead of hanging.
    for (int i = 0; i < 10 && component_->AnySourceEnabled(); ++i) {
      component_->ProcessNativeMessage(&dummy_message);
    }
  }

  // Lines must match whole, as built by Triplet.
  bool Recorded(const std::string& line) const {
    const auto lines = scanner_.RecordLines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  int CountRecorded(const std::string& line) const {
    const auto lines = scanner_.RecordLines();
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
  }

  fakes::FakeToolkit toolkit_;
  Forwarder forwarder_;
  VirtualScannerControl scanner_;
  std::unique_ptr<TwainComponent> component_;
  std::vector<std::string> events_;
  int acquired_ = 0;
  // -1 means never cancel; a positive n cancels from the handler on the nth page.
  int cancel_after_ = -1;
  bool unload_on_disable_ = false;
};

TEST_F(TwainComponentTest, OpensTheSourceManagerAndListsItsSources) {
  ASSERT_TRUE(Open("source First\nsource Second\nsource Third\n"));
  EXPECT_TRUE(component_->LibraryLoaded());
  EXPECT_TRUE(component_->SourceManagerLoaded());
  EXPECT_NE(component_->Info().Id, 0u);
  // Sources are indexed from 0 in script order, and Source returns null for any index outside 0 to
  // SourceCount() - 1.
  ASSERT_EQ(component_->SourceCount(), 3);
  EXPECT_STREQ(component_->Source(1)->identity().ProductName, "Second");
  EXPECT_EQ(component_->Source(2)->index(), 2);
  EXPECT_EQ(component_->Source(3), nullptr);
  EXPECT_EQ(component_->Source(-1), nullptr);
  // Listed once: a second count asks nothing.
  scanner_.ClearRecord();
  // An empty record after the cleared one shows that the list of sources is kept after the first
  // enumeration.
  EXPECT_EQ(component_->SourceCount(), 3);
  EXPECT_EQ(scanner_.Record(), "");
  // A newly listed source starts in memory transfer mode, which is why Enable sets a mode itself.
  EXPECT_EQ(component_->Source(0)->transfer_mode(), TransferMode::kMemory);
}

TEST_F(TwainComponentTest, ReportsASourceManagerThatDoesNotOpen) {
  // The library loads, but opening the source manager fails, and nothing is listed.
  EXPECT_FALSE(Open("dsm opendsm fail BUMMER\nsource One\n"));
  EXPECT_TRUE(component_->LibraryLoaded());
  EXPECT_FALSE(component_->SourceManagerLoaded());
  EXPECT_EQ(component_->SourceCount(), 0);

  TwainComponent missing(&toolkit_);
  missing.set_library_path("/nonexistent/libtwaindsm.so");
  // With a library that does not exist, both loading steps fail and the count stays 0, without any
  // script.
  EXPECT_FALSE(missing.SetLibraryLoaded(true));
  EXPECT_FALSE(missing.SetSourceManagerLoaded(true));
  EXPECT_EQ(missing.SourceCount(), 0);
}

TEST_F(TwainComponentTest, TheScriptMayComeFromAFileAndTheRecordGoToOne) {
  const auto folder = std::filesystem::temp_directory_path();
  const std::string script = (folder / "twain_component_script.txt").string();
  const std::string record = (folder / "twain_component_record.txt").string();
  std::filesystem::remove(record);
  std::ofstream(script) << "source From File\n";
  // The environment variables send the scanner's script and record to files instead of the
  // in-memory ones.
  ASSERT_EQ(testing_twain::SetEnv("PRELAVKA_VIRTUAL_SCANNER_SCRIPT", script.c_str()), 0);
  ASSERT_EQ(testing_twain::SetEnv("PRELAVKA_VIRTUAL_SCANNER_LOG", record.c_str()), 0);
  scanner_.UseScriptFile();
  component_ = std::make_unique<TwainComponent>(&toolkit_);
  component_->set_library_path(kVirtualScannerPath);
  ASSERT_TRUE(component_->SetSourceManagerLoaded(true));
  ASSERT_EQ(component_->SourceCount(), 1);
  EXPECT_STREQ(component_->Source(0)->identity().ProductName, "From File");
  // The component is destroyed first, so the record file holds the whole session before it is
  // read.
  component_.reset();
  std::string first;
  std::getline(std::ifstream(record), first);  // closed at once: Windows removes no open file
  // The first call the source manager receives is the open of the source manager itself.
  EXPECT_EQ(first, Triplet("dsm", DG_CONTROL, DAT_PARENT, MSG_OPENDSM));

  // A script with an error: the source manager does not open, and the record says why.
  std::ofstream(script) << "source S\nimage grey 10x10\n";
  scanner_.UseScriptFile();
  component_ = std::make_unique<TwainComponent>(&toolkit_);
  component_->set_library_path(kVirtualScannerPath);
  EXPECT_FALSE(component_->SetSourceManagerLoaded(true));
  EXPECT_NE(scanner_.Record().find("script error: line 2: \"image gray|rgb <width>x<height>\""),
            std::string::npos)
      << scanner_.Record();
  // Both variables are unset and both files removed so that the next tests use the in-memory
  // script again.
  testing_twain::UnsetEnv("PRELAVKA_VIRTUAL_SCANNER_SCRIPT");
  testing_twain::UnsetEnv("PRELAVKA_VIRTUAL_SCANNER_LOG");
  std::filesystem::remove(script);
  std::filesystem::remove(record);
}

TEST_F(TwainComponentTest, SelectSourceThroughTheSourceManagersDialog) {
  struct Case {
    const char* script;
    int chosen;
  };
  // Only a valid choice gives its index: cancel, a failure, and index 5 out of two sources all
  // give -1.
  const Case cases[] = {{"dsm select 1\nsource A\nsource B\n", 1},
                        {"dsm select cancel\nsource A\nsource B\n", -1},
                        {"dsm select fail BUMMER\nsource A\nsource B\n", -1},
                        {"dsm select 5\nsource A\nsource B\n", -1}};
  for (const Case& c : cases) {
    ASSERT_TRUE(Open(c.script));
    component_->set_select_dialog(TwainComponent::SelectDialog::kSourceManager);
    EXPECT_EQ(component_->SelectSource(), c.chosen) << c.script;
    // The source manager's own dialog is asked in every case, even when it yields no source.
    EXPECT_TRUE(Recorded(Triplet("dsm", DG_CONTROL, DAT_IDENTITY, MSG_USERSELECT)));
    component_.reset();
  }
}

TEST_F(TwainComponentTest, SelectSourceFromTheToolkitsList) {
  ASSERT_TRUE(Open("source A\nsource B\nsource C\n"));
  component_->set_select_dialog(TwainComponent::SelectDialog::kToolkitList);
  // Answers are queued and taken in order: the first SelectSource gets 2, the second gets no
  // answer and returns -1.
  toolkit_.AnswerChooseFromList(2);
  toolkit_.AnswerChooseFromList(std::nullopt);
  EXPECT_EQ(component_->SelectSource(), 2);
  EXPECT_EQ(component_->SelectSource(), -1);
  ASSERT_EQ(toolkit_.dialogs().size(), 2u);
  EXPECT_TRUE(toolkit_.UnexpectedDialogs().empty());
  // The toolkit list never goes through the source manager's dialog.
  EXPECT_FALSE(Recorded(Triplet("dsm", DG_CONTROL, DAT_IDENTITY, MSG_USERSELECT)));
}

TEST_F(TwainComponentTest, NativeTransferThroughWindowMessages) {
  ASSERT_TRUE(Open("source Flatbed\npages 2\nimage gray 40x60\n"));
  ASSERT_EQ(component_->SourceCount(), 1);
  EXPECT_FALSE(component_->UsesCallbacks());
  TTwainSource* source = Enable();
  ASSERT_NE(source, nullptr);
  // Enabling alone transfers nothing: the pages come only when a message reaches the component.
  EXPECT_TRUE(events_.empty());  // nothing happens before the messages are passed on
  int message = 0;
  // One filtered message runs the whole scan, both pages and the disable, and the filter claims it
  // because a source was enabled.
  EXPECT_TRUE(TwainMessageFilter(&message));
  EXPECT_EQ(events_,
            (std::vector<std::string>{"acquire 0 40x60x8 corner=128 digits",
                                      "acquire 0 40x60x8 corner=128 digits", "disable 0"}));
  EXPECT_FALSE(source->enabled());
  // Disabling keeps the source open; it closes only on UnloadSource.
  EXPECT_TRUE(source->loaded());
  EXPECT_FALSE(TwainMessageFilter(&message));  // no source enabled: not the sources' message
  // Each page costs one native GET and one ENDXFER.
  EXPECT_EQ(CountRecorded(Triplet("src1", DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET)), 2);
  EXPECT_EQ(CountRecorded(Triplet("src1", DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER)), 2);
  EXPECT_TRUE(Recorded(Triplet("src1", DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS)));
  EXPECT_TRUE(source->UnloadSource());
  EXPECT_FALSE(source->loaded());
}

#ifndef _WIN32
TEST_F(TwainComponentTest, NativeTransferThroughCallbacksPostedToTheWindow) {
  // "dsm signal callbacks" makes the source manager support callbacks, which the component then
  // uses instead of window messages.
  ASSERT_TRUE(Open("dsm signal callbacks\nsource Feeder\npages 3\nimage rgb 30x20\n"));
  EXPECT_TRUE(component_->UsesCallbacks());
  EXPECT_NE(component_->Info().SupportedGroups & DF_DSM2, 0u);
  ASSERT_EQ(component_->SourceCount(), 1);
  ASSERT_NE(Enable(), nullptr);
  EXPECT_TRUE(Recorded(Triplet("src1", DG_CONTROL, DAT_CALLBACK, MSG_REGISTER_CALLBACK)));
  // The callback only posted the notice; the events come when the window handles it.
  EXPECT_TRUE(events_.empty());
  // The callback posts exactly one notice for all three pages.
  ASSERT_EQ(toolkit_.posted().size(), 1u);
  EXPECT_EQ(toolkit_.posted().front(), kTwainNoticeMessage);
  // The forwarder hands the notice to HandleTwainMessage, which runs the transfers.
  toolkit_.RunPostedMessages();
  EXPECT_EQ(events_, (std::vector<std::string>{"acquire 0 30x20x24 corner=0 digits",
                                               "acquire 0 30x20x24 corner=0 digits",
                                               "acquire 0 30x20x24 corner=0 digits", "disable 0"}));
  // Any message other than the notice is not the component's, so HandleMessage returns false.
  EXPECT_FALSE(component_->HandleMessage(kTwainNoticeMessage - 1));
}
#else
// A Windows program does not announce TWAIN 2, so the source manager passes messages even when
// it could call back. The source posts to the parent window when the pages are ready; the
// window's loop hands that message to the filter, and the transfers follow.
TEST_F(TwainComponentTest, NativeTransferThroughAMessagePostedToTheParentWindow) {
  testing_twain::ParentWindow window;
  ASSERT_NE(window.get(), nullptr);
  testing_twain::WindowedToolkit toolkit(window.get());
  ASSERT_TRUE(Open("dsm signal callbacks\nsource Feeder\npages 3\nimage rgb 30x20\n", &toolkit));
  // Although the script offers callbacks, the component does not use them and does not announce
  // DF_DSM2.
  EXPECT_FALSE(component_->UsesCallbacks());
  EXPECT_EQ(component_->Info().SupportedGroups & DF_DSM2, 0u);
  ASSERT_EQ(component_->SourceCount(), 1);
  ASSERT_NE(Enable(), nullptr);
  EXPECT_FALSE(Recorded(Triplet("src1", DG_CONTROL, DAT_CALLBACK, MSG_REGISTER_CALLBACK)));
  EXPECT_TRUE(events_.empty());
  // Exactly one message is handled, and the filter turns it into all three transfers and the
  // disable.
  EXPECT_EQ(window.Pump([](MSG* message) { return TwainMessageFilter(message); }), 1);
  EXPECT_EQ(events_, (std::vector<std::string>{"acquire 0 30x20x24 corner=0 digits",
                                               "acquire 0 30x20x24 corner=0 digits",
                                               "acquire 0 30x20x24 corner=0 digits", "disable 0"}));
  // Nothing goes through the toolkit's post queue on this path.
  EXPECT_TRUE(toolkit.posted().empty());
  // The toolkit is a local, and component_ holds a pointer to it, while TearDown runs only after
  // this local is destroyed.
  component_.reset();  // before the toolkit it uses
}
#endif

TEST_F(TwainComponentTest, FeederAndDuplexDecideThePageCount) {
  // The source reports an unknown pending count, so the feeder and duplex capabilities must decide
  // how many pages to take.
  const char* script =
      "source Duplex\ncap CAP_FEEDERENABLED enum FALSE,TRUE current=TRUE\n"
      "cap CAP_DUPLEXENABLED enum FALSE,TRUE current=TRUE\nfeeder 2\npages 1\n"
      "image gray 10x10\npending unknown\n";
  ASSERT_TRUE(Open(script));
  ASSERT_EQ(component_->SourceCount(), 1);
  ASSERT_NE(Enable(), nullptr);
  PumpMessages();
  // Four pages are expected, twice the feeder's 2 for duplex, even though the script says pages 1.
  EXPECT_EQ(std::count_if(events_.begin(), events_.end(),
                          [](const std::string& e) { return e.rfind("acquire", 0) == 0; }),
            4);
  EXPECT_EQ(events_.back(), "disable 0");
}

TEST_F(TwainComponentTest, AFailedTransferDiscardsTheRestAndDisables) {
  // Page 2 fails with a paper jam, so of three pages one is delivered, an error is reported and
  // the third is never asked for.
  ASSERT_TRUE(Open("source Jam\npages 3\nimage gray 10x10\nfail 2 PAPERJAM\n"));
  ASSERT_EQ(component_->SourceCount(), 1);
  ASSERT_NE(Enable(), nullptr);
  PumpMessages();
  EXPECT_EQ(events_, (std::vector<std::string>{"acquire 0 10x10x8 corner=128 digits",
                                               "error 0 kind 0 result 1", "disable 0"}));
  // The remaining transfers are discarded with a reset and not by ending each one.
  EXPECT_TRUE(Recorded(Triplet("src1", DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET)));
}

TEST_F(TwainComponentTest, CancelFromTheHandlerResetsThePendingTransfers) {
  ASSERT_TRUE(Open("source S\npages 3\nimage gray 10x10\n"));
  // The first page's handler sets cancel, so no further page is fetched.
  cancel_after_ = 1;
  ASSERT_EQ(component_->SourceCount(), 1);
  ASSERT_NE(Enable(), nullptr);
  PumpMessages();
  // A cancel asked for by the handler raises no cancel event, only the disable.
  EXPECT_EQ(events_,
            (std::vector<std::string>{"acquire 0 10x10x8 corner=128 digits", "disable 0"}));
  EXPECT_EQ(CountRecorded(Triplet("src1", DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET)), 1);
  EXPECT_TRUE(Recorded(Triplet("src1", DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET)));
}

TEST_F(TwainComponentTest, AnErrorLeavingTheAcquireHandlerEndsTheScanCleanly) {
  ASSERT_TRUE(Open("source S\npages 3\nimage gray 10x10\n"));
  ASSERT_EQ(component_->SourceCount(), 1);
  TTwainSource* source = Enable();
  ASSERT_NE(source, nullptr);
  // Replaces the fixture's handler after Enable, so the first page throws out of the transfer.
  component_->OnTwainAcquire = [this](TwainComponent&, int, std::span<const std::uint8_t>, bool&) {
    events_.push_back("acquire");
    throw IoError("disk full");
  };
  int message = 0;
  // The exception reaches the caller of ProcessNativeMessage, but only after the scan has been
  // wound down.
  EXPECT_THROW(component_->ProcessNativeMessage(&message), IoError);
  EXPECT_EQ(events_, (std::vector<std::string>{"acquire", "disable 0"}));
  EXPECT_FALSE(source->enabled());
  const auto lines = scanner_.RecordLines();
  ASSERT_GE(lines.size(), 3u);
  // The last three calls show the order of the cleanup: end the current transfer, reset the rest,
  // then disable the source.
  EXPECT_EQ(
      std::vector<std::string>(lines.end() - 3, lines.end()),
      (std::vector<std::string>{Triplet("src1", DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER),
                                Triplet("src1", DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET),
                                Triplet("src1", DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS)}));
  // The next scan works again.
  component_->OnTwainAcquire = nullptr;
  // Clears the events from the failed scan so the next check sees only the second one.
  events_.clear();
  // The source stayed open after the exception, so enabling it again needs no LoadSource.
  ASSERT_TRUE(source->EnableSource(false, false));
  PumpMessages();
  // With no acquire handler, no acquire events are recorded, yet the pages are still fetched.
  EXPECT_EQ(events_, (std::vector<std::string>{"disable 0"}));
  // 4 GETs in all: 1 from the failed scan plus the 3 pages of this one.
  EXPECT_EQ(CountRecorded(Triplet("src1", DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET)), 4);
}

TEST_F(TwainComponentTest, ACloseRequestCancelsAndDisables) {
  // A close request, zero pages and a cancel from the source each end the scan with a cancel event
  // followed by the disable.
  for (const std::string text :
       {"source S\nclosereq\n", "source S\npages 0\n", "source S\ncancel 1\npages 1\n"}) {
    events_.clear();
    ASSERT_TRUE(Open(text));
    ASSERT_EQ(component_->SourceCount(), 1);
    ASSERT_NE(Enable(), nullptr);
    PumpMessages();
    EXPECT_EQ(events_, (std::vector<std::string>{"cancel 0", "disable 0"})) << text;
    component_.reset();
  }
}

TEST_F(TwainComponentTest, AHandleThatIsNoImageRaisesAnErrorPerPage) {
  // A native handle that is not a DIB, or a null handle, gives an error of its own for each of the
  // two pages instead of ending the scan.
  for (const char* mode : {"native-notdib", "native-null"}) {
    events_.clear();
    ASSERT_TRUE(Open(std::string("source S\npages 2\nhostile ") + mode + "\n"));
    ASSERT_EQ(component_->SourceCount(), 1);
    ASSERT_NE(Enable(), nullptr);
    PumpMessages();
    EXPECT_EQ(events_, (std::vector<std::string>{"error 0 kind 1 result 6",
                                                 "error 0 kind 1 result 6", "disable 0"}))
        << mode;
    component_.reset();
  }
}

TEST_F(TwainComponentTest, FileTransfer) {
  const std::string path =
      (std::filesystem::temp_directory_path() / "twain_component_file.bmp").string();
  // Removes any file left by an earlier run, so the check below reads what this scan wrote.
  std::filesystem::remove(path);
  ASSERT_TRUE(Open("source S\npages 1\nimage gray 8x8\n"));
  ASSERT_EQ(component_->SourceCount(), 1);
  TTwainSource* source = component_->Source(0);
  ASSERT_TRUE(source->LoadSource());
  TW_SETUPFILEXFER setup{};
  std::strcpy(setup.FileName, path.c_str());
  setup.Format = TWFF_BMP;
  // The file name and format are set through the source manager directly, before the source is
  // enabled in file mode.
  ASSERT_EQ(component_->DsmCall(&component_->Info(), &source->identity(), DG_CONTROL,
                                DAT_SETUPFILEXFER, MSG_SET, &setup),
            TWRC_SUCCESS);
  source->set_transfer_mode(TransferMode::kFile);
  ASSERT_TRUE(source->EnableSource(false, false));
  PumpMessages();
  // The component raises the setup event before the file event, which carries the file name and
  // the format, printed as 2 because TWFF_BMP was set above.
  EXPECT_EQ(events_, (std::vector<std::string>{"setup 0", "file 0 " + path + " 2", "disable 0"}));
  char magic[2] = {};
  std::ifstream(path, std::ios::binary).read(magic, 2);  // closed before the file is removed
  // The file written by the scanner starts with the BMP signature.
  EXPECT_EQ(std::string(magic, 2), "BM");
  std::filesystem::remove(path);
}

TEST_F(TwainComponentTest, MemoryTransferIsReportedAsUnsupported) {
  ASSERT_TRUE(Open("source S\npages 2\n"));
  ASSERT_EQ(component_->SourceCount(), 1);
  ASSERT_NE(Enable(0, TransferMode::kMemory), nullptr);
  PumpMessages();
  // Memory transfer gives a single error, not one for each of the two pages, and then the disable.
  EXPECT_EQ(events_, (std::vector<std::string>{"error 0 kind 2 result 1", "disable 0"}));
}

TEST_F(TwainComponentTest, UnloadingAnEnabledSourceDisablesItOnce) {
  ASSERT_TRUE(Open("source S\npages 1\n"));
  unload_on_disable_ = true;  // as the program's handler does
  ASSERT_EQ(component_->SourceCount(), 1);
  TTwainSource* source = Enable();
  ASSERT_NE(source, nullptr);
  // Unloading an enabled source disables it first. The disable handler then calls UnloadSource
  // again from within, and the source manager still sees only one close.
  EXPECT_TRUE(source->UnloadSource());
  EXPECT_EQ(events_, (std::vector<std::string>{"disable 0"}));
  EXPECT_FALSE(source->loaded());
  EXPECT_FALSE(source->enabled());
  EXPECT_EQ(CountRecorded(Triplet("dsm", DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS)), 1);
}

TEST_F(TwainComponentTest, RefusalsOfTheSource) {
  ASSERT_TRUE(Open("source Closed\nopen fail NODS\nsource Stubborn\nenable fail OPERATIONERROR\n"));
  ASSERT_EQ(component_->SourceCount(), 2);
  // A source whose open fails cannot be enabled either.
  EXPECT_FALSE(component_->Source(0)->LoadSource());
  EXPECT_FALSE(component_->Source(0)->EnableSource(false, false));  // not open
  TTwainSource* stubborn = component_->Source(1);
  ASSERT_TRUE(stubborn->LoadSource());
  // A second LoadSource on an open source returns true at once.
  EXPECT_TRUE(stubborn->LoadSource());  // already open: at once
  EXPECT_FALSE(stubborn->EnableSource(false, false));
  EXPECT_FALSE(stubborn->enabled());
  // DisableSource returns false for a source that was never enabled.
  EXPECT_FALSE(stubborn->DisableSource());
  EXPECT_TRUE(events_.empty());
  // No pending transfers are reported for a source that is not enabled.
  EXPECT_EQ(stubborn->PendingTransfers(), 0);
}

TEST_F(TwainComponentTest, IdentitiesWithoutNulStayInsideTheirFields) {
  ASSERT_TRUE(Open("source Nameless\nhostile identity-nonul\n"));
  component_->set_select_dialog(TwainComponent::SelectDialog::kToolkitList);
  toolkit_.AnswerChooseFromList(0);
  EXPECT_EQ(component_->SelectSource(), 0);
  ASSERT_EQ(toolkit_.dialogs().size(), 1u);
  // ProductName is a TW_STR32 of 34 bytes, and the script fills it with no NUL at all, which
  // DescribeDib-style string use would overrun if the component relied on a terminator.
  EXPECT_EQ(std::memchr(component_->Source(0)->identity().ProductName, 0, 34), nullptr);
  // Loading succeeds even so, because the source is found again by its Id and not by its name.
  EXPECT_TRUE(component_->Source(0)->LoadSource());  // found again by its Id
}

}  // namespace
}  // namespace platform
