// Which pages of a batch the two-sided pictures hold.
#pragma once

#include <filesystem>
#include <vector>

namespace ui {

// The entries of `pages` (full paths of ".bmp" page files) that no two-sided picture of
// `composites` holds, in the order of `pages`. A picture named front + "-" + back + ".dib" (in
// the same folder, extension in any case) holds the pages named front and back with any
// extension; names may contain "-" themselves, so every split of the picture's name counts.
std::vector<std::filesystem::path> PagesWithoutPicture(
    const std::vector<std::filesystem::path>& pages,
    const std::vector<std::filesystem::path>& composites);

}  // namespace ui
