// Tone timing through the real Qt timer and SDL into a PulseAudio null sink, captured from the
// sink's monitor in this process. Prints a markdown report; see docs/benchmarks.md for the method.
//
//   tone_bench SOUNDS_DAT
//
// Needs a PulseAudio server whose default sink is a null sink and whose default source is its
// monitor (scripts/with-audio sets that up).
#include <SDL2/SDL.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "platform/audio/mixer.h"
#include "tests/bench/output.h"
#include "platform/audio/wave_bank.h"
#include "platform/qt/qt_services.h"
#include "platform/qt/qt_ui_timer.h"
#include "platform/services.h"
#include "runtime/machine.h"
#include "runtime/tones.h"
#include "tests/bench/capture.h"

namespace {

using namespace bench;
using namespace std::chrono_literals;

struct Tone {
  double frequency;
  int duration_ms;
  int set;
};

// Sines of 300 and 900 Hz in turn: their boundaries are found by frequency.
std::vector<Tone> Alternating(int count) {
  std::vector<Tone> tones;
  for (int i = 0; i < count; ++i) tones.push_back({i % 2 ? 900.0 : 300.0, 50, 1});
  return tones;
}

std::vector<Tone> Fanfare() {
  const int plan[14][2] = {{200, 380}, {270, 380}, {200, 190}, {335, 190}, {270, 190}, {200, 190}, {270, 380},
                           {270, 380}, {300, 190}, {335, 190}, {300, 190}, {255, 190}, {270, 380}, {270, 380}};
  std::vector<Tone> tones;
  for (const auto& p : plan) tones.push_back({static_cast<double>(p[0]), p[1], 0});
  return tones;
}

// The plain way: start at the next callback, stop at the next callback after the timer.
void NaivePlay(platform::Mixer& mixer, const platform::WaveBank& bank, const Tone& tone) {
  const platform::WaveItem& item = *bank.find("snd1" + std::to_string(tone.set));
  mixer.startNow(item, tone.frequency * 64, true, 0);
  Pause(std::chrono::milliseconds(tone.duration_ms));
  mixer.stopItemNow(item);
}

// ---- analysis ----

// Amplitude of one frequency around each sample: a quadrature sum over a window of exactly one 300 Hz
// period, over which 300 Hz and 900 Hz are orthogonal, so the two tones do not leak into each other.
class Demodulator {
 public:
  Demodulator(const Capture& c, double frequency, long from, long to) : m_from(from), m_window(c.rate() / 300) {
    const double w = 2 * 3.141592653589793 * frequency / c.rate();
    m_cos.assign(static_cast<std::size_t>(to - from + 1), 0.0);
    m_sin = m_cos;
    for (long i = from; i < to; ++i) {
      const double x = c.data()[i];
      m_cos[i - from + 1] = m_cos[i - from] + x * std::cos(w * static_cast<double>(i));
      m_sin[i - from + 1] = m_sin[i - from] + x * std::sin(w * static_cast<double>(i));
    }
  }
  // Amplitude of the window centred on sample t.
  double at(long t) const {
    const long a = t - m_window / 2 - m_from;
    const long b = a + m_window;
    if (a < 0 || b >= static_cast<long>(m_cos.size())) return 0;
    return 2.0 / m_window * std::hypot(m_cos[b] - m_cos[a], m_sin[b] - m_sin[a]);
  }

 private:
  long m_from;
  long m_window;
  std::vector<double> m_cos, m_sin;
};

struct Measured {
  std::vector<double> length_error_ms, gap_ms;
};

// Each tone's start and stop: where its own frequency's amplitude passes half its steady level. The
// ramps of start and stop are alike, so their half points are the planned frames shifted equally.
Measured MeasureAlternating(const Capture& c, const std::vector<Tone>& tones, long from) {
  const double rate = c.rate();
  Measured m;
  double previous_end = -1;
  long cursor = FirstSound(c, from);
  for (const Tone& tone : tones) {
    const long length = static_cast<long>(tone.duration_ms * rate / 1000);
    const long lo = cursor - static_cast<long>(rate / 50);
    const long hi = cursor + length + static_cast<long>(rate / 20);
    const Demodulator d(c, tone.frequency, lo, hi);
    const double level = d.at(cursor + length / 2);
    auto crossing = [&](long begin, long finish, bool rising) {
      for (long t = begin; t < finish; ++t) {
        const double a = d.at(t) - level / 2, b = d.at(t + 1) - level / 2;
        if ((rising && a < 0 && b >= 0) || (!rising && a >= 0 && b < 0)) return static_cast<double>(t) + a / (a - b);
      }
      return static_cast<double>(begin);
    };
    const double start = crossing(lo, cursor + length / 2, true);
    const double end = crossing(cursor + length / 2, hi, false);
    m.length_error_ms.push_back(1000.0 * (end - start - static_cast<double>(length)) / rate);
    if (previous_end >= 0) m.gap_ms.push_back(1000.0 * (start - previous_end) / rate);
    previous_end = end;
    cursor = static_cast<long>(end);
  }
  return m;
}

// The whole sequence as the timeline plans it, rendered by the same mixer.
std::vector<float> Planned(const platform::WaveBank& bank, const std::vector<Tone>& tones, int rate, long& first) {
  platform::Mixer mixer(rate, 256);
  auto t = Clock::time_point{} + 10s;
  for (const Tone& tone : tones) {
    const auto id = mixer.start(*bank.find("snd1" + std::to_string(tone.set)), tone.frequency * 64, true, 0, t);
    t += std::chrono::milliseconds(tone.duration_ms);
    mixer.stopVoice(id, t);
  }
  std::vector<float> out(static_cast<std::size_t>(rate) * 8);
  mixer.render(out.data(), static_cast<int>(out.size()), Clock::time_point{} + 10s);
  first = mixer.anchorDelayFrames();
  return out;
}

struct SequenceFigures {
  double total_error_ms = 0;    // first onset to last offset, against the sum of the durations
  double largest_residual = 0;  // capture against the planned rendering, aligned at the first onset
  std::vector<double> gaps_ms;  // silent stretches inside the sequence
};

SequenceFigures MeasureSequence(const Capture& c, const platform::WaveBank& bank, const std::vector<Tone>& tones, long from) {
  SequenceFigures f;
  const double rate = c.rate();
  long planned_first = 0;
  const std::vector<float> planned = Planned(bank, tones, c.rate(), planned_first);
  long total = 0;
  for (const Tone& t : tones) total += static_cast<long>(t.duration_ms * rate / 1000);
  const long onset = FirstSound(c, from);
  const long offset = LastSound(c, onset, onset + total + static_cast<long>(rate / 5));
  long planned_onset = FirstSound(planned, planned_first);
  const long planned_offset = LastSound(planned, planned_onset, static_cast<long>(planned.size()));
  f.total_error_ms = 1000.0 * static_cast<double>((offset - onset) - (planned_offset - planned_onset)) / rate;
  // A threshold finds the onsets only to a sample or two; the alignment that fits the first 50 ms best
  // is the one compared over the whole sequence.
  double best = 1e9;
  long best_shift = 0;
  for (long shift = -4; shift <= 4; ++shift) {
    double sum = 0;
    for (long i = 0; i < static_cast<long>(rate / 20); ++i) {
      sum += std::fabs(c.data()[onset + i] - planned[planned_onset + shift + i]);
    }
    if (sum < best) best = sum, best_shift = shift;
  }
  planned_onset += best_shift;
  for (long i = 0; i <= planned_offset - planned_onset; ++i) {
    f.largest_residual = std::max<double>(f.largest_residual, std::fabs(c.data()[onset + i] - planned[planned_onset + i]));
  }
  long quiet = 0;
  for (long i = onset; i <= offset; ++i) {
    if (std::fabs(c.data()[i]) < 0.02f) {
      ++quiet;
    } else {
      if (quiet > static_cast<long>(rate / 1000)) f.gaps_ms.push_back(1000.0 * static_cast<double>(quiet) / rate);
      quiet = 0;
    }
  }
  return f;
}


}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: tone_bench SOUNDS_DAT [BUFFER_FRAMES]\n");
    return 2;
  }
  // As the program does, before any thread starts.
  bench::Output::PrepareEnvironment();
  QCoreApplication app(argc, argv);
  platform::QtEventPump pump;
  platform::InstallServices({&pump, nullptr, nullptr, nullptr});
  platform::QtUiTimer timer;
  const platform::WaveBank bank = platform::WaveBank::Load(argv[1]);
  // An optional second argument sets the device buffer in frames (512 by default).
  bench::Output output_choice(argc > 2 ? std::atoi(argv[2]) : 512);
  platform::AudioDevice* device = &output_choice.device();
  runtime::InstallSound({&bank, device, &timer});
  Pause(300ms);
  // Cost while tones play, before the capture adds its own thread.
  const double cpu_before = CpuSeconds();
  const auto wall_before = Clock::now();
  for (const Tone& t : Alternating(200)) runtime::PlayTones({t.frequency}, t.duration_ms, t.set);
  const double cpu = CpuSeconds() - cpu_before;
  const double wall = std::chrono::duration<double>(Clock::now() - wall_before).count();
  Pause(1200ms);
  Capture capture(device->mixer().deviceRate());
  Pause(500ms);

  // Timeline placement.
  const long exact_from = static_cast<long>(capture.size());
  for (const Tone& t : Alternating(20)) runtime::PlayTones({t.frequency}, t.duration_ms, t.set);
  Pause(700ms);
  const long exact_fanfare_from = static_cast<long>(capture.size());
  for (const Tone& t : Fanfare()) runtime::PlayTones({t.frequency}, t.duration_ms, t.set);
  Pause(1000ms);
  // The plain way, for comparison.
  const long naive_from = static_cast<long>(capture.size());
  for (const Tone& t : Alternating(20)) NaivePlay(device->mixer(), bank, t);
  Pause(700ms);
  const long naive_fanfare_from = static_cast<long>(capture.size());
  for (const Tone& t : Fanfare()) NaivePlay(device->mixer(), bank, t);
  Pause(1000ms);

  // Key-down to silence, and play command to first sound.
  std::mt19937 random(1);
  std::vector<double> key_to_silence_ms, onset_ms;
  for (int trial = 0; trial < 20; ++trial) {
    const long before = static_cast<long>(capture.size());
    Clock::time_point key_time{};
    QTimer::singleShot(std::chrono::milliseconds(100 + random() % 150), Qt::PreciseTimer, [&] {
      key_time = Clock::now();
      runtime::EndToneByKey();
    });
    const auto call_time = Clock::now();
    runtime::PlayTones({500}, 380, 1);
    Pause(300ms);
    const long onset = FirstSound(capture, before);
    const long last = LastSound(capture, onset, static_cast<long>(capture.size()));
    onset_ms.push_back(std::chrono::duration<double, std::milli>(capture.timeOf(static_cast<std::size_t>(onset)) - call_time).count());
    key_to_silence_ms.push_back(std::chrono::duration<double, std::milli>(capture.timeOf(static_cast<std::size_t>(last)) - key_time).count());
  }

  // A tone after the device has slept (a quiet second and more) and one while it is awake: the same
  // onset and the same heard length are the aim.
  std::vector<double> asleep_onset_ms, asleep_length_ms, awake_onset_ms, awake_length_ms;
  for (int trial = 0; trial < 10; ++trial) {
    const bool asleep = trial % 2 == 0;
    Pause(asleep ? 1500ms : 300ms);
    const long before = static_cast<long>(capture.size());
    const auto call_time = Clock::now();
    runtime::PlayTones({500}, 100, 1);
    Pause(200ms);
    const long onset = FirstSound(capture, before);
    const long last = LastSound(capture, onset, static_cast<long>(capture.size()));
    (asleep ? asleep_onset_ms : awake_onset_ms)
        .push_back(std::chrono::duration<double, std::milli>(capture.timeOf(static_cast<std::size_t>(onset)) - call_time).count());
    (asleep ? asleep_length_ms : awake_length_ms).push_back(1000.0 * static_cast<double>(last - onset) / capture.rate());
    if (std::getenv("LUNIRA_BENCH_TRIALS")) {
      std::fprintf(stderr, "%s: onset %.2f ms, length %.2f ms, sleeps %u\n", asleep ? "asleep" : "awake",
                   (asleep ? asleep_onset_ms : awake_onset_ms).back(), (asleep ? asleep_length_ms : awake_length_ms).back(),
                   output_choice.sleeps());
    }
  }
  const unsigned sleeps = output_choice.sleeps();

  Pause(300ms);
  capture.stop();

  if (const char* dump = std::getenv("TONE_BENCH_DUMP")) {
    if (FILE* f = std::fopen(dump, "wb")) {
      std::fwrite(capture.data(), sizeof(float), capture.size(), f);
      std::fclose(f);
    }
    std::fprintf(stderr, "segments: exact %ld, exact fanfare %ld, naive %ld, naive fanfare %ld\n", exact_from,
                 exact_fanfare_from, naive_from, naive_fanfare_from);
  }
  const Measured exact = MeasureAlternating(capture, Alternating(20), exact_from);
  const Measured naive = MeasureAlternating(capture, Alternating(20), naive_from);
  const SequenceFigures exact_fanfare = MeasureSequence(capture, bank, Fanfare(), exact_fanfare_from);
  const SequenceFigures naive_fanfare = MeasureSequence(capture, bank, Fanfare(), naive_fanfare_from);

  std::printf("device: %d Hz, %s; capture: %d Hz, 256-frame buffers\n\n", device->mixer().deviceRate(),
              output_choice.describe().c_str(), capture.rate());
  std::printf("20 tones of 50 ms, 300 and 900 Hz in turn (19 joins):\n\n");
  std::printf("| way | length error median (ms) | length error max (ms) | gap median (ms) | gap max (ms) |\n");
  std::printf("|---|---|---|---|---|\n");
  auto row = [](const char* way, const Measured& m) {
    std::printf("| %s | %.3f | %.3f | %.3f | %.3f |\n", way, Median(m.length_error_ms), MaxAbs(m.length_error_ms),
                Median(m.gap_ms), MaxAbs(m.gap_ms));
  };
  row("timeline", exact);
  row("next callback", naive);
  std::printf("\nFanfare (14 tones, 4,180 ms):\n\n");
  std::printf("| way | whole length error (ms) | silent gaps > 1 ms | largest gap (ms) | largest difference from the planned rendering |\n");
  std::printf("|---|---|---|---|---|\n");
  auto fanfare = [](const char* way, const SequenceFigures& f) {
    std::printf("| %s | %.3f | %zu | %.3f | %.4f |\n", way, f.total_error_ms, f.gaps_ms.size(), MaxAbs(f.gaps_ms),
                f.largest_residual);
  };
  fanfare("timeline", exact_fanfare);
  fanfare("next callback", naive_fanfare);
  std::printf("\nkey-down to silence (20 keys): median %.1f ms, max %.1f ms\n", Median(key_to_silence_ms),
              MaxAbs(key_to_silence_ms));
  std::printf("play command to first sound (20 tones): median %.1f ms, max %.1f ms\n", Median(onset_ms), MaxAbs(onset_ms));
  std::printf("CPU while 200 tones of 50 ms played: %.2f %% of one core (%.3f s CPU in %.2f s)\n", 100 * cpu / wall, cpu,
              wall);
  std::printf("a 100 ms tone after the device slept (5): onset median %.1f ms (max %.1f), heard length median %.2f ms;"
              " while awake (5): onset %.1f ms (max %.1f), length %.2f ms; the device slept %u times in all\n",
              Median(asleep_onset_ms), MaxAbs(asleep_onset_ms), Median(asleep_length_ms), Median(awake_onset_ms),
              MaxAbs(awake_onset_ms), Median(awake_length_ms), sleeps);
  std::printf("timeline anchorings: %llu; smallest lead of a start over its buffer: %lld frames\n",
              static_cast<unsigned long long>(device->mixer().anchorings()),
              static_cast<long long>(device->mixer().smallestLead()));
  runtime::ResetSound();
  return 0;
}
