#pragma once
// Process-wide keyboard state shared by the main window, the input dialog and the settings.
// UI thread only.
#include <string>

namespace keyboard {

struct KeyboardState {
  bool BrailleKeyboard = false;  // Braille chord entry is on
  std::string ActivePrefix;      // name of the Braille prefix in force, or empty
  std::string DotString;         // dot string of the chord held at the current character event
  std::string LastKeyChar;       // text of the main window's latest character event, after lookup
};

KeyboardState& Keys();
// Puts the state back to the start; for tests.
void ResetKeyboardState();

}  // namespace keyboard
