// Files and folders.
//
// Paths are std::filesystem::path, in the operating system's own form (UTF-16 on Windows, the
// bytes of the name elsewhere), from where they enter (the documents folder, the folder box, the
// folder dialogs) to where a file is opened: a user's folder may hold characters that cp1250
// lacks. A path becomes cp1250 text (Cp1250Path) only where a text carries it: the run log, a
// notice, Label6. The separator is kPathSeparator: a backslash on Windows, a slash elsewhere.
//
// Failures come back as results. Where the program lets a file failure reach the event loop
// (the write probe of a scan folder), the caller raises IoError, which the toolkit's event
// dispatch shows in an error box.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif
inline constexpr std::string_view kPathSeparatorText{&kPathSeparator, 1};

// The file name extension of executables: ".exe" on Windows, none elsewhere.
#ifdef _WIN32
inline constexpr std::string_view kExecutableSuffix = ".exe";
#else
inline constexpr std::string_view kExecutableSuffix = "";
#endif

// An input/output error of the platform: the program does not catch it; the event dispatch
// shows its text in the toolkit's error box and the program goes on.
class IoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A cp1250 text read as a path (each character as the text shows it).
std::filesystem::path NativePath(std::string_view cp1250_path);
// A path as cp1250 text for the run log, a notice or a label: a character cp1250 lacks becomes
// "?" (on Linux also each byte of a name that is not UTF-8 and not ASCII).
std::string Cp1250Path(const std::filesystem::path& native);

// The path followed by `tail` (ASCII: a separator, a file name, "sken_tmp"), joined as text with
// no separator put between them.
std::filesystem::path PathPlus(const std::filesystem::path& path, std::string_view tail);
// The path followed by the name of a file in it: path + separator + name. A path that already
// ends with the separator gets a second one, which names the same file.
std::filesystem::path FileInFolder(const std::filesystem::path& folder,
                                   const std::filesystem::path& name);
// True when the path's text ends with the separator.
bool EndsWithSeparator(const std::filesystem::path& path);
// The path without the extension of its file name (the part from the last "." after the last
// separator); unchanged when the name has no ".".
std::filesystem::path WithoutExtension(const std::filesystem::path& path);

bool FolderExists(const std::filesystem::path& path);
bool FileExists(const std::filesystem::path& path);
// Creates one folder level. False when it could not be created (it may already exist).
bool CreateFolder(const std::filesystem::path& path);
// Names (not paths) of every file in the folder, hidden and system ones included; no folders.
// Empty when the folder cannot be listed.
std::vector<std::filesystem::path> ListFiles(const std::filesystem::path& folder);
bool RemoveFile(const std::filesystem::path& path);
// Size of a file in bytes, or nothing when it cannot be read.
std::optional<std::uint64_t> FileSize(const std::filesystem::path& path);

// A binary file opened for reading or writing; closed by its destructor.
class File {
 public:
  enum class Mode { kRead, kCreate };  // kCreate empties an existing file
  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  ~File();

  bool Open(const std::filesystem::path& path, Mode mode);
  bool IsOpen() const { return file_ != nullptr; }
  // Bytes read (fewer only at the end of the file), or -1 on a read error.
  std::int64_t Read(void* buffer, std::size_t size);
  // True when every byte was written.
  bool Write(const void* buffer, std::size_t size);
  bool Write(std::string_view bytes) { return Write(bytes.data(), bytes.size()); }
  bool Seek(std::uint64_t position);
  std::int64_t Tell() const;
  // Flushes and closes; false when a buffered write or the close failed.
  bool Close();
  // Last error number of the C library (errno) for messages.
  int LastError() const { return last_error_; }

 private:
  std::FILE* file_ = nullptr;
  int last_error_ = 0;
};

// The system's text for an errno value, cp1250.
std::string ErrorText(int error_number);

}  // namespace platform
