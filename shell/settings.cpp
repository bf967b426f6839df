#include "shell/settings.h"

#include "keyboard/keyboard_state.h"
#include "resources/language_texts.h"
#include "runtime/machine.h"
#include "speech/speech_layer.h"

namespace shell {

namespace {

std::filesystem::path& SettingsPath() {
  static std::filesystem::path path = "lunira.ini";
  return path;
}

// Section and key names as the file knows them. The voice section's header is written in lower case
// by the first key of a new file; the capitalised form names the same section.
constexpr const char* kEnvironment = "environment";
constexpr const char* kVoiceLower = "voice";
constexpr const char* kVoice = "Voice";
constexpr const char* kSounds = "sounds";
constexpr const char* kKeyboard = "keyboard";

}  // namespace

std::filesystem::path SettingsPathFor(const std::filesystem::path& executable) {
  std::filesystem::path result = executable;
  const std::string name = executable.filename().string();
  const std::size_t dot = name.rfind('.');
  result.replace_filename((dot == std::string::npos ? name : name.substr(0, dot)) + ".ini");
  return result;
}

void SetSettingsPath(const std::filesystem::path& path) { SettingsPath() = path; }

platform::IniFile SettingsFile() { return platform::IniFile(SettingsPath()); }

void ReadLanguage() {
  resources::LanguageBase = static_cast<int>(SettingsFile().readInteger(kEnvironment, "language", resources::kCzech));
}

void WriteLanguage() { SettingsFile().writeInteger(kEnvironment, "language", resources::LanguageBase); }

void LoadSettings(bool sapi4_voices_available, SettingsMenuChecks& checks) {
  platform::IniFile file = SettingsFile();
  speech::SpeechState& speech = speech::State();
  runtime::MachineState& machine = runtime::Machine();
  if (file.exists()) {
    speech.VoiceAllowed = file.readBool(kVoiceLower, "voiceallowed", true);
    machine.SoundsEnabled = file.readBool(kSounds, "lunirasounds", true);
    machine.SoundVolume = static_cast<std::int32_t>(file.readInteger(kSounds, "sndvolume", 0));
    keyboard::Keys().BrailleKeyboard = file.readBool(kKeyboard, "braillekeys", false);
    checks.useSapi5 = file.readBool(kVoice, "sapi5", false);
    checks.brailleKeyboard = keyboard::Keys().BrailleKeyboard;
  } else {
    speech.VoiceAllowed = sapi4_voices_available;
    file.writeBool(kVoiceLower, "voiceallowed", speech.VoiceAllowed);
  }
}

void SaveSettings() {
  platform::IniFile file = SettingsFile();
  file.writeBool(kVoiceLower, "voiceallowed", speech::State().VoiceAllowed);
  file.writeBool(kSounds, "lunirasounds", runtime::Machine().SoundsEnabled);
  file.writeInteger(kSounds, "sndvolume", runtime::Machine().SoundVolume);
  file.writeBool(kKeyboard, "braillekeys", keyboard::Keys().BrailleKeyboard);
}

void WriteSapi5(bool checked) { SettingsFile().writeBool(kVoice, "SAPI5", checked); }

void ReadVoiceAllowed() { speech::State().VoiceAllowed = SettingsFile().readBool(kVoiceLower, "voiceallowed", true); }

void WriteVoiceSettings(const SavedVoice& voice) {
  platform::IniFile file = SettingsFile();
  file.writeString(kVoice, "person", voice.person);
  file.writeInteger(kVoice, "pitch", voice.pitch);
  file.writeInteger(kVoice, "speed", voice.speed);
  file.writeInteger(kVoice, "volume", voice.volume);
}

std::string ReadVoicePerson() { return SettingsFile().readString(kVoice, "person", ""); }

SavedVoice ReadVoiceParameters() {
  platform::IniFile file = SettingsFile();
  SavedVoice voice;
  voice.person = file.readString(kVoice, "person", "");
  voice.pitch = file.readInteger(kVoice, "pitch", 0);
  voice.speed = file.readInteger(kVoice, "speed", 0);
  voice.volume = file.readInteger(kVoice, "volume", 255);
  return voice;
}

void ResetShellSettings() { SettingsPath() = "lunira.ini"; }

}  // namespace shell
