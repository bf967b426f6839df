/*
 * Runs the runtime's 64 KB memory against a real ram.dat in the working directory, and checks byte
 * peeks and the return stack as well. The file tests set up ram.dat or leave it out, load or save,
 * then compare the file with Machine().Ram. The machine is shared state, so rows that need a fresh
 * start first clear what the row before left in memory or on disk.
 */
#include "runtime/memory.h"

#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "platform/errors.h"
#include "resources/language_texts.h"
#include "runtime/stack.h"
#include "runtime_fixture.h"
#include "test_support.h"

namespace {

using runtime::Machine;
using testing_support::ReadFile;
using testing_support::TempWorkDir;
using testing_support::WriteFile;

// Values run from 1 to 251, never 0, so a loaded byte cannot be mistaken for untouched memory;
// index 0 gives 3 % 251 + 1 = 4. The pattern repeats every 251 bytes, which does not divide 65536,
// so bytes one image length apart differ.
std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + 3) % 251 + 1);
  return bytes;
}

class Memory : public RuntimeTest {
 protected:
  TempWorkDir dir;
};

TEST_F(Memory, NoFileLeavesRamZeroAndSaveWritesZeros) {
  runtime::LoadRam();
  runtime::SaveRam();
  EXPECT_EQ(ReadFile("ram.dat"), std::string(65536, '\0'));
}

TEST_F(Memory, FileSizesFillRamFromAddressZero) {
  struct Row {
    std::size_t size;
    // The count is the size modulo 65536, except that an exact multiple fills the memory: 65537
    // bytes load 1, 200000 load 3392, 131072 load 65536.
    std::size_t bytes_read;
  } rows[] = {{100, 100}, {65536, 65536}, {65537, 1}, {200000, 200000 % 65536}, {131072, 65536}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.size);
    Machine().Ram.fill(0);
    const std::string file = Pattern(row.size);
    WriteFile("ram.dat", file);
    runtime::LoadRam();
    for (std::size_t address : {std::size_t{0}, row.bytes_read - 1}) {
      EXPECT_EQ(Machine().Ram[address], static_cast<std::uint8_t>(file[address])) << address;
    }
    // After a full image there is no next address: Ram[65536] would lie outside the array.
    if (row.bytes_read < 65536) {
      EXPECT_EQ(Machine().Ram[row.bytes_read], 0) << "beyond the bytes read";
    }
    runtime::SaveRam();
    const std::string saved = ReadFile("ram.dat");
    ASSERT_EQ(saved.size(), 65536u);
    EXPECT_EQ(saved.substr(0, row.bytes_read), file.substr(0, row.bytes_read));
    EXPECT_EQ(saved.substr(row.bytes_read), std::string(65536 - row.bytes_read, '\0'));
  }
}

TEST_F(Memory, UnreadableFilesAreClearErrorsAndLeaveRamAlone) {
  // A marker byte: both failed loads must leave it as it is.
  Machine().Ram[5] = 42;
  WriteFile("ram.dat", "");
  EXPECT_THROW(runtime::LoadRam(), platform::IoError);
  // A directory cannot be created while a file holds the same name.
  std::filesystem::remove("ram.dat");
  std::filesystem::create_directory("ram.dat");
  try {
    runtime::LoadRam();
    FAIL() << "a directory was read";
  } catch (const platform::IoError& e) {
    EXPECT_NE(std::string(e.what()).find("ram.dat"), std::string::npos) << e.what();
  }
  EXPECT_EQ(Machine().Ram[5], 42);
}

// The end of the program saves the image only over a file the start took: never an image it did not
// read over the user's file.
TEST_F(Memory, OnlyAFileTakenAtTheStartIsSavedOverAtTheEnd) {
  const std::string image = Pattern(65536);
  struct Row {
    const char* name;
    std::function<void()> prepare;
    bool read;   // the start-up came as far as reading it
    bool saved;
  } rows[] = {
      {"no file", [] {}, true, true},
      {"a whole image", [&] { WriteFile("ram.dat", image); }, true, true},
      {"an empty file", [] { WriteFile("ram.dat", ""); }, true, true},
      {"an image the start-up never came to read", [&] { WriteFile("ram.dat", image); }, false, false},
      {"a folder in its place", [] { std::filesystem::create_directory("ram.dat"); }, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove_all("ram.dat");
    // Also forgets that an earlier row took a file; otherwise the row that never loads would be
    // allowed to save.
    runtime::ResetMachineState();
    row.prepare();
    if (row.read) {
      // Both the empty file and the folder may end in an IoError here. Only the return value of
      // the save tells them apart: the empty file still counts as taken.
      try {
        runtime::LoadRam();
      } catch (const platform::IoError&) {
      }
    }
    // The image starts with 4, so finding 0x55 in the file proves that memory was written after
    // this change.
    Machine().Ram[0] = 0x55;
    EXPECT_EQ(runtime::SaveRamIfTaken(), row.saved);
    if (row.saved) {
      const std::string saved = ReadFile("ram.dat");
      ASSERT_EQ(saved.size(), 65536u);
      EXPECT_EQ(saved[0], '\x55');
    } else if (std::filesystem::is_regular_file("ram.dat")) {
      EXPECT_EQ(ReadFile("ram.dat"), image) << "the user's file changed";
    }
  }
  std::filesystem::remove_all("ram.dat");
}

// Said in the language in force, as every box of the program is.
TEST_F(Memory, AFailedSaveIsAnErrorInTheLanguageInForceAndKeepsTheOldFile) {
  WriteFile("ram.dat", "old");
  ::chmod("ram.dat", 0444);
  const struct {
    int language;
    const char* starts;
  } rows[] = {{resources::kCzech, "Nelze zapsat soubor 'ram.dat': "}, {resources::kEnglish, "Cannot write file 'ram.dat': "}};
  for (const auto& row : rows) {
    resources::LanguageBase = row.language;
    try {
      runtime::SaveRam();
      ADD_FAILURE() << "no error";
    } catch (const platform::IoError& failure) {
      // rfind with position 0 matches only at the start, so the reason after the colon is left
      // open.
      EXPECT_EQ(std::string(failure.what()).rfind(row.starts, 0), 0u) << failure.what();
    }
    EXPECT_EQ(ReadFile("ram.dat"), "old");
  }
  // The fixture's TearDown does not reset the language, so later tests would inherit English.
  resources::ResetLanguageState();
}

// Truncation goes toward zero: -0.5 reads address 0, where rounding down would give -1. Addresses
// outside 0 to 65535 read as 0; the 9 at the top would show up if -1 wrapped around.
TEST_F(Memory, PeekByteTruncatesTheAddress) {
  Machine().Ram[50730] = 1;
  Machine().Ram[65535] = 9;
  EXPECT_EQ(runtime::PeekByte(50730.9), 1);
  EXPECT_EQ(runtime::PeekByte(65535), 9);
  EXPECT_EQ(runtime::PeekByte(-0.5), Machine().Ram[0]);
  EXPECT_EQ(runtime::PeekByte(65536), 0);
  EXPECT_EQ(runtime::PeekByte(-1), 0);
}

TEST_F(Memory, ReturnStackIsLastInFirstOut) {
  runtime::PushReturn(100060);
  runtime::PushReturn(80);
  EXPECT_EQ(runtime::PopReturn(), 80);
  EXPECT_EQ(runtime::PopReturn(), 100060);
  EXPECT_EQ(runtime::PopReturn(), 0) << "an empty stack gives a label that names no block";
  runtime::PushReturn(1);
  runtime::ClearReturns();
  EXPECT_TRUE(Machine().ReturnStack.empty());
}

}  // namespace
