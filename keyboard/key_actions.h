#pragma once
// What the key handlers of the main window and the input dialog can set off outside the keyboard
// module; the shell installs them at start-up. An action not installed does nothing.
#include <functional>

namespace keyboard {

struct KeyActions {
  // Opens the screen review window and returns when it has closed.
  std::function<void()> showScreenReview;
  // Saves the memory image, releases the sound output and ends the process at once.
  std::function<void()> endProgram;
};

KeyActions& Actions();

}  // namespace keyboard
