// The text the server's verdict is read from.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace upload {

// Calls `visit(line)` for each line of a text, in order, without copying: a line ends at CR LF,
// at CR or at LF; a NUL byte ends the text and what follows it is dropped. A last line without
// a line end still counts; the empty text has no lines.
template <typename Visit>
void ForEachLine(std::string_view text, Visit&& visit) {
  text = text.substr(0, text.find('\0'));
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      visit(text.substr(start));
      return;
    }
    visit(text.substr(start, end - start));
    start = end + 1;
    if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
}

// The lines of ForEachLine as strings.
std::vector<std::string> SplitLines(std::string_view text);
// The lines of ForEachLine, each followed by CR LF.
std::string JoinLinesCrLf(std::string_view text);

// The response text of a request: the raw answer (the response body, or the socket's error
// text) with its lines joined by CR LF, decoded from UTF-8 (every well-formed sequence of one to
// four bytes) into cp1250, where a character cp1250 lacks becomes "?". A text that is not
// well-formed UTF-8 (overlong forms, surrogates, cut-off or five-byte sequences, stray bytes)
// gives the empty text. Holds no more than the result and a small piece beside `raw`.
std::string DecodeResponseText(std::string_view raw);

}  // namespace upload
