/*
 * Keeps one process-wide FilePlaces, built with the portable defaults on first use, which
 * SetFilePlaces overwrites and DataFile consults at each lookup.
 */
#include "platform/file_places.h"

#include <utility>

namespace platform {

namespace {

FilePlaces& Current() {
  static FilePlaces places;
  return places;
}

}  // namespace

void SetFilePlaces(FilePlaces places) { Current() = std::move(places); }

const FilePlaces& Places() { return Current(); }

std::filesystem::path DataFile(std::string_view name) {
  const std::filesystem::path bare(name);
  // With an error code, exists() answers false instead of throwing when a path cannot be checked.
  std::error_code ec;
  if (Current().installedData.empty() || std::filesystem::exists(bare, ec)) return bare;
  std::filesystem::path installed = Current().installedData / bare;
  if (std::filesystem::exists(installed, ec)) return installed;
  return bare;
}

}  // namespace platform
