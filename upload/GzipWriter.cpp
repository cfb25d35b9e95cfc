/*
 * Writes one gzip member onto an OutputStream. Open starts raw deflate and writes the header.
 * Write feeds input through a 16 KiB buffer that is written out each time it fills, and keeps a
 * running CRC-32. Close finishes the deflate data and adds the trailer. status_ is sticky: after
 * the first failure, Write consumes nothing and Close writes no trailer.
 */
#include "upload/GzipWriter.h"

#include <algorithm>
#include <array>
#include <climits>
#include <new>

namespace upload {
namespace {

// zlib counts in uInt; larger runs are passed on in pieces of this size.
constexpr std::size_t kMaxPiece = 1u << 30;

}  // namespace

GzipWriter::GzipWriter(OutputStream& out) : out_(out) {}

GzipWriter::~GzipWriter() {
  if (stream_live_) deflateEnd(&stream_);
}

std::unique_ptr<GzipWriter> GzipWriter::Open(OutputStream& out) { return Open(out, Allocator{}); }

std::unique_ptr<GzipWriter> GzipWriter::Open(OutputStream& out, const Allocator& allocator) {
  std::unique_ptr<GzipWriter> writer(new (std::nothrow) GzipWriter(out));
  if (!writer) return nullptr;
  writer->stream_.zalloc = allocator.alloc;
  writer->stream_.zfree = allocator.free;
  writer->stream_.opaque = allocator.opaque;
  writer->crc_ = static_cast<std::uint32_t>(crc32(0L, Z_NULL, 0));
  // Negative window bits give raw deflate with no zlib wrapper, so the gzip header and trailer
  // written here are the only framing.
  const int init = deflateInit2(&writer->stream_, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  writer->stream_live_ = init == Z_OK;
  writer->buffer_.reset(new (std::nothrow) unsigned char[kBufferSize]);
  // When init succeeded but the buffer did not, stream_live_ is already true, so the destructor
  // still ends the stream.
  if (!writer->stream_live_ || !writer->buffer_) return nullptr;
  writer->stream_.next_out = writer->buffer_.get();
  writer->stream_.avail_out = kBufferSize;
  if (!out.Write(kGzipHeader.data(), kGzipHeader.size())) return nullptr;
  return writer;
}

// The buffer is reset before the write, so a failed write still leaves room. An empty buffer
// writes nothing and counts as success.
bool GzipWriter::FlushBuffer() {
  const std::size_t held = kBufferSize - stream_.avail_out;
  stream_.next_out = buffer_.get();
  stream_.avail_out = kBufferSize;
  if (held == 0 || out_.Write(buffer_.get(), held)) return true;
  status_ = Z_ERRNO;
  return false;
}

std::size_t GzipWriter::Write(const void* data, std::size_t size) {
  if (!stream_live_ || status_ != Z_OK) return 0;
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::size_t consumed = 0;
  while (consumed < size && status_ == Z_OK) {
    // avail_in is a uInt, so large inputs go in pieces of at most 2^30 bytes. For example, 3 GiB
    // becomes three 1 GiB pieces.
    const std::size_t piece = std::min(size - consumed, kMaxPiece);
    stream_.next_in = const_cast<unsigned char*>(bytes + consumed);
    stream_.avail_in = static_cast<uInt>(piece);
    while (stream_.avail_in > 0) {
      if (stream_.avail_out == 0 && !FlushBuffer()) break;
      const int result = deflate(&stream_, Z_NO_FLUSH);
      if (result != Z_OK) {
        status_ = result;
        break;
      }
    }
    // The CRC covers only the bytes deflate actually took, so after a failure the return value and
    // the CRC agree on the consumed prefix.
    const std::size_t taken = piece - stream_.avail_in;
    crc_ = static_cast<std::uint32_t>(crc32(crc_, bytes + consumed, static_cast<uInt>(taken)));
    consumed += taken;
  }
  // The stream drops its pointer into the caller's data once Write returns.
  stream_.next_in = Z_NULL;
  stream_.avail_in = 0;
  return consumed;
}

int GzipWriter::Close() {
  if (!stream_live_) return Z_STREAM_ERROR;
  // Finish in passes: empty the buffer, then let deflate fill it again until it reports the end.
  bool done = status_ != Z_OK;
  int result = status_;
  while (!done) {
    if (!FlushBuffer()) break;
    result = deflate(&stream_, Z_FINISH);
    if (result == Z_STREAM_END) break;
    if (result == Z_OK && stream_.avail_out == 0) continue;  // the buffer filled: another pass
    // Z_OK with room left means deflate could not go on (Z_BUF_ERROR): never loop on it.
    status_ = result == Z_OK ? Z_BUF_ERROR : result;
    done = true;
  }
  // The trailer follows only a clean end of stream, after the last compressed bytes have left the
  // buffer.
  if (status_ == Z_OK && result == Z_STREAM_END && FlushBuffer()) {
    // RFC 1952 trailer: CRC32 and ISIZE (input length modulo 2^32), least significant byte first.
    std::array<unsigned char, 8> trailer{};
    PutLittleEndian32(crc_, trailer.data());
    PutLittleEndian32(static_cast<std::uint32_t>(stream_.total_in), trailer.data() + 4);
    if (!out_.Write(trailer.data(), trailer.size())) status_ = Z_ERRNO;
  }
  // deflateEnd runs on every path, and its error is kept only if nothing failed earlier. Because
  // stream_live_ is cleared, a second Close gives Z_STREAM_ERROR.
  const int end = deflateEnd(&stream_);
  stream_live_ = false;
  buffer_.reset();
  if (status_ == Z_OK && end != Z_OK) status_ = end;
  return status_;
}

}  // namespace upload
