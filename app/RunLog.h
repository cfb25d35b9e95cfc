// The run log: one text file, open for the whole run, written only by appending.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace app {

class RunLog {
 public:
  // Opens (and empties) the file for writing. Other processes may read it, but a second writer
  // fails: nothing when the file cannot be opened or another writer holds it.
  static std::unique_ptr<RunLog> Open(const std::filesystem::path& path);
  ~RunLog();
  RunLog(const RunLog&) = delete;
  RunLog& operator=(const RunLog&) = delete;

  // Appends the entry's bytes, each that cp1250 leaves undefined (0x81, 0x83, 0x88, 0x90, 0x98) as
  // "?", and hands them to the operating system before returning. Throws platform::IoError when the
  // write fails.
  void Append(std::string_view entry);
  const std::filesystem::path& path() const { return path_; }

 private:
  RunLog(std::filesystem::path path, std::intptr_t handle);
  std::filesystem::path path_;
  std::intptr_t handle_;  // file descriptor (POSIX) or HANDLE value (Windows)
};

}  // namespace app
