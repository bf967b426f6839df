#pragma once
// A run holds still while a menu of the main window is open over it: the menus have their own voice,
// and a game that went on behind one would lose shots the player never heard. Every operation of the
// run (a line printed and spoken, a tone, a beep or click, a key poll, the input dialog) waits at its
// start until the pause ends; a line whose speech a menu cut is said again from its start.
// UI thread only.
#include <string_view>

namespace runtime {

// The shell says when a menu opens over a run and when the last one has closed.
void SetRunPaused(bool paused);
bool RunPaused();
// Lets events run until the pause ends; nothing when there is none. The run's last line, when a key
// or a window cut it before its end, is then said again from its start.
void WaitWhileRunPaused();
// Speaks a line of the run and waits for its end, after any pause; when a pause begins while it is
// said and cuts it, it is said again from its start once the pause ends.
void SpeakForRun(std::string_view text);
// A new run has no line to say again.
void ForgetRunLine();

}  // namespace runtime
