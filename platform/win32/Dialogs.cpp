/*
 * Implements the program's three modal dialogs. BrowseForFolder wraps the shell's folder browser
 * and uses a callback to preselect the start folder. The other two dialogs are built at run time:
 * DialogTemplate assembles an in-memory template word by word, and DialogBoxIndirectParamW runs
 * it. A small state struct is passed as the init parameter and kept in the dialog's DWLP_USER
 * slot, so the dialog procedure can fill in the result that the caller reads after the box closes.
 * The folder dialog's browse button reuses BrowseForFolder, starting from whatever is typed in its
 * box.
 */
#include "platform/win32/Dialogs.h"

#include <objbase.h>
#include <shlobj.h>

#include <cstdint>

#include "platform/Cp1250.h"
#include "platform/win32/WideText.h"

namespace platform::win32 {
namespace {

using namespace text::literals;

// A dialog template built in memory (DLGTEMPLATE with DS_SETFONT, then DLGITEMTEMPLATEs), in
// dialog units, with the system dialog font.
class DialogTemplate {
 public:
  // Lays the header out as 16-bit words: style and extended style take two words each, and the
  // item count is word 4. Then come position and size, menu, class, the null-terminated title,
  // and, because DS_SETFONT is set, the point size and the face name.
  DialogTemplate(std::string_view title, int width, int height) {
    const DWORD style = DS_SETFONT | DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    AddDword(style);
    AddDword(0);          // extended style
    words_.push_back(0);  // item count, counted up by AddItem
    AddShort(0), AddShort(0), AddShort(width), AddShort(height);
    words_.push_back(0);  // no menu
    words_.push_back(0);  // the standard dialog class
    AddText(Wide(title));
    words_.push_back(8);  // point size
    AddText(L"MS Shell Dlg");
  }

  // class_atom: 0x0080 button, 0x0081 edit, 0x0082 static, 0x0083 list box.
  void AddItem(std::uint16_t class_atom, int id, DWORD style, int x, int y, int width, int height,
               std::wstring_view text) {
    if (words_.size() % 2 != 0) words_.push_back(0);  // items start on a DWORD boundary
    AddDword(style | WS_CHILD | WS_VISIBLE);
    AddDword(0);
    AddShort(x), AddShort(y), AddShort(width), AddShort(height);
    // The id is stored as one word, so the -1 used for labels becomes 0xFFFF.
    words_.push_back(static_cast<WORD>(id));
    // 0xFFFF followed by an atom tells the dialog manager that the class is given as an atom
    // rather than a name.
    words_.push_back(0xFFFF);
    words_.push_back(class_atom);
    AddText(text);
    words_.push_back(0);  // no creation data
    // Each item bumps the count word in the header, so the count always matches the items added.
    ++words_[kItemCountIndex];
  }

  // The pointer is valid only while this object lives and no further item is added, because a
  // push_back can move the vector's storage.
  const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

 private:
  static constexpr std::size_t kItemCountIndex = 4;
  void AddDword(DWORD value) {
    words_.push_back(static_cast<WORD>(value & 0xFFFF));
    words_.push_back(static_cast<WORD>(value >> 16));
  }
  void AddShort(int value) { words_.push_back(static_cast<WORD>(static_cast<short>(value))); }
  void AddText(std::wstring_view text) {
    for (const wchar_t c : text) words_.push_back(static_cast<WORD>(c));
    words_.push_back(0);
  }
  std::vector<WORD> words_;
};

constexpr std::uint16_t kButtonClass = 0x0080;
constexpr std::uint16_t kEditClass = 0x0081;
constexpr std::uint16_t kStaticClass = 0x0082;
constexpr std::uint16_t kListBoxClass = 0x0083;

// Once the browser is up, data carries the start folder as a wide string pointer, and
// BFFM_SETSELECTIONW with TRUE selects that path. A zero data value (empty start) leaves the
// browser's default selection.
int CALLBACK BrowseCallback(HWND window, UINT message, LPARAM /*param*/, LPARAM data) {
  if (message == BFFM_INITIALIZED && data != 0) {
    SendMessageW(window, BFFM_SETSELECTIONW, TRUE, data);
  }
  return 0;
}

struct FolderDialogState {
  std::wstring folder;
};

INT_PTR CALLBACK FolderDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG: {
      // Keeps the state pointer for later WM_COMMAND calls; the state lives on the caller's stack
      // for the whole modal run.
      SetWindowLongPtrW(dialog, DWLP_USER, lparam);
      const auto* state = reinterpret_cast<const FolderDialogState*>(lparam);
      const HWND edit = GetDlgItem(dialog, kFolderEditId);
      SetWindowTextW(edit, state->folder.c_str());
      SetFocus(edit);
      SendMessageW(edit, EM_SETSEL, 0, -1);
      return FALSE;  // the focus is set
    }
    case WM_COMMAND: {
      auto* state = reinterpret_cast<FolderDialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
      const HWND edit = GetDlgItem(dialog, kFolderEditId);
      switch (LOWORD(wparam)) {
        case IDOK: {
          std::wstring typed = WideWindowText(edit);
          // An empty box keeps the dialog open with a beep instead of returning an empty path.
          if (typed.empty()) {
            MessageBeep(MB_OK);
            return TRUE;
          }
          state->folder = std::move(typed);
          EndDialog(dialog, IDOK);
          return TRUE;
        }
        case IDCANCEL:
          EndDialog(dialog, IDCANCEL);
          return TRUE;
        case kFolderBrowseId:
          // Opens the shell browser at the typed path; a confirmed folder replaces the box's text,
          // and cancelling leaves it unchanged.
          if (auto chosen = BrowseForFolder(dialog, "Vyberte složku"_cp,
                                            std::filesystem::path(WideWindowText(edit)))) {
            SetWindowTextW(edit, chosen->c_str());
          }
          return TRUE;
        default:
          return FALSE;
      }
    }
    default:
      return FALSE;
  }
}

// items points to the caller's vector; chosen stays -1 until OK or a double click picks a row.
struct ListDialogState {
  const std::vector<std::string>* items;
  int chosen;
};

INT_PTR CALLBACK ListDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG: {
      SetWindowLongPtrW(dialog, DWLP_USER, lparam);
      const auto* state = reinterpret_cast<const ListDialogState*>(lparam);
      const HWND list = GetDlgItem(dialog, kListId);
      for (const std::string& item : *state->items) {
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(item).c_str()));
      }
      // Selects the first row so OK works without a click; ChooseFromList never opens on an empty
      // list, so row 0 exists.
      SendMessageW(list, LB_SETCURSEL, 0, 0);
      SetFocus(list);
      return FALSE;
    }
    case WM_COMMAND: {
      auto* state = reinterpret_cast<ListDialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
      // A double click on a row acts like OK; the list sends LBN_DBLCLK because it has LBS_NOTIFY.
      const bool double_click = LOWORD(wparam) == kListId && HIWORD(wparam) == LBN_DBLCLK;
      if (LOWORD(wparam) == IDOK || double_click) {
        const LRESULT index = SendMessageW(GetDlgItem(dialog, kListId), LB_GETCURSEL, 0, 0);
        if (index == LB_ERR) return TRUE;
        state->chosen = static_cast<int>(index);
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      if (LOWORD(wparam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    }
    default:
      return FALSE;
  }
}

}  // namespace

std::optional<std::filesystem::path> BrowseForFolder(HWND owner, std::string_view title,
                                                     const std::filesystem::path& start_folder) {
  const std::wstring wide_title = Wide(title);
  const std::wstring& wide_start = start_folder.native();
  BROWSEINFOW info{};
  info.hwndOwner = owner;
  info.lpszTitle = wide_title.c_str();
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  info.lpfn = BrowseCallback;
  // Only a non-empty start folder reaches the callback; wide_start refers into start_folder, so it
  // outlives the browser call.
  info.lParam = wide_start.empty() ? 0 : reinterpret_cast<LPARAM>(wide_start.c_str());
  PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);
  if (chosen == nullptr) return std::nullopt;
  wchar_t path[MAX_PATH] = {};
  // The item list is freed whether or not it converts. An item with no file-system path fails or
  // leaves the buffer empty, and either way gives nothing.
  const bool ok = SHGetPathFromIDListW(chosen, path) != FALSE;
  CoTaskMemFree(chosen);
  if (!ok || path[0] == L'\0') return std::nullopt;
  return std::filesystem::path(path);
}

std::optional<std::filesystem::path> AskForNewFolder(HWND owner,
                                                     const std::filesystem::path& start_folder) {
  // Sizes are in dialog units. The edit box and browse button end at 171 and 229, and so do the OK
  // and cancel buttons on the bottom row, inside the 236 width.
  DialogTemplate dialog("Vyberte nebo zadejte složku"_cp, 236, 62);
  dialog.AddItem(kStaticClass, -1, SS_LEFT | SS_NOPREFIX, 7, 7, 222, 9,
                 Wide("Složka (může být i nová):"_cp));
  dialog.AddItem(kEditClass, kFolderEditId, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_GROUP, 7,
                 18, 164, 14, L"");
  dialog.AddItem(kButtonClass, kFolderBrowseId, BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, 175, 18, 54,
                 14, Wide("Procházet..."_cp));
  dialog.AddItem(kButtonClass, IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 121, 41, 50, 14,
                 L"OK");
  dialog.AddItem(kButtonClass, IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, 179, 41, 50, 14,
                 Wide("Zrušit"_cp));
  FolderDialogState state{start_folder.native()};
  const INT_PTR result =
      DialogBoxIndirectParamW(GetModuleHandleW(nullptr), dialog.Get(), owner, FolderDialogProc,
                              reinterpret_cast<LPARAM>(&state));
  // Anything but IDOK gives nothing, including -1 when the dialog cannot be created.
  if (result != IDOK) return std::nullopt;
  return std::filesystem::path(state.folder);
}

std::optional<int> ChooseFromList(HWND owner, std::string_view title,
                                  const std::vector<std::string>& items) {
  if (items.empty()) return std::nullopt;
  DialogTemplate dialog(title, 200, 128);
  dialog.AddItem(kListBoxClass, kListId,
                 LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | WS_TABSTOP | WS_GROUP,
                 7, 7, 186, 92, L"");
  dialog.AddItem(kButtonClass, IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 85, 107, 50, 14,
                 L"OK");
  dialog.AddItem(kButtonClass, IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, 143, 107, 50, 14,
                 Wide("Zrušit"_cp));
  ListDialogState state{&items, -1};
  const INT_PTR result = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), dialog.Get(), owner,
                                                 ListDialogProc, reinterpret_cast<LPARAM>(&state));
  if (result != IDOK || state.chosen < 0) return std::nullopt;
  return state.chosen;
}

}  // namespace platform::win32
