// The tones of the runtime on the real mixer, with the UI coming back late from each tone's timer:
// every tone is heard for its whole length, whatever the lateness.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/audio/mixer.h"
#include "platform/audio/audio_device.h"
#include "runtime/tones.h"
#include "runtime_fixture.h"
#include "tests/fakes/fake_sound.h"

namespace {

using namespace std::chrono_literals;

constexpr int kRate = 48000;
constexpr int kPeriod = 512;
constexpr double kRampMs = 1.0;  // a voice's ramps, half before and half after its start and stop

// The mixer as the audio device runs it: a buffer rendered each time one falls due on the clock.
struct AudioThread {
  platform::Mixer mixer{kRate, kPeriod};
  platform::TimePoint next{};
  std::vector<float> heard;

  void renderUntil(platform::TimePoint until) {
    while (next < until) {
      std::vector<float> block(kPeriod);
      mixer.render(block.data(), kPeriod, next);
      heard.insert(heard.end(), block.begin(), block.end());
      next += std::chrono::nanoseconds(std::int64_t{kPeriod} * 1'000'000'000 / kRate);
    }
  }
  // The length of each stretch of sound, in ms: from its first sounding sample to its last (the
  // ramps lie inside a tone's length), a zero crossing or two not counting as silence.
  std::vector<double> toneLengthsMs() const {
    std::vector<double> lengths;
    std::size_t start = 0, last = 0;
    bool in_tone = false;
    for (std::size_t i = 0; i < heard.size(); ++i) {
      if (heard[i] == 0) continue;
      if (in_tone && i - last > 3) {
        lengths.push_back(static_cast<double>(last + 1 - start) * 1000 / kRate);
        in_tone = false;
      }
      if (!in_tone) start = i, in_tone = true;
      last = i;
    }
    if (in_tone) lengths.push_back(static_cast<double>(last + 1 - start) * 1000 / kRate);
    return lengths;
  }
};

class ToneTimeline : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    platform::WaveItem item;
    item.name = "snd13";
    item.looped = true;
    item.sampleRate = 28160;
    for (int i = 0; i < 64; ++i) item.samples.push_back(i < 32 ? 0.5f : -0.5f);
    bank = platform::WaveBank::Parse(platform::WaveBank::Serialize({item}), "sounds.dat");
  }
  void TearDown() override {
    runtime::ResetSound();
    RuntimeTest::TearDown();
  }

  fakes::ManualTimer timer;
  platform::WaveBank bank;
};

TEST_F(ToneTimeline, EveryToneIsHeardWholeWhenTheTimerComesLate) {
  struct Row {
    const char* name;
    int duration_ms;
    std::chrono::milliseconds late;
  } rows[] = {
      {"a run of 50 ms tones, on time", 50, 0ms},      {"50 ms tones, 8 ms late", 50, 8ms},
      {"50 ms tones, 25 ms late", 50, 25ms},           {"50 ms tones, 29 ms late", 50, 29ms},
      {"the rising runs' 15 ms tones, 27 ms late", 15, 27ms},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    AudioThread audio;
    audio.next = clock.now();
    platform::MixerOutput output(audio.mixer);
    runtime::InstallSound({&bank, &output, &timer});
    constexpr int kTones = 8;
    for (int tone = 0; tone < kTones; ++tone) {
      // The tone's wait: the audio goes on while the UI thread is away, and the timer's event comes
      // `late` after the planned stop.
      pump.then([&] {
        const auto back = clock.now() + timer.starts.back() + row.late;
        audio.renderUntil(back);
        clock.advance(std::chrono::duration_cast<std::chrono::milliseconds>(back - clock.now()));
        timer.fire();
      });
      runtime::PlayTones({300}, row.duration_ms, 3);
    }
    audio.renderUntil(clock.now() + 200ms);
    clock.advance(2s);  // the next row starts on a fresh timeline
    // Joined tones sound as one stretch, the first tone's ramp-in to the last one's ramp-out (1 ms
    // between them); each stretch must hold whole tones, and all the tones must be there.
    int tones_heard = 0;
    for (double length : audio.toneLengthsMs()) {
      const int whole = static_cast<int>(std::lround((length - kRampMs) / row.duration_ms));
      EXPECT_GE(whole, 1) << length << " ms";
      EXPECT_NEAR(length - kRampMs, whole * row.duration_ms, 1.0) << length << " ms is no run of whole tones";
      tones_heard += whole;
    }
    EXPECT_EQ(tones_heard, kTones);
  }
}

}  // namespace
