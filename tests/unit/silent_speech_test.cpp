// Speech with no audio device: the real espeak-ng engine speaking into the silent device, through the
// speech layer with its watchdog on real time.
#include <gtest/gtest.h>

#include "platform/audio/silent_device.h"
#include "platform/services.h"
#include "speech/engines/espeak_engine.h"
#include "speech/speech_layer.h"
#include "tests/fakes/recording_alerts.h"
#include "tests/fakes/thread_timer.h"

namespace {

TEST(SpeechWithoutADevice, LongNumbersAtTheSlowestRateEndWithTheEngineAndTakeTheirTime) {
  fakes::RecordingAlerts alerts;
  platform::InstallServices({nullptr, nullptr, &alerts, nullptr});
  platform::SilentDevice device;
  fakes::ThreadTimer watchdog;
  speech::InstallWatchdog(&watchdog);
  speech::InstallEngineFactories(
      {[&device] { return std::make_unique<speech::EspeakEngine>(device.mixer().speech(), platform::ThePump()); },
       nullptr});
  ASSERT_EQ(speech::StartSapi4(), "");
  speech::CreateNotifySink();
  speech::SpeechState& state = speech::State();
  const auto modes = state.enumerator->EnumerateModes();
  ASSERT_FALSE(modes.empty());
  state.ChosenMode = modes.front();  // Czech comes first
  speech::SelectVoiceMode();
  state.VoiceAllowed = true;
  state.central->SetAttribute(speech::VoiceAttribute::Speed, 0);  // the slowest rate

  platform::SpeechChannel& channel = device.mixer().speech();
  const std::uint64_t before = channel.blocksWritten();
  // Several of the watchdog's looks fall inside this speech.
  speech::SpeakAndWait("1234567 7654321");
  EXPECT_TRUE(alerts.errors.empty()) << "a false alarm: " << alerts.errors.front();
  EXPECT_FALSE(state.Sapi4Speaking);
  // The wait ended with the engine's own report, after the silent device had played every block.
  EXPECT_GT(channel.blocksWritten(), before);
  EXPECT_EQ(channel.blocksPlayed(), channel.blocksWritten());

  state.central->SetAttribute(speech::VoiceAttribute::Speed, 175);
  speech::ResetSpeechState();
  platform::InstallServices({});
}

}  // namespace
