#pragma once
// The main window's three key handlers: control and arrow keys become KeyBuffer codes at key-down,
// typed characters (or the character of a Braille chord) at key release. Every key-down stops speech
// and ends a sounding tone.
#include <cstdint>

#include "platform/keys.h"

namespace keyboard {

void FormKeyDown(int virtual_key, platform::Modifiers modifiers, const platform::KeyState& held);
// `character` is the Windows-1250 byte the keystroke typed.
void FormKeyPress(char character, const platform::KeyState& held);
void FormKeyUp(int virtual_key, const platform::KeyState& held);

// Forgets the chord being typed (the chord in progress and the dot string), when the releases of its
// keys may never reach our windows: the application lost the keyboard or a modal window opened. The
// next chord then starts from the prefix in force, as after a release. The held-key table forgets
// the keys itself (platform::HeldKeys); the composition root hands it this function to call.
void ForgetChordInProgress();

}  // namespace keyboard
