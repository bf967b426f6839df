// The two layouts: where a start keeps its settings and memory image, and where its data files come from.
#include <gtest/gtest.h>

#include "platform/cp1250.h"

#include "platform/file_places.h"
#include "shell/file_layout.h"
#include "tests/unit/test_support.h"

namespace {

using testing_support::WriteFile;

// These paths are only compared, so the folders need not exist.
const shell::UserFolders kUser{"/home/anna/.config", "/home/anna/.local/share"};

// The rows cover all four combinations of a writable folder and installed data. Only a writable
// folder without installed data counts as a copy; each other combination uses the user's folders.
TEST(FileLayout, AnInstallationUsesTheUsersFoldersAndACopyKeepsEverythingBesideItself) {
  struct Row {
    const char* name;
    const char* executable;
    bool writable;
    bool installed_data;
    bool installed;
  } rows[] = {
      {"a copied folder", "/opt/games/lunira/hokej.bin", true, false, false},
      {"an installation in a folder no user writes", "/usr/local/bin/lunira", false, true, true},
      {"an installation in the user's own folders", "/home/anna/.local/bin/lunira", true, true, true},
      {"a read-only copy without an installation", "/media/cd/lunira", false, false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const platform::FilePlaces places = shell::ChooseFilePlaces(row.executable, row.writable, row.installed_data, kUser);
    // The rows above take their expected data folder from the same function the code uses, so this
    // check against the build's install paths is what pins its result.
    if (row.installed) {
      EXPECT_EQ(places.settingsFile, "/home/anna/.config/lunira/lunira.ini");
      EXPECT_EQ(places.ramFile, "/home/anna/.local/share/lunira/ram.dat");
      EXPECT_EQ(places.installedData, shell::InstalledDataFolder(row.executable));
    } else {
      // The settings take the program's own name: hokej.bin gives /opt/games/lunira/hokej.ini.
      EXPECT_EQ(places.settingsFile, std::filesystem::path(row.executable).replace_extension(".ini"));
      // A relative name, so the memory image is looked for in the working directory and not beside
      // the executable.
      EXPECT_EQ(places.ramFile, "ram.dat");
      EXPECT_TRUE(places.installedData.empty());
    }
  }
  // The data folder is where this build installs it, seen from where it installs the program.
  EXPECT_EQ(shell::InstalledDataFolder(std::filesystem::path(LUNIRA_TEST_INSTALL_BINDIR) / "lunira"),
            std::filesystem::path(LUNIRA_TEST_INSTALL_DATADIR) / "lunira");
}

// Runs each test in a temporary folder that is also the working directory, so relative names and
// dir.path() lead to the same files.
class DataFiles : public ::testing::Test {
 protected:
  // The file places are state of the whole process. Left set, they would point later tests at a
  // folder that is gone.
  void TearDown() override { platform::SetFilePlaces({}); }
  testing_support::TempWorkDir dir;
};

TEST_F(DataFiles, TheWorkingDirectoryComesFirstThenTheInstallationThenTheBareName) {
  // One file lies in both places, one only in the installation, and slovak.eky in neither, which
  // gives the three outcomes checked below.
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

  // The installed sounds.dat still exists at this point, but with no data folder set the bare name
  // comes back.
  platform::SetFilePlaces({});
  EXPECT_EQ(platform::DataFile("sounds.dat"), "sounds.dat") << "the portable layout looks nowhere else";
}

TEST_F(DataFiles, TheUsersFoldersAreMadeOnTheFirstInstalledStartAndAFailureNamesTheFolder) {
  // Neither writable nor with installed data, which selects the user's folders as in the last row
  // of the layout table. An empty string from PrepareUserFolders means success.
  platform::FilePlaces places = shell::ChooseFilePlaces(dir.path() / "bin" / "lunira", false, false,
                                                        {dir.path() / "config", dir.path() / "data"});
  EXPECT_EQ(shell::PrepareUserFolders(places), "");
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "config" / "lunira"));
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "data" / "lunira"));

  // A regular file cannot hold a subfolder, so making blocked/lunira fails whatever rights the
  // test runs with.
  WriteFile("blocked", "a file where a folder should be");
  places = shell::ChooseFilePlaces(dir.path() / "bin" / "lunira", false, false, {dir.path() / "blocked", dir.path() / "data"});
  // The message comes in CP1250, so the expected Czech text is converted before the search. The
  // path is plain text appended to it.
  const std::string failure = shell::PrepareUserFolders(places);
  // In the language in force (Czech until the settings say otherwise).
  EXPECT_NE(failure.find(platform::Utf8ToCp1250("Nelze vytvořit složku ") + (dir.path() / "blocked" / "lunira").string()),
            std::string::npos)
      << failure;

  // The file is still in the way, and only the writable flag has changed. Success therefore shows
  // that the folder was not even tried.
  places = shell::ChooseFilePlaces(dir.path() / "bin" / "lunira", true, false, {dir.path() / "blocked", dir.path() / "data"});
  EXPECT_EQ(shell::PrepareUserFolders(places), "") << "the portable layout makes no folders";
}

}  // namespace
