/*
 * Starts the program under test, finds its windows from outside through Win32 and drives them,
 * keeping what the program shows. Start records the process and its start time, and WaitForWindow
 * must run before any control call because it sets the main window handle that Control, Settle,
 * PressKey and the screenshot use. AnswerBoxes is called from every wait loop, presses OK in each
 * dialog of the process and appends its text and caption to the lists the tests read. Each action
 * that posts or sends input ends with Settle, so the next read sees its effect.
 */
#include "tests/platform/win32/ProgramDriver.h"

#include <cstdio>
#include <thread>

#include "platform/win32/WideText.h"
#include "platform/win32/Win32Toolkit.h"

namespace win32_test {
namespace {

// Search state shared with MatchWindow through the LPARAM; found stays null when no window
// matches.
struct WindowSearch {
  DWORD process;
  const wchar_t* class_name;
  HWND found;
};

// Matches a visible top-level window of the wanted process and class; returning FALSE stops
// EnumWindows at the first match, so with several matches the first in enumeration order wins.
BOOL CALLBACK MatchWindow(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<WindowSearch*>(param);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  wchar_t class_name[32] = {};
  GetClassNameW(window, class_name, 32);
  if (process == search->process && IsWindowVisible(window) &&
      lstrcmpW(class_name, search->class_name) == 0) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

// Gathers the text of static children of a dialog, skipping icon statics and empty texts; the
// caller joins them in enumeration order with no separator.
BOOL CALLBACK CollectBoxText(HWND child, LPARAM param) {
  auto* texts = reinterpret_cast<std::vector<std::string>*>(param);
  wchar_t class_name[16] = {};
  GetClassNameW(child, class_name, 16);
  if (lstrcmpiW(class_name, L"Static") == 0 &&
      (GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) != SS_ICON) {
    const std::string text = platform::win32::WindowText(child);
    if (!text.empty()) texts->push_back(text);
  }
  return TRUE;
}

}  // namespace

// A leading slash marks a Unix path, which Wine reaches through drive Z:, so "/tmp/a" becomes
// "Z:\tmp\a"; every remaining slash is turned into a backslash.
std::wstring WindowsPath(const std::string& build_path) {
  std::wstring path = platform::win32::Wide(build_path);
  if (!path.empty() && path[0] == L'/') path = L"Z:" + path;
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  return path;
}

// Reads the Personal shell folder unexpanded, expands environment references itself and falls back
// to "C:\" when the value is missing or names no existing path.
std::wstring ApplicationFolder() {
  wchar_t raw[MAX_PATH] = {};
  // RegGetValueW takes the buffer size in bytes, not characters.
  DWORD size = sizeof raw;
  if (RegGetValueW(HKEY_CURRENT_USER,
                   L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders",
                   L"Personal", RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, raw,
                   &size) != ERROR_SUCCESS) {
    return L"C:\\";
  }
  wchar_t expanded[MAX_PATH] = {};
  ExpandEnvironmentStringsW(raw, expanded, MAX_PATH);
  std::wstring folder = expanded;
  // A trailing backslash is dropped so GetFileAttributesW checks the folder itself and the suffix
  // below adds exactly one separator.
  if (!folder.empty() && folder.back() == L'\\') folder.pop_back();
  if (GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES) return L"C:\\";
  return folder + L"\\Prelavka\\";
}

// Sharing write access lets the file be opened while another process holds it for writing; a
// failed open gives the marker text rather than an empty string, so a test can tell the two apart.
std::string ReadSharedFile(const std::wstring& path) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<cannot open>";
  std::string content;
  char buffer[4096];
  DWORD read = 0;
  // Reads until ReadFile fails or reports zero bytes (end of file).
  while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) {
    content.append(buffer, read);
  }
  CloseHandle(file);
  return content;
}

bool StartsWith(const std::string& text, std::string_view prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

bool WriteBmpPage(const std::wstring& path, int side,
                  const std::function<unsigned char(std::size_t)>& byte) {
  // Each BMP row is padded to a multiple of four bytes, for example side 5 gives 15 bytes rounded
  // up to 16, and side 64 gives 192 bytes with no padding.
  const DWORD row = static_cast<DWORD>((side * 3 + 3) & ~3);
  BITMAPINFOHEADER info{};
  info.biSize = sizeof info;
  info.biWidth = side;
  info.biHeight = side;
  info.biPlanes = 1;
  info.biBitCount = 24;
  info.biCompression = BI_RGB;
  info.biSizeImage = row * static_cast<DWORD>(side);
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;  // "BM"
  file.bfOffBits = sizeof file + sizeof info;
  file.bfSize = file.bfOffBits + info.biSizeImage;
  std::vector<unsigned char> pixels(info.biSizeImage);
  // The callback sees padding bytes too, because the index runs over the padded rows.
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = byte(i);
  FILE* out = _wfopen(path.c_str(), L"wb");
  if (out == nullptr) return false;
  // All three writes must succeed and the close too; fclose runs even after a failed write.
  const bool written = fwrite(&file, sizeof file, 1, out) == 1 &&
                       fwrite(&info, sizeof info, 1, out) == 1 &&
                       fwrite(pixels.data(), pixels.size(), 1, out) == 1;
  return fclose(out) == 0 && written;
}

// A process still running is ended with a fixed exit code and given up to 5 s to go before the
// handles are closed.
ProgramDriver::~ProgramDriver() {
  if (process_.hProcess != nullptr) {
    if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
      TerminateProcess(process_.hProcess, 99);
      WaitForSingleObject(process_.hProcess, 5000);
    }
    CloseHandle(process_.hProcess);
    CloseHandle(process_.hThread);
  }
}

bool ProgramDriver::Start(const std::wstring& executable, std::wstring_view arguments) {
  // The executable is quoted as the first token so a path with spaces stays one argument.
  std::wstring command_line = L"\"" + executable + L"\"";
  if (!arguments.empty()) {
    command_line += L' ';
    command_line += arguments;
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // Taken before CreateProcessW so window_shown_ms_ includes the process start.
  started_ = std::chrono::steady_clock::now();
  // command_line.data() is passed because CreateProcessW may write into its command-line buffer; a
  // null environment makes the child inherit this process's variables.
  return CreateProcessW(executable.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0,
                        nullptr, nullptr, &startup, &process_) != FALSE;
}

HWND ProgramDriver::FindWindowOfProcess(const wchar_t* class_name) const {
  WindowSearch search{process_.dwProcessId, class_name, nullptr};
  EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

int ProgramDriver::AnswerBoxes() {
  int answered = 0;
  // "#32770" is the system dialog class that message boxes use; the loop runs until no visible
  // dialog of the process is left.
  while (const HWND box = FindWindowOfProcess(L"#32770")) {
    std::vector<std::string> texts;
    EnumChildWindows(box, CollectBoxText, reinterpret_cast<LPARAM>(&texts));
    std::string text;
    for (const std::string& part : texts) text += part;
    box_texts_.push_back(text);
    box_captions_.push_back(platform::win32::WindowText(box));
    // The timeout keeps a hung program from blocking the test.
    SendMessageTimeoutW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                        reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)), SMTO_ABORTIFHUNG, 5000,
                        nullptr);
    // The box is gone before the next one is looked for.
    for (int i = 0; i < 100 && IsWindow(box) && IsWindowVisible(box); ++i) Sleep(20);
    // The count is bounded: after the 21st box the loop stops and returns 21 even if more boxes
    // appear.
    if (++answered > 20) break;
  }
  return answered;
}

bool ProgramDriver::WaitForWindow(std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    // A process that has ended can show no window, so the wait stops at once.
    if (WaitForSingleObject(process_.hProcess, 0) != WAIT_TIMEOUT) return false;
    // Boxes are answered first, since a box shown at start-up can hold back the main window.
    AnswerBoxes();
    window_ = FindWindowOfProcess(platform::win32::kMainWindowClass);
    if (window_ != nullptr) {
      window_shown_ms_ = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - started_)
                             .count();
      Settle();
      return true;
    }
    Sleep(20);
  }
  return false;
}

std::optional<DWORD> ProgramDriver::WaitForExit(std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    // Waiting 50 ms at a time leaves room to answer a box the program shows while closing, which
    // would otherwise keep it from exiting.
    if (WaitForSingleObject(process_.hProcess, 50) == WAIT_OBJECT_0) {
      DWORD code = 0;
      GetExitCodeProcess(process_.hProcess, &code);
      return code;
    }
    AnswerBoxes();
  }
  return std::nullopt;
}

HWND ProgramDriver::Control(platform::ControlId id) const {
  // Control identifiers are offset by kControlIdBase, for example an id of 3 becomes
  // kControlIdBase + 3.
  return GetDlgItem(window_, platform::win32::kControlIdBase + static_cast<int>(id));
}

// WM_GETTEXT, not GetWindowText: the latter does not ask controls of another process.
std::string ProgramDriver::Text(platform::ControlId id) const {
  const HWND control = Control(id);
  DWORD_PTR length = 0;
  SendMessageTimeoutW(control, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, 5000, &length);
  // The program may change the text between the two messages: a buffer the text fills to the
  // last character may have cut it, so it is read again into a larger one.
  std::wstring text;
  // For a text length of 10 the first buffer holds 74 characters; the loop doubles the buffer only
  // when the copy reaches the last slot, and gives up doubling beyond 1 << 20 characters.
  for (std::size_t capacity = length + 64;; capacity *= 2) {
    text.assign(capacity, L'\0');
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(control, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                        SMTO_NORMAL, 5000, &copied);
    if (copied + 1 < capacity || capacity > (1u << 20)) {
      text.resize(copied);
      break;
    }
  }
  return platform::win32::Narrow(text);
}

bool ProgramDriver::Enabled(platform::ControlId id) const {
  return IsWindowEnabled(Control(id)) != FALSE;
}

bool ProgramDriver::Checked(platform::ControlId id) const {
  return SendMessageW(Control(id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

bool ProgramDriver::Visible(platform::ControlId id) const {
  // Reads the control's own visible style bit, so the result does not depend on whether its
  // parents are shown.
  return (GetWindowLongW(Control(id), GWL_STYLE) & WS_VISIBLE) != 0;
}

void ProgramDriver::Click(platform::ControlId id) const {
  const HWND control = Control(id);
  RECT rect{};
  GetClientRect(control, &rect);
  // Client coordinates of the centre, for example (40, 12) for an 80 x 24 control.
  const LPARAM point = MAKELPARAM(rect.right / 2, rect.bottom / 2);
  // Posting puts both messages in the control's queue in order; Settle then waits for the program
  // to handle them.
  PostMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, point);
  PostMessageW(control, WM_LBUTTONUP, 0, point);
  Settle();
}

bool ProgramDriver::PressKey(WORD key) const {
  SetForegroundWindow(window_);
  // Waits up to 50 x 20 ms = 1 s for the window to come to the foreground, since SendInput goes to
  // whichever window is in the foreground.
  for (int i = 0; i < 50 && GetForegroundWindow() != window_; ++i) Sleep(20);
  if (GetForegroundWindow() != window_) return false;
  INPUT input[2] = {};
  input[0].type = INPUT_KEYBOARD;
  input[0].ki.wVk = key;
  input[1] = input[0];
  input[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, input, sizeof(INPUT));
  Settle();
  return true;
}

void ProgramDriver::Type(platform::ControlId id, const std::wstring& text) const {
  // WM_SETTEXT replaces the whole text and reaches an edit box of another process.
  SendMessageW(Control(id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  Settle();
}

void ProgramDriver::Settle() const {
  // A sent message is handled after everything posted before it.
  DWORD_PTR result = 0;
  // Three rounds of a sent WM_NULL, each followed by 50 ms, so messages posted while earlier ones
  // were being handled are handled as well.
  for (int i = 0; i < 3; ++i) {
    SendMessageTimeoutW(window_, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result);
    Sleep(50);
  }
}

bool ProgramDriver::SaveArtifact(const std::wstring& name) const {
  const std::wstring folder = WindowsPath(PRELAVKA_ARTIFACTS);
  // Errors are ignored so a folder that already exists is fine; only the last folder level can be
  // created.
  CreateDirectoryW(folder.c_str(), nullptr);
  return SaveScreenshot(folder + L"\\" + name);
}

bool ProgramDriver::SaveScreenshot(const std::wstring& path) const {
  RECT rect{};
  GetWindowRect(window_, &rect);
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  if (width <= 0 || height <= 0) return false;
  // Forces the window and its children to paint now, so the screen copy below shows their current
  // state.
  RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  Settle();
  const HDC screen = GetDC(nullptr);
  const HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;  // bottom-up, as BMP files store rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  const HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  const HGDIOBJ old = SelectObject(memory, bitmap);
  // Copies the window's rectangle from the screen, so anything covering the window is captured
  // too.
  BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
  // GDI may batch drawing, so it is flushed before the DIB bits are read directly.
  GdiFlush();
  // Row padding as in WriteBmpPage; the DIB section uses the same four-byte row alignment, so its
  // bits are written as they are.
  const DWORD row = static_cast<DWORD>((width * 3 + 3) & ~3);
  const DWORD image_size = row * static_cast<DWORD>(height);
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;  // "BM"
  file.bfOffBits = sizeof file + sizeof info.bmiHeader;
  file.bfSize = file.bfOffBits + image_size;
  bool ok = false;
  if (FILE* out = _wfopen(path.c_str(), L"wb")) {
    ok = fwrite(&file, sizeof file, 1, out) == 1 &&
         fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, out) == 1 &&
         fwrite(bits, image_size, 1, out) == 1;
    ok = fclose(out) == 0 && ok;
  }
  // The original bitmap is selected back before the section is deleted, then the memory DC and the
  // screen DC are released.
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return ok;
}

// Posted rather than sent, so the call returns even if the program shows a box while closing;
// WaitForExit then answers it.
void ProgramDriver::Close() const { PostMessageW(window_, WM_CLOSE, 0, 0); }

}  // namespace win32_test
