#include "shell/screen_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <system_error>
#include <utility>

namespace shell {

bool ScreenReaderRuns(const std::filesystem::path& proc) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(proc, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    // The user's own: another user's screen reader speaks on another desktop.
    struct stat owner {};
    if (::stat(entry.path().c_str(), &owner) != 0 || owner.st_uid != ::getuid()) continue;
    std::ifstream comm(entry.path() / "comm");
    std::string command;
    if (std::getline(comm, command) && command == "orca") return true;
  }
  return false;
}

namespace {
// UI thread only.
std::function<bool()>& Probe() {
  static std::function<bool()> probe;
  return probe;
}
}  // namespace

bool ScreenReaderListens() { return Probe() ? Probe()() : ScreenReaderRuns(); }

void InstallScreenReaderProbe(std::function<bool()> probe) { Probe() = std::move(probe); }

}  // namespace shell
