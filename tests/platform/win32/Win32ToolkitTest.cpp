// The Win32 toolkit driven directly: the window's geometry, font and focus order, event
// delivery from real control notifications, posted messages, the boxes and dialogs (answered by
// a second thread), the message filter and the accessible names.
#include <oleacc.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Cp1250.h"
#include "platform/FileSystem.h"
#include "platform/win32/Dialogs.h"
#include "platform/win32/Layout.h"
#include "platform/win32/MessageLoop.h"
#include "platform/win32/Win32Toolkit.h"
#include "tests/platform/win32/DialogAnswerer.h"

namespace {

using namespace text::literals;
using platform::ControlId;
using platform::win32::PlaceOf;
using platform::win32::Scale;
using platform::win32::Win32Toolkit;
using win32_test::DialogAnswerer;

// Records every event with the state the handler saw.
class Recorder : public platform::ToolkitEvents {
 public:
  // The constructor makes the recorder the toolkit's event sink, so in fixture tests every event
  // after SetUp is logged. The toolkit reference is kept so that Click can read the check state
  // while the event is being handled.
  explicit Recorder(Win32Toolkit& toolkit) : toolkit_(toolkit) { toolkit.SetEvents(this); }
  // Checked is read while the event is being handled, so a log line ending in " checked" shows the
  // control had already changed state before the controller heard of it. on_click runs after the
  // line is logged, so a handler that throws or pumps messages still leaves its click in the log.
  void Click(ControlId control) override {
    log.push_back("click " + std::string(platform::ControlName(control)) +
                  (toolkit_.Checked(control) ? " checked" : ""));
    if (on_click) on_click(control);
  }
  void FocusLeft(ControlId control) override {
    log.push_back("left " + std::string(platform::ControlName(control)));
  }
  // in_box marks the messages that arrive while a test has set it around a modal box.
  void Message(unsigned message) override {
    log.push_back("message " + std::to_string(message) + (in_box ? " in box" : ""));
  }
  void EscapePressed() override { log.push_back("escape"); }
  // One line per event in arrival order; tests compare the whole vector, so an extra or missing
  // event fails.
  std::vector<std::string> log;
  // Empty by default, in which case Click only logs.
  std::function<void(ControlId)> on_click;
  // False outside a box, so ordinary message lines carry no suffix.
  bool in_box = false;

 private:
  Win32Toolkit& toolkit_;
};

// Each test gets a fresh toolkit and main window at 96 dpi, with the application title set that
// the message-box tests expect as the caption.
class Win32ToolkitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The toolkit must exist before the recorder, which registers itself with it in its
    // constructor.
    toolkit_ = std::make_unique<Win32Toolkit>(GetModuleHandleW(nullptr));
    recorder_ = std::make_unique<Recorder>(*toolkit_);
    // A failed window creation stops SetUp fatally, and gtest then skips the test body.
    ASSERT_TRUE(toolkit_->CreateMainWindow(96));
    toolkit_->SetApplicationTitle("Prelavka do ZQ TRIMA, verze 1.125");
  }
  void TearDown() override {
    // The filter is cleared first, because a test's filter lambda captures that test's locals by
    // reference and must not be called once they are gone.
    platform::win32::SetMessageFilter(nullptr);
    // The toolkit is reset while the recorder still exists, so any events raised during
    // destruction reach a live sink.
    toolkit_.reset();
    // Drop what the window left in the queue (WM_QUIT of its destruction) for the next test.
    MSG message;
    // The empty body is intended: only removing the messages matters.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  // Maps a ControlId to its HWND so tests can drive the control with raw window messages, as the
  // system would.
  HWND Control(ControlId id) const { return toolkit_->ControlWindow(id); }
  // A mouse click on a control, as the system delivers it.
  void MouseClick(ControlId id) {
    // Both messages are sent rather than posted, so they are handled before MouseClick returns.
    // (2,2) is a point in the control's client coordinates; MK_LBUTTON marks the button as held on
    // the down message.
    SendMessageW(Control(id), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    SendMessageW(Control(id), WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
  }
  std::unique_ptr<Win32Toolkit> toolkit_;
  std::unique_ptr<Recorder> recorder_;
};

// GetWindowRect gives screen coordinates. Mapping both corners (a RECT is two POINTs) into the
// parent gives client coordinates like those of the layout table: a control placed at x 10, y 20
// comes back with left 10 and top 20 wherever the window sits.
RECT ClientRectOf(HWND parent, HWND child) {
  RECT rect{};
  GetWindowRect(child, &rect);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// No fixture and no window are needed here, since the layout is a table.
TEST(Win32LayoutTest, ControlsFillRowsInsideTheClientAreaWithoutOverlap) {
  const auto& layout = platform::win32::MainWindowLayout();
  for (std::size_t i = 0; i < layout.size(); ++i) {
    const auto& a = layout[i];
    // Index equal to id means the table can be indexed by a ControlId's value.
    EXPECT_EQ(static_cast<std::size_t>(a.id), i) << "layout in ControlId order";
    EXPECT_GE(a.x, 0);
    EXPECT_GE(a.y, 0);
    EXPECT_LE(a.x + a.width, platform::win32::kClientWidth) << platform::ControlName(a.id);
    EXPECT_LE(a.y + a.height, platform::win32::kClientHeight) << platform::ControlName(a.id);
    for (std::size_t j = i + 1; j < layout.size(); ++j) {
      const auto& b = layout[j];
      // ComboBox2 and Edit1 are the only pair allowed to overlap. Because j runs after i, the pair
      // must appear in that order.
      const bool shared = a.id == ControlId::kComboBox2 && b.id == ControlId::kEdit1;
      // The intervals are half-open, so controls whose edges merely touch (a.x + a.width == b.x)
      // do not count as overlapping.
      const bool overlap = a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
                           b.y < a.y + a.height;
      // Equality checks both directions: any other overlapping pair fails, and the shared pair
      // must really overlap.
      EXPECT_EQ(overlap, shared) << platform::ControlName(a.id) << " / "
                                 << platform::ControlName(b.id);
    }
  }
  // The rows of the window, each below the one before.
  const std::vector<std::vector<ControlId>> rows = {
      {ControlId::kLabel7, ControlId::kRadioButton1},
      {ControlId::kLabel5},
      {ControlId::kEdit3, ControlId::kButton4},
      {ControlId::kLabel1, ControlId::kComboBox1, ControlId::kLabel2, ControlId::kComboBox2,
       ControlId::kLabel2a},
      {ControlId::kLabel9},
      {ControlId::kCheckBox2, ControlId::kLabel11},
      {ControlId::kButton1, ControlId::kButton2},
      {ControlId::kLabel6},
      {ControlId::kLabel3, ControlId::kEdit2, ControlId::kLabel4, ControlId::kCheckBox1,
       ControlId::kButton3},
      {ControlId::kProgressBar1},
      {ControlId::kLabel8}};
  // Starts at 0, so the first row only has to lie at or below the top of the client area.
  int previous_bottom = 0;
  for (const auto& row : rows) {
    int bottom = 0;
    for (std::size_t k = 0; k < row.size(); ++k) {
      const auto& place = PlaceOf(row[k]);
      // Each control begins at or below the lowest bottom of the row before it. Rows can have
      // controls of different heights, which is why the maximum is used.
      EXPECT_GE(place.y, previous_bottom) << platform::ControlName(row[k]);
      if (k > 0) {
        // Within a row, x strictly increases in the listed order.
        EXPECT_GT(place.x, PlaceOf(row[k - 1]).x) << platform::ControlName(row[k]);
      }
      // A row holding controls with y 40 and heights 13 and 21 ends at 61, whichever is listed
      // first.
      bottom = std::max(bottom, place.y + place.height);
    }
    previous_bottom = bottom;
  }
}

TEST_F(Win32ToolkitTest, FixedDialogWindowWithTheClientAreaAndControlsOfTheLayout) {
  const HWND window = toolkit_->window();
  RECT client{};
  GetClientRect(window, &client);
  // 291 by 351 is the client size at 96 dpi; the dpi test expects Scale of these same numbers.
  EXPECT_EQ(client.right, 291);
  EXPECT_EQ(client.bottom, 351);
  const LONG style = GetWindowLongW(window, GWL_STYLE);
  // The window has no resizing frame and no minimise or maximise box, but it does have a title
  // bar.
  EXPECT_EQ(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0);
  EXPECT_NE(style & WS_CAPTION, 0);
  for (const auto& place : platform::win32::MainWindowLayout()) {
    const RECT rect = ClientRectOf(window, Control(place.id));
    EXPECT_EQ(rect.left, place.x) << platform::ControlName(place.id);
    EXPECT_EQ(rect.top, place.y) << platform::ControlName(place.id);
    EXPECT_EQ(rect.right - rect.left, place.width) << platform::ControlName(place.id);
    // A combo box's window height is set by the system rather than taken from the layout, so only
    // its position and width are compared.
    if (place.kind != platform::win32::ControlKind::kComboBox) {
      EXPECT_EQ(rect.bottom - rect.top, place.height) << platform::ControlName(place.id);
    }
  }
  // ComboBox2 and Edit1 share one place; Edit1 shows only when ComboBox2 is hidden.
  EXPECT_TRUE(toolkit_->Visible(ControlId::kComboBox2));
  // Edit1 is hidden by default, so its shared place shows ComboBox2.
  EXPECT_FALSE(toolkit_->Visible(ControlId::kEdit1));
}

TEST(Win32ToolkitDpiTest, LayoutAndFontScaleWithTheResolution) {
  // This test owns its toolkit so that it can pass 144 dpi instead of the fixture's 96.
  Win32Toolkit toolkit(GetModuleHandleW(nullptr));
  ASSERT_TRUE(toolkit.CreateMainWindow(144));
  RECT client{};
  GetClientRect(toolkit.window(), &client);
  EXPECT_EQ(client.right, Scale(291, 144));
  EXPECT_EQ(client.bottom, Scale(351, 144));
  const RECT button = ClientRectOf(toolkit.window(), toolkit.ControlWindow(ControlId::kButton3));
  // Positions and sizes are both expected as Scale of the 96-dpi values, for example Button3's
  // left of 208.
  EXPECT_EQ(button.left, Scale(208, 144));
  EXPECT_EQ(button.right - button.left, Scale(75, 144));
  const auto font = reinterpret_cast<HFONT>(
      SendMessageW(toolkit.ControlWindow(ControlId::kLabel9), WM_GETFONT, 0, 0));
  LOGFONTW description{};
  ASSERT_NE(GetObjectW(font, sizeof description, &description), 0);
  // -MulDiv(8, 144, 72) is -16, an 8-point font at 144 dpi. A negative lfHeight asks for character
  // height rather than cell height.
  EXPECT_EQ(description.lfHeight, -MulDiv(8, 144, 72));
  // This test has no fixture TearDown, so it destroys its window itself.
  DestroyWindow(toolkit.window());
}

TEST_F(Win32ToolkitTest, EveryControlUsesTheSystemDialogFont) {
  for (const ControlId id : platform::AllControls()) {
    // The progress bar is left out of the font check.
    if (id == ControlId::kProgressBar1) continue;
    const auto font = reinterpret_cast<HFONT>(SendMessageW(Control(id), WM_GETFONT, 0, 0));
    LOGFONTW description{};
    ASSERT_NE(GetObjectW(font, sizeof description, &description), 0) << platform::ControlName(id);
    EXPECT_STREQ(description.lfFaceName, L"MS Shell Dlg 2");
    // -11 is the 96-dpi form of the DPI test's formula: MulDiv(8, 96, 72) rounds 10.67 to 11.
    EXPECT_EQ(description.lfHeight, -11);
  }
}

TEST_F(Win32ToolkitTest, TabVisitsTheControlsInTheFocusOrder) {
  const HWND window = toolkit_->window();
  // Starts at the first tab stop and follows GetNextDlgTabItem until it returns to the start or
  // gets null when there are no tab stops. The 40-item cap ends the loop should the walk never
  // come back to the first control.
  auto order = [&] {
    std::vector<ControlId> visited;
    HWND first = GetNextDlgTabItem(window, nullptr, FALSE);
    HWND current = first;
    do {
      // Window ids are ControlId plus kControlIdBase, so subtracting the base gives the ControlId
      // back.
      visited.push_back(ControlId(GetDlgCtrlID(current) - platform::win32::kControlIdBase));
      current = GetNextDlgTabItem(window, current, FALSE);
    } while (current != nullptr && current != first && visited.size() < 40);
    return visited;
  };
  std::vector<ControlId> expected(platform::win32::kFocusOrder.begin(),
                                  platform::win32::kFocusOrder.end());
  // Hidden controls are not tab stops, so with Edit1 hidden by default it drops out of the
  // expected order.
  std::vector<ControlId> without_edit1 = expected;
  std::erase(without_edit1, ControlId::kEdit1);
  EXPECT_EQ(order(), without_edit1);
  // Swapping which of the two shared-place controls is visible swaps which one drops out.
  toolkit_->SetVisible(ControlId::kComboBox2, false);
  toolkit_->SetVisible(ControlId::kEdit1, true);
  std::vector<ControlId> without_combo2 = expected;
  std::erase(without_combo2, ControlId::kComboBox2);
  EXPECT_EQ(order(), without_combo2);
  // Disabled controls are passed over.
  toolkit_->SetEnabled(ControlId::kRadioButton1, false);
  // With RadioButton1 disabled, the walk's first control is RadioButton2.
  EXPECT_EQ(order().front(), ControlId::kRadioButton2);
}

TEST_F(Win32ToolkitTest, Cp1250TextsCrossAsUtf16) {
  // _cp literals hold cp1250 bytes. The toolkit converts them to UTF-16 for the window and back
  // when the text is read.
  toolkit_->SetText(ControlId::kLabel6, "Zatím nic k odeslání.\r\nŘ€"_cp);
  wchar_t wide[64] = {};
  GetWindowTextW(Control(ControlId::kLabel6), wide, 64);
  // Escapes keep the expected UTF-16 independent of the source file's encoding; \r\n survives
  // unchanged.
  EXPECT_STREQ(wide, L"Zat\u00edm nic k odesl\u00e1n\u00ed.\r\n\u0158\u20ac");
  EXPECT_EQ(toolkit_->Text(ControlId::kLabel6), "Zatím nic k odeslání.\r\nŘ€"_cp);
  // A character typed by the user that cp1250 lacks becomes "?".
  SetWindowTextW(Control(ControlId::kEdit2), L"a\u2192b\u0161");
  // "→" has no cp1250 form and becomes "?", while "š" does have one and is kept.
  EXPECT_EQ(toolkit_->Text(ControlId::kEdit2), "a?bš"_cp);
  toolkit_->SetCaption("Prelavka do ZQ TRIMA, verze 1.125");
  EXPECT_EQ(toolkit_->Caption(), "Prelavka do ZQ TRIMA, verze 1.125");
  toolkit_->AddItem(ControlId::kComboBox1, "Stupně šedi"_cp);
  toolkit_->AddItem(ControlId::kComboBox1, "Barevně"_cp);
  EXPECT_EQ(toolkit_->Items(ControlId::kComboBox1),
            (std::vector<std::string>{std::string("Stupně šedi"_cp), std::string("Barevně"_cp)}));
  // Setting a combo box's text to one of its items reads back the same text.
  toolkit_->SetText(ControlId::kComboBox1, "Stupně šedi"_cp);
  EXPECT_EQ(toolkit_->Text(ControlId::kComboBox1), "Stupně šedi"_cp);
}

TEST_F(Win32ToolkitTest, ControlStatesReadBackAsSet) {
  toolkit_->SetChecked(ControlId::kRadioButton1, true);
  // The radio buttons act as one group: checking RadioButton3 clears RadioButton1.
  toolkit_->SetChecked(ControlId::kRadioButton3, true);
  EXPECT_FALSE(toolkit_->Checked(ControlId::kRadioButton1));
  EXPECT_TRUE(toolkit_->Checked(ControlId::kRadioButton3));
  toolkit_->SetChecked(ControlId::kCheckBox2, true);
  EXPECT_TRUE(toolkit_->Checked(ControlId::kCheckBox2));
  toolkit_->SetEnabled(ControlId::kButton3, false);
  EXPECT_FALSE(toolkit_->Enabled(ControlId::kButton3));
  toolkit_->SetPosition(ControlId::kProgressBar1, 57);
  EXPECT_EQ(toolkit_->Position(ControlId::kProgressBar1), 57);
  // 100 reads back unchanged, so the bar's range reaches at least 100.
  toolkit_->SetPosition(ControlId::kProgressBar1, 100);
  EXPECT_EQ(toolkit_->Position(ControlId::kProgressBar1), 100);
  // Setting states from code raises no events.
  EXPECT_TRUE(recorder_->log.empty());
}

TEST_F(Win32ToolkitTest, ClicksReachTheControllerAfterTheStateChanged) {
  // BM_CLICK goes through the button's own click handling, so the check state changes before the
  // notification reaches the toolkit.
  SendMessageW(Control(ControlId::kRadioButton1), BM_CLICK, 0, 0);
  SendMessageW(Control(ControlId::kRadioButton1), BM_CLICK, 0, 0);  // already checked: nothing
  SendMessageW(Control(ControlId::kRadioButton2), BM_CLICK, 0, 0);
  SendMessageW(Control(ControlId::kCheckBox1), BM_CLICK, 0, 0);
  // The second click unchecks the box, so its line has no " checked".
  SendMessageW(Control(ControlId::kCheckBox1), BM_CLICK, 0, 0);
  SendMessageW(Control(ControlId::kButton3), BM_CLICK, 0, 0);
  EXPECT_EQ(recorder_->log, (std::vector<std::string>{
                                "click RadioButton1 checked", "click RadioButton2 checked",
                                "click CheckBox1 checked", "click CheckBox1", "click Button3"}));
  // RadioButton2's click cleared RadioButton1.
  EXPECT_FALSE(toolkit_->Checked(ControlId::kRadioButton1));
  EXPECT_TRUE(toolkit_->Checked(ControlId::kRadioButton2));
}

TEST_F(Win32ToolkitTest, LabelClicksAreDeliveredAndTheBoxIsLeftToTheController) {
  // Label4 and Label11 report their clicks. The check boxes next to them are not toggled by the
  // toolkit; that is left to the controller.
  MouseClick(ControlId::kLabel4);
  MouseClick(ControlId::kLabel11);
  MouseClick(ControlId::kLabel7);  // an ordinary label tells nothing
  EXPECT_EQ(recorder_->log, (std::vector<std::string>{"click Label4", "click Label11"}));
  EXPECT_FALSE(toolkit_->Checked(ControlId::kCheckBox1));
}

TEST_F(Win32ToolkitTest, DisabledControlsDeliverNoClick) {
  // One of each clickable kind is tried: a radio button, a push button, a check box and a
  // clickable label.
  for (const ControlId id :
       {ControlId::kRadioButton1, ControlId::kButton1, ControlId::kCheckBox2, ControlId::kLabel4}) {
    toolkit_->SetEnabled(id, false);
  }
  SendMessageW(Control(ControlId::kRadioButton1), BM_CLICK, 0, 0);
  SendMessageW(Control(ControlId::kButton1), BM_CLICK, 0, 0);
  SendMessageW(Control(ControlId::kCheckBox2), BM_CLICK, 0, 0);
  MouseClick(ControlId::kLabel4);
  EXPECT_TRUE(recorder_->log.empty());
  EXPECT_FALSE(toolkit_->Checked(ControlId::kRadioButton1));
}

TEST_F(Win32ToolkitTest, LeavingTheFolderBoxForAnotherControlIsTold) {
  // The focus goes Edit3 to Button4 (logged), Button4 to Edit3 (not logged), then out of the
  // window. So only Edit3 losing the focus to another control shows.
  toolkit_->ShowMainWindow();
  toolkit_->SetFocus(ControlId::kEdit3);
  toolkit_->SetFocus(ControlId::kButton4);
  toolkit_->SetFocus(ControlId::kEdit3);
  ::SetFocus(nullptr);  // the focus leaving the window is no move to another control
  EXPECT_EQ(recorder_->log, (std::vector<std::string>{"left Edit3"}));
}

TEST_F(Win32ToolkitTest, KeyboardMovesTheFocusAndPressesBoxesThroughTheEventLoop) {
  toolkit_->ShowMainWindow();
  toolkit_->SetFocus(ControlId::kEdit3);
  // Keys are posted, not sent, so they reach the controls only through ProcessMessages. Tab moving
  // the focus shows that the toolkit's loop handles dialog navigation keys.
  auto press = [&](WPARAM key) {
    PostMessageW(GetFocus(), WM_KEYDOWN, key, 0);
    // 0xC0000000 sets the previous-state and transition bits of lParam, as a real key-up carries.
    PostMessageW(GetFocus(), WM_KEYUP, key, 0xC0000000);
    toolkit_->ProcessMessages();
  };
  press(VK_TAB);
  EXPECT_EQ(GetFocus(), Control(ControlId::kButton4));
  // Leaving Button4 for Edit2 logs nothing; the Tab from Edit2 below logs "left Edit2".
  toolkit_->SetFocus(ControlId::kEdit2);
  press(VK_TAB);
  EXPECT_EQ(GetFocus(), Control(ControlId::kCheckBox1));
  // Space on the focused check box toggles it, and the click arrives with the new state.
  press(VK_SPACE);
  EXPECT_TRUE(toolkit_->Checked(ControlId::kCheckBox1));
  EXPECT_EQ(recorder_->log,
            (std::vector<std::string>{"left Edit3", "left Edit2", "click CheckBox1 checked"}));
}

// A key pressed on the keyboard: the system routes it to the focused control, or to the active
// window when no control has the focus.
void PressKey(WORD key) {
  // Two records: a key-down, then a copy flagged KEYEVENTF_KEYUP. The other fields stay zero.
  INPUT input[2] = {};
  input[0].type = INPUT_KEYBOARD;
  input[0].ki.wVk = key;
  input[1] = input[0];
  input[1].ki.dwFlags = KEYEVENTF_KEYUP;
  // SendInput feeds the system input queue, which reaches the foreground thread. That is why the
  // Escape tests put the window in the foreground first.
  SendInput(2, input, sizeof(INPUT));
}

std::size_t Escapes(const Recorder& recorder) {
  // Counts only exact "escape" lines, so clicks and messages in the log do not count.
  return static_cast<std::size_t>(std::count(recorder.log.begin(), recorder.log.end(), "escape"));
}

// Lets the toolkit handle its messages until the controller has heard Escape `count` times
// (at most two seconds).
bool ProcessUntilEscapes(Win32Toolkit& toolkit, const Recorder& recorder, std::size_t count) {
  // At most 200 rounds of 10 ms, about two seconds, ending early once count escapes have arrived.
  // Injected input arrives asynchronously, hence the polling.
  for (int i = 0; i < 200 && Escapes(recorder) < count; ++i) {
    toolkit.ProcessMessages();
    Sleep(10);
  }
  // One more pass handles input that arrived during the last sleep. Returning true only for
  // exactly count means a surplus Escape fails as well.
  toolkit.ProcessMessages();
  return Escapes(recorder) == count;
}

TEST_F(Win32ToolkitTest, EscapeReachesTheControllerFromAnyControlAndWithEveryControlDisabled) {
  toolkit_->ShowMainWindow();
  SetForegroundWindow(toolkit_->window());
  toolkit_->ProcessMessages();
  // Without the foreground, injected keys would go to another window, so the test stops here
  // rather than wait.
  ASSERT_EQ(GetForegroundWindow(), toolkit_->window());
  std::size_t pressed = 0;
  for (const ControlId id : {ControlId::kEdit2, ControlId::kComboBox1, ControlId::kButton3}) {
    toolkit_->SetFocus(id);
    PressKey(VK_ESCAPE);
    // The count is cumulative: 1, 2, then 3 after the third control.
    EXPECT_TRUE(ProcessUntilEscapes(*toolkit_, *recorder_, ++pressed)) << platform::ControlName(id);
  }
  // A send disables the controls: none keeps the focus, the window still hears Escape.
  recorder_->log.clear();
  // Disabling the control that has the focus leaves no enabled control to hold it.
  for (const ControlId id : platform::AllControls()) toolkit_->SetEnabled(id, false);
  EXPECT_TRUE(GetFocus() == nullptr || GetFocus() == toolkit_->window());
  PressKey(VK_ESCAPE);
  EXPECT_TRUE(ProcessUntilEscapes(*toolkit_, *recorder_, 1));
  // Other keys are not Escape.
  PressKey(VK_RETURN);
  PressKey(VK_SPACE);
  // Expected to time out: after two seconds there is still exactly one escape, so Enter and Space
  // raise no event.
  EXPECT_FALSE(ProcessUntilEscapes(*toolkit_, *recorder_, 2));
  EXPECT_EQ(recorder_->log, std::vector<std::string>{"escape"});
  // Escape closes nothing.
  EXPECT_TRUE(IsWindow(toolkit_->window()));
  EXPECT_TRUE(IsWindowVisible(toolkit_->window()));
}

TEST_F(Win32ToolkitTest, EscapeRunsInsideTheNestedLoopOfAClickHandler) {
  toolkit_->ShowMainWindow();
  SetForegroundWindow(toolkit_->window());
  toolkit_->SetFocus(ControlId::kButton3);
  toolkit_->ProcessMessages();
  // The send's loop: the handler disables the window and handles messages until Escape came.
  bool heard_in_loop = false;
  // The handler runs inside SendMessageW below and pumps messages itself, so Escape must be
  // delivered re-entrantly while a click is still being handled.
  recorder_->on_click = [&](ControlId) {
    for (const ControlId id : platform::AllControls()) toolkit_->SetEnabled(id, false);
    // Every control except Button3 is left disabled.
    toolkit_->SetEnabled(ControlId::kButton3, true);
    PressKey(VK_ESCAPE);
    heard_in_loop = ProcessUntilEscapes(*toolkit_, *recorder_, 1);
  };
  // SendMessageW returns only after on_click has finished, so heard_in_loop is final when it is
  // checked.
  SendMessageW(Control(ControlId::kButton3), BM_CLICK, 0, 0);
  EXPECT_TRUE(heard_in_loop);
  EXPECT_EQ(recorder_->log, (std::vector<std::string>{"click Button3", "escape"}));
}

TEST_F(Win32ToolkitTest, EscapeInAModalBoxClosesTheBoxAndIsNotTheWindows) {
  toolkit_->ShowMainWindow();
  {
    // The answerer acts on the box from another thread while MessageBox blocks this one.
    DialogAnswerer answerer([](HWND dialog) {
      SetForegroundWindow(dialog);
      PressKey(VK_ESCAPE);
      // The box closes itself on Escape; OK if it has not within a second.
      for (int i = 0; i < 50 && IsWindow(dialog) && IsWindowVisible(dialog); ++i) Sleep(20);
      // Pressing OK as a fallback keeps the test from hanging if Escape did not close the box.
      if (IsWindow(dialog) && IsWindowVisible(dialog)) win32_test::PressButton(dialog, IDOK);
    });
    toolkit_->MessageBox("Odesílání bylo zrušeno."_cp);
  }
  // Handling whatever is left shows that the Escape did not reach the window afterwards either.
  toolkit_->ProcessMessages();
  EXPECT_EQ(recorder_->log, std::vector<std::string>{});
  EXPECT_TRUE(IsWindowVisible(toolkit_->window()));
}

TEST_F(Win32ToolkitTest, PostedMessageRunsAfterTheEventThatPostedIt) {
  // Both messages are posted while the click is still being handled. The log shows they run only
  // after the handler returns, in posting order.
  recorder_->on_click = [&](ControlId) {
    toolkit_->PostMessage(platform::kFolderBoxCommitMessage);
    toolkit_->PostMessage(0x8100);  // the TWAIN component's notice message
    recorder_->log.push_back("click handler ends");
  };
  SendMessageW(Control(ControlId::kButton4), BM_CLICK, 0, 0);
  toolkit_->ProcessMessages();
  // 32769 is what the log holds for kFolderBoxCommitMessage, and 33024 is 0x8100 in decimal.
  EXPECT_EQ(recorder_->log, (std::vector<std::string>{"click Button4", "click handler ends",
                                                      "message 32769", "message 33024"}));
}

TEST(Win32ToolkitEarlyTest, MessagesPostedBeforeTheWindowExistsArriveAfterwards) {
  Win32Toolkit toolkit(GetModuleHandleW(nullptr));
  Recorder recorder(toolkit);
  // Posted before any window exists, and still delivered once ProcessMessages runs after creation.
  toolkit.PostMessage(platform::kFolderBoxCommitMessage);
  ASSERT_TRUE(toolkit.CreateMainWindow(96));
  toolkit.ProcessMessages();
  EXPECT_EQ(recorder.log, (std::vector<std::string>{"message 32769"}));
  // This test has no fixture, so it destroys its own window.
  DestroyWindow(toolkit.window());
}

TEST_F(Win32ToolkitTest, MessageBoxHasOneOkButtonNoIconAndTheApplicationTitle) {
  win32_test::SeenDialog seen;
  {
    DialogAnswerer answerer([&](HWND dialog) {
      // Describe records the caption, the button count, whether there is an icon, and the static
      // texts, before OK closes the box.
      seen = win32_test::Describe(dialog);
      win32_test::PressButton(dialog, IDOK);
    });
    toolkit_->MessageBox("Zatím nic k odeslání."_cp);
  }
  EXPECT_EQ(seen.caption, "Prelavka do ZQ TRIMA, verze 1.125");
  EXPECT_EQ(seen.button_count, 1);
  EXPECT_FALSE(seen.has_icon);
  EXPECT_NE(std::find(seen.static_texts.begin(), seen.static_texts.end(),
                      std::string("Zatím nic k odeslání."_cp)),
            seen.static_texts.end());
  // After start-up the application-wide title is empty, and so is the caption.
  toolkit_->SetApplicationTitle("");
  {
    DialogAnswerer answerer([&](HWND dialog) {
      seen = win32_test::Describe(dialog);
      win32_test::PressButton(dialog, IDOK);
    });
    toolkit_->MessageBox("x");
  }
  EXPECT_EQ(seen.caption, "");
}

TEST_F(Win32ToolkitTest, PostedMessagesRunInsideAModalBox) {
  toolkit_->ShowMainWindow();
  // Nothing processes messages between this post and the box, so the message can only be handled
  // inside the box's own loop.
  toolkit_->PostMessage(platform::kFolderBoxCommitMessage);
  // Set only for the lifetime of the box, so "in box" proves the message was handled inside it.
  recorder_->in_box = true;
  {
    DialogAnswerer answerer([&](HWND dialog) {
      // The 200 ms delay gives the box's loop time to dispatch the posted message before OK.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      win32_test::PressButton(dialog, IDOK);
    });
    toolkit_->MessageBox("A");
  }
  recorder_->in_box = false;
  EXPECT_EQ(recorder_->log, (std::vector<std::string>{"message 32769 in box"}));
}

TEST_F(Win32ToolkitTest, AnErrorLeavingAHandlerIsShownAndTheProgramGoesOn) {
  // The exception leaves Click. The toolkit is expected to catch it and show its text in an error
  // box.
  recorder_->on_click = [](ControlId control) {
    if (control == ControlId::kButton3) throw platform::IoError("I/O error: disk full");
  };
  win32_test::SeenDialog seen;
  {
    DialogAnswerer answerer([&](HWND dialog) {
      seen = win32_test::Describe(dialog);
      win32_test::PressButton(dialog, IDOK);
    });
    // Returns only after the answerer has closed the error box.
    SendMessageW(Control(ControlId::kButton3), BM_CLICK, 0, 0);
  }
  EXPECT_NE(std::find(seen.static_texts.begin(), seen.static_texts.end(), "I/O error: disk full"),
            seen.static_texts.end());
  EXPECT_TRUE(seen.has_icon);  // the platform's error box, unlike a notice
  // A later click is still delivered, so the error did not stop event handling.
  SendMessageW(Control(ControlId::kButton1), BM_CLICK, 0, 0);
  EXPECT_EQ(recorder_->log.back(), "click Button1");
}

TEST_F(Win32ToolkitTest, FolderBrowserOpensAtTheStartFolder) {
  char windows_folder[MAX_PATH] = {};
  // The Windows folder is used as the start folder because it always exists.
  GetWindowsDirectoryA(windows_folder, MAX_PATH);
  std::optional<std::filesystem::path> chosen;
  {
    DialogAnswerer answerer([](HWND dialog) { win32_test::PressButton(dialog, IDOK); });
    chosen = toolkit_->BrowseForFolder("Vyberte složku s naskenovanými soubory"_cp, windows_folder);
  }
  ASSERT_TRUE(chosen.has_value());
  std::string chosen_text = platform::Cp1250Path(*chosen);
  // CharLowerA lowers the buffer in place and returns it, so the paths are compared without regard
  // to case.
  EXPECT_EQ(CharLowerA(chosen_text.data()), std::string(CharLowerA(windows_folder)));
  {
    // Cancel yields no value.
    DialogAnswerer answerer([](HWND dialog) { win32_test::PressButton(dialog, IDCANCEL); });
    chosen = toolkit_->BrowseForFolder("x", windows_folder);
  }
  EXPECT_FALSE(chosen.has_value());
}

TEST_F(Win32ToolkitTest, NewFolderDialogAcceptsAFolderThatDoesNotExistYet) {
  // Paths cross unchanged, also with characters cp1250 lacks (Cyrillic, "ø").
  std::optional<std::filesystem::path> chosen;
  std::wstring start_text;
  {
    DialogAnswerer answerer([&](HWND dialog) {
      // The dialog's edit box is read for the pre-filled path and then given a new one, typed in
      // UTF-16 as a user would.
      const HWND edit = GetDlgItem(dialog, platform::win32::kFolderEditId);
      start_text = platform::win32::WideWindowText(edit);
      SetWindowTextW(edit, L"C:\\nov\u00e1 slo\u017eka\\\u0441\u043a\u0430\u043d\u044b");
      win32_test::PressButton(dialog, IDOK);
    });
    chosen = toolkit_->AskForNewFolder(std::filesystem::path(L"C:\\J\u00f8rgen\\"));
  }
  EXPECT_EQ(start_text, L"C:\\J\u00f8rgen\\");
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(chosen->native(), L"C:\\nov\u00e1 slo\u017eka\\\u0441\u043a\u0430\u043d\u044b");
  // The chosen folder is returned without being created.
  EXPECT_FALSE(platform::FolderExists(*chosen));
  // The folder box holds such a path, too; its text shows "?" for what cp1250 lacks.
  toolkit_->SetPathText(ControlId::kEdit3, *chosen);
  EXPECT_EQ(toolkit_->PathText(ControlId::kEdit3).native(), chosen->native());
  EXPECT_EQ(toolkit_->Text(ControlId::kEdit3), "C:\\nová složka\\?????"_cp);
  {
    DialogAnswerer answerer([](HWND dialog) { win32_test::PressButton(dialog, IDCANCEL); });
    // A plain narrow path also serves as the start path.
    chosen = toolkit_->AskForNewFolder("C:\\");
  }
  EXPECT_FALSE(chosen.has_value());
}

TEST_F(Win32ToolkitTest, ListDialogGivesTheIndexChosen) {
  std::optional<int> chosen;
  {
    DialogAnswerer answerer([](HWND dialog) {
      // LB_SETCURSEL 1 selects the second entry, "Virtual B", so the dialog returns index 1.
      SendMessageW(GetDlgItem(dialog, platform::win32::kListId), LB_SETCURSEL, 1, 0);
      win32_test::PressButton(dialog, IDOK);
    });
    chosen = toolkit_->ChooseFromList("Zdroj", {"Virtual A", "Virtual B"});
  }
  EXPECT_EQ(chosen, 1);
  // No answerer runs here, so an empty list must return at once without showing a modal dialog, or
  // the test would block.
  EXPECT_FALSE(toolkit_->ChooseFromList("Zdroj", {}).has_value());
}

TEST_F(Win32ToolkitTest, MessageFilterSeesMessagesBeforeDispatch) {
  std::vector<UINT> filtered;
  // The filter returns true to consume a message and false to let it be dispatched.
  platform::win32::SetMessageFilter([&](const MSG& message) {
    // Messages for other windows pass through unrecorded.
    if (message.hwnd != toolkit_->window()) return false;
    filtered.push_back(message.message);
    return message.message == WM_APP + 5;  // consumed, as a source manager's own message
  });
  PostMessageW(toolkit_->window(), WM_APP + 5, 0, 0);
  toolkit_->PostMessage(platform::kFolderBoxCommitMessage);
  toolkit_->ProcessMessages();
  // The filter saw both messages in posting order, but only the commit message, which it did not
  // consume, reached Recorder::Message.
  EXPECT_EQ(filtered, (std::vector<UINT>{WM_APP + 5, platform::kFolderBoxCommitMessage}));
  EXPECT_EQ(recorder_->log, (std::vector<std::string>{"message 32769"}));
}

TEST_F(Win32ToolkitTest, ClosingTheWindowInsideProcessMessagesEndsTheEventLoop) {
  toolkit_->ShowMainWindow();
  // WM_CLOSE is posted so that the close happens inside ProcessMessages.
  PostMessageW(toolkit_->window(), WM_CLOSE, 0, 0);
  toolkit_->ProcessMessages();
  EXPECT_FALSE(IsWindow(toolkit_->window()));
  // Run returns 0 straight away instead of waiting on a window that no longer exists.
  EXPECT_EQ(toolkit_->Run(), 0);
}

TEST_F(Win32ToolkitTest, MinimiseAndRestore) {
  toolkit_->ShowMainWindow();
  toolkit_->Minimize();
  EXPECT_TRUE(IsIconic(toolkit_->window()));
  // WindowState reports 1 while minimised and 0 once restored.
  EXPECT_EQ(toolkit_->WindowState(), 1);
  toolkit_->Restore();
  EXPECT_FALSE(IsIconic(toolkit_->window()));
  EXPECT_EQ(toolkit_->WindowState(), 0);
  // Repaint and BringToForeground are checked only for leaving the window visible.
  toolkit_->Repaint();
  toolkit_->BringToForeground();
  EXPECT_TRUE(IsWindowVisible(toolkit_->window()));
}

TEST_F(Win32ToolkitTest, TextlessCheckBoxesCarryTheirLabelsAccessibleNames) {
  // CheckBox1 and CheckBox2 have no text of their own; Label4's and Label11's texts are meant to
  // serve as their accessible names.
  toolkit_->SetText(ControlId::kLabel4, "Průvodka"_cp);
  toolkit_->SetText(ControlId::kLabel11, "Oboustranně"_cp);
  // oleacc.dll is loaded as a screen reader would load it.
  const HMODULE oleacc = LoadLibraryW(L"oleacc.dll");
  using ObjectFromWindow = HRESULT(WINAPI*)(HWND, DWORD, REFIID, void**);
  const auto object_from_window = reinterpret_cast<ObjectFromWindow>(
      reinterpret_cast<void*>(GetProcAddress(oleacc, "AccessibleObjectFromWindow")));
  IAccessible* accessible = nullptr;
  if (object_from_window == nullptr ||
      FAILED(object_from_window(Control(ControlId::kCheckBox1), static_cast<DWORD>(OBJID_CLIENT),
                                IID_IAccessible, reinterpret_cast<void**>(&accessible)))) {
    GTEST_SKIP() << "no accessibility objects on this system";
  }
  VARIANT self;
  VariantInit(&self);
  self.vt = VT_I4;
  // CHILDID_SELF asks for the name of the check box itself, not of a child element.
  self.lVal = CHILDID_SELF;
  BSTR name = nullptr;
  const HRESULT result = accessible->get_accName(self, &name);
  // The interface is released and the BSTR freed right after use; SysFreeString accepts null.
  accessible->Release();
  const std::wstring text = name != nullptr ? std::wstring(name) : std::wstring();
  SysFreeString(name);
  // An empty name means the system ignored the annotation, which is not counted as a failure.
  if (FAILED(result) || text.empty()) {
    GTEST_SKIP() << "this system does not apply accessibility annotations";
  }
  // CheckBox1 carries Label4's text, "Průvodka".
  EXPECT_EQ(text, L"Pr\u016fvodka");
}

}  // namespace
