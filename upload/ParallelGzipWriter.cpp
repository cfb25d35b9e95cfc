/*
 * Compresses one gzip member in parallel. Input is cut into blocks of kBlockSize bytes, each
 * carrying up to kDictionarySize trailing bytes of the previous block as a preset dictionary.
 * Blocks are deflated independently, by worker threads or inline when no thread runs; each ends on
 * a byte boundary through a sync flush, and the last ends the stream. The calling thread writes
 * finished blocks in submission order, joins their CRCs and sums their lengths for the trailer.
 * mutex_ guards queue_, stopping_ and each Block's done flag.
 */
#include "upload/ParallelGzipWriter.h"

#include "upload/GzipWriter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <system_error>

namespace upload {
namespace {

// Compressed bytes added to a block's output buffer each time deflate fills it.
constexpr std::size_t kOutputGrowth = 16384;

int InitDeflate(z_stream& stream) {
  return deflateInit2(&stream, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
}

}  // namespace

// A block of input (the dictionary first, then the block's own bytes) and, once compressed,
// its deflate data and the CRC-32 of its own bytes.
struct ParallelGzipWriter::Block {
  std::vector<unsigned char> input;
  std::size_t dictionary = 0;
  bool last = false;
  std::vector<unsigned char> output;
  std::uint32_t crc = 0;
  int status = Z_OK;
  bool done = false;  // guarded by the writer's mutex when threads run

  std::size_t size() const { return input.size() - dictionary; }

  // Deflates the block with a stream that is ready for a new deflate stream (fresh or reset):
  // ended on a byte boundary by a sync flush, the last block by the end of the stream.
  void Compress(z_stream& stream) {
    const unsigned char* own = input.data() + dictionary;
    // The CRC covers only the block's own bytes, because the dictionary bytes were already counted
    // in the previous block.
    crc = static_cast<std::uint32_t>(crc32(0L, own, static_cast<uInt>(size())));
    if (dictionary > 0) {
      // The dictionary lets matches reach back across the block edge. It must be set on a fresh or
      // reset stream before the first deflate.
      status = deflateSetDictionary(&stream, input.data(), static_cast<uInt>(dictionary));
      if (status != Z_OK) return;
    }
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    stream.next_in = const_cast<unsigned char*>(own);
    stream.avail_in = static_cast<uInt>(size());
    std::size_t produced = 0;
    try {
      // The output starts at deflate's bound for this input and grows by 16 KiB whenever deflate
      // fills it.
      output.resize(deflateBound(&stream, static_cast<uLong>(size())) + 64);
    } catch (const std::bad_alloc&) {
      status = Z_MEM_ERROR;
      return;
    }
    for (;;) {
      stream.next_out = output.data() + produced;
      stream.avail_out = static_cast<uInt>(output.size() - produced);
      const int result = deflate(&stream, flush);
      produced = output.size() - stream.avail_out;
      if (result == Z_STREAM_ERROR) {
        status = result;
        return;
      }
      // A non-last block is complete once a sync flush leaves room unused, and the last block once
      // deflate reports the stream end.
      if (last ? result == Z_STREAM_END : stream.avail_out > 0) break;
      if (stream.avail_out > 0) {  // no progress with room left: deflate cannot go on
        status = Z_BUF_ERROR;
        return;
      }
      try {
        output.resize(output.size() + kOutputGrowth);
      } catch (const std::bad_alloc&) {
        status = Z_MEM_ERROR;
        return;
      }
    }
    output.resize(produced);
    stream.next_in = Z_NULL;
    stream.avail_in = 0;
    // The reset readies this stream for the next block the same thread takes.
    status = deflateReset(&stream);
  }
};

ParallelGzipWriter::ParallelGzipWriter(OutputStream& out) : out_(out) {}

ParallelGzipWriter::~ParallelGzipWriter() {
  StopThreads();
  if (stream_live_) deflateEnd(&stream_);
}

std::unique_ptr<ParallelGzipWriter> ParallelGzipWriter::Open(OutputStream& out, unsigned workers) {
  // A worker count of 0 means one per hardware thread, at least 1, since hardware_concurrency may
  // report 0. A count of 1 starts no threads.
  if (workers == 0) workers = std::max(1u, std::thread::hardware_concurrency());
  std::unique_ptr<ParallelGzipWriter> writer(new (std::nothrow) ParallelGzipWriter(out));
  if (!writer) return nullptr;
  writer->crc_ = static_cast<std::uint32_t>(crc32(0L, Z_NULL, 0));
  try {
    writer->filling_ = std::make_unique<Block>();
    writer->filling_->input.reserve(kDictionarySize + kBlockSize);
    if (workers > 1) {
      writer->threads_.reserve(workers);
      for (unsigned i = 0; i < workers; ++i) {
        writer->threads_.emplace_back([w = writer.get()] { w->Work(); });
      }
    }
  } catch (const std::bad_alloc&) {
    return nullptr;  // the destructor joins the threads that started
  } catch (const std::system_error&) {
    // Fewer threads than asked for: go on with those.
  }
  // With no running thread, blocks are compressed inline on the writer's own stream and
  // max_in_flight_ is 1, so each block is written as soon as it is submitted. With 4 threads, up
  // to 8 blocks are in flight.
  if (writer->threads_.empty()) {
    writer->stream_live_ = InitDeflate(writer->stream_) == Z_OK;
    if (!writer->stream_live_) return nullptr;
  }
  // Two blocks per thread keep every thread busy while the oldest is written.
  writer->max_in_flight_ = std::max<std::size_t>(1, 2 * writer->threads_.size());
  if (!out.Write(kGzipHeader.data(), kGzipHeader.size())) return nullptr;
  return writer;
}

// Each worker owns its own z_stream. If init fails, every block it takes fails with the init
// status instead.
void ParallelGzipWriter::Work() {
  z_stream stream{};
  const int init = InitDeflate(stream);
  for (;;) {
    Block* block = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      work_ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) break;
      block = queue_.front();
      queue_.pop_front();
    }
    if (init == Z_OK) {
      block->Compress(stream);
    } else {
      block->status = init;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      block->done = true;
    }
    block_done_.notify_all();
  }
  if (init == Z_OK) deflateEnd(&stream);
}

// Clearing the queue stops workers from taking more blocks. A block being compressed still
// finishes before its thread is joined. A second call joins nothing.
void ParallelGzipWriter::StopThreads() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  work_ready_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
}

// The next block, seeded with the current block's last dictionary bytes, is allocated before the
// current one is handed off, so an allocation failure leaves filling_ intact.
bool ParallelGzipWriter::Submit(bool last) {
  std::unique_ptr<Block> next;
  try {
    if (!last) {
      next = std::make_unique<Block>();
      next->input.reserve(kDictionarySize + kBlockSize);
      const std::vector<unsigned char>& input = filling_->input;
      const std::size_t dictionary = std::min(kDictionarySize, filling_->size());
      next->input.assign(input.end() - static_cast<std::ptrdiff_t>(dictionary), input.end());
      next->dictionary = dictionary;
    }
    // The slot is reserved first, so moving ownership into it cannot fail halfway.
    in_flight_.push_back(nullptr);
  } catch (const std::bad_alloc&) {
    status_ = Z_MEM_ERROR;
    return false;
  }
  filling_->last = last;
  Block* block = filling_.get();
  in_flight_.back() = std::move(filling_);
  filling_ = std::move(next);
  if (threads_.empty()) {
    block->Compress(stream_);
    block->done = true;
  } else {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back(block);
    }
    work_ready_.notify_one();
  }
  // Blocks are written oldest first until fewer than max_in_flight_ remain, or until none remain
  // after the last block.
  while (in_flight_.size() >= max_in_flight_ || (last && !in_flight_.empty())) {
    if (!WriteOldest()) return false;
  }
  return true;
}

// Waits until the oldest block is done, writes its deflate data and joins its CRC with
// crc32_combine over its own length.
bool ParallelGzipWriter::WriteOldest() {
  Block& block = *in_flight_.front();
  if (!threads_.empty()) {
    std::unique_lock<std::mutex> lock(mutex_);
    block_done_.wait(lock, [&block] { return block.done; });
  }
  if (block.status != Z_OK) {
    status_ = block.status;
    return false;
  }
  if (!out_.Write(block.output.data(), block.output.size())) {
    status_ = Z_ERRNO;
    return false;
  }
  crc_ = static_cast<std::uint32_t>(
      crc32_combine(crc_, block.crc, static_cast<z_off_t>(block.size())));
  length_ += block.size();
  in_flight_.pop_front();
  return true;
}

std::size_t ParallelGzipWriter::Write(const void* data, std::size_t size) {
  if (!open_ || status_ != Z_OK) return 0;
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::size_t taken = 0;
  while (taken < size) {
    // A full block is only submitted when more input arrives. For example, writing exactly
    // kBlockSize bytes submits nothing, and Close submits that block as the last.
    if (filling_->size() == kBlockSize && !Submit(false)) break;
    const std::size_t piece = std::min(size - taken, kBlockSize - filling_->size());
    filling_->input.insert(filling_->input.end(), bytes + taken, bytes + taken + piece);
    taken += piece;
  }
  return taken;
}

int ParallelGzipWriter::Close() {
  if (!open_) return Z_STREAM_ERROR;
  // Cleared first, so a second Close gives Z_STREAM_ERROR and later Writes take nothing.
  open_ = false;
  if (status_ == Z_OK && Submit(true)) {
    // RFC 1952 trailer: CRC32 and ISIZE (input length modulo 2^32), least significant byte first.
    std::array<unsigned char, 8> trailer{};
    PutLittleEndian32(crc_, trailer.data());
    PutLittleEndian32(static_cast<std::uint32_t>(length_), trailer.data() + 4);
    if (!out_.Write(trailer.data(), trailer.size())) status_ = Z_ERRNO;
  }
  // Threads are joined before in_flight_ is cleared, because workers hold raw pointers into those
  // blocks.
  StopThreads();
  in_flight_.clear();
  filling_.reset();
  return status_;
}

}  // namespace upload
