#pragma once
// Shared helpers of the unit tests: a private working directory, and Windows-1250 literals.
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/cp1250.h"

namespace testing_support {

// Makes a fresh directory, enters it, and on destruction goes back and removes it.
class TempWorkDir {
 public:
  TempWorkDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lunira-test-XXXXXX").string();
    m_dir = ::mkdtemp(pattern.data());
    m_previous = std::filesystem::current_path();
    std::filesystem::current_path(m_dir);
  }
  ~TempWorkDir() {
    std::filesystem::current_path(m_previous);
    std::error_code ec;
    // Read-only files or folders a test made must not stop the removal.
    for (auto& entry : std::filesystem::recursive_directory_iterator(m_dir, ec)) {
      std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    }
    std::filesystem::permissions(m_dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(m_dir, ec);
  }
  const std::filesystem::path& path() const { return m_dir; }

 private:
  std::filesystem::path m_dir;
  std::filesystem::path m_previous;
};

// Permission checks do not apply to root, and the tests run as root on CI: this runs the rest of a
// scope as the ordinary user "nobody" (the effective ids only, put back when the scope ends), with
// `folder` handed to that user. For anyone but root it does nothing.
class AsOrdinaryUser {
 public:
  explicit AsOrdinaryUser(const std::filesystem::path& folder) {
    if (::geteuid() != 0) return;
    if (::chown(folder.c_str(), kNobody, kNobody) != 0 || ::setegid(kNobody) != 0) return;
    if (::seteuid(kNobody) != 0) {
      [[maybe_unused]] const int back = ::setegid(0);
      return;
    }
    m_switched = true;
  }
  ~AsOrdinaryUser() {
    if (!m_switched) return;
    [[maybe_unused]] const int uid = ::seteuid(0);
    [[maybe_unused]] const int gid = ::setegid(0);
  }
  AsOrdinaryUser(const AsOrdinaryUser&) = delete;
  AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;
  // Whether permission checks now apply.
  bool ok() const { return m_switched || ::geteuid() != 0; }

 private:
  static constexpr uid_t kNobody = 65534;
  bool m_switched = false;
};

inline void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A Windows-1250 text from UTF-8 source.
inline std::string W(std::string_view utf8) { return platform::Utf8ToCp1250(utf8); }

}  // namespace testing_support
