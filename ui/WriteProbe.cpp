/*
 * Checks that a folder can be written by creating, closing and deleting one file in it. The first
 * failing step throws platform::IoError naming the step, the file's cp1250 path and, when known,
 * the system's error text.
 */
#include "ui/WriteProbe.h"

#include <cerrno>
#include <string>

#include "platform/FileSystem.h"

namespace ui {
namespace {

[[noreturn]] void Fail(std::string_view what, const std::filesystem::path& path, int error_number) {
  std::string message(what);
  message += " \"" + platform::Cp1250Path(path) + "\".";
  if (error_number != 0) message += " " + platform::ErrorText(error_number);
  throw platform::IoError(message);
}

}  // namespace

void WriteProbe(const std::filesystem::path& folder) {
  const std::filesystem::path path =
      platform::FileInFolder(folder, platform::NativePath(kUploadBodyFileName));
  platform::File file;
  if (!file.Open(path, platform::File::Mode::kCreate)) {
    Fail("Cannot create file", path, file.LastError());
  }
  if (!file.Close()) Fail("Cannot close file", path, file.LastError());
  // errno is cleared so that a failed removal which sets no error number appends no stale reason.
  errno = 0;
  if (!platform::RemoveFile(path)) Fail("Cannot delete file", path, errno);
}

}  // namespace ui
