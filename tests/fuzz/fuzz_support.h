#pragma once
// What the fuzz targets share: a private scratch folder for the files they hand to the readers, and a
// check that ends the run with a message when a property fails (libFuzzer keeps the input).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace fuzz_support {

// A folder of this process under $TMPDIR, made at the first call and removed when the process ends
// normally. Every file a target writes lives in it.
inline const std::filesystem::path& ScratchDir() {
  static const std::filesystem::path dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "lunira-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("lunira fuzz: cannot make the scratch folder");
      std::abort();
    }
    return std::filesystem::path(pattern);
  }();
  // Registered after `dir` is made, so it runs before `dir` is destroyed.
  static const bool removed_at_exit = std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(ScratchDir(), ignored);
  }) == 0;
  (void)removed_at_exit;
  return dir;
}

inline void WriteBytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "lunira fuzz: cannot write %s\n", path.c_str());
    std::abort();
  }
}

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// A failed property: the message, then abort, which libFuzzer reports as a crash with this input.
inline void Check(bool holds, const std::string& what) {
  if (holds) return;
  std::fprintf(stderr, "lunira fuzz: property failed: %s\n", what.c_str());
  std::abort();
}

}  // namespace fuzz_support
