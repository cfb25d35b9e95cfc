// DecodeResponseText against the plain way of making the response text (split into lines, join
// with CR LF, decode, split and join again), byte for byte, over random and long texts; and
// ForEachLine, which hands out the lines without copying them.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Cp1250.h"
#include "upload/ResponseText.h"

namespace upload {
namespace {

// The lines of a text, written out plainly: the reference for ForEachLine.
std::vector<std::string> ReferenceLines(std::string_view text) {
  std::vector<std::string> lines;
  std::string line;
  bool open = false;
  for (std::size_t i = 0; i < text.size() && text[i] != '\0'; ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      lines.push_back(line);
      line.clear();
      open = false;
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += text[i];
      open = true;
    }
  }
  if (open) lines.push_back(line);
  return lines;
}

std::string ReferenceJoin(std::string_view text) {
  std::string joined;
  for (const std::string& line : ReferenceLines(text)) joined += line + "\r\n";
  return joined;
}

std::string ReferenceDecode(std::string_view raw) {
  return ReferenceJoin(text::Utf8ToCp1250OrEmpty(ReferenceJoin(raw)));
}

std::vector<std::string> Visited(std::string_view text) {
  std::vector<std::string> lines;
  ForEachLine(text, [&](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

TEST(ResponseTextTest, SameTextAsSplittingJoiningAndDecodingOverRandomTexts) {
  // Bytes that make lines, characters of every length, and every kind of malformed UTF-8.
  static constexpr char kBytes[] =
      "a \r\n\0\xc3\xa1\xc5\xbd\xe2\x82\xac\xf0\x9f\x98\x80\xed\xa0\xc0\xf8";
  const std::string alphabet(kBytes, sizeof(kBytes) - 1);
  std::mt19937 random(20261213);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<int> length(0, 24);
  for (int i = 0; i < 50000; ++i) {
    std::string raw;
    for (int n = length(random); n > 0; --n) raw += alphabet[pick(random)];
    ASSERT_EQ(DecodeResponseText(raw), ReferenceDecode(raw)) << testing::PrintToString(raw);
    ASSERT_EQ(Visited(raw), ReferenceLines(raw)) << testing::PrintToString(raw);
  }
}

TEST(ResponseTextTest, LongLinesDecodeAcrossThePiecesTheyAreDecodedIn) {
  const std::string czech = "\xc5\xbe\xc3\xa1k \xe2\x82\xac ";  // "žák € ", 2-, 2- and 3-byte
  std::string long_line;
  while (long_line.size() < 300000) long_line += czech;
  for (const std::string_view prefix : {"", "a", "ab", "abc"}) {
    // Every alignment of the characters against the piece size.
    const std::string raw = std::string(prefix) + long_line + "\r\n" + long_line;
    const std::string text = DecodeResponseText(raw);
    EXPECT_EQ(text, ReferenceDecode(raw)) << prefix;
    EXPECT_EQ(text.capacity(), text.size()) << prefix;  // allocated once, at its size
  }
  // Malformed only at the very end of a long line: the whole text is lost.
  EXPECT_EQ(DecodeResponseText(long_line + "\xe2\x82"), "");
}

TEST(ResponseTextTest, ForEachLineHandsOutTheLinesInOrder) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb\rc\nd\n", {"a", "b", "c", "d"}},
      {"\n\r", {"", ""}},
      {std::string("x\0y\nz", 5), {"x"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Visited(c.text), c.lines) << c.text;
  EXPECT_EQ(SplitLines("a\r\n\r\nb"), (std::vector<std::string>{"a", "", "b"}));
}

}  // namespace
}  // namespace upload
