#pragma once
// Shared helpers of the unit tests: a private working directory, and Windows-1250 literals.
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
