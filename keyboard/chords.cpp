#include "keyboard/chords.h"

#include "keyboard/keyboard_state.h"
#include "keyboard/tables.h"

namespace keyboard {

namespace {
// Dots 1 to 6 in order.
constexpr int kDotKeys[6] = {'F', 'D', 'S', 'J', 'K', 'L'};
}  // namespace

std::string ReadChord(const platform::KeyState& held) {
  std::string dots;
  for (int dot = 0; dot < 6; ++dot) {
    if (held.held(kDotKeys[dot])) dots.push_back(static_cast<char>('1' + dot));
  }
  if (dots.empty() && held.held(platform::vk::kSpace)) return std::string(1, ' ');
  return dots;
}

std::string LookupChord(std::string_view dots) {
  KeyboardState& keys = Keys();
  const KeyboardTables& t = Tables();
  if (dots == " ") {
    keys.ActivePrefix.clear();
    return " ";
  }
  for (int i = 1; i <= t.PrefixCount; ++i) {
    if (t.PrefixTable[i].dots == dots) {
      keys.ActivePrefix = t.PrefixTable[i].name;
      return {};
    }
  }
  for (int i = 1; i <= t.CharCount; ++i) {
    const brlchartype& entry = t.CharTable[i];
    if (entry.dots == dots && entry.group == keys.ActivePrefix) {
      if (keys.ActivePrefix == "#cap") keys.ActivePrefix.clear();
      return entry.text;
    }
  }
  return {};
}

}  // namespace keyboard
