#pragma once
// Who speaks, and whether anyone may: the one place that decides, for every text the program says,
// which of the two engines says it. The speech layer's operations ask here and do what they are told;
// nothing else chooses an engine.
#include <string_view>

namespace speech {

// Who asks to be heard.
enum class Entry {
  Program,  // the game's texts and the windows' own announcements (SpeakAndWait, SpeakAsync)
  Echo,     // one character said by its name (EchoKey)
  Window,   // a window, a control or a menu saying itself (SpeakOver)
  Box,      // a message box's text (Announce)
};

// Who says it.
enum class Speaker {
  Nobody,
  VoiceMode,    // espeak-ng inside the program
  SystemVoice,  // the desktop's speech service
};

// What the decision depends on.
struct SpeakerSituation {
  bool voiceAllowed = false;     // the user's switch ("Use the voice")
  bool useSystemVoice = false;   // the engine the user chose (Ctrl+P), or the one standing in this session
  bool speechReady = false;      // an engine has been made ready for the program
  bool voiceModeExists = false;  // espeak-ng started: a voice can be opened
  bool systemVoiceExists = false;  // the speech service is there (connected, or to be connected)
};

// The rules, one table:
// - The voice off: nobody, whoever asks and whichever engine is chosen.
// - The program's texts: the chosen engine; when that is the speech service and it cannot be reached,
//   the voice inside the program stands in (and without that voice, it is an error the user is told
//   of, not silence).
// - The key echo: as the program's texts once speech is ready, else nobody.
// - Windows and boxes: the chosen engine, or the other one when the chosen one does not exist, so that
//   what a window or a box says is heard also when one engine is missing.
Speaker WhoSpeaks(Entry entry, const SpeakerSituation& situation);

// The situation as the speech state has it now.
SpeakerSituation CurrentSituation();

}  // namespace speech
