#pragma once
// Braille chords: the six keys F D S J K L are dots 1-6; a chord becomes a character through the
// Braille table, under the prefix in force.
#include <string>
#include <string_view>

#include "platform/keys.h"

namespace keyboard {

// The dot string of the keys held at the current character event: "1".."123456" in rising order,
// " " for Space alone (none of the six held), or empty.
std::string ReadChord(const platform::KeyState& held);
// The text the dot string stands for under ActivePrefix, updating ActivePrefix: a prefix chord selects
// its prefix and types nothing; "#cap" lasts for one character; the space chord ends any prefix.
std::string LookupChord(std::string_view dots);

}  // namespace keyboard
