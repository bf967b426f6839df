// The settings file: the fuzz bytes are the file. Every group is read with the settings operations,
// written back with them, and read again: a value must read the same after it was written, so a
// write may neither lose nor change anything the program had read.
#include <cstdint>
#include <exception>
#include <string>

#include "keyboard/keyboard_state.h"
#include "platform/alerts.h"
#include "platform/services.h"
#include "resources/language_texts.h"
#include "runtime/machine.h"
#include "shell/settings.h"
#include "speech/speech_layer.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// ReadLanguage reports a language that does not exist in an error box; here the box stays shut.
class SilentAlerts final : public platform::Alerts {
 public:
  void showError(std::string_view) override {}
  void showMessage(std::string_view) override {}
};

struct Readings {
  int language = 0;
  bool voiceAllowed = false;
  bool soundsEnabled = false;
  std::int32_t soundVolume = 0;
  bool brailleKeyboard = false;
  shell::SettingsMenuChecks checks;
  std::string person;
  shell::SavedVoice voice;
};

void ResetState() {
  resources::ResetLanguageState();
  speech::ResetSpeechState();
  runtime::ResetMachineState();
  keyboard::ResetKeyboardState();
}

// Every read operation, as start-up and the windows call them, from a fresh process state.
Readings ReadAll() {
  ResetState();
  Readings r;
  shell::ReadLanguage(shell::LanguageFallback::Report);
  shell::LoadSettings(r.checks);
  shell::ReadVoiceAllowed();
  r.person = shell::ReadVoicePerson();
  r.voice = shell::ReadVoiceParameters();
  r.language = resources::LanguageBase;
  r.voiceAllowed = speech::State().VoiceAllowed;
  r.soundsEnabled = runtime::Machine().SoundsEnabled;
  r.soundVolume = runtime::Machine().SoundVolume;
  r.brailleKeyboard = keyboard::Keys().BrailleKeyboard;
  return r;
}

// Every write operation, with the values just read in the process state.
void WriteAll(const Readings& r) {
  shell::WriteLanguage();
  shell::SaveSettings();
  shell::WriteSapi5(r.checks.useSapi5);
  shell::WriteVoiceSettings(r.voice);
}

std::string Hex(const std::string& text) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : text) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

void Same(const std::string& what, long first, long second) {
  fuzz_support::Check(first == second, what + " read " + std::to_string(first) + ", after writing back " +
                                           std::to_string(second));
}

void Same(const std::string& what, const std::string& first, const std::string& second) {
  fuzz_support::Check(first == second, what + " read [" + Hex(first) + "], after writing back [" + Hex(second) + "]");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static SilentAlerts alerts;
  platform::InstallServices({nullptr, nullptr, &alerts, nullptr});
  const std::filesystem::path file = fuzz_support::ScratchDir() / "lunira.ini";
  fuzz_support::WriteBytes(file, fuzz_support::AsText(data, size));
  shell::SetSettingsPath(file);

  const Readings first = ReadAll();
  try {
    WriteAll(first);
  } catch (const std::exception& failure) {
    // The folder is ours and writable: a refused write is a fault of the writer.
    fuzz_support::Check(false, std::string("a write failed: ") + failure.what());
  }
  const Readings second = ReadAll();

  Same("environment/language", first.language, second.language);
  Same("voice/voiceallowed", first.voiceAllowed, second.voiceAllowed);
  Same("sounds/lunirasounds", first.soundsEnabled, second.soundsEnabled);
  Same("sounds/sndvolume", first.soundVolume, second.soundVolume);
  Same("keyboard/braillekeys", first.brailleKeyboard, second.brailleKeyboard);
  Same("the braille menu check", first.checks.brailleKeyboard, second.checks.brailleKeyboard);
  Same("Voice/SAPI5", first.checks.useSapi5, second.checks.useSapi5);
  Same("Voice/person (ReadVoicePerson)", first.person, second.person);
  Same("Voice/person (ReadVoiceParameters)", first.voice.person, second.voice.person);
  Same("Voice/pitch", first.voice.pitch, second.voice.pitch);
  Same("Voice/speed", first.voice.speed, second.voice.speed);
  Same("Voice/volume", first.voice.volume, second.voice.volume);

  ResetState();
  shell::ResetShellSettings();
  platform::InstallServices({});
  return 0;
}
