#pragma once
// Texts of this host that the machine's own text table does not hold: what the Linux pieces (the
// speech service, the audio device) need to tell the user. Same three languages, chosen by
// LanguageBase at the moment of the call; English for a language without them. Windows-1250.
#include <string>
#include <string_view>

namespace resources {

enum class HostTextId {
  SpeechServiceUnreachable,  // the system voice is chosen but speech-dispatcher cannot be reached
  SpeechServiceSpeaksInstead,
  SpeechServiceRefused,        // speech-dispatcher took the connection but not the text
  VoiceModeSpeaksInstead,      // the speech service cannot be reached; the voice inside the program speaks
  // The state of a check box or an option button, and of a control that cannot be used, as spoken.
  Checked,
  NotChecked,
  Unavailable,
  // A keyboard choice of the settings file that is refused; %1 the value, %2 the file, %3 the key.
  DotKeysNotSixKeys,
  DotKeysTakeAGameKey,
  OneHandEndKeyRefused,
  BrailleDisplayRefused,  // BRLTTY runs but refuses the connection; %1 its reason
  LanguageDoesNotExist,   // %1 the value the settings file gives, %2 the file
  CannotCreateFolder,     // %1 the folder, %2 why
  EngineSilent,           // the speech engine never reported the end of its speech
  CannotOpenFile,         // %1 the file, %2 why
  CannotReadFile,         // %1 the file, %2 why
  CannotWriteFile,        // %1 the file, %2 why
  AlreadyRunning,         // a second start on the same settings brought this copy to the front
  NoSoundOutput,          // %1 the sound library's reason
  EspeakCannotStart,      // %1 espeak-ng's reason
  SoundIsBack,            // the sound server went away and the output found it again
  // What F1 says in each window: its keys.
  KeysOfMainWindow,
  KeysOfGame,             // added in the main window while a game runs
  KeysOfInputLine,
  KeysOfReview,
  KeysOfSounds,
  KeysOfVoice,
  KeysOfEnvironment,
  KeysOfAbout,
  KeysOfAnyWindow,        // a window without keys of its own
  ScreenReaderHint,       // how to give this window to the program's voice beside a screen reader
  KeysItem,               // the Help menu's items, with their access letters
  GuideItem,
  NoGuide,                // %1 where the guide was looked for
  LanguageWord,           // said after the environment item's caption: what it chooses
};

std::string HostText(HostTextId text);
// The same with %1, %2 and %3 replaced by the arguments given (already Windows-1250).
std::string HostText(HostTextId text, std::string_view first, std::string_view second = {},
                     std::string_view third = {});

}  // namespace resources
