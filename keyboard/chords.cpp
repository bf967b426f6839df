/*
 * Turns keys into Braille dot strings and dot strings into text. With six-key entry ReadChord
 * derives the dots from the keys held at that moment; with one-hand entry OneHandKeyDown gathers
 * them over several keystrokes in one shared progress record, so it must run before ReadChord for
 * the same key. LookupChord then matches the dot string against the tables and reads and changes
 * the shared ActivePrefix. The functions for settings values only return their choice and store
 * nothing.
 */
#include "keyboard/chords.h"

#include <algorithm>
#include <cctype>

#include "keyboard/keyboard_state.h"
#include "keyboard/tables.h"
#include "runtime/tones.h"

namespace keyboard {

namespace {

namespace vk = platform::vk;

// The click that confirms each dot of a one-hand chord: the short tick of the input line's edges.
constexpr int kDotClick = 2;

// Dots of a one-hand chord set so far; the chord the current keystroke ended; the dot keys pressed
// and not yet released, whose repeated presses toggle nothing.
struct OneHandProgress {
  std::array<bool, 6> dots = {};
  std::string ended;
  std::array<bool, 6> down = {};
  bool endDown = false;
};

OneHandProgress& OneHand() {
  static OneHandProgress progress;
  return progress;
}

// Gives the index 0 to 5, one less than the dot's number, or -1 for a key that is no dot.
int DotOf(int virtual_key) {
  const auto& keys = Keys().DotKeys;
  const auto at = std::find(keys.begin(), keys.end(), virtual_key);
  return at == keys.end() ? -1 : static_cast<int>(at - keys.begin());
}

}  // namespace

bool AnyDotKeyHeld(const platform::KeyState& held) {
  const auto& keys = Keys().DotKeys;
  return std::any_of(keys.begin(), keys.end(), [&held](int key) { return held.held(key); });
}

std::string ReadChord(const platform::KeyState& held) {
  const KeyboardState& keys = Keys();
  if (keys.OneHand) {
    // The ended chord goes first because the end key may be Space, which is still held now and
    // would otherwise read as a blank.
    if (!OneHand().ended.empty()) return OneHand().ended;
    return held.held(vk::kSpace) ? std::string(1, ' ') : std::string();
  }
  std::string dots;
  // Rising order matters, since LookupChord compares whole strings: the keys of dots 4 and 1 held
  // together give "14", whichever went down first.
  for (int dot = 0; dot < 6; ++dot) {
    if (held.held(keys.DotKeys[static_cast<std::size_t>(dot)])) dots.push_back(static_cast<char>('1' + dot));
  }
  if (dots.empty() && held.held(vk::kSpace)) return std::string(1, ' ');
  return dots;
}

bool OneHandKeyDown(int virtual_key) {
  const KeyboardState& keys = Keys();
  OneHandProgress& progress = OneHand();
  if (!keys.BrailleKeyboard || !keys.OneHand) {
    progress.ended.clear();
    return false;
  }
  // The end key held down repeats: the chord it ended stays, and nothing more is typed.
  if (virtual_key == keys.OneHandEndKey && progress.endDown) return true;
  // From here on it is a new keystroke, which must not read the chord of the one before.
  progress.ended.clear();
  const int dot = DotOf(virtual_key);
  if (dot >= 0) {
    const auto index = static_cast<std::size_t>(dot);
    if (!progress.down[index]) {
      progress.down[index] = true;
      // A second press takes a dot back: dots 1, 2 and 1 again leave only dot 2, so the end key
      // gives "2".
      progress.dots[index] = !progress.dots[index];
      runtime::PlayClick(kDotClick);
    }
    return true;
  }
  // Returns false even when a chord ends, so that the character event follows and fetches it
  // through ReadChord. With no dot set the ended chord stays empty, and Space as the end key then
  // types a blank.
  if (virtual_key == keys.OneHandEndKey) {
    progress.endDown = true;
    for (int d = 0; d < 6; ++d) {
      if (progress.dots[static_cast<std::size_t>(d)]) progress.ended.push_back(static_cast<char>('1' + d));
    }
    progress.dots = {};
  }
  return false;
}

// The held marks are cleared before the mode is looked at, so a key released after one-hand entry
// was switched off does not stay marked as down.
bool OneHandKeyUp(int virtual_key) {
  if (virtual_key == Keys().OneHandEndKey) OneHand().endDown = false;
  const int dot = DotOf(virtual_key);
  if (dot < 0) return false;
  OneHand().down[static_cast<std::size_t>(dot)] = false;
  return Keys().BrailleKeyboard && Keys().OneHand;
}

void ForgetOneHandChord() { OneHand() = OneHandProgress{}; }

int VirtualKeyNamed(char c) {
  const auto u = static_cast<unsigned char>(c);
  // The limit of 128 keeps out accented letters that the locale may count as alphabetic.
  if (std::isalpha(u) && u < 128) return std::toupper(u);
  if (std::isdigit(u)) return u;
  switch (c) {
    case ' ': return vk::kSpace;
    case ';': return 186;
    case '=': return 187;
    case ',': return 188;
    case '-': return 189;
    case '.': return 190;
    case '/': return vk::kOemSlash;
    case '`': return 192;
    case '[': return 219;
    case '\\': return 220;
    case ']': return 221;
    case '\'': return 222;
    default: return 0;
  }
}

namespace {

// The keys the hockey game reads by themselves, which dots must leave free.
bool IsGameKey(int virtual_key) {
  return virtual_key == 'A' || virtual_key == VirtualKeyNamed(',') || virtual_key == VirtualKeyNamed('\'') ||
         virtual_key == vk::kSpace;
}

}  // namespace

// The keys are usable only when the fault is None; a NotSixKeys result may hold just the first
// few.
DotKeysChoice ChooseDotKeys(std::string_view value) {
  DotKeysChoice choice;
  if (value.size() != 6) {
    choice.fault = DotKeysChoice::Fault::NotSixKeys;
    return choice;
  }
  for (std::size_t i = 0; i < 6; ++i) {
    const int key = VirtualKeyNamed(value[i]);
    // Searches only the places already filled. Letter case makes no difference, so "fdsjkF" fails
    // at its last character.
    if (key == 0 || std::find(choice.keys.begin(), choice.keys.begin() + static_cast<long>(i), key) !=
                        choice.keys.begin() + static_cast<long>(i)) {
      choice.fault = DotKeysChoice::Fault::NotSixKeys;
      return choice;
    }
    choice.keys[i] = key;
  }
  for (std::size_t i = 0; i < 6; ++i) {
    if (IsGameKey(choice.keys[i])) {
      choice.fault = DotKeysChoice::Fault::GameKey;
      choice.gameKey = value[i];
      return choice;
    }
  }
  return choice;
}

int ChooseOneHandEndKey(std::string_view value, const std::array<int, 6>& dot_keys) {
  std::string lower(value);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  const int key = lower == "space" ? vk::kSpace : lower.size() == 1 ? VirtualKeyNamed(lower[0]) : 0;
  // A clash with a dot key gives 0, as OneHandKeyDown tests for dots first and would never reach
  // the end key.
  if (std::find(dot_keys.begin(), dot_keys.end(), key) != dot_keys.end()) return 0;
  return key;
}

// Each call can change ActivePrefix, so the key press and release handlers restore the saved
// prefix before calling; otherwise the lookup at the press would already use up "#cap". An unknown
// chord returns empty text and leaves the prefix in force.
std::string LookupChord(std::string_view dots) {
  KeyboardState& keys = Keys();
  const KeyboardTables& t = Tables();
  if (dots == " ") {
    keys.ActivePrefix.clear();
    return " ";
  }
  // Both tables count from 1. Prefixes are tried first, so a dot string that names one never
  // yields a character.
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
