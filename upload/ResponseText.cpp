#include "upload/ResponseText.h"

#include <algorithm>

#include "platform/Cp1250.h"

namespace upload {
namespace {

// Lines are decoded in pieces of about this size, each cut before the first byte of a character.
constexpr std::size_t kDecodePiece = 64 * 1024;

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u; }

// The number of characters in a line of well-formed UTF-8, or nothing when it is not one.
bool CountCharacters(std::string_view line, std::size_t& count) {
  std::size_t pos = 0;
  while (pos < line.size()) {
    char32_t code_point = 0;
    const std::size_t length = text::DecodeUtf8(line, pos, code_point);
    if (length == 0) return false;
    pos += length;
    ++count;
  }
  return true;
}

}  // namespace

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  ForEachLine(text, [&](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

std::string JoinLinesCrLf(std::string_view text) {
  std::string joined;
  ForEachLine(text, [&](std::string_view line) { joined.append(line).append("\r\n"); });
  return joined;
}

// Line ends are ASCII, so they never fall inside a UTF-8 sequence: decoding each line on its own
// gives what decoding the joined text gives, and the decoded lines need no second joining. A
// first pass checks the text and counts the result, so the result is allocated once, at its
// size; the second decodes piece by piece with the one converter of the program.
std::string DecodeResponseText(std::string_view raw) {
  std::size_t size = 0;
  bool well_formed = true;
  ForEachLine(raw, [&](std::string_view line) {
    if (well_formed) well_formed = CountCharacters(line, size);
    size += 2;
  });
  if (!well_formed) return {};
  std::string text;
  text.reserve(size);
  std::string piece;
  ForEachLine(raw, [&](std::string_view line) {
    while (!line.empty()) {
      std::size_t cut = std::min(line.size(), kDecodePiece);
      while (cut < line.size() && IsContinuationByte(line[cut])) ++cut;
      text::Utf8ToCp1250(line.substr(0, cut), piece);
      text.append(piece);
      line.remove_prefix(cut);
    }
    text.append("\r\n");
  });
  return text;
}

}  // namespace upload
