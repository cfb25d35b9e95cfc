/*
 * Maps cp1250 texts to native paths and back, and builds paths by joining their text. It wraps
 * filesystem queries with std::error_code, so failures come back as false, an empty list or
 * nullopt rather than exceptions. File owns one C stdio stream: it is movable but not copyable,
 * and it is closed on reopen, on move-assignment and on destruction. The errno of its last failing
 * Open, Read, Write or Close is kept for LastError, and ErrorText turns such a number into cp1250
 * text.
 */
#include "platform/FileSystem.h"

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "platform/Cp1250.h"

namespace platform {

namespace fs = std::filesystem;

// Every cp1250 byte has a code point, so this never fails. Elsewhere the path holds the UTF-8
// bytes, given through u8string.
fs::path NativePath(std::string_view cp1250_path) {
#ifdef _WIN32
  const std::u16string utf16 = text::Cp1250ToUtf16(cp1250_path);
  return fs::path(std::wstring(utf16.begin(), utf16.end()));
#else
  const std::string utf8 = text::Cp1250ToUtf8(cp1250_path);
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
#endif
}

std::string Cp1250Path(const fs::path& native) {
#ifdef _WIN32
  const std::wstring wide = native.wstring();
  // wchar_t is 16 bits on Windows, so an element-wise copy gives the UTF-16 units.
  return text::Utf16ToCp1250(std::u16string(wide.begin(), wide.end()));
#else
  // A name that is not UTF-8 keeps its bytes where they are ASCII and loses the rest to "?".
  const std::string& bytes = native.native();
  std::string out;
  if (text::Utf8ToCp1250(bytes, out)) return out;
  // The partial output of the failed conversion is discarded. The whole name is then redone byte
  // by byte, so "caf\xE9" becomes "caf?".
  out.clear();
  for (const char c : bytes) out.push_back(static_cast<unsigned char>(c) < 0x80 ? c : '?');
  return out;
#endif
}

fs::path PathPlus(const fs::path& path, std::string_view tail) {
  fs::path joined = path;
  // operator+= concatenates without a separator, unlike /=. Example: "/home/a" plus "sken_tmp"
  // gives "/home/asken_tmp".
  joined += NativePath(tail).native();
  return joined;
}

fs::path FileInFolder(const fs::path& folder, const fs::path& name) {
  // The separator is added unconditionally, even when the folder already ends with one.
  fs::path joined = PathPlus(folder, kPathSeparatorText);
  joined += name.native();
  return joined;
}

bool EndsWithSeparator(const fs::path& path) {
  const fs::path::string_type& text = path.native();
  return !text.empty() && text.back() == static_cast<fs::path::value_type>(kPathSeparator);
}

fs::path WithoutExtension(const fs::path& path) {
  using Char = fs::path::value_type;
  const fs::path::string_type& text = path.native();
  const std::size_t name_start = text.find_last_of(static_cast<Char>(kPathSeparator));
  // rfind finds the last dot, so "/a/c.tar.gz" becomes "/a/c.tar". A dot only in a folder name, as
  // in "/a.b/c", lies before name_start and leaves the path unchanged.
  const std::size_t dot = text.rfind(Char('.'));
  if (dot == fs::path::string_type::npos ||
      (name_start != fs::path::string_type::npos && dot < name_start)) {
    return path;
  }
  return fs::path(text.substr(0, dot));
}

bool FolderExists(const fs::path& path) {
  if (path.empty()) return false;
  std::error_code error;
  return fs::is_directory(path, error);
}

bool FileExists(const fs::path& path) {
  if (path.empty()) return false;
  std::error_code error;
  return fs::is_regular_file(path, error);
}

bool CreateFolder(const fs::path& path) {
  if (path.empty()) return false;
  std::error_code error;
  // create_directory gives false when the folder already exists, so an existing folder reports
  // false too.
  return fs::create_directory(path, error) && !error;
}

std::vector<fs::path> ListFiles(const fs::path& folder) {
  std::vector<fs::path> names;
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) return names;
  // The non-throwing increment. On an error the loop stops, and the names gathered so far are
  // still returned.
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    std::error_code type_error;
    // is_directory follows symbolic links, so links to folders are skipped. An entry whose type
    // cannot be read gives false and is listed.
    if (it->is_directory(type_error)) continue;
    names.push_back(it->path().filename());
  }
  return names;
}

bool RemoveFile(const fs::path& path) {
  std::error_code error;
  // remove gives false when nothing existed at the path.
  return fs::remove(path, error) && !error;
}

std::optional<std::uint64_t> FileSize(const fs::path& path) {
  std::error_code error;
  const auto size = fs::file_size(path, error);
  if (error) return std::nullopt;
  return static_cast<std::uint64_t>(size);
}

File::File(File&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)), last_error_(other.last_error_) {}

File& File::operator=(File&& other) noexcept {
  // The self check keeps Close from shutting the very stream that is about to be taken over.
  if (this != &other) {
    Close();
    file_ = std::exchange(other.file_, nullptr);
    last_error_ = other.last_error_;
  }
  return *this;
}

File::~File() { Close(); }

bool File::Open(const fs::path& path, Mode mode) {
  Close();
  // Reset because fopen is not required to set errno. A failure without one records 0 rather than
  // a stale value.
  errno = 0;
#ifdef _WIN32
  file_ = _wfopen(path.c_str(), mode == Mode::kRead ? L"rb" : L"wb");
#else
  // "wb" truncates an existing file, which is what kCreate promises.
  file_ = std::fopen(path.c_str(), mode == Mode::kRead ? "rb" : "wb");
#endif
  last_error_ = file_ == nullptr ? errno : 0;
  return file_ != nullptr;
}

std::int64_t File::Read(void* buffer, std::size_t size) {
  if (file_ == nullptr) return -1;
  errno = 0;
  const std::size_t count = std::fread(buffer, 1, size, file_);
  // A short count without ferror means end of file and is returned as is: 100 bytes left with size
  // 65536 gives 100.
  if (count < size && std::ferror(file_)) {
    last_error_ = errno;
    return -1;
  }
  return static_cast<std::int64_t>(count);
}

bool File::Write(const void* buffer, std::size_t size) {
  if (file_ == nullptr) return false;
  errno = 0;
  // fwrite buffers, so a failure may first appear in Close.
  if (std::fwrite(buffer, 1, size, file_) != size) {
    last_error_ = errno;
    return false;
  }
  return true;
}

bool File::Seek(std::uint64_t position) {
  if (file_ == nullptr) return false;
#ifdef _WIN32
  return _fseeki64(file_, static_cast<long long>(position), SEEK_SET) == 0;
#else
  return fseeko(file_, static_cast<off_t>(position), SEEK_SET) == 0;
#endif
}

std::int64_t File::Tell() const {
  if (file_ == nullptr) return -1;
#ifdef _WIN32
  return _ftelli64(file_);
#else
  return ftello(file_);
#endif
}

bool File::Close() {
  if (file_ == nullptr) return true;
  errno = 0;
  const bool ok = std::fclose(file_) == 0;
  if (!ok) last_error_ = errno;
  // The pointer is cleared even when fclose fails, because the stream is no longer usable after
  // fclose either way.
  file_ = nullptr;
  return ok;
}

std::string ErrorText(int error_number) {
  std::string utf8 = std::strerror(error_number);
  std::string out;
  // Text that is not well-formed UTF-8 is returned with its raw bytes.
  if (!text::Utf8ToCp1250(utf8, out)) return utf8;
  return out;
}

}  // namespace platform
