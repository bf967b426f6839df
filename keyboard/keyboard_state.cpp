/*
 * Keeps keyboard state and actions in function-local statics built on first use; the reset also
 * drops chord progress held elsewhere.
 */
#include "keyboard/keyboard_state.h"

#include "keyboard/key_actions.h"
#include "keyboard/main_keys.h"

namespace keyboard {

KeyboardState& Keys() {
  static KeyboardState state;
  return state;
}

void ResetKeyboardState() {
  Keys() = KeyboardState{};
  ForgetChordInProgress();
  Actions() = KeyActions{};
}

KeyActions& Actions() {
  static KeyActions actions;
  return actions;
}

}  // namespace keyboard
