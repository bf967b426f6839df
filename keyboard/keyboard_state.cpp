#include "keyboard/keyboard_state.h"

namespace keyboard {

KeyboardState& Keys() {
  static KeyboardState state;
  return state;
}

void ResetKeyboardState() { Keys() = KeyboardState{}; }

}  // namespace keyboard
