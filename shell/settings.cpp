#include "shell/settings.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "keyboard/chords.h"
#include "keyboard/keyboard_state.h"
#include "platform/cp1250.h"
#include "platform/services.h"
#include "resources/host_texts.h"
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

// The ranges the values' users take: the sound volume in hundredths of a decibel, the voice
// window's volume slider in 256ths of the engine's 16-bit volume. Pitch and speed go to sliders over
// the engine's own range, which is never negative.
constexpr long kSoundVolumeMin = -10000;
constexpr long kSoundVolumeMax = 0;
constexpr long kVoiceVolumeMax = 255;

bool IsLanguageBlock(long code) {
  std::vector<resources::LanguageItem> languages;
  resources::TResourceLocalizer::ListLanguages(languages);
  return std::any_of(languages.begin(), languages.end(), [code](const auto& item) { return item.second == code; });
}

// The dot keys and one-hand entry. A choice that cannot work is refused with a message, and the
// default is kept; the file is left as it is.
void ReadKeyboardChoices(const platform::IniFile& file) {
  keyboard::KeyboardState& keys = keyboard::Keys();
  const std::string where = platform::Utf8ToCp1250(file.path().string());
  keys.DotKeys = keyboard::kDefaultDotKeys;
  const std::string dot_keys = file.readString(kKeyboard, "dotkeys", "");
  if (!dot_keys.empty()) {
    const keyboard::DotKeysChoice choice = keyboard::ChooseDotKeys(dot_keys);
    using Fault = keyboard::DotKeysChoice::Fault;
    if (choice.fault == Fault::None) {
      keys.DotKeys = choice.keys;
    } else if (choice.fault == Fault::GameKey) {
      platform::TheAlerts().showError(resources::HostText(resources::HostTextId::DotKeysTakeAGameKey, dot_keys, where,
                                                          std::string(1, choice.gameKey)));
    } else {
      platform::TheAlerts().showError(
          resources::HostText(resources::HostTextId::DotKeysNotSixKeys, dot_keys, where));
    }
  }
  keys.BrailleDisplay = file.readBool(kKeyboard, "brailledisplay", true);
  keys.OneHand = file.readBool(kKeyboard, "onehand", false);
  keys.OneHandEndKey = platform::vk::kSpace;
  const std::string end_key = file.readString(kKeyboard, "onehandend", "");
  if (!end_key.empty()) {
    const int key = keyboard::ChooseOneHandEndKey(end_key, keys.DotKeys);
    if (key != 0) {
      keys.OneHandEndKey = key;
    } else {
      platform::TheAlerts().showError(
          resources::HostText(resources::HostTextId::OneHandEndKeyRefused, end_key, where));
    }
  }
}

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

int LanguageOfDesktop(const std::function<const char*(const char*)>& variable) {
  const auto read = [&variable](const char* name) -> std::string {
    const char* value = variable ? variable(name) : std::getenv(name);
    return value ? value : "";
  };
  std::string wanted = read("LANGUAGE");
  wanted = wanted.substr(0, wanted.find(':'));
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (!wanted.empty()) break;
    wanted = read(name);
  }
  // "cs", "cs_CZ.UTF-8", "cs@euro": the language, then nothing or a territory, code set or modifier.
  const auto names = [&wanted](const char* language) {
    return wanted.rfind(language, 0) == 0 && (wanted.size() == 2 || std::string_view("_.@").find(wanted[2]) != std::string_view::npos);
  };
  if (names("cs")) return resources::kCzech;
  if (names("sk")) return resources::kSlovak;
  return resources::kEnglish;
}

void ReadLanguage(LanguageFallback fallback) {
  const platform::IniFile file = SettingsFile();
  if (file.state() == platform::IniFile::State::Missing) {
    // A first start speaks the desktop's language; LoadSettings writes it down with the new file.
    resources::LanguageBase = LanguageOfDesktop();
    return;
  }
  const std::string text = file.readString(kEnvironment, "language", "");
  long code = 0;
  if (platform::ParseProfileInteger(text, code) && IsLanguageBlock(code)) {
    resources::LanguageBase = static_cast<int>(code);
    return;
  }
  // Any other number would name texts that do not exist: empty menus and no echo table.
  resources::LanguageBase = resources::kCzech;
  if (!text.empty() && fallback == LanguageFallback::Report) {
    platform::TheAlerts().showError(resources::HostText(resources::HostTextId::LanguageDoesNotExist, text,
                                                        platform::Utf8ToCp1250(file.path().string())));
  }
}

int ReadSoundAheadMs(int default_ms) {
  return static_cast<int>(SettingsFile().readInteger(kSounds, "aheadms", default_ms));
}

bool ReadScreenReaderHintSaid() { return SettingsFile().readBool(kEnvironment, "screenreaderhint", false); }

void WriteScreenReaderHintSaid() { SettingsFile().writeBool(kEnvironment, "screenreaderhint", true); }

void WriteLanguage() { SettingsFile().writeInteger(kEnvironment, "language", resources::LanguageBase); }

void LoadSettings(SettingsMenuChecks& checks) {
  platform::IniFile file = SettingsFile();
  speech::SpeechState& speech = speech::State();
  runtime::MachineState& machine = runtime::Machine();
  switch (file.state()) {
    case platform::IniFile::State::Readable:
      speech.VoiceAllowed = file.readBool(kVoiceLower, "voiceallowed", true);
      machine.SoundsEnabled = file.readBool(kSounds, "lunirasounds", true);
      machine.SoundVolume = static_cast<std::int32_t>(
          std::clamp(file.readInteger(kSounds, "sndvolume", 0), kSoundVolumeMin, kSoundVolumeMax));
      keyboard::Keys().BrailleKeyboard = file.readBool(kKeyboard, "braillekeys", false);
      checks.useSapi5 = file.readBool(kVoice, "sapi5", false);
      checks.brailleKeyboard = keyboard::Keys().BrailleKeyboard;
      ReadKeyboardChoices(file);
      break;
    case platform::IniFile::State::Missing:
      // The voice is on: whether an engine can speak at this start is a fact of this start, and
      // writing it down as the user's choice would keep every later start silent.
      speech.VoiceAllowed = true;
      // The desktop's language, which this first start speaks, stays the file's. Written first, so
      // that a start cut short between the two writes leaves a file that reads the same.
      WriteLanguage();
      file.writeBool(kVoiceLower, "voiceallowed", speech.VoiceAllowed);
      break;
    case platform::IniFile::State::Unreadable:
      // Its contents are unknown, so nothing is written over them.
      speech.VoiceAllowed = true;
      break;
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
  voice.pitch = std::max(file.readInteger(kVoice, "pitch", 0), 0L);
  voice.speed = std::max(file.readInteger(kVoice, "speed", 0), 0L);
  voice.volume = std::clamp(file.readInteger(kVoice, "volume", kVoiceVolumeMax), 0L, kVoiceVolumeMax);
  return voice;
}

void ResetShellSettings() { SettingsPath() = "lunira.ini"; }

}  // namespace shell
