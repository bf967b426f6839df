#pragma once
// The settings file beside the executable and the operations that read and write its groups of keys.
// Each operation opens the file by its path, reads or writes, and lets it go. A read never fails: a
// missing or unreadable file reads as empty, and every number is kept within the range its user
// takes. A write that fails throws platform::SettingsWriteError ("Unable to write to <path>: <reason>").
#include <filesystem>
#include <functional>
#include <string>

#include "platform/ini_file.h"
#include "speech/voice_store.h"

namespace shell {

// The executable's path with the extension of its file name replaced by ".ini" (appended when the
// name has no ".").
std::filesystem::path SettingsPathFor(const std::filesystem::path& executable);

// The settings file of this process; start-up sets its path.
void SetSettingsPath(const std::filesystem::path& path);
platform::IniFile SettingsFile();

// The two menu checks that LoadSettings sets; the main window applies them to its items.
struct SettingsMenuChecks {
  bool useSapi5 = false;
  bool brailleKeyboard = false;
};

// Whether ReadLanguage says so when the file names a language that does not exist.
enum class LanguageFallback {
  Report,  // an error box naming the value and the file (start-up)
  Quiet,   // the environment dialog's creation, which follows start-up
};

// LanguageBase from the file: one of the language blocks, Czech when the file names none. With no
// file at all (a first start), the desktop's language (LanguageOfDesktop). The file is left as it is.
void ReadLanguage(LanguageFallback fallback = LanguageFallback::Report);
// The language block the desktop asks for, as gettext looks: LANGUAGE's first entry, else LC_ALL,
// LC_MESSAGES, LANG; Czech for "cs", Slovak for "sk", English for anything else or nothing.
// `variable` reads the environment (std::getenv by default).
int LanguageOfDesktop(const std::function<const char*(const char*)>& variable = {});
void WriteLanguage();
// Reads the general group and the SAPI5 key, the volume kept within -10000..0. On the very first
// start (no file) writes `voiceallowed` on, which creates the file; the checks then stay as given. A
// file that is there but cannot be read gives the same values as none and is not written.
void LoadSettings(SettingsMenuChecks& checks);
void SaveSettings();
void WriteSapi5(bool checked);
// VoiceAllowed from the file again (the voice settings window's creation).
void ReadVoiceAllowed();
// How many milliseconds of sound the output keeps queued in the sound server ([sounds] aheadms; only
// read, never written: the default suits every desktop measured).
int ReadSoundAheadMs(int default_ms);
// Whether the hint for screen reader users has been said at a start ([environment] screenreaderhint).
bool ReadScreenReaderHintSaid();
void WriteScreenReaderHintSaid();

// The voice group, as the voice settings window saves and loads it.
using speech::SavedVoice;
void WriteVoiceSettings(const SavedVoice& voice);
std::string ReadVoicePerson();
// pitch, speed and volume, in this order, within the ranges of the voice window's sliders: pitch and
// speed are the engine's own units, never negative (the slider applies the engine's range); volume
// is in 256ths of the engine's 16-bit volume, 0..255.
SavedVoice ReadVoiceParameters();

// The voice group of the settings file, as the voice window's store.
class VoiceSettingsFile final : public speech::VoiceStore {
 public:
  void readVoiceAllowed() override { ReadVoiceAllowed(); }
  void write(const SavedVoice& voice) override { WriteVoiceSettings(voice); }
  std::string readPerson() override { return ReadVoicePerson(); }
  SavedVoice readParameters() override { return ReadVoiceParameters(); }
};

// Puts the path back to the start; for tests.
void ResetShellSettings();

}  // namespace shell
