#include "shell/screen_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/unit/test_support.h"

namespace {

// A process table of one process: its folder's name, what its comm says, and whether it is the
// user's own.
TEST(ScreenReader, IsOneOfTheUsersOwnProcessesNamedOrca) {
  struct Row {
    const char* folder;
    const char* command;
    bool own;
    bool runs;
  } rows[] = {
      {"4242", "orca", true, true},      {"4242", "bash", true, false},  {"4242", "orcas", true, false},
      {"self", "orca", true, false},     {"4242", "orca", false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.folder) + " " + row.command + (row.own ? " own" : " another user's"));
    if (!row.own && ::getuid() != 0) continue;  // only root can give a folder away
    testing_support::TempWorkDir dir;
    const std::filesystem::path process = dir.path() / "proc" / row.folder;
    std::filesystem::create_directories(process);
    std::ofstream(process / "comm") << row.command << "\n";
    if (!row.own) {
      ASSERT_EQ(::chown(process.c_str(), 65534, 65534), 0);
    }
    EXPECT_EQ(shell::ScreenReaderRuns(dir.path() / "proc"), row.runs);
  }
  EXPECT_FALSE(shell::ScreenReaderRuns("/nonexistent/proc")) << "no process table, no screen reader";
}

}  // namespace

namespace {

// The user's (or a test run's) own word comes before the look at the process table.
TEST(ScreenReader, TheEnvironmentSaysItFirst) {
  for (const char* said : {"1", "0"}) {
    setenv("LUNIRA_SCREEN_READER", said, 1);
    EXPECT_EQ(shell::ScreenReaderListens(), std::string(said) == "1") << said;
  }
  unsetenv("LUNIRA_SCREEN_READER");
}

}  // namespace
