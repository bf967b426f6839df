/*
 * Finds the engine module on disk, loads it and hands out its table only once the ABI number fits.
 * EngineModulePlaces gives the candidates in order, LoadEngineModuleFrom settles on the first that
 * exists, and the result carries either the table or a failure text.
 */
#include "shell/engine_module.h"

#include <dlfcn.h>

#include <system_error>

#include "platform/cp1250.h"

namespace shell {

std::vector<std::filesystem::path> EngineModulePlaces(const std::filesystem::path& executable_folder) {
  return {executable_folder / kEngineModuleFile,
          (executable_folder / LUNIRA_MODULE_FOLDER_FROM_PROGRAM / kEngineModuleFile).lexically_normal()};
}

LoadedEngineModule LoadEngineModuleFrom(const std::vector<std::filesystem::path>& places) {
  LoadedEngineModule loaded;
  const auto fail = [&loaded](const std::string& utf8_reason) {
    loaded.failure = platform::Utf8ToCp1250(utf8_reason);
    return loaded;
  };
  for (const std::filesystem::path& place : places) {
    std::error_code ec;
    // With ec passed, a path that cannot be examined counts as absent and does not throw.
    if (!std::filesystem::exists(place, ec)) continue;
    const std::string cannot_load = "Cannot load " + place.string() + ": ";
    // Every symbol now, so that a module that does not fit this program fails here, with the reason.
    void* handle = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* reason = dlerror();
      return fail(cannot_load + (reason ? reason : "unknown error"));
    }
    using Entry = const EngineModule* (*)();
    auto entry = reinterpret_cast<Entry>(dlsym(handle, kEngineModuleEntry));
    if (!entry) return fail(cannot_load + "it has no " + kEngineModuleEntry);
    const EngineModule* module = entry();
    // The number is compared before another field is read: in a table of a different form, only
    // this first field can be relied on.
    if (!module || module->abi != kEngineModuleAbi) return fail(cannot_load + "it comes from another build of the program");
    loaded.module = module;
    return loaded;
  }
  // Joins the folders tried for the message: /a/bin and /a/lib give " in /a/bin or in /a/lib".
  std::string folders;
  for (const std::filesystem::path& place : places) folders += (folders.empty() ? " in " : " or in ") + place.parent_path().string();
  return fail(std::string("Cannot find ") + kEngineModuleFile + folders);
}

}  // namespace shell
