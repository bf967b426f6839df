// The device on a real sound server (PulseAudio, or PipeWire's PulseAudio server), started for the
// test by scripts/with-audio, which also says how to restart it (LUNIRA_AUDIO_RESTART).
#include "platform/audio/pulse_audio_device.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "tests/unit/device_test_support.h"

namespace {

using namespace std::chrono_literals;
using platform::PulseAudioDevice;

using testing_support::Eventually;

TEST(PulseDevice, CorksWhenQuietAndPlaysTheNextCommandAndSpeech) {
  const platform::WaveItem tone = testing_support::TonePeriod();
  auto device = PulseAudioDevice::Open();
  EXPECT_TRUE(device->facts().connected);
  ASSERT_TRUE(Eventually([&] { return device->facts().corked; }));
  EXPECT_EQ(device->facts().sleeps, 1u);

  const auto before = device->mixer().lastBusy();
  const platform::VoiceId voice = device->start(tone, 440.0 * 64, true, 0, std::chrono::steady_clock::now());
  ASSERT_TRUE(Eventually([&] { return !device->facts().corked && device->mixer().lastBusy() > before; }));
  // A sounding tone keeps it playing past the quiet time; once stopped, it corks again.
  const auto started = device->mixer().lastBusy();
  ASSERT_TRUE(Eventually([&] { return device->mixer().lastBusy() - started > PulseAudioDevice::kQuietBeforeSleep + 200ms; }));
  EXPECT_EQ(device->facts().sleeps, 1u);
  device->stopVoice(voice, std::chrono::steady_clock::now());
  ASSERT_TRUE(Eventually([&] { return device->facts().corked; }));

  // Speech wakes it too, and is heard to its end.
  platform::SpeechChannel& speech = device->mixer().speech();
  speech.setSourceRate(22050);
  const std::vector<short> samples(4000, 1000);
  ASSERT_EQ(speech.write(samples.data(), static_cast<int>(samples.size()), 1), 4000);
  ASSERT_TRUE(speech.seal());
  const std::uint64_t written = speech.blocksWritten();
  EXPECT_TRUE(Eventually([&] { return speech.blocksPlayed() >= written; }));
  EXPECT_EQ(device->facts().sleeps, 2u);
}

// The stream's clock goes on after every sleep, not only the first: speech written after each one is
// given back only once the frame heard has passed it (once, the third wake found a clock that stood
// still, and a key's echo was never heard).
TEST(PulseDevice, SpeechAfterEachOfSeveralSleepsIsHeardToItsEnd) {
  auto device = PulseAudioDevice::Open();
  platform::SpeechChannel& speech = device->mixer().speech();
  constexpr int kSourceRate = 22050;
  speech.setSourceRate(kSourceRate);
  const std::vector<short> samples(4000, 1000);
  const std::uint64_t length = samples.size() * static_cast<std::uint64_t>(device->facts().rate) / kSourceRate;
  for (unsigned sleep = 1; sleep <= 4; ++sleep) {
    ASSERT_TRUE(Eventually([&] { return device->facts().corked; })) << "sleep " << sleep;
    const std::uint64_t heard_before = device->facts().heard;
    speech.beginUtterance();
    ASSERT_EQ(speech.write(samples.data(), static_cast<int>(samples.size()), 1), static_cast<int>(samples.size()));
    ASSERT_TRUE(speech.seal());
    const std::uint64_t written = speech.blocksWritten();
    ASSERT_TRUE(Eventually([&] { return speech.blocksPlayed() >= written; })) << "after sleep " << sleep;
    EXPECT_GE(device->facts().heard - heard_before, length) << "after sleep " << sleep;
    EXPECT_EQ(device->facts().sleeps, sleep);
  }
}

TEST(PulseDevice, AKeysCutIsWrittenOverWhatIsQueued) {
  const platform::WaveItem tone = testing_support::TonePeriod();
  auto device = PulseAudioDevice::Open();
  device->start(tone, 440.0 * 64, true, 0, std::chrono::steady_clock::now());
  // Playing, with the queue full.
  const std::uint64_t first = device->facts().heard;
  ASSERT_TRUE(Eventually([&] { return device->facts().heard > first + 4800; }));
  const std::uint64_t rewrites = device->facts().rewrites;
  device->stopItemNow(tone);
  ASSERT_TRUE(Eventually([&] { return device->facts().rewrites > rewrites; }));
  // The mixer's own idea of being busy ends with the cut, long before a quiet second.
  ASSERT_TRUE(Eventually([&] { return device->facts().corked; }));
}

TEST(PulseDevice, AServerThatComesBackIsFoundAgainAndSaysSo) {
  const char* restart = std::getenv("LUNIRA_AUDIO_RESTART");
  // Every test here needs the server scripts/with-audio starts; it also says how to restart it.
  ASSERT_NE(restart, nullptr) << "run under scripts/with-audio";
  std::atomic<int> lost{0}, back{0};
  // The item outlives the device, whose history may still render it, as the program's bank does.
  const platform::WaveItem tone = testing_support::TonePeriod();
  auto device = PulseAudioDevice::Open(PulseAudioDevice::kDefaultAheadMs, [&](bool is_back) { ++(is_back ? back : lost); });
  device->start(tone, 440.0 * 64, true, 0, std::chrono::steady_clock::now());
  ASSERT_EQ(std::system(restart), 0) << restart;
  ASSERT_TRUE(Eventually([&] { return back.load() == 1; })) << "lost " << lost << " times";
  EXPECT_EQ(lost.load(), 1);
  EXPECT_TRUE(device->facts().connected);
  EXPECT_EQ(device->facts().reconnects, 1u);
  // Meanwhile the mixer went on at real time: speech written now is heard.
  EXPECT_TRUE(testing_support::SpeechIsPlayedToItsEnd(device->mixer().speech()));
  device->stopItemNow(tone);
}

TEST(PulseDevice, NoServerIsAClearFailure) {
  setenv("PULSE_SERVER", "unix:/nonexistent/lunira-no-server", 1);
  try {
    PulseAudioDevice::Open();
    ADD_FAILURE() << "opened without a server";
  } catch (const platform::NoSoundOutput& failure) {
    EXPECT_FALSE(std::string(failure.what()).empty());
  }
  unsetenv("PULSE_SERVER");
}

}  // namespace

