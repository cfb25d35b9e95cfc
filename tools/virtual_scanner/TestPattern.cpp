/*
 * Builds the virtual scanner's test pages as packed DIBs in memory, and BmpFile turns such a DIB
 * into a BMP file by putting a file header in front. TestPatternDib writes the header and, for
 * grey pages, a grey table, then fills the background pattern. When noise is on, it adds noise to
 * the background and then draws the page number in a scaled 3 x 5 digit font in the middle of the
 * page. One PaperNoise generator, seeded by the page number, is drawn in row order, first over the
 * background and then over the digits. Keeping that order is what keeps a page the same byte for
 * byte.
 */
#include "tools/virtual_scanner/TestPattern.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace virtual_scanner {
namespace {

// Digits 0 to 9 in a 3 x 5 grid, one row per 3 bits, top row first.
constexpr std::uint16_t kDigits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}};

// Writes value little-endian into four bytes starting at `at`. The caller must have sized `bytes`
// so that at + 4 fits.
void Put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

void Put16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<std::uint8_t>(value);
  bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Gaussian noise in whole grey levels: the sum of twelve uniform 16-bit numbers (a close
// approximation of the normal distribution, bounded at 6 sigma) scaled by sigma in 1/256 grey
// levels and rounded half away from zero. Integers only, so every platform draws the same.
class PaperNoise {
 public:
  // Sigma is stored in 1/256 grey levels, for example 2.5 becomes 640. Zero or negative sigma
  // switches the noise off. The state starts from a value tied to the page number, so each page
  // gets a different sequence.
  PaperNoise(double sigma, int page)
      : sigma_q8_(std::llround(sigma * 256.0)),
        state_(0x5EED0000ULL + static_cast<std::uint64_t>(page) * 0x9E3779B97F4A7C15ULL) {}

  bool on() const { return sigma_q8_ > 0; }

  // Each of the three 64-bit draws gives four 16-bit uniforms, twelve in all. A sum one standard
  // deviation (65536) above the mean, with sigma_q8_ 256, gives scaled 2^24, which is kOne, and
  // returns 1.
  int Next() {
    std::int64_t sum = 0;
    for (int i = 0; i < 3; ++i) {
      const std::uint64_t bits = SplitMix();
      for (int j = 0; j < 4; ++j) sum += static_cast<std::int64_t>((bits >> (16 * j)) & 0xFFFF);
    }
    // The sum's mean is 6 x 65535 and its standard deviation about 65536.
    const std::int64_t scaled = (sum - 6 * 65535) * sigma_q8_;
    constexpr std::int64_t kOne = std::int64_t{1} << 24;  // 65536 x 256
    // Rounding is done on the absolute value and the sign is put back afterwards, because integer
    // division truncates toward zero. That way -2.5 levels gives -3, the mirror of +2.5 giving +3.
    const std::int64_t magnitude = ((scaled < 0 ? -scaled : scaled) + kOne / 2) / kOne;
    return static_cast<int>(scaled < 0 ? -magnitude : magnitude);
  }

 private:
  // Each call adds a fixed increment to the state and scrambles the result with xor-shifts and
  // multiplies, giving 64 fresh bits per call.
  std::uint64_t SplitMix() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }

  std::int64_t sigma_q8_;
  std::uint64_t state_;
};

}  // namespace

// The row stride is padded to a multiple of 4 bytes. At width 850, grey rows take 852 bytes and
// colour rows take 2552 (2550 bytes of pixels). The vector starts zeroed, so the compression and
// important-colour fields stay 0. The positive height makes the rows bottom-up.
std::vector<std::uint8_t> TestPatternDib(PixelFormat format, int width, int height, int page,
                                         double noise_sigma) {
  const bool grey = format == PixelFormat::kGray8;
  const std::size_t bits = grey ? 8 : 24;
  const std::size_t row = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
  const std::size_t table = grey ? 256 * 4 : 0;
  const std::size_t header = 40;
  std::vector<std::uint8_t> dib(header + table + row * static_cast<std::size_t>(height), 0);
  Put32(dib, 0, 40);
  Put32(dib, 4, static_cast<std::uint32_t>(width));
  Put32(dib, 8, static_cast<std::uint32_t>(height));
  Put16(dib, 12, 1);
  Put16(dib, 14, static_cast<std::uint16_t>(bits));
  Put32(dib, 20, static_cast<std::uint32_t>(row * static_cast<std::size_t>(height)));
  Put32(dib, 24, 3937);  // 100 dpi in pixels per metre
  Put32(dib, 28, 3937);
  Put32(dib, 32, grey ? 256 : 0);
  // Each entry of the grey table sets blue, green and red to the entry's index, and leaves the
  // fourth byte at 0.
  for (std::size_t i = 0; i < table / 4; ++i) {
    dib[header + 4 * i] = dib[header + 4 * i + 1] = dib[header + 4 * i + 2] =
        static_cast<std::uint8_t>(i);
  }
  std::uint8_t* pixels = dib.data() + header + table;
  // The rows are stored bottom-up, so y is flipped: y = 0 is the last row in memory. This lets
  // every drawing step count y from the top.
  auto pixel = [&](int x, int y) {
    return pixels + static_cast<std::size_t>(height - 1 - y) * row +
           static_cast<std::size_t>(x) * (bits / 8);
  };
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = pixel(x, y);
      if (grey) {
        // The value cycles through 128..191 along the diagonals. For example, x + y = 70 gives 70
        // & 63 = 6, so the pixel is 134.
        p[0] = static_cast<std::uint8_t>(128 + ((x + y) & 63));
      } else {
        p[0] = static_cast<std::uint8_t>(x & 255);
        p[1] = static_cast<std::uint8_t>(y & 255);
        p[2] = 192;
      }
    }
  }
  PaperNoise noise(noise_sigma, page);
  if (noise.on()) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        std::uint8_t* p = pixel(x, y);
        for (std::size_t c = 0; c < bits / 8; ++c) {
          p[c] = static_cast<std::uint8_t>(std::clamp(p[c] + noise.Next(), 0, 255));
        }
      }
    }
  }
  const std::string number = std::to_string(page);
  const int cells_wide = static_cast<int>(number.size()) * 4 - 1;
  // For page 1 at 850 x 1100: cells_wide is 3, width / 5 is 170 and height / 7 is 157. Halving 157
  // gives a scale of 78. The glyph is then 234 x 390 pixels, placed at left 308 and top 355.
  const int scale = std::max(1, std::min(width / (cells_wide + 2), height / 7) / 2);
  const int left = (width - cells_wide * scale) / 2;
  const int top = (height - 5 * scale) / 2;
  for (std::size_t d = 0; d < number.size(); ++d) {
    const auto& glyph = kDigits[number[d] - '0'];
    for (int gy = 0; gy < 5; ++gy) {
      for (int gx = 0; gx < 3; ++gx) {
        // The mask 4 >> gx reads each row's three bits from the highest bit down, so gx = 0 is the
        // leftmost cell.
        if ((glyph[gy] & (4 >> gx)) == 0) continue;
        for (int sy = 0; sy < scale; ++sy) {
          for (int sx = 0; sx < scale; ++sx) {
            const int x = left + (static_cast<int>(d) * 4 + gx) * scale + sx;
            const int y = top + gy * scale + sy;
            // Cells outside the image are skipped. This matters on small pages, where the scale
            // floor of 1 can make the number wider than the page.
            if (x < 0 || y < 0 || x >= width || y >= height) continue;
            std::uint8_t* p = pixel(x, y);
            for (std::size_t c = 0; c < bits / 8; ++c) {
              // Digit pixels become black, or with noise on they become the noise's magnitude
              // capped at 63. In both cases they stay dark against the background, which is 128 or
              // more.
              p[c] = noise.on() ? static_cast<std::uint8_t>(std::min(std::abs(noise.Next()), 63))
                                : std::uint8_t{0};
            }
          }
        }
      }
    }
  }
  return dib;
}

// The pixel offset is 14 + 40 + colours x 4. It reads the DIB's colour count from bytes 32..33,
// which gives 1078 for grey pages and 54 for colour pages. The DIB must hold at least 34 bytes.
// Bytes 6..9 of the file header stay zero.
std::vector<std::uint8_t> BmpFile(const std::vector<std::uint8_t>& dib) {
  std::vector<std::uint8_t> file(14 + dib.size(), 0);
  file[0] = 'B';
  file[1] = 'M';
  Put32(file, 2, static_cast<std::uint32_t>(14 + dib.size()));
  const std::uint32_t colours = dib[32] | (dib[33] << 8);
  Put32(file, 10, 14 + 40 + colours * 4);
  std::copy(dib.begin(), dib.end(), file.begin() + 14);
  return file;
}

}  // namespace virtual_scanner
