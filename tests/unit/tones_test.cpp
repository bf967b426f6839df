/*
 * Plays tones, clicks and beeps through a recording output, a hand-fired timer and a clock that
 * moves only when told to, then compares the recorded calls as text. PlayTones blocks and runs the
 * event pump while it waits, so a test queues its pump steps before the call, and those steps fire
 * the timer, press the key or play a nested tone. In the recorded calls, "@" is a position in
 * milliseconds counted from the clock's time at construction, and "now" marks an immediate stop.
 * The last two tests cover reading sounds.dat from a temporary working directory.
 */
#include "runtime/tones.h"

#include <filesystem>

#include "platform/errors.h"
#include "resources/language_texts.h"
#include "runtime_fixture.h"
#include "test_support.h"
#include "tests/fakes/fake_sound.h"
#include "tests/fakes/recording_alerts.h"

namespace {

using namespace std::chrono_literals;
using runtime::Machine;
using runtime::PlayClick;
using runtime::PlayTones;
using Calls = std::vector<std::string>;

// Length is samples divided by rate: 6615 at 44100 lasts 150 ms. For a looped item the samples are
// one period, so the playback rate sets the pitch.
platform::WaveItem Item(const std::string& name, bool looped, std::size_t samples, std::uint32_t rate) {
  platform::WaveItem item;
  item.name = name;
  item.looped = looped;
  item.sampleRate = rate;
  item.samples = std::vector<float>(samples, 0.1f);
  return item;
}

class Tones : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    std::vector<platform::WaveItem> items;
    // The last digit is the tone set and the digit before it the frequency's place in the list:
    // the second frequency of set 5 plays snd25. There is no snd35, which the missing item test
    // relies on.
    for (const char* name : {"snd10", "snd11", "snd13", "snd15", "snd25", "snd19"}) items.push_back(Item(name, true, 64, 28160));
    items.push_back(Item("beep", false, 6615, 44100));     // 150 ms
    items.push_back(Item("click19", false, 7938, 44100));  // 180 ms
    // Going through Serialize and Parse gives the items whatever Parse prepares, as for a bank
    // read from disk.
    bank = platform::WaveBank::Parse(platform::WaveBank::Serialize(items), "sounds.dat");
    runtime::InstallSound({&bank, &output, &timer});
  }
  void TearDown() override {
    // The installed sound services point at this fixture's members, so they are reset before those
    // members are destroyed.
    runtime::ResetSound();
    RuntimeTest::TearDown();
  }
  // A step of the event loop in which the tone timer's interval has elapsed.
  void TimerFiresAfter(std::chrono::milliseconds late) {
    // late is captured by value because the step runs after this function has returned. The
    // interval is read inside the step, since the tone starts its timer only after the step has
    // been queued.
    pump.then([this, late] {
      clock.advance(timer.starts.back() + late);
      timer.fire();
    });
  }

  platform::WaveBank bank;
  // Takes its zero point from the base class's clock, which is constructed before this member.
  fakes::RecordingSoundOutput output{clock.now()};
  fakes::ManualTimer timer;
};

TEST_F(Tones, AToneRunsFromItsStartToItsPlannedStop) {
  TimerFiresAfter(0ms);
  PlayTones({300}, 50, 3);
  // The rate is frequency times period length, 300 x 64 = 19200. The voice's stop at 50 is
  // scheduled as the tone starts; the item's own stop follows when the wait ends.
  EXPECT_EQ(output.calls, (Calls{"start snd13 19200 loop 0cdB @0", "stop voice 1 @50", "stop snd13 @50"}));
  EXPECT_EQ(timer.starts, std::vector<std::chrono::milliseconds>{50ms});
  EXPECT_FALSE(timer.active());
  EXPECT_FALSE(Machine().ToneActive);
  EXPECT_EQ(Machine().LastToneSet, 3);
  EXPECT_EQ(Machine().LastToneDuration, 50);
}

TEST_F(Tones, AnOutputReplacedWhileTheToneSoundsIsNotTouchedAfterwards) {
  // The program ending closes the device in the middle of a tone's wait and leaves silence in its place.
  fakes::RecordingSoundOutput silence{clock.now(), false};
  // Runs inside PlayTones' wait, after the scheduled stop has been recorded. The timer still has
  // to fire here, or the wait would not end.
  pump.then([&] {
    runtime::InstallSound({&bank, &silence, &timer});
    output.calls.push_back("device closed");
    clock.advance(timer.starts.back());
    timer.fire();
  });
  PlayTones({300}, 50, 3);
  // No "stop snd13" follows "device closed": after the wait the tone must not use an output that
  // is no longer installed.
  EXPECT_EQ(output.calls, (Calls{"start snd13 19200 loop 0cdB @0", "stop voice 1 @50", "device closed"}));
  EXPECT_TRUE(silence.calls.empty());
  EXPECT_FALSE(Machine().ToneActive);
}

TEST_F(Tones, SetAndDurationMemory) {
  struct Row {
    const char* name;
    double duration, set;
    int last_set, last_duration;
    const char* item;
    int expected_set, expected_duration;
  } rows[] = {
      {"set above 9 takes the previous set", 380, 10, 0, 140, "snd10", 0, 380},
      {"negative duration takes the previous one", -1, 0, 0, 140, "snd10", 0, 140},
      {"fractions truncate", 50.9, 3.7, 1, 1, "snd13", 3, 50},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    output.calls.clear();
    // Each row sets the memory afresh, because the previous row's tone has overwritten it.
    Machine().LastToneSet = static_cast<std::uint8_t>(row.last_set);
    Machine().LastToneDuration = row.last_duration;
    TimerFiresAfter(0ms);
    PlayTones({270}, row.duration, row.set);
    // Eleven characters cover "start " and a five-character item name, leaving out the rate and
    // position.
    EXPECT_EQ(output.calls.front().substr(0, 11), std::string("start ") + row.item);
    EXPECT_EQ(timer.starts.back(), std::chrono::milliseconds(row.expected_duration));
    EXPECT_EQ(Machine().LastToneSet, row.expected_set);
    EXPECT_EQ(Machine().LastToneDuration, row.expected_duration);
  }
}

TEST_F(Tones, SeveralFrequenciesSoundTogetherFromTheirVoices) {
  TimerFiresAfter(0ms);
  PlayTones({300, 450}, 100, 5);
  EXPECT_EQ(output.calls, (Calls{"start snd15 19200 loop 0cdB @0", "start snd25 28800 loop 0cdB @0",
                                 "stop voice 1 @100", "stop voice 2 @100", "stop snd15 @100", "stop snd25 @100"}));
  output.calls.clear();
  TimerFiresAfter(0ms);
  PlayTones({0}, 100, 1);
  // Frequency 0 still sounds: 128 is 2 x 64, two periods a second. It starts at 100 because the
  // first tone moved the clock there.
  EXPECT_EQ(output.calls.front(), "start snd11 128 loop 0cdB @100");
}

TEST_F(Tones, SoundsOffPlaysNothingWaitsForNothingAndRemembersNothing) {
  Machine().SoundsEnabled = false;
  PlayTones({300}, 380, 3);
  runtime::PlayBeep();
  PlayClick(19);
  EXPECT_TRUE(output.calls.empty());
  EXPECT_EQ(pump.passes(), 0);
  EXPECT_TRUE(clock.sleeps.empty());
  // The call passed set 3 and duration 380, so finding 1 in both shows that neither was stored.
  EXPECT_EQ(Machine().LastToneSet, 1);
  EXPECT_EQ(Machine().LastToneDuration, 1);
}

TEST_F(Tones, AKeyEndsTheToneAtOnceAndTheNextStartsNow) {
  pump.then([&] {
    clock.advance(20ms);
    runtime::EndToneByKey();
  });
  PlayTones({300}, 380, 3);
  // The stop planned for 380 was already scheduled, so the key needs an immediate stop of its own
  // at 20.
  EXPECT_EQ(output.calls, (Calls{"start snd13 19200 loop 0cdB @0", "stop voice 1 @380", "stop snd13 now"}));
  EXPECT_FALSE(timer.active());
  output.calls.clear();
  TimerFiresAfter(0ms);
  PlayTones({300}, 50, 3);
  // The next tone starts at 20, the current time, and not at the abandoned planned stop of 380.
  EXPECT_EQ(output.calls.front(), "start snd13 19200 loop 0cdB @20");
}

TEST_F(Tones, DurationZeroSoundsUntilAKey) {
  // An empty step shows that a pass of the pump alone does not end the tone; the second step's key
  // does.
  pump.then([] {});
  pump.then([&] { runtime::EndToneByKey(); });
  PlayTones({300}, 0, 3);
  EXPECT_TRUE(timer.starts.empty());
  EXPECT_EQ(output.calls, (Calls{"start snd13 19200 loop 0cdB @0", "stop snd13 now"}));
  EXPECT_EQ(pump.passes(), 2);
}

TEST_F(Tones, ConsecutiveTonesJoinOnTheTimelineWhenTheTimerIsLate) {
  for (int i = 0; i < 3; ++i) {
    TimerFiresAfter(3ms);
    PlayTones({300}, 50, 3);
  }
  // Each start is the previous planned stop, although the clock already stands at 53 and then at
  // 103.
  EXPECT_EQ(output.calls, (Calls{"start snd13 19200 loop 0cdB @0", "stop voice 1 @50", "stop snd13 @50",
                                 "start snd13 19200 loop 0cdB @50", "stop voice 2 @100", "stop snd13 @100",
                                 "start snd13 19200 loop 0cdB @100", "stop voice 3 @150", "stop snd13 @150"}));
  // Each wait ends at the planned stop, so the lateness does not add up.
  EXPECT_EQ(timer.starts, (std::vector<std::chrono::milliseconds>{50ms, 47ms, 47ms}));
  // After a pause a sound starts when it is played.
  clock.sleepFor(300ms);
  output.calls.clear();
  TimerFiresAfter(0ms);
  PlayTones({300}, 50, 3);
  // The third timer fired at 153 and the pause adds 300. The last planned stop, 150, is long past,
  // so the current time wins.
  EXPECT_EQ(output.calls.front(), "start snd13 19200 loop 0cdB @453");
}

TEST_F(Tones, AMissingItemIsAnErrorAndStopsTheVoicesAlreadyStarted) {
  try {
    PlayTones({300, 450, 600}, 100, 5);
    FAIL() << "played";
  } catch (const platform::SystemError& e) {
    EXPECT_STREQ(e.what(), "Wave 'snd35' not found");
  }
  // The third frequency needs snd35. No "stop voice" appears, so stops are scheduled only once
  // every voice has started.
  EXPECT_EQ(output.calls, (Calls{"start snd15 19200 loop 0cdB @0", "start snd25 28800 loop 0cdB @0",
                                 "stop snd15 now", "stop snd25 now"}));
  EXPECT_FALSE(Machine().ToneActive);
  EXPECT_THROW(PlayClick(7), platform::SystemError);
}

TEST_F(Tones, ANestedToneEndsTheOuterWaitToo) {
  pump.then([&] {
    // Queued from within the outer wait, so the nested PlayTones consumes it and the interval it
    // reads is the nested 50 ms.
    TimerFiresAfter(0ms);
    PlayTones({450}, 50, 3);  // a command run inside the outer wait
  });
  PlayTones({300}, 380, 0);
  // The nested tone starts at 0 beside the outer one. Once it ends, the outer tone stops at once
  // instead of sounding until 380.
  EXPECT_EQ(output.calls, (Calls{"start snd10 19200 loop 0cdB @0", "stop voice 1 @380",
                                 "start snd13 28800 loop 0cdB @0", "stop voice 2 @50", "stop snd13 @50",
                                 "stop snd10 now"}));
}

TEST_F(Tones, ClicksAndBeepsBlockUntilTheirEndWithoutRunningEvents) {
  Machine().SoundVolume = -2600;
  // The fraction is dropped, so 19.8 plays click19.
  PlayClick(19.8);
  runtime::PlayBeep();
  EXPECT_EQ(output.calls, (Calls{"start click19 44100 once -2600cdB @0", "start beep 44100 once -2600cdB @180"}));
  // Each call sleeps for its item's full length, which is why the beep starts at 180.
  EXPECT_EQ(clock.sleeps, (std::vector<std::chrono::milliseconds>{180ms, 150ms}));
  EXPECT_EQ(pump.passes(), 0);
}

TEST_F(Tones, WithoutASoundDeviceNothingWaitsButTheToneTimer) {
  fakes::RecordingSoundOutput silent(clock.now(), /*plays=*/false);
  runtime::InstallSound({&bank, &silent, &timer});
  PlayClick(19);
  EXPECT_TRUE(clock.sleeps.empty());
  TimerFiresAfter(0ms);
  PlayTones({300}, 50, 3);
  // The tone's duration is still kept by the timer, so a program's timing does not depend on
  // having a device.
  EXPECT_EQ(timer.starts.back(), 50ms);
}

TEST_F(Tones, AMissingSoundBankEndsTheProgramAfterItsMessage) {
  testing_support::TempWorkDir dir;
  fakes::RecordingAlerts alerts;
  fakes::ThrowingExit exit;
  platform::InstallServices({&pump, &clock, &alerts, &exit});
  resources::LanguageBase = 3000;
  // The fake exit throws, which brings control back to the test where the program would have
  // ended.
  EXPECT_THROW(runtime::LoadSoundBank(), fakes::ExitCalled);
  // The text is in Windows-1250 bytes. The literal is split after \xFA because the following b
  // would otherwise be read as another hex digit.
  EXPECT_EQ(alerts.messages, Calls{"Nie je mo\x9En\xE9 n\xE1js\x9D s\xFA" "bor sounds.dat"});
  resources::ResetLanguageState();

  testing_support::WriteFile("sounds.dat", "garbage");
  // A file that exists but cannot be parsed throws an error to the caller instead of showing the
  // message and exiting.
  EXPECT_THROW(runtime::LoadSoundBank(), platform::IoError);
  testing_support::WriteFile("sounds.dat", platform::WaveBank::Serialize({Item("beep", false, 10, 8000)}));
  EXPECT_EQ(runtime::LoadSoundBank()->size(), 1u);
}

TEST_F(Tones, ABankReadAheadOfTimeIsTheOneLoadedWithItsFailureOrItsMessage) {
  testing_support::TempWorkDir dir;
  fakes::RecordingAlerts alerts;
  fakes::ThrowingExit exit;
  platform::InstallServices({&pump, &clock, &alerts, &exit});
  const std::string two_items =
      platform::WaveBank::Serialize({Item("beep", false, 10, 8000), Item("click0", false, 10, 8000)});

  testing_support::WriteFile("sounds.dat", two_items);
  runtime::BeginLoadingSoundBank();
  EXPECT_EQ(runtime::LoadSoundBank()->size(), 2u);

  testing_support::WriteFile("sounds.dat", "garbage");
  runtime::BeginLoadingSoundBank();
  // The failure of the early reading surfaces here, in the load, and not in BeginLoadingSoundBank.
  EXPECT_THROW(runtime::LoadSoundBank(), platform::IoError);

  // Read ahead, then gone: the missing file's message, as without the reading ahead.
  testing_support::WriteFile("sounds.dat", two_items);
  runtime::BeginLoadingSoundBank();
  std::filesystem::remove("sounds.dat");
  EXPECT_THROW(runtime::LoadSoundBank(), fakes::ExitCalled);
  EXPECT_EQ(alerts.messages.size(), 1u);

  // A reading is used once: the next load reads the file as it is then.
  testing_support::WriteFile("sounds.dat", two_items);
  runtime::BeginLoadingSoundBank();
  EXPECT_EQ(runtime::LoadSoundBank()->size(), 2u);
  testing_support::WriteFile("sounds.dat", platform::WaveBank::Serialize({Item("beep", false, 10, 8000)}));
  // One item, not two, shows that the earlier reading was not kept for a second load.
  EXPECT_EQ(runtime::LoadSoundBank()->size(), 1u);
}

}  // namespace
