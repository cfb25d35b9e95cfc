/*
 * Builds numbered paths as prefix + counter + suffix. NextName advances the counter before reading
 * the name, so the start value itself is seen only through CurrentName.
 */
#include "ui/FileNameCounter.h"

#include <utility>

#include "platform/FileSystem.h"

namespace ui {

FileNameCounter::FileNameCounter(std::filesystem::path prefix, std::int32_t start,
                                 std::string suffix)
    : counter_(start), prefix_(std::move(prefix)), suffix_(std::move(suffix)) {}

std::filesystem::path FileNameCounter::CurrentName() const {
  return platform::PathPlus(prefix_, std::to_string(counter_) + suffix_);
}

std::filesystem::path FileNameCounter::NextName() {
  // Unsigned addition wraps modulo 2^32, and the conversion back gives the wrapped int32.
  counter_ = static_cast<std::int32_t>(static_cast<std::uint32_t>(counter_) + 1u);
  return CurrentName();
}

}  // namespace ui
