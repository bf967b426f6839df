#include "shell/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "keyboard/keyboard_state.h"
#include "resources/language_texts.h"
#include "runtime/machine.h"
#include "speech/speech_layer.h"
#include "test_support.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempWorkDir;
using testing_support::WriteFile;

class Settings : public ::testing::Test {
 protected:
  void SetUp() override { shell::SetSettingsPath(dir.path() / "prog.ini"); }
  void TearDown() override {
    shell::ResetShellSettings();
    resources::ResetLanguageState();
    speech::ResetSpeechState();
    runtime::ResetMachineState();
    keyboard::ResetKeyboardState();
  }
  static std::string File() { return ReadFile(shell::SettingsFile().path()); }

  TempWorkDir dir;
};

TEST(SettingsPath, ExtensionOfTheFileNameBecomesIni) {
  EXPECT_EQ(shell::SettingsPathFor("/opt/x/prog.exe"), "/opt/x/prog.ini");
  EXPECT_EQ(shell::SettingsPathFor("/opt/x/my.prog.exe"), "/opt/x/my.prog.ini");
  EXPECT_EQ(shell::SettingsPathFor("/opt/x.d/lunira"), "/opt/x.d/lunira.ini");
}

TEST_F(Settings, FirstStartWritesOnlyVoiceAllowed) {
  for (bool voices : {true, false}) {
    SCOPED_TRACE(voices);
    std::filesystem::remove(shell::SettingsFile().path());
    shell::SettingsMenuChecks checks;
    shell::ReadLanguage();
    shell::LoadSettings(voices, checks);
    EXPECT_EQ(resources::LanguageBase, 1000);
    EXPECT_EQ(speech::State().VoiceAllowed, voices);
    EXPECT_TRUE(runtime::Machine().SoundsEnabled);
    EXPECT_EQ(runtime::Machine().SoundVolume, 0);
    EXPECT_FALSE(keyboard::Keys().BrailleKeyboard);
    EXPECT_FALSE(checks.useSapi5);
    EXPECT_EQ(File(), std::string("[voice]\nvoiceallowed=") + (voices ? "1" : "0") + "\n");
  }
}

TEST_F(Settings, AnExistingFileIsReadWithDefaultsAndWithoutRegardToCase) {
  struct Row {
    const char* name;
    const char* file;
    bool voice_allowed;
    bool sounds;
    int volume;
    bool braille;
    bool sapi5;
    int language;
  } rows[] = {
      {"empty file", "", true, true, 0, false, false, 1000},
      {"mixed case", "[VOICE]\nVoiceAllowed=0\n[Sounds]\nLUNIRASOUNDS=0\nSndVolume=-2550\n[keyboard]\nBrailleKeys=1\n"
                     "[voice]\nsapi5=1\n[Environment]\nLanguage=3000\n",
       false, false, -2550, true, true, 3000},
      {"hexadecimal and bad values", "[environment]\nlanguage=0x7D0\n[voice]\nvoiceallowed=2\n[sounds]\n"
                                     "lunirasounds=abc\nsndvolume=5\n",
       true, true, 5, false, false, 2000},
      {"letters for a language", "[environment]\nlanguage=abc\n", true, true, 0, false, false, 1000},
      {"volume out of range is kept", "[sounds]\nsndvolume=-20000\n", true, true, -20000, false, false, 1000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    WriteFile(shell::SettingsFile().path(), row.file);
    shell::SettingsMenuChecks checks;
    shell::ReadLanguage();
    shell::LoadSettings(/*sapi4_voices_available=*/false, checks);
    EXPECT_EQ(speech::State().VoiceAllowed, row.voice_allowed);
    EXPECT_EQ(runtime::Machine().SoundsEnabled, row.sounds);
    EXPECT_EQ(runtime::Machine().SoundVolume, row.volume);
    EXPECT_EQ(keyboard::Keys().BrailleKeyboard, row.braille);
    EXPECT_EQ(checks.brailleKeyboard, row.braille);
    EXPECT_EQ(checks.useSapi5, row.sapi5);
    EXPECT_EQ(resources::LanguageBase, row.language);
    EXPECT_EQ(File(), row.file) << "reading writes nothing";
  }
}

TEST_F(Settings, WritesGoToTheSameSectionsThatAreRead) {
  speech::State().VoiceAllowed = true;
  runtime::Machine().SoundsEnabled = false;
  runtime::Machine().SoundVolume = -2600;
  keyboard::Keys().BrailleKeyboard = true;
  resources::LanguageBase = 3000;
  shell::SaveSettings();
  shell::WriteSapi5(true);
  shell::WriteLanguage();
  shell::WriteVoiceSettings({"Jakub", 50, 200, 255});

  speech::ResetSpeechState();
  runtime::ResetMachineState();
  keyboard::ResetKeyboardState();
  resources::ResetLanguageState();
  shell::SettingsMenuChecks checks;
  shell::ReadLanguage();
  shell::LoadSettings(false, checks);
  EXPECT_TRUE(speech::State().VoiceAllowed);
  EXPECT_FALSE(runtime::Machine().SoundsEnabled);
  EXPECT_EQ(runtime::Machine().SoundVolume, -2600);
  EXPECT_TRUE(checks.brailleKeyboard);
  EXPECT_TRUE(checks.useSapi5);
  EXPECT_EQ(resources::LanguageBase, 3000);
  const shell::SavedVoice voice = shell::ReadVoiceParameters();
  EXPECT_EQ(voice.person, "Jakub");
  EXPECT_EQ(voice.pitch, 50);
  EXPECT_EQ(voice.speed, 200);
  EXPECT_EQ(voice.volume, 255);
  EXPECT_EQ(shell::ReadVoicePerson(), "Jakub");
  // One voice section holds both spellings' keys, under the header a new file got first.
  const std::string text = File();
  EXPECT_NE(text.find("[voice]"), std::string::npos) << text;
  EXPECT_EQ(text.find("[Voice]"), std::string::npos) << text;
}

TEST_F(Settings, VoiceDefaultsWhenNothingWasSaved) {
  const shell::SavedVoice voice = shell::ReadVoiceParameters();
  EXPECT_EQ(voice.person, "");
  EXPECT_EQ(voice.pitch, 0);
  EXPECT_EQ(voice.speed, 0);
  EXPECT_EQ(voice.volume, 255);
  WriteFile(shell::SettingsFile().path(), "[voice]\nvoiceallowed=0\n");
  speech::State().VoiceAllowed = true;
  shell::ReadVoiceAllowed();
  EXPECT_FALSE(speech::State().VoiceAllowed);
}

TEST_F(Settings, AReadOnlyFileRaisesUnableToWriteWithTheFullPath) {
  WriteFile(shell::SettingsFile().path(), "[keyboard]\nbraillekeys=0\n");
  ::chmod(shell::SettingsFile().path().c_str(), 0444);
  keyboard::Keys().BrailleKeyboard = true;
  try {
    shell::SaveSettings();
    FAIL() << "written";
  } catch (const platform::SettingsWriteError& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to write to " + (dir.path() / "prog.ini").string());
  }
  EXPECT_TRUE(keyboard::Keys().BrailleKeyboard) << "the new value stays in force in memory";
  EXPECT_EQ(File(), "[keyboard]\nbraillekeys=0\n");
}

}  // namespace
