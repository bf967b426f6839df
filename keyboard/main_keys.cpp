#include "keyboard/main_keys.h"

#include <string>

#include "keyboard/chords.h"
#include "keyboard/key_actions.h"
#include "keyboard/keyboard_state.h"
#include "runtime/machine.h"
#include "runtime/tones.h"
#include "speech/speech_layer.h"

namespace keyboard {
namespace {

namespace vk = platform::vk;

// The prefix in force when the chord being typed began: every partial chord of one chord is looked
// up from it, so only the full chord decides the character and the prefix that follows.
struct ChordProgress {
  bool inChord = false;
  std::string startPrefix;
  bool oneHandDot = false;  // the keystroke being handled is a dot of a one-hand chord or its end key repeating
};

ChordProgress& Chord() {
  static ChordProgress progress;
  return progress;
}

}  // namespace

void FormKeyDown(int virtual_key, platform::Modifiers modifiers, const platform::KeyState& held) {
  KeyboardState& keys = Keys();
  runtime::MachineState& machine = runtime::Machine();
  if (keys.BrailleKeyboard) keys.DotString.clear();
  speech::StopSpeech();
  runtime::EndToneByKey();
  Chord().oneHandDot = OneHandKeyDown(virtual_key);

  switch (virtual_key) {
    case vk::kBack:
    case vk::kF6:
      machine.KeyBuffer = std::string(1, modifiers.shift ? '\x19' : '\x08');
      break;
    case vk::kReturn:
    case vk::kF8:
      machine.KeyBuffer = "\x0D";
      break;
    case vk::kEscape:
      machine.KeyBuffer = "\x1B";
      break;
    case vk::kF7:
      machine.KeyBuffer = "\x07";
      break;
    case vk::kShift:
    case vk::kControl:
    case vk::kMenu:
      machine.KeyBuffer.clear();
      break;
    case vk::kF4:
      if (modifiers.alt && Actions().endProgram) Actions().endProgram();
      break;
    case vk::kLeft:
    case vk::kUp:
    case vk::kRight:
    case vk::kDown: {
      const bool up = held.held(vk::kUp) || virtual_key == vk::kUp;
      const bool down = held.held(vk::kDown) || virtual_key == vk::kDown;
      const bool left = held.held(vk::kLeft) || virtual_key == vk::kLeft;
      const bool right = held.held(vk::kRight) || virtual_key == vk::kRight;
      const int code = 0x80 + (up ? 1 : 0) + (down ? 2 : 0) + (left ? 4 : 0) + (right ? 8 : 0);
      machine.KeyBuffer = std::string(1, static_cast<char>(code));
      const bool only_up_or_down = !left && !right && (up != down);
      const bool space = held.held(vk::kSpace);
      if (only_up_or_down && !modifiers.shift && !space && machine.ProgramStarted && Actions().showScreenReview) {
        Actions().showScreenReview();
      }
      // The review may have taken the key; what is left gets the Shift and Space marks.
      if (modifiers.shift && !machine.KeyBuffer.empty()) machine.KeyBuffer[0] = static_cast<char>(machine.KeyBuffer[0] + 0x10);
      if (space && !machine.KeyBuffer.empty()) machine.KeyBuffer[0] = static_cast<char>(machine.KeyBuffer[0] + 0x20);
      break;
    }
    default:
      break;
  }
}

void FormKeyPress(char character, const platform::KeyState& held) {
  KeyboardState& keys = Keys();
  // A dot of a one-hand chord (or a repeat of its end key) types nothing, and leaves the text of the
  // chord just ended for the end key's release, however the keys overlap.
  if (keys.BrailleKeyboard && Chord().oneHandDot) return;
  keys.LastKeyChar = std::string(1, character);
  if (!keys.BrailleKeyboard) return;
  keys.DotString = ReadChord(held);
  if (keys.DotString.empty() || keys.DotString == " ") {
    keys.ActivePrefix.clear();
    Chord().inChord = false;
  }
  if (!keys.DotString.empty() && keys.OneHand) {
    // A chord ended one-handed is whole: it is looked up from the prefix in force.
    keys.LastKeyChar = LookupChord(keys.DotString);
  } else if (!keys.DotString.empty()) {
    ChordProgress& chord = Chord();
    if (keys.DotString != " ") {
      if (!chord.inChord) {
        chord.inChord = true;
        chord.startPrefix = keys.ActivePrefix;
      }
      keys.ActivePrefix = chord.startPrefix;
    }
    keys.LastKeyChar = LookupChord(keys.DotString);
  }
  keys.DotString.clear();
}

void FormKeyUp(int virtual_key, const platform::KeyState& held) {
  // A dot of a one-hand chord types nothing, and leaves a key waiting in the buffer where it is.
  const bool one_hand_dot = OneHandKeyUp(virtual_key);
  if (virtual_key >= 32 && !one_hand_dot) runtime::Machine().KeyBuffer = Keys().LastKeyChar;
  // The chord is over when the last of its keys is up; the next one starts from the prefix it left.
  if (!AnyDotKeyHeld(held)) Chord().inChord = false;
}

void ForgetChordInProgress() {
  Chord() = ChordProgress{};
  ForgetOneHandChord();
  // The input dialog inserts the dot string's text at the next key release it sees.
  Keys().DotString.clear();
}

}  // namespace keyboard
