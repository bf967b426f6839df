/*
 * Drives the reading and writing of the settings file and checks what reaches the language,
 * speech, sound and keyboard state. Most tests put a file's text in place, call ReadLanguage and
 * then LoadSettings, and compare the global state, the recorded error boxes and the file's own
 * text with what is expected. That state belongs to the whole process, so the fixture points the
 * path into a temporary folder and resets everything after each test. Reading and writing are
 * checked against each other too: values are saved, the memory is reset, and the same values must
 * come back from the file.
 */
#include "shell/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstdlib>
#include <functional>
#include <map>

#include "keyboard/keyboard_state.h"
#include "platform/cp1250.h"
#include "platform/services.h"
#include "resources/language_texts.h"
#include "runtime/machine.h"
#include "speech/speech_layer.h"
#include "tests/fakes/recording_alerts.h"
#include "test_support.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempWorkDir;
using testing_support::WriteFile;

// SetUp only names prog.ini inside the temporary folder and does not write it, so a test starts as
// a first start unless it puts a file there itself.
class Settings : public ::testing::Test {
 protected:
  // The recording alerts go in before any setting is read, so an error box raised by a read ends
  // up in alerts.errors, where the tests look for it.
  void SetUp() override {
    platform::InstallServices({nullptr, nullptr, &alerts, nullptr});
    shell::SetSettingsPath(dir.path() / "prog.ini");
  }
  // The services hold a pointer to the alerts member, which dies with the fixture, so they are
  // cleared here. The resets keep one test's language, voice, sounds and keys from showing up as
  // another's defaults.
  void TearDown() override {
    platform::InstallServices({});
    shell::ResetShellSettings();
    resources::ResetLanguageState();
    speech::ResetSpeechState();
    runtime::ResetMachineState();
    keyboard::ResetKeyboardState();
  }
  static std::string File() { return ReadFile(shell::SettingsFile().path()); }
  // Every group read as start-up and the voice window read them.
  static shell::SavedVoice ReadEverything(shell::SettingsMenuChecks& checks) {
    // The language comes first because errors found by the later reads are worded in the language
    // in force.
    shell::ReadLanguage();
    shell::LoadSettings(checks);
    shell::ReadVoiceAllowed();
    return shell::ReadVoiceParameters();
  }
  // The whole message is compared, full path included; the reason is the system's error text, such
  // as "Permission denied".
  std::string UnableToWrite(const std::string& reason) const {
    return "Unable to write to " + (dir.path() / "prog.ini").string() + ": " + reason;
  }
  // What start-up and the settings windows do with a file that is there but cannot be read: every
  // read gives the defaults without an error, every write is refused with `reason`.
  void ExpectReadsAsDefaultsAndRefusesWrites(const std::string& reason) {
    {
      shell::SettingsMenuChecks checks;
      ASSERT_NO_THROW(shell::ReadLanguage());
      ASSERT_NO_THROW(shell::LoadSettings(checks));
      EXPECT_TRUE(speech::State().VoiceAllowed) << "as on the first start, without creating the file";
      // Declared outside the assertion because ASSERT_NO_THROW runs its statement in a block of
      // its own, and the value is needed below.
      shell::SavedVoice voice;
      ASSERT_NO_THROW(voice = shell::ReadVoiceParameters());
      EXPECT_EQ(resources::LanguageBase, 1000);
      EXPECT_EQ(runtime::Machine().SoundVolume, 0);
      EXPECT_TRUE(runtime::Machine().SoundsEnabled);
      EXPECT_FALSE(checks.useSapi5);
      EXPECT_EQ(voice.person, "");
      EXPECT_EQ(voice.volume, 255);
      EXPECT_TRUE(alerts.errors.empty());
    }
    // One entry for each writer, so that each is seen to refuse by itself; a single sequence of
    // calls would end at the first exception.
    const std::function<void()> writes[] = {
        [] { shell::SaveSettings(); },
        [] { shell::WriteLanguage(); },
        [] { shell::WriteSapi5(true); },
        [] { shell::WriteVoiceSettings({"Jakub", 50, 200, 255}); },
    };
    for (const auto& write : writes) {
      try {
        write();
        // Reached only when the write did not throw. ADD_FAILURE records that and lets the loop
        // try the remaining writers, where FAIL would leave the function.
        ADD_FAILURE() << "written";
      } catch (const platform::SettingsWriteError& e) {
        EXPECT_EQ(std::string(e.what()), UnableToWrite(reason));
      }
    }
  }

  TempWorkDir dir;
  // Errors pile up here until cleared, so a test whose rows raise errors has to empty the list
  // before each row.
  fakes::RecordingAlerts alerts;
};

// Only what follows the last dot of the file name is replaced: my.prog.exe becomes my.prog.ini. A
// dot in a folder's name, as in x.d, does not count, and a name with no extension gets .ini added.
TEST(SettingsPath, ExtensionOfTheFileNameBecomesIni) {
  EXPECT_EQ(shell::SettingsPathFor("/opt/x/prog.exe"), "/opt/x/prog.ini");
  EXPECT_EQ(shell::SettingsPathFor("/opt/x/my.prog.exe"), "/opt/x/my.prog.ini");
  EXPECT_EQ(shell::SettingsPathFor("/opt/x.d/lunira"), "/opt/x.d/lunira.ini");
}

// Whether espeak-ng can start is a fact of one start, not the user's choice: the first start writes
// the voice on, so that a later start, with the engine back, speaks.
TEST_F(Settings, FirstStartWritesOnlyVoiceAllowedAndTheDesktopsLanguageAndTheVoiceOn) {
  {
    // Fixes the desktop's language, so that the expected 1000 does not depend on the locale of the
    // machine running the test.
    setenv("LANGUAGE", "cs", 1);
    std::filesystem::remove(shell::SettingsFile().path());
    shell::SettingsMenuChecks checks;
    shell::ReadLanguage();
    shell::LoadSettings(checks);
    EXPECT_EQ(resources::LanguageBase, 1000);
    EXPECT_TRUE(speech::State().VoiceAllowed);
    EXPECT_TRUE(runtime::Machine().SoundsEnabled);
    EXPECT_EQ(runtime::Machine().SoundVolume, 0);
    EXPECT_FALSE(keyboard::Keys().BrailleKeyboard);
    EXPECT_FALSE(checks.useSapi5);
    // The exact text shows that the other defaults (sounds, volume, braille keys, sapi5) are in
    // force without being written down.
    EXPECT_EQ(File(), "[environment]\nlanguage=1000\n[voice]\nvoiceallowed=1\n");
    unsetenv("LANGUAGE");
  }
}

TEST_F(Settings, AnExistingFileIsReadWithDefaultsAndWithoutRegardToCase) {
  // The mixed case row spells its voice section both [VOICE] and [voice], and the keys of both
  // must be found. In the third row 0x7D0 is 7*256 + 13*16 = 2000, and the word abc for a switch
  // leaves the sounds on. A language key with nothing after the equals sign gives 1000 without an
  // error, unlike a wrong value.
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
                                     "lunirasounds=abc\nsndvolume=-5\n",
       true, true, -5, false, false, 2000},
      {"no value for the language", "[environment]\nlanguage=\n", true, true, 0, false, false, 1000},
  };
  // Nothing is reset between rows, so each read must also put defaults back. The second row turns
  // braille keys on and sounds off; the third, with no usable value for either, must find them off
  // and on again.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    WriteFile(shell::SettingsFile().path(), row.file);
    shell::SettingsMenuChecks checks;
    shell::ReadLanguage();
    shell::LoadSettings(checks);
    EXPECT_EQ(speech::State().VoiceAllowed, row.voice_allowed);
    EXPECT_EQ(runtime::Machine().SoundsEnabled, row.sounds);
    EXPECT_EQ(runtime::Machine().SoundVolume, row.volume);
    EXPECT_EQ(keyboard::Keys().BrailleKeyboard, row.braille);
    // The menu's check mark has to agree with the keyboard state set by the same read.
    EXPECT_EQ(checks.brailleKeyboard, row.braille);
    EXPECT_EQ(checks.useSapi5, row.sapi5);
    EXPECT_EQ(resources::LanguageBase, row.language);
    EXPECT_EQ(File(), row.file) << "reading writes nothing";
    EXPECT_TRUE(alerts.errors.empty());
  }
}

// Numbers outside what their users take would overflow where they are used (the language's text ids,
// the sounds dialog's slider position): each is kept within its range as it is read, and the file
// stays as it is.
TEST_F(Settings, NumbersAreKeptWithinTheirRangesWhenRead) {
  struct Row {
    const char* name;
    const char* file;
    int language;
    std::int32_t volume;
    // Pitch and speed are cut only at zero here: -1 reads as 0, while 2147483647 comes back as
    // INT_MAX. The voice volume is cut at both ends, so 256 reads as 255 and 0x80000000 as 0.
    long pitch, speed, voice_volume;
    const char* language_named;  // the value the error box names; null: no error
  } rows[] = {
      {"the largest numbers", "[environment]\nlanguage=2147483647\n[sounds]\nsndvolume=2147483647\n"
                              "[voice]\npitch=2147483647\nspeed=2147483647\nvolume=2147483647\n",
       1000, 0, INT_MAX, INT_MAX, 255, "2147483647"},
      {"the largest numbers in hexadecimal", "[environment]\nlanguage=0x7fffffff\n[sounds]\nsndvolume=0x7FFFFFFF\n"
                                             "[voice]\nvolume=0x7fffffff\n",
       1000, 0, 0, 0, 255, "0x7fffffff"},
      {"the smallest numbers", "[environment]\nlanguage=-2147483648\n[sounds]\nsndvolume=-2147483648\n"
                               "[voice]\npitch=-2147483648\nspeed=-1\nvolume=0x80000000\n",
       1000, -10000, 0, 0, 0, "-2147483648"},
      {"the ends of the ranges", "[environment]\nlanguage=3000\n[sounds]\nsndvolume=-10000\n"
                                 "[voice]\npitch=0\nspeed=450\nvolume=255\n",
       3000, -10000, 0, 450, 255, nullptr},
      {"just outside them", "[sounds]\nsndvolume=-10001\n[voice]\nvolume=256\n", 1000, -10000, 0, 0, 255, nullptr},
      {"between two language blocks", "[environment]\nlanguage=1500\n", 1000, 0, 0, 0, 255, "1500"},
      {"past the last language block", "[environment]\nlanguage=4000\n", 1000, 0, 0, 0, 255, "4000"},
      {"no language block", "[environment]\nlanguage=0\n", 1000, 0, 0, 0, 255, "0"},
      {"letters for a language", "[environment]\nlanguage=abc\n", 1000, 0, 0, 0, 255, "abc"},
  };
  // A language that matches no block is not moved to the nearest one: 4000 gives 1000, not 3000,
  // and so does 1500. The sound volume is moved to the nearest end of -10000 to 0, so -10001
  // becomes -10000.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The check below compares the whole list, so errors of the previous row must be gone.
    alerts.errors.clear();
    WriteFile(shell::SettingsFile().path(), row.file);
    shell::SettingsMenuChecks checks;
    const shell::SavedVoice voice = ReadEverything(checks);
    EXPECT_EQ(resources::LanguageBase, row.language);
    EXPECT_EQ(runtime::Machine().SoundVolume, row.volume);
    EXPECT_EQ(voice.pitch, row.pitch);
    EXPECT_EQ(voice.speed, row.speed);
    EXPECT_EQ(voice.volume, row.voice_volume);
    // Every text of the language in force is there, the last one too.
    EXPECT_FALSE(resources::LocalString(resources::TextId::BrailleKeyboardCommand).empty());
    EXPECT_FALSE(resources::LocalString(resources::TextId::EchoTableName).empty());
    // The box quotes the value as the file spells it, 0x7fffffff and not its decimal form. It must
    // also be the only one: volumes cut in the same row raise no error.
    if (row.language_named) {
      // Said in Czech, the language now in force.
      EXPECT_EQ(alerts.errors, std::vector<std::string>{platform::Utf8ToCp1250(
                                   "Soubor nastavení " + shell::SettingsFile().path().string() + " určuje jazyk " +
                                   row.language_named + ", který neexistuje; použije se čeština.")});
    } else {
      EXPECT_TRUE(alerts.errors.empty());
    }
    EXPECT_EQ(File(), row.file) << "the file is left as it is";
  }
}

// LC_ALL wins over LC_MESSAGES, and LC_MESSAGES over LANG. LANGUAGE wins over LANG and may list
// several languages, the first of which counts in sk:cs; set but empty, it is passed over. The
// language code has to match as a whole, and one the program has no texts for gives English.
TEST(DesktopLanguage, FollowsTheVariablesAsGettextDoes) {
  struct Row {
    std::map<std::string, std::string> environment;
    int language;
  };
  const Row rows[] = {
      {{}, resources::kEnglish},
      {{{"LANG", "cs_CZ.UTF-8"}}, resources::kCzech},
      {{{"LANG", "sk_SK.UTF-8"}}, resources::kSlovak},
      {{{"LANG", "en_US.UTF-8"}}, resources::kEnglish},
      {{{"LANG", "de_DE.UTF-8"}}, resources::kEnglish},
      {{{"LANG", "C.UTF-8"}}, resources::kEnglish},
      {{{"LANG", "csb_PL.UTF-8"}}, resources::kEnglish},  // Kashubian, not Czech
      {{{"LANG", "cs"}}, resources::kCzech},
      {{{"LANGUAGE", "sk:cs"}, {"LANG", "en_US.UTF-8"}}, resources::kSlovak},
      {{{"LANGUAGE", ""}, {"LANG", "cs_CZ.UTF-8"}}, resources::kCzech},
      {{{"LC_ALL", "sk_SK.UTF-8"}, {"LC_MESSAGES", "cs_CZ.UTF-8"}, {"LANG", "en_US.UTF-8"}}, resources::kSlovak},
      {{{"LC_MESSAGES", "cs_CZ.UTF-8"}, {"LANG", "en_US.UTF-8"}}, resources::kCzech},
  };
  for (const Row& row : rows) {
    std::string shown;
    for (const auto& [name, value] : row.environment) shown += name + "=" + value + " ";
    SCOPED_TRACE(shown);
    // Takes the place of getenv, so the process environment is left alone. Like getenv it tells an
    // unset variable (null) from an empty one (""); the returned pointer stays valid because it
    // points into the row's map.
    const auto variable = [&row](const char* name) -> const char* {
      const auto found = row.environment.find(name);
      return found == row.environment.end() ? nullptr : found->second.c_str();
    };
    EXPECT_EQ(shell::LanguageOfDesktop(variable), row.language);
  }
}

// Three starts in a row: no file, then the file the first one wrote, then a file that lacks the
// language. The desktop is asked only in the first case.
TEST_F(Settings, AFirstStartSpeaksTheDesktopsLanguageAndKeepsItAndAnExistingFileKeepsItsOwn) {
  setenv("LANGUAGE", "sk", 1);
  shell::SettingsMenuChecks checks;
  ReadEverything(checks);
  EXPECT_EQ(resources::LanguageBase, resources::kSlovak);
  // 3000 is the number of the Slovak block.
  EXPECT_NE(File().find("language=3000"), std::string::npos) << File();
  // The next start reads the file, whatever the desktop says now.
  setenv("LANGUAGE", "cs", 1);
  // The file's 3000 wins although the desktop now says Czech.
  ReadEverything(checks);
  EXPECT_EQ(resources::LanguageBase, resources::kSlovak);
  // A file of an earlier version, without the language, keeps its Czech.
  WriteFile(shell::SettingsFile().path(), "[sounds]\nsndvolume=0\n");
  setenv("LANGUAGE", "en", 1);
  // Slovak is still in memory from the read before, so Czech here has to come from the fallback
  // and not from a leftover or from the desktop's English.
  ReadEverything(checks);
  EXPECT_EQ(resources::LanguageBase, resources::kCzech);
  unsetenv("LANGUAGE");
}

TEST_F(Settings, TheEnvironmentDialogReadsAMissingLanguageQuietly) {
  WriteFile(shell::SettingsFile().path(), "[environment]\nlanguage=2147483647\n");
  // Set to another language first, so that the 1000 below can only come from the call. The same
  // value read without Quiet raises an error box.
  resources::LanguageBase = 3000;
  shell::ReadLanguage(shell::LanguageFallback::Quiet);
  EXPECT_EQ(resources::LanguageBase, 1000);
  EXPECT_TRUE(alerts.errors.empty());
}

TEST_F(Settings, AFolderInTheFilesPlaceReadsAsDefaultsAndIsNeverReplaced) {
  std::filesystem::create_directory(shell::SettingsFile().path());
  // Something inside the folder shows whether a refused write removed or replaced it.
  WriteFile(shell::SettingsFile().path() / "inside", "mine");
  ExpectReadsAsDefaultsAndRefusesWrites("Is a directory");
  EXPECT_EQ(ReadFile(shell::SettingsFile().path() / "inside"), "mine");
  // The folder is the only entry left, so the refused writes leave no temporary file beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST_F(Settings, AFileWithoutReadPermissionReadsAsDefaultsAndIsNeverReplaced) {
  // Root passes over permission bits, and the chmod below would then deny nothing; hence the test
  // runs as an ordinary user and stops if it cannot.
  testing_support::AsOrdinaryUser user(dir.path());
  ASSERT_TRUE(user.ok());
  // Both values differ from the defaults 1000 and 0, so a read that got through in spite of the
  // mode would be noticed.
  const std::string text = "[environment]\nlanguage=2000\n[sounds]\nsndvolume=-3000\n";
  WriteFile(shell::SettingsFile().path(), text);
  ::chmod(shell::SettingsFile().path().c_str(), 0200);
  // Mode 0200 does allow writing. The writes must be refused all the same, as the text that cannot
  // be read would otherwise be lost.
  ExpectReadsAsDefaultsAndRefusesWrites("Permission denied");
  ::chmod(shell::SettingsFile().path().c_str(), 0600);
  EXPECT_EQ(File(), text);
}

TEST_F(Settings, WritesGoToTheSameSectionsThatAreRead) {
  speech::State().VoiceAllowed = true;
  runtime::Machine().SoundsEnabled = false;
  runtime::Machine().SoundVolume = -2600;
  keyboard::Keys().BrailleKeyboard = true;
  resources::LanguageBase = 3000;
  // Each of the four calls saves a group of its own, and none may drop what the ones before it
  // wrote to the shared file.
  shell::SaveSettings();
  shell::WriteSapi5(true);
  shell::WriteLanguage();
  shell::WriteVoiceSettings({"Jakub", 50, 200, 255});

  // Forgets the values in memory, so that what is checked below was read from the file.
  speech::ResetSpeechState();
  runtime::ResetMachineState();
  keyboard::ResetKeyboardState();
  resources::ResetLanguageState();
  shell::SettingsMenuChecks checks;
  shell::ReadLanguage();
  shell::LoadSettings(checks);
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
  // The name alone, read by its own call, must agree with the one among the parameters.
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
  // Starts from the opposite value, so the false below must have come from the file.
  speech::State().VoiceAllowed = true;
  shell::ReadVoiceAllowed();
  EXPECT_FALSE(speech::State().VoiceAllowed);
}

TEST_F(Settings, AReadOnlyFileRaisesUnableToWriteWithTheFullPath) {
  WriteFile(shell::SettingsFile().path(), "[keyboard]\nbraillekeys=0\n");
  ::chmod(shell::SettingsFile().path().c_str(), 0444);
  // Differs from the 0 in the file, which gives the save a change to write.
  keyboard::Keys().BrailleKeyboard = true;
  try {
    shell::SaveSettings();
    FAIL() << "written";
  } catch (const platform::SettingsWriteError& e) {
    EXPECT_EQ(std::string(e.what()), UnableToWrite("Permission denied"));
  }
  EXPECT_TRUE(keyboard::Keys().BrailleKeyboard) << "the new value stays in force in memory";
  // The refused save leaves the old line whole, neither emptied nor half written.
  EXPECT_EQ(File(), "[keyboard]\nbraillekeys=0\n");
}

}  // namespace

namespace {

// The dot keys and one-hand entry: a value that works is taken; one that cannot work is refused in
// the language in force, naming the value, the file and the key at fault, and the default is kept.
TEST_F(Settings, KeyboardChoicesAreTakenOrRefusedByName) {
  struct Row {
    const char* name;
    const char* keyboard;  // the [keyboard] section's lines
    int language;
    // Key codes in the order the file gives them. Letters are stored as capitals, so SDFjk;
    // becomes S D F J K, and the semicolon is stored as 186 instead of its character code.
    std::array<int, 6> dotKeys;
    bool oneHand;
    // A space is the default, and a letter is stored as its capital. An end key that is also a dot
    // key is refused alone: with rewuio and o, the dot keys and one-hand entry stay as chosen and
    // only the end key goes back to the space.
    int endKey;
    const char* error;  // UTF-8, with %F for the file's path; empty for none
    // Last and with a default, so that only the row turning the display off has to name it.
    bool brailleDisplay = true;
  } rows[] = {
      {"none", "", 2000, keyboard::kDefaultDotKeys, false, ' ', ""},
      {"chosen", "dotkeys=SDFjk;\nonehand=1\nonehandend=g\nbrailledisplay=0\n", 2000, {'S', 'D', 'F', 'J', 'K', 186},
       true, 'G', "", false},
      {"five keys", "dotkeys=fdsjk\n", 2000, keyboard::kDefaultDotKeys, false, ' ',
       "The settings file %F gives the dot keys \"fdsjk\", which are not six different keys; F D S J K L are used."},
      {"a game key, in Slovak", "dotkeys=fdsjk,\n", 3000, keyboard::kDefaultDotKeys, false, ' ',
       "Súbor nastavení %F určuje klávesy bodov \"fdsjk,\", medzi ktorými je kláves hry \",\"; použijú sa F D S J K L."},
      {"end key on a dot, in Czech", "dotkeys=rewuio\nonehand=1\nonehandend=o\n", 1000, {'R', 'E', 'W', 'U', 'I', 'O'},
       true, ' ',
       "Soubor nastavení %F určuje klávesu \"o\" pro konec znaku psaného jednou rukou, což není klávesa mimo klávesy "
       "bodů; použije se mezerník."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    alerts.errors.clear();
    // The language is in the same file, and ReadLanguage runs before LoadSettings, so the refusal
    // is worded in the row's own language.
    const std::string file = "[environment]\nlanguage=" + std::to_string(row.language) + "\n[keyboard]\n" + row.keyboard;
    WriteFile(shell::SettingsFile().path(), file);
    shell::SettingsMenuChecks checks;
    shell::ReadLanguage();
    shell::LoadSettings(checks);
    EXPECT_EQ(keyboard::Keys().DotKeys, row.dotKeys);
    EXPECT_EQ(keyboard::Keys().OneHand, row.oneHand);
    EXPECT_EQ(keyboard::Keys().OneHandEndKey, row.endKey);
    EXPECT_EQ(keyboard::Keys().BrailleDisplay, row.brailleDisplay);
    std::string expected = row.error;
    // The path lies in a temporary folder known only at run time, so the table holds a mark that
    // is replaced here.
    if (const auto at = expected.find("%F"); at != std::string::npos) {
      expected.replace(at, 2, shell::SettingsFile().path().string());
    }
    if (expected.empty()) {
      EXPECT_TRUE(alerts.errors.empty());
    } else {
      // An assertion that stops the test, because the next line takes the first element of the
      // list.
      ASSERT_EQ(alerts.errors.size(), 1u);
      // Boxes get their text in code page 1250; it is turned back into UTF-8 to be compared with
      // the literals of the table.
      EXPECT_EQ(platform::Cp1250ToUtf8(alerts.errors[0]), expected);
    }
    EXPECT_EQ(File(), file) << "reading writes nothing";
  }
}

}  // namespace
