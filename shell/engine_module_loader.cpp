#include "shell/engine_module.h"

#include <dlfcn.h>

#include <system_error>

namespace shell {

std::vector<std::filesystem::path> EngineModulePlaces(const std::filesystem::path& executable_folder) {
  return {executable_folder / kEngineModuleFile,
          (executable_folder / LUNIRA_MODULE_FOLDER_FROM_PROGRAM / kEngineModuleFile).lexically_normal()};
}

LoadedEngineModule LoadEngineModule(const std::filesystem::path& executable_folder) {
  LoadedEngineModule loaded;
  for (const std::filesystem::path& place : EngineModulePlaces(executable_folder)) {
    std::error_code ec;
    if (!std::filesystem::exists(place, ec)) continue;
    // Every symbol now, so that a module that does not fit this program fails here, with the reason.
    void* handle = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* reason = dlerror();
      loaded.failure = "Cannot load " + place.string() + ": " + (reason ? reason : "unknown error");
      return loaded;
    }
    using Entry = const EngineModule* (*)();
    auto entry = reinterpret_cast<Entry>(dlsym(handle, kEngineModuleEntry));
    if (!entry) {
      loaded.failure = "Cannot load " + place.string() + ": it has no " + kEngineModuleEntry;
      return loaded;
    }
    loaded.module = entry();
    return loaded;
  }
  const std::vector<std::filesystem::path> places = EngineModulePlaces(executable_folder);
  loaded.failure = std::string("Cannot find ") + kEngineModuleFile + " beside the program (" +
                   places.front().parent_path().string() + ") or in " + places.back().parent_path().string();
  return loaded;
}

}  // namespace shell
