#pragma once
// Which of the two layouts a start uses, and where its files are then (platform/file_places.h).
// Installed: the installation's data folder (<prefix>/<datadir>/lunira, found from the program's own
// folder) exists, or the program's folder cannot be written (as /usr/bin cannot); the settings file is
// <config>/lunira/lunira.ini, the memory image <data>/lunira/ram.dat, and the data files come from
// the installation's data folder when the working directory lacks them. Portable: otherwise (the build
// tree, a copied folder); everything stays beside the program.
#include <filesystem>
#include <string>

#include "platform/file_places.h"

namespace shell {

// The user's folders for configuration and data ($XDG_CONFIG_HOME and $XDG_DATA_HOME, or their
// defaults under the home folder).
struct UserFolders {
  std::filesystem::path config;
  std::filesystem::path data;
};

// Where the installation keeps its data files, from the program's path: the installed program's
// folder and the data folder are as the build installs them (also under another prefix).
std::filesystem::path InstalledDataFolder(const std::filesystem::path& executable);

platform::FilePlaces ChooseFilePlaces(const std::filesystem::path& executable, bool executable_folder_writable,
                                      bool installed_data_exists, const UserFolders& user);

// Whether this process may create files in `folder`.
bool FolderIsWritable(const std::filesystem::path& folder);

// Creates the folders of the settings file and the memory image when the layout is the installed
// one. Returns what went wrong in Windows-1250 (empty when nothing did), naming the folder.
std::string PrepareUserFolders(const platform::FilePlaces& places);

}  // namespace shell
