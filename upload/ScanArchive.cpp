/*
 * Writes the scan archive. Every page is first opened and sized. Then a GzipWriter is opened on
 * the output and the gzip file name field is written. Each page then goes through as a tar header
 * plus its bytes, zero-padded to a multiple of kTarBlockSize, and a zero block and Close end the
 * stream. ArchiveWriter holds the writer, one 64 KiB read buffer and the stop callback, and every
 * failure becomes an ArchiveResult. ArchiveResult::Message turns that result into a Czech sentence
 * for the user.
 */
#include "upload/ScanArchive.h"

#include <zlib.h>

#include <cstring>
#include <memory>
#include <utility>

#include "platform/Cp1250.h"
#include "platform/FileSystem.h"
#include "upload/GzipWriter.h"
#include "upload/TarHeader.h"

namespace upload {
namespace {

using namespace text::literals;
using Fault = ArchiveResult::Fault;

constexpr std::size_t kReadBufferSize = 65536;

ArchiveResult Failure(Fault fault, std::string file, std::string reason) {
  return ArchiveResult{fault, std::move(file), std::move(reason)};
}

// Z_ERRNO means the stream refused a write, so the fault names the stream and gives its error
// text; any other status is a zlib failure, described by zError.
ArchiveResult WriterFailure(const GzipWriter& writer, const OutputStream& out) {
  if (writer.status() == Z_ERRNO) return Failure(Fault::kOutput, out.Name(), out.ErrorText());
  return Failure(Fault::kCompression, {}, zError(writer.status()));
}

// Opens a page for reading and measures it; a failure names the page.
ArchiveResult OpenPage(const std::filesystem::path& path, platform::File& file,
                       std::uint64_t& size) {
  if (!file.Open(path, platform::File::Mode::kRead)) {
    return Failure(Fault::kPageOpen, platform::Cp1250Path(path),
                   platform::ErrorText(file.LastError()));
  }
  const std::optional<std::uint64_t> measured = platform::FileSize(path);
  if (!measured) return Failure(Fault::kPageOpen, platform::Cp1250Path(path), {});
  size = *measured;
  // The largest accepted size is 2^31 - 1, which still fits the 32-bit size that BuildTarHeader is
  // given.
  if (size >= kPageSizeLimit) return Failure(Fault::kPageTooLarge, platform::Cp1250Path(path), {});
  return {};
}

// Reads exactly `size` bytes of the page into `buffer`.
ArchiveResult ReadPage(platform::File& file, const std::filesystem::path& path,
                       unsigned char* buffer, std::size_t size) {
  const std::int64_t count = file.Read(buffer, size);
  if (count < 0) {
    return Failure(Fault::kPageRead, platform::Cp1250Path(path),
                   platform::ErrorText(file.LastError()));
  }
  // A count below `size` means the page shrank after it was measured, so it is reported as changed
  // rather than as a read error.
  if (static_cast<std::size_t>(count) != size) {
    return Failure(Fault::kPageChanged, platform::Cp1250Path(path), {});
  }
  return {};
}

class ArchiveWriter {
 public:
  ArchiveWriter(OutputStream& out, platform::Toolkit& toolkit,
                const std::function<bool()>& stop_requested)
      : out_(out),
        toolkit_(toolkit),
        stop_requested_(stop_requested),
        buffer_(new unsigned char[kReadBufferSize]) {}

  ArchiveResult Write(const std::vector<std::filesystem::path>& pages) {
    toolkit_.SetPosition(platform::ControlId::kProgressBar1, 0);
    for (const std::filesystem::path& page : pages) {
      // This pass only checks every page, so a missing or oversized page ends the archive before
      // any byte reaches `out`.
      platform::File probe;
      std::uint64_t size = 0;
      if (ArchiveResult result = OpenPage(page, probe, size); !result.ok()) return result;
    }
    writer_ = GzipWriter::Open(out_);
    if (!writer_) {
      // When Open gives nothing, an error text on the stream means the header write failed;
      // otherwise zlib could not be set up.
      if (!out_.ErrorText().empty()) return Failure(Fault::kOutput, out_.Name(), out_.ErrorText());
      return Failure(Fault::kCompression, {}, "deflateInit2");
    }
    // The gzip member's file name field: written here, before any compressed byte.
    if (!out_.Write(kArchiveName.data(), kArchiveName.size() + 1)) {
      return Failure(Fault::kOutput, out_.Name(), out_.ErrorText());
    }
    for (std::size_t i = 0; i < pages.size(); ++i) {
      if (ArchiveResult result = WritePage(pages[i], i, pages.size()); !result.ok()) return result;
      toolkit_.ProcessMessages();
      if (Stopped()) return Failure(Fault::kCancelled, {}, {});
    }
    // A value-initialized TarBlock is all zeros and marks the end of the tar stream before the
    // gzip member is closed.
    const TarBlock end_block{};
    if (!Pass(end_block.data(), end_block.size())) return WriterFailure(*writer_, out_);
    toolkit_.SetPosition(platform::ControlId::kProgressBar1, platform::kProgressMaximum);
    if (writer_->Close() != Z_OK) return WriterFailure(*writer_, out_);
    return {};
  }

 private:
  // An empty std::function converts to false, so without a callback the packing cannot be
  // cancelled.
  bool Stopped() const { return stop_requested_ && stop_requested_(); }

  bool Pass(const unsigned char* data, std::size_t size) {
    return writer_->Write(data, size) == size;
  }

  ArchiveResult WritePage(const std::filesystem::path& path, std::size_t index, std::size_t count) {
    platform::File file;
    std::uint64_t size = 0;
    if (ArchiveResult result = OpenPage(path, file, size); !result.ok()) return result;
    // The page's file name as the archive and the window carry it (a number, cp1250).
    const std::string name = platform::Cp1250Path(path.filename());
    toolkit_.SetText(platform::ControlId::kLabel8,
                     std::string("Komprese "_cp) + PageFileName(name));
    toolkit_.Repaint();
    const TarBlock header = BuildTarHeader(TarMemberName(name), static_cast<std::uint32_t>(size));
    if (!Pass(header.data(), header.size())) return WriterFailure(*writer_, out_);

    std::uint64_t done = 0;
    // Full buffers are read while at least 64 KiB remain. For example, a 150000-byte page gives
    // two reads of 65536 bytes and a rest of 18928 bytes. That rest is padded to 18944 bytes,
    // which is 37 blocks of 512.
    while (size - done >= kReadBufferSize) {
      if (ArchiveResult result = ReadPage(file, path, buffer_.get(), kReadBufferSize);
          !result.ok()) {
        return result;
      }
      if (!Pass(buffer_.get(), kReadBufferSize)) return WriterFailure(*writer_, out_);
      done += kReadBufferSize;
      // The position covers the pages done plus this page's fraction. For example, page index 1 of
      // 4, half read, gives (0.5 + 1) / 4 = 0.375 of the maximum.
      const double fraction = static_cast<double>(done) / static_cast<double>(size);
      toolkit_.SetPosition(
          platform::ControlId::kProgressBar1,
          static_cast<int>((fraction + static_cast<double>(index)) * platform::kProgressMaximum /
                           static_cast<double>(count)));
      toolkit_.ProcessMessages();
      if (Stopped()) return Failure(Fault::kCancelled, {}, {});
    }
    // The rest, zero-padded to the next multiple of 512 (no padding when it is one already).
    const auto rest = static_cast<std::size_t>(size - done);
    // The rest is below 64 KiB, and 64 KiB is a multiple of the tar block size, so the padded
    // length still fits in buffer_.
    if (rest > 0) {
      if (ArchiveResult result = ReadPage(file, path, buffer_.get(), rest); !result.ok()) {
        return result;
      }
      const std::size_t padded = (rest + kTarBlockSize - 1) / kTarBlockSize * kTarBlockSize;
      std::memset(buffer_.get() + rest, 0, padded - rest);
      if (!Pass(buffer_.get(), padded)) return WriterFailure(*writer_, out_);
    }
    return {};
  }

  OutputStream& out_;
  platform::Toolkit& toolkit_;
  // This is held by reference: the function given to WriteScanArchive outlives this writer, which
  // exists only during that call.
  const std::function<bool()>& stop_requested_;
  std::unique_ptr<unsigned char[]> buffer_;
  std::unique_ptr<GzipWriter> writer_;
};

}  // namespace

std::string ArchiveResult::Message() const {
  // The quoted name is not used in the messages for kCompression and kCancelled.
  const std::string name = "\"" + file + "\"";
  switch (fault) {
    case Fault::kNone:
      return {};
    case Fault::kPageTooLarge:
      return std::string("Soubor "_cp) + name +
             std::string(" má 2 GB nebo více, takto velký soubor nelze odeslat."_cp);
    case Fault::kPageOpen:
      return std::string("Soubor "_cp) + name + std::string(" nelze otevřít"_cp) +
             (reason.empty() ? "." : ": " + reason + ".");
    case Fault::kPageRead:
      return std::string("Soubor "_cp) + name + std::string(" nelze přečíst"_cp) +
             (reason.empty() ? "." : ": " + reason + ".");
    case Fault::kPageChanged:
      return std::string("Soubor "_cp) + name + std::string(" se během komprese změnil."_cp);
    case Fault::kCompression:
      return std::string("Kompresi dat nelze provést (zlib: "_cp) + reason + ").";
    case Fault::kOutput:
      return std::string("Do souboru "_cp) + name + std::string(" nelze zapisovat"_cp) +
             (reason.empty() ? "." : ": " + reason + ".");
    case Fault::kCancelled:
      return std::string("Odesílání bylo zrušeno."_cp);
  }
  return {};
}

ArchiveResult WriteScanArchive(std::vector<std::filesystem::path> pages, OutputStream& out,
                               platform::Toolkit& toolkit,
                               const std::function<bool()>& stop_requested) {
  // The writer reads `pages` from this by-value copy, so changes the window makes while packing do
  // not reach it.
  ArchiveWriter writer(out, toolkit, stop_requested);
  return writer.Write(pages);
}

}  // namespace upload
