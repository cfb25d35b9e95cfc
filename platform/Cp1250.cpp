/*
 * Converts between cp1250 bytes and UTF-8 or UTF-16 through the header's kCp1250ToUnicode table.
 * Bytes to Unicode index that table directly. Unicode to bytes goes through ByteOf, whose reverse
 * table is built from the same table on first use, so both directions agree. Malformed UTF-8 fails
 * the whole conversion, while UTF-16 input never fails.
 */
#include "platform/Cp1250.h"

namespace text {
namespace {

// Reverse table for U+0080..U+FFFF, built once.
struct ReverseTable {
  // Zero means "no cp1250 byte" here, because none of the bytes 0x80 to 0xFF maps to U+0000.
  std::array<char, 0x10000> bytes{};
  ReverseTable() {
    bytes.fill(0);
    for (int byte = 0x80; byte < 0x100; ++byte) {
      // For example byte 0x8A maps to U+0160, so bytes[0x160] becomes 0x8A. The five undefined
      // bytes fill the entries of their own C1 controls.
      bytes[kCp1250ToUnicode[static_cast<std::size_t>(byte)]] = static_cast<char>(byte);
    }
  }
};

char ByteOf(char32_t code_point) {
  // A function-local static, so the table is built once, on the first call.
  static const ReverseTable table;
  if (code_point < 0x80) return static_cast<char>(code_point);
  // Code points above U+FFFF fall outside both the table and cp1250.
  if (code_point > 0xFFFF) return kSubstitute;
  const char byte = table.bytes[code_point];
  return byte == 0 ? kSubstitute : byte;
}

// Three bytes suffice because every table value is a char16_t. Example: U+0160 gives 0xC5 0xA0.
void AppendUtf8(char32_t code_point, std::string& out) {
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

}  // namespace

bool Utf8ToCp1250(std::string_view utf8, std::string& out) {
  out.clear();
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    char32_t code_point = 0;
    const std::size_t length = DecodeUtf8(utf8, pos, code_point);
    // Stops at the first malformed sequence, leaving in out only the bytes converted before it.
    if (length == 0) return false;
    out.push_back(ByteOf(code_point));
    pos += length;
  }
  return true;
}

std::string Utf8ToCp1250OrEmpty(std::string_view utf8) {
  std::string out;
  if (!Utf8ToCp1250(utf8, out)) out.clear();
  return out;
}

std::string WithUndefinedCp1250BytesSubstituted(std::string_view cp1250) {
  std::string out(cp1250);
  for (char& c : out) {
    if (IsUndefinedCp1250Byte(static_cast<unsigned char>(c))) c = kSubstitute;
  }
  return out;
}

std::string Cp1250ToUtf8(std::string_view cp1250) {
  std::string out;
  out.reserve(cp1250.size());
  // Every byte has an entry, so this cannot fail. Example: 0x9A becomes U+0161, which is C5 A1.
  for (const char c : cp1250) AppendUtf8(kCp1250ToUnicode[static_cast<unsigned char>(c)], out);
  return out;
}

std::u16string Cp1250ToUtf16(std::string_view cp1250) {
  std::u16string out;
  out.reserve(cp1250.size());
  for (const char c : cp1250) out.push_back(kCp1250ToUnicode[static_cast<unsigned char>(c)]);
  return out;
}

std::string Utf16ToCp1250(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    const char16_t unit = utf16[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      ++i;  // a surrogate pair is outside the Basic Multilingual Plane: never in cp1250
      out.push_back(kSubstitute);
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      out.push_back(kSubstitute);
    } else {
      out.push_back(ByteOf(unit));
    }
  }
  return out;
}

}  // namespace text
