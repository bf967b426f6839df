/*
 * Decides where a start keeps its settings, memory image and data, and makes the folders this
 * needs. ChooseFilePlaces picks the layout from its arguments alone, one of which FolderIsWritable
 * can supply; PrepareUserFolders then acts on the places chosen.
 */
#include "shell/file_layout.h"

#include <unistd.h>

#include "platform/cp1250.h"
#include "resources/host_texts.h"
#include "shell/settings.h"

namespace shell {

std::filesystem::path InstalledDataFolder(const std::filesystem::path& executable) {
  return (executable.parent_path() / LUNIRA_DATA_FOLDER_FROM_PROGRAM).lexically_normal();
}

platform::FilePlaces ChooseFilePlaces(const std::filesystem::path& executable, bool executable_folder_writable,
                                      bool installed_data_exists, const UserFolders& user) {
  platform::FilePlaces places;
  // An installation in a folder its user can write (~/.local) is still an installation: started from
  // its desktop entry, its settings must not land in its bin/ folder.
  if (executable_folder_writable && !installed_data_exists) {
    // Only the settings path is set here; PrepareUserFolders takes an empty installedData as the
    // sign of this layout and creates nothing.
    places.settingsFile = SettingsPathFor(executable);
    return places;
  }
  places.settingsFile = user.config / "lunira" / "lunira.ini";
  places.ramFile = user.data / "lunira" / "ram.dat";
  places.installedData = InstalledDataFolder(executable);
  return places;
}

bool FolderIsWritable(const std::filesystem::path& folder) {
  // A bare file name has an empty parent path, which means the working directory. Creating a file
  // takes both write and search permission on the folder.
  return ::access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) == 0;
}

std::string PrepareUserFolders(const platform::FilePlaces& places) {
  if (places.installedData.empty()) return {};
  for (const std::filesystem::path& file : {places.settingsFile, places.ramFile}) {
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    // A folder that already exists leaves ec clear, so later starts pass; the first failure ends
    // the loop.
    if (ec) {
      return resources::HostText(resources::HostTextId::CannotCreateFolder,
                                 platform::Utf8ToCp1250(file.parent_path().string()), platform::Utf8ToCp1250(ec.message()));
    }
  }
  return {};
}

}  // namespace shell
