// Benchmark of the parallel gzip writer against one zlib level-6 stream (GzipWriter), both
// compressing the same tar stream of 40 grey A4 200-dpi pages held in memory, so only the
// compression is measured:
//   - throughput (wall clock) with 1 and 2 workers against the single stream;
//   - the output sizes and their difference (target: within 0.5 % of the single stream).
//
//   parallel_gzip_bench [--corpus DIR] [--repeat N]
// The corpus is the archive benchmark's (generated once into DIR, default
// $TMPDIR/prelavka-archive-corpus, and reused).
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "bench/archive/Corpus.h"
#include "bench/archive/CountingStream.h"
#include "upload/GzipWriter.h"
#include "upload/ParallelGzipWriter.h"
#include "upload/TarHeader.h"

namespace {

using Clock = std::chrono::steady_clock;

using bench::CountingStream;

// The tar stream of the pages as WriteScanArchive builds it: header, data, padding; end blocks.
std::string TarStream(const std::vector<std::string>& pages) {
  std::string tar;
  for (const std::string& page : pages) {
    std::ifstream in(page, std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const upload::TarBlock header = upload::BuildTarHeader(upload::TarMemberName(page),
                                                           static_cast<std::uint32_t>(data.size()));
    tar.append(reinterpret_cast<const char*>(header.data()), header.size());
    tar += data;
    tar.append((512 - data.size() % 512) % 512, '\0');
  }
  tar.append(1024, '\0');
  return tar;
}

struct Run {
  double seconds = 0;
  std::uint64_t bytes = 0;
};

// Feeds the tar stream in 64 KiB pieces, as the archive writer reads page files.
template <typename Writer, typename... Options>
Run Pack(const std::string& tar, Options... options) {
  CountingStream out;
  const auto start = Clock::now();
  std::unique_ptr<Writer> writer = Writer::Open(out, options...);
  bool ok = writer != nullptr && out.Write("zq_scan.tar", 12);
  for (std::size_t at = 0; ok && at < tar.size(); at += 65536) {
    const std::size_t size = std::min<std::size_t>(65536, tar.size() - at);
    ok = writer->Write(tar.data() + at, size) == size;
  }
  ok = ok && writer->Close() == Z_OK;
  const std::chrono::duration<double> took = Clock::now() - start;
  if (!ok) {
    std::fprintf(stderr, "compression failed\n");
    std::exit(1);
  }
  return {took.count(), out.count()};
}

void KeepBest(Run& best, const Run& run) {
  if (best.bytes == 0 || run.seconds < best.seconds) best = run;
}

}  // namespace

int main(int argc, char** argv) {
  const char* tmp = std::getenv("TMPDIR");
  std::string corpus = std::string(tmp != nullptr ? tmp : "/tmp") + "/prelavka-archive-corpus";
  int repeat = 2;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--corpus") == 0) corpus = argv[i + 1];
    if (std::strcmp(argv[i], "--repeat") == 0) repeat = std::max(1, std::atoi(argv[i + 1]));
  }
  std::filesystem::create_directories(corpus);
  const std::vector<std::string> all = bench::WriteCorpus(corpus, 40, 4);
  const std::string tar = TarStream({all.begin(), all.begin() + 40});
  const double megabytes = static_cast<double>(tar.size()) / 1e6;

  // The contenders take turns, so a busy machine slows them alike.
  Run single, one, two;
  for (int i = 0; i < repeat; ++i) {
    KeepBest(single, Pack<upload::GzipWriter>(tar));
    KeepBest(one, Pack<upload::ParallelGzipWriter>(tar, 1u));
    KeepBest(two, Pack<upload::ParallelGzipWriter>(tar, 2u));
  }

  std::printf(
      "Parallel gzip benchmark: tar of 40 grey A4 200-dpi pages, %.1f MB in memory, "
      "%u cores (best of %d)\n",
      megabytes, std::thread::hardware_concurrency(), repeat);
  std::printf("  run: %s [--corpus %s] [--repeat N]\n", argv[0], corpus.c_str());
  std::printf(
      "                              wall s    MB/s   vs single  output bytes  size vs single\n");
  const auto row = [&](const char* name, const Run& run) {
    const double size_difference =
        100.0 * (static_cast<double>(run.bytes) - static_cast<double>(single.bytes)) /
        static_cast<double>(single.bytes);
    std::printf("  %-26s %7.3f  %6.1f   %6.3fx   %11llu   %+.4f %%\n", name, run.seconds,
                megabytes / run.seconds, single.seconds / run.seconds,
                static_cast<unsigned long long>(run.bytes), size_difference);
    return size_difference;
  };
  row("one zlib stream (level 6)", single);
  const double size1 = row("parallel, 1 worker", one);
  const double size2 = row("parallel, 2 workers", two);
  std::printf("  size within 0.5 %% of the single stream: %s\n",
              std::abs(size1) <= 0.5 && std::abs(size2) <= 0.5 ? "met" : "MISSED");
  std::printf("  compression ratio (output / input): single %.2f %%, parallel %.2f %%\n",
              100.0 * static_cast<double>(single.bytes) / static_cast<double>(tar.size()),
              100.0 * static_cast<double>(two.bytes) / static_cast<double>(tar.size()));
  return 0;
}
