/*
 * Implements the toolkit interface on Win32 as one main window whose child controls come from
 * MainWindowLayout. The controls are scaled to the screen's DPI and kept in controls_ by
 * ControlId, with window ids offset by kControlIdBase. The static WindowProc finds the toolkit
 * through GWLP_USERDATA. HandleWindowMessage and HandleCommand turn messages into ToolkitEvents
 * calls through Deliver, which stops exceptions from crossing user32. CreateMainWindow must run
 * before any control exists; messages posted earlier wait in early_posts_ until it does.
 */
#include "platform/win32/Win32Toolkit.h"

#include <commctrl.h>
#include <objbase.h>
#include <oleacc.h>

#include <exception>

#include "platform/win32/Dialogs.h"
#include "platform/win32/Layout.h"
#include "platform/win32/MessageLoop.h"
#include "platform/win32/WideText.h"

namespace platform::win32 {
namespace {

int Index(ControlId id) { return static_cast<int>(id); }

bool IsRadioButton(ControlId id) {
  return id == ControlId::kRadioButton1 || id == ControlId::kRadioButton2 ||
         id == ControlId::kRadioButton3;
}

// The standard window class for each control kind; the final return only covers values outside the
// enumeration.
const wchar_t* ClassOf(ControlKind kind) {
  switch (kind) {
    case ControlKind::kLabel:
      return L"STATIC";
    case ControlKind::kRadioButton:
    case ControlKind::kButton:
    case ControlKind::kCheckBox:
      return L"BUTTON";
    case ControlKind::kEdit:
      return L"EDIT";
    case ControlKind::kComboBox:
      return L"COMBOBOX";
    case ControlKind::kProgressBar:
      return PROGRESS_CLASSW;
  }
  return L"STATIC";
}

// Window styles of a control. Every control starts a group of its own except the second and
// third radio button, so the arrow keys move only among the radio buttons.
DWORD StyleOf(const ControlPlace& place) {
  DWORD style = WS_CHILD | WS_VISIBLE;
  if (place.id != ControlId::kRadioButton2 && place.id != ControlId::kRadioButton3) {
    style |= WS_GROUP;
  }
  switch (place.kind) {
    case ControlKind::kLabel:
      style |= SS_LEFT | SS_NOPREFIX;
      // Clicks on these two labels toggle their check boxes.
      if (place.id == ControlId::kLabel4 || place.id == ControlId::kLabel11) style |= SS_NOTIFY;
      return style;
    case ControlKind::kRadioButton:
      // Not an automatic radio button: the toolkit checks it and tells a real change only.
      return style | BS_RADIOBUTTON | WS_TABSTOP;
    case ControlKind::kButton:
      return style | BS_PUSHBUTTON | WS_TABSTOP;
    case ControlKind::kCheckBox:
      return style | BS_AUTOCHECKBOX | WS_TABSTOP;
    case ControlKind::kEdit:
      return style | ES_AUTOHSCROLL | WS_TABSTOP;
    case ControlKind::kComboBox:
      return style | CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP;
    case ControlKind::kProgressBar:
      return style | PBS_SMOOTH;
  }
  return style;
}

// The screen's resolution in dots per inch.
int ScreenDpi() {
  const HDC screen = GetDC(nullptr);
  // Falls back to 96 when the screen's device context or its value is unavailable.
  const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

// WS_EX_CONTROLPARENT lets the keyboard interface step into the child controls. Without
// WS_THICKFRAME or a maximize box, the user cannot resize the window.
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kWindowExStyle = WS_EX_DLGMODALFRAME | WS_EX_APPWINDOW | WS_EX_CONTROLPARENT;

}  // namespace

Win32Toolkit::Win32Toolkit(HINSTANCE instance) : instance_(instance) {
  // The shell's folder browser (new style) and the accessibility annotations need COM.
  com_initialized_ = SUCCEEDED(OleInitialize(nullptr));
  // Registers the standard and progress control classes before any control is created.
  INITCOMMONCONTROLSEX common{sizeof common, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&common);
}

// Releases in reverse order: the annotation service, then the window (its controls still use the
// font), then the font, and COM last, only if this object initialised it.
Win32Toolkit::~Win32Toolkit() {
  if (accessibility_ != nullptr) accessibility_->Release();
  if (window_ != nullptr && IsWindow(window_)) DestroyWindow(window_);
  if (font_ != nullptr) DeleteObject(font_);
  if (com_initialized_) OleUninitialize();
}

bool Win32Toolkit::CreateMainWindow(int dpi) {
  // A second call does nothing and reports success.
  if (window_ != nullptr) return true;
  dpi_ = dpi > 0 ? dpi : ScreenDpi();

  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = WindowProc;
  window_class.hInstance = instance_;
  window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  window_class.hIcon = LoadIconW(instance_, MAKEINTRESOURCEW(1));
  window_class.lpszClassName = kMainWindowClass;
  // A class still registered from an earlier toolkit counts as success.
  if (RegisterClassExW(&window_class) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return false;
  }

  // The scaled size is grown by the frame, so the client area, not the outer window, gets the
  // layout's size.
  RECT frame{0, 0, Scale(kClientWidth, dpi_), Scale(kClientHeight, dpi_)};
  AdjustWindowRectEx(&frame, kWindowStyle, FALSE, kWindowExStyle);
  // this is the creation parameter that WindowProc stores at WM_NCCREATE, so window_ is already
  // set before CreateWindowExW returns.
  window_ = CreateWindowExW(kWindowExStyle, kMainWindowClass, L"", kWindowStyle, CW_USEDEFAULT,
                            CW_USEDEFAULT, frame.right - frame.left, frame.bottom - frame.top,
                            nullptr, nullptr, instance_, this);
  if (window_ == nullptr) return false;

  // The system dialog font at 8 points, for the screen's resolution.
  LOGFONTW font{};
  // A negative height asks for the character height: at 96 dpi, MulDiv(8, 96, 72) gives 11 pixels;
  // at 144 dpi it gives 16.
  font.lfHeight = -MulDiv(8, dpi_, 72);
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  wcscpy_s(font.lfFaceName, L"MS Shell Dlg 2");
  // A null font is tolerated; the controls then keep their default font.
  font_ = CreateFontIndirectW(&font);

  CreateControls();
  // Without the annotation service, UpdateAccessibleNames does nothing and the controls keep their
  // default names.
  if (FAILED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IAccPropServices, reinterpret_cast<void**>(&accessibility_)))) {
    accessibility_ = nullptr;
  }
  // Messages given to PostMessage before the window existed are posted now, in their original
  // order.
  while (!early_posts_.empty()) {
    ::PostMessageW(window_, early_posts_.front(), 0, 0);
    early_posts_.pop_front();
  }
  return true;
}

void Win32Toolkit::CreateControls() {
  for (const ControlPlace& place : MainWindowLayout()) {
    // A combo box's height includes its dropdown list, so the list has room to open.
    const int height =
        place.kind == ControlKind::kComboBox ? place.height + kDropDownListHeight : place.height;
    DWORD style = StyleOf(place);
    // Edit1 shares its place with ComboBox2 and shows only when ComboBox2 is hidden.
    if (place.id == ControlId::kEdit1) style &= ~static_cast<DWORD>(WS_VISIBLE);
    const DWORD ex_style = place.kind == ControlKind::kEdit ? WS_EX_CLIENTEDGE : 0;
    const HWND control = CreateWindowExW(
        ex_style, ClassOf(place.kind), L"", style, Scale(place.x, dpi_), Scale(place.y, dpi_),
        Scale(place.width, dpi_), Scale(height, dpi_), window_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kControlIdBase + Index(place.id))), instance_,
        nullptr);
    // The slot is filled even with null; every accessor checks for null and skips a control that
    // was not created.
    controls_[static_cast<std::size_t>(Index(place.id))] = control;
    if (control == nullptr) continue;
    if (font_ != nullptr) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    if (place.kind == ControlKind::kProgressBar) {
      // The bar's range is 0 to kProgressMaximum, so SetPosition takes positions on that scale.
      SendMessageW(control, PBM_SETRANGE32, 0, kProgressMaximum);
    }
  }
}

// Controls without a text of their own (the check boxes) and the boxes that a label names carry
// that label's text as their accessible name, through the accessibility annotation service.
void Win32Toolkit::UpdateAccessibleNames(ControlId label) {
  if (accessibility_ == nullptr) return;
  const std::wstring name = Wide(Text(label));
  for (const ControlId id : AllControls()) {
    // Skips the label itself, controls named by other labels, and controls that were not created.
    if (id == label || AccessibleNameSource(id) != label || ControlWindow(id) == nullptr) continue;
    accessibility_->SetHwndPropStr(ControlWindow(id), static_cast<DWORD>(OBJID_CLIENT),
                                   CHILDID_SELF, PROPID_ACC_NAME, name.c_str());
  }
}

void Win32Toolkit::ShowMainWindow() {
  if (window_ == nullptr) return;
  RECT frame{};
  GetWindowRect(window_, &frame);
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  // Centres the window on the work area, which leaves out the taskbar. For example, a 400 by 300
  // window on a 1920 by 1040 area at the origin goes to 760, 370.
  SetWindowPos(window_, nullptr, work.left + (work.right - work.left - width) / 2,
               work.top + (work.bottom - work.top - height) / 2, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(window_, SW_SHOWNORMAL);
  UpdateWindow(window_);
  // Gives the first tab stop the focus when no control of this window has it yet.
  if (GetFocus() == nullptr || !IsChild(window_, GetFocus())) {
    if (const HWND first = GetNextDlgTabItem(window_, nullptr, FALSE)) ::SetFocus(first);
  }
}

// Blocks until WM_QUIT, with the main window's keyboard interface active.
int Win32Toolkit::Run() { return RunMessageLoop(window_); }

HWND Win32Toolkit::ControlWindow(ControlId control) const {
  return controls_[static_cast<std::size_t>(Index(control))];
}

LRESULT CALLBACK Win32Toolkit::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // WM_NCCREATE is the first message carrying the creation parameter, so the toolkit pointer is
  // saved here. Earlier messages find no pointer and go to the default procedure.
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    auto* self = static_cast<Win32Toolkit*>(create->lpCreateParams);
    self->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<Win32Toolkit*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // A toolkit whose window_ is another window does not handle this one; its messages go to the
  // default procedure.
  if (self == nullptr || self->window_ != window) {
    return DefWindowProcW(window, message, wparam, lparam);
  }
  return self->HandleWindowMessage(message, wparam, lparam);
}

LRESULT Win32Toolkit::HandleWindowMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  // Application messages posted through PostMessage: the folder-box commit (32769) and the
  // TWAIN component's notices.
  if (message >= WM_APP && message <= 0xBFFF) {
    Deliver([message](ToolkitEvents& events) { events.Message(message); });
    return 0;
  }
  switch (message) {
    case WM_COMMAND:
      // A nonzero lparam is the window of the control sending a notification; zero comes from a
      // menu, an accelerator or the keyboard interface.
      if (lparam != 0) {
        HandleCommand(LOWORD(wparam), HIWORD(wparam));
      } else if (LOWORD(wparam) == IDCANCEL && HIWORD(wparam) == 0) {
        // The keyboard interface (IsDialogMessage) turns Escape into IDCANCEL; the window has
        // no cancel button and stays open.
        Deliver([](ToolkitEvents& events) { events.EscapePressed(); });
      }
      return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      // Escape reaching the window itself: with no control focused (all disabled during a send)
      // the system sends keys to the active window as WM_SYSKEYDOWN, and a loop without the
      // keyboard interface dispatches them. Alt+Escape stays the system's.
      if (wparam == VK_ESCAPE && (HIWORD(lparam) & KF_ALTDOWN) == 0) {
        Deliver([](ToolkitEvents& events) { events.EscapePressed(); });
        return 0;
      }
      break;
    case WM_NEXTDLGCTL: {
      // The keyboard interface (IsDialogMessage) asks the window to move the focus.
      const HWND focus = GetFocus();
      // A nonzero low word of lparam means wparam is the window to focus. Otherwise a nonzero
      // wparam picks the previous tab stop and zero the next one, counted from the focused
      // control, or from the start when the focus is outside this window.
      const HWND next =
          LOWORD(lparam) != 0
              ? reinterpret_cast<HWND>(wparam)
              : GetNextDlgTabItem(window_, IsChild(window_, focus) ? focus : nullptr, wparam != 0);
      if (next != nullptr) {
        ::SetFocus(next);
        wchar_t class_name[16] = {};
        GetClassNameW(next, class_name, 16);
        // Moving into an edit box selects all its text, as in dialogs.
        if (lstrcmpiW(class_name, L"Edit") == 0) SendMessageW(next, EM_SETSEL, 0, -1);
      }
      return 0;
    }
    case WM_ACTIVATE:
      // Remembers the focused control on deactivation. On activation it restores that control if
      // it still exists and is enabled, else the first tab stop. Returning 0 there keeps the
      // default procedure from focusing the window itself.
      if (LOWORD(wparam) == WA_INACTIVE) {
        const HWND focus = GetFocus();
        if (focus != nullptr && IsChild(window_, focus)) saved_focus_ = focus;
      } else if (HIWORD(wparam) == 0) {  // not minimised
        if (saved_focus_ != nullptr && IsWindow(saved_focus_) && IsWindowEnabled(saved_focus_)) {
          ::SetFocus(saved_focus_);
        } else if (const HWND first = GetNextDlgTabItem(window_, nullptr, FALSE)) {
          ::SetFocus(first);
        }
        return 0;
      }
      break;
    case WM_CLOSE:
      // Destroying the window leads to WM_DESTROY, whose quit message ends RunMessageLoop with
      // exit code 0.
      DestroyWindow(window_);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window_, message, wparam, lparam);
}

void Win32Toolkit::HandleCommand(int id, int notification) {
  // Window ids are kControlIdBase plus the ControlId, so this maps them back and ignores any other
  // id.
  const int index = id - kControlIdBase;
  if (index < 0 || index >= kControlCount) return;
  const ControlId control = ControlId(index);
  const HWND control_window = ControlWindow(control);
  switch (PlaceOf(control).kind) {
    case ControlKind::kRadioButton:
      // A click, or the focus arriving from the keyboard, on a radio button that is not checked
      // yet checks it; a click on the checked one changes nothing and tells nothing.
      if (notification != BN_CLICKED || !IsWindowEnabled(control_window)) return;
      if (Checked(control)) return;
      // The toolkit checks radio buttons itself because they are not automatic; SetChecked clears
      // the other two first.
      SetChecked(control, true);
      Deliver([control](ToolkitEvents& events) { events.Click(control); });
      return;
    case ControlKind::kButton:
    case ControlKind::kCheckBox:
      // A notification from a disabled button is dropped.
      if (notification != BN_CLICKED || !IsWindowEnabled(control_window)) return;
      Deliver([control](ToolkitEvents& events) { events.Click(control); });
      return;
    case ControlKind::kLabel:
      // STN_CLICKED, and STN_DBLCLK for the second click of a double click.
      if ((notification != STN_CLICKED && notification != STN_DBLCLK) ||
          !IsWindowEnabled(control_window)) {
        return;
      }
      Deliver([control](ToolkitEvents& events) { events.Click(control); });
      return;
    case ControlKind::kEdit:
    case ControlKind::kComboBox: {
      // Losing the focus is EN_KILLFOCUS for an edit and CBN_KILLFOCUS for a combo box.
      const bool left = PlaceOf(control).kind == ControlKind::kEdit ? notification == EN_KILLFOCUS
                                                                    : notification == CBN_KILLFOCUS;
      // Only a move to another control of this window leaves the box; a message box or another
      // program taking the focus does not.
      const HWND focus = GetFocus();
      // The new focus must be in this window but outside the box. The child test covers the edit
      // inside a dropdown combo box, which holds the focus while the combo is used.
      if (!left || focus == nullptr || !IsChild(window_, focus) || focus == control_window ||
          IsChild(control_window, focus)) {
        return;
      }
      Deliver([control](ToolkitEvents& events) { events.FocusLeft(control); });
      return;
    }
    case ControlKind::kProgressBar:
      return;
  }
}

void Win32Toolkit::Deliver(const std::function<void(ToolkitEvents&)>& handler) {
  // Events are dropped until an events object is set.
  if (events_ == nullptr) return;
  ToolkitEvents& events = *events_;
  try {
    DispatchEvent(*this, [&] { handler(events); });
  } catch (...) {
    // DispatchEvent shows every standard exception; anything else must not cross user32.
    ErrorBox("Unknown error");
  }
}

std::string Win32Toolkit::Text(ControlId control) const {
  const HWND window = ControlWindow(control);
  // A control that was not created reads as empty text.
  return window != nullptr ? WindowText(window) : std::string();
}

void Win32Toolkit::SetText(ControlId control, std::string_view text) {
  const HWND window = ControlWindow(control);
  if (window == nullptr) return;
  SetWindowTextW(window, Wide(text).c_str());
  // A changed label refreshes the accessible names of the controls it names.
  if (PlaceOf(control).kind == ControlKind::kLabel) UpdateAccessibleNames(control);
}

std::filesystem::path Win32Toolkit::PathText(ControlId control) const {
  const HWND window = ControlWindow(control);
  // The text is read without cp1250 conversion, so a typed path keeps characters that cp1250
  // lacks.
  return window != nullptr ? std::filesystem::path(WideWindowText(window))
                           : std::filesystem::path();
}

void Win32Toolkit::SetPathText(ControlId control, const std::filesystem::path& path) {
  const HWND window = ControlWindow(control);
  if (window == nullptr) return;
  SetWindowTextW(window, path.c_str());
  if (PlaceOf(control).kind == ControlKind::kLabel) UpdateAccessibleNames(control);
}

bool Win32Toolkit::Enabled(ControlId control) const {
  const HWND window = ControlWindow(control);
  return window != nullptr && IsWindowEnabled(window) != FALSE;
}

void Win32Toolkit::SetEnabled(ControlId control, bool enabled) {
  if (const HWND window = ControlWindow(control)) EnableWindow(window, enabled ? TRUE : FALSE);
}

bool Win32Toolkit::Checked(ControlId control) const {
  const HWND window = ControlWindow(control);
  // Only BST_CHECKED counts; an indeterminate state reads as unchecked.
  return window != nullptr && SendMessageW(window, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void Win32Toolkit::SetChecked(ControlId control, bool checked) {
  const HWND window = ControlWindow(control);
  if (window == nullptr) return;
  // Checking one radio button unchecks the other two, since the system does not group plain radio
  // buttons.
  if (IsRadioButton(control) && checked) {
    for (const ControlId radio :
         {ControlId::kRadioButton1, ControlId::kRadioButton2, ControlId::kRadioButton3}) {
      if (radio != control) SendMessageW(ControlWindow(radio), BM_SETCHECK, BST_UNCHECKED, 0);
    }
  }
  SendMessageW(window, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool Win32Toolkit::Visible(ControlId control) const {
  const HWND window = ControlWindow(control);
  // Reads the WS_VISIBLE style bit rather than calling IsWindowVisible, so a shown control counts
  // as visible even while the main window is hidden or minimised.
  return window != nullptr && (GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE) != 0;
}

void Win32Toolkit::SetVisible(ControlId control, bool visible) {
  if (const HWND window = ControlWindow(control)) ShowWindow(window, visible ? SW_SHOW : SW_HIDE);
}

void Win32Toolkit::AddItem(ControlId control, std::string_view item) {
  const HWND window = ControlWindow(control);
  if (window == nullptr || PlaceOf(control).kind != ControlKind::kComboBox) return;
  // CB_ADDSTRING appends here because the combo style has no CBS_SORT, so items keep the order
  // they were added in.
  SendMessageW(window, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(item).c_str()));
}

std::vector<std::string> Win32Toolkit::Items(ControlId control) const {
  std::vector<std::string> items;
  const HWND window = ControlWindow(control);
  if (window == nullptr || PlaceOf(control).kind != ControlKind::kComboBox) return items;
  const LRESULT count = SendMessageW(window, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    // Each item's length is read first so the buffer fits it plus the terminator; an item whose
    // length lookup fails is skipped.
    const LRESULT length = SendMessageW(window, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
    if (length == CB_ERR) continue;
    std::wstring item(static_cast<std::size_t>(length) + 1, L'\0');
    const LRESULT copied = SendMessageW(window, CB_GETLBTEXT, static_cast<WPARAM>(i),
                                        reinterpret_cast<LPARAM>(item.data()));
    item.resize(copied > 0 ? static_cast<std::size_t>(copied) : 0);
    items.push_back(Narrow(item));
  }
  return items;
}

void Win32Toolkit::SetFocus(ControlId control) {
  if (const HWND window = ControlWindow(control)) ::SetFocus(window);
}

int Win32Toolkit::Position(ControlId control) const {
  const HWND window = ControlWindow(control);
  if (window == nullptr || PlaceOf(control).kind != ControlKind::kProgressBar) return 0;
  return static_cast<int>(SendMessageW(window, PBM_GETPOS, 0, 0));
}

void Win32Toolkit::SetPosition(ControlId control, int position) {
  const HWND window = ControlWindow(control);
  if (window == nullptr || PlaceOf(control).kind != ControlKind::kProgressBar) return;
  SendMessageW(window, PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

void Win32Toolkit::SetCaption(std::string_view caption) {
  if (window_ != nullptr) SetWindowTextW(window_, Wide(caption).c_str());
}

std::string Win32Toolkit::Caption() const {
  return window_ != nullptr ? WindowText(window_) : std::string();
}

void Win32Toolkit::Minimize() {
  if (window_ != nullptr) ShowWindow(window_, SW_MINIMIZE);
}

void Win32Toolkit::Restore() {
  if (window_ != nullptr) ShowWindow(window_, SW_RESTORE);
}

void Win32Toolkit::Repaint() {
  if (window_ != nullptr) {
    RedrawWindow(window_, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  }
}

// 0 is normal, 1 minimised and 2 maximised; with no window the result is also 0.
int Win32Toolkit::WindowState() const {
  if (window_ == nullptr) return 0;
  if (IsIconic(window_)) return 1;
  return IsZoomed(window_) ? 2 : 0;
}

void Win32Toolkit::BringToForeground() {
  if (window_ == nullptr) return;
  // A minimised window is restored first so it shows when brought to the foreground.
  if (IsIconic(window_)) ShowWindow(window_, SW_RESTORE);
  SetForegroundWindow(window_);
}

HWND Win32Toolkit::DialogOwner() const {
  // A hidden main window owns no dialog, so dialogs opened before ShowMainWindow have no owner.
  return window_ != nullptr && IsWindowVisible(window_) ? window_ : nullptr;
}

// Modal to the whole program (every window of the thread is disabled while it is open) and
// centred on the screen: no owner, task-modal.
void Win32Toolkit::MessageBox(std::string_view text) {
  ::MessageBoxW(nullptr, Wide(text).c_str(), Wide(application_title_).c_str(),
                MB_OK | MB_TASKMODAL | MB_SETFOREGROUND);
}

// The same task-modal box as MessageBox, with the error icon; Deliver uses it for exceptions that
// are not standard ones.
void Win32Toolkit::ErrorBox(std::string_view text) {
  ::MessageBoxW(nullptr, Wide(text).c_str(), Wide(application_title_).c_str(),
                MB_OK | MB_ICONERROR | MB_TASKMODAL | MB_SETFOREGROUND);
}

std::optional<std::filesystem::path> Win32Toolkit::BrowseForFolder(
    std::string_view title, const std::filesystem::path& start_folder) {
  return win32::BrowseForFolder(DialogOwner(), title, start_folder);
}

std::optional<std::filesystem::path> Win32Toolkit::AskForNewFolder(
    const std::filesystem::path& start_folder) {
  return win32::AskForNewFolder(DialogOwner(), start_folder);
}

std::optional<int> Win32Toolkit::ChooseFromList(std::string_view title,
                                                const std::vector<std::string>& items) {
  return win32::ChooseFromList(DialogOwner(), title, items);
}

// Before CreateMainWindow the message waits in early_posts_; afterwards it is posted to the window
// and reaches the events through HandleWindowMessage.
void Win32Toolkit::PostMessage(unsigned message) {
  if (window_ == nullptr) {
    early_posts_.push_back(message);
    return;
  }
  ::PostMessageW(window_, message, 0, 0);
}

// Ignores the result; ProcessPendingMessages posts a WM_QUIT it meets again, so the loop in Run
// still ends.
void Win32Toolkit::ProcessMessages() { ProcessPendingMessages(window_); }

}  // namespace platform::win32
