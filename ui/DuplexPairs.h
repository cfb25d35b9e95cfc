// Which pages of a batch the two-sided pictures hold.
#pragma once

#include <string>
#include <vector>

namespace ui {

// The entries of `pages` (full paths of ".bmp" page files) that no two-sided picture of
// `composites` holds, in the order of `pages`. A picture named front + "-" + back + ".dib" (in
// the same folder, extension in any case) holds the pages named front and back with any
// extension; names may contain "-" themselves, so every split of the picture's name counts.
std::vector<std::string> PagesWithoutPicture(const std::vector<std::string>& pages,
                                             const std::vector<std::string>& composites);

}  // namespace ui
