#pragma once
// Braille chords: six keys (F D S J K L unless the settings choose others) are dots 1-6; a chord
// becomes a character through the Braille table, under the prefix in force. With one-hand entry the
// dots are pressed one after another, each toggling its dot, and the end key (Space unless chosen)
// makes them a chord.
#include <array>
#include <string>
#include <string_view>

#include "platform/keys.h"

namespace keyboard {

// The dot string of the keys held at the current character event: "1".."123456" in rising order,
// " " for Space alone (none of the six held), or empty. With one-hand entry: the chord the current
// keystroke ended, else " " for Space, else empty.
std::string ReadChord(const platform::KeyState& held);
bool AnyDotKeyHeld(const platform::KeyState& held);

// One-hand entry, at a key-down with the Braille keyboard on: a dot key toggles its dot with a click
// and types nothing (true); the end key, with dots set, ends the chord for ReadChord. A held key's
// repeated presses toggle nothing until its release, and type nothing (true).
bool OneHandKeyDown(int virtual_key);
// At a key release: true for a dot key, whose release types nothing with one-hand entry.
bool OneHandKeyUp(int virtual_key);
// Forgets the dots set so far.
void ForgetOneHandChord();

// The virtual key a character of the settings file names: a letter (either case), a digit or one of
// ; = , - . / ` [ \ ] ' as on a US keyboard; 0 for any other.
int VirtualKeyNamed(char c);
// What a `dotkeys` value of the settings file chooses: six different keys, none of them one the hockey
// game reads by itself (a , ' and Space; k is one of the game's keys too, but dot 5 has always been
// on it).
struct DotKeysChoice {
  enum class Fault { None, NotSixKeys, GameKey };
  std::array<int, 6> keys = {};
  Fault fault = Fault::None;
  char gameKey = 0;  // the character of the value that names a game key
};
DotKeysChoice ChooseDotKeys(std::string_view value);
// The key a `onehandend` value names ("space" or one character), 0 for none; never a dot key.
int ChooseOneHandEndKey(std::string_view value, const std::array<int, 6>& dot_keys);
// The text the dot string stands for under ActivePrefix, updating ActivePrefix: a prefix chord selects
// its prefix and types nothing; "#cap" lasts for one character; the space chord ends any prefix.
std::string LookupChord(std::string_view dots);

}  // namespace keyboard
