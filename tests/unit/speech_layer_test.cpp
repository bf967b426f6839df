#include "speech/speech_layer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "resources/host_texts.h"
#include "resources/language_texts.h"
#include "tests/fakes/fake_engines.h"
#include "tests/fakes/fake_sound.h"
#include "tests/fakes/manual_clock.h"
#include "tests/fakes/recording_alerts.h"
#include "tests/fakes/scripted_pump.h"
#include "platform/services.h"

namespace {

using fakes::CallLog;
using speech::State;
using speech::VoiceAttribute;

// Records calls as text in arrival order, so one comparison checks the numbers, the order and the
// absence of further calls.
struct RecordingView final : speech::VoiceParameterView {
  void SetUpTrackBar(VoiceAttribute attribute, std::uint32_t current, std::uint32_t minimum,
                     std::uint32_t maximum) override {
    calls.push_back(fakes::FakeVoiceCentral::Name(attribute) + ":" + std::to_string(current) + "," +
                    std::to_string(minimum) + "," + std::to_string(maximum));
  }
  void EnableTrackBars() override { calls.push_back("enable"); }
  std::vector<std::string> calls;
};

class SpeechLayer : public ::testing::Test {
 protected:
  // Installs factories, not engines: a fake comes into being only when the speech layer starts
  // that engine. The lambdas capture the fixture and read its fields when they run, so a test can
  // change modeEngineFails or attributes up to that moment.
  void SetUp() override {
    platform::InstallServices({&pump, nullptr, &alerts, nullptr});
    speech::InstallEngineFactories({
        [this]() -> std::unique_ptr<speech::ModeEngine> {
          if (modeEngineFails) throw speech::EngineError("no enumerator");
          auto engine = std::make_unique<fakes::FakeModeEngine>(
              std::vector<speech::VoiceMode>{{"1", "Eva"}, {"2", "Jakub"}}, log);
          engine->attributes = attributes;
          // The speech layer owns the engine. The fixture keeps a plain pointer to script it,
          // valid only as long as the layer holds that engine.
          modeEngine = engine.get();
          return engine;
        },
        [this]() -> std::unique_ptr<speech::SystemVoice> {
          auto voice = std::make_unique<fakes::FakeSystemVoice>(log);
          systemVoice = voice.get();
          return voice;
        },
    });
  }
  void TearDown() override {
    // Uninstalls the watchdog while it is still alive: the reset clears its handler.
    speech::ResetSpeechState();
    // The installed services point at members of this fixture, so they are withdrawn before those
    // members are destroyed.
    platform::InstallServices({});
  }

  // Opens the voice-mode engine on "Jakub" with the notify sink registered, as start-up and the
  // Start command leave it; the log starts empty afterwards.
  void OpenSapi4Voice() {
    // The order matters: StartSapi4 forgets any chosen mode, so ChosenMode is set after it, and
    // the sink must exist before SelectVoiceMode can register it with the voice.
    speech::StartSapi4();
    speech::CreateNotifySink();
    State().VoiceAllowed = true;
    State().ChosenMode = speech::VoiceMode{"2", "Jakub"};
    speech::SelectVoiceMode();
    log.clear();
  }
  // Sets by hand the flags a spoken text depends on. ConnectSapi5 makes the voice object that
  // systemVoice then points to, so startStream and endStream can be called only after this.
  void UseSapi5() {
    speech::ConnectSapi5();
    State().VoiceAllowed = true;
    State().UseSapi5 = true;
    State().SpeechReady = true;
    log.clear();
  }
  // Looks the sink up afresh on each call, so a queued step reaches the voice that is open when
  // the step runs. It needs an open voice with a registered sink, since both pointers are
  // dereferenced unchecked.
  speech::NotifySink& sink() { return *modeEngine->lastCentral->sink(); }

  fakes::ScriptedPump pump;
  fakes::RecordingAlerts alerts;
  // Installed by the tests that need it; outlives the speech layer's pointer to it.
  fakes::ManualTimer watchdog;
  CallLog log;
  // Null until the factory for that engine has run.
  fakes::FakeModeEngine* modeEngine = nullptr;
  fakes::FakeSystemVoice* systemVoice = nullptr;
  bool modeEngineFails = false;
  // The values are current, minimum, maximum and whether the engine implements the parameter. The
  // factory copies the map into the new engine, so a later change here does not reach an engine
  // already started.
  std::map<VoiceAttribute, fakes::FakeAttribute> attributes{
      {VoiceAttribute::Speed, {150, 80, 450, true}},
      {VoiceAttribute::Pitch, {50, 0, 100, true}},
      {VoiceAttribute::Volume, {65535, 0, 65535, true}},
  };
};

TEST_F(SpeechLayer, EmptyTextSpeaksNothingAndRunsNoEventsUnderBothEngines) {
  OpenSapi4Voice();
  speech::SpeakAndWait("");
  UseSapi5();
  speech::SpeakAndWait("");
  EXPECT_TRUE(log.empty());
  // The count runs on over both calls, so zero shows that neither engine's path entered a wait.
  EXPECT_EQ(pump.passes(), 0);
}

// The first pass reports the start, which raises Sapi4Speaking; the second reports the end, which
// lowers it, and the wait returns after exactly two passes. The byte 0xFD must reach the engine
// unconverted.
TEST_F(SpeechLayer, Sapi4SpeakAndWaitReturnsAtTheEndReport) {
  OpenSapi4Voice();
  pump.then([&] { sink().AudioStart(0); });
  pump.then([&] {
    EXPECT_EQ(log, CallLog{"TextData(dobr\xFD)"});
    sink().AudioStop(0);
  });
  speech::SpeakAndWait("dobr\xFD");
  EXPECT_FALSE(State().Sapi4Speaking);
  EXPECT_TRUE(pump.idle());
  EXPECT_EQ(pump.passes(), 2);
}

// With this engine the flag is raised by its start report, not by SpeakAndWait. No step is queued
// here, so the flag is still down after the first pass and the wait gives up there.
TEST_F(SpeechLayer, Sapi4SpeakAndWaitReturnsAfterOnePassWhenSpeechHasNotBegun) {
  OpenSapi4Voice();
  speech::SpeakAndWait("text");
  EXPECT_EQ(pump.passes(), 1);
  EXPECT_EQ(log, CallLog{"TextData(text)"});
}

// Pass one raises the flag for "a". Pass two enters a second wait from inside the first, and
// AudioReset leaves the flag up. Pass three runs in the inner wait: its single AudioStop lowers
// the shared flag, so the inner wait returns and then the outer one does too.
TEST_F(SpeechLayer, NestedWaitsShareOneFlagAndEndTogether) {
  OpenSapi4Voice();
  pump.then([&] { sink().AudioStart(0); });
  pump.then([&] {
    // A key handler inside the wait: stop, then speak again and wait.
    speech::StopSpeech();
    speech::SpeakAndWait("b");
  });
  pump.then([&] { sink().AudioStop(0); });
  speech::SpeakAndWait("a");
  EXPECT_EQ(log, (CallLog{"TextData(a)", "AudioReset", "TextData(b)"}));
  EXPECT_EQ(pump.waits(), 2);
  EXPECT_TRUE(pump.idle());
}

// Unlike the other engine, the flag is up before the start report, so a slow start cannot end the
// wait early. Only endStream lowers it.
TEST_F(SpeechLayer, Sapi5RaisesTheFlagBeforeSpeakingAndWaitsForAnEndStream) {
  UseSapi5();
  pump.then([&] { systemVoice->startStream(); });
  pump.then([&] { EXPECT_TRUE(State().Sapi5Speaking); });
  pump.then([&] { systemVoice->endStream(); });
  speech::SpeakAndWait("hra hokej.");
  EXPECT_EQ(log, CallLog{"Speak(hra hokej.,1)"});
  EXPECT_FALSE(State().Sapi5Speaking);
  EXPECT_TRUE(pump.idle());
}

// An end report does not say which text it belongs to, so the end of "first" releases the wait for
// "second". The log also shows that SpeakAsync passes an empty text on to the voice, where
// SpeakAndWait drops it.
TEST_F(SpeechLayer, Sapi5WaitAfterAnAsyncSpeechEndsAtTheFirstEndStream) {
  UseSapi5();
  speech::SpeakAsync("first");
  speech::SpeakAsync("");
  EXPECT_FALSE(State().Sapi5Speaking) << "SpeakAsync leaves the flags alone";
  pump.then([&] { systemVoice->startStream(); });
  pump.then([&] { systemVoice->endStream(); });  // the end of "first"
  speech::SpeakAndWait("second");
  EXPECT_EQ(log, (CallLog{"Speak(first,1)", "Speak(,1)", "Speak(second,1)"}));
  EXPECT_TRUE(pump.idle());
}

// With the voice-mode engine a stop needs both Sapi4Speaking and SpeechReady, so the two
// conditions are switched on one at a time before the call that gets through.
TEST_F(SpeechLayer, StopSpeechByEngineAndState) {
  OpenSapi4Voice();
  speech::StopSpeech();  // not speaking: no call
  State().Sapi4Speaking = true;
  State().SpeechReady = false;
  speech::StopSpeech();  // not ready: no call
  EXPECT_TRUE(log.empty());
  State().SpeechReady = true;
  speech::StopSpeech();
  EXPECT_EQ(log, CallLog{"AudioReset"});
  EXPECT_TRUE(State().Sapi4Speaking) << "the flag is left to the engine's end report";

  UseSapi5();
  // The system voice is stopped by speaking an empty text with 2 in place of the usual 1, and this
  // happens although Sapi5Speaking was never raised.
  speech::StopSpeech();
  speech::Sapi5SpeakEcho("<x/>");
  EXPECT_EQ(log, (CallLog{"Speak(,2)", "Speak(<x/>,9)"}));
}

// The tag carries 100 minus the value, never below 0: 45 gives 55 and 150 gives 0. There is no
// upper limit, so -20 gives 120. A fraction is not rounded: 45.7 gives 55 like 45, where rounding
// to 46 would give 54. Speech is reset before the tag is injected.
TEST_F(SpeechLayer, SetSpeechPitchInjectsTheInvertedPitchTag) {
  struct Row {
    double value;
    const char* tag;
  } rows[] = {{45, "\\Pit=55\\"}, {96, "\\Pit=4\\"},   {56, "\\Pit=44\\"}, {150, "\\Pit=0\\"},
              {-20, "\\Pit=120\\"}, {45.7, "\\Pit=55\\"}, {0, "\\Pit=100\\"}, {100, "\\Pit=0\\"}};
  OpenSapi4Voice();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value);
    log.clear();
    speech::SetSpeechPitch(row.value);
    EXPECT_EQ(log, (CallLog{"AudioReset", std::string("Inject(") + row.tag + ")"}));
  }
  // Two cases that must send nothing: the voice-mode engine when it is not ready, and a ready
  // state with the system voice in use.
  log.clear();
  State().SpeechReady = false;
  speech::SetSpeechPitch(45);
  State().SpeechReady = true;
  State().UseSapi5 = true;
  speech::SetSpeechPitch(45);
  EXPECT_TRUE(log.empty());
}

TEST_F(SpeechLayer, SpeechThroughAMissingSystemVoiceIsAnErrorNotSilence) {
  // The system voice is chosen, but the speech service never came (no voice object at all).
  State().VoiceAllowed = true;
  // ConnectSapi5 is deliberately not called, so the flags promise a voice that does not exist.
  State().UseSapi5 = true;
  State().SpeechReady = true;
  // The error text depends on the language, so it is fixed here. TearDown does not reset the
  // language, which is why the test does so at its end.
  resources::LanguageBase = resources::kEnglish;
  const std::function<void()> speakers[] = {
      [] { speech::SpeakAndWait("ahoj"); },
      [] { speech::SpeakAsync("ahoj"); },
      [] { speech::Sapi5SpeakEcho("a"); },
  };
  for (const auto& speak : speakers) {
    try {
      speak();
      ADD_FAILURE() << "no error";
    } catch (const speech::EngineError& failure) {
      EXPECT_EQ(std::string(failure.what()), "The desktop's speech service (speech-dispatcher) cannot be reached");
    }
    // SpeakAndWait raises this flag before it speaks, so the failing path has to lower it again.
    EXPECT_FALSE(State().Sapi5Speaking) << "no wait is left hanging";
  }
  speech::StopSpeech();  // stopping what cannot be sounding is no error
  resources::ResetLanguageState();
}

// What choosing a voice gives the user: the voice window shows each parameter's value and range, the
// voice keeps the values it had (probing the range changes nothing), and it speaks, its end ending the
// wait.
TEST_F(SpeechLayer, AChosenVoiceShowsItsRangesKeepsItsValuesAndSpeaks) {
  RecordingView view;
  // The view must be attached before SelectVoiceMode, which fills the track bars while it opens
  // the voice.
  State().parameterView = &view;
  speech::StartSapi4();
  speech::CreateNotifySink();
  State().VoiceAllowed = true;
  State().ChosenMode = speech::VoiceMode{"1", "Eva"};
  speech::SelectVoiceMode();
  EXPECT_EQ(view.calls, (std::vector<std::string>{"Speed:150,80,450", "Pitch:50,0,100", "Volume:65535,0,65535",
                                                  "enable"}));
  EXPECT_TRUE(State().SpeechReady);
  EXPECT_EQ(State().speed.maximum, 450u);
  const struct {
    VoiceAttribute attribute;
    std::uint32_t value;
  } kept[] = {{VoiceAttribute::Speed, 150}, {VoiceAttribute::Pitch, 50}, {VoiceAttribute::Volume, 65535}};
  // Reads the values back from the engine itself, since probing for the range could have left a
  // parameter at its minimum or maximum.
  for (const auto& [attribute, value] : kept) {
    std::uint32_t now = 0;
    ASSERT_EQ(modeEngine->lastCentral->GetAttribute(attribute, now), speech::AttributeResult::Ok);
    EXPECT_EQ(now, value) << fakes::FakeVoiceCentral::Name(attribute);
  }

  log.clear();
  pump.then([&] { sink().AudioStart(0); });
  pump.then([&] { sink().AudioStop(0); });
  speech::SpeakAndWait("ahoj");
  EXPECT_EQ(log, CallLog{"TextData(ahoj)"});
  EXPECT_FALSE(State().Sapi4Speaking);
  EXPECT_TRUE(pump.idle()) << "the voice's end report ended the wait";
}

// Another voice chosen: the old one is let go, and the new one speaks and ends the wait.
TEST_F(SpeechLayer, ASecondVoiceLetsTheFirstGoAndSpeaksInItsPlace) {
  OpenSapi4Voice();
  State().ChosenMode = speech::VoiceMode{"1", "Eva"};
  speech::SelectVoiceMode();
  // OpenSapi4Voice emptied the log, so this entry can only come from the second selection.
  EXPECT_NE(std::find(log.begin(), log.end(), "UnRegister(Jakub,1)"), log.end()) << "the first voice is let go";
  EXPECT_EQ(modeEngine->lastCentral->name(), "Eva");
  // A fatal check, because the steps below dereference this sink.
  ASSERT_NE(modeEngine->lastCentral->sink(), nullptr);
  pump.then([&] { sink().AudioStart(0); });
  pump.then([&] { sink().AudioStop(0); });
  speech::SpeakAndWait("ahoj");
  EXPECT_TRUE(pump.idle()) << "the new voice's end report ended the wait";
}

TEST_F(SpeechLayer, AParameterTheEngineLacksIsSkippedButTheTrackBarsAreEnabled) {
  // Has to come before OpenSapi4Voice, where the engine takes its copy of the attributes.
  attributes[VoiceAttribute::Pitch].implemented = false;
  RecordingView view;
  State().parameterView = &view;
  OpenSapi4Voice();
  EXPECT_EQ(view.calls, (std::vector<std::string>{"Speed:150,80,450", "Volume:65535,0,65535", "enable"}));
}

// Takes away one requirement at a time: first a mode is chosen but the engine failed to start,
// then the engine runs but no mode is chosen. In both cases SelectVoiceMode returns quietly and
// SpeechReady stays false.
TEST_F(SpeechLayer, SelectVoiceModeNeedsAnEnumeratorAndAChosenMode) {
  modeEngineFails = true;
  EXPECT_EQ(speech::StartSapi4(), "no enumerator") << "the engine's own words, for start-up to show";
  EXPECT_FALSE(speech::Sapi4Available());
  EXPECT_TRUE(alerts.errors.empty());
  State().ChosenMode = speech::VoiceMode{"1", "Eva"};
  speech::SelectVoiceMode();
  EXPECT_FALSE(State().SpeechReady);

  modeEngineFails = false;
  EXPECT_EQ(speech::StartSapi4(), "");
  EXPECT_TRUE(speech::Sapi4Available());
  EXPECT_FALSE(State().ChosenMode) << "start-up forgets the chosen mode";
  speech::SelectVoiceMode();
  EXPECT_FALSE(State().SpeechReady);
  EXPECT_TRUE(log.empty());
}

TEST_F(SpeechLayer, EngineFailuresAreRaisedAndLeaveTheFlagsAsTheyWere) {
  OpenSapi4Voice();
  modeEngine->lastCentral->failNext("TextData", "engine says no");
  EXPECT_THROW(
      {
        try {
          speech::SpeakAndWait("x");
        } catch (const speech::EngineError& e) {
          EXPECT_STREQ(e.what(), "engine says no");
          // Thrown again so that EXPECT_THROW outside sees it, once the text has been checked.
          throw;
        }
      },
      speech::EngineError);
  EXPECT_EQ(pump.passes(), 0) << "a failed hand-over does not wait";

  // A failure before Select leaves SpeechReady as it was; one after it leaves SpeechReady set.
  State().SpeechReady = false;
  State().ChosenMode = speech::VoiceMode{"1", "Eva"};
  // Letting the old voice go comes before Select, so this failure stops the change early.
  modeEngine->lastCentral->failNext("UnRegister", "cannot unregister");
  EXPECT_THROW(speech::SelectVoiceMode(), speech::EngineError);
  EXPECT_FALSE(State().SpeechReady);
  // The new voice does not exist yet, so the failure is set on the engine, to be handed to the
  // next voice it makes. Register follows Select, hence SpeechReady is already true when it fails.
  modeEngine->failInNewCentral = {"Register", "cannot register"};
  EXPECT_THROW(speech::SelectVoiceMode(), speech::EngineError);
  EXPECT_TRUE(State().SpeechReady);
}

TEST_F(SpeechLayer, TheWatchdogEndsAWaitOnlyWhenTheEngineHasStoppedAndSaysSoOnce) {
  // Every look comes on time: the clock stands still.
  fakes::ManualClock clock;
  platform::InstallServices({&pump, &clock, &alerts, nullptr});
  speech::InstallWatchdog(&watchdog);
  OpenSapi4Voice();
  auto& central = *modeEngine->lastCentral;
  // Long numbers at the slowest rate: every look finds the audio further on, and the wait ends with
  // the engine's own report however many looks it took.
  pump.then([&] { sink().AudioStart(0); });
  for (int look = 0; look < 6; ++look) {
    pump.then([&] {
      central.progress += 7;
      watchdog.fire();
    });
  }
  pump.then([&] { sink().AudioStop(0); });
  speech::SpeakAndWait("1234567");
  EXPECT_TRUE(alerts.errors.empty()) << "speech still sounding is never cut";
  EXPECT_EQ(watchdog.starts, std::vector<std::chrono::milliseconds>(7, std::chrono::milliseconds(500)));

  // The engine starts and then goes quiet for good: six looks in a row (3 s) with no progress end the
  // wait, five do not.
  pump.then([&] { sink().AudioStart(0); });
  pump.then([&] {
    central.progress += 1;
    watchdog.fire();
  });
  for (int look = 1; look <= 6; ++look) {
    pump.then([&, look] {
      EXPECT_TRUE(State().Sapi4Speaking) << "ended after " << look - 1 << " quiet looks";
      watchdog.fire();
    });
  }
  speech::SpeakAndWait("0123456789");
  EXPECT_FALSE(State().Sapi4Speaking);
  EXPECT_FALSE(watchdog.active());
  EXPECT_EQ(alerts.errors, std::vector<std::string>{resources::HostText(resources::HostTextId::EngineSilent)});
}

TEST_F(SpeechLayer, TheSystemVoicesWaitHasABudgetForTheSlowestSpeech) {
  fakes::ManualClock clock;
  platform::InstallServices({&pump, &clock, &alerts, nullptr});
  speech::InstallWatchdog(&watchdog);
  UseSapi5();
  // "77": 2 s a character and 5 s more, 9 s. The looks every half second within the budget let the
  // speech go on; the one at its end ends the wait.
  pump.then([&] { systemVoice->startStream(); });
  for (int look = 1; look < 18; ++look) {
    pump.then([&] {
      clock.advance(std::chrono::milliseconds(500));
      watchdog.fire();
      EXPECT_TRUE(State().Sapi5Speaking);
    });
  }
  pump.then([&] {
    clock.advance(std::chrono::milliseconds(500));
    watchdog.fire();
  });
  speech::SpeakAndWait("77");
  EXPECT_FALSE(State().Sapi5Speaking);
  EXPECT_EQ(alerts.errors, std::vector<std::string>{resources::HostText(resources::HostTextId::EngineSilent)});

  // Reported once only: "x" has a budget of 5.4 s, ended at the eleventh look.
  pump.then([&] { systemVoice->startStream(); });
  for (int look = 1; look <= 11; ++look) {
    pump.then([&] {
      clock.advance(std::chrono::milliseconds(500));
      watchdog.fire();
    });
  }
  speech::SpeakAndWait("x");
  EXPECT_EQ(alerts.errors.size(), 1u);
}

TEST_F(SpeechLayer, AProgramHeldStillIsNoStalledEngine) {
  // The whole program stopped for a while (a debugger, a machine swapping): the look that comes late
  // finds no progress, since the engine was held too. It starts again from there; only a look on
  // time that finds none ends the wait.
  fakes::ManualClock clock;
  platform::InstallServices({&pump, &clock, &alerts, nullptr});
  speech::InstallWatchdog(&watchdog);
  struct Row {
    const char* name;
    bool systemVoice;
  } rows[] = {{"the voice in the program", false}, {"the speech service", true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    alerts.errors.clear();
    State().engineFaultReported = false;
    if (row.systemVoice) {
      UseSapi5();
      pump.then([&] { systemVoice->startStream(); });
    } else {
      OpenSapi4Voice();
      pump.then([&] { sink().AudioStart(0); });
    }
    // Held for 12 s ("x" has a budget of 5.4 s), and again for 2 s a little later.
    for (const auto held : {std::chrono::seconds(12), std::chrono::seconds(2)}) {
      pump.then([&, held] {
        clock.advance(held);
        watchdog.fire();
        EXPECT_TRUE(row.systemVoice ? State().Sapi5Speaking : State().Sapi4Speaking) << "a held program ended the wait";
        EXPECT_TRUE(alerts.errors.empty());
      });
    }
    // Then looks on time: six quiet ones are a stalled engine; the speech service's budget of 5.4 s,
    // longer by the 13 s held past its looks, ends at the ninth, and not before.
    const int looks = row.systemVoice ? 9 : 6;
    for (int look = 1; look <= looks; ++look) {
      pump.then([&, look] {
        EXPECT_TRUE(row.systemVoice ? State().Sapi5Speaking : State().Sapi4Speaking) << "ended before look " << look;
        clock.advance(std::chrono::milliseconds(500));
        watchdog.fire();
      });
    }
    speech::SpeakAndWait("x");
    EXPECT_TRUE(pump.idle()) << "the wait ended before its last look";
    EXPECT_EQ(alerts.errors, std::vector<std::string>{resources::HostText(resources::HostTextId::EngineSilent)});
  }
}

// The end report comes in the first pass. The timer must be stopped with the wait, or it would
// later judge a speech that is already over.
TEST_F(SpeechLayer, AWaitThatEndsStopsTheWatchdog) {
  speech::InstallWatchdog(&watchdog);
  UseSapi5();
  pump.then([&] { systemVoice->endStream(); });
  speech::SpeakAndWait("hotovo");
  EXPECT_FALSE(watchdog.active());
  watchdog.fire();  // a late firing changes nothing
  EXPECT_TRUE(alerts.errors.empty());
}

}  // namespace
