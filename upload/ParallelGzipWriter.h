// One gzip member (RFC 1952) compressed on several cores: the input is cut into blocks, each
// block is deflated on its own (primed with the 32 KiB of input before it and ended on a byte
// boundary), and the blocks are joined in order into one raw deflate stream between the same
// 10-byte header and CRC-32 / length trailer that GzipWriter writes.
//
// The compressed bytes do not depend on the number of workers: one worker compresses the same
// blocks on the calling thread. Only a fixed number of blocks is in flight at a time.
#pragma once

#include <zlib.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "upload/OutputStream.h"

namespace upload {

class ParallelGzipWriter {
 public:
  // Input bytes per block (the last block may be shorter).
  static constexpr std::size_t kBlockSize = 128 * 1024;
  // Input before a block that primes its compression (deflate's whole window).
  static constexpr std::size_t kDictionarySize = 32 * 1024;

  // Writes the gzip header 1F 8B 08 08 00 00 00 00 00 00 (FLG: file name follows; MTIME 0;
  // OS 0) and starts `workers` compressing threads (0: one per core; 1: no thread, blocks are
  // compressed on the calling thread). The caller writes the file name field itself before the
  // first Write. Gives nothing when memory is short, zlib refuses the parameters or the header
  // cannot be written. When fewer threads can be started than asked for, it goes on with those
  // that started (with none, on the calling thread).
  static std::unique_ptr<ParallelGzipWriter> Open(OutputStream& out, unsigned workers = 0);

  ParallelGzipWriter(const ParallelGzipWriter&) = delete;
  ParallelGzipWriter& operator=(const ParallelGzipWriter&) = delete;
  // Stops and joins the threads; a member not closed stays without its end.
  ~ParallelGzipWriter();

  // Takes `size` bytes. Gives the number of bytes taken: `size`, or fewer when compression or a
  // write to the output stream failed (status() then tells which). After a failure every
  // further Write takes nothing.
  std::size_t Write(const void* data, std::size_t size);

  // Compresses what is left, writes the remaining blocks and the trailer (CRC-32 and length mod
  // 2^32, little-endian) and stops the threads. Gives Z_OK when the whole member reached the
  // stream, Z_ERRNO when a write to the stream failed, another zlib status when compression
  // failed (the member then has no trailer). A second Close gives Z_STREAM_ERROR.
  int Close();

  // Z_OK while all is well; Z_ERRNO after a failed write to the stream; the zlib status that
  // stopped compression otherwise (Z_MEM_ERROR when memory ran short).
  int status() const { return status_; }

  // The threads compressing (0 when blocks are compressed on the calling thread).
  std::size_t threads() const { return threads_.size(); }

 private:
  struct Block;

  explicit ParallelGzipWriter(OutputStream& out);
  // Hands the block being filled over for compression (the last one with `last`) and starts
  // the next one with the tail of its input as the dictionary. False after a failure.
  bool Submit(bool last);
  // Writes the oldest block in flight once it is compressed. False after a failure.
  bool WriteOldest();
  void Work();
  void StopThreads();

  OutputStream& out_;
  int status_ = Z_OK;
  bool open_ = true;
  std::unique_ptr<Block> filling_;
  std::deque<std::unique_ptr<Block>> in_flight_;  // in input order
  std::size_t max_in_flight_ = 1;
  std::uint32_t crc_ = 0;
  std::uint64_t length_ = 0;
  // Compression on the calling thread (no threads).
  z_stream stream_{};
  bool stream_live_ = false;

  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable block_done_;
  std::deque<Block*> queue_;  // blocks waiting for a thread
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace upload
