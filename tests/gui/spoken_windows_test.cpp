// What a user who cannot see the screen hears of the boxes, the dialogs and the menus.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include <QApplication>
#include <QDialog>
#include <QVBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include "platform/qt/qt_services.h"
#include "platform/services.h"
#include "platform/cp1250.h"
#include "resources/host_texts.h"
#include "resources/language_texts.h"
#include "runtime/machine.h"
#include "runtime/tones.h"
#include "shell/dialogs.h"
#include "shell/settings.h"
#include "speech/speech_layer.h"
#include "speech/spoken_window.h"
#include "tests/fakes/fake_engines.h"
#include "tests/fakes/fake_sound.h"
#include "tests/fakes/recording_alerts.h"
#include "tests/unit/test_support.h"

namespace {

class Spoken : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::InstallServices({&pump, nullptr, &alerts, &exit});
    shell::SetSettingsPath(dir.path() / "lunira.ini");
    runtime::InstallSound({nullptr, &output, &timer});
  }
  void TearDown() override {
    speech::ObserveSpeech({});  // an observer a test installed goes with the test
    runtime::InstallSound({});
    speech::ResetSpeechState();
    runtime::ResetMachineState();
    resources::ResetLanguageState();
    shell::ResetShellSettings();
    platform::InstallServices({});
  }
  // The voice in this process (recording into `log` as TextData) and the desktop's speech service
  // (recording as Speak), as start-up leaves them.
  void OpenBothVoices() {
    fakes::OpenRecordingVoice(log);
    speech::InstallEngineFactories({nullptr, [this] { return std::make_unique<fakes::FakeSystemVoice>(log); }});
    speech::ConnectSapi5();
  }
  fakes::FakeSystemVoice& SystemVoice() { return static_cast<fakes::FakeSystemVoice&>(*speech::State().systemVoice); }
  // What was said, in order, by either voice.
  std::vector<std::string> Said() const {
    std::vector<std::string> said;
    for (const std::string& call : log) {
      if (call.rfind("TextData(", 0) == 0) said.push_back(call.substr(9, call.size() - 10));
      if (call.rfind("Speak(", 0) == 0 && call.size() > 8) said.push_back(call.substr(6, call.rfind(',') - 6));
    }
    return said;
  }
  std::string LastSaid() const {
    const auto said = Said();
    return said.empty() ? std::string("(nothing)") : said.back();
  }
  // Waits until more than `before` texts have been said (a window says what a step did once the step
  // is over) and gives the last one; "(nothing)" when nothing more came.
  std::string SaidAfter(std::size_t before) const {
    return QTest::qWaitFor([&] { return Said().size() > before; }) ? LastSaid() : std::string("(nothing)");
  }
  // Where nothing may be said there is no event to wait for: the passes in which a window would have
  // said itself are let run.
  static void LetPendingStepsRun() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }

  testing_support::TempWorkDir dir;
  platform::QtEventPump pump;
  fakes::RecordingAlerts alerts;
  fakes::ThrowingExit exit;
  fakes::RecordingSoundOutput output{std::chrono::steady_clock::now()};
  fakes::ImmediateTimer timer;
  fakes::CallLog log;
};

// A box goes through the engine in use when it can, else through the other one, else nowhere; with
// the voice off, nowhere.
TEST_F(Spoken, ABoxIsSaidByTheEngineInUseElseByTheOtherElseByNone) {
  struct Case {
    const char* name;
    bool useSystemVoice, systemVoiceFails, voiceAllowed;
    const char* heard;  // "TextData" (the voice in this process), "Speak" (the service) or ""
  };
  const Case cases[] = {
      {"the voice in this process in use", false, false, true, "TextData"},
      {"the service in use", true, false, true, "Speak"},
      {"the service in use but unreachable", true, true, true, "TextData"},
      {"the voice in this process switched off", false, false, false, ""},
      {"the service in use, the voice switched off", true, false, false, ""},
      {"nothing ready", false, true, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    OpenBothVoices();
    speech::State().UseSapi5 = c.useSystemVoice;
    speech::State().VoiceAllowed = c.voiceAllowed;
    if (c.systemVoiceFails) SystemVoice().failure = "unreachable";
    log.clear();
    speech::Announce("Cannot open file 'ram.dat'");
    const std::string heard = std::string(c.heard);
    if (heard.empty()) {
      EXPECT_EQ(Said(), std::vector<std::string>{});
    } else {
      ASSERT_EQ(log.size(), 1u);
      EXPECT_EQ(log[0].substr(0, heard.size()), heard);
      EXPECT_EQ(LastSaid(), "Cannot open file 'ram.dat'");
    }
    speech::ResetSpeechState();
  }
}

// Before the first Start the chosen voice is not open yet: a window opens it to speak, and leaves
// the Start command its own first step of opening it (and saving it).
TEST_F(Spoken, BeforeTheFirstStartAWindowOpensTheChosenVoiceAndStartStillOpensItAgain) {
  speech::InstallEngineFactories(
      {[this] { return std::make_unique<fakes::FakeModeEngine>(std::vector<speech::VoiceMode>{{"1", "Jakub"}}, log); },
       nullptr});
  speech::StartSapi4();
  speech::State().ChosenMode = speech::VoiceMode{"1", "Jakub"};
  speech::State().VoiceAllowed = true;
  speech::SpeakOver("Nastaven\xED zvuk\xF9");
  EXPECT_EQ(LastSaid(), "Nastaven\xED zvuk\xF9");
  EXPECT_FALSE(speech::State().SpeechReady);
  // The next thing said cuts it, although the voice is not ready for the program yet.
  speech::State().Sapi4Speaking = true;  // as the engine reports while it speaks
  log.clear();
  speech::SpeakOver("Zvuky Luniry");
  EXPECT_EQ(log, (std::vector<std::string>{"AudioReset", "TextData(Zvuky Luniry)"}));

  speech::State().VoiceAllowed = false;
  log.clear();
  speech::SpeakOver("ticho");
  EXPECT_EQ(Said(), std::vector<std::string>{}) << "nothing while speech is off";
}

// The box's text went through the voice in this process because the service in use could not take
// it: closing the box stops that voice too.
TEST_F(Spoken, ClosingABoxStopsItsTextWhicheverEngineTookIt) {
  OpenBothVoices();
  speech::State().UseSapi5 = true;
  SystemVoice().failure = "unreachable";
  speech::Announce("Soubor nelze zapsat");
  ASSERT_EQ(LastSaid(), "Soubor nelze zapsat");
  speech::State().Sapi4Speaking = true;  // as the engine reports while it speaks
  log.clear();
  speech::StopEverySpeech();
  EXPECT_EQ(log, std::vector<std::string>{"AudioReset"});

  SystemVoice().failure.clear();
  speech::State().Sapi4Speaking = false;
  log.clear();
  speech::StopEverySpeech();
  EXPECT_EQ(log, std::vector<std::string>{"Speak(," + std::to_string(speech::kSpeakPurgeBeforeSpeak) + ")"});
}

TEST_F(Spoken, TheRealBoxIsHeardAsItOpensWritesItsTextToStandardErrorAndClosingItSilencesIt) {
  OpenBothVoices();
  platform::QtAlerts boxes;
  int silenced = 0;
  boxes.setVoice(&speech::Announce, [&] { ++silenced; });
  std::vector<std::string> heardWhileOpen;
  QTimer::singleShot(0, [&] {
    heardWhileOpen = Said();
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    box->accept();
  });
  testing::internal::CaptureStderr();
  boxes.showError(platform::Utf8ToCp1250("Soubor ram.dat nelze zapsat"));
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_EQ(heardWhileOpen, std::vector<std::string>{platform::Utf8ToCp1250("Soubor ram.dat nelze zapsat")});
  EXPECT_NE(errors.find(": Soubor ram.dat nelze zapsat\n"), std::string::npos) << errors;
  EXPECT_EQ(silenced, 1);
}

// Boxes of the start-up that come before any voice exists wait for one: each is written to standard
// error at once, and shown and heard, in its order, once the voice is ready.
TEST_F(Spoken, BoxesBeforeTheVoiceIsReadyAreShownAndHeardWhenItIs) {
  platform::QtAlerts boxes;
  boxes.setVoice(&speech::Announce, [] {});
  boxes.holdUntilVoiceIsReady();
  testing::internal::CaptureStderr();
  boxes.showError("first");
  boxes.showMessage("second");
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find(": first\n"), std::string::npos) << errors;
  EXPECT_NE(errors.find(": second\n"), std::string::npos) << errors;
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "nothing shown yet";

  OpenBothVoices();
  std::vector<std::vector<std::string>> heardWhileOpen;
  std::function<void()> close_when_shown = [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) {
      QTimer::singleShot(10, close_when_shown);
      return;
    }
    heardWhileOpen.push_back(Said());
    log.clear();
    box->accept();
    if (heardWhileOpen.size() < 2) QTimer::singleShot(0, close_when_shown);
  };
  QTimer::singleShot(0, close_when_shown);
  testing::internal::CaptureStderr();
  boxes.showHeld();
  const std::string later = testing::internal::GetCapturedStderr();
  EXPECT_EQ(later.find("first"), std::string::npos) << "written once, when it was raised: " << later;
  EXPECT_EQ(heardWhileOpen, (std::vector<std::vector<std::string>>{{"first"}, {"second"}}));
}

// The sounds dialog as a user moves through it with the keyboard.
TEST_F(Spoken, TheSoundsDialogSaysItsTitleEachControlAndEachChange) {
  OpenBothVoices();
  shell::TForm5 dialog;
  std::vector<std::string> opening, tab, right, space;
  QTimer::singleShot(0, &dialog, [&] {
    dialog.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
    opening = {SaidAfter(0)};
    const auto key = [&](Qt::Key k) {
      const std::size_t before = Said().size();
      QTest::keyClick(QApplication::focusWidget(), k);
      return SaidAfter(before);
    };
    tab = {key(Qt::Key_Tab)};
    key(Qt::Key_Tab);
    right = {key(Qt::Key_Left)};
    key(Qt::Key_Backtab);
    space = {key(Qt::Key_Space)};
    dialog.reject();
  });
  dialog.soundssubmenuClick({}, {});
  const auto plain = [](const QString& caption) { return platform::SpokenCaption(caption); };
  const auto state = [](bool checked) {
    return resources::HostText(checked ? resources::HostTextId::Checked : resources::HostTextId::NotChecked);
  };
  // The title, then the check box that has the focus, its caption without the access mark.
  EXPECT_EQ(opening[0], platform::FromQString(dialog.windowTitle()) + " " + plain(dialog.voicecheckbox->text()) + " " +
                            state(dialog.voicecheckbox->isChecked()));
  EXPECT_EQ(tab[0].rfind(plain(dialog.lunirasoundschk->text()), 0), 0u) << tab[0];
  EXPECT_EQ(right[0], "99") << "a change says the new value alone";
  EXPECT_EQ(space[0], state(dialog.lunirasoundschk->isChecked()));
  for (const std::string& said : Said()) EXPECT_EQ(said.find('&'), std::string::npos) << said;
}

TEST_F(Spoken, TheSoundsDialogSaysANewVolumeOnlyOnceItsTestToneIsHeardOut) {
  platform::WaveItem tone;
  tone.name = "snd11";
  tone.looped = true;
  tone.sampleRate = 64000;
  tone.samples.assign(64, 0.1f);
  const platform::WaveBank bank = platform::WaveBank::Parse(platform::WaveBank::Serialize({tone}), "sounds.dat");
  runtime::InstallSound({&bank, &output, &timer});
  output.delay = std::chrono::milliseconds(30);
  OpenBothVoices();
  std::map<std::string, platform::TimePoint> said_at;
  speech::ObserveSpeech([&](speech::SpeechNews news, std::string_view text) {
    if (news == speech::SpeechNews::Taken) said_at.emplace(std::string(text), platform::TheClock().now());
  });
  runtime::Machine().SoundVolume = 0;
  shell::TForm5 dialog;
  // One key, and two keys before the first tone is heard out: only the newest value is said.
  struct Row {
    const char* name;
    int presses;
    const char* said;
    const char* unsaid;
  } rows[] = {{"one key", 1, "99", nullptr}, {"two keys", 2, "98", "99"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    said_at.clear();
    platform::TimePoint heard_until;
    QTimer::singleShot(0, &dialog, [&] {
      dialog.activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
      dialog.sndvoltrackbar->setFocus();
      const std::string slider = platform::SpokenCaption(dialog.sndvolstatic->text());
      EXPECT_TRUE(QTest::qWaitFor([&] { return LastSaid().find(slider) != std::string::npos; })) << LastSaid();
      for (int i = 0; i < row.presses; ++i) QTest::keyClick(dialog.sndvoltrackbar, Qt::Key_Left);
      heard_until = runtime::TonesHeardUntil();
      EXPECT_GT(heard_until, platform::TheClock().now()) << "the test tone is still to be heard";
      EXPECT_TRUE(QTest::qWaitFor([&] { return said_at.count(row.said) > 0; })) << LastSaid();
      dialog.reject();
    });
    dialog.soundssubmenuClick({}, {});
    ASSERT_EQ(said_at.count(row.said), 1u);
    EXPECT_GE(said_at[row.said], heard_until) << "said over the test tone";
    if (row.unsaid) {
      EXPECT_EQ(said_at.count(row.unsaid), 0u);
    }
  }
}

// A window's own rules: what it says recorded, and a test's hand on the keys as each text is said.
class RecordingRules final : public speech::WindowRules {
 public:
  std::vector<std::string> opening(const QWidget&, const QWidget*) override { return {"first", "second"}; }
  void say(std::string_view text) override {
    said.emplace_back(text);
    if (whileSaying) whileSaying(said.back());
  }
  std::vector<std::string> said;
  std::function<void(const std::string&)> whileSaying;
};

TEST_F(Spoken, AKeyWhileAWindowSaysItselfCutsTheRestAndTheControlReachedIsSaid) {
  QDialog dialog;
  auto* slider = new QSlider(Qt::Horizontal, &dialog);
  auto* button = new QPushButton("&Close", &dialog);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(slider);
  layout->addWidget(button);
  auto owned = std::make_unique<RecordingRules>();
  RecordingRules& rules = *owned;
  new speech::SpokenWindow(dialog, std::move(owned));
  rules.whileSaying = [&](const std::string& text) {
    if (text == "first") QTest::keyClick(slider, Qt::Key_Tab);
  };
  slider->setFocus();
  dialog.show();
  dialog.activateWindow();
  EXPECT_TRUE(QTest::qWaitFor([&] { return rules.said.size() >= 2; }));
  EXPECT_EQ(rules.said, (std::vector<std::string>{"first", "Close"}));
  EXPECT_EQ(QApplication::focusWidget(), button);
}

// Back from another application, the window with the keys says its opening again, once; getting them
// back from a window of ours (a box closed) says nothing.
TEST_F(Spoken, AWindowThatGetsTheKeysBackFromAnotherApplicationSaysItselfOnceMore) {
  QDialog dialog;
  auto owned = std::make_unique<RecordingRules>();
  RecordingRules& rules = *owned;
  new speech::SpokenWindow(dialog, std::move(owned));
  dialog.show();
  dialog.activateWindow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return rules.said.size() == 2; }));
  const auto activate = [&dialog] {
    QEvent away(QEvent::WindowDeactivate);
    QApplication::sendEvent(&dialog, &away);
    QEvent back(QEvent::WindowActivate);
    QApplication::sendEvent(&dialog, &back);
  };
  activate();  // from a window of ours
  LetPendingStepsRun();
  EXPECT_EQ(rules.said.size(), 2u);
  speech::NoteKeysLeftTheApplication();
  activate();
  ASSERT_TRUE(QTest::qWaitFor([&] { return rules.said.size() == 4; }));
  EXPECT_EQ(rules.said, (std::vector<std::string>{"first", "second", "first", "second"}));
  activate();
  LetPendingStepsRun();
  EXPECT_EQ(rules.said.size(), 4u) << "once";
}

TEST_F(Spoken, AWindowSaysNothingWhileSpeechIsOff) {
  OpenBothVoices();
  speech::State().VoiceAllowed = false;
  speech::State().UseSapi5 = false;
  shell::TAboutbox about;
  QTimer::singleShot(0, &about, [&] {
    about.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&about));
    LetPendingStepsRun();
    about.accept();
  });
  log.clear();
  about.exec();
  EXPECT_EQ(Said(), std::vector<std::string>{});
}

// F1 says a window's keys in the language in force, and does nothing else there.
TEST_F(Spoken, F1SaysTheWindowsKeys) {
  OpenBothVoices();
  struct Row {
    int language;
    const char* said;
  } rows[] = {{resources::kCzech, "Enter nebo Escape okno zavře."},
              {resources::kEnglish, "Enter or Escape closes the window."},
              {resources::kSlovak, "Enter alebo Escape okno zavrie."}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.language);
    resources::LanguageBase = row.language;
    shell::TAboutbox about;
    std::string said;
    bool still_open = false;
    QTimer::singleShot(0, &about, [&] {
      about.activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(&about));
      SaidAfter(0);  // the opening
      const std::size_t before = Said().size();
      QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &about, Qt::Key_F1);
      said = SaidAfter(before);
      still_open = about.isVisible();
      about.accept();
    });
    about.exec();
    EXPECT_EQ(said, platform::Utf8ToCp1250(row.said));
    EXPECT_TRUE(still_open) << "F1 closed the box";
  }
  // A window without keys of its own says those of any window.
  QDialog plain;
  new speech::SpokenWindow(plain);
  plain.show();
  plain.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&plain));
  const std::size_t before = Said().size();
  QTest::keyClick(&plain, Qt::Key_F1);
  EXPECT_EQ(SaidAfter(before), resources::HostText(resources::HostTextId::KeysOfAnyWindow));
}

TEST_F(Spoken, TheAboutBoxReadsItsTextsAndAMenuSaysItsTitleAndTheItemReached) {
  OpenBothVoices();
  shell::TAboutbox about;
  std::string opening;
  QTimer::singleShot(0, &about, [&] {
    about.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&about));
    opening = SaidAfter(0);
    about.accept();
  });
  about.exec();
  for (const QLabel* label : {about.ProductName, about.Version}) {
    EXPECT_NE(opening.find(platform::FromQString(label->text())), std::string::npos) << opening;
  }
  EXPECT_EQ(opening.rfind(platform::FromQString(about.windowTitle()), 0), 0u) << opening;

  resources::LanguageBase = resources::kEnglish;
  QMenuBar bar;
  QMenu* menu = bar.addMenu("&Program");
  menu->addAction("&Start")->setShortcut(QKeySequence("Ctrl+S"));
  QAction* braille = menu->addAction("&Braille keyboard");
  braille->setCheckable(true);
  braille->setChecked(true);
  menu->addAction("E&xit")->setEnabled(false);  // the keys pass it by
  speech::GiveVoiceToMenus(bar);
  bar.show();
  std::size_t before = Said().size();
  menu->popup(QPoint(0, 0));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
  const std::string opened = SaidAfter(before);
  std::vector<std::string> items;
  for (int i = 0; i < 3; ++i) {
    before = Said().size();
    QTest::keyClick(menu, Qt::Key_Down);
    items.push_back(SaidAfter(before));
  }
  menu->hide();
  EXPECT_EQ(opened, "Program") << "opened without an item reached, the title alone";
  EXPECT_EQ(items, (std::vector<std::string>{"Start Ctrl+S", "Braille keyboard checked", "Start Ctrl+S"}));
}

}  // namespace
