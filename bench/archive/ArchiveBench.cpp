// Benchmark of the scan archive writer, reported as ratios against plain baselines:
//   - WriteScanArchive of 40 grey pages against one plain zlib level-6 stream of the same tar
//     (target: at least 0.95 of its throughput, size within 0.1 %);
//   - against `tar cf - | gzip -6` of the same pages (target: faster);
//   - peak resident memory while packing 10 and 100 pages (target: growth below 16 MB).
//
//   archive_bench [--corpus DIR] [--repeat N]
// The corpus (A4 200-dpi pages, about 160 MB for 40 grey and 4 colour pages) is generated once
// into DIR (default: $TMPDIR/prelavka-archive-corpus) and reused.
#include <sys/resource.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/archive/Corpus.h"
#include "bench/archive/CountingStream.h"
#include "tests/fakes/FakeToolkit.h"
#include "upload/ScanArchive.h"
#include "upload/TarHeader.h"

namespace {

using Clock = std::chrono::steady_clock;

using bench::CountingStream;

// bytes is the compressed output size; zero also marks a Run that KeepBest has not filled yet.
struct Run {
  double seconds = 0;      // wall clock
  double cpu_seconds = 0;  // processor time (for tar | gzip: of all its processes together)
  std::uint64_t bytes = 0;
};

// Only this process's own time; the tar and gzip processes are measured through
// ChildrenCpuSeconds.
double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Processor time of the waited-for child processes (the shell, tar, gzip and wc).
double ChildrenCpuSeconds() {
  rusage usage{};
  // RUSAGE_CHILDREN counts only children that have ended and been waited for, so PackTarGzip reads
  // it again only after pclose.
  getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Only WriteScanArchive is timed. The output stream counts the bytes it receives, giving the
// compressed size, and a failed archive ends the benchmark with exit code 1.
Run PackOurs(const std::vector<std::string>& pages) {
  fakes::FakeToolkit toolkit;
  CountingStream out;
  const auto start = Clock::now();
  const double cpu_start = CpuSeconds();
  const upload::ArchiveResult result =
      upload::WriteScanArchive({pages.begin(), pages.end()}, out, toolkit);
  const double cpu = CpuSeconds() - cpu_start;
  const std::chrono::duration<double> took = Clock::now() - start;
  if (!result.ok()) {
    std::fprintf(stderr, "WriteScanArchive failed: %s\n", result.Message().c_str());
    std::exit(1);
  }
  return {took.count(), cpu, out.count()};
}

// The same tar stream through one zlib stream (zlib wrapper, level 6, 15-bit window, memory
// level 8) with a large output buffer and no progress or message processing.
Run PackPlainZlib(const std::vector<std::string>& pages) {
  const auto start = Clock::now();
  const double cpu_start = CpuSeconds();
  z_stream stream{};
  deflateInit2(&stream, 6, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
  std::vector<unsigned char> in(1 << 20);
  std::vector<unsigned char> out(1 << 20);
  std::uint64_t produced = 0;
  // A full output buffer means deflate may have more to give, so the call repeats until it leaves
  // room; with Z_FINISH the last round writes the stream's end.
  auto pass = [&](const unsigned char* data, std::size_t size, int flush) {
    stream.next_in = const_cast<unsigned char*>(data);
    stream.avail_in = static_cast<uInt>(size);
    do {
      stream.next_out = out.data();
      stream.avail_out = static_cast<uInt>(out.size());
      deflate(&stream, flush);
      produced += out.size() - stream.avail_out;
    } while (stream.avail_out == 0);
  };
  for (const std::string& page : pages) {
    FILE* file = std::fopen(page.c_str(), "rb");
    // The tar header takes the size as 32 bits, so pages of 4 GiB or more do not fit.
    const auto size = static_cast<std::uint32_t>(std::filesystem::file_size(page));
    const upload::TarBlock header = upload::BuildTarHeader(upload::TarMemberName(page), size);
    pass(header.data(), header.size(), Z_NO_FLUSH);
    std::size_t count = 0;
    std::uint64_t total = 0;
    while ((count = std::fread(in.data(), 1, in.size(), file)) > 0) {
      pass(in.data(), count, Z_NO_FLUSH);
      total += count;
    }
    std::fclose(file);
    // Pads the member's data to whole 512-byte blocks: 1,000 bytes need 24 zero bytes, 1,024 bytes
    // none. The read buffer is reused for the zeros.
    const std::size_t padding = (512 - total % 512) % 512;
    std::fill_n(in.begin(), padding, 0);
    pass(in.data(), padding, Z_NO_FLUSH);
  }
  // An all-zero block ends the tar stream, and Z_FINISH flushes everything still held inside
  // deflate.
  const upload::TarBlock end{};
  pass(end.data(), end.size(), Z_FINISH);
  deflateEnd(&stream);
  const double cpu = CpuSeconds() - cpu_start;
  const std::chrono::duration<double> took = Clock::now() - start;
  return {took.count(), cpu, produced};
}

Run PackTarGzip(const std::string& folder, const std::vector<std::string>& pages) {
  // tar runs in the corpus folder with bare file names. wc -c prints the byte count of gzip's
  // output, which fscanf reads as the size.
  std::string command = "cd '" + folder + "' && tar cf -";
  for (const std::string& page : pages) command += " " + upload::PageFileName(page);
  command += " | gzip -6 | wc -c";
  const auto start = Clock::now();
  const double cpu_start = ChildrenCpuSeconds();
  FILE* pipe = popen(command.c_str(), "r");
  unsigned long long bytes = 0;
  if (pipe == nullptr || std::fscanf(pipe, "%llu", &bytes) != 1) {
    std::fprintf(stderr, "tar | gzip failed\n");
    std::exit(1);
  }
  // pclose waits for the shell, which brings the pipeline's processor time into RUSAGE_CHILDREN.
  pclose(pipe);
  const std::chrono::duration<double> took = Clock::now() - start;
  return {took.count(), ChildrenCpuSeconds() - cpu_start, bytes};
}

// Keeps the fastest run (by processor time where there is one).
void KeepBest(Run& best, const Run& run) {
  // With no processor time the wall clock decides. An empty best (bytes 0) always takes the run.
  // Example: a best of 1.2 s processor time is replaced by a run of 1.1 s.
  const bool faster =
      run.cpu_seconds > 0 ? run.cpu_seconds < best.cpu_seconds : run.seconds < best.seconds;
  if (best.bytes == 0 || faster) best = run;
}

long PeakResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // VmHWM is the process's peak resident set in kB; a prefix test finds the line and strtol
    // skips the spaces after the colon. -1 when the line is missing.
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

// Child mode: packs `count` pages (cycling through the corpus) and prints the growth of the peak
// resident set in KiB.
int PackForMemory(int count, const std::vector<std::string>& corpus) {
  std::vector<std::string> pages;
  // The corpus repeats: with 40 pages, page 45 is corpus[5] and 100 pages use each file two or
  // three times.
  for (int i = 0; i < count; ++i)
    pages.push_back(corpus[static_cast<std::size_t>(i) % corpus.size()]);
  // The peak only grows within a process, so the growth leaves out what was resident before
  // packing.
  const long before = PeakResidentKiB();
  PackOurs(pages);
  std::printf("%ld\n", PeakResidentKiB() - before);
  return 0;
}

// A fresh process per count, because the peak of the 10-page run would otherwise hide a smaller
// 100-page figure. -1 when the child fails or prints nothing, which main reports as missed.
long MeasureInChild(const std::string& self, const std::string& corpus, int count) {
  const std::string pages = std::to_string(count);
  std::string command = "'" + self + "' --corpus '" + corpus + "' --memory-child " + pages;
  FILE* pipe = popen(command.c_str(), "r");
  long growth = -1;
  if (pipe == nullptr || std::fscanf(pipe, "%ld", &growth) != 1) growth = -1;
  if (pipe != nullptr) pclose(pipe);
  return growth;
}

// Reads every page once, so the first timed contender does not alone pay for reading the disk.
void WarmUp(const std::vector<std::string>& pages) {
  std::vector<char> buffer(1 << 20);
  for (const std::string& page : pages) {
    FILE* file = std::fopen(page.c_str(), "rb");
    while (std::fread(buffer.data(), 1, buffer.size(), file) > 0) {
    }
    std::fclose(file);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* tmp = std::getenv("TMPDIR");
  std::string corpus = std::string(tmp != nullptr ? tmp : "/tmp") + "/prelavka-archive-corpus";
  int repeat = 2;
  int memory_child = 0;
  // Options come in pairs of name and value; a last name without a value is ignored, and an
  // unknown name is skipped with its value.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--corpus") == 0) corpus = argv[i + 1];
    if (std::strcmp(argv[i], "--repeat") == 0) repeat = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--memory-child") == 0) memory_child = std::atoi(argv[i + 1]);
  }
  std::filesystem::create_directories(corpus);
  // The first 40 paths are taken as grey pages and the remaining ones as colour.
  const std::vector<std::string> all = bench::WriteCorpus(corpus, 40, 4);
  const std::vector<std::string> grey(all.begin(), all.begin() + 40);
  const std::vector<std::string> colour(all.begin() + 40, all.end());
  // The memory child packs and prints its growth before any warm-up or timing.
  if (memory_child > 0) return PackForMemory(memory_child, grey);

  WarmUp(all);
  std::uint64_t input = 0;
  for (const std::string& page : grey) input += std::filesystem::file_size(page);
  // Decimal megabytes, like the MB/s column and the figures printed below.
  const double megabytes = static_cast<double>(input) / 1e6;

  // The contenders take turns, so a busy machine slows them alike.
  Run ours, zlib, tar_gzip, ours_colour;
  for (int i = 0; i < repeat; ++i) {
    KeepBest(ours, PackOurs(grey));
    KeepBest(zlib, PackPlainZlib(grey));
    KeepBest(tar_gzip, PackTarGzip(corpus, grey));
  }
  // The colour pages run once, so this best is just that run.
  KeepBest(ours_colour, PackOurs(colour));

  std::printf("Scan archive benchmark: 40 grey A4 200-dpi pages, %.1f MB (best of %d)\n", megabytes,
              repeat);
  std::printf("  run: %s [--corpus %s] [--repeat N]\n", argv[0], corpus.c_str());
  std::printf("                       wall s    cpu s   MB/s (cpu)  output bytes\n");
  std::printf("  WriteScanArchive     %6.3f   %6.3f   %6.1f     %10llu\n", ours.seconds,
              ours.cpu_seconds, megabytes / ours.cpu_seconds,
              static_cast<unsigned long long>(ours.bytes));
  std::printf("  plain zlib level 6   %6.3f   %6.3f   %6.1f     %10llu\n", zlib.seconds,
              zlib.cpu_seconds, megabytes / zlib.cpu_seconds,
              static_cast<unsigned long long>(zlib.bytes));
  std::printf("  tar cf - | gzip -6   %6.3f   %6.3f   %6.1f     %10llu\n", tar_gzip.seconds,
              tar_gzip.cpu_seconds, megabytes / tar_gzip.cpu_seconds,
              static_cast<unsigned long long>(tar_gzip.bytes));
  // Above 1 means WriteScanArchive used less processor time: 2.0 s for zlib against 1.9 s gives
  // 1.053.
  const double zlib_ratio = zlib.cpu_seconds / ours.cpu_seconds;
  // Relative to plain zlib: 1,000,500 bytes against 1,000,000 give +0.05 %.
  const double size_difference =
      100.0 * (static_cast<double>(ours.bytes) - static_cast<double>(zlib.bytes)) /
      static_cast<double>(zlib.bytes);
  const double tar_ratio = tar_gzip.cpu_seconds / ours.cpu_seconds;
  std::printf("  throughput vs plain zlib (processor time): %.3fx (target >= 0.95x) %s\n",
              zlib_ratio, zlib_ratio >= 0.95 ? "met" : "MISSED");
  std::printf("  size vs plain zlib: %+.4f %% (target within 0.1 %%) %s\n", size_difference,
              std::abs(size_difference) <= 0.1 ? "met" : "MISSED");
  std::printf("  throughput vs tar | gzip -6 (processor time): %.3fx (target > 1x) %s\n", tar_ratio,
              tar_ratio > 1.0 ? "met" : "MISSED");
  // Counts the input as four times the first colour page's size and divides by wall time, unlike
  // the grey rows, which divide by processor time.
  std::printf(
      "  4 colour pages: %.1f MB/s, %.1f %% of their size\n",
      static_cast<double>(4 * std::filesystem::file_size(colour[0])) / 1e6 / ours_colour.seconds,
      100.0 * static_cast<double>(ours_colour.bytes) /
          static_cast<double>(4 * std::filesystem::file_size(colour[0])));

  // The program's own path, so the memory children run this same benchmark.
  const std::string self = std::filesystem::canonical("/proc/self/exe").string();
  const long growth10 = MeasureInChild(self, corpus, 10);
  const long growth100 = MeasureInChild(self, corpus, 100);
  std::printf("Peak resident memory growth while packing (target < 16 MB):\n");
  // Met only when the child reported a growth below 16 × 1024 KiB; -1 from a failed child shows as
  // missed.
  std::printf("  10 pages: %.1f MB %s\n", growth10 / 1024.0,
              growth10 >= 0 && growth10 < 16 * 1024 ? "met" : "MISSED");
  std::printf("  100 pages: %.1f MB %s\n", growth100 / 1024.0,
              growth100 >= 0 && growth100 < 16 * 1024 ? "met" : "MISSED");
  return 0;
}
