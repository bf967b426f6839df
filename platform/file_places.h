#pragma once
// Where the program keeps its files. In the portable layout (the executable's folder can be written)
// everything is where it always was: the settings file beside the executable, the memory image and
// the data files in the working directory by their bare names. In the installed layout the settings
// file and the memory image live in the user's own folders, and a data file missing from the working
// directory is taken from the installed data folder.
#include <filesystem>
#include <string_view>

namespace platform {

struct FilePlaces {
  std::filesystem::path settingsFile = "lunira.ini";
  std::filesystem::path ramFile = "ram.dat";
  std::filesystem::path installedData;  // empty: the portable layout
};

// Start-up sets them once; until then (and in tests) the portable places in the working directory.
void SetFilePlaces(FilePlaces places);
const FilePlaces& Places();

// A data file by its bare name: the working directory's when it is there, else the installed data
// folder's when that one is there, else the bare name, so that what is missing is named as the user
// knows it.
std::filesystem::path DataFile(std::string_view name);

}  // namespace platform
