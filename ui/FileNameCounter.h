// Numbered names from a fixed prefix and suffix: the page counter of a scan folder
// (prefix = scan folder path, suffix ".bmp") and the counter of new sken_tmp folders.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace ui {

class FileNameCounter {
 public:
  // prefix: a path in the system's own form; suffix: ASCII (".bmp", a separator).
  FileNameCounter(std::filesystem::path prefix, std::int32_t start, std::string suffix);

  // prefix + the counter in decimal (no padding) + suffix, joined as text.
  std::filesystem::path CurrentName() const;
  // Adds 1 to the counter, then gives CurrentName. Past 2147483647 the counter wraps to
  // -2147483648, as a 32-bit counter does (never undefined behaviour).
  std::filesystem::path NextName();

  std::int32_t counter() const { return counter_; }

 private:
  std::int32_t counter_;
  std::filesystem::path prefix_;
  std::string suffix_;
};

}  // namespace ui
