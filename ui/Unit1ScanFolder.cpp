// The scan folder of TForm1: loading, creating and forgetting it, and its status text.
#include <algorithm>
#include <cstdint>
#include <optional>

#include "platform/Cp1250.h"
#include "platform/FileSystem.h"
#include "ui/CompareScanFiles.h"
#include "ui/IntegerReader.h"
#include "ui/ShortenFolderPath.h"
#include "ui/Unit1.h"

namespace ui {

using namespace text::literals;
using platform::ControlId;

namespace {

namespace fs = std::filesystem;

// Sorts by CompareScanPaths applied to the cp1250 text of each full path, so the page order
// follows the same text the run log prints.
void SortPages(std::vector<fs::path>& list) {
  // The order reads the paths as the run log shows them (cp1250).
  std::sort(list.begin(), list.end(), [](const fs::path& a, const fs::path& b) {
    return CompareScanPaths(platform::Cp1250Path(a), platform::Cp1250Path(b)) < 0;
  });
}

}  // namespace

// Loads a folder the user chose. It notifies the user and gives false when the path is empty, the
// folder is missing or the folder holds no files. An IoError from the write probe reaches the
// caller. folder_ is only replaced once every check has passed, so a failed load keeps the
// previous folder and its pages.
bool TForm1::NactiZadanyAdresar(const fs::path& folder) {
  if (folder.empty()) {
    shell_.NotifyUser("Nejprve je potřeba vybrat složku s naskenovanými soubory."_cp);
    return false;
  }
  if (!platform::FolderExists(folder)) {
    shell_.NotifyUser("Zadaná složka neexistuje, zvolte prosím jinou."_cp);
    return false;
  }
  // Raises platform::IoError when the folder cannot be written; nothing has changed yet.
  write_probe_(folder);

  const std::vector<fs::path> names = platform::ListFiles(folder);
  if (names.empty()) {
    shell_.NotifyUser("V zadané složce nebyly nalezeny žádné soubory, zvolte prosím jinou."_cp);
    return false;
  }

  // Numbers and kinds are read from the names as text; the pages keep their own paths.
  std::vector<std::string> name_texts;
  name_texts.reserve(names.size());
  for (const fs::path& name : names) name_texts.push_back(platform::Cp1250Path(name));
  // This is taken over every listed name, not only the page files, so the page counter below is
  // seeded with the highest number any file in the folder carries.
  const std::int32_t highest = HighestPageNumber(name_texts);
  std::vector<fs::path> pages;
  std::vector<fs::path> duplex_pages;
  // Only ".bmp" pages and ".dib" side-by-side pictures are kept, each joined back onto the folder
  // as a full path. Any other kind is skipped.
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string kind = PageKindOfName(name_texts[i]);
    if (kind != ".bmp" && kind != ".dib") continue;
    (kind == ".bmp" ? pages : duplex_pages).push_back(platform::FileInFolder(folder, names[i]));
  }
  SortPages(pages);
  SortPages(duplex_pages);

  folder_.pages = std::move(pages);
  folder_.duplex_pages = std::move(duplex_pages);
  // The stored path ends with the separator, and both the display text and the page counter are
  // made from that form.
  folder_.path = platform::PathPlus(folder, platform::kPathSeparatorText);
  folder_.display_text = ShortenFolderPath(platform::Cp1250Path(folder_.path));
  folder_.page_counter.emplace(folder_.path, highest, ".bmp");
  Label6Refresh();
  return true;
}

// Makes a new scan folder under the application folder. If that fails, it asks the user for a
// folder until one is created or the dialog is cancelled. It neither clears the pages lists nor
// refreshes Label6.
void TForm1::CreateDirForScans() {
  const fs::path& application_folder = shell_.identity().application_folder;
  // The counter gives candidate names from the application folder plus "sken_tmp", starting at 0
  // and ending with the separator. The loop takes names until one names no existing folder.
  FileNameCounter folder_names(platform::PathPlus(application_folder, "sken_tmp"), 0,
                               std::string(platform::kPathSeparatorText));
  fs::path path;
  do {
    path = folder_names.NextName();
  } while (platform::FolderExists(path));

  if (!platform::CreateFolder(path)) {
    shell_.NotifyUser(std::string("Nepodařilo se vytvořit složku "_cp) +
                      platform::Cp1250Path(path) + "\r\n" +
                      std::string("V následujícím dialogu zadejte jméno nové složky."_cp));
    path.clear();
    fs::path start_folder = application_folder;
    // On each pass, an existing folder is refused and becomes the next start folder. A failed
    // creation starts the dialog again from the application folder. A created folder ends the
    // loop, with a separator added if it lacked one.
    while (path.empty()) {
      const std::optional<fs::path> chosen = toolkit_.AskForNewFolder(start_folder);
      if (!chosen) {
        shell_.NotifyUser(
            "Nebyla vytvořena složka pro naskenované soubory, ve skenování nelze pokračovat."_cp);
        folder_.path.clear();
        folder_.display_text.clear();
        return;
      }
      if (platform::FolderExists(*chosen)) {
        shell_.NotifyUser("Je nutno zadat dosud neexistující složku."_cp);
        start_folder = *chosen;
      } else if (platform::CreateFolder(*chosen)) {
        path = platform::EndsWithSeparator(*chosen)
                   ? *chosen
                   : platform::PathPlus(*chosen, platform::kPathSeparatorText);
      } else {
        shell_.NotifyUser(std::string("Nepodařilo se vytvořit ani složku "_cp) +
                          platform::Cp1250Path(*chosen));
        start_folder = application_folder;
      }
    }
  }
  folder_.path = path;
  // A new folder holds no numbered files, so the counter is seeded with the fixed 1000.
  folder_.page_counter.emplace(folder_.path, 1000, ".bmp");
  folder_.display_text = ShortenFolderPath(platform::Cp1250Path(folder_.path));
}

// With remember_box, an existing folder typed in Edit3 becomes the picker's start folder. Edit3 is
// emptied whether or not that folder exists.
void TForm1::ClearDirInfo(bool remember_box) {
  folder_.path.clear();
  folder_.display_text.clear();
  folder_.pages.clear();
  folder_.duplex_pages.clear();
  Label6Refresh();
  if (remember_box) {
    const fs::path typed = toolkit_.PathText(ControlId::kEdit3);
    if (platform::FolderExists(typed)) shell_.set_picker_start_folder(typed);
    toolkit_.SetText(ControlId::kEdit3, "");
  }
}

// With no pages, the text depends only on send_.batch_sent. Otherwise the noun form follows the
// count: 1 takes the first form, 3 the second (2 to 4), and 7 the third.
void TForm1::Label6Refresh() {
  const std::size_t pages = folder_.pages.size();
  const std::string count = std::to_string(pages);
  std::string text;
  if (pages == 0) {
    text = send_.batch_sent ? "Připraveno ke zpracování další dávky dokumentů."_cp
                            : "Zatím nic k odeslání."_cp;
  } else if (pages == 1) {
    text = std::string("K odeslání připraven 1 strana ve složce\r\n"_cp) + folder_.display_text;
  } else if (pages <= 4) {
    text = std::string("K odeslání připraveny "_cp) + count +
           std::string(" strany ve složce\r\n"_cp) + folder_.display_text;
  } else {
    text = std::string("K odeslání připraveno "_cp) + count +
           std::string(" stran ve složce\r\n"_cp) + folder_.display_text;
  }
  toolkit_.SetText(ControlId::kLabel6, text);
}

// Edit3 is set only when the chosen folder loaded. The choice still becomes the next start folder,
// unless loading threw.
void TForm1::Button4Click() {
  const fs::path typed = toolkit_.PathText(ControlId::kEdit3);
  const fs::path start_folder =
      !typed.empty() && platform::FolderExists(typed) ? typed : shell_.picker_start_folder();
  const std::optional<fs::path> chosen =
      toolkit_.BrowseForFolder("Vyberte složku s naskenovanými soubory"_cp, start_folder);
  if (!chosen) return;
  if (NactiZadanyAdresar(*chosen)) toolkit_.SetPathText(ControlId::kEdit3, *chosen);
  shell_.set_picker_start_folder(*chosen);
}

}  // namespace ui
