// The settings windows on the offscreen platform: the sounds dialog, the environment (language)
// dialog, the about box and the voice settings window, over a recording sound output and fake engines.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

#include "keyboard/keyboard_state.h"
#include "platform/audio/wave_bank.h"
#include "platform/qt/qt_services.h"
#include "platform/services.h"
#include "resources/language_texts.h"
#include "runtime/machine.h"
#include "runtime/tones.h"
#include "shell/dialogs.h"
#include "shell/settings.h"
#include "speech/speech_layer.h"
#include "speech/voice_window.h"
#include "tests/fakes/fake_engines.h"
#include "tests/fakes/fake_sound.h"
#include "tests/fakes/recording_alerts.h"
#include "tests/unit/test_support.h"

namespace {

using testing_support::ReadFile;
using testing_support::W;


// Runs `user` once the modal loop that `open` starts is running, as a person at the keyboard would.
// A dialog the user left open is closed afterwards so that a failing test cannot hang.
void WhileShown(QDialog& dialog, const std::function<void()>& user, const std::function<void()>& open) {
  // The timer is armed before open() because open() blocks in the dialog's own event loop. A zero
  // timeout fires once that loop turns, so user() runs with the dialog on screen. An ASSERT that
  // fails inside user() leaves only that lambda; the visibility check after it then rejects the
  // dialog and the test goes on to its own checks.
  bool ran = false;
  QTimer::singleShot(0, &dialog, [&] {
    ran = true;
    user();
    if (dialog.isVisible()) {
      ADD_FAILURE() << "the dialog was still open after the user's actions";
      dialog.reject();
    }
  });
  open();
  EXPECT_TRUE(ran) << "the dialog was never shown";
}

std::string Utf8(const QString& text) { return text.toStdString(); }

// Each test gets a temporary folder holding its own lunira.ini, a small wave bank and fakes that
// record what was played, said or reported. Tests set the process-wide state directly, create a
// dialog, drive it through WhileShown and then look at that state, the records and the file.
// Dialogs must be created after SetUp, since their constructors may read the file and the
// services.
class SettingsWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    // The services and the sound set take plain pointers to members of this fixture, so both must
    // be replaced by empty sets in TearDown, before those members are destroyed.
    platform::InstallServices({&pump, nullptr, &alerts, &exit});
    shell::SetSettingsPath(dir.path() / "lunira.ini");
    std::vector<platform::WaveItem> items;
    for (const char* name : {"snd11", "beep"}) {
      platform::WaveItem item;
      item.name = name;
      // Only snd11 is a looped wave, which is why the expected tone starts below contain the word
      // loop. The bank goes through Serialize and Parse so that it is built by the same parser as
      // a bank read from bytes.
      item.looped = std::string(name) == "snd11";
      item.sampleRate = 28160;
      item.samples.assign(64, 0.1f);
      items.push_back(item);
    }
    bank = platform::WaveBank::Parse(platform::WaveBank::Serialize(items), "test bank");
    runtime::InstallSound({&bank, &output, &timer});
  }
  // Volume, language base, voice permission and chosen voice are globals that outlive a test.
  // Without these resets the next test would start from the values this one left, and the result
  // would depend on the order of the tests.
  void TearDown() override {
    runtime::InstallSound({});
    speech::ResetSpeechState();
    runtime::ResetMachineState();
    resources::ResetLanguageState();
    shell::ResetShellSettings();
    keyboard::ResetKeyboardState();
    platform::InstallServices({});
  }

  // The voice-mode engine with these voices, in this order.
  void InstallVoices(const std::vector<std::string>& names) {
    std::vector<speech::VoiceMode> modes;
    // The ids count from 1 while list rows count from 0: for {"Anna", "Jakub"} Jakub gets id "2"
    // and stands in row 1. The id therefore tells two voices of the same name apart.
    for (std::size_t i = 0; i < names.size(); ++i) modes.push_back({std::to_string(i + 1), names[i]});
    // The factory keeps its own copy of modes because the local vector is gone once this function
    // returns, and it reaches log through this. The factories have to be in place before
    // StartSapi4 is called. The second factory stays null, so no engine of the other kind is
    // offered.
    speech::InstallEngineFactories(
        {[this, modes] { return std::make_unique<fakes::FakeModeEngine>(modes, log); }, nullptr});
    speech::StartSapi4();
  }
  // Valid only after InstallVoices in the same speech state: the enumerator is dereferenced
  // unchecked and cast to the fake that the factory makes.
  fakes::FakeModeEngine& Engine() { return static_cast<fakes::FakeModeEngine&>(*speech::State().enumerator); }
  std::string Settings() { return ReadFile(dir.path() / "lunira.ini"); }
  // The added line break pins the end of the value, so that asking for speed=15 is not answered by
  // a line speed=150.
  bool SettingsHold(const std::string& line) { return Settings().find(line + "\n") != std::string::npos; }
  // The engine calls logged after the last time a voice was opened (its sink registered).
  std::vector<std::string> CallsAfterLastOpen() {
    // The search runs backwards, and base() of a reverse iterator points one past the element
    // found, so the Register call itself is left out. A log of Select, Register, Inject gives just
    // Inject. With no Register at all, base() is the beginning and the whole log is returned.
    auto last = std::find_if(log.rbegin(), log.rend(), [](const std::string& c) { return c.rfind("Register(", 0) == 0; });
    return std::vector<std::string>(last.base(), log.end());
  }
  static bool Holds(const std::vector<std::string>& calls, const std::string& call) {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  }

  testing_support::TempWorkDir dir;
  platform::QtEventPump pump;
  fakes::RecordingAlerts alerts;
  fakes::ThrowingExit exit;
  // The voice window is given this store, while the tests write and read the same lunira.ini
  // through the shell functions. That is how a value written by a test reaches the window.
  shell::VoiceSettingsFile voiceStore;
  // The fake engine writes here and the tests read it, so the order of entries is the order of
  // engine calls. Tests that loop over rows clear it, or an entry from an earlier row could
  // satisfy a later check.
  fakes::CallLog log;
  fakes::RecordingSoundOutput output{std::chrono::steady_clock::now()};
  fakes::ImmediateTimer timer;
  platform::WaveBank bank;
};

// ---- sounds dialog ----

class SoundsDialog : public SettingsWindows {
 protected:
  // The Sounds command with the user's actions; records whether each callback ran.
  void Open(shell::TForm5& dialog, const std::function<void()>& user) {
    // Returns only when the dialog has closed. Values that matter while it is open, such as the
    // volume before Cancel puts it back, have to be copied out inside the user's actions.
    WhileShown(dialog, user, [&] {
      dialog.soundssubmenuClick([this] { ++allowVoiceCalls; },
                                [this](bool enabled) { voiceItemEnabled = enabled; });
    });
  }
  std::vector<std::string> ToneStarts() {
    std::vector<std::string> starts;
    // Keeps only the calls that start a tone and cuts each at " @", because what follows varies
    // from run to run and could not be compared with a fixed text.
    for (const std::string& c : output.calls) {
      if (c.rfind("start ", 0) == 0) starts.push_back(c.substr(0, c.find(" @")));
    }
    return starts;
  }

  // Adds up over every opening in a test; Open does not reset it, so a test with several rows
  // must.
  int allowVoiceCalls = 0;
  // Empty means the callback never ran, which is what Cancel must leave; false means it ran and
  // the voice is off. A plain bool could not tell the two apart.
  std::optional<bool> voiceItemEnabled;
};

// Position p stands for a volume of (p - 100) * 100, in hundredths of a decibel. -2550 lies
// between positions 74 and 75 and goes to 74, whose volume is -2600. The new volume is stored only
// if the slider really moves: a fresh slider stands at 0, so -9950 and -12000, which also map to
// 0, raise no change and stay as they were.
TEST_F(SoundsDialog, FirstOpeningMapsTheVolumeToWholeDecibelsBeforeTheDialogShows) {
  struct Row {
    const char* name;
    std::int32_t volume;
    int position;
    std::int32_t shown_volume;
  } rows[] = {
      {"a hand-edited -2550 drops to -2600", -2550, 74, -2600},
      {"a whole decibel stays", -3000, 70, -3000},
      {"above 0 is kept at full volume", 500, 100, 0},
      {"-9950 maps to position 0: the handler does not run", -9950, 0, -9950},
      {"-10000 is silence, already at position 0", -10000, 0, -10000},
      {"below -10000 is kept at 0 and the handler does not run", -12000, 0, -12000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new dialog for each row, because the rows count on a slider still at its starting position
    // 0. A reused one would stand where the row before left it.
    shell::TForm5 dialog;
    runtime::Machine().SoundVolume = row.volume;
    // -1 and 1 are results no row expects, so they show up as failures if the user's actions never
    // ran.
    int position = -1;
    std::int32_t volume_when_shown = 1;
    Open(dialog, [&] {
      position = dialog.sndvoltrackbar->value();
      volume_when_shown = runtime::Machine().SoundVolume;
      QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    EXPECT_EQ(position, row.position);
    EXPECT_EQ(volume_when_shown, row.shown_volume);
    EXPECT_EQ(runtime::Machine().SoundVolume, row.shown_volume) << "Cancel keeps the value the dialog opened with";
    EXPECT_TRUE(ToneStarts().empty()) << "no tone while the dialog is not yet shown";
    EXPECT_EQ(allowVoiceCalls, 0);
    EXPECT_FALSE(voiceItemEnabled.has_value()) << "Cancel changes nothing else";
  }
}

// The ends of the 32-bit range are the hard case for the mapping: adding an offset to 2147483647,
// or negating -2147483648, would overflow. The value has to be brought into range first and land
// on 100 or 0.
TEST_F(SoundsDialog, AVolumeOutsideItsRangeInTheFileOpensAtTheNearestEnd) {
  struct Row {
    const char* name;
    const char* file;
    int position;
  } rows[] = {
      {"the largest number", "[sounds]\nsndvolume=2147483647\n", 100},
      {"the largest number in hexadecimal", "[sounds]\nsndvolume=0x7fffffff\n", 100},
      {"the smallest number", "[sounds]\nsndvolume=-2147483648\n", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testing_support::WriteFile(dir.path() / "lunira.ini", row.file);
    // LoadSettings wants somewhere to put the menu check marks; only the volume it loads matters
    // to this test.
    shell::SettingsMenuChecks checks;
    shell::LoadSettings(checks);
    shell::TForm5 dialog;
    int position = -1;
    Open(dialog, [&] {
      position = dialog.sndvoltrackbar->value();
      QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    EXPECT_EQ(position, row.position);
    // The out-of-range number is still in the file, byte for byte: neither loading it nor opening
    // and cancelling the dialog writes a corrected one back.
    EXPECT_EQ(Settings(), row.file);
  }
}

TEST_F(SoundsDialog, OpeningTwiceWithTheSameVolumeDoesNotRunTheChangeHandlerAgain) {
  shell::TForm5 dialog;
  runtime::Machine().SoundVolume = -2550;
  Open(dialog, [&] { QTest::keyClick(&dialog, Qt::Key_Escape); });
  // Confirms that the first opening moved the slider and rounded the volume. The second half rests
  // on it: with the slider already at 74, setting 74 again sends no change signal, so -2550 passes
  // through unrounded.
  ASSERT_EQ(runtime::Machine().SoundVolume, -2600);
  // The same hand-edited value again: the position is 74 already, so it is not rounded this time.
  runtime::Machine().SoundVolume = -2550;
  std::int32_t volume_when_shown = 0;
  Open(dialog, [&] {
    volume_when_shown = runtime::Machine().SoundVolume;
    QTest::keyClick(&dialog, Qt::Key_Escape);
  });
  EXPECT_EQ(dialog.sndvoltrackbar->value(), 74);
  EXPECT_EQ(volume_when_shown, -2550);
  EXPECT_EQ(runtime::Machine().SoundVolume, -2550);
}

TEST_F(SoundsDialog, MovingTheSliderPlaysTheTestToneAndCancelRestoresTheVolume) {
  shell::TForm5 dialog;
  speech::State().VoiceAllowed = false;
  // -2600 is position 74, an exact step, so opening the dialog does not alter it. One step to the
  // right gives 75, which is -2500, and Cancel has to come back to -2600.
  runtime::Machine().SoundVolume = -2600;
  std::int32_t volume_after_move = 0;
  std::vector<std::string> tones_while_open;
  Open(dialog, [&] {
    // The tone is played only while the dialog is the active window, and activation arrives as a
    // later event. Pressing the key before that would move the slider in silence.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    dialog.sndvoltrackbar->setFocus();
    QTest::keyClick(dialog.sndvoltrackbar, Qt::Key_Right);
    volume_after_move = runtime::Machine().SoundVolume;
    tones_while_open = ToneStarts();
    QTest::keyClick(dialog.voicecheckbox, Qt::Key_Space);  // a check box change Cancel must drop
    ASSERT_TRUE(dialog.voicecheckbox->isChecked());
    QTest::keyClick(&dialog, Qt::Key_Escape);
  });
  EXPECT_EQ(volume_after_move, -2500) << "every move changes the volume at once";
  EXPECT_EQ(tones_while_open, std::vector<std::string>{"start snd11 64000 loop -2500cdB"})
      << "1000 Hz of set 1 at the new volume";
  EXPECT_EQ(runtime::Machine().LastToneDuration, 100);
  EXPECT_EQ(runtime::Machine().SoundVolume, -2600);
  EXPECT_FALSE(speech::State().VoiceAllowed);
  EXPECT_EQ(allowVoiceCalls, 0);
  EXPECT_EQ(Settings(), "") << "Cancel writes nothing";
}

// The tone depends on the dialog being both visible and active, and each condition is broken in
// turn: first another window is active over a visible dialog, then the dialog is closed. Only the
// tone is held back; the volume still follows the slider.
TEST_F(SoundsDialog, NoTestToneWhileAnotherWindowIsActiveOrTheDialogIsHidden) {
  shell::TForm5 dialog;
  QWidget other;
  other.resize(100, 100);
  std::vector<std::string> tones_while_inactive;
  Open(dialog, [&] {
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ASSERT_TRUE(dialog.isVisible());
    dialog.sndvoltrackbar->setValue(50);
    tones_while_inactive = ToneStarts();
    dialog.reject();
  });
  EXPECT_TRUE(tones_while_inactive.empty());
  // Position 60 is (60 - 100) * 100 = -4000. The change shows that the silence checked next comes
  // from the hidden dialog and not from a handler that did not run.
  dialog.sndvoltrackbar->setValue(60);
  EXPECT_EQ(runtime::Machine().SoundVolume, -4000) << "the handler still ran";
  EXPECT_TRUE(ToneStarts().empty()) << "the dialog is hidden";
}

TEST_F(SoundsDialog, OkWritesTheFourGeneralKeysEvenWithNothingChanged) {
  shell::TForm5 dialog;
  speech::State().VoiceAllowed = false;
  runtime::Machine().SoundsEnabled = true;
  runtime::Machine().SoundVolume = -2550;
  // Space toggles a check box, while Return pressed on it goes on to the dialog's default button,
  // OK. The dialog is accepted with the box as it was.
  Open(dialog, [&] { QTest::keyClick(dialog.voicecheckbox, Qt::Key_Return); });
  EXPECT_TRUE(SettingsHold("voiceallowed=0"));
  EXPECT_TRUE(SettingsHold("lunirasounds=1"));
  // The hand-edited -2550 was rounded when the dialog opened, so OK stores -2600 although the user
  // touched nothing.
  EXPECT_TRUE(SettingsHold("sndvolume=-2600"));
  EXPECT_TRUE(SettingsHold("braillekeys=0"));
  EXPECT_EQ(voiceItemEnabled, std::optional<bool>(false));
  EXPECT_EQ(allowVoiceCalls, 0);
}

// Two different switches are at work. The slider is enabled by the check box at once, but tones
// ask the machine's SoundsEnabled, which changes only on OK. Hence a slider that moves silently in
// the first opening and sounds in the second.
TEST_F(SoundsDialog, WithSoundsOffTheSliderWaitsForTheBoxAndTonesWaitForOk) {
  shell::TForm5 dialog;
  runtime::Machine().SoundsEnabled = false;
  // Position 50. Page up moves two steps to 52, which is -4800; the second opening starts from
  // there and one step left gives 51, or -4900.
  runtime::Machine().SoundVolume = -5000;
  bool enabled_at_start = true;
  bool enabled_after_check = false;
  std::int32_t volume_after_move = 0;
  Open(dialog, [&] {
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    enabled_at_start = dialog.sndvoltrackbar->isEnabled();
    dialog.lunirasoundschk->setFocus();
    QTest::keyClick(dialog.lunirasoundschk, Qt::Key_Space);
    enabled_after_check = dialog.sndvoltrackbar->isEnabled();
    dialog.sndvoltrackbar->setFocus();
    QTest::keyClick(dialog.sndvoltrackbar, Qt::Key_PageUp);
    volume_after_move = runtime::Machine().SoundVolume;
    dialog.okbitbtn->click();
  });
  EXPECT_FALSE(enabled_at_start);
  EXPECT_TRUE(enabled_after_check);
  EXPECT_EQ(volume_after_move, -4800) << "the page keys move two positions";
  EXPECT_TRUE(ToneStarts().empty()) << "sounds were still off";
  EXPECT_TRUE(runtime::Machine().SoundsEnabled);
  EXPECT_TRUE(SettingsHold("lunirasounds=1"));
  EXPECT_TRUE(SettingsHold("sndvolume=-4800"));

  // Now that OK has turned the sounds on, a move is heard.
  Open(dialog, [&] {
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    EXPECT_TRUE(dialog.sndvoltrackbar->isEnabled());
    dialog.sndvoltrackbar->setFocus();
    QTest::keyClick(dialog.sndvoltrackbar, Qt::Key_Left);
    QTest::keyClick(&dialog, Qt::Key_Escape);
  });
  EXPECT_EQ(ToneStarts(), std::vector<std::string>{"start snd11 64000 loop -4900cdB"});
}

// Ticking the box is only a wish; OK checks it against the voice modes present. Without any, the
// user is told, the box is cleared again and 0 is written. UseSapi5 makes no difference to that
// check, as the last row shows.
TEST_F(SoundsDialog, AllowingTheVoiceNeedsVoiceModes) {
  struct Row {
    const char* name;
    bool voice_modes;
    bool use_sapi5;
    int allow_calls;
    bool allowed;
    bool message;
  } rows[] = {
      {"no voice-mode engine: message, the voice stays off", false, false, 0, false, true},
      {"with voice modes the voice is opened", true, false, 1, true, false},
      {"with the system voice in use the voice modes are still opened", true, true, 1, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Drops the engine of the previous row; otherwise a row without voice modes placed after one
    // with them would still find voices. VoiceAllowed and UseSapi5 are set after this for the same
    // reason: the reset would undo them.
    speech::ResetSpeechState();
    alerts.messages.clear();
    allowVoiceCalls = 0;
    voiceItemEnabled.reset();
    if (row.voice_modes) InstallVoices({"Jakub"});
    speech::State().VoiceAllowed = false;
    speech::State().UseSapi5 = row.use_sapi5;
    shell::TForm5 dialog;
    bool box_unchecked_at_start = false;
    Open(dialog, [&] {
      box_unchecked_at_start = !dialog.voicecheckbox->isChecked();
      QTest::keyClick(dialog.voicecheckbox, Qt::Key_Space);
      QTest::keyClick(dialog.voicecheckbox, Qt::Key_Return);
    });
    EXPECT_TRUE(box_unchecked_at_start);
    EXPECT_EQ(allowVoiceCalls, row.allow_calls);
    EXPECT_EQ(speech::State().VoiceAllowed, row.allowed);
    EXPECT_EQ(voiceItemEnabled, std::optional<bool>(row.allowed));
    EXPECT_EQ(dialog.voicecheckbox->isChecked(), row.allowed);
    EXPECT_TRUE(SettingsHold(row.allowed ? "voiceallowed=1" : "voiceallowed=0"));
    if (row.message) {
      EXPECT_EQ(alerts.messages, std::vector<std::string>{W("Nelze povolit hlas. Žádné hlasy nejsou k dispozici.")});
    } else {
      EXPECT_TRUE(alerts.messages.empty());
    }
  }
}

// The opening callback belongs to the change from forbidden to allowed, not to OK as such. With
// the voice allowed beforehand, OK only reports the state to the menu item and opens nothing.
TEST_F(SoundsDialog, AVoiceAlreadyAllowedIsNotOpenedAgain) {
  InstallVoices({"Jakub"});
  speech::State().VoiceAllowed = true;
  shell::TForm5 dialog;
  Open(dialog, [&] { dialog.okbitbtn->click(); });
  EXPECT_EQ(allowVoiceCalls, 0);
  EXPECT_TRUE(speech::State().VoiceAllowed);
  EXPECT_EQ(voiceItemEnabled, std::optional<bool>(true));
}

// ---- environment dialog ----

class EnvironmentDialog : public SettingsWindows {
 protected:
  // The user moves to a language and presses the space bar on it.
  void Click(shell::TForm3& dialog, int index) {
    // The button ids are the item indexes, and each stands for a block of texts at (index + 1) *
    // 1000: 0 is Czech at 1000, 1 English at 2000, 2 Slovak at 3000.
    QAbstractButton* button = dialog.languageButtons->button(index);
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
  }
};

TEST_F(EnvironmentDialog, CreationSelectsTheFirstLanguageThenTakesTheOneFromTheFile) {
  struct Row {
    const char* name;
    const char* file;
    int base;
    const char* title;
  } rows[] = {
      {"no file: Czech", nullptr, 1000, "Nastavení prostředí"},
      {"English in the file", "[environment]\nlanguage=2000\n", 2000, "environment settings"},
      {"Slovak in the file", "[environment]\nlanguage=3000\n", 3000, "Nastavenie prostredia"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove(dir.path() / "lunira.ini");
    if (row.file) testing_support::WriteFile(dir.path() / "lunira.ini", row.file);
    // Set to something other than the first language so that the constructor's work is visible. In
    // the English row the base goes from 3000 to 1000 when item 0 is selected and then to 2000
    // from the file; with no file it stays at 1000.
    resources::LanguageBase = 3000;
    shell::TForm3 dialog;
    ASSERT_EQ(dialog.languageButtons->buttons().size(), 3);
    EXPECT_EQ(Utf8(dialog.languageButtons->button(0)->text()), "Čeština");
    EXPECT_EQ(Utf8(dialog.languageButtons->button(1)->text()), "English");
    EXPECT_EQ(Utf8(dialog.languageButtons->button(2)->text()), "Slovenčina");
    // The selection stays on the first item even when the file names another language. Only the
    // base and the captions follow the file here; the matching button is selected when the dialog
    // is opened by its menu command.
    EXPECT_EQ(dialog.languageButtons->checkedId(), 0);
    EXPECT_EQ(resources::LanguageBase, row.base);
    EXPECT_EQ(Utf8(dialog.windowTitle()), row.title) << "captioned in the language of the file";
  }
}

TEST_F(EnvironmentDialog, CreationOnAFileThatNamesNoLanguageOrCannotBeReadTakesCzechQuietly) {
  struct Row {
    const char* name;
    std::function<void()> prepare;
  } rows[] = {
      {"a folder in the file's place", [this] { std::filesystem::create_directory(dir.path() / "lunira.ini"); }},
      {"the largest number", [this] { testing_support::WriteFile(dir.path() / "lunira.ini", "[environment]\nlanguage=2147483647\n"); }},
      {"the largest number in hexadecimal",
       [this] { testing_support::WriteFile(dir.path() / "lunira.ini", "[environment]\nlanguage=0x7fffffff\n"); }},
      {"between two languages", [this] { testing_support::WriteFile(dir.path() / "lunira.ini", "[environment]\nlanguage=2500\n"); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // remove_all, because the first row leaves a folder where the file belongs; it removes either
    // kind and does nothing when there is neither.
    std::filesystem::remove_all(dir.path() / "lunira.ini");
    row.prepare();
    alerts.errors.clear();
    // With Slovak in force beforehand, ending at 1000 shows that Czech is actively chosen and not
    // merely left over. A value such as 2500 is not rounded to a neighbouring language.
    resources::LanguageBase = 3000;
    // Held by pointer so that the construction alone can stand inside EXPECT_NO_THROW and the
    // dialog still be examined afterwards.
    std::unique_ptr<shell::TForm3> dialog;
    EXPECT_NO_THROW(dialog = std::make_unique<shell::TForm3>());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->languageButtons->checkedId(), 0);
    EXPECT_EQ(resources::LanguageBase, 1000);
    EXPECT_EQ(Utf8(dialog->windowTitle()), "Nastavení prostředí");
    EXPECT_EQ(Utf8(dialog->okbitbtn->text()), "&Ok") << "every caption is there";
    EXPECT_TRUE(alerts.errors.empty()) << "start-up has said it already";
  }
}

// The message depends on the base at opening compared with the base at OK, not on whether anything
// was clicked: from 2000, clicks on Slovak and English end at 2000 again and nothing is said.
// Writing depends on OK alone. The message comes in the language just chosen, since each click
// switches the base at once.
TEST_F(EnvironmentDialog, TheAnswerDecidesWhatIsWrittenAndSaid) {
  struct Row {
    const char* name;
    std::vector<int> clicks;
    bool ok;
    const char* written;  // null: nothing written
    int base;
    std::vector<std::string> messages;
  } rows[] = {
      {"Slovak and OK: written, the message in Slovak", {2}, true, "language=3000", 3000,
       {W("Vykonané zmeny sa prejavia až po najbližšom spustení programu.")}},
      {"the language in force and OK: rewritten, no message", {1}, true, "language=2000", 2000, {}},
      {"no click and OK: rewritten, no message", {}, true, "language=2000", 2000, {}},
      {"there and back and OK: no message", {2, 1}, true, "language=2000", 2000, {}},
      {"Czech and OK: the message in Czech", {0}, true, "language=1000", 1000,
       {W("Provedené změny se projeví až poté, co znovu spustíte program.")}},
      {"Slovak and Cancel: nothing written, the last click stays in force", {2}, false, nullptr, 3000, {}},
      {"Slovak, Czech and Cancel: the last click stays in force", {2, 0}, false, nullptr, 1000, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove(dir.path() / "lunira.ini");
    alerts.messages.clear();
    shell::TForm3 dialog;
    // Has to follow the construction: with no file the constructor sets the base to 1000, which
    // would overwrite a value set earlier and make every row start from Czech.
    resources::LanguageBase = 2000;
    // checkedId() returns -1 when nothing is selected, so -2 is used to mean that the value was
    // never taken.
    int checked_when_shown = -2;
    WhileShown(
        dialog,
        [&] {
          checked_when_shown = dialog.languageButtons->checkedId();
          for (int index : row.clicks) Click(dialog, index);
          QTest::keyClick(&dialog, row.ok ? Qt::Key_Return : Qt::Key_Escape);
        },
        [&] { dialog.environmentsubmenuClick(); });
    EXPECT_EQ(checked_when_shown, 1) << "English is selected for LanguageBase 2000";
    if (row.written) {
      EXPECT_TRUE(SettingsHold(row.written)) << Settings();
    } else {
      EXPECT_EQ(Settings().find("language="), std::string::npos) << Settings();
    }
    EXPECT_EQ(resources::LanguageBase, row.base);
    EXPECT_EQ(alerts.messages, row.messages);
  }
}

TEST_F(EnvironmentDialog, CaptionsFollowEveryClick) {
  struct Row {
    const char* name;
    int index;
    const char* title;
    const char* group;
    const char* ok;
    const char* cancel;
  } rows[] = {
      {"Slovak", 2, "Nastavenie prostredia", "&jazyk", "&Ok", "Zrušiť"},
      {"English", 1, "environment settings", "&Language", "&OK", "Cancel"},
      {"Czech", 0, "Nastavení prostředí", "&jazyk", "&Ok", "Zrušit"},
  };
  shell::TForm3 dialog;
  std::vector<std::array<std::string, 4>> seen;
  WhileShown(
      dialog,
      [&] {
        for (const Row& row : rows) {
          Click(dialog, row.index);
          seen.push_back({Utf8(dialog.windowTitle()), Utf8(dialog.languagergroup->title()), Utf8(dialog.okbitbtn->text()),
                          Utf8(dialog.cancelbitbtn->text())});
        }
        QTest::keyClick(&dialog, Qt::Key_Escape);
      },
      [&] { dialog.environmentsubmenuClick(); });
  // The loop below indexes seen by row, so a user function that stopped early must end the test
  // here instead of reading past the end.
  ASSERT_EQ(seen.size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(seen[i][0], rows[i].title);
    EXPECT_EQ(seen[i][1], rows[i].group);
    EXPECT_EQ(seen[i][2], rows[i].ok);
    EXPECT_EQ(seen[i][3], rows[i].cancel);
  }
}

// The base is turned into an item by whole blocks: below 1000 gives none, 1500 gives item 0, 4000
// would be a fourth item and is held at the last. The base itself changes only when a button
// becomes newly checked, so 4000 turns into 3000, while 1500 stays because Czech was selected at
// creation.
TEST_F(EnvironmentDialog, ALanguageBaseNamingNoBlockSelectsNothingOrTheLast) {
  struct Row {
    const char* name;
    int base;
    int checked;
    int base_when_shown;
  } rows[] = {
      {"0: below the first item, nothing selected", 0, -1, 0},
      {"500: below the first item, nothing selected", 500, -1, 500},
      {"1500: Czech, already selected, so the handler does not run", 1500, 0, 1500},
      {"4000: past the last item, Slovak", 4000, 2, 3000},
      {"9999: past the last item, Slovak", 9999, 2, 3000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    alerts.messages.clear();
    shell::TForm3 dialog;
    resources::LanguageBase = row.base;
    int checked = -2;
    int base_when_shown = -2;
    WhileShown(
        dialog,
        [&] {
          checked = dialog.languageButtons->checkedId();
          base_when_shown = resources::LanguageBase;
          Click(dialog, 1);
          QTest::keyClick(&dialog, Qt::Key_Return);
        },
        [&] { dialog.environmentsubmenuClick(); });
    EXPECT_EQ(checked, row.checked);
    EXPECT_EQ(base_when_shown, row.base_when_shown);
    EXPECT_TRUE(SettingsHold("language=2000")) << "a click sets a valid language again and OK stores it";
    // No row starts at 2000, so the click on English always counts as a change and the message
    // appears, in English.
    EXPECT_EQ(alerts.messages, std::vector<std::string>{"Your changes will be applied after you restart the program."});
  }
}

// ---- about box ----

TEST_F(SettingsWindows, AboutBoxShowsTheVersionInTheLanguageInForce) {
  struct Row {
    const char* name;
    int base;
    const char* version;
    const char* product;
  } rows[] = {
      {"English", 2000, "version 1.7", "Lunira Basic Interpreter"},
      {"Czech", 1000, "verze 1.7", "Překladač Lunira Basicu"},
      {"Slovak", 3000, "verzia 1.7", "Prekladač Lunira Basicu"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The base is set before the box is created because the texts are read after construction
    // without opening it; each row therefore needs its own box.
    resources::LanguageBase = row.base;
    shell::TAboutbox about;
    EXPECT_EQ(Utf8(about.Version->text()), row.version);
    EXPECT_EQ(Utf8(about.ProductName->text()), row.product);
  }
}

// ---- voice settings window ----

class VoiceWindow : public SettingsWindows {};

// The default voice is the first one named exactly Jakub, with case and length counting; if there
// is none, item 0 is taken.
TEST_F(VoiceWindow, FillVoiceListPrefersJakubSpelledExactly) {
  struct Row {
    const char* name;
    std::vector<std::string> voices;
    int row;
  } rows[] = {
      {"Jakub third", {"Anna", "Petr", "Jakub"}, 2},
      {"the first of two Jakubs", {"Anna", "Jakub", "Petr", "Jakub"}, 1},
      {"only other cases of Jakub: item 0", {"Anna", "jakub", "JAKUB"}, 0},
      {"a longer name is not Jakub", {"Petr", "Jakub 2"}, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    speech::ResetSpeechState();
    InstallVoices(row.voices);
    speech::TForm4 window(voiceStore);  // fills the list: the voice is allowed when the file says nothing
    ASSERT_EQ(window.voicelist->count(), static_cast<int>(row.voices.size()));
    EXPECT_EQ(window.voicelist->currentRow(), row.row);
    ASSERT_TRUE(speech::State().ChosenMode.has_value());
    EXPECT_EQ(speech::State().ChosenMode->name, row.voices[static_cast<std::size_t>(row.row)]);
    // Names cannot show which of two Jakubs was taken, but ids can: in the second row the list
    // selects row 1, and the id must be "2", not "4".
    EXPECT_EQ(speech::State().ChosenMode->id, std::to_string(row.row + 1));
  }
}

TEST_F(VoiceWindow, FillingTheListTwiceListsEachVoiceOnce) {
  InstallVoices({"Anna", "Jakub"});
  speech::TForm4 window(voiceStore);
  // The constructor has filled the list already, so this is the second filling. It must start from
  // an empty list, or there would be four entries, and select the default voice again.
  window.FillVoiceList();
  ASSERT_EQ(window.voicelist->count(), 2);
  EXPECT_EQ(Utf8(window.voicelist->item(0)->text()), "Anna");
  EXPECT_EQ(Utf8(window.voicelist->item(1)->text()), "Jakub");
  EXPECT_EQ(window.voicelist->currentRow(), 1);
}

TEST_F(VoiceWindow, AForbiddenVoiceLeavesTheListEmpty) {
  // Written before the window exists, because the constructor decides whether to fill the list.
  // With the voice forbidden no mode is chosen either, so ChosenMode must be tested before use.
  testing_support::WriteFile(dir.path() / "lunira.ini", "[voice]\nvoiceallowed=0\n");
  InstallVoices({"Jakub"});
  speech::TForm4 window(voiceStore);
  EXPECT_EQ(window.voicelist->count(), 0);
  EXPECT_FALSE(speech::State().ChosenMode.has_value());
}

TEST_F(VoiceWindow, LoadVoiceSettingsFindsTheSavedPersonIgnoringCase) {
  struct Row {
    const char* name;
    const char* person;
  } rows[] = {{"exact", "Petr"}, {"lower case", "petr"}, {"upper case", "PETR"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    speech::ResetSpeechState();
    log.clear();
    InstallVoices({"Jakub", "Petr"});
    speech::TForm4 window(voiceStore);
    // The fields are person, pitch, speed and volume. They are saved after the window was created
    // on Jakub, in row 0, so a selection of row 1 can come only from LoadVoiceSettings.
    shell::WriteVoiceSettings({row.person, 50, 150, 255});
    window.LoadVoiceSettings();
    EXPECT_EQ(window.voicelist->currentRow(), 1);
    ASSERT_TRUE(speech::State().ChosenMode.has_value());
    // The chosen mode carries the engine's spelling, whatever case the file uses.
    EXPECT_EQ(speech::State().ChosenMode->name, "Petr");
    EXPECT_TRUE(Holds(log, "Select(Petr)")) << "the voice is opened";
    EXPECT_TRUE(window.pitchtb->isEnabled());
    EXPECT_TRUE(alerts.messages.empty());
  }
}

// An update of espeak-ng may rename a voice: the default voice speaks instead, the user is told once,
// and the file keeps the saved name until the user picks another.
TEST_F(VoiceWindow, APersonNotListedIsSaidOnceAndTheDefaultVoiceSpeaks) {
  // Jakub stands second, so this also tells the default voice from simply taking the first item.
  InstallVoices({"Petr", "Jakub"});
  speech::TForm4 window(voiceStore);
  shell::WriteVoiceSettings({"Zuzana", 50, 150, 255});
  ASSERT_NO_THROW(window.LoadVoiceSettings());
  EXPECT_EQ(alerts.messages, std::vector<std::string>{W("Nelze nalézt hlas uvedený v ini souboru: Zuzana")});
  EXPECT_TRUE(Holds(log, "Select(Jakub)"));
  EXPECT_TRUE(speech::State().SpeechReady);
  ASSERT_NO_THROW(window.LoadVoiceSettings());
  EXPECT_EQ(alerts.messages.size(), 1u) << "said once";
  // Loading with the default voice does not write it back. If it did, the user's choice would be
  // lost for good, even if the voice came back later.
  EXPECT_EQ(shell::ReadVoicePerson(), "Zuzana");
}

TEST_F(VoiceWindow, SavedValuesAreKeptWithinTheEngineRangeAndReachTheEngine) {
  struct Row {
    const char* name;
    speech::VoiceAttribute attribute;
    fakes::FakeAttribute engine;
    shell::SavedVoice saved;
    int position;
    const char* injected;
  } rows[] = {
      {"pitch 0 below the minimum 50", speech::VoiceAttribute::Pitch, {70, 50, 100, true}, {"Jakub", 0, 150, 255}, 50,
       "Inject(\\Pit=50\\)"},
      {"pitch above the maximum", speech::VoiceAttribute::Pitch, {70, 50, 100, true}, {"Jakub", 300, 150, 255}, 100,
       "Inject(\\Pit=100\\)"},
      {"speed within the range", speech::VoiceAttribute::Speed, {150, 80, 450, true}, {"Jakub", 50, 200, 255}, 200,
       "Inject(\\Spd=200\\)"},
      {"volume 255 is a volume word of 65280", speech::VoiceAttribute::Volume, {0x8000, 0, 65535, true},
       {"Jakub", 50, 150, 255}, 255, "Inject(\\Vol=65280\\)"},
      {"volume 1 is a volume word of 256", speech::VoiceAttribute::Volume, {0x8000, 0, 65535, true},
       {"Jakub", 50, 150, 1}, 1, "Inject(\\Vol=256\\)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    speech::ResetSpeechState();
    log.clear();
    InstallVoices({"Jakub"});
    // The engine's range has to be in place before the window opens the voice, and after
    // InstallVoices, which creates the engine being changed.
    Engine().attributes[row.attribute] = row.engine;
    speech::TForm4 window(voiceStore);
    shell::WriteVoiceSettings(row.saved);
    window.LoadVoiceSettings();
    QSlider* bar = row.attribute == speech::VoiceAttribute::Pitch   ? window.pitchtb
                   : row.attribute == speech::VoiceAttribute::Speed ? window.speedtb
                                                                    : window.volumetb;
    EXPECT_EQ(bar->value(), row.position);
    // Only calls after the last opening count, so a tag sent to a voice opened earlier cannot pass
    // for this one.
    EXPECT_TRUE(Holds(CallsAfterLastOpen(), row.injected)) << "the engine follows the track bar";
  }
}

TEST_F(VoiceWindow, ASavedValueEqualToTheEngineInjectsNothing) {
  InstallVoices({"Jakub"});
  speech::TForm4 window(voiceStore);
  shell::WriteVoiceSettings({"Jakub", 50, 150, 255});  // the fake engine's own values
  window.LoadVoiceSettings();
  // Any tag fails the test, be it pitch, speed or volume. A track bar that is already at the saved
  // position sends no change, so there is nothing for the engine to be told.
  for (const std::string& call : CallsAfterLastOpen()) {
    EXPECT_EQ(call.rfind("Inject(", 0), std::string::npos) << call;
  }
}

TEST_F(VoiceWindow, ClosingWithoutOkLeavesTheEngineChangedAndTheFileAsItWas) {
  InstallVoices({"Jakub"});
  speech::TForm4 window(voiceStore);
  shell::WriteVoiceSettings({"Jakub", 50, 150, 255});
  ASSERT_TRUE(SettingsHold("speed=150"));
  int speed_when_shown = 0;
  WhileShown(
      window,
      [&] {
        // Positions are spoken only while the window is active, so the keys have to wait for
        // activation. The speech comes through later events; the qWaitFor calls let those run
        // inside the modal loop instead of looking at the log too early.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // The user acts once the window has said itself.
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.VoiceDialogShown; }));
        speed_when_shown = window.speedtb->value();
        window.speedtb->setFocus();
        EXPECT_TRUE(QTest::qWaitFor([&] { return Holds(log, "TextData(Rychlost 150)"); }))
            << "the control reached says its caption and value";
        QTest::keyClick(window.speedtb, Qt::Key_Right);
        EXPECT_TRUE(QTest::qWaitFor([&] { return Holds(log, "TextData(151)"); }))
            << "the new position is spoken while the window is active";
        QTest::keyClick(&window, Qt::Key_Escape);
      },
      [&] { window.VoicesubmenuClick("lunira"); });
  EXPECT_EQ(speed_when_shown, 150);
  EXPECT_EQ(window.speedtb->value(), 151);
  // The tag goes to the engine as the bar moves, and Escape does not take it back: the engine and
  // the bar stay at 151, while the file, written only on OK, still says 150.
  EXPECT_TRUE(Holds(log, "Inject(\\Spd=151\\)"));
  EXPECT_TRUE(SettingsHold("speed=150")) << "the file keeps the last saved speed";
  EXPECT_FALSE(SettingsHold("speed=151"));
  EXPECT_EQ(log.back(), "TextData(lunira)") << "the main window's title is spoken after closing";
  EXPECT_FALSE(window.VoiceDialogShown);
}

TEST_F(VoiceWindow, ChoosingTheVoiceWithOkSavesItAndSaysSo) {
  InstallVoices({"Jakub", "Petr"});
  speech::TForm4 window(voiceStore);
  shell::WriteVoiceSettings({"Jakub", 50, 150, 255});
  WhileShown(
      window,
      [&] {
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        window.voicelist->setFocus();
        // The window opens on the saved Jakub in row 0, so one step down reaches Petr. The button
        // then saves the selection and closes the window.
        QTest::keyClick(window.voicelist, Qt::Key_Down);
        window.vyberhlasbitbtn->click();
      },
      [&] { window.VoicesubmenuClick("lunira"); });
  EXPECT_TRUE(SettingsHold("person=Petr"));
  EXPECT_EQ(speech::State().ChosenMode->name, "Petr");
  EXPECT_TRUE(Holds(log, "Select(Petr)")) << "loaded again after saving: the voice is opened";
  // After a choice the last thing said is the confirmation, where closing with Escape ends with
  // the main window's title.
  EXPECT_EQ(log.back(), "TextData(" + W("Hlas vybrán.") + ")");
}

}  // namespace

// Opening the window before the first Start opens and shows the voice the user saved; it never saves
// the default voice over it.
TEST_F(VoiceWindow, OpeningBeforeTheFirstStartKeepsTheSavedVoice) {
  InstallVoices({"Jakub", "Petr"});
  speech::TForm4 window(voiceStore);
  // The numbers differ from the fake engine's own 50, 150 and 255, so a speed bar at 170 can only
  // have come from the file.
  shell::WriteVoiceSettings({"Petr", 60, 170, 200});
  // States the starting point: no voice has been opened yet, although creating the window has
  // already chosen Jakub as the default mode. Opening the window must load the file before
  // anything is opened or saved.
  ASSERT_FALSE(speech::State().SpeechReady);
  std::string shown;
  int speed_when_shown = 0;
  WhileShown(
      window,
      [&] {
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        shown = platform::FromQString(window.voicelist->currentItem()->text());
        speed_when_shown = window.speedtb->value();
        QTest::keyClick(&window, Qt::Key_Escape);
      },
      [&] { window.VoicesubmenuClick("lunira"); });
  EXPECT_EQ(shown, "Petr");
  EXPECT_EQ(speed_when_shown, 170);
  EXPECT_TRUE(SettingsHold("person=Petr"));
  EXPECT_TRUE(SettingsHold("speed=170"));
  // Looks through the whole log, including the window's creation, so choosing a default mode there
  // must not open it either.
  EXPECT_FALSE(Holds(log, "Select(Jakub)")) << "the default voice is never opened";
}
