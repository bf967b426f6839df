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

}  // namespace keyboard
