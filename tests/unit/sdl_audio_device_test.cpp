// The real device on SDL's dummy driver (callbacks at real time, no sound): it sleeps after a
// quiet second and wakes for the next command or speech, which then sounds.
#include "platform/audio/sdl_audio_device.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "tests/unit/device_test_support.h"

namespace {

using namespace std::chrono_literals;
using platform::SdlAudioDevice;

using testing_support::Eventually;

// Whether the kernel lets a thread of this process take round-robin real-time scheduling.
bool RealTimeAllowedHere() {
  bool allowed = false;
  std::thread probe([&] {
    sched_param param{};
    param.sched_priority = 1;
    allowed = pthread_setschedparam(pthread_self(), SCHED_RR, &param) == 0;
  });
  probe.join();
  return allowed;
}

class SdlDevice : public testing::Test {
 protected:
  void SetUp() override { setenv("SDL_AUDIODRIVER", "dummy", 1); }
};

TEST_F(SdlDevice, SleepsWhenQuietAndWakesForACommandThatThenSounds) {
  const platform::WaveItem tone = testing_support::TonePeriod();
  auto device = SdlAudioDevice::Open();
  EXPECT_TRUE(device->awake());
  ASSERT_TRUE(Eventually([&] { return !device->awake(); }));
  EXPECT_EQ(device->sleeps(), 1u);

  // Asleep, a start has the stream opened, and the tone is rendered.
  const auto before = device->mixer().lastBusy();
  const platform::VoiceId voice = device->start(tone, 440.0 * 64, true, 0, std::chrono::steady_clock::now());
  ASSERT_TRUE(Eventually([&] { return device->awake(); }));
  ASSERT_TRUE(Eventually([&] { return device->mixer().lastBusy() > before; }));

  // A sounding tone keeps it awake past the quiet time (the mixer rendering it all along); once
  // stopped, it sleeps again.
  const auto started = device->mixer().lastBusy();
  ASSERT_TRUE(Eventually(
      [&] { return device->mixer().lastBusy() - started > SdlAudioDevice::kQuietBeforeSleep + 200ms; }));
  EXPECT_TRUE(device->awake());
  EXPECT_EQ(device->sleeps(), 1u);
  device->stopVoice(voice, std::chrono::steady_clock::now());
  ASSERT_TRUE(Eventually([&] { return !device->awake(); }));
  EXPECT_EQ(device->sleeps(), 2u);
}

// Run both as root and as an ordinary user without RLIMIT_RTPRIO, this covers both answers.
TEST_F(SdlDevice, TheRenderingThreadTakesARealTimePriorityExactlyWhereThatIsAllowed) {
  const bool allowed = RealTimeAllowedHere();
  // The item outlives the device that may still render it, as the program's bank does.
  const platform::WaveItem tone = testing_support::TonePeriod();
  auto device = SdlAudioDevice::Open();
  const auto before = device->mixer().lastBusy();
  const platform::VoiceId voice = device->start(tone, 440.0 * 64, true, 0, std::chrono::steady_clock::now());
  ASSERT_TRUE(Eventually([&] { return device->mixer().lastBusy() > before; }));
  EXPECT_EQ(device->realTime(), allowed);
  device->stopVoice(voice, std::chrono::steady_clock::now());
}

TEST_F(SdlDevice, SpeechWakesASleepingDeviceAndIsPlayedToTheEnd) {
  auto device = SdlAudioDevice::Open();
  ASSERT_TRUE(Eventually([&] { return !device->awake(); }));
  platform::SpeechChannel& speech = device->mixer().speech();
  speech.setSourceRate(22050);
  const std::vector<short> samples(4000, 1000);
  EXPECT_EQ(speech.write(samples.data(), static_cast<int>(samples.size()), 1), 4000);
  EXPECT_TRUE(speech.seal());
  EXPECT_TRUE(Eventually([&] { return device->awake(); }));
  const std::uint64_t written = speech.blocksWritten();
  EXPECT_TRUE(Eventually([&] { return speech.blocksPlayed() >= written; }));
}

}  // namespace
