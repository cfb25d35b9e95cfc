#include "ui/DuplexPairs.h"

#include <string_view>
#include <unordered_set>

#include "platform/FileSystem.h"

namespace ui {
namespace {

// Paths are compared in the system's own form (names may hold characters cp1250 lacks); the
// separator, "." and "-" are the same character in every form.
using NativeString = std::filesystem::path::string_type;
using NativeView = std::basic_string_view<std::filesystem::path::value_type>;
using Char = std::filesystem::path::value_type;
constexpr Char kSeparator = static_cast<Char>(platform::kPathSeparator);

}  // namespace

std::vector<std::filesystem::path> PagesWithoutPicture(
    const std::vector<std::filesystem::path>& pages,
    const std::vector<std::filesystem::path>& composites) {
  // Every page a picture may hold, as its path without extension.
  std::unordered_set<NativeString> held;
  for (const std::filesystem::path& composite : composites) {
    const NativeString base = platform::WithoutExtension(composite).native();
    const std::size_t name_start = base.find_last_of(kSeparator);
    const NativeView folder = name_start == NativeString::npos
                                  ? NativeView()
                                  : NativeView(base).substr(0, name_start + 1);
    for (std::size_t dash = base.find(Char('-'), folder.size()); dash != NativeString::npos;
         dash = base.find(Char('-'), dash + 1)) {
      held.emplace(base.substr(0, dash));
      held.emplace(NativeString(folder).append(base, dash + 1));
    }
  }
  std::vector<std::filesystem::path> alone;
  for (const std::filesystem::path& page : pages) {
    if (!held.contains(platform::WithoutExtension(page).native())) alone.push_back(page);
  }
  return alone;
}

}  // namespace ui
