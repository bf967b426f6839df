#include "keyboard/input_keys.h"

#include <algorithm>

#include "keyboard/chords.h"
#include "keyboard/key_actions.h"
#include "keyboard/keyboard_state.h"
#include "resources/language_texts.h"
#include "runtime/tones.h"
#include "speech/echo_key.h"
#include "speech/speech_layer.h"

namespace keyboard {

using resources::TextId;
namespace {

namespace vk = platform::vk;

constexpr int kEdgeClick = 2;

// The characters the edit box counts as white space within a line.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\xA0'; }
bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }
bool IsWordCharacter(char c) { return !IsBlank(c) && !IsLineBreak(c); }

// Echoes the character at `index`, after the box has acted on the key; nothing outside the text.
void EchoCharacterAt(EditLine& line, std::size_t index) {
  const std::string text = line.text();
  if (index >= text.size()) return;
  line.say([character = text.substr(index, 1)] { speech::EchoKey(character); });
}

void SpeakWordAtCaret(const EditLine& line) {
  const std::string text = line.text();
  speech::SpeakAndWait(WordAt(text, line.caret()));
}

}  // namespace

std::size_t NextWordStart(std::string_view text, std::size_t position) {
  std::size_t to = std::min(position, text.size());
  if (to == text.size()) return to;
  if (IsLineBreak(text[to])) {
    // CR LF is one line break.
    if (text[to] == '\r' && to + 1 < text.size() && text[to + 1] == '\n') return to + 2;
    return to + 1;
  }
  while (to < text.size() && IsWordCharacter(text[to])) ++to;
  while (to < text.size() && IsBlank(text[to])) ++to;
  return to;
}

std::size_t PreviousWordStart(std::string_view text, std::size_t position) {
  std::size_t to = std::min(position, text.size());
  if (to == 0) return to;
  if (IsLineBreak(text[to - 1])) {
    if (text[to - 1] == '\n' && to >= 2 && text[to - 2] == '\r') return to - 2;
    return to - 1;
  }
  while (to > 0 && IsBlank(text[to - 1])) --to;
  while (to > 0 && IsWordCharacter(text[to - 1])) --to;
  return to;
}

std::string SpokenLine(std::string_view text) {
  return text.empty() ? resources::LocalString(TextId::EmptyLine) : std::string(text);
}

std::string_view WordAt(std::string_view text, std::size_t position) {
  if (position >= text.size()) return {};
  const std::string_view rest = text.substr(position);
  return rest.substr(0, rest.find_first_of(WordSeparators));
}

void inputeditKeyDown(InputKeysState& state, EditLine& line, int virtual_key, platform::Modifiers modifiers,
                      std::string_view key_text) {
  speech::StopSpeech();
  // A dot of a one-hand chord: its click, and the key press then types nothing (see the key press).
  state.OneHandDot = OneHandKeyDown(virtual_key);
  const std::size_t caret = line.caret();
  const std::size_t length = line.text().size();
  if (virtual_key == vk::kBack) {
    runtime::PlayClick(kEdgeClick);
    if (caret > 0) {
      EchoCharacterAt(line, caret - 1);
    } else {
      runtime::PlayBeep();
    }
  } else if (virtual_key == vk::kDelete) {
    runtime::PlayClick(kEdgeClick);
    if (caret < length) {
      EchoCharacterAt(line, caret);
    } else {
      runtime::PlayBeep();
    }
  } else if (virtual_key == vk::kUp && modifiers.alt) {
    line.say([spoken = SpokenLine(line.text())] { speech::SpeakAndWait(spoken); });
  } else if (!Keys().BrailleKeyboard) {
    line.say([echo = std::string(key_text)] { speech::EchoKey(echo); });
  }
  if ((virtual_key == vk::kUp || virtual_key == vk::kDown) && !modifiers.alt && Actions().showScreenReview) {
    Actions().showScreenReview();
  }
  if (virtual_key == vk::kF4 && modifiers.alt && Actions().endProgram) Actions().endProgram();
}

void inputeditKeyPress(InputKeysState& state, EditLine& line, char& ch, const platform::KeyState& held) {
  KeyboardState& keys = Keys();
  if (!keys.BrailleKeyboard) return;
  if (state.OneHandDot) {
    // Nothing typed; a chord just ended keeps its text for its end key's release.
    if (static_cast<unsigned char>(ch) >= 32) ch = '\0';
    return;
  }
  state.ChordText.clear();
  keys.DotString.clear();
  // Typed characters come from chords only; control characters (Backspace, Enter) still act.
  if (static_cast<unsigned char>(ch) >= 32) ch = '\0';
  keys.DotString = ReadChord(held);
  keys.ActivePrefix = state.SavedPrefix;
  state.ChordText = LookupChord(keys.DotString);
  // Each key of a chord typed one after another echoes the chord held so far; the prefix state is
  // stored only at the release.
  if (!state.ChordText.empty()) line.say([first = state.ChordText.substr(0, 1)] { speech::EchoKey(first); });
}

void inputeditKeyUp(InputKeysState& state, EditLine& line, int virtual_key, platform::Modifiers modifiers) {
  KeyboardState& keys = Keys();
  OneHandKeyUp(virtual_key);
  if (keys.BrailleKeyboard) {
    keys.ActivePrefix = state.SavedPrefix;
    state.ChordText = LookupChord(keys.DotString);
    state.SavedPrefix = keys.ActivePrefix;
    // Later releases of the same chord find nothing to insert.
    keys.DotString.clear();
    if (!state.ChordText.empty()) {
      const std::size_t caret = line.caret();
      const bool at_end = caret >= line.text().size();
      line.deselect();  // the selected text stays; the chord goes in at the caret
      line.insertAtCaret(state.ChordText);
      // Inside the text the caret moves one place on, however long the chord's text.
      if (!at_end) line.moveCaret(caret + 1, Selection::Drop);
    }
    state.ChordText.clear();
  }

  const auto caret = [&line] { return line.caret(); };
  const auto length = [&line] { return line.text().size(); };
  switch (virtual_key) {
    case vk::kLeft:
      if (length() == 0) {
        state.AtEdge = true;
      } else if (modifiers.ctrl) {
        SpeakWordAtCaret(line);
      } else {
        EchoCharacterAt(line, caret());
      }
      if (caret() > 0) {
        state.AtEdge = false;
      } else if (!state.AtEdge) {
        state.AtEdge = true;
      } else {
        runtime::PlayBeep();
      }
      break;
    case vk::kRight:
      if (caret() < length()) {
        if (modifiers.ctrl) {
          SpeakWordAtCaret(line);
        } else {
          state.AtEdge = false;
          EchoCharacterAt(line, caret());
        }
      } else if (!state.AtEdge) {
        state.AtEdge = true;
        runtime::PlayClick(kEdgeClick);
      } else {
        runtime::PlayClick(kEdgeClick);
        runtime::PlayBeep();
      }
      break;
    case vk::kHome:
      EchoCharacterAt(line, caret());
      break;
    case vk::kEnd:
      runtime::PlayClick(kEdgeClick);
      runtime::PlayBeep();
      break;
    default:
      break;
  }
}

bool EditBoxKeyPress(InputKeysState& state, EditLine& line, int virtual_key, platform::Modifiers modifiers,
                     std::string_view key_text, std::string_view typed, const platform::KeyState& held) {
  inputeditKeyDown(state, line, virtual_key, modifiers, key_text);

  // The character event of the keystroke. Delete types no character on the system.
  if (!typed.empty() && typed[0] != '\x7F') {
    char ch = typed[0];
    inputeditKeyPress(state, line, ch, held);
    if (ch == '\0') return true;
  }

  // A toolkit's own word movement may stop at punctuation; here words end only at blanks.
  if (modifiers.ctrl && (virtual_key == vk::kLeft || virtual_key == vk::kRight)) {
    const std::string text = line.text();
    const std::size_t from = line.caret();
    const std::size_t to = virtual_key == vk::kRight ? NextWordStart(text, from) : PreviousWordStart(text, from);
    line.moveCaret(to, modifiers.shift ? Selection::Extend : Selection::Drop);
    return true;
  }
  return false;
}

}  // namespace keyboard
