#pragma once
// Process-wide keyboard state shared by the main window, the input dialog and the settings.
// UI thread only.
#include <array>
#include <string>
#include <string_view>

#include "platform/keys.h"

namespace keyboard {

// The characters that end a word when words are read aloud: carriage return, space and comma.
inline constexpr std::string_view WordSeparators = "\r ,";

// The keys of dots 1 to 6 unless the settings file chooses others: F D S J K L.
inline constexpr std::array<int, 6> kDefaultDotKeys = {'F', 'D', 'S', 'J', 'K', 'L'};

struct KeyboardState {
  bool BrailleKeyboard = false;  // Braille chord entry is on
  std::array<int, 6> DotKeys = kDefaultDotKeys;   // virtual keys of dots 1 to 6
  bool OneHand = false;                           // dots pressed one after another, not together
  int OneHandEndKey = platform::vk::kSpace;       // ends a chord typed one dot at a time
  bool BrailleDisplay = true;                     // show the window in front on a braille display
  std::string ActivePrefix;      // name of the Braille prefix in force, or empty
  std::string DotString;         // dot string of the chord held at the current character event
  std::string LastKeyChar;       // text of the main window's latest character event, after lookup
};

KeyboardState& Keys();
// Puts the state back to the start; for tests.
void ResetKeyboardState();

}  // namespace keyboard
