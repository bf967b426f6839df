#include "platform/audio/mixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using platform::Mixer;
using platform::TimePoint;
using platform::WaveItem;

constexpr int kRate = 48000;
const TimePoint kT0 = TimePoint{} + 1000s;

WaveItem Constant(float level) {
  WaveItem item;
  item.name = "const";
  item.sampleRate = kRate;
  item.looped = true;
  item.samples = std::vector<float>(100, level);
  return item;
}

WaveItem Tone(std::vector<float> period) {
  WaveItem item;
  item.name = "snd13";
  item.sampleRate = 28160;
  item.looped = true;
  item.samples = std::move(period);
  platform::BuildBandLimitedTables(item);
  return item;
}

std::vector<float> SquarePeriod() {
  std::vector<float> p(64);
  for (int i = 0; i < 64; ++i) p[i] = i < 32 ? 0.5f : -0.5f;
  return p;
}

// Renders in blocks of `block` frames, the callback coming when each block is due, and returns all
// frames rendered. `at` runs commands at given virtual times.
struct Rig {
  Rig(int block_frames) : block(block_frames), mixer(kRate, block_frames) {}

  // Renders until virtual time `until`, calling `commands` before each block with the block's time.
  void renderUntil(TimePoint until) {
    while (now < until) {
      std::vector<float> out(static_cast<std::size_t>(block));
      mixer.render(out.data(), block, now);
      frames.insert(frames.end(), out.begin(), out.end());
      now += std::chrono::nanoseconds(static_cast<std::int64_t>(block) * 1'000'000'000 / kRate);
    }
  }

  int block;
  Mixer mixer;
  TimePoint now = kT0;
  std::vector<float> frames;
};

double Sum(const std::vector<float>& v, std::size_t from = 0, std::size_t to = SIZE_MAX) {
  double s = 0;
  for (std::size_t i = from; i < std::min(to, v.size()); ++i) s += v[i];
  return s;
}

std::size_t FirstNonZero(const std::vector<float>& v, std::size_t from = 0) {
  for (std::size_t i = from; i < v.size(); ++i) {
    if (v[i] != 0) return i;
  }
  return v.size();
}

// The envelope ramps are symmetric, so the integral of a constant-level voice is its length exactly.
TEST(Mixer, ToneLengthIsExactInSamplesWhateverTheBufferSize) {
  const WaveItem item = Constant(0.5f);
  for (int block : {64, 256, 512, 1024, 4096}) {
    SCOPED_TRACE(block);
    Rig rig(block);
    rig.renderUntil(kT0 + 20ms);
    const TimePoint start = rig.now - 3ms;  // issued during the previous buffer
    const auto id = rig.mixer.start(item, kRate, true, 0, start);
    rig.mixer.stopVoice(id, start + 50ms);
    rig.renderUntil(kT0 + 300ms);
    EXPECT_NEAR(Sum(rig.frames) / 0.5, 2400.0, 1e-3);
  }
}

TEST(Mixer, BackToBackTonesJoinWithoutAGap) {
  const WaveItem a = Constant(0.5f);
  Rig rig(512);
  rig.renderUntil(kT0 + 20ms);
  TimePoint t = rig.now;
  for (int i = 0; i < 20; ++i) {
    const auto id = rig.mixer.start(a, kRate, true, 0, t);
    rig.mixer.stopVoice(id, t + 50ms);
    rig.mixer.stopItem(a, t + 50ms);  // the stop after the wait, stamped at the planned end
    t += 50ms;
    rig.renderUntil(t - 10ms);  // the UI comes back a little before the end
  }
  rig.renderUntil(t + 100ms);
  const std::size_t first = FirstNonZero(rig.frames);
  const std::size_t length = 20 * 2400;
  // The ramps cross-fade at every join: the level never dips between the first and the last ramp.
  const int ramp = kRate / 1000;
  for (std::size_t i = first + ramp; i < first + length; ++i) ASSERT_NEAR(rig.frames[i], 0.5, 1e-5) << i - first;
  EXPECT_NEAR(Sum(rig.frames) / 0.5, static_cast<double>(length), 1e-2);
}

TEST(Mixer, StoppingAnItemStopsEveryInstanceAndOnlyThatItem) {
  WaveItem a = Constant(0.25f);
  WaveItem b = Constant(0.125f);
  b.name = "other";
  Rig rig(256);
  rig.renderUntil(kT0 + 10ms);
  const TimePoint t = rig.now;
  rig.mixer.start(a, kRate, true, 0, t);
  rig.mixer.start(a, kRate, true, 0, t);
  rig.mixer.start(b, kRate, true, 0, t);
  rig.mixer.stopItem(a, t + 10ms);
  rig.renderUntil(t + 100ms);
  const std::size_t first = FirstNonZero(rig.frames);
  EXPECT_NEAR(rig.frames[first + 200], 0.625, 1e-6) << "three voices sum";
  EXPECT_NEAR(rig.frames[first + 2000], 0.125, 1e-6) << "only the other item remains";
}

TEST(Mixer, VolumeInHundredthsOfADecibel) {
  struct Row {
    int cdb;
    double level;
  } rows[] = {{0, 0.5}, {-600, 0.5 * std::pow(10, -0.3)}, {-2000, 0.05}, {-10000, 0.0}, {500, 0.5}, {-20000, 0.0}};
  const WaveItem a = Constant(0.5f);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.cdb);
    Rig rig(256);
    rig.mixer.start(a, kRate, true, row.cdb, rig.now);
    rig.renderUntil(kT0 + 50ms);
    EXPECT_NEAR(rig.frames.back(), row.level, 1e-6);
  }
}

TEST(Mixer, AKeyStopsAToneAtTheNextBuffer) {
  const WaveItem a = Constant(0.5f);
  Rig rig(512);
  rig.mixer.start(a, kRate, true, 0, rig.now);
  rig.renderUntil(kT0 + 200ms);
  const std::size_t cut = rig.frames.size();
  rig.mixer.stopItemNow(a);
  rig.renderUntil(kT0 + 300ms);
  const int ramp = kRate / 1000;
  EXPECT_NEAR(rig.frames[cut], 0.5, 1e-6);
  EXPECT_EQ(rig.frames[cut + ramp + 1], 0.0f);
}

TEST(Mixer, TimelineAnchorsAgainAfterSilenceAndForAStartInThePast) {
  const WaveItem a = Constant(0.5f);
  Rig rig(512);
  rig.mixer.start(a, kRate, true, 0, rig.now);
  rig.mixer.stopItem(a, rig.now + 10ms);
  rig.renderUntil(kT0 + 3s);
  const std::size_t before = rig.frames.size();
  // Two seconds of silence later, a start lands one anchor delay after the buffer it arrives in.
  rig.mixer.start(a, kRate, true, 0, rig.now - 1ms);
  rig.renderUntil(rig.now + 100ms);
  const std::size_t onset = FirstNonZero(rig.frames, before) - before;
  EXPECT_NEAR(static_cast<double>(onset), rig.mixer.anchorDelayFrames() - 48, 2);
  // A start stamped long ago would land in the past: it is placed after the anchor delay, not lost.
  rig.mixer.stopItemNow(a);
  rig.renderUntil(rig.now + 100ms);
  const std::size_t later = rig.frames.size();
  rig.mixer.start(a, kRate, true, 0, rig.now - 5s);
  rig.renderUntil(rig.now + 100ms);
  EXPECT_LT(FirstNonZero(rig.frames, later) - later, static_cast<std::size_t>(rig.mixer.anchorDelayFrames() + 1));
}

TEST(Mixer, AStartAnchoredWhileARestartedStreamFillsIsPlacedOneBufferLater) {
  const WaveItem a = Constant(0.5f);
  for (const bool restarted : {false, true}) {
    SCOPED_TRACE(restarted);
    Rig rig(512);
    rig.renderUntil(kT0 + 2s);
    if (restarted) rig.mixer.streamStarted();
    const std::size_t before = rig.frames.size();
    rig.mixer.start(a, kRate, true, 0, rig.now - 1ms);
    rig.renderUntil(rig.now + 100ms);
    const double onset = static_cast<double>(FirstNonZero(rig.frames, before) - before);
    EXPECT_NEAR(onset, rig.mixer.anchorDelayFrames() - 48 + (restarted ? 512 : 0), 2);
    // Once the stream is steady, a start after silence anchors as usual.
    rig.mixer.stopItemNow(a);
    rig.renderUntil(rig.now + 2s);
    const std::size_t later = rig.frames.size();
    rig.mixer.start(a, kRate, true, 0, rig.now - 1ms);
    rig.renderUntil(rig.now + 100ms);
    EXPECT_NEAR(static_cast<double>(FirstNonZero(rig.frames, later) - later), rig.mixer.anchorDelayFrames() - 48, 2);
  }
}

TEST(Mixer, OneShotItemsPlayOnceAtTheirOwnRate) {
  WaveItem click;
  click.name = "click";
  click.sampleRate = 24000;
  click.samples = std::vector<float>(240, 0.5f);  // 10 ms
  Rig rig(256);
  rig.mixer.start(click, 24000, false, 0, rig.now);
  rig.renderUntil(kT0 + 100ms);
  const std::size_t first = FirstNonZero(rig.frames);
  std::size_t last = first;
  for (std::size_t i = first; i < rig.frames.size(); ++i) {
    if (rig.frames[i] != 0) last = i;
  }
  EXPECT_NEAR(static_cast<double>(last - first + 1), 480.0, 2.0);
}

// Goertzel power of one frequency over the signal.
double PowerAt(const std::vector<float>& x, double frequency) {
  const double w = 2 * std::numbers::pi * frequency / kRate;
  double s1 = 0, s2 = 0;
  for (float v : x) {
    const double s = v + 2 * std::cos(w) * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  return (s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2) / (static_cast<double>(x.size()) * x.size());
}

TEST(Mixer, TonesSoundAtTheirFrequencyWithoutAliases) {
  const WaveItem square = Tone(SquarePeriod());
  for (double frequency : {2.0, 300.0, 1000.0, 2000.0}) {
    SCOPED_TRACE(frequency);
    Rig rig(512);
    rig.mixer.start(square, frequency * 64, true, 0, rig.now);
    rig.renderUntil(kT0 + 1100ms);
    // One whole second after the onset.
    const std::size_t first = FirstNonZero(rig.frames) + kRate / 100;
    std::vector<float> second(rig.frames.begin() + static_cast<long>(first),
                              rig.frames.begin() + static_cast<long>(first) + kRate);
    const double fundamental = PowerAt(second, frequency);
    EXPECT_GT(fundamental, 0.05);
    if (frequency >= 300) {
      // Between the harmonics lies nothing: a square folded back at the device's Nyquist
      // frequency would put its aliases here.
      const double highest_between = (std::floor(kRate / 2.0 / frequency - 0.5) + 0.5) * frequency;
      for (double between : {frequency * 2.5, frequency * 4.5, frequency * 6.5, highest_between}) {
        EXPECT_LT(10 * std::log10(PowerAt(second, between) / fundamental), -80) << between;
      }
    }
  }
}

TEST(Mixer, ALoopedPeriodHasNoSeam) {
  std::vector<float> sine(64);
  for (int i = 0; i < 64; ++i) sine[i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * i / 64));
  const WaveItem tone = Tone(sine);
  for (double rate : {128.0, 19200.0, 128000.0}) {
    SCOPED_TRACE(rate);
    Rig rig(512);
    rig.mixer.start(tone, rate, true, 0, rig.now);
    rig.renderUntil(kT0 + 500ms);
    const std::size_t first = FirstNonZero(rig.frames) + kRate / 100;
    // The largest step between neighbouring frames is what a sine of this frequency allows.
    const double allowed = 0.5 * 2 * std::numbers::pi * (rate / 64) / kRate * 1.01 + 1e-6;
    for (std::size_t i = first + 1; i < rig.frames.size(); ++i) {
      ASSERT_LE(std::fabs(rig.frames[i] - rig.frames[i - 1]), allowed) << i;
    }
  }
}

}  // namespace

// ---- rendering ahead ----

// A device that keeps `ahead` frames rendered past what is heard and, woken at a heard frame, renders
// again from where the mixer says its rendering is out of date (no earlier than `margin` frames past
// what is heard). `heard` holds what each frame sounded as: its last rendering.
struct AheadRig {
  static constexpr int kAhead = 2400;  // 50 ms
  static constexpr int kMargin = 64;
  Mixer mixer{kRate, 0, 4800, 5};
  std::vector<float> heard;
  std::uint64_t rewrittenFrom = UINT64_MAX;  // where the last wake rendered again, if it did

  void wake(std::uint64_t heard_frame, TimePoint now) {
    mixer.release(heard_frame);
    const std::uint64_t written = mixer.renderedUpTo();
    const std::uint64_t from = mixer.outOfDateFrom(heard_frame + kMargin);
    rewrittenFrom = from < written ? from : UINT64_MAX;
    mixer.rewindTo(from);
    const std::uint64_t start = mixer.renderedUpTo();
    const std::uint64_t until = std::max<std::uint64_t>(heard_frame + kAhead, start);
    std::vector<float> out(until - start);
    mixer.render(out.data(), static_cast<int>(out.size()), now);
    heard.resize(std::max<std::size_t>(heard.size(), until));
    std::copy(out.begin(), out.end(), heard.begin() + static_cast<long>(start));
  }
};

// The plan: a mixer that renders only up to what can still change, and takes each command there.
struct PlanRig {
  Mixer mixer{kRate, 0, 0, 5};
  std::vector<float> frames;
  void renderTo(std::uint64_t frame, TimePoint now) {
    std::vector<float> out(frame - frames.size());
    mixer.render(out.data(), static_cast<int>(out.size()), now);
    frames.insert(frames.end(), out.begin(), out.end());
  }
};

TEST(MixerAhead, WhatIsHeardAfterARenderAgainIsThePlanFromTheFirstFrameThatCanChange) {
  const WaveItem tone = Tone(SquarePeriod());
  const WaveItem other = Constant(0.25f);
  std::vector<short> words(3000);
  for (std::size_t i = 0; i < words.size(); ++i) words[i] = static_cast<short>(8000 * std::sin(0.05 * static_cast<double>(i)));
  struct Row {
    const char* what;
    // What happens at the event, on either mixer; `tone_voice` is the tone's voice on that mixer.
    std::function<void(Mixer&, platform::VoiceId tone_voice, TimePoint now)> event;
    bool speech_before = false;  // speech plays from the start
  };
  const std::vector<Row> rows = {
      {"a key cuts the tone", [&](Mixer& m, platform::VoiceId, TimePoint) { m.stopItemNow(tone); }},
      {"a tone starts now", [&](Mixer& m, platform::VoiceId, TimePoint now) { m.start(other, kRate, true, 0, now); }},
      {"a stop stamped now", [&](Mixer& m, platform::VoiceId v, TimePoint now) { m.stopVoice(v, now); }},
      {"speech arrives",
       [&](Mixer& m, platform::VoiceId, TimePoint) {
         m.speech().write(words.data(), static_cast<int>(words.size()), 1);
         m.speech().seal();
       }},
      {"speech is cut", [&](Mixer& m, platform::VoiceId, TimePoint) { m.speech().flushBelow(2); }, true},
      {"a cut while speech plays",
       [&](Mixer& m, platform::VoiceId, TimePoint) {
         m.stopItemNow(tone);
         m.speech().flushBelow(2);
       },
       true},
  };
  const auto time_of = [](std::uint64_t frame) {
    return kT0 + std::chrono::nanoseconds(static_cast<std::int64_t>(frame) * 1'000'000'000 / kRate);
  };
  for (const Row& row : rows) {
    // Heard positions on a checkpoint, just after one and just before one.
    for (const std::uint64_t event : {std::uint64_t{4096}, std::uint64_t{4097}, std::uint64_t{4351}}) {
      SCOPED_TRACE(std::string(row.what) + " at frame " + std::to_string(event));
      AheadRig ahead;
      PlanRig plan;
      platform::VoiceId ahead_tone = 0, plan_tone = 0;
      ahead.wake(0, time_of(0));  // the stream runs before the first command
      for (std::uint64_t heard = 0; heard <= 19200; heard += heard < event && heard + 480 > event ? event - heard : 480) {
        const TimePoint now = time_of(heard);
        plan.renderTo(heard + AheadRig::kMargin, now);
        if (heard == 0) {
          ahead_tone = ahead.mixer.start(tone, 440.0 * 64, true, 0, now);
          plan_tone = plan.mixer.start(tone, 440.0 * 64, true, 0, now);
          if (row.speech_before) {
            for (Mixer* m : {&ahead.mixer, &plan.mixer}) {
              m->speech().write(words.data(), static_cast<int>(words.size()), 1);
              m->speech().seal();
            }
          }
        }
        if (heard == event) {
          row.event(ahead.mixer, ahead_tone, now);
          row.event(plan.mixer, plan_tone, now);
        }
        plan.mixer.render(nullptr, 0, now);  // takes the commands where the plan stands
        ahead.wake(heard, now);
        if (heard == event) {
          ASSERT_EQ(ahead.rewrittenFrom, event + AheadRig::kMargin) << "the change is rendered again from the first frame that can change";
        }
      }
      plan.renderTo(19200, time_of(19200));
      ASSERT_GE(ahead.heard.size(), 19200u);
      for (std::size_t i = 0; i < 19200; ++i) ASSERT_NEAR(ahead.heard[i], plan.frames[i], 1e-6) << "frame " << i;
    }
  }
}

TEST(MixerAhead, SpeechIsGivenBackOnlyOnceHeardAndWaitsWhereItRanDry) {
  Mixer mixer(kRate, 0, 4800, 5);
  platform::SpeechChannel& speech = mixer.speech();
  std::vector<short> block(platform::SpeechChannel::kBlockSamples, 1000);
  speech.write(block.data(), static_cast<int>(block.size()), 1);
  std::vector<float> out(4800);
  mixer.render(out.data(), 4800, kT0);  // the block plays from frame 0, about 1,115 frames at 48 kHz
  EXPECT_EQ(speech.blocksPlayed(), 0u) << "rendered, not yet heard";
  mixer.release(600);
  EXPECT_EQ(speech.blocksPlayed(), 0u);
  // More speech after it ran dry goes on where it ran dry, when that is still to be heard.
  speech.write(block.data(), static_cast<int>(block.size()), 1);
  EXPECT_NEAR(static_cast<double>(mixer.outOfDateFrom(700)), 512.0 * kRate / 22050, 2);
  EXPECT_EQ(mixer.outOfDateFrom(1200), 1200u) << "no earlier than what can change";
  mixer.release(4000);
  EXPECT_EQ(speech.blocksPlayed(), 1u) << "heard";
}

// espeak-ng begins each utterance with digital silence. It goes when nothing of the standing speech
// is left to be heard, and stays as the pause after speech that still is.
TEST(SpeechChannel, LeadingSilenceGoesOnlyWhenNothingOfTheStandingSpeechIsLeftToBeHeard) {
  const auto run = [](int zeros, int sound) {
    std::vector<short> v(static_cast<std::size_t>(zeros), 0);
    v.insert(v.end(), static_cast<std::size_t>(sound), 1000);
    return v;
  };
  const std::vector<short> earlier = run(0, 300);
  // The new utterance: 400 samples of silence, given in two writes, then sound with a pause of its
  // own, which always stays.
  const std::vector<short> utterance = run(400, 300), pause_then_more = run(200, 100);
  const double per_sample = static_cast<double>(kRate) / 22050;  // device frames per source sample
  const auto render_earlier = [](Mixer& m) {
    std::vector<float> out(2000);
    m.render(out.data(), 2000, kT0);
  };
  struct Row {
    const char* what;
    bool earlier_speech;                 // an utterance of generation 1 before the new one
    std::function<void(Mixer&)> before;  // what became of it
    std::uint64_t generation;            // of the new utterance
    double leading;                      // source samples of silence before the first sound rendered next
    std::vector<double> gaps;            // source samples of each pause after it
  };
  const std::vector<Row> rows = {
      {"no speech before", false, [](Mixer&) {}, 1, 0, {200}},
      {"speech before, not yet rendered", true, [](Mixer&) {}, 1, 0, {400, 200}},
      {"speech before, rendered ahead but not heard", true, render_earlier, 1, 400, {200}},
      {"speech before, heard", true,
       [&](Mixer& m) {
         render_earlier(m);
         m.release(2000);
       },
       1, 0, {200}},
      {"speech before, cut", true, [](Mixer& m) { m.speech().flushBelow(2); }, 2, 0, {200}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Mixer mixer(kRate, 0, 4800, 5);
    if (row.earlier_speech) {
      mixer.speech().beginUtterance();
      ASSERT_EQ(mixer.speech().write(earlier.data(), 300, 1), 300);
      ASSERT_TRUE(mixer.speech().seal());
    }
    row.before(mixer);
    mixer.speech().beginUtterance();
    ASSERT_EQ(mixer.speech().write(utterance.data(), 250, row.generation), 250);
    ASSERT_EQ(mixer.speech().write(utterance.data() + 250, 450, row.generation), 450);
    ASSERT_EQ(mixer.speech().write(pause_then_more.data(), 300, row.generation), 300);
    ASSERT_TRUE(mixer.speech().seal());
    std::vector<float> out(6000);
    mixer.render(out.data(), 6000, kT0);
    const std::size_t start = FirstNonZero(out);
    ASSERT_LT(start, out.size());
    EXPECT_NEAR(static_cast<double>(start), row.leading * per_sample, 3) << "silence before the first sound";
    std::vector<double> gaps;
    for (std::size_t i = start, zeros = 0; i < out.size(); ++i) {
      if (out[i] == 0) {
        ++zeros;
      } else if (zeros > 0) {
        gaps.push_back(static_cast<double>(zeros) / per_sample), zeros = 0;
      }
    }
    ASSERT_EQ(gaps.size(), row.gaps.size());
    for (std::size_t g = 0; g < gaps.size(); ++g) EXPECT_NEAR(gaps[g], row.gaps[g], 2) << "pause " << g;
  }
}

TEST(SpeechChannel, AnUtteranceOfSilenceAloneAddsNothingToHear) {
  Mixer mixer(kRate, 0, 4800, 5);
  const std::vector<short> zeros(3000, 0);
  mixer.speech().beginUtterance();
  EXPECT_EQ(mixer.speech().write(zeros.data(), 3000, 1), 3000) << "taken, so that the engine does not wait";
  EXPECT_TRUE(mixer.speech().seal());
  EXPECT_EQ(mixer.speech().blocksWritten(), 0u);
  EXPECT_TRUE(mixer.speech().drained());
}
