// The SDL device on a real sound server (PulseAudio, or PipeWire's PulseAudio server, where the
// program plays through SDL), started and restarted for the test by scripts/with-audio: a stream
// whose server went away is replaced once the server answers again, and that is said once; and one
// that cannot open while the server is gone is asked for again until it is back.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/sdl_audio_device.h"
#include "tests/unit/device_test_support.h"

namespace {

using platform::SdlAudioDevice;
using testing_support::Eventually;

TEST(SdlDeviceOnAServer, AServerThatComesBackWhileAToneSoundsIsFoundAgainAndSaysSo) {
  const char* restart = std::getenv("LUNIRA_AUDIO_RESTART");
  ASSERT_NE(restart, nullptr) << "run under scripts/with-audio";
  setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
  std::atomic<int> lost{0}, back{0};
  // The item outlives the device, as the program's bank does.
  const platform::WaveItem tone = testing_support::TonePeriod();
  auto device = SdlAudioDevice::Open(512, [&](bool is_back) { ++(is_back ? back : lost); });
  device->start(tone, 440.0 * 64, true, 0, std::chrono::steady_clock::now());
  ASSERT_TRUE(Eventually([&] { return device->awake(); }));
  ASSERT_EQ(std::system(restart), 0) << restart;
  ASSERT_TRUE(Eventually([&] { return back.load() == 1; })) << "lost " << lost << " times";
  EXPECT_EQ(lost.load(), 1);
  EXPECT_EQ(device->reconnects(), 1u);
  EXPECT_TRUE(device->awake()) << "the tone still sounds: the new stream must play it";
  // Speech written now is played on the new stream to its end.
  EXPECT_TRUE(testing_support::SpeechIsPlayedToItsEnd(device->mixer().speech()));
  device->stopItemNow(tone);
}

// The server goes while the device sleeps, and speech comes meanwhile: its stream cannot open, and it
// is asked for again until the server is back; then the speech is played and that is said once.
TEST(SdlDeviceOnAServer, SpeechWhileTheServerIsGoneIsPlayedOnceItIsBack) {
  const char* restart = std::getenv("LUNIRA_AUDIO_RESTART");
  ASSERT_NE(restart, nullptr) << "run under scripts/with-audio";
  setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
  std::atomic<int> lost{0}, back{0};
  auto device = SdlAudioDevice::Open(512, [&](bool is_back) { ++(is_back ? back : lost); });
  ASSERT_TRUE(Eventually([&] { return !device->awake(); })) << "the device never slept";
  // The server is gone for 3 s; the speech comes once it no longer answers.
  std::thread outage([&] { EXPECT_EQ(std::system((std::string(restart) + " 3").c_str()), 0); });
  ASSERT_TRUE(Eventually([] { return std::system("pactl info >/dev/null 2>&1") != 0; })) << "the server never went";
  EXPECT_TRUE(testing_support::SpeechIsPlayedToItsEnd(device->mixer().speech()));
  outage.join();
  EXPECT_EQ(lost.load(), 1);
  EXPECT_EQ(back.load(), 1);
}

}  // namespace
