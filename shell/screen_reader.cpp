#include "shell/screen_reader.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>

namespace shell {

bool ScreenReaderRuns(const std::filesystem::path& proc) {
  // readdir, not a directory iterator: processes come and go while the table is read, and an
  // iterator ends at the first entry that went away.
  DIR* table = ::opendir(proc.c_str());
  if (!table) return false;
  bool found = false;
  while (const dirent* entry = ::readdir(table)) {
    const std::string name = entry->d_name;
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::filesystem::path process = proc / name;
    // The user's own: another user's screen reader speaks on another desktop.
    struct stat owner {};
    if (::stat(process.c_str(), &owner) != 0 || owner.st_uid != ::getuid()) continue;
    std::ifstream comm(process / "comm");
    std::string command;
    if (std::getline(comm, command) && command == "orca") {
      found = true;
      break;
    }
  }
  ::closedir(table);
  return found;
}

namespace {
// UI thread only.
std::function<bool()>& Probe() {
  static std::function<bool()> probe;
  return probe;
}
}  // namespace

bool ScreenReaderListens() {
  if (Probe()) return Probe()();
  // A screen reader by another name, or a session that must not be taken for one's (a test run
  // beside the developer's own Orca): LUNIRA_SCREEN_READER=1 or 0 says it.
  if (const char* said = std::getenv("LUNIRA_SCREEN_READER"); said && (*said == '0' || *said == '1')) return *said == '1';
  return ScreenReaderRuns();
}

void InstallScreenReaderProbe(std::function<bool()> probe) { Probe() = std::move(probe); }

}  // namespace shell
