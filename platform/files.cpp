#include "platform/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <random>

#include "platform/cp1250.h"
#include "platform/errors.h"

namespace platform {
namespace {

constexpr std::string_view kTemporaryMark = ".tmp-";
constexpr std::size_t kTemporarySuffixLength = 6;
constexpr int kMaxLinkHops = 40;  // the kernel's own limit

std::error_code LastError() { return {errno, std::generic_category()}; }
std::error_code Error(std::errc code) { return std::make_error_code(code); }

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

// The file a chain of symbolic links finally names; it need not exist yet (writing through a
// dangling link creates its target).
std::error_code ResolveLinks(std::filesystem::path& path) {
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return {};
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::read_symlink(path, ec);
    if (ec) return ec;
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  return Error(std::errc::too_many_symbolic_link_levels);
}

// What a replacement keeps of the file it replaces.
struct Existing {
  bool exists = false;
  struct stat st {};
};

// Refuses a folder and a file without any write permission; describes the file otherwise.
std::error_code CheckTarget(const std::filesystem::path& target, Existing& existing) {
  if (::stat(target.c_str(), &existing.st) != 0) {
    if (errno == ENOENT) return {};
    return LastError();
  }
  existing.exists = true;
  if (S_ISDIR(existing.st.st_mode)) return Error(std::errc::is_a_directory);
  if ((existing.st.st_mode & 0222) == 0) return Error(std::errc::permission_denied);
  return {};
}

bool IsTemporaryNameOf(std::string_view candidate, std::string_view name) {
  return candidate.size() == name.size() + kTemporaryMark.size() + kTemporarySuffixLength &&
         candidate.substr(0, name.size()) == name && candidate.substr(name.size(), kTemporaryMark.size()) == kTemporaryMark;
}

std::filesystem::path FolderOf(const std::filesystem::path& target) {
  return target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
}

// The temporary file of one replacement, beside its target and locked while it exists. Dropped
// before it is renamed into place, it is removed: no failure leaves it behind.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (!m_name.empty()) ::unlink(m_name.c_str());
    if (m_fd >= 0) ::close(m_fd);
  }

  // Created with the permissions the umask gives a new file.
  std::error_code create(const std::filesystem::path& target) {
    static constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = target.string() + std::string(kTemporaryMark);
      for (std::size_t i = 0; i < kTemporarySuffixLength; ++i) name.push_back(kLetters[pick(random)]);
      const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd < 0) {
        if (errno == EEXIST) continue;
        return LastError();
      }
      ::flock(fd, LOCK_EX);
      struct stat st {};
      // Another writer's sweep may have taken it between its creation and the lock.
      if (::fstat(fd, &st) == 0 && st.st_nlink == 0) {
        ::close(fd);
        continue;
      }
      m_fd = fd;
      m_name = std::move(name);
      return {};
    }
    return Error(std::errc::file_exists);
  }

  int fd() const { return m_fd; }

  // Flushes, closes and renames over the target; the file is the target's from then on.
  std::error_code commit(const std::filesystem::path& target) {
    if (::fsync(m_fd) != 0) return LastError();
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) return LastError();
    if (::rename(m_name.c_str(), target.c_str()) != 0) return LastError();
    m_name.clear();
    return {};
  }

 private:
  int m_fd = -1;
  std::string m_name;
};

// Where an atomic replacement stopped: creating its temporary file, or after.
enum class Step { CreateTemporary, Write };

struct Outcome {
  std::error_code error;
  Step step = Step::Write;
};

Outcome ReplaceAtomically(const std::filesystem::path& target, const Existing& existing, std::string_view bytes) {
  RemoveAbandonedTemporaries(target);
  TemporaryFile temporary;
  if (const std::error_code failure = temporary.create(target)) return {failure, Step::CreateTemporary};
  if (existing.exists) {
    if (::fchmod(temporary.fd(), existing.st.st_mode & 07777) != 0) return {LastError(), Step::Write};
    // Root replacing a user's file gives it back to the user; anyone else cannot and keeps it.
    if (existing.st.st_uid != ::geteuid() || existing.st.st_gid != ::getegid()) {
      [[maybe_unused]] const int ignored = ::fchown(temporary.fd(), existing.st.st_uid, existing.st.st_gid);
    }
  }
  if (!WriteAll(temporary.fd(), bytes)) return {LastError(), Step::Write};
  return {temporary.commit(target), Step::Write};
}

// The failures of creating a temporary file that say the folder cannot take one, while the file
// itself may still be writable.
bool FolderTakesNoTemporary(const std::error_code& failure) {
  return failure == std::errc::permission_denied || failure == std::errc::operation_not_permitted ||
         failure == std::errc::read_only_file_system || failure == std::errc::filename_too_long;
}

}  // namespace

// A writer holds a lock on its temporary file from creation until it is renamed or removed, so an
// unlocked one was left by a writer that was killed.
void RemoveAbandonedTemporaries(const std::filesystem::path& target) {
  const std::string name = target.filename().string();
  std::error_code ec;
  std::filesystem::directory_iterator entry(FolderOf(target), ec);
  for (; !ec && entry != std::filesystem::directory_iterator(); entry.increment(ec)) {
    if (!IsTemporaryNameOf(entry->path().filename().string(), name)) continue;
    const int fd = ::open(entry->path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      ::unlink(entry->path().c_str());
    }
    ::close(fd);
  }
}


std::error_code WriteFileInPlace(const std::filesystem::path& path, std::string_view bytes) {
  Existing existing;
  if (const std::error_code failure = CheckTarget(path, existing)) return failure;
  if (!existing.exists) return Error(std::errc::no_such_file_or_directory);
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return LastError();
  std::error_code failure;
  if (!WriteAll(fd, bytes) || ::fsync(fd) != 0) failure = LastError();
  if (::close(fd) != 0 && !failure) failure = LastError();
  return failure;
}

namespace {

enum class WhenNoTemporary { Fail, WriteInPlace };

// The file behind any links replaced atomically; a file whose folder takes no temporary file is
// written in place when `no_temporary` says so.
std::error_code Replace(const std::filesystem::path& path, std::string_view bytes, WhenNoTemporary no_temporary) {
  std::filesystem::path target = path;
  if (const std::error_code failure = ResolveLinks(target)) return failure;
  Existing existing;
  if (const std::error_code failure = CheckTarget(target, existing)) return failure;
  const Outcome outcome = ReplaceAtomically(target, existing, bytes);
  if (no_temporary == WhenNoTemporary::WriteInPlace && outcome.step == Step::CreateTemporary && existing.exists &&
      FolderTakesNoTemporary(outcome.error)) {
    return WriteFileInPlace(target, bytes);
  }
  return outcome.error;
}

}  // namespace

std::error_code WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
  return Replace(path, bytes, WhenNoTemporary::Fail);
}

std::error_code ReplaceFile(const std::filesystem::path& path, std::string_view bytes) {
  return Replace(path, bytes, WhenNoTemporary::WriteInPlace);
}

FileRead TryReadWholeFile(const std::filesystem::path& path) {
  FileRead result;
  // Non-blocking, so that a pipe in the file's place cannot hang the reader.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    result.error = LastError();
    return result;
  }
  result.opened = true;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    result.error = LastError();
  } else if (S_ISDIR(st.st_mode)) {
    result.error = Error(std::errc::is_a_directory);
  } else {
    std::array<char, 65536> buffer;
    for (;;) {
      const ssize_t got = ::read(fd, buffer.data(), buffer.size());
      if (got == 0) break;
      if (got < 0) {
        if (errno == EINTR) continue;
        result.error = LastError();
        break;
      }
      result.bytes.append(buffer.data(), static_cast<std::size_t>(got));
    }
  }
  ::close(fd);
  if (result.error) result.bytes.clear();
  return result;
}

std::string ReadWholeFile(const std::filesystem::path& path) {
  FileRead read = TryReadWholeFile(path);
  if (read.error) {
    throw IoError(FileErrorMessage(read.opened ? "Cannot read file" : "Cannot open file", path, read.error));
  }
  return std::move(read.bytes);
}

std::string FileErrorMessage(std::string_view what, const std::filesystem::path& path,
                             const std::error_code& reason) {
  return std::string(what) + " '" + Utf8ToCp1250(path.string()) + "': " + Utf8ToCp1250(reason.message());
}

}  // namespace platform
