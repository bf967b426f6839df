// Finding and loading the engines' module: which place is used, and what the box says when none fits.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "shell/engine_module.h"
#include "tests/unit/test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kFile = shell::kEngineModuleFile;
// Built beside this test (tests/unit/CMakeLists.txt).
constexpr const char* kThisBuild = LUNIRA_FIXTURE_THIS_BUILD;
constexpr const char* kOtherBuild = LUNIRA_FIXTURE_OTHER_BUILD;
constexpr const char* kNoTable = LUNIRA_FIXTURE_NO_TABLE;

struct LoadCase {
  const char* name;
  const char* first;   // what lies in the first place: "", "text", or a fixture module's path
  const char* second;  // the same for the second place
  bool loads;
  const char* failure;  // a part of the failure, when it does not load
};

class EngineModuleLoading : public ::testing::TestWithParam<LoadCase> {};

// Puts `what` at `place`: nothing, a text file, or a copy of a built fixture module.
void Place(const fs::path& place, const std::string& what) {
  if (what.empty()) return;
  fs::create_directories(place.parent_path());
  if (what == "text") {
    std::ofstream(place) << "not a module\n";
  } else {
    fs::copy_file(what, place);
  }
}

TEST_P(EngineModuleLoading, UsesTheFirstPlaceWithAFileAndSaysWhyWhenItDoesNotFit) {
  const LoadCase& c = GetParam();
  testing_support::TempWorkDir dir;
  const std::vector<fs::path> places{dir.path() / c.name / "bin" / kFile, dir.path() / c.name / "lib" / kFile};
  Place(places[0], c.first);
  Place(places[1], c.second);
  const shell::LoadedEngineModule loaded = shell::LoadEngineModuleFrom(places);
  EXPECT_EQ(loaded.module != nullptr, c.loads) << loaded.failure;
  if (c.loads) {
    EXPECT_EQ(loaded.module->abi, shell::kEngineModuleAbi);
    EXPECT_EQ(loaded.failure, "");
  } else {
    EXPECT_NE(loaded.failure.find(c.failure), std::string::npos) << loaded.failure;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Places, EngineModuleLoading,
    ::testing::Values(
        LoadCase{"beside", kThisBuild, "", true, ""},
        LoadCase{"installed", "", kThisBuild, true, ""},
        LoadCase{"nowhere", "", "", false, "Cannot find lunira-engines.so in "},
        // A broken file beside the program is reported, not passed over for an installed one.
        LoadCase{"broken_beside", "text", kThisBuild, false, "broken_beside/bin/lunira-engines.so: "},
        LoadCase{"no_table", kNoTable, "", false, "it has no lunira_engine_module"},
        LoadCase{"other_build", kOtherBuild, "", false, "it comes from another build of the program"}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

TEST(EngineModulePlaces, BesideTheProgramFirstThenTheInstallationsLibraryFolder) {
  const std::vector<fs::path> places = shell::EngineModulePlaces("/opt/x/bin");
  ASSERT_EQ(places.size(), 2u);
  EXPECT_EQ(places[0], fs::path("/opt/x/bin/lunira-engines.so"));
  EXPECT_EQ(places[1].filename(), "lunira-engines.so");
  EXPECT_EQ(places[1].parent_path().filename(), "lunira");
  EXPECT_EQ(places[1].string().rfind("/opt/x/", 0), 0u) << places[1] << " is not inside the installation";
}

}  // namespace
