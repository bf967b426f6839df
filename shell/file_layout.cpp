#include "shell/file_layout.h"

#include <unistd.h>

#include "platform/cp1250.h"
#include "resources/host_texts.h"
#include "shell/settings.h"

namespace shell {

platform::FilePlaces ChooseFilePlaces(const std::filesystem::path& executable, bool executable_folder_writable,
                                      const UserFolders& user) {
  platform::FilePlaces places;
  if (executable_folder_writable) {
    places.settingsFile = SettingsPathFor(executable);
    return places;
  }
  places.settingsFile = user.config / "lunira" / "lunira.ini";
  places.ramFile = user.data / "lunira" / "ram.dat";
  places.installedData = (executable.parent_path() / ".." / "share" / "lunira").lexically_normal();
  return places;
}

bool FolderIsWritable(const std::filesystem::path& folder) {
  return ::access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) == 0;
}

std::string PrepareUserFolders(const platform::FilePlaces& places) {
  if (places.installedData.empty()) return {};
  for (const std::filesystem::path& file : {places.settingsFile, places.ramFile}) {
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) {
      return resources::HostText(resources::HostTextId::CannotCreateFolder,
                                 platform::Utf8ToCp1250(file.parent_path().string()), platform::Utf8ToCp1250(ec.message()));
    }
  }
  return {};
}

}  // namespace shell
