/*
 * Tests GzipWriter as the framer of one gzip member. Open writes the fixed 10-byte header, the
 * caller then writes the 12-byte name field straight to the stream, Write feeds deflate, and Close
 * adds the CRC-32 and length trailer. The checks inflate the member by hand and drive the writer
 * with zlib allocators that fail on cue. They also cut the output stream at every point where a
 * write happens.
 */
#include "upload/GzipWriter.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/upload/archive/ArchiveTestSupport.h"

namespace upload {
namespace {

using upload_test::InflateRaw;
using upload_test::LittleEndian32;

// Writes a member the way WriteScanArchive does: header, name field, data in pieces, close.
int WriteMember(OutputStream& out, const std::string& data, std::size_t piece) {
  std::unique_ptr<GzipWriter> writer = GzipWriter::Open(out);
  if (!writer) return Z_MEM_ERROR;
  // The 12 bytes are the 11-character name and its terminating NUL. A failure here gives Z_ERRNO
  // before any deflate data.
  if (!out.Write("zq_scan.tar", 12)) return Z_ERRNO;
  for (std::size_t at = 0; at < data.size(); at += piece) {
    const std::size_t size = std::min(piece, data.size() - at);
    // A short write stops feeding data, and Close then reports the writer's failure status.
    if (writer->Write(data.data() + at, size) != size) return writer->Close();
  }
  return writer->Close();
}

TEST(GzipWriterTest, MemberFrameAroundRawDeflate) {
  // Enough data to fill the 16 KiB output buffer several times, passed in uneven pieces.
  const std::string data = upload_test::PageBytes(300000, 7) + std::string(100000, '\0');
  for (const std::size_t piece : {std::size_t{1} << 20, std::size_t{65536}, std::size_t{777}}) {
    SCOPED_TRACE(piece);
    StringOutputStream out;
    ASSERT_EQ(WriteMember(out, data, piece), Z_OK);
    const std::string& bytes = out.bytes();
    // Output larger than three buffers shows the buffer was flushed several times, not only at
    // Close.
    ASSERT_GT(bytes.size(), 3 * GzipWriter::kBufferSize);
    EXPECT_EQ(bytes.substr(0, 10), std::string("\x1f\x8b\x08\x08\0\0\0\0\0\0", 10));
    EXPECT_EQ(bytes.substr(10, 12), std::string("zq_scan.tar\0", 12));
    std::size_t end = 0;
    // 22 is the 10 header bytes plus the 12 name bytes. The deflate stream starts there and must
    // end exactly 8 bytes before the end.
    EXPECT_EQ(InflateRaw(bytes, 22, end), data);
    ASSERT_EQ(end + 8, bytes.size());
    EXPECT_EQ(LittleEndian32(bytes, end), crc32(0, reinterpret_cast<const Bytef*>(data.data()),
                                                static_cast<uInt>(data.size())));
    EXPECT_EQ(LittleEndian32(bytes, end + 4), data.size());
  }
}

TEST(GzipWriterTest, EmptyMember) {
  StringOutputStream out;
  ASSERT_EQ(WriteMember(out, "", 1), Z_OK);
  std::size_t end = 0;
  EXPECT_EQ(InflateRaw(out.bytes(), 22, end), "");
  EXPECT_EQ(out.bytes().substr(end), std::string(8, '\0'));  // CRC-32 of nothing is 0, length 0
}

TEST(GzipWriterTest, SecondCloseAndWriteAfterCloseFail) {
  StringOutputStream out;
  std::unique_ptr<GzipWriter> writer = GzipWriter::Open(out);
  ASSERT_TRUE(writer);
  EXPECT_EQ(writer->Close(), Z_OK);
  EXPECT_EQ(writer->Close(), Z_STREAM_ERROR);
  EXPECT_EQ(writer->Write("x", 1), 0u);
}

// zlib's allocations fail from the n-th on.
struct FailingAllocations {
  // Allocations still allowed. It is decremented on every call, failed or not, so left = 3 grants
  // three blocks and refuses all later ones.
  int left = 0;
  // Blocks handed out and not yet freed; zero means zlib returned everything.
  int live = 0;
  static voidpf Alloc(voidpf opaque, uInt items, uInt size) {
    auto* self = static_cast<FailingAllocations*>(opaque);
    if (self->left-- <= 0) return Z_NULL;
    ++self->live;
    return std::calloc(items, size);
  }
  static void Free(voidpf opaque, voidpf address) {
    --static_cast<FailingAllocations*>(opaque)->live;
    std::free(address);
  }
};

TEST(GzipWriterTest, FailedAllocationGivesNoWriterAndNothingWritten) {
  int needed = 0;
  // Raises the allowance from 0 until Open succeeds. That first allowance is the number of
  // allocations the writer needs, and each smaller one must leave no output and no block unfreed.
  for (int allowed = 0;; ++allowed) {
    SCOPED_TRACE(allowed);
    FailingAllocations allocations{allowed, 0};
    StringOutputStream out;
    std::unique_ptr<GzipWriter> writer = GzipWriter::Open(
        out, {&FailingAllocations::Alloc, &FailingAllocations::Free, &allocations});
    if (writer) {
      needed = allowed;
      EXPECT_EQ(writer->Write("page", 4), 4u);
      EXPECT_EQ(writer->Close(), Z_OK);
      EXPECT_EQ(allocations.live, 0);
      break;
    }
    EXPECT_EQ(out.bytes(), "");
    EXPECT_EQ(allocations.live, 0);  // what zlib got is given back
    ASSERT_LT(allowed, 20);
  }
  EXPECT_GT(needed, 0);
}

// Every write to the stream that fails, wherever it happens (header, a full buffer, the last
// buffer, the trailer), ends in a failure: never a short member reported as complete.
TEST(GzipWriterTest, EveryFailedStreamWriteIsReported) {
  const std::string data = upload_test::PageBytes(200000, 3);
  StringOutputStream complete;
  ASSERT_EQ(WriteMember(complete, data, 65536), Z_OK);
  const std::size_t total = complete.bytes().size();

  std::vector<std::size_t> limits;
  // Limits 0..23 cut inside the header (below 10), inside the name field (10..21) and at the first
  // deflate bytes.
  for (std::size_t limit = 0; limit <= 23; ++limit) limits.push_back(limit);
  // Each value of at is where a full output buffer ends after the 22-byte prefix; the limits
  // straddle it by one byte on either side.
  for (std::size_t at = 22 + GzipWriter::kBufferSize; at < total; at += GzipWriter::kBufferSize) {
    limits.insert(limits.end(), {at - 1, at, at + 1});
  }
  // The last nine limits cut at the final deflate byte and at each byte of the 8-byte trailer.
  for (std::size_t limit = total - 9; limit < total; ++limit) limits.push_back(limit);

  for (const std::size_t limit : limits) {
    SCOPED_TRACE(limit);
    StringOutputStream out(limit);
    const int status = WriteMember(out, data, 65536);
    EXPECT_NE(status, Z_OK);
    if (limit >= 10) {
      EXPECT_EQ(status, Z_ERRNO);
    } else {
      EXPECT_EQ(status, Z_MEM_ERROR);  // Open gave nothing: the header could not be written
    }
    // The limited stream keeps exactly its first limit bytes, so what reached it is the start of
    // the complete member.
    EXPECT_EQ(out.bytes(), complete.bytes().substr(0, limit));
  }
  StringOutputStream exact(total);
  // A limit of exactly the member's size lets every write through.
  EXPECT_EQ(WriteMember(exact, data, 65536), Z_OK);
}

}  // namespace
}  // namespace upload
