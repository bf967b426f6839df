#pragma once
// Process-wide keyboard state shared by the main window, the input dialog and the settings.
// UI thread only.
#include <string>
#include <string_view>

namespace keyboard {

// The characters that end a word when words are read aloud: carriage return, space and comma.
inline constexpr std::string_view WordSeparators = "\r ,";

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
