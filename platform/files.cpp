#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>

#include "platform/cp1250.h"
#include "platform/errors.h"

namespace platform {
namespace {

std::error_code LastError() { return {errno, std::generic_category()}; }

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

std::error_code WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
  struct stat existing {};
  mode_t mode = 0666;
  if (::stat(path.c_str(), &existing) == 0) {
    if (S_ISDIR(existing.st_mode)) return std::make_error_code(std::errc::is_a_directory);
    if ((existing.st_mode & 0222) == 0) return std::make_error_code(std::errc::permission_denied);
    mode = existing.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode &= ~mask;
  }

  std::string temp = path.string() + ".tmp-XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return LastError();
  std::error_code failure;
  if (::fchmod(fd, mode) != 0 || !WriteAll(fd, bytes) || ::fsync(fd) != 0) failure = LastError();
  if (::close(fd) != 0 && !failure) failure = LastError();
  if (!failure && ::rename(temp.c_str(), path.c_str()) != 0) failure = LastError();
  if (failure) ::unlink(temp.c_str());
  return failure;
}

std::string ReadWholeFile(const std::filesystem::path& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    throw IoError(FileErrorMessage("Cannot read file", path, std::make_error_code(std::errc::is_a_directory)));
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) throw IoError(FileErrorMessage("Cannot open file", path, LastError()));
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw IoError(FileErrorMessage("Cannot read file", path, LastError()));
  return bytes;
}

std::string FileErrorMessage(std::string_view what, const std::filesystem::path& path,
                             const std::error_code& reason) {
  return std::string(what) + " '" + Utf8ToCp1250(path.string()) + "': " + Utf8ToCp1250(reason.message());
}

}  // namespace platform
