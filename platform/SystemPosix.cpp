// System services on Linux and other POSIX systems.
#ifndef _WIN32

#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/Cp1250.h"
#include "platform/FileSystem.h"
#include "platform/System.h"

namespace platform {
namespace {

std::string EnvironmentValue(const std::string& name) {
  // An unset variable and an empty one both give "", and callers treat them alike.
  const char* value = std::getenv(name.c_str());
  return value == nullptr ? std::string() : std::string(value);
}

bool IsNameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Expands $NAME and ${NAME} (the bytes of a path in and out); unset names and broken references
// stay.
std::string ExpandBytes(const std::string& text) {
  // With HOME=/home/a: "$HOME/x" gives "/home/a/x" and "${HOME}x" gives "/home/ax". "${HOME"
  // without its brace and a lone "$/" stay as written.
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '$') {
      out.push_back(text[i++]);
      continue;
    }
    std::size_t begin = i + 1, end = begin;
    const bool braced = begin < text.size() && text[begin] == '{';
    if (braced) ++begin, end = begin;
    while (end < text.size() && IsNameCharacter(text[end])) ++end;
    const bool closed = !braced || (end < text.size() && text[end] == '}');
    const std::string name = text.substr(begin, end - begin);
    const char* value = name.empty() || !closed ? nullptr : std::getenv(name.c_str());
    if (value == nullptr) {
      // Copies only the "$" and moves on one byte, so an unexpandable reference comes out
      // unchanged through the ordinary path.
      out.push_back(text[i++]);
      continue;
    }
    out += value;
    // Also skips the closing brace of a braced reference.
    i = end + (braced ? 1 : 0);
  }
  return out;
}

// Reads KEY=value (value optionally in double quotes) from a shell-style configuration file.
std::optional<std::string> ReadAssignment(const std::string& path, const std::string& key) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::string line;
  while (std::getline(in, line)) {
    // rfind at position 0 is a prefix test. Only the first matching line counts, and lines with
    // leading blanks or "export " do not match.
    if (line.rfind(key + "=", 0) != 0) continue;
    std::string value = line.substr(key.size() + 1);
    // Quotes are removed only when the same quote stands at both ends, so "\"$HOME/Dokumenty\""
    // becomes $HOME/Dokumenty.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    return value;
  }
  return std::nullopt;
}

std::string ToCp1250(const std::string& utf8) {
  std::string out;
  if (text::Utf8ToCp1250(utf8, out)) return out;
  // On malformed UTF-8 the whole text becomes a single "?".
  return "?";
}

class PosixSystem : public System {
 public:
  // argc includes the program name, so only the arguments after it are counted.
  PosixSystem(int argc, char** argv) : argument_count_(argc > 1 ? argc - 1 : 0) {
    if (argc > 0 && argv[0] != nullptr) argv0_ = argv[0];
  }

  std::optional<std::filesystem::path> RawDocumentsFolder() override {
    const std::string home = EnvironmentValue("HOME");
    std::string config = EnvironmentValue("XDG_CONFIG_HOME");
    if (config.empty() && !home.empty()) config = home + "/.config";
    if (!config.empty()) {
      if (auto value = ReadAssignment(config + "/user-dirs.dirs", "XDG_DOCUMENTS_DIR")) {
        // Returned unexpanded (often with $HOME in it), as the raw folder. ExpandEnvironment is
        // applied separately.
        return std::filesystem::path(*value);
      }
    }
    if (!home.empty() && FolderExists(std::filesystem::path(home + "/Documents"))) {
      return std::filesystem::path(home + "/Documents");
    }
    return std::nullopt;
  }

  std::optional<OsProductInfo> OsProduct() override {
    auto pretty = ReadAssignment("/etc/os-release", "PRETTY_NAME");
    // Without os-release there is no result at all, even when uname would answer.
    if (!pretty) return std::nullopt;
    OsProductInfo info;
    info.product_name = ToCp1250(*pretty);
    struct utsname names {};
    // The kernel release goes into build_lab_ex, and build_lab stays empty.
    if (uname(&names) == 0) info.build_lab_ex = ToCp1250(names.release);
    return info;
  }

  std::filesystem::path ExpandEnvironment(const std::filesystem::path& raw) override {
    return std::filesystem::path(ExpandBytes(raw.native()));
  }

  std::filesystem::path FallbackApplicationFolder() override {
    const std::string home = EnvironmentValue("HOME");
    // Ends with a slash so a file name can be appended as plain text.
    return std::filesystem::path(home.empty() ? std::string("/tmp/") : home + "/");
  }

  std::string ExecutablePath() override {
    char buffer[4096];
    // readlink does not terminate the buffer. Only length bytes are used, and -1 marks failure.
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    // The name the program was started under decides the language, so a symbolic link named
    // prelavka_en works: prefer argv[0] when it names a file.
    if (!argv0_.empty() && argv0_.find('/') != std::string::npos) return ToCp1250(argv0_);
    // After argv[0] with a slash, the /proc link target is tried, then argv[0] as given, which may
    // be a bare name or empty.
    if (length > 0) return ToCp1250(std::string(buffer, static_cast<std::size_t>(length)));
    return ToCp1250(argv0_);
  }

  int ArgumentCount() override { return argument_count_; }
  std::uint32_t ProcessId() override { return static_cast<std::uint32_t>(getpid()); }

  std::uint32_t TickCount() override {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Monotonic milliseconds. The cast to 32 bits wraps every 2^32 ms, about 49.7 days.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                                      static_cast<std::uint64_t>(now.tv_nsec) / 1000000u);
  }

  // std::_Exit runs no atexit handlers and no destructors of static objects.
  [[noreturn]] void Exit(int code) override { std::_Exit(code); }

 private:
  std::string argv0_;
  int argument_count_;
};

}  // namespace

std::unique_ptr<System> CreateSystem(int argc, char** argv) {
  return std::make_unique<PosixSystem>(argc, argv);
}

}  // namespace platform

#endif  // _WIN32
