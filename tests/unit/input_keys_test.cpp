/*
 * Drives the edit-box key logic with simulated presses and releases and compares what the user
 * would hear, in order, with an expected list. A press goes through FakeLine, which runs the
 * logic, acts as the edit box unless the logic took the key, then plays the speech the logic
 * queued; a release goes straight to the key-up handler. Speech, sounds, actions and the box's own
 * step land in one shared log, which TakeHeard filters and empties. Caret, held keys and key state
 * carry over between strokes, so table tests set afresh what a row must not inherit. The word
 * functions are checked directly, without the fixture.
 */
#include "keyboard/input_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>

#include "keyboard/chords.h"
#include "keyboard/key_actions.h"
#include "keyboard/key_echo.h"
#include "keyboard/keyboard_state.h"
#include "keyboard/tables.h"
#include "resources/language_texts.h"
#include "runtime/tones.h"
#include "runtime_fixture.h"
#include "speech/echo_key.h"
#include "tests/fakes/fake_sound.h"
#include "tests/fakes/small_keyboard_tables.h"

namespace {

using Texts = std::vector<std::string>;
using keyboard::Keys;
using keyboard::Selection;
namespace vk = platform::vk;

// Being a set, it holds a key once however often Down repeats it, so a single Up releases an
// auto-repeated key.
struct FakeKeys final : platform::KeyState {
  bool held(int key) const override { return down.count(key) > 0; }
  std::set<int> down;
};

// An edit box that does what a one-line edit box does with the keys the logic leaves to it, and writes
// "box" into the log when it acts, so what is said before and after it shows.
class FakeLine final : public keyboard::EditLine {
 public:
  explicit FakeLine(fakes::CallLog& log) : m_log(log) {}

  std::string text() const override { return line; }
  std::size_t caret() const override { return caretAt; }
  // A position past the end fails the test and leaves the caret where it was. Unless the selection
  // is dropped the anchor stays put, so moving the caret away from it stretches the selection.
  void moveCaret(std::size_t position, Selection selection) override {
    ASSERT_LE(position, line.size());
    caretAt = position;
    if (selection == Selection::Drop) anchor = position;
  }
  void deselect() override { anchor = caretAt; }
  // As an edit box types: over the selection, if there is one.
  void insertAtCaret(std::string_view text) override {
    // The caret may lie on either side of the anchor, so the replacement starts at the smaller
    // one. With "abc", anchor 3 and caret 1, inserting "x" replaces two characters from 1 and
    // gives "ax" with the caret at 2.
    const std::size_t from = std::min(anchor, caretAt);
    line.replace(from, selected().size(), text);
    caretAt = anchor = from + text.size();
  }
  void say(std::function<void()> speech) override {
    // Speech is queued while the logic of a press runs. At a key release, or from inside queued
    // speech, nothing is being held back and it is spoken at once.
    if (m_holding) {
      m_held.push_back(std::move(speech));
    } else {
      speech();
    }
  }

  // The window's part of a key press: the logic first, then the box unless the logic took the key,
  // then what the logic said.
  void press(const std::function<bool()>& logic, int key, std::string_view typed) {
    m_holding = true;
    // Holding covers the logic alone. Sounds and actions the logic sets off directly therefore
    // come before "box" in the log, and whatever went through say() comes after it.
    const bool taken = logic();
    m_holding = false;
    if (!taken) act(key, typed);
    std::vector<std::function<void()>> speech;
    // The queue is emptied before it is played, so the next press starts with none of it left
    // over.
    speech.swap(m_held);
    for (auto& say_it : speech) say_it();
  }

  void set(std::string text, std::size_t caret) {
    line = std::move(text);
    caretAt = anchor = caret;
  }
  std::string selected() const {
    // Equal anchor and caret give an empty string, which is how the tests recognise that nothing
    // is selected.
    const auto [from, to] = std::minmax(anchor, caretAt);
    return line.substr(from, to - from);
  }

  std::string line;
  std::size_t caretAt = 0;
  std::size_t anchor = 0;

 private:
  void act(int key, std::string_view typed) {
    // Logged before the switch, so a key that changes nothing here, such as F4, still shows that
    // the logic let it through.
    m_log.push_back("box");
    const auto to = [this](std::size_t position) { caretAt = anchor = position; };
    switch (key) {
      case vk::kLeft: return to(caretAt > 0 ? caretAt - 1 : 0);
      case vk::kRight: return to(std::min(caretAt + 1, line.size()));
      case vk::kHome: return to(0);
      case vk::kEnd: return to(line.size());
      case vk::kBack:
        // Backspace and Delete remove one character and pay no attention to a selection. Backspace
        // moves the caret back with the text, while Delete leaves it in place.
        if (caretAt > 0) line.erase(--caretAt, 1);
        return to(caretAt);
      case vk::kDelete:
        if (caretAt < line.size()) line.erase(caretAt, 1);
        return;
      default:
        // Without the cast a character above 127 could be negative and fail the test for 32.
        // Control characters and 0x7F insert nothing.
        if (!typed.empty() && static_cast<unsigned char>(typed[0]) >= 32 && typed[0] != '\x7F') insertAtCaret(typed);
    }
  }

  fakes::CallLog& m_log;
  bool m_holding = false;
  std::vector<std::function<void()>> m_held;
};

// The tests compare sounds by name, so a short constant signal is enough for each item.
platform::WaveItem Item(const std::string& name, bool looped) {
  platform::WaveItem item;
  item.name = name;
  item.looped = looped;
  item.sampleRate = 44100;
  item.samples.assign(64, 0.1f);
  return item;
}

class InputKeys : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    resources::LanguageBase = resources::kEnglish;
    // Serializing and parsing in memory gives a real bank without a sound file on disk. The item
    // names are what the expected lists show in angle brackets, as in "<click2>".
    bank = platform::WaveBank::Parse(
        platform::WaveBank::Serialize({Item("click2", false), Item("beep", false), Item("snd11", true)}), "sounds.dat");
    // These are pointers to members of the fixture, so TearDown resets the sound layer while the
    // members still exist.
    runtime::InstallSound({&bank, &sound, &toneTimer});
    keyboard::WireKeyEcho();

    fakes::FillSmallKeyboardTables();

    // Both actions capture this fixture. TearDown replaces the whole set with an empty one, so no
    // later test can call into a destroyed object.
    keyboard::Actions().showScreenReview = [this] { log.push_back("screen review"); };
    keyboard::Actions().endProgram = [this] { log.push_back("end program"); };
    // Whatever the set-up itself logged is dropped, so the first TakeHeard starts with the first
    // key.
    log.clear();
  }
  void TearDown() override {
    keyboard::Actions() = {};
    speech::InstallEcho({});
    keyboard::ResetKeyboardState();
    keyboard::ResetKeyboardTables();
    runtime::ResetSound();
    resources::ResetLanguageState();
    RuntimeTest::TearDown();
  }

  // A key pressed and held: `typed` is what it types (its character event), `key_text` what its echo
  // says, the same unless given.
  void Down(int key, platform::Modifiers modifiers = {}, std::string typed = {},
            std::optional<std::string> key_text = {}) {
    // The key is marked as down before the logic runs, so the logic finds the new key among the
    // held ones: pressing D while F is down shows it both.
    held.down.insert(key);
    // A missing key_text falls back to the typed text, but an empty one is kept as it is and
    // stands for a key without an echo.
    const std::string echo = key_text.value_or(typed);
    line.press([&] { return keyboard::EditBoxKeyPress(state, line, key, modifiers, echo, typed, held); }, key, typed);
  }
  void Up(int key, platform::Modifiers modifiers = {}) {
    held.down.erase(key);
    // This call does not go through press(), so no "box" is logged for a release.
    keyboard::inputeditKeyUp(state, line, key, modifiers);
  }
  void Stroke(int key, platform::Modifiers modifiers = {}, std::string typed = {}) {
    Down(key, modifiers, typed);
    Up(key, modifiers);
  }
  // The keys of a chord pressed one after another, each typing its small letter, then released in the
  // same order.
  void Chord(const std::string& keys_in_order) {
    // The letter keys have the codes of capital letters, so 'F' - 'A' + 'a' gives the typed 'f'.
    // Space has no small form and is passed unchanged.
    for (char k : keys_in_order) Down(k, {}, std::string(1, k == ' ' ? ' ' : static_cast<char>(k - 'A' + 'a')));
    for (char k : keys_in_order) Up(k);
  }

  // What the user heard since the log was last read: spoken texts, "<sound>", "box" when the edit box
  // acted, and the actions set off.
  Texts TakeHeard() {
    Texts out;
    for (const std::string& call : log) {
      if (call.rfind("TextData(", 0) == 0) {
        // Nine characters of prefix and the closing bracket are cut off: "TextData(echo a)" has 16
        // characters, and the 6 from position 9 are "echo a".
        out.push_back(call.substr(9, call.size() - 10));
      } else if (call.front() == '<' || call == "box" || call == "screen review" || call == "end program") {
        out.push_back(call);
      }
    }
    // Emptying the log makes each call report just what happened since the one before, so the
    // order of strokes and calls matters in a test.
    log.clear();
    return out;
  }

  platform::WaveBank bank;
  // The sound fake and the edit line write into the same log, which belongs to the base fixture
  // and so is constructed before them. That is what makes their entries comparable in order.
  fakes::LoggingSound sound{log};
  fakes::ImmediateTimer toneTimer;
  FakeKeys held;
  FakeLine line{log};
  keyboard::InputKeysState state;
};

struct Key {
  int key;
  platform::Modifiers modifiers = {};
};
// The flags are given by position: Shift, Ctrl, Alt.
constexpr platform::Modifiers kCtrl{false, true, false};
constexpr platform::Modifiers kShiftCtrl{true, true, false};
constexpr platform::Modifiers kAlt{false, false, true};

// The box moves before anything is heard, because the echo depends on where the caret ends up. In
// "ab" from 1, the first Left reaches 0 and echoes "a"; the second finds the edge already noted,
// so it adds the beep. End is the exception and beeps the first time too.
TEST_F(InputKeys, TheCaretAtTheEndsOfTheTextIsReportedOnceThenBeeped) {
  struct Row {
    const char* name;
    const char* text;
    std::size_t caret;
    std::vector<Key> keys;
    Texts heard;
  } rows[] = {
      {"Left onto the start echoes; the next Left echoes and beeps",
       "ab", 1, {{vk::kLeft}, {vk::kLeft}}, {"box", "echo a", "box", "echo a", "<beep>"}},
      {"Left already at the start: silent edge first", "ab", 0, {{vk::kLeft}, {vk::kLeft}},
       {"box", "echo a", "box", "echo a", "<beep>"}},
      {"every Left in an empty box beeps", "", 0, {{vk::kLeft}, {vk::kLeft}}, {"box", "<beep>", "box", "<beep>"}},
      {"an echo inside the text clears the edge", "ab", 1, {{vk::kLeft}, {vk::kRight}, {vk::kLeft}},
       {"box", "echo a", "box", "echo b", "box", "echo a"}},
      {"Right echoes the character right of the caret", "abc", 0, {{vk::kRight}}, {"box", "echo b"}},
      {"Right onto the end clicks; the next Right clicks and beeps", "ab", 1, {{vk::kRight}, {vk::kRight}},
       {"box", "<click2>", "box", "<click2>", "<beep>"}},
      {"Right in an empty box", "", 0, {{vk::kRight}, {vk::kRight}}, {"box", "<click2>", "box", "<click2>", "<beep>"}},
      {"End always clicks and beeps", "ab", 0, {{vk::kEnd}, {vk::kEnd}},
       {"box", "<click2>", "<beep>", "box", "<click2>", "<beep>"}},
      {"Home echoes the first character", "ab", 2, {{vk::kHome}}, {"box", "echo a"}},
      {"Home in an empty box says nothing", "", 0, {{vk::kHome}}, {"box"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh state clears the edge left by the row before; otherwise the first key of the next
    // row could beep.
    state = {};
    line.set(row.text, row.caret);
    for (const Key& k : row.keys) Stroke(k.key, k.modifiers);
    EXPECT_EQ(TakeHeard(), row.heard);
  }
}

TEST_F(InputKeys, TheEdgeLastsFromOneKeyToTheNextWhateverTheText) {
  line.set("ab", 1);
  Stroke(vk::kRight);
  EXPECT_TRUE(state.AtEdge);
  line.set("xyz", 3);  // a new showing of the dialog, the same state
  // Discards the click from reaching the end of "ab", so the comparison below covers the second
  // stroke alone.
  TakeHeard();
  Stroke(vk::kRight);
  EXPECT_EQ(TakeHeard(), (Texts{"box", "<click2>", "<beep>"}));
}

// Here the click, and the beep when nothing can be deleted, come before the box acts, while the
// echo follows it. The deleted character is gone from the line by then, so the logic has to pick
// it up beforehand: in "ab" at 2, Backspace leaves "a" and still says "b".
TEST_F(InputKeys, BackspaceAndDeleteClickThenEchoWhatTheyDeleteOrBeep) {
  struct Row {
    const char* name;
    bool braille;
    const char* text;
    std::size_t caret;
    int key;
    Texts heard;
    std::string after;
  } rows[] = {
      {"Backspace inside: the echo after the box has deleted", false, "ab", 2, vk::kBack,
       {"<click2>", "box", "echo b"}, "a"},
      {"Backspace at the start", false, "ab", 0, vk::kBack, {"<click2>", "<beep>", "box"}, "ab"},
      {"Backspace in an empty box", false, "", 0, vk::kBack, {"<click2>", "<beep>", "box"}, ""},
      {"Delete inside", false, "ab", 0, vk::kDelete, {"<click2>", "box", "echo a"}, "b"},
      {"Delete at the end", false, "ab", 2, vk::kDelete, {"<click2>", "<beep>", "box"}, "ab"},
      {"Backspace in Braille mode", true, "ab", 1, vk::kBack, {"<click2>", "box", "echo a"}, "b"},
      {"Delete in Braille mode", true, "ab", 1, vk::kDelete, {"<click2>", "box", "echo b"}, "a"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Set for each row, because the last two expect the same behaviour with the Braille keyboard
    // on.
    Keys().BrailleKeyboard = row.braille;
    line.set(row.text, row.caret);
    // With the characters these keys carry on X11.
    Stroke(row.key, {}, row.key == vk::kDelete ? "\x7F" : "\x08");
    EXPECT_EQ(TakeHeard(), row.heard);
    EXPECT_EQ(line.line, row.after);
  }
}

// In "12, 34" the words start at 0 and 4 and the text ends at 6. The logic moves the caret itself
// and takes the key, so "box" is absent. Moving left from 4 lands on 0 and reads "12", without the
// comma.
TEST_F(InputKeys, CtrlArrowsMoveByBlankSeparatedWordsAndSpeakTheWordAtTheirRelease) {
  struct Row {
    const char* name;
    std::size_t caret;
    Key key;
    std::size_t caret_after;
    Texts heard;
    std::string selected;
  } rows[] = {
      {"Ctrl+Right from the start jumps over the comma", 0, {vk::kRight, kCtrl}, 4, {"34"}, ""},
      {"Ctrl+Right from inside a word", 1, {vk::kRight, kCtrl}, 4, {"34"}, ""},
      {"Ctrl+Left from the end", 6, {vk::kLeft, kCtrl}, 4, {"34"}, ""},
      {"Ctrl+Left from the second word: the first is read up to its comma", 4, {vk::kLeft, kCtrl}, 0, {"12"}, ""},
      {"Ctrl+Left from the blank", 3, {vk::kLeft, kCtrl}, 0, {"12"}, ""},
      {"Ctrl+Left from the comma", 2, {vk::kLeft, kCtrl}, 0, {"12"}, ""},
      {"Ctrl+Left at the start stays there", 0, {vk::kLeft, kCtrl}, 0, {"12"}, ""},
      {"Ctrl+Right onto the end is an edge", 4, {vk::kRight, kCtrl}, 6, {"<click2>"}, ""},
      {"Shift+Ctrl+Right selects the word and its blank", 0, {vk::kRight, kShiftCtrl}, 4, {"34"}, "12, "},
      {"Shift+Ctrl+Left selects back to the word's start", 6, {vk::kLeft, kShiftCtrl}, 4, {"34"}, "34"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    state = {};
    line.set("12, 34", row.caret);
    Stroke(row.key.key, row.key.modifiers);
    EXPECT_EQ(line.caretAt, row.caret_after);
    EXPECT_EQ(TakeHeard(), row.heard) << "the edit box does not act on these keys";
    // Shift keeps the anchor at the starting caret: from 0 to 4 that selects "12, ", the blank
    // included. Plain Ctrl moves leave nothing selected.
    EXPECT_EQ(line.selected(), row.selected);
  }
}

// A move skips the rest of the word and the blanks after it but halts at a line break. In "ab
// \r\ncd" going forward from 0 stops at 4, then at 6, since CR LF counts as one step; going back
// from 6 returns to 4.
TEST(WordRule, WordsAreSeparatedByBlanksAndEveryLineBreakIsAStop) {
  struct Row {
    const char* name;
    std::string_view text;
    std::size_t from;
    std::size_t next;
    std::size_t previous;
  } rows[] = {
      {"a comma belongs to its word", "12, 34", 0, 4, 0},
      {"from inside a word", "12, 34", 1, 4, 0},
      {"from the blank", "12, 34", 3, 4, 0},
      {"from the last word's start", "12, 34", 4, 6, 0},
      {"from the end", "12, 34", 6, 6, 4},
      {"punctuation alone is a word", "Score: 3, Ahoj", 6, 7, 0},
      {"a run of blanks, tabs and no-break spaces", "a \t\xA0 b", 0, 5, 0},
      {"back over a run of blanks", "a \t\xA0 b", 5, 6, 0},
      {"the empty text", "", 0, 0, 0},
      {"a position past the end counts as the end", "ab", 9, 2, 0},
      {"the last word of a line stops before its line break", "ab  \r\ncd", 0, 4, 0},
      {"at the end of a line: the next line's start, CR LF as one", "ab  \r\ncd", 4, 6, 0},
      {"at the start of a line: the end of the line before", "ab  \r\ncd", 6, 8, 4},
      {"an empty line between", "ab\r\n\r\ncd", 2, 4, 0},
      {"from an empty line", "ab\r\n\r\ncd", 4, 6, 2},
      {"a line break alone", "ab\ncd\rx", 3, 5, 2},
      {"blanks at the start of a line stop the way back", "ab\r\n  cd", 6, 8, 4},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(keyboard::NextWordStart(row.text, row.from), row.next);
    EXPECT_EQ(keyboard::PreviousWordStart(row.text, row.from), row.previous);
  }
}

// Reading a word follows a different rule from moving by words: a comma ends it although the comma
// belongs to the word when moving, and a line feed does not end it although moving stops there.
TEST(WordRule, TheWordReadAtACaretEndsAtABlankACommaOrACarriageReturn) {
  struct Row {
    const char* name;
    std::string_view text;
    std::size_t at;
    std::string_view word;
  } rows[] = {
      {"up to a blank", "ab cd", 0, "ab"},
      {"from inside a word", "ab cd", 1, "b"},
      {"up to a comma", "12,34", 0, "12"},
      {"up to a carriage return", "ab\r\ncd", 0, "ab"},
      {"a colon is no separator", "Score: 3", 0, "Score:"},
      {"a line feed is no separator", "ab\ncd", 0, "ab\ncd"},
      {"at a separator: nothing", "12, 34", 2, ""},
      {"up to the end", "ab cd", 3, "cd"},
      {"at the end: nothing", "ab", 2, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(keyboard::WordAt(row.text, row.at), row.word);
  }
}

TEST_F(InputKeys, TypedKeysEchoTheirKeyTextAfterTheBoxHasTypedThem) {
  Down('5', {}, "5");
  // Read before the key is released, which shows that the echo belongs to the press.
  EXPECT_EQ(TakeHeard(), (Texts{"box", "echo five"}));
  Up('5');
  Stroke(',', {}, ",");
  EXPECT_EQ(TakeHeard(), (Texts{"box", "echo comma"}));
  // The window gives virtual-key 191 no key text: it types, and says nothing.
  Down(vk::kOemSlash, {}, "/", "");
  Up(vk::kOemSlash);
  EXPECT_EQ(TakeHeard(), Texts{"box"});
  EXPECT_EQ(line.line, "5,/");
}

// Reading the line goes through the queue and follows the box, whereas the actions run during the
// logic and precede it. None of these keys is taken, so the box gets each of them as well.
TEST_F(InputKeys, KeysThatReadTheLineOrSetOffActions) {
  struct Row {
    const char* name;
    const char* text;
    Key key;
    Texts heard;
  } rows[] = {
      {"Alt+Up reads the line", "12, 34", {vk::kUp, kAlt}, {"box", "12, 34"}},
      {"Alt+Up in an empty box", "", {vk::kUp, kAlt}, {"box", "empty line"}},
      {"Up opens the screen review", "7", {vk::kUp}, {"screen review", "box"}},
      {"Down opens the screen review", "7", {vk::kDown}, {"screen review", "box"}},
      {"Alt+Down does nothing", "7", {vk::kDown, kAlt}, {"box"}},
      {"F4 alone does nothing", "7", {vk::kF4}, {"box"}},
      {"Alt+F4 ends the program", "7", {vk::kF4, kAlt}, {"end program", "box"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    line.set(row.text, 0);
    Stroke(row.key.key, row.key.modifiers);
    EXPECT_EQ(TakeHeard(), row.heard);
  }
}

class BrailleInputKeys : public InputKeys {
 protected:
  void SetUp() override {
    InputKeys::SetUp();
    Keys().BrailleKeyboard = true;
  }
};

// No "box" appears in this test, since the logic takes the keys of the Braille keyboard and
// inserts the text itself on release.
TEST_F(BrailleInputKeys, AChordEchoesAsItIsHeldAndGoesInAtItsFirstRelease) {
  Stroke('5', {}, "5");
  EXPECT_EQ(TakeHeard(), Texts{}) << "a key that is no chord says nothing and the box types nothing";
  EXPECT_EQ(line.line, "");

  Down('F', {}, "f");
  EXPECT_EQ(TakeHeard(), Texts{"echo a"}) << "F held: the entry for 1";
  Down('D', {}, "d");
  EXPECT_EQ(TakeHeard(), Texts{"echo b"}) << "F and D held: the entry for 12";
  EXPECT_EQ(line.line, "");
  Up('F');
  EXPECT_EQ(line.line, "b");
  Up('D');
  EXPECT_EQ(line.line, "b") << "the second release inserts nothing";
  EXPECT_EQ(TakeHeard(), Texts{});
}

// "F" stands for "a" and "FJ" for "ch" in the small tables. After "ch" goes into "xy" at 1 the
// caret is expected at 2, between the two new letters, so it does not simply stay where
// insertAtCaret left it.
TEST_F(BrailleInputKeys, AChordGoesInAtTheCaretAndTheCaretMovesOneToTheRight) {
  struct Row {
    const char* name;
    std::size_t caret;
    std::string chord;
    std::string after;
    std::size_t caret_after;
    std::size_t selected = 0;  // characters selected left of the caret
  } rows[] = {
      {"in the middle", 1, "F", "xay", 2},
      {"at the end", 2, "F", "xya", 3},
      {"two characters in the middle: the caret still moves by one", 1, "FJ", "xchy", 2},
      {"two characters at the end: the caret goes to the end", 2, "FJ", "xych", 4},
      {"a selection is not replaced", 2, "F", "xya", 3, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    line.set("xy", row.caret);
    // Comes after set(), which would collapse the selection again. In the last row "y" is
    // selected; FakeLine would overwrite it, so "xya" proves the selection was dropped before the
    // insertion.
    line.anchor = row.caret - row.selected;
    Chord(row.chord);
    EXPECT_EQ(line.line, row.after);
    EXPECT_EQ(line.caretAt, row.caret_after);
    EXPECT_EQ(line.selected(), "");
  }
}

// Two kinds of prefix are compared. The number sign stays in force over several chords, so F and
// FD give "1" and "2" until a space chord ends it, while the capital sign is used up by the next
// character.
TEST_F(BrailleInputKeys, ThePrefixIsSavedFromOneKeystrokeToTheNext) {
  Chord("SJKL");
  EXPECT_EQ(line.line, "") << "the prefix chord inserts nothing";
  EXPECT_EQ(state.SavedPrefix, "#num");
  Keys().ActivePrefix.clear();  // what a closing of the dialog does; the saved prefix stays
  Chord("F");
  Stroke('5', {}, "5");  // a key that is no chord leaves the prefix alone
  Chord("FD");
  EXPECT_EQ(line.line, "12");
  // Three echoes for two digits: pressing F already says "one", and D on top of it turns the chord
  // into "two". The prefix chord and the 5 are silent.
  EXPECT_EQ(TakeHeard(), (Texts{"echo one", "echo one", "echo two"}));
  Chord(" ");
  EXPECT_EQ(state.SavedPrefix, "") << "the space chord ends it";
  Chord("F");
  EXPECT_EQ(line.line, "12 a");

  Chord("JL");
  Chord("F");
  Chord("F");
  EXPECT_EQ(line.line, "12 aAa") << "the capital sign acts on one character";
  EXPECT_EQ(TakeHeard(), (Texts{"echo space", "echo a", "<snd11>", "echo big a", "echo a"}));
}

}  // namespace

namespace {

// One hand on chosen keys (R E W U I O for dots 1-6): each dot clicks and types nothing, the end key
// types the chord's character with its echo, prefixes included; Space alone is a space.
TEST_F(InputKeys, OneHandChordsOnChosenKeysClickEachDotAndEchoTheCharacter) {
  Keys().BrailleKeyboard = true;
  Keys().OneHand = true;
  Keys().DotKeys = keyboard::ChooseDotKeys("rewuio").keys;
  const auto dot = [this](char key) { Stroke(key, {}, std::string(1, static_cast<char>(key - 'A' + 'a'))); };
  dot('R');
  dot('E');
  // The dots were pressed and released one by one, so the chord is collected across releases and
  // waits for the end key.
  EXPECT_EQ(TakeHeard(), (Texts{"<click2>", "<click2>"}));
  EXPECT_EQ(line.line, "");
  Stroke(vk::kSpace, {}, " ");
  EXPECT_EQ(TakeHeard(), Texts{"echo b"});
  EXPECT_EQ(line.line, "b");
  // Dots 4 and 6 are the capital sign. Space ends that chord without typing a blank, and the next
  // chord, dot 1, comes out as "A".
  dot('U');
  dot('O');
  Stroke(vk::kSpace, {}, " ");
  dot('R');
  Stroke(vk::kSpace, {}, " ");
  EXPECT_EQ(line.line, "bA");
  Stroke(vk::kSpace, {}, " ");
  EXPECT_EQ(line.line, "bA ");
  // The old dot keys type nothing now, and no chord.
  Stroke('F', {}, "f");
  Stroke(vk::kSpace, {}, " ");
  EXPECT_EQ(line.line, "bA  ");
  // The next dot down before the end key is up, and the end key held until it repeats.
  dot('R');
  Down(vk::kSpace, {}, " ");
  // E goes down while Space is still held, so it must count for the next chord. The text gains "a"
  // from R alone, not "b".
  Down('E', {}, "e");
  Up(vk::kSpace);
  Up('E');
  EXPECT_EQ(line.line, "bA  a");
  dot('R');
  Down(vk::kSpace, {}, " ");
  // The repeated Space adds no blank. The chord it closed was the E from before plus this R, dots
  // 1 and 2, hence "b".
  Down(vk::kSpace, {}, " ");
  Up(vk::kSpace);
  EXPECT_EQ(line.line, "bA  ab");
}

}  // namespace
