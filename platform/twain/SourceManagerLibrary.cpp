/*
 * Chooses and loads the TWAIN source manager library. WindowsSourceManagerCandidates builds its
 * search list from fixed folders, and Load tries an injected path, then a file named by the
 * environment, then the platform's candidates, stopping at the first one LoadOne accepts.
 */
#include "platform/twain/SourceManagerLibrary.h"

#include <cstdlib>

namespace platform {

std::vector<std::string> WindowsSourceManagerCandidates(const SourceManagerFolders& folders,
                                                        bool process_is_64_bit) {
  std::vector<std::string> names;
  if (process_is_64_bit) names.push_back("TWAINDSM.DLL");
  names.push_back("TWAIN_32.DLL");
  std::vector<std::string> candidates;
  for (const std::string& name : names) {
    for (const std::string* folder : {&folders.windows, &folders.system, &folders.program}) {
      if (folder->empty()) continue;
      std::string path = *folder;
      // A separator is added only when the folder does not already end in one: "C:\Windows" gives
      // "C:\Windows\TWAIN_32.DLL".
      if (path.back() != '\\' && path.back() != '/') path += '\\';
      candidates.push_back(path + name);
    }
  }
  return candidates;
}

SourceManagerLibrary::~SourceManagerLibrary() { Unload(); }

bool SourceManagerLibrary::Load(const std::string& injected_path) {
  // A library that is already loaded is kept; Unload must be called before a different one can be
  // loaded.
  if (loaded()) return true;
  if (!injected_path.empty()) return LoadOne(injected_path);
  // An empty variable counts as unset.
  if (const char* chosen = std::getenv("PRELAVKA_TWAIN_LIBRARY"); chosen != nullptr && *chosen) {
    return LoadOne(chosen);
  }
  for (const std::string& candidate : SourceManagerCandidates()) {
    if (LoadOne(candidate)) return true;
  }
  return false;
}

}  // namespace platform
