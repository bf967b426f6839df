// The device on a real sound server (PulseAudio, or PipeWire's PulseAudio server), started for the
// test by scripts/with-audio, which also says how to restart it (LUNIRA_AUDIO_RESTART).
#include "platform/audio/pulse_audio_device.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "tests/unit/device_test_support.h"
#include "tests/unit/test_support.h"

namespace {

using namespace std::chrono_literals;
using platform::PulseAudioDevice;

using testing_support::Eventually;

TEST(PulseDevice, CorksWhenQuietAndPlaysTheNextCommandAndSpeech) {
  const platform::WaveItem tone = testing_support::TonePeriod();
  auto device = PulseAudioDevice::Open(PulseAudioDevice::kDefaultAheadMs, {}, /*on_pipewire_too=*/true);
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
  auto device = PulseAudioDevice::Open(PulseAudioDevice::kDefaultAheadMs, {}, /*on_pipewire_too=*/true);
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
  auto device = PulseAudioDevice::Open(PulseAudioDevice::kDefaultAheadMs, {}, /*on_pipewire_too=*/true);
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
  auto device = PulseAudioDevice::Open(PulseAudioDevice::kDefaultAheadMs, [&](bool is_back) { ++(is_back ? back : lost); }, true);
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

// Where the server's PulseAudio is PipeWire's, the program's own choice is SDL.
TEST(PulseDevice, PipeWiresServerIsDeclinedUnlessAskedFor) {
  const char* server = std::getenv("LUNIRA_AUDIO_SERVER_KIND");
  ASSERT_NE(server, nullptr) << "run under scripts/with-audio, which says which server runs";
  bool declined = false;
  try {
    PulseAudioDevice::Open();
  } catch (const platform::NoSoundOutput&) {
    declined = true;
  }
  EXPECT_EQ(declined, std::string(server) == "pipewire");
}

// PipeWire is known by its socket before anything connects: PIPEWIRE_REMOTE, or pipewire-0 in the
// runtime folder.
TEST(PulseDevice, PipeWireIsKnownByItsSocket) {
  const std::string runtime = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
  testing_support::TempWorkDir dir;
  setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
  unsetenv("PIPEWIRE_REMOTE");
  EXPECT_FALSE(PulseAudioDevice::PipeWireRuns());
  std::ofstream(dir.path() / "pipewire-0") << "";
  EXPECT_FALSE(PulseAudioDevice::PipeWireRuns()) << "a plain file is no socket";
  std::filesystem::remove(dir.path() / "pipewire-0");
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s/pipewire-0", dir.path().c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  EXPECT_TRUE(PulseAudioDevice::PipeWireRuns());
  ::close(fd);
  std::filesystem::remove(dir.path() / "pipewire-0");
  setenv("PIPEWIRE_REMOTE", "pipewire-elsewhere", 1);
  EXPECT_TRUE(PulseAudioDevice::PipeWireRuns());
  unsetenv("PIPEWIRE_REMOTE");
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
}

TEST(PulseDevice, NoServerIsAClearFailure) {
  setenv("PULSE_SERVER", "unix:/nonexistent/lunira-no-server", 1);
  try {
    PulseAudioDevice::Open(PulseAudioDevice::kDefaultAheadMs, {}, true);
    ADD_FAILURE() << "opened without a server";
  } catch (const platform::NoSoundOutput& failure) {
    EXPECT_FALSE(std::string(failure.what()).empty());
  }
  unsetenv("PULSE_SERVER");
}

}  // namespace

