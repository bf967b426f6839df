// One copy at a time on one settings file.
#include "shell/single_instance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSysInfo>
#include <QTest>

#include "tests/unit/test_support.h"

namespace {

TEST(SingleInstance, ALaterStartOnTheSameSettingsKnocksAndTheFirstCopyHearsIt) {
  testing_support::TempWorkDir dir;
  const std::filesystem::path settings = dir.path() / "lunira.ini";
  int knocks = 0;
  {
    shell::SingleInstance first(settings);
    ASSERT_FALSE(first.anotherCopyRuns());
    first.onKnock([&] { ++knocks; });

    shell::SingleInstance other_settings(dir.path() / "other.ini");
    EXPECT_FALSE(other_settings.anotherCopyRuns()) << "another settings file is another copy's business";

    shell::SingleInstance second(settings);
    ASSERT_TRUE(second.anotherCopyRuns());
    EXPECT_TRUE(second.knock());
    EXPECT_TRUE(QTest::qWaitFor([&] { return knocks == 1; })) << "the first copy never heard the knock";
  }
  shell::SingleInstance after(settings);
  EXPECT_FALSE(after.anotherCopyRuns()) << "the first copy's end leaves the settings free";
}

// What a copy that died leaves beside the settings does not stop the next start: an empty lock (a kill
// between making the file and writing into it) and a lock naming a process that is gone.
TEST(SingleInstance, ALockLeftByACopyThatDiedIsTakenOver) {
  const std::string dead_copy = "2147483646\nlunira\n" + QSysInfo::machineHostName().toStdString() + "\n";
  for (const std::string& left : {std::string(), dead_copy}) {
    SCOPED_TRACE("lock file left: \"" + left + "\"");
    testing_support::TempWorkDir dir;
    testing_support::WriteFile("lunira.ini.lock", left);
    {
      shell::SingleInstance copy(dir.path() / "lunira.ini");
      EXPECT_FALSE(copy.anotherCopyRuns());
      shell::SingleInstance later(dir.path() / "lunira.ini");
      EXPECT_TRUE(later.anotherCopyRuns()) << "the copy that took the lock over holds it";
    }
  }
}

TEST(SingleInstance, AFolderWhereNoLockCanBeMadeDoesNotStopTheStart) {
  testing_support::TempWorkDir dir;
  testing_support::WriteFile("folder", "a file where a folder should be");
  shell::SingleInstance copy(dir.path() / "folder" / "lunira.ini");
  EXPECT_FALSE(copy.anotherCopyRuns());
}

}  // namespace
