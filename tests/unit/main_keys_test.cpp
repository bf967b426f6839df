#include "keyboard/main_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <set>

#include "keyboard/chords.h"
#include "keyboard/input_keys.h"
#include "keyboard/key_actions.h"
#include "keyboard/keyboard_state.h"
#include "keyboard/tables.h"
#include "platform/cp1250.h"
#include "runtime/machine.h"
#include "test_support.h"

namespace {

using keyboard::Keys;
using runtime::Machine;
namespace vk = platform::vk;

struct FakeKeys final : platform::KeyState {
  bool held(int key) const override { return down.count(key) > 0; }
  std::set<int> down;
};

class MainKeys : public ::testing::Test {
 protected:
  void TearDown() override {
    keyboard::ResetKeyboardState();
    keyboard::ResetKeyboardTables();
    runtime::ResetMachineState();
  }
  // A keystroke as the window delivers it: key-down (with the key now held), its character, key-up.
  void Press(int key, char character = 0, platform::Modifiers modifiers = {}) {
    held.down.insert(key);
    keyboard::FormKeyDown(key, modifiers, held);
    if (character) keyboard::FormKeyPress(character, held);
  }
  void Release(int key) {
    held.down.erase(key);
    keyboard::FormKeyUp(key, held);
  }
  void Stroke(int key, char character = 0, platform::Modifiers modifiers = {}) {
    Press(key, character, modifiers);
    Release(key);
  }
  // A chord typed one key after the other, then released in the same order.
  void Chord(const std::string& keys_in_order) {
    for (char k : keys_in_order) Press(k, static_cast<char>(k - 'A' + 'a'));
    for (char k : keys_in_order) Release(k);
  }

  FakeKeys held;
};

TEST_F(MainKeys, ControlKeysStoreTheirCodesAtKeyDown) {
  struct Row {
    const char* name;
    int key;
    platform::Modifiers modifiers;
    std::string code;
  } rows[] = {
      {"Backspace", vk::kBack, {}, "\x08"},       {"Shift+Backspace", vk::kBack, {true}, "\x19"},
      {"F6", vk::kF6, {}, "\x08"},                 {"Shift+F6", vk::kF6, {true}, "\x19"},
      {"Enter", vk::kReturn, {}, "\x0D"},          {"F8", vk::kF8, {}, "\x0D"},
      {"Esc", vk::kEscape, {}, "\x1B"},            {"F7", vk::kF7, {}, "\x07"},
      {"Shift empties", vk::kShift, {}, ""},       {"Ctrl empties", vk::kControl, {}, ""},
      {"Alt empties", vk::kMenu, {}, ""},          {"F4 without Alt does nothing", vk::kF4, {}, "pending"},
      {"a letter stores nothing at key-down", 'A', {}, "pending"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Machine().KeyBuffer = "pending";
    Press(row.key, 0, row.modifiers);
    EXPECT_EQ(Machine().KeyBuffer, row.code);
    held.down.clear();
  }
}

TEST_F(MainKeys, ArrowCodesCoverEveryCombinationWithShiftAndSpace) {
  const int arrows[4] = {vk::kUp, vk::kDown, vk::kLeft, vk::kRight};
  for (int mask = 1; mask < 16; ++mask) {
    for (int extra = 0; extra < 4; ++extra) {
      const bool shift = extra & 1, space = extra & 2;
      SCOPED_TRACE(::testing::Message() << "arrows " << mask << " shift " << shift << " space " << space);
      held.down.clear();
      if (space) held.down.insert(vk::kSpace);
      int pressed = 0;
      for (int bit = 0; bit < 4; ++bit) {
        if (mask & (1 << bit)) held.down.insert(pressed = arrows[bit]);
      }
      keyboard::FormKeyDown(pressed, {shift, false, false}, held);
      const int expected = 0x80 + mask + (shift ? 0x10 : 0) + (space ? 0x20 : 0);
      ASSERT_EQ(Machine().KeyBuffer.size(), 1u);
      EXPECT_EQ(static_cast<unsigned char>(Machine().KeyBuffer[0]), expected);
    }
  }
}

TEST_F(MainKeys, UpOrDownAloneOpensTheReviewOnceTheProgramHasRun) {
  int opened = 0;
  keyboard::Actions().showScreenReview = [&] {
    ++opened;
    Machine().KeyBuffer.clear();  // the review takes the key
  };
  Press(vk::kUp);
  EXPECT_EQ(opened, 0) << "before the first run";
  EXPECT_EQ(Machine().KeyBuffer, "\x81");
  // The release copies the last typed character over it, as for every key of code 32 and above.
  Keys().LastKeyChar = "z";
  Release(vk::kUp);
  EXPECT_EQ(Machine().KeyBuffer, "z");
  Machine().ProgramStarted = true;
  Press(vk::kDown);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(Machine().KeyBuffer, "");
  Release(vk::kDown);
  Stroke(vk::kUp, 0, {true});  // Shift
  held.down.insert(vk::kSpace);
  Stroke(vk::kUp);  // Space held
  held.down.insert(vk::kLeft);
  Stroke(vk::kUp);  // with another arrow
  EXPECT_EQ(opened, 1);
}

TEST_F(MainKeys, AltF4EndsTheProgram) {
  int ended = 0;
  keyboard::Actions().endProgram = [&] { ++ended; };
  Stroke(vk::kF4);
  EXPECT_EQ(ended, 0);
  Stroke(vk::kF4, 0, {false, false, true});
  EXPECT_EQ(ended, 1);
}

TEST_F(MainKeys, EveryKeyDownEndsASoundingTone) {
  Machine().ToneActive = true;
  Stroke('X', 'x');
  EXPECT_FALSE(Machine().ToneActive);
}

TEST_F(MainKeys, TypedCharactersReachTheBufferAtRelease) {
  Machine().KeyBuffer = "old";
  Press('A', 'a');
  EXPECT_EQ(Machine().KeyBuffer, "old");
  Release('A');
  EXPECT_EQ(Machine().KeyBuffer, "a");
  Stroke(vk::kSpace, ' ');
  EXPECT_EQ(Machine().KeyBuffer, " ");
  Machine().KeyBuffer.clear();
  Stroke(vk::kReturn, '\r');  // a key below 32 leaves the buffer to its key-down code
  EXPECT_EQ(Machine().KeyBuffer, "\x0D");
}

class BrailleKeys : public MainKeys {
 protected:
  void SetUp() override {
    Keys().BrailleKeyboard = true;
    auto& t = keyboard::Tables();
    t.PrefixTable[1] = {"#cap", "6"};
    t.PrefixTable[2] = {"#num", "3456"};
    t.PrefixCount = 2;
    const keyboard::brlchartype chars[] = {{"", "a", "1"},  {"", "b", "12"},   {"", "d", "145"}, {"#cap", "A", "1"},
                                           {"#cap", "D", "145"}, {"#num", "1", "1"}, {"#num", "2", "12"}, {"", "\xE1", "16"}};
    for (const auto& c : chars) t.CharTable[++t.CharCount] = c;
  }
};

TEST_F(BrailleKeys, AChordTypedKeyAfterKeyGivesItsFullCharacter) {
  Press('F', 'f');
  Press('D', 'd');
  Release('F');
  EXPECT_EQ(Machine().KeyBuffer, "b");
  Release('D');
  EXPECT_EQ(Machine().KeyBuffer, "b");
}

TEST_F(BrailleKeys, TheCapitalSignActsOnTheNextCharacterOnly) {
  Chord("L");
  EXPECT_EQ(Machine().KeyBuffer, "");
  EXPECT_EQ(Keys().ActivePrefix, "#cap");
  Chord("F");
  EXPECT_EQ(Machine().KeyBuffer, "A");
  Chord("F");
  EXPECT_EQ(Machine().KeyBuffer, "a");
}

// Each partial chord is looked up from the prefix in force when the chord began: a capital typed in
// any key order is the capital, and á (16) typed with L first is still the small á.
TEST_F(BrailleKeys, PartialChordsDoNotUseUpThePrefix) {
  for (const std::string order : {"FJK", "FKJ", "JFK", "JKF", "KFJ", "KJF"}) {
    SCOPED_TRACE(order);
    Chord("L");
    Chord(order);
    EXPECT_EQ(Machine().KeyBuffer, "D");
    EXPECT_EQ(Keys().ActivePrefix, "");
  }
  Chord("LF");
  EXPECT_EQ(Machine().KeyBuffer, "\xE1");
  EXPECT_EQ(Keys().ActivePrefix, "");
}

TEST_F(BrailleKeys, OtherPrefixesLastUntilSpaceOrAnOrdinaryKey) {
  Chord("SJKL");
  Chord("F");
  EXPECT_EQ(Machine().KeyBuffer, "1");
  Chord("FD");
  EXPECT_EQ(Machine().KeyBuffer, "2");
  Chord("S");  // no entry under #num: nothing typed, the prefix stays
  EXPECT_EQ(Machine().KeyBuffer, "");
  EXPECT_EQ(Keys().ActivePrefix, "#num");
  Stroke(vk::kSpace, ' ');
  EXPECT_EQ(Machine().KeyBuffer, " ");
  EXPECT_EQ(Keys().ActivePrefix, "");
  Chord("SJKL");
  Stroke('5', '5');
  EXPECT_EQ(Machine().KeyBuffer, "5");
  EXPECT_EQ(Keys().ActivePrefix, "");
}

TEST_F(BrailleKeys, WithoutATableChordsTypeNothing) {
  keyboard::ResetKeyboardTables();
  Chord("FD");
  EXPECT_EQ(Machine().KeyBuffer, "");
}

// Keys let go while another application or a modal window has the keyboard never reach FormKeyUp;
// the held-key table forgets them and ForgetChordInProgress forgets the chord they were typing. The
// prefix that chord selected stays in force, and the next chord starts from it.
TEST_F(BrailleKeys, AChordReleasedOutsideTheWindowIsForgotten) {
  struct Row {
    const char* name;
    std::string before;  // a whole chord typed first
    std::string held;    // the keys pressed here and let go elsewhere
    std::string prefix;  // in force after the forgotten chord
    std::string next;    // the chord typed here afterwards
    std::string typed;
  } rows[] = {
      {"the capital sign", "", "L", "#cap", "F", "A"},
      {"the number sign", "", "SJKL", "#num", "FD", "2"},
      {"a capital's chord uses the capital sign up", "L", "F", "", "F", "a"},
      {"a number sign before a digit stays", "SJKL", "F", "#num", "FD", "2"},
      {"a plain character", "", "FD", "", "F", "a"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    keyboard::ResetKeyboardState();
    Keys().BrailleKeyboard = true;
    if (!row.before.empty()) Chord(row.before);
    for (char k : row.held) Press(k, static_cast<char>(k - 'A' + 'a'));
    held.down.clear();
    keyboard::ForgetChordInProgress();
    EXPECT_EQ(Keys().ActivePrefix, row.prefix);
    Chord(row.next);
    EXPECT_EQ(Machine().KeyBuffer, row.typed);
  }
}

// The input line keeps the dot string of the chord held until a key release inserts its text: after
// the chord was forgotten, the next release (here of Shift) inserts nothing.
TEST_F(BrailleKeys, AForgottenChordIsNotInsertedInTheInputLineAtTheNextRelease) {
  struct Line final : keyboard::EditLine {
    std::string text() const override { return line; }
    std::size_t caret() const override { return line.size(); }
    void moveCaret(std::size_t, keyboard::Selection) override {}
    void deselect() override {}
    void insertAtCaret(std::string_view text) override { line += text; }
    void say(std::function<void()>) override {}
    std::string line;
  };
  for (const bool forget : {false, true}) {
    SCOPED_TRACE(forget ? "forgotten" : "not forgotten");
    keyboard::InputKeysState state;
    Line line;
    for (int key : {'F', 'D'}) {
      held.down.insert(key);
      char ch = static_cast<char>(key - 'A' + 'a');
      keyboard::inputeditKeyPress(state, line, ch, held);
    }
    held.down.clear();
    if (forget) keyboard::ForgetChordInProgress();
    keyboard::inputeditKeyUp(state, line, vk::kShift, {});
    EXPECT_EQ(line.line, forget ? "" : "b");
  }
}

// Every capital of the shipped table, in every order of its keys, after the capital sign.
TEST(ShippedBrailleTable, EveryCapitalInEveryKeyOrder) {
  testing_support::TempWorkDir dir;
  keyboard::Tables().BrailleTableFile = std::string(LUNIRA_DATA_DIR) + "/czech.ebt";
  keyboard::LoadBrailleTable();
  Keys().BrailleKeyboard = true;
  const char* kDotKeys = "FDSJKL";
  FakeKeys held;
  auto chord = [&](const std::string& dots_in_order) {
    for (char d : dots_in_order) {
      const int key = kDotKeys[d - '1'];
      held.down.insert(key);
      keyboard::FormKeyDown(key, {}, held);
      keyboard::FormKeyPress(static_cast<char>(key - 'A' + 'a'), held);
    }
    for (char d : dots_in_order) {
      held.down.erase(kDotKeys[d - '1']);
      keyboard::FormKeyUp(kDotKeys[d - '1'], held);
    }
  };
  const auto& t = keyboard::Tables();
  std::string cap_dots;
  for (int i = 1; i <= t.PrefixCount; ++i) {
    if (t.PrefixTable[i].name == "#cap") cap_dots = t.PrefixTable[i].dots;
  }
  ASSERT_FALSE(cap_dots.empty());
  int capitals = 0;
  for (int i = 1; i <= t.CharCount; ++i) {
    const auto& entry = t.CharTable[i];
    if (entry.group != "#cap") continue;
    ++capitals;
    std::string order = entry.dots;
    std::sort(order.begin(), order.end());
    do {
      SCOPED_TRACE(platform::Cp1250ToUtf8(entry.text) + " typed " + order);
      chord(cap_dots);
      chord(order);
      ASSERT_EQ(Machine().KeyBuffer, entry.text);
      ASSERT_EQ(Keys().ActivePrefix, "");
    } while (std::next_permutation(order.begin(), order.end()));
  }
  EXPECT_GT(capitals, 26);
  keyboard::ResetKeyboardState();
  keyboard::ResetKeyboardTables();
  runtime::ResetMachineState();
}

}  // namespace

namespace {

// The dots of what the shipped table types for `text` (Windows-1250) with `group` in force.
std::string DotsOf(const std::string& text, const std::string& group) {
  const auto& t = keyboard::Tables();
  for (int i = 1; i <= t.CharCount; ++i) {
    if (t.CharTable[i].text == text && t.CharTable[i].group == group) return t.CharTable[i].dots;
  }
  return {};
}
std::string PrefixDots(const std::string& name) {
  const auto& t = keyboard::Tables();
  for (int i = 1; i <= t.PrefixCount; ++i) {
    if (t.PrefixTable[i].name == name) return t.PrefixTable[i].dots;
  }
  return {};
}

struct EntryMode {
  const char* name;
  const char* dotKeys;  // as the settings file gives them
  bool oneHand;
  int endKey;
};
void PrintTo(const EntryMode& mode, std::ostream* out) { *out << mode.name; }

class ChosenDotKeys : public MainKeys, public ::testing::WithParamInterface<EntryMode> {
 protected:
  void SetUp() override {
    dir = std::make_unique<testing_support::TempWorkDir>();
    keyboard::Tables().BrailleTableFile = std::string(LUNIRA_DATA_DIR) + "/czech.ebt";
    keyboard::LoadBrailleTable();
    Keys().BrailleKeyboard = true;
    const keyboard::DotKeysChoice choice = keyboard::ChooseDotKeys(GetParam().dotKeys);
    ASSERT_EQ(choice.fault, keyboard::DotKeysChoice::Fault::None);
    Keys().DotKeys = choice.keys;
    Keys().OneHand = GetParam().oneHand;
    Keys().OneHandEndKey = GetParam().endKey;
    // No sound bank here: the dots' clicks are heard in the input line's tests.
    Machine().SoundsEnabled = false;
  }
  // Types a chord as the mode does: all its keys held together, or one after another and the end key.
  // Returns what reached the buffer.
  std::string Type(const std::string& dots) {
    const auto key_of = [](char dot) { return Keys().DotKeys[static_cast<std::size_t>(dot - '1')]; };
    if (GetParam().oneHand) {
      for (char d : dots) Stroke(key_of(d), 'x');
      Stroke(GetParam().endKey, GetParam().endKey == vk::kSpace ? ' ' : ';');
    } else {
      for (char d : dots) Press(key_of(d), 'x');
      for (char d : dots) Release(key_of(d));
    }
    return Machine().KeyBuffer;
  }
  std::unique_ptr<testing_support::TempWorkDir> dir;
};

TEST_P(ChosenDotKeys, TypeLettersWithAccentsACapitalAndANumberThroughTheShippedTable) {
  for (const char* letter : {"\xE8", "\xE1", "p"}) {  // č á p
    SCOPED_TRACE(platform::Cp1250ToUtf8(letter));
    const std::string dots = DotsOf(letter, "");
    ASSERT_FALSE(dots.empty());
    EXPECT_EQ(Type(dots), letter);
  }
  EXPECT_EQ(Type(PrefixDots("#cap")), "");
  EXPECT_EQ(Type(DotsOf("\xC8", "#cap")), "\xC8");  // Č
  EXPECT_EQ(Keys().ActivePrefix, "");
  EXPECT_EQ(Type(PrefixDots("#num")), "");
  EXPECT_EQ(Type(DotsOf("7", "#num")), "7");
  EXPECT_EQ(Type(DotsOf("3", "#num")), "3");
  // The game's keys still type themselves.
  for (const auto& [key, character] : {std::pair{'A', 'a'}, {vk::kSpace, ' '}}) {
    if (GetParam().oneHand && key == GetParam().endKey) continue;
    Stroke(key, character);
    EXPECT_EQ(Machine().KeyBuffer, std::string(1, character));
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, ChosenDotKeys,
                         ::testing::Values(EntryMode{"SixKeysAsShipped", "fdsjkl", false, vk::kSpace},
                                           EntryMode{"SixKeysChosen", "rewuio", false, vk::kSpace},
                                           EntryMode{"OneHandWithSpace", "rewuio", true, vk::kSpace},
                                           EntryMode{"OneHandWithSemicolon", "fdsjkl", true, 186}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BrailleKeys, OneHandDotsToggleIgnoreRepeatsAndLeaveAWaitingKeyAlone) {
  Keys().OneHand = true;
  Machine().SoundsEnabled = false;
  Stroke('X', 'x');
  EXPECT_EQ(Machine().KeyBuffer, "x");
  // F twice clears dot 1 again; D held and repeating sets dot 2 once; a dot's release leaves "x".
  Stroke('F', 'f');
  Stroke('F', 'f');
  Press('D', 'd');
  Press('D', 'd');
  Release('D');
  EXPECT_EQ(Machine().KeyBuffer, "x");
  Press('J', 'j');
  Release('J');
  Stroke('J', 'j');
  Stroke(vk::kSpace, ' ');
  EXPECT_EQ(Machine().KeyBuffer, "");  // dots 2: no character in this table
  Stroke('F', 'f');
  Stroke('D', 'd');
  Stroke(vk::kSpace, ' ');
  EXPECT_EQ(Machine().KeyBuffer, "b");
  // Space with no dots set is Space; a chord forgotten (the window lost the keys) starts afresh.
  Stroke(vk::kSpace, ' ');
  EXPECT_EQ(Machine().KeyBuffer, " ");
  Stroke('F', 'f');
  keyboard::ForgetChordInProgress();
  Stroke('D', 'd');
  Stroke('F', 'f');
  Stroke(vk::kSpace, ' ');
  EXPECT_EQ(Machine().KeyBuffer, "b");
}

// Fast one-handed typing overlaps the keys: the next dot goes down before the end key comes up, the
// capital sign's dot is still held when the next chord starts, the end key is held until it repeats.
TEST_F(BrailleKeys, OneHandChordsSurviveOverlappingAndRepeatingKeys) {
  Keys().OneHand = true;
  Machine().SoundsEnabled = false;
  Stroke('F', 'f');
  Press(vk::kSpace, ' ');
  Press('D', 'd');
  Release(vk::kSpace);
  EXPECT_EQ(Machine().KeyBuffer, "a");
  Release('D');
  Stroke(vk::kSpace, ' ');
  EXPECT_EQ(Machine().KeyBuffer, "");  // dot 2 alone: nothing in this table

  Press('L', 'l');  // the capital sign, its key held on
  Stroke(vk::kSpace, ' ');
  Press('F', 'f');
  Release('L');
  Release('F');
  Stroke(vk::kSpace, ' ');
  EXPECT_EQ(Machine().KeyBuffer, "A");

  Stroke('L', 'l');
  Stroke(vk::kSpace, ' ');
  Stroke('F', 'f');
  Press(vk::kSpace, ' ');
  Press(vk::kSpace, ' ');
  Press(vk::kSpace, ' ');
  Release(vk::kSpace);
  EXPECT_EQ(Machine().KeyBuffer, "A");
  EXPECT_EQ(Keys().ActivePrefix, "");
}

TEST(DotKeySettings, ChoicesAreSixDifferentKeysOffTheGame) {
  using Fault = keyboard::DotKeysChoice::Fault;
  struct Row {
    const char* value;
    Fault fault;
    char gameKey;
    std::array<int, 6> keys;
  };
  const Row rows[] = {
      {"fdsjkl", Fault::None, 0, {'F', 'D', 'S', 'J', 'K', 'L'}},
      {"FDSJKL", Fault::None, 0, {'F', 'D', 'S', 'J', 'K', 'L'}},
      {"sdfjk;", Fault::None, 0, {'S', 'D', 'F', 'J', 'K', 186}},
      {"123789", Fault::None, 0, {'1', '2', '3', '7', '8', '9'}},
      {"fdsjk", Fault::NotSixKeys, 0, {}},
      {"fdsjklm", Fault::NotSixKeys, 0, {}},
      {"fdsjkf", Fault::NotSixKeys, 0, {}},
      {"fdsjkF", Fault::NotSixKeys, 0, {}},
      {"fdsjk\xE8", Fault::NotSixKeys, 0, {}},
      {"fdsjk!", Fault::NotSixKeys, 0, {}},
      {"", Fault::NotSixKeys, 0, {}},
      {"adsjkl", Fault::GameKey, 'a', {}},
      {"fdsjk,", Fault::GameKey, ',', {}},
      {"fd'jkl", Fault::GameKey, '\'', {}},
      {"fd jkl", Fault::GameKey, ' ', {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value);
    const keyboard::DotKeysChoice choice = keyboard::ChooseDotKeys(row.value);
    EXPECT_EQ(choice.fault, row.fault);
    EXPECT_EQ(choice.gameKey, row.gameKey);
    if (row.fault == Fault::None) {
      EXPECT_EQ(choice.keys, row.keys);
    }
  }
  const std::array<int, 6> dots = keyboard::kDefaultDotKeys;
  EXPECT_EQ(keyboard::ChooseOneHandEndKey("space", dots), vk::kSpace);
  EXPECT_EQ(keyboard::ChooseOneHandEndKey("Space", dots), vk::kSpace);
  EXPECT_EQ(keyboard::ChooseOneHandEndKey(";", dots), 186);
  EXPECT_EQ(keyboard::ChooseOneHandEndKey("g", dots), 'G');
  EXPECT_EQ(keyboard::ChooseOneHandEndKey("f", dots), 0);  // a dot key
  EXPECT_EQ(keyboard::ChooseOneHandEndKey("gh", dots), 0);
  EXPECT_EQ(keyboard::ChooseOneHandEndKey("\xE8", dots), 0);
}

}  // namespace
