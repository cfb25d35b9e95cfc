/*
 * Tests ParallelGzipWriter, whose input is handled in kBlockSize blocks by a chosen number of
 * workers but must still form one gzip member framed like GzipWriter's. The shared WriteMember
 * drives either writer the same way: Open, the name field written straight to the stream, data in
 * pieces, then Close. Checks cover the member's layout and byte-identical output for 1, 2 and 4
 * workers. They also cover thread counts, compressed size against a single stream, failure
 * reporting when the stream is cut, and acceptance by gzip and Python.
 */
#include "upload/ParallelGzipWriter.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/upload/archive/ArchiveTestSupport.h"
#include "upload/GzipWriter.h"

namespace upload {
namespace {

using upload_test::InflateRaw;
using upload_test::LittleEndian32;

constexpr std::size_t kBlock = ParallelGzipWriter::kBlockSize;
// Built with an explicit length so the trailing NUL stays in the 12-byte field; the one-argument
// constructor would stop at it.
const std::string kName("zq_scan.tar\0", 12);

std::uint32_t Crc(const std::string& data) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// Writes a member as the scan archive would: header, name field, the data in pieces, close.
template <typename Writer, typename... Options>
int WriteMember(OutputStream& out, const std::string& data, std::size_t piece, Options... options) {
  // Options go to Open unchanged: a worker count for ParallelGzipWriter, nothing for GzipWriter.
  std::unique_ptr<Writer> writer = Writer::Open(out, options...);
  if (!writer) return Z_MEM_ERROR;
  if (!out.Write(kName.data(), kName.size())) return Z_ERRNO;
  for (std::size_t at = 0; at < data.size(); at += piece) {
    const std::size_t size = std::min(piece, data.size() - at);
    if (writer->Write(data.data() + at, size) != size) return writer->Close();
  }
  return writer->Close();
}

std::string Parallel(const std::string& data, std::size_t piece, unsigned workers) {
  StringOutputStream out;
  EXPECT_EQ(WriteMember<ParallelGzipWriter>(out, data, piece, workers), Z_OK);
  return out.bytes();
}

std::string Single(const std::string& data) {
  StringOutputStream out;
  EXPECT_EQ(WriteMember<GzipWriter>(out, data, 65536), Z_OK);
  return out.bytes();
}

// One member: GzipWriter's header and the name, one deflate stream ending right before the
// trailer, the input back, its CRC-32 and length in the trailer.
void ExpectMember(const std::string& bytes, const std::string& data) {
  ASSERT_GT(bytes.size(), 30u);
  // Both writers must emit the same 10-byte header, taken here from GzipWriter's empty member.
  EXPECT_EQ(bytes.substr(0, 10), Single("").substr(0, 10));
  EXPECT_EQ(bytes.substr(10, 12), kName);
  std::size_t end = 0;
  // EXPECT_TRUE on == keeps a mismatch from printing both long strings.
  EXPECT_TRUE(InflateRaw(bytes, 22, end) == data);
  ASSERT_EQ(end + 8, bytes.size());
  EXPECT_EQ(LittleEndian32(bytes, end), Crc(data));
  EXPECT_EQ(LittleEndian32(bytes, end + 4), static_cast<std::uint32_t>(data.size()));
}

// Sizes around the block boundaries, written in pieces that are whole blocks, cross block
// boundaries inside a write, or come byte by byte; 1, 2 and 4 workers give the same bytes.
TEST(ParallelGzipWriterTest, OneMemberWhateverTheSizePiecesAndWorkers) {
  const std::string long_input = upload_test::PageBytes(5 * kBlock + 12345, 11);
  // The sizes are empty, one byte, under, at and just over one block, two blocks, and the full
  // five blocks plus 12345 bytes.
  const std::vector<std::size_t> sizes = {0,      1,          1000,       kBlock - 1,
                                          kBlock, kBlock + 1, 2 * kBlock, long_input.size()};
  for (const std::size_t size : sizes) {
    const std::string data = long_input.substr(0, size);
    // A 1 MiB piece writes most inputs at once, kBlock pieces line up with blocks, and 77777-byte
    // pieces end at places unrelated to the block size.
    for (const std::size_t piece : {std::size_t{1} << 20, kBlock, std::size_t{77777}}) {
      SCOPED_TRACE(testing::Message() << "size " << size << " piece " << piece);
      // The one-worker output is the reference. More workers must match it byte for byte, so the
      // output does not vary with the worker count.
      const std::string one = Parallel(data, piece, 1);
      ExpectMember(one, data);
      for (const unsigned workers : {2u, 4u}) {
        SCOPED_TRACE(workers);
        EXPECT_TRUE(Parallel(data, piece, workers) == one);
      }
    }
  }
  // Byte by byte across a block boundary.
  const std::string data = long_input.substr(0, kBlock + 300);
  std::string bytes;
  {
    StringOutputStream out;
    std::unique_ptr<ParallelGzipWriter> writer = ParallelGzipWriter::Open(out, 2);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(out.Write(kName.data(), kName.size()));
    for (const char c : data) ASSERT_EQ(writer->Write(&c, 1), 1u);
    ASSERT_EQ(writer->Close(), Z_OK);
    bytes = out.bytes();
  }
  ExpectMember(bytes, data);
}

TEST(ParallelGzipWriterTest, DefaultStartsAThreadPerCoreAndOneWorkerNone) {
  StringOutputStream out;
  std::unique_ptr<ParallelGzipWriter> all = ParallelGzipWriter::Open(out);
  ASSERT_TRUE(all);
  // hardware_concurrency may report 0; the max counts that as one core, for which no threads are
  // expected.
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  EXPECT_EQ(all->threads(), cores > 1 ? cores : 0u);
  std::unique_ptr<ParallelGzipWriter> one = ParallelGzipWriter::Open(out, 1);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->threads(), 0u);
  // Destroyed without Close: the threads are joined all the same.
}

TEST(ParallelGzipWriterTest, SizeCloseToOneStreamForPageLikeData) {
  std::string data;
  for (std::uint32_t seed = 1; seed <= 4; ++seed) {
    // Four 1,000,000-byte pages, each followed by 200,000 constant bytes: 4,800,000 bytes in all.
    data += upload_test::PageBytes(1'000'000, seed) + std::string(200'000, '\xF0');
  }
  const double single = static_cast<double>(Single(data).size());
  const double parallel = static_cast<double>(Parallel(data, 65536, 2).size());
  // Parallel output may be at most 0.5% larger: a 1,000,000-byte single stream allows up to
  // 1,005,000 bytes.
  EXPECT_LE(parallel, single * 1.005) << "single " << single << " parallel " << parallel;
}

TEST(ParallelGzipWriterTest, SecondCloseAndWriteAfterCloseFail) {
  StringOutputStream out;
  std::unique_ptr<ParallelGzipWriter> writer = ParallelGzipWriter::Open(out, 2);
  ASSERT_TRUE(writer);
  EXPECT_EQ(writer->Close(), Z_OK);
  EXPECT_EQ(writer->Close(), Z_STREAM_ERROR);
  EXPECT_EQ(writer->Write("x", 1), 0u);
}

// A stream that fails anywhere (header, a block, the last block, the trailer) gives the output
// failure, never a short member reported as complete; what was written is the member's start.
TEST(ParallelGzipWriterTest, EveryFailedStreamWriteIsReported) {
  const std::string data = upload_test::PageBytes(4 * kBlock + 999, 5);
  for (const unsigned workers : {1u, 2u}) {
    SCOPED_TRACE(workers);
    const std::string complete = Parallel(data, 65536, workers);
    const std::size_t total = complete.size();
    // 0 and 9 cut the header, 10 and 21 the name field, 22 and 23 the first deflate bytes, total -
    // 9 the last deflate byte, and total - 8 and total - 1 the trailer.
    std::vector<std::size_t> limits = {0,         9,         10,        21,        22,       23,
                                       total / 3, total / 2, total - 9, total - 8, total - 1};
    for (const std::size_t limit : limits) {
      SCOPED_TRACE(limit);
      StringOutputStream out(limit);
      const int status = WriteMember<ParallelGzipWriter>(out, data, 65536, workers);
      EXPECT_EQ(status, limit >= 10 ? Z_ERRNO : Z_MEM_ERROR);  // below 10: Open gave nothing
      EXPECT_TRUE(out.bytes() == complete.substr(0, limit));
    }
    // A limit of exactly the member's size lets every write through.
    StringOutputStream exact(total);
    EXPECT_EQ(WriteMember<ParallelGzipWriter>(exact, data, 65536, workers), Z_OK);
  }
}

TEST(ParallelGzipWriterTest, RealReadersTakeTheMember) {
  if (!upload_test::kRealReaders) GTEST_SKIP() << "no POSIX shell";
  upload_test::TempFolder folder;
  const std::string data = upload_test::PageBytes(3 * kBlock + 4321, 9);
  upload_test::WriteFile(folder.Path("input"), data);
  upload_test::WriteFile(folder.Path("zq_scan.tar.gz"), Parallel(data, 65536, 2));
  const upload_test::CommandResult gzip_test =
      upload_test::RunCommand({"gzip", "-t", folder.Path("zq_scan.tar.gz")});
  EXPECT_EQ(gzip_test.exit_code, 0) << gzip_test.output;
  // Python reads the member back and exits with 3 unless it equals the input file.
  const upload_test::CommandResult python =
      upload_test::RunCommand({"python3", "-c",
                               "import gzip, sys\n"
                               "with gzip.open(sys.argv[1]) as member: data = member.read()\n"
                               "sys.exit(0 if data == open(sys.argv[2], 'rb').read() else 3)\n",
                               folder.Path("zq_scan.tar.gz"), folder.Path("input")});
  EXPECT_EQ(python.exit_code, 0) << python.output;
}

}  // namespace
}  // namespace upload
