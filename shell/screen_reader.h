#pragma once
// Whether a screen reader listens beside the program. The accessibility bus is no help on Debian 12:
// org.a11y.Status.ScreenReaderEnabled stays false with Orca 43 running (Orca sets only IsEnabled),
// and IsEnabled stays true after Orca has quit (and other assistive programs set it too). What tells
// is the screen reader's own process: one of the user's processes named as a graphical screen reader.
#include <filesystem>
#include <functional>

namespace shell {

// `proc` is the process table's folder (/proc; a test's own).
bool ScreenReaderRuns(const std::filesystem::path& proc = "/proc");

// What the windows ask: a test's own answer when one is installed (null: none), else
// LUNIRA_SCREEN_READER (1 or 0) when set, else ScreenReaderRuns on /proc.
bool ScreenReaderListens();
void InstallScreenReaderProbe(std::function<bool()> probe);

}  // namespace shell
