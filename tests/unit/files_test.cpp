#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/errors.h"
#include "test_support.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempWorkDir;
using testing_support::WriteFile;

TEST(AtomicWrite, ReplacesTheFileAndKeepsItsPermissions) {
  TempWorkDir dir;
  WriteFile("f", "old contents that are longer");
  ::chmod("f", 0640);
  EXPECT_FALSE(platform::WriteFileAtomically("f", "new"));
  EXPECT_EQ(ReadFile("f"), "new");
  struct stat st {};
  ::stat("f", &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(AtomicWrite, RefusesDirectoriesReadOnlyFilesAndMissingFolders) {
  TempWorkDir dir;
  std::filesystem::create_directory("d");
  WriteFile("ro", "keep");
  ::chmod("ro", 0444);
  EXPECT_EQ(platform::WriteFileAtomically("d", "x"), std::make_error_code(std::errc::is_a_directory));
  EXPECT_EQ(platform::WriteFileAtomically("ro", "x"), std::make_error_code(std::errc::permission_denied));
  EXPECT_TRUE(platform::WriteFileAtomically("missing/f", "x"));
  EXPECT_EQ(ReadFile("ro"), "keep");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

TEST(ReadWholeFile, NamesTheFileInItsErrors) {
  TempWorkDir dir;
  std::filesystem::create_directory("d");
  try {
    platform::ReadWholeFile("absent.ebt");
    FAIL();
  } catch (const platform::IoError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot open file 'absent.ebt': No such file or directory");
  }
  EXPECT_THROW(platform::ReadWholeFile("d"), platform::IoError);
  WriteFile("f", std::string("a\0b", 3));
  EXPECT_EQ(platform::ReadWholeFile("f"), std::string("a\0b", 3));
}

}  // namespace
