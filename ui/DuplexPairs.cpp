#include "ui/DuplexPairs.h"

#include <string_view>
#include <unordered_set>

#include "platform/FileSystem.h"

namespace ui {
namespace {

// The path without its extension (the part from the last "." of the file name).
std::string_view WithoutExtension(std::string_view path) {
  const std::size_t name_start = path.find_last_of(platform::kPathSeparator);
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || (name_start != std::string_view::npos && dot < name_start)) {
    return path;
  }
  return path.substr(0, dot);
}

}  // namespace

std::vector<std::string> PagesWithoutPicture(const std::vector<std::string>& pages,
                                             const std::vector<std::string>& composites) {
  // Every page a picture may hold, as its path without extension.
  std::unordered_set<std::string> held;
  for (const std::string& composite : composites) {
    const std::string_view base = WithoutExtension(composite);
    const std::size_t name_start = base.find_last_of(platform::kPathSeparator);
    const std::string_view folder =
        name_start == std::string_view::npos ? std::string_view() : base.substr(0, name_start + 1);
    for (std::size_t dash = base.find('-', folder.size()); dash != std::string_view::npos;
         dash = base.find('-', dash + 1)) {
      held.emplace(base.substr(0, dash));
      held.emplace(std::string(folder).append(base.substr(dash + 1)));
    }
  }
  std::vector<std::string> alone;
  for (const std::string& page : pages) {
    if (!held.contains(std::string(WithoutExtension(page)))) alone.push_back(page);
  }
  return alone;
}

}  // namespace ui
