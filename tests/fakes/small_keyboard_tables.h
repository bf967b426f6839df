#pragma once
// A small Braille table and echo table for the tests of the input line: a few letters, the capital
// sign (dots 4 6) and the number sign (dots 3 4 5 6), and an echo text for each character they type.
// Dots 1 = F, 2 = D, 3 = S, 4 = J, 5 = K, 6 = L.
#include <cstdint>
#include <utility>

#include "keyboard/tables.h"

namespace fakes {

inline void FillSmallKeyboardTables() {
  keyboard::KeyboardTables& t = keyboard::Tables();
  t.PrefixTable[1] = {"#cap", "46"};
  t.PrefixTable[2] = {"#num", "3456"};
  t.PrefixCount = 2;
  const keyboard::brlchartype chars[] = {
      {"", "a", "1"}, {"", "b", "12"}, {"", "ch", "14"}, {"#cap", "A", "1"}, {"#num", "1", "1"}, {"#num", "2", "12"},
  };
  t.CharCount = 0;
  for (const auto& c : chars) t.CharTable[++t.CharCount] = c;
  const std::pair<char, const char*> echoes[] = {
      {'a', "echo a"}, {'b', "echo b"}, {'c', "echo c"}, {'A', "echo big a"}, {'1', "echo one"},
      {'2', "echo two"}, {'3', "echo three"}, {'4', "echo four"}, {'5', "echo five"}, {' ', "echo space"},
      {',', "echo comma"}, {'x', "echo x"}, {'y', "echo y"}, {'7', "echo seven"}, {'/', "echo slash"},
      {'\t', "echo tab"}, {'\r', "echo enter"},
  };
  int slot = 0;
  for (const auto& [code, text] : echoes) t.EchoTable[slot++] = {static_cast<std::uint8_t>(code), text};
}

}  // namespace fakes
