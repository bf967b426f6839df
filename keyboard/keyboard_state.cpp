#include "keyboard/keyboard_state.h"

#include "keyboard/key_actions.h"

namespace keyboard {

KeyboardState& Keys() {
  static KeyboardState state;
  return state;
}

void ResetKeyboardState() {
  Keys() = KeyboardState{};
  Actions() = KeyActions{};
}

KeyActions& Actions() {
  static KeyActions actions;
  return actions;
}

}  // namespace keyboard
