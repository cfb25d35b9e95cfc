/*
 * Orders the entries of a page list and reads page numbers and kinds from file names.
 * CompareScanPaths gets each path's number through EntryNumber, which cuts the name at its last
 * "." or, for ".dib" names, at its last "-". When neither number reads, it falls back to
 * CompareLocaleText on the whole paths. CompareLocaleText maps each cp1250 byte to Unicode through
 * a table and folds case with LowerCase before breaking ties by case and then by byte.
 * PageNumberOfName and HighestPageNumber read the text before the first dot instead.
 */
#include "ui/CompareScanFiles.h"

#include <algorithm>
#include <optional>

#include "platform/Cp1250.h"
#include "platform/FileSystem.h"
#include "ui/IntegerReader.h"

namespace ui {
namespace {

// The lower-case counterpart of a Unicode letter of cp1250 (others stay as they are).
char32_t LowerCase(char32_t c) {
  // ASCII A-Z and the Latin-1 range 0xC0-0xDE (without 0xD7, which is not a letter) sit exactly
  // 0x20 below their lower case.
  if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 0x20;
  // Latin Extended-A: pairs upper/lower at even/odd code points, except 0x139-0x148 and
  // 0x179-0x17E where the upper case is odd.
  if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return c | 1u;
  // Here the upper case is odd and moves up by one, for example 0x141 to 0x142; even code points
  // are already lower case.
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1u) ? c + 1 : c;
  return c;
}

char32_t CodePoint(char byte) { return text::kCp1250ToUnicode[static_cast<unsigned char>(byte)]; }

int Sign(long long value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

std::optional<std::int32_t> EntryNumber(std::string_view path) {
  const std::size_t separator = path.rfind(platform::kPathSeparator);
  const std::size_t start = separator == std::string_view::npos ? 0 : separator + 1;
  // File names are not case-sensitive on Windows and folders get copied: 1003-1004.DIB is a
  // composite too.
  const std::size_t end = PageKindOfName(path) == ".dib" ? path.rfind('-') : path.rfind('.');
  // With no cut point inside the name, the number is read from empty text.
  if (end == std::string_view::npos || end <= start) return ReadInteger("");
  return ReadInteger(path.substr(start, end - start));
}

}  // namespace

int CompareLocaleText(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const char32_t la = LowerCase(CodePoint(a[i]));
    const char32_t lb = LowerCase(CodePoint(b[i]));
    // The first difference after folding decides, so "a" before "B" gives -1 ('a' < 'b').
    if (la != lb) return la < lb ? -1 : 1;
  }
  // The common part matches without regard to case, so the shorter text comes first.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  // Same length and equal after folding: the first byte that differs decides, lower case first.
  for (std::size_t i = 0; i < common; ++i) {
    if (a[i] == b[i]) continue;
    const bool a_lower = LowerCase(CodePoint(a[i])) == CodePoint(a[i]);
    const bool b_lower = LowerCase(CodePoint(b[i])) == CodePoint(b[i]);
    if (a_lower != b_lower) return a_lower ? -1 : 1;
    // Both bytes are of the same case but still differ, so the unsigned byte values decide.
    return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
  }
  return 0;
}

int CompareScanPaths(std::string_view a, std::string_view b) {
  const std::optional<std::int32_t> number_a = EntryNumber(a);
  const std::optional<std::int32_t> number_b = EntryNumber(b);
  if (!number_a && !number_b) return CompareLocaleText(a, b);
  if (!number_a) return -1;
  if (!number_b) return 1;
  // Subtracting in long long keeps the difference from overflowing, for example 2147483647 - (-1).
  return Sign(static_cast<long long>(*number_a) - *number_b);
}

int CompareScanFiles(const std::vector<std::string>& list, std::size_t index1, std::size_t index2) {
  // at throws std::out_of_range for an index past the list.
  return CompareScanPaths(list.at(index1), list.at(index2));
}

std::optional<std::int32_t> PageNumberOfName(std::string_view name) {
  // The first dot, unlike EntryNumber's last one: "1003.part.bmp" reads "1003".
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  return ReadInteger(name.substr(0, dot));
}

std::int32_t HighestPageNumber(const std::vector<std::string>& names) {
  // Starting at 1000 makes an empty list, or one with only lower numbers, give 1000.
  std::int32_t highest = 1000;
  for (const std::string& name : names) {
    if (const std::optional<std::int32_t> number = PageNumberOfName(name);
        number && *number > highest) {
      highest = *number;
    }
  }
  return highest;
}

std::string PageKindOfName(std::string_view name) {
  // A name shorter than four characters is kept whole.
  std::string kind(name.substr(name.size() >= 4 ? name.size() - 4 : 0));
  for (char& c : kind) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return kind;
}

}  // namespace ui
