/*
 * Helpers shared by the archive tests. They provide a temporary folder that removes itself,
 * deterministic page-like bytes, and whole-file reads and writes. InflateRaw and LittleEndian32
 * check a gzip member by hand. RunCommand quotes each argument for the POSIX shell, caps each
 * external reader at 60 seconds and returns -1 on Windows, when the pipe cannot open, or when the
 * command does not exit normally. RecordingToolkit logs bar, status-line and message calls in
 * order.
 */
#include "tests/upload/archive/ArchiveTestSupport.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/FileSystem.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace upload_test {

namespace fs = std::filesystem;

TempFolder::TempFolder() {
  std::random_device random;
  // Up to 100 random names are tried. create_directory fails on a name that already exists, so a
  // collision moves on to the next attempt. If none succeeds, path_ stays empty and the test is
  // marked failed.
  for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
    const fs::path candidate =
        fs::temp_directory_path() / ("prelavka-archive-" + std::to_string(random()));
    std::error_code error;
    if (fs::create_directory(candidate, error)) path_ = candidate.string();
  }
  if (path_.empty()) ADD_FAILURE() << "no temporary folder";
}

TempFolder::~TempFolder() {
  std::error_code error;
  fs::remove_all(path_, error);
}

std::string TempFolder::Path(std::string_view name) const {
  return path_ + platform::kPathSeparator + std::string(name);
}

std::string PageBytes(std::size_t size, std::uint32_t seed) {
  std::string bytes(size, '\0');
  std::uint32_t state = seed * 2654435761u + 1u;
  // The bytes depend only on size and seed, so a shorter call gives a prefix of a longer one with
  // the same seed. They come in 97-byte runs and every eleventh run is dark: indices 0..96 fall in
  // 0x20..0x23, 97..1066 in 0xF0..0xF3, and 1067..1163 are dark again.
  for (std::size_t i = 0; i < size; ++i) {
    state = state * 1103515245u + 12345u;
    // Mostly paper (0xF0 with a little noise), now and then a dark stroke.
    const unsigned noise = (state >> 16) & 3u;
    bytes[i] = static_cast<char>(((i / 97) % 11 == 0) ? 0x20 + noise : 0xF0 + noise);
  }
  return bytes;
}

void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // ASSERT_TRUE in a void helper only returns from WriteFile; the calling test keeps running after
  // the recorded failure.
  ASSERT_TRUE(out.good()) << path;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

namespace {

// Wraps the argument in single quotes and turns each embedded quote into the sequence close,
// escaped quote, reopen, so the shell passes it as one word. For example, it's becomes 'it'\''s'.
[[maybe_unused]] std::string Quote(const std::string& argument) {
  std::string quoted = "'";
  for (const char c : argument) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace

CommandResult RunCommand(const std::vector<std::string>& arguments) {
#ifdef _WIN32
  (void)arguments;
  return {-1, "no POSIX shell"};
#else
  std::string command = "timeout 60";
  for (const std::string& argument : arguments) command += " " + Quote(argument);
  command += " 2>&1";
  CommandResult result;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  std::size_t count = 0;
  while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
    result.output.append(buffer, count);
  const int status = pclose(pipe);
  // A command ended by a signal gives -1, like the earlier popen failure, which also leaves the
  // output empty.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
#endif
}

std::string ArchiveChecker() { return PRELAVKA_ARCHIVE_TEST_DIR "/check_archive.py"; }

std::vector<std::string> RecordingToolkit::Calls(std::string_view prefix) const {
  std::vector<std::string> matching;
  for (const std::string& call : calls_) {
    if (call.starts_with(prefix)) matching.push_back(call);
  }
  return matching;
}

void RecordingToolkit::SetPosition(platform::ControlId control, int position) {
  if (control == platform::ControlId::kProgressBar1) {
    calls_.push_back("progress " + std::to_string(position));
  }
  // Every call also reaches FakeToolkit, so the stored positions and texts stay readable after
  // recording.
  FakeToolkit::SetPosition(control, position);
}

void RecordingToolkit::SetText(platform::ControlId control, std::string_view text) {
  if (control == platform::ControlId::kLabel8) calls_.push_back("label " + std::string(text));
  FakeToolkit::SetText(control, text);
}

void RecordingToolkit::ProcessMessages() {
  calls_.push_back("process");
  FakeToolkit::ProcessMessages();
}

std::string InflateRaw(std::string_view bytes, std::size_t offset, std::size_t& end) {
  z_stream stream{};
  // Window bits of -15 make zlib read a raw deflate stream with no zlib or gzip wrapper.
  EXPECT_EQ(inflateInit2(&stream, -15), Z_OK);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + offset));
  stream.avail_in = static_cast<uInt>(bytes.size() - offset);
  std::string out;
  int status = Z_OK;
  while (status == Z_OK) {
    char buffer[65536];
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    status = inflate(&stream, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - stream.avail_out);
  }
  EXPECT_EQ(status, Z_STREAM_END);
  // avail_in counts unread bytes up to the end of the whole string, so end is an absolute index:
  // the first byte after the deflate stream, where a gzip trailer begins.
  end = bytes.size() - stream.avail_in;
  inflateEnd(&stream);
  return out;
}

std::uint32_t LittleEndian32(std::string_view bytes, std::size_t offset) {
  std::uint32_t value = 0;
  // Byte offset+3 is shifted in first and ends up most significant: bytes 01 02 00 00 give 0x0201
  // = 513.
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[offset + i]);
  return value;
}

}  // namespace upload_test
