// The two layouts: where a start keeps its settings and memory image, and where its data files come from.
#include <gtest/gtest.h>

#include "platform/cp1250.h"

#include "platform/file_places.h"
#include "shell/file_layout.h"
#include "tests/unit/test_support.h"

namespace {

using testing_support::WriteFile;

const shell::UserFolders kUser{"/home/anna/.config", "/home/anna/.local/share"};

TEST(FileLayout, AWritableFolderKeepsEverythingBesideTheProgramAndAnInstalledOneUsesTheUsersFolders) {
  const platform::FilePlaces portable = shell::ChooseFilePlaces("/opt/games/lunira/hokej.bin", true, kUser);
  EXPECT_EQ(portable.settingsFile, "/opt/games/lunira/hokej.ini");
  EXPECT_EQ(portable.ramFile, "ram.dat");
  EXPECT_TRUE(portable.installedData.empty());

  const platform::FilePlaces installed = shell::ChooseFilePlaces("/usr/local/bin/lunira", false, kUser);
  EXPECT_EQ(installed.settingsFile, "/home/anna/.config/lunira/lunira.ini");
  EXPECT_EQ(installed.ramFile, "/home/anna/.local/share/lunira/ram.dat");
  EXPECT_EQ(installed.installedData, "/usr/local/share/lunira");
}

class DataFiles : public ::testing::Test {
 protected:
  void TearDown() override { platform::SetFilePlaces({}); }
  testing_support::TempWorkDir dir;
};

TEST_F(DataFiles, TheWorkingDirectoryComesFirstThenTheInstallationThenTheBareName) {
  std::filesystem::create_directories("share/lunira");
  WriteFile("share/lunira/sounds.dat", "installed");
  WriteFile("share/lunira/czech.ebt", "installed");
  WriteFile("czech.ebt", "own");
  platform::FilePlaces places;
  places.installedData = dir.path() / "share" / "lunira";
  platform::SetFilePlaces(places);
  EXPECT_EQ(platform::DataFile("czech.ebt"), "czech.ebt") << "the working directory's own copy wins";
  EXPECT_EQ(platform::DataFile("sounds.dat"), dir.path() / "share" / "lunira" / "sounds.dat");
  EXPECT_EQ(platform::DataFile("slovak.eky"), "slovak.eky") << "missing everywhere: named as the user knows it";

  platform::SetFilePlaces({});
  EXPECT_EQ(platform::DataFile("sounds.dat"), "sounds.dat") << "the portable layout looks nowhere else";
}

TEST_F(DataFiles, TheUsersFoldersAreMadeOnTheFirstInstalledStartAndAFailureNamesTheFolder) {
  platform::FilePlaces places = shell::ChooseFilePlaces(dir.path() / "bin" / "lunira", false,
                                                        {dir.path() / "config", dir.path() / "data"});
  EXPECT_EQ(shell::PrepareUserFolders(places), "");
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "config" / "lunira"));
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "data" / "lunira"));

  WriteFile("blocked", "a file where a folder should be");
  places = shell::ChooseFilePlaces(dir.path() / "bin" / "lunira", false, {dir.path() / "blocked", dir.path() / "data"});
  const std::string failure = shell::PrepareUserFolders(places);
  // In the language in force (Czech until the settings say otherwise).
  EXPECT_NE(failure.find(platform::Utf8ToCp1250("Nelze vytvořit složku ") + (dir.path() / "blocked" / "lunira").string()),
            std::string::npos)
      << failure;

  places = shell::ChooseFilePlaces(dir.path() / "bin" / "lunira", true, {dir.path() / "blocked", dir.path() / "data"});
  EXPECT_EQ(shell::PrepareUserFolders(places), "") << "the portable layout makes no folders";
}

}  // namespace
