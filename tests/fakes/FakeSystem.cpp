/*
 * Expands %NAME% references in a path against the test-set environment map, leaving unknown names
 * and unpaired percent signs as written.
 */
#include "tests/fakes/FakeSystem.h"

namespace fakes {

std::filesystem::path FakeSystem::ExpandEnvironment(const std::filesystem::path& raw) {
  using String = std::filesystem::path::string_type;
  const String& text = raw.native();
  String out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '%') {
      const std::size_t close = text.find('%', i + 1);
      if (close != String::npos) {
        // Names are ASCII.
        std::string name;
        for (std::size_t k = i + 1; k < close; ++k) name.push_back(static_cast<char>(text[k]));
        const auto it = environment.find(name);
        // An unknown name copies only its opening '%' and scanning goes on, so "%A%B%" with only B
        // set becomes "%A" followed by B's value.
        if (it != environment.end()) {
          out += it->second.native();
          i = close + 1;
          continue;
        }
      }
    }
    out.push_back(text[i++]);
  }
  return out;
}

}  // namespace fakes
