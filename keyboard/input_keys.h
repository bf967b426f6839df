#pragma once
// The input dialog's key logic: the three handlers of its edit box and the rule for words, over a small
// view of the edit box, so that it runs without a toolkit. Every key-down stops speech; characters are
// echoed, Backspace and Delete click and echo what they delete, the caret keys report the character
// they land on or the edge they reach, and with the Braille keyboard on the box is typed in chords.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/keys.h"

namespace keyboard {

// Words are runs of characters between blanks (space, tab, no-break space): in "12, 34" the words are
// "12," and "34". A line break ends a line's last word and is a stop of its own, so a caret moving by
// words stops at every line's end and start. Positions count characters of `text`.

// Where Ctrl+Right puts the caret from `position`: past the rest of its word and the blanks after it;
// at the end of a line (before its line break), the start of the next line.
std::size_t NextWordStart(std::string_view text, std::size_t position);
// Where Ctrl+Left puts the caret from `position`: back over blanks, then to the start of the word; at
// the start of a line, the end of the line before.
std::size_t PreviousWordStart(std::string_view text, std::size_t position);
// What is read aloud for the word at `position`: from there up to, not including, the first of
// WordSeparators (so "12," is read "12") or the end of the text.
std::string_view WordAt(std::string_view text, std::size_t position);

// The whole edit box as read aloud: its text, or the language's "empty line".
std::string SpokenLine(std::string_view text);

// What a caret move does to the selection.
enum class Selection { Drop, Extend };

// The edit box as the key logic sees it. Positions count characters of text().
class EditLine {
 public:
  virtual ~EditLine() = default;
  // The whole line, Windows-1250, one byte per character of the box.
  virtual std::string text() const = 0;
  virtual std::size_t caret() const = 0;
  // Puts the caret at `position`; Selection::Extend keeps the anchor, so the selection follows.
  virtual void moveCaret(std::size_t position, Selection selection) = 0;
  // Removes the selection; its text and the caret stay.
  virtual void deselect() = 0;
  // Types `text` at the caret as the box types (over the selection, if there is one); the caret ends
  // after it.
  virtual void insertAtCaret(std::string_view text) = 0;
  // Runs `speech` once the box has acted on the key being handled, or at once outside a key press:
  // a wait for speech lets the next key in, and it must not be typed before this one.
  virtual void say(std::function<void()> speech) = 0;
};

// The key logic's state; one dialog lives for the whole run. UI thread only.
struct InputKeysState {
  std::string SavedPrefix;  // the Braille prefix as the last key release in the edit box left it
  std::string ChordText;    // the text looked up for the chord of the current keystroke
  bool AtEdge = false;      // the caret has already been reported at an end of the text once
  bool OneHandDot = false;  // the keystroke is a dot of a one-hand chord or its end key repeating
};

// The edit box's handlers. `key_text` is what the key types under the keyboard state of its event
// (empty for keys that type nothing); `ch` is the keystroke's character, set to '\0' when the box must
// not type it; `held` tells which keys are down as of the event (the chords read it).
// The names are the system's own.
void inputeditKeyDown(InputKeysState& state, EditLine& line, int virtual_key, platform::Modifiers modifiers,
                      std::string_view key_text);
void inputeditKeyPress(InputKeysState& state, EditLine& line, char& ch, const platform::KeyState& held);
void inputeditKeyUp(InputKeysState& state, EditLine& line, int virtual_key, platform::Modifiers modifiers);

// A key press in the edit box before the box acts on it: the key-down, the character event of `typed`
// (what the keystroke types; Delete types nothing here) and the word movement by blanks that replaces
// the box's own. True when the box must not act on the key.
bool EditBoxKeyPress(InputKeysState& state, EditLine& line, int virtual_key, platform::Modifiers modifiers,
                     std::string_view key_text, std::string_view typed, const platform::KeyState& held);

}  // namespace keyboard
