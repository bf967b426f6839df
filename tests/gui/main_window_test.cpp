// The main window and its start-up on the offscreen platform: menus, commands and keys, over fake
// engines.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <filesystem>

#include "keyboard/keyboard_state.h"
#include "keyboard/main_keys.h"
#include "keyboard/tables.h"
#include "platform/cp1250.h"
#include "platform/qt/qt_services.h"
#include "platform/services.h"
#include "resources/host_texts.h"
#include "resources/language_texts.h"
#include "runtime/machine.h"
#include "runtime/screen.h"
#include "runtime/tones.h"
#include "shell/main_window.h"
#include "shell/screen_reader.h"
#include "shell/settings.h"
#include "shell/start_up.h"
#include "speech/speech_layer.h"
#include "speech/spoken_window.h"
#include "tests/fakes/fake_engines.h"
#include "tests/fakes/fake_sound.h"
#include "tests/fakes/recording_alerts.h"
#include "tests/unit/test_support.h"

namespace {

using testing_support::ReadFile;
using testing_support::WriteFile;


class MainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::InstallServices({&pump, nullptr, &alerts, &exit});
    shell::SetSettingsPath(dir.path() / "lunira.ini");
    speech::InstallEngineFactories({[this]() -> std::unique_ptr<speech::ModeEngine> {
                                      ++enginesStarted;
                                      if (!engineFailure.empty()) throw speech::EngineError(engineFailure);
                                      return std::make_unique<fakes::FakeModeEngine>(
                                          std::vector<speech::VoiceMode>{{"1", "Czech"}}, log);
                                    },
                                    [this] { return std::make_unique<fakes::FakeSystemVoice>(log); }});
    // The data files the start-up reads, in the working directory.
    std::vector<platform::WaveItem> items;
    for (const char* name : {"snd13", "beep"}) {
      platform::WaveItem item;
      item.name = name;
      item.looped = std::string(name) == "snd13";
      item.sampleRate = 28160;
      item.samples.assign(64, 0.1f);
      items.push_back(item);
    }
    WriteFile("sounds.dat", platform::WaveBank::Serialize(items));
    WriteFile("czech.ebt", "[prefixes]\n#cap=6\n[characters]\na=1\n");
    WriteFile("czech.eky", "97=a\n");
  }
  void TearDown() override {
    shell::InstallScreenReaderProbe(nullptr);
    startUp.reset();
    window.reset();
    speech::ResetSpeechState();
    runtime::ResetMachineState();
    keyboard::ResetKeyboardState();
    keyboard::ResetKeyboardTables();
    resources::ResetLanguageState();
    shell::ResetShellSettings();
    platform::InstallServices({});
  }
  // The main window's part of the start-up, in one go.
  void RunStartUp() {
    startUp = std::make_unique<shell::StartUp>(*window, lifetime, nullptr, nullptr);
    startUp->showFirstScreen();
    startUp->load();
  }
  shell::TForm1& Start() {
    startUp.reset();
    window = std::make_unique<shell::TForm1>("lunira", held, lifetime);
    RunStartUp();
    window->show();
    // Tones go to a recording output from here on; the timer ends each tone at once.
    runtime::InstallSound({bank(), &output, &timer});
    return *window;
  }
  const platform::WaveBank* bank() {
    m_bank = platform::WaveBank::Load("sounds.dat");
    return &m_bank;
  }
  std::vector<std::string> ScreenText() {
    const QStringList lines = window->printmemo->toPlainText().split('\n');
    std::vector<std::string> out;
    for (const QString& line : lines) out.push_back(line.toStdString());
    return out;
  }

  testing_support::TempWorkDir dir;
  platform::QtEventPump pump;
  fakes::RecordingAlerts alerts;
  fakes::ThrowingExit exit;
  platform::HeldKeys held;
  fakes::CallLog log;
  fakes::RecordingSoundOutput output{std::chrono::steady_clock::now()};
  fakes::ImmediateTimer timer;
  platform::WaveBank m_bank;
  // No audio device when `deviceMissing`; the silent device then stands in.
  bool deviceMissing = false;
  bool silentDeviceUsed = false;
  std::string engineFailure;  // the voice-mode engine cannot start, in these words
  int devicesOpened = 0;
  int enginesStarted = 0;
  shell::Lifetime lifetime{[this]() -> std::unique_ptr<platform::AudioDevice> {
                             ++devicesOpened;
                             if (deviceMissing) throw platform::NoSoundOutput("no device");
                             return std::make_unique<fakes::FakeAudioDevice>();
                           },
                           [this] {
                             silentDeviceUsed = true;
                             return std::make_unique<fakes::FakeAudioDevice>();
                           },
                           [] {}};
  std::unique_ptr<shell::TForm1> window;
  std::unique_ptr<shell::StartUp> startUp;
};

TEST_F(MainWindow, FirstStartOnACzechDesktopIsCzechWith24EmptyLinesAndASettingsFile) {
  shell::TForm1& w = Start();
  EXPECT_EQ(w.windowTitle().toStdString(), "lunira - P\xC5\x99" "eklada\xC4\x8D Lunira Basicu");
  EXPECT_EQ(w.Programmenu->title().toStdString(), "&Program");
  EXPECT_EQ(w.settingsmenu->title().toStdString(), "Na&staven\xC3\xAD");
  EXPECT_EQ(w.soundssubmenu->text().toStdString(), "&Zvuky...");
  EXPECT_EQ(w.Startsubmenu->shortcut(), QKeySequence("Ctrl+S"));
  EXPECT_EQ(ScreenText(), std::vector<std::string>(24, ""));
  EXPECT_EQ(ReadFile(shell::SettingsFile().path()), "[environment]\nlanguage=1000\n[voice]\nvoiceallowed=1\n");
  EXPECT_TRUE(runtime::Machine().SoundsEnabled);
  EXPECT_FALSE(w.usesapi5submenu->isChecked());
  EXPECT_FALSE(w.braillekeyboarditem->isChecked());
  EXPECT_TRUE(w.Voicesubmenu->isEnabled());
  EXPECT_EQ(keyboard::Tables().CharCount, 1) << "the Braille table was read";
  EXPECT_EQ(keyboard::Tables().EchoTable[0].text, "a") << "the echo table was read";
}

// An English desktop (LANG=en_US.UTF-8, no LANGUAGE) and no settings file: English captions and an
// English title said, and the language kept in the new file.
TEST_F(MainWindow, FirstStartOnAnEnglishDesktopCaptionsAndSpeaksEnglish) {
  const std::string czech_desktop = qEnvironmentVariable("LANGUAGE").toStdString();
  unsetenv("LANGUAGE");
  setenv("LANG", "en_US.UTF-8", 1);
  shell::TForm1& w = Start();
  setenv("LANGUAGE", czech_desktop.c_str(), 1);
  setenv("LANG", "C.UTF-8", 1);
  EXPECT_EQ(w.windowTitle().toStdString(), "lunira - Lunira Basic Interpreter");
  EXPECT_EQ(w.settingsmenu->title().toStdString(), "&Settings");
  EXPECT_EQ(ReadFile(shell::SettingsFile().path()), "[environment]\nlanguage=2000\n[voice]\nvoiceallowed=1\n");
  // With the keys, the window says its title, in English.
  w.activateWindow();
  // (Beside a screen reader the hint follows in the same text.)
  EXPECT_TRUE(QTest::qWaitFor([&] {
    return std::any_of(log.begin(), log.end(), [](const std::string& call) {
      return call.rfind("TextData(lunira - Lunira Basic Interpreter", 0) == 0;
    });
  })) << testing::PrintToString(log);
}

// F1 in the main window says its keys, and while a game runs the game's too.
TEST_F(MainWindow, F1SaysTheWindowsKeysAndTheGamesWhileOneRuns) {
  shell::TForm1& w = Start();
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  const std::string keys = "TextData(" + resources::HostText(resources::HostTextId::KeysOfMainWindow) + ")";
  const std::string game = resources::HostText(resources::HostTextId::KeysOfGame);
  log.clear();
  QTest::keyClick(w.printmemo, Qt::Key_F1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !log.empty() && log.back().rfind("TextData(", 0) == 0; }));
  EXPECT_EQ(log.back().rfind(keys.substr(0, keys.size() - 1), 0), 0u) << log.back();
  w.Startsubmenu->setEnabled(false);  // as while a game runs
  log.clear();
  QTest::keyClick(w.printmemo, Qt::Key_F1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !log.empty() && log.back().rfind("TextData(", 0) == 0; }));
  EXPECT_NE(log.back().find(game), std::string::npos) << log.back();
  EXPECT_TRUE(runtime::Machine().KeyBuffer.empty()) << "F1 is no key of the game";
}

// A key cuts what the window says of itself (here its keys, a long text) at once, as it cuts the
// program's own texts, also a key whose shortcut then starts something.
TEST_F(MainWindow, AnyKeyCutsWhatTheWindowSaysOfItself) {
  shell::TForm1& w = Start();
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  QTest::keyClick(w.printmemo, Qt::Key_F1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !log.empty() && log.back().rfind("TextData(", 0) == 0; }));
  // Still speaking (as the engine's start reports it; the fake sends none), before any game: speech is
  // not yet ready for the program, so the program's own stop would not cut it.
  speech::State().Sapi4Speaking = true;
  ASSERT_FALSE(speech::State().SpeechReady);
  log.clear();
  QTest::keyClick(w.windowHandle(), Qt::Key_X);
  EXPECT_NE(std::find(log.begin(), log.end(), "AudioReset"), log.end()) << testing::PrintToString(log);
}

// Beside a screen reader, the first start says how to hear the program's voice alone, once for good;
// F1 says it again.
TEST_F(MainWindow, BesideAScreenReaderTheHintIsSaidOnceAndF1SaysItAgain) {
  shell::InstallScreenReaderProbe([] { return true; });
  const std::string hint = resources::HostText(resources::HostTextId::ScreenReaderHint);
  const auto said_with_hint = [&] {
    return std::count_if(log.begin(), log.end(), [&](const std::string& c) { return c.find(hint) != std::string::npos; });
  };
  shell::TForm1& w = Start();
  w.activateWindow();
  EXPECT_TRUE(QTest::qWaitFor([&] { return said_with_hint() == 1; })) << testing::PrintToString(log);
  EXPECT_NE(ReadFile(shell::SettingsFile().path()).find("screenreaderhint=1"), std::string::npos);
  // The next start: not again.
  log.clear();
  shell::TForm1& again = Start();
  again.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&again));
  // The opening is one text: said without the hint.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !log.empty(); }));
  EXPECT_EQ(said_with_hint(), 0) << testing::PrintToString(log);
  QTest::keyClick(again.printmemo, Qt::Key_F1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return said_with_hint() == 1; })) << testing::PrintToString(log);
  shell::InstallScreenReaderProbe(nullptr);
}

// The environment item is heard with the word for what it chooses, in each language; its caption is
// the system's.
TEST_F(MainWindow, TheEnvironmentItemIsHeardWithTheWordLanguage) {
  shell::TForm1& w = Start();
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  EXPECT_EQ(w.environmentsubmenu->text().toStdString().find("jazyk"), std::string::npos);
  log.clear();
  w.settingsmenu->popup(w.mapToGlobal(QPoint(0, 0)));
  w.settingsmenu->setActiveAction(w.environmentsubmenu);
  const std::string caption = platform::SpokenCaption(w.environmentsubmenu->text());
  EXPECT_TRUE(QTest::qWaitFor([&] {
    return std::any_of(log.begin(), log.end(), [&](const std::string& call) {
      return call.find(caption + " jazyk") != std::string::npos;
    });
  })) << testing::PrintToString(log);
  w.settingsmenu->hide();
}

// The window says where the user is when it gets the keys back from another application: its title
// and the row the cursor is on.
TEST_F(MainWindow, BackFromAnotherApplicationTheWindowSaysItsTitleAndTheCursorsRow) {
  shell::TForm1& w = Start();
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  runtime::Machine().screenLines[3] = "chce\xB9 pravidl\xE1?";
  runtime::Machine().ScreenCursor.SetRow(3);
  log.clear();
  speech::NoteKeysLeftTheApplication();
  QEvent away(QEvent::WindowDeactivate);
  QApplication::sendEvent(&w, &away);
  QEvent back(QEvent::WindowActivate);
  QApplication::sendEvent(&w, &back);
  const std::string expected = "TextData(" + platform::FromQString(w.windowTitle()) + ". chce\xB9 pravidl\xE1?)";
  EXPECT_TRUE(QTest::qWaitFor([&] { return std::find(log.begin(), log.end(), expected) != log.end(); }))
      << testing::PrintToString(log);
}

// The window shows between the two halves: the first must not wait for the sound device, an engine
// or a file beyond the settings' language, or the start waits for them again.
TEST_F(MainWindow, TheFirstScreenIsCaptionedBeforeTheDeviceTheEnginesAndTheFilesAreTouched) {
  WriteFile(shell::SettingsFile().path(), "[environment]\nlanguage=2000\n");
  window = std::make_unique<shell::TForm1>("lunira", held, lifetime);
  startUp = std::make_unique<shell::StartUp>(*window, lifetime, nullptr, nullptr);
  startUp->showFirstScreen();
  EXPECT_EQ(window->windowTitle().toStdString(), "lunira - Lunira Basic Interpreter");
  EXPECT_EQ(window->settingsmenu->title().toStdString(), "&Settings");
  EXPECT_EQ(ScreenText(), std::vector<std::string>(24, ""));
  EXPECT_EQ(devicesOpened, 0);
  EXPECT_EQ(enginesStarted, 0);
  EXPECT_EQ(keyboard::Tables().CharCount, 0) << "the Braille table waits";

  startUp->load();
  EXPECT_EQ(devicesOpened, 1);
  EXPECT_EQ(enginesStarted, 1);
  EXPECT_EQ(keyboard::Tables().CharCount, 1);
}

// The window can be closed between the halves (a window manager's close box): the close waits for
// the memory image to be read, so that what is saved is the user's, not an empty one.
TEST_F(MainWindow, ACloseBetweenTheHalvesWaitsForTheSecondAndSavesTheMemoryImageItRead) {
  std::string image(65536, '\0');
  image[7] = 42;
  WriteFile("ram.dat", image);
  window = std::make_unique<shell::TForm1>("lunira", held, lifetime);
  startUp = std::make_unique<shell::StartUp>(*window, lifetime, nullptr, nullptr);
  startUp->showFirstScreen();
  window->show();
  EXPECT_FALSE(window->close()) << "closed before the memory image was read";
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(ReadFile("ram.dat"), image);

  startUp->load();
  QCoreApplication::processEvents();
  EXPECT_FALSE(window->isVisible()) << "the close asked for was forgotten";
  EXPECT_EQ(ReadFile("ram.dat"), image);
}

TEST_F(MainWindow, TheLanguageOfTheSettingsFileCaptionsTheWindowAndTheMenus) {
  WriteFile(shell::SettingsFile().path(), "[environment]\nlanguage=2000\n");
  shell::TForm1& w = Start();
  EXPECT_EQ(w.windowTitle().toStdString(), "lunira - Lunira Basic Interpreter");
  EXPECT_EQ(w.settingsmenu->title().toStdString(), "&Settings");
  EXPECT_EQ(w.Voicesubmenu->text().toStdString(), "&Voice...");
}

TEST_F(MainWindow, TheVoiceItemFollowsVoiceAllowedAndTheSapi5Item) {
  struct Row {
    const char* file;
    bool enabled;
  } rows[] = {{"[voice]\nvoiceallowed=0\n", false},
              {"[voice]\nvoiceallowed=1\nsapi5=1\n", false},
              {"[voice]\nvoiceallowed=1\n", true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    WriteFile(shell::SettingsFile().path(), row.file);
    EXPECT_EQ(Start().Voicesubmenu->isEnabled(), row.enabled);
  }
}

// Each step of the start-up fails alone: it is said, and the steps after it still run.
struct FailingStep {
  const char* name;
  void (*damage)(const std::filesystem::path& folder);
  const char* named;  // in the one box
};

void PrintTo(const FailingStep& step, std::ostream* out) { *out << step.name; }

class StartUpStep : public MainWindow, public ::testing::WithParamInterface<FailingStep> {};

TEST_P(StartUpStep, IsShownAndTheOthersStillRun) {
  GetParam().damage(dir.path());
  window = std::make_unique<shell::TForm1>("lunira", held, lifetime);
  RunStartUp();
  ASSERT_EQ(alerts.errors.size(), 1u);
  EXPECT_NE(alerts.errors[0].find(GetParam().named), std::string::npos) << alerts.errors[0];
  EXPECT_EQ(keyboard::Tables().EchoTable[0].text, "a") << "the echo table was read";
  EXPECT_TRUE(runtime::Machine().RamFileTaken) << "the memory image was read";
  EXPECT_NE(runtime::Sound().bank, nullptr) << "the sound bank was read";
}

INSTANTIATE_TEST_SUITE_P(
    MainWindow, StartUpStep,
    ::testing::Values(FailingStep{"BrailleTableMissing", [](const std::filesystem::path&) { std::filesystem::remove("czech.ebt"); },
                                  "czech.ebt"},
                      // Its folder cannot be made: a file holds the name.
                      FailingStep{"SettingsFileCannotBeMade",
                                  [](const std::filesystem::path& folder) {
                                    WriteFile("folder", "");
                                    shell::SetSettingsPath(folder / "folder" / "lunira.ini");
                                  },
                                  "lunira.ini"}),
    [](const ::testing::TestParamInfo<FailingStep>& info) { return std::string(info.param.name); });

TEST_F(MainWindow, BrailleKeyboardCommandPlaysItsPairAndWritesTheSetting) {
  shell::TForm1& w = Start();
  w.braillekeyboarditem->trigger();
  EXPECT_TRUE(w.braillekeyboarditem->isChecked());
  EXPECT_TRUE(keyboard::Keys().BrailleKeyboard);
  EXPECT_NE(ReadFile(shell::SettingsFile().path()).find("braillekeys=1"), std::string::npos);
  ASSERT_GE(output.calls.size(), 6u);
  EXPECT_EQ(output.calls[0].substr(0, 22), "start snd13 25600 loop") << "400 Hz first: rising";
  EXPECT_EQ(output.calls[3].substr(0, 22), "start snd13 38400 loop");
  output.calls.clear();
  w.braillekeyboarditem->trigger();
  EXPECT_FALSE(w.braillekeyboarditem->isChecked());
  EXPECT_EQ(output.calls[0].substr(0, 22), "start snd13 38400 loop") << "600 Hz first: falling";
  EXPECT_NE(ReadFile(shell::SettingsFile().path()).find("braillekeys=0"), std::string::npos);
}

TEST_F(MainWindow, Sapi5CommandSwitchesTheEngineAndTheVoiceItem) {
  shell::TForm1& w = Start();
  w.usesapi5submenu->trigger();
  EXPECT_TRUE(speech::State().UseSapi5);
  EXPECT_TRUE(speech::State().SpeechReady);
  EXPECT_FALSE(w.Voicesubmenu->isEnabled());
  EXPECT_NE(ReadFile(shell::SettingsFile().path()).find("SAPI5=1"), std::string::npos);
  w.usesapi5submenu->trigger();
  EXPECT_FALSE(speech::State().SpeechReady) << "turning it off leaves the voice to be opened again";
  EXPECT_TRUE(w.Voicesubmenu->isEnabled());
}

TEST_F(MainWindow, StartLocksSixItemsDuringTheRunAndSaysReady) {
  shell::TForm1& w = Start();
  std::vector<bool> during;
  w.setProgram([&] {
    for (QAction* a : {w.Startsubmenu, w.soundssubmenu, w.environmentsubmenu, w.Voicesubmenu, w.usesapi5submenu,
                       w.exitsubmenu, w.braillekeyboarditem}) {
      during.push_back(a->isEnabled());
    }
    during.push_back(w.helpmenu->isEnabled());
  });
  w.StartsubmenuClick();
  EXPECT_EQ(during, (std::vector<bool>{false, false, false, false, false, true, true, false}));
  EXPECT_TRUE(w.Startsubmenu->isEnabled());
  EXPECT_TRUE(w.helpmenu->isEnabled());
  EXPECT_TRUE(runtime::Machine().ProgramStarted);
  EXPECT_EQ(ScreenText()[0].substr(0, 6), "hotovo");
}

// A sighted helper beside the user sees what was just written: the caret on the output cursor, in view
// in the window's first size, the view not scrolled sideways further than the cursor needs.
TEST_F(MainWindow, TheCaretSitsOnTheOutputCursorAndStaysInView) {
  struct Case {
    int newLines;           // rows written before the last text
    std::string lastText;   // written without a new line after it
    int row, column;        // where the caret must be
  };
  const Case cases[] = {
      {2, "chceš pravidlá? stlač hociktorú klávesu", 2, 39},  // a fresh screen: its first rows in view
      {30, "", 23, 0},                                         // scrolled: the last row, at its start
      {23, std::string(79, 'x'), 23, 79},              // far right on the last row
  };
  shell::TForm1& w = Start();
  w.resize(500, 350);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row * 100 + c.column);
    struct Seen {
      int row = -1, column = -1, horizontal = -1, vertical = -1;
      bool inView = false;
    } seen;
    const int columnWidth = w.printmemo->fontMetrics().horizontalAdvance('x');
    w.setProgram([&] {
      runtime::Machine().PrintMode = runtime::kPrintNewLine;
      for (int i = 0; i < c.newLines; ++i) runtime::WriteScreen("row");
      runtime::Machine().PrintMode = runtime::kPrintStay;
      runtime::WriteScreen(platform::Utf8ToCp1250(c.lastText));
      QApplication::processEvents();
      const QTextCursor caret = w.printmemo->textCursor();
      seen.row = caret.blockNumber();
      seen.column = caret.positionInBlock();
      seen.inView = w.printmemo->viewport()->rect().contains(w.printmemo->cursorRect());
      seen.horizontal = w.printmemo->horizontalScrollBar()->value();
      seen.vertical = w.printmemo->verticalScrollBar()->value();
    });
    w.StartsubmenuClick();
    EXPECT_EQ(seen.row, c.row);
    EXPECT_EQ(seen.column, c.column);
    EXPECT_TRUE(seen.inView);
    // Not scrolled sideways when the caret fits without, and never past the caret's column.
    if ((c.column + 1) * columnWidth < w.printmemo->viewport()->width()) {
      EXPECT_EQ(seen.horizontal, 0);
    } else {
      EXPECT_LE(seen.horizontal, c.column * columnWidth);
    }
    if (c.row < 3) {
      EXPECT_EQ(seen.vertical, 0) << "the first rows of a fresh screen are out of view";
    }
  }
}

struct LanguageBox {
  const char* name;
  const char* settings;
  const char* box;  // UTF-8
};
void PrintTo(const LanguageBox& c, std::ostream* out) { *out << c.name; }
class NoAudioDevice : public MainWindow, public testing::WithParamInterface<LanguageBox> {};

TEST_P(NoAudioDevice, IsSaidInTheLanguageInForceAndTheVoiceStaysAllowedOnTheSilentDevice) {
  if (*GetParam().settings) {
    WriteFile("lunira.ini", GetParam().settings);
    WriteFile("english.eky", "97=a\n");
    WriteFile("slovak.eky", "97=a\n");
  }
  deviceMissing = true;
  Start();
  ASSERT_EQ(alerts.errors, std::vector<std::string>{platform::Utf8ToCp1250(GetParam().box)});
  EXPECT_TRUE(silentDeviceUsed);
  EXPECT_TRUE(speech::Sapi4Available()) << "the voice in this process needs no device";
  // A first start writes the voice on; a missing device is no choice of the user's.
  const char* const written = *GetParam().settings ? "voiceallowed=0" : "voiceallowed=1";
  EXPECT_EQ(ReadFile("lunira.ini").find(written) != std::string::npos, !*GetParam().settings) << ReadFile("lunira.ini");
}
INSTANTIATE_TEST_SUITE_P(
    Languages, NoAudioDevice,
    testing::Values(LanguageBox{"Czech", "", "Nelze spustit zvukový výstup: no device"},
                    LanguageBox{"English", "[environment]\nlanguage=2000\n", "Cannot start the sound output: no device"},
                    LanguageBox{"Slovak", "[environment]\nlanguage=3000\n", "Nedá sa spustiť zvukový výstup: no device"}),
    [](const testing::TestParamInfo<LanguageBox>& info) { return std::string(info.param.name); });

TEST_F(MainWindow, AVoiceThatCannotStartIsSaidInItsOwnWordsAndTheSystemVoiceSpeaksInstead) {
  engineFailure = "espeak-ng could not start: No such file or directory";
  shell::TForm1& w = Start();
  ASSERT_EQ(alerts.errors.size(), 1u);
  EXPECT_EQ(alerts.errors[0].rfind(engineFailure + "\n", 0), 0u) << alerts.errors[0];
  EXPECT_TRUE(w.usesapi5submenu->isChecked());
  EXPECT_TRUE(speech::State().UseSapi5);
  EXPECT_TRUE(speech::State().SpeechReady);
  EXPECT_EQ(ReadFile("lunira.ini").find("sapi5"), std::string::npos) << "the user's choice in the file stays";
}

TEST_F(MainWindow, ACommandAskedForAgainWhileItsTonesPlayIsIgnored) {
  struct Row {
    const char* name;
    QAction* shell::TForm1::*item;
    const char* setting;
  } rows[] = {
      {"the Braille keyboard", &shell::TForm1::braillekeyboarditem, "braillekeys=1"},
      {"the system voice", &shell::TForm1::usesapi5submenu, "SAPI5=1"},
  };
  shell::TForm1& w = Start();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QAction* item = w.*row.item;
    output.calls.clear();
    // The second press comes while the first one's tones play (their wait lets events in).
    QTimer::singleShot(0, [item] { item->trigger(); });
    item->trigger();
    EXPECT_TRUE(item->isChecked());
    EXPECT_EQ(std::count_if(output.calls.begin(), output.calls.end(),
                            [](const std::string& call) { return call.rfind("start", 0) == 0; }),
              2)
        << "one pair of tones";
    EXPECT_NE(ReadFile("lunira.ini").find(row.setting), std::string::npos) << ReadFile("lunira.ini");
  }
}

TEST_F(MainWindow, ExitDuringARunEndsTheProcessAtOnceAfterSavingTheMemoryImage) {
  shell::TForm1& w = Start();
  runtime::Machine().Ram[7] = 42;
  w.setProgram([&] { w.exitsubmenuClick(); });
  EXPECT_THROW(w.StartsubmenuClick(), fakes::ExitCalled);
  EXPECT_EQ(ReadFile("ram.dat").size(), 65536u);
  EXPECT_EQ(ReadFile("ram.dat")[7], 42);
  EXPECT_TRUE(w.isVisible()) << "not closed the ordinary way";
}

// A locked menu would be a locked program to a blind user: a run that ends by an error gives back
// the items it locked, and the next Start runs.
TEST_F(MainWindow, AMissingSoundInARunIsShownAndTheItemsAreGivenBack) {
  shell::TForm1& w = Start();
  int runs = 0;
  w.setProgram([&runs] {
    ++runs;
    runtime::PlayTones({300}, 50, 7);  // snd17 is not in this bank
  });
  w.Startsubmenu->trigger();
  ASSERT_EQ(alerts.errors.size(), 1u);
  EXPECT_EQ(alerts.errors[0], "Wave 'snd17' not found");
  for (QAction* item : {w.Startsubmenu, w.soundssubmenu, w.environmentsubmenu, w.usesapi5submenu}) {
    EXPECT_TRUE(item->isEnabled()) << item->text().toStdString();
  }
  EXPECT_TRUE(w.helpmenu->isEnabled());
  w.Startsubmenu->trigger();
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(alerts.errors.size(), 2u);
}

TEST_F(MainWindow, ExitWhenIdleClosesTheWindowAndSavesTheMemoryImage) {
  shell::TForm1& w = Start();
  w.exitsubmenuClick();
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(ReadFile("ram.dat").size(), 65536u);
}

TEST_F(MainWindow, KeysReachTheHandlersBeforeTheTextArea) {
  shell::TForm1& w = Start();
  qApp->installEventFilter(&held);
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  QTest::keyPress(w.windowHandle(), Qt::Key_Up);
  EXPECT_EQ(runtime::Machine().KeyBuffer, "\x81");
  QTest::keyRelease(w.windowHandle(), Qt::Key_Up);
  QTest::keyClick(w.windowHandle(), Qt::Key_K, Qt::NoModifier);
  EXPECT_EQ(runtime::Machine().KeyBuffer, "k");
  QTest::keyPress(w.windowHandle(), Qt::Key_Backspace, Qt::ShiftModifier);
  EXPECT_EQ(runtime::Machine().KeyBuffer, "\x19");
  QTest::keyRelease(w.windowHandle(), Qt::Key_Backspace, Qt::ShiftModifier);
  // A tone sounding is cut by any key-down.
  runtime::Machine().ToneActive = true;
  QTest::keyPress(w.windowHandle(), Qt::Key_A);
  EXPECT_FALSE(runtime::Machine().ToneActive);
  QTest::keyRelease(w.windowHandle(), Qt::Key_A);
  qApp->removeEventFilter(&held);
}

// Ctrl+S after a game: the S let go belongs to the menu's shortcut, so the first question waits for a
// key of its own instead of being answered by the last key of the game.
TEST_F(MainWindow, TheReleaseOfAShortcutsKeyIsNoKeyOfTheProgram) {
  shell::TForm1& w = Start();
  qApp->installEventFilter(&held);
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  QTest::keyClick(w.windowHandle(), Qt::Key_K);  // the game's last key
  runtime::Machine().KeyBuffer.clear();
  std::string afterShortcut = "(not run)", afterKey;
  w.setProgram([&] {
    QTest::keyRelease(w.windowHandle(), Qt::Key_S, Qt::ControlModifier);
    QTest::keyRelease(w.windowHandle(), Qt::Key_Control);
    afterShortcut = runtime::Machine().KeyBuffer;
    QTest::keyClick(w.windowHandle(), Qt::Key_A);
    afterKey = runtime::Machine().KeyBuffer;
  });
  QTest::keyPress(w.windowHandle(), Qt::Key_Control);
  QTest::keyPress(w.windowHandle(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(afterShortcut, "");
  EXPECT_EQ(afterKey, "a") << "a key of the program's own still reaches it";

  // The same physical key, named differently at its release because Shift was let go first (on a
  // Czech layout Shift with the key of "ě" types "2"): still the program's key.
  runtime::Machine().KeyBuffer.clear();
  QKeyEvent press(QEvent::KeyPress, Qt::Key_2, Qt::ShiftModifier, 11, 0, 0, "2");
  QKeyEvent release(QEvent::KeyRelease, 0x011B, Qt::NoModifier, 11, 0, 0, QString::fromUtf8("\xC4\x9B"));
  QCoreApplication::sendEvent(w.windowHandle(), &press);
  QCoreApplication::sendEvent(w.windowHandle(), &release);
  EXPECT_EQ(runtime::Machine().KeyBuffer, "2");
  qApp->removeEventFilter(&held);
}

// The whole path as the composition root wires it: the capital sign typed with J and L, whose keys
// are let go while another application has the keyboard, still makes the next letter a capital.
TEST_F(MainWindow, AChordLetGoInAnotherApplicationLeavesItsPrefixToTheNextChord) {
  WriteFile("czech.ebt", "[prefixes]\n#cap=46\n[characters]\na=1\n[#cap]\nA=1\n");
  shell::TForm1& w = Start();
  keyboard::Keys().BrailleKeyboard = true;
  held.setOnKeysLost(keyboard::ForgetChordInProgress);
  qApp->installEventFilter(&held);
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  QTest::keyPress(w.windowHandle(), Qt::Key_J);
  QTest::keyPress(w.windowHandle(), Qt::Key_L);
  EXPECT_EQ(keyboard::Keys().ActivePrefix, "#cap");
  QApplicationStateChangeEvent away(Qt::ApplicationInactive);
  QCoreApplication::sendEvent(qApp, &away);
  QTest::keyClick(w.windowHandle(), Qt::Key_F);
  EXPECT_EQ(runtime::Machine().KeyBuffer, "A");
  QTest::keyClick(w.windowHandle(), Qt::Key_F);
  EXPECT_EQ(runtime::Machine().KeyBuffer, "a") << "the capital sign acts once";
  qApp->removeEventFilter(&held);
}

}  // namespace
