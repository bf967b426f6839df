// Builds sounds.dat: every item the program asks for, synthesised here, or taken from a WAV or FLAC
// recording given on the command line.
//
//   sound_bank_builder OUTPUT [--item NAME=FILE]...
//
// The synthesis is deterministic: the same build writes the same bytes.
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/audio/wave_bank.h"
#include "platform/files.h"

namespace {

using platform::WaveItem;

constexpr std::uint32_t kRate = 44100;
constexpr double kPi = std::numbers::pi;
constexpr int kVoices = 4;  // tone items for up to four frequencies sounding at once

// ---- tone periods: one 64-sample period, harmonics given as amplitudes ----

std::vector<float> Period(const std::map<int, double>& harmonics) {
  std::vector<double> wave(platform::kTonePeriodSamples, 0.0);
  for (const auto& [n, amplitude] : harmonics) {
    for (std::size_t i = 0; i < wave.size(); ++i) {
      wave[i] += amplitude * std::sin(2 * kPi * n * static_cast<double>(i) / static_cast<double>(wave.size()));
    }
  }
  double peak = 0;
  for (double v : wave) peak = std::max(peak, std::fabs(v));
  std::vector<float> out;
  // Peak at half scale: two voices together still do not clip.
  for (double v : wave) out.push_back(static_cast<float>(0.5 * v / peak));
  return out;
}

std::map<int, double> Series(int highest, int step, double (*amplitude)(int)) {
  std::map<int, double> h;
  for (int n = 1; n <= highest; n += step) h[n] = amplitude(n);
  return h;
}

// Ten timbres, each distinct by ear.
std::vector<std::vector<float>> ToneSets() {
  return {
      /* 0 square-like, bright */ Period(Series(15, 2, [](int n) { return 1.0 / n; })),
      /* 1 sine */ Period({{1, 1.0}}),
      /* 2 triangle, soft */ Period(Series(15, 2, [](int n) { return ((n / 2) % 2 ? -1.0 : 1.0) / (n * n); })),
      /* 3 mellow saw */ Period(Series(12, 1, [](int n) { return 1.0 / std::pow(n, 1.3); })),
      /* 4 narrow pulse, reedy */ Period(Series(16, 1, [](int n) { return std::sin(n * kPi / 4) / n; })),
      /* 5 organ */ Period({{1, 1.0}, {2, 0.5}, {4, 0.25}, {8, 0.12}}),
      /* 6 clarinet-like */ Period(Series(13, 2, [](int n) { return 1.0 / std::pow(n, 1.5); })),
      /* 7 brass-like */ Period({{1, 0.8}, {2, 1.0}, {3, 0.7}, {4, 0.4}, {5, 0.25}, {6, 0.12}}),
      /* 8 hollow */ Period({{1, 1.0}, {3, 0.6}, {5, 0.3}}),
      /* 9 bell-like */ Period({{1, 1.0}, {2, 0.6}, {5, 0.45}, {7, 0.3}}),
  };
}

// ---- one-shot sounds at 44.1 kHz ----

struct Noise {
  std::uint32_t state = 0x1234567u;
  double next() {
    state = state * 1664525u + 1013904223u;
    return static_cast<double>(state >> 8) / static_cast<double>(1u << 23) - 1.0;
  }
};

std::size_t Frames(double seconds) { return static_cast<std::size_t>(std::lround(seconds * kRate)); }

// A raised-cosine fade over the first and last `fade` seconds.
double Fade(double t, double length, double fade) {
  if (t < fade) return 0.5 - 0.5 * std::cos(kPi * t / fade);
  if (t > length - fade) return 0.5 - 0.5 * std::cos(kPi * (length - t) / fade);
  return 1.0;
}

// A struck, damped resonance with a short noise transient, then silence up to `total` seconds.
std::vector<float> Knock(double frequency, double decay, double noise_level, double sound, double total,
                         double gain, std::uint32_t seed) {
  Noise noise{seed};
  std::vector<float> out(Frames(total), 0.0f);
  double lowpassed = 0;
  for (std::size_t i = 0; i < Frames(sound); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double attack = std::min(1.0, t / 0.0005);
    const double body = std::sin(2 * kPi * frequency * t) * std::exp(-t / decay);
    lowpassed += 0.35 * (noise.next() - lowpassed);
    const double transient = lowpassed * noise_level * std::exp(-t / 0.0015);
    const double tail = Fade(t, sound, 0.002);
    out[i] = static_cast<float>(gain * attack * tail * (body + transient));
  }
  return out;
}

std::vector<float> Beep() {
  const double sound = 0.090;
  std::vector<float> out(Frames(0.150), 0.0f);
  for (std::size_t i = 0; i < Frames(sound); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double tone = std::sin(2 * kPi * 880 * t) + 0.15 * std::sin(2 * kPi * 1760 * t);
    out[i] = static_cast<float>(0.45 * Fade(t, sound, 0.008) * tone);
  }
  return out;
}

// Two short rising notes: the sound of a question waiting for its answer.
std::vector<float> Chirp() {
  std::vector<float> out(Frames(0.180), 0.0f);
  const double notes[2][2] = {{660, 0.0}, {990, 0.075}};
  for (const auto& note : notes) {
    const double length = 0.060;
    for (std::size_t i = 0; i < Frames(length); ++i) {
      const double t = static_cast<double>(i) / kRate;
      const double tone = std::sin(2 * kPi * note[0] * t) + 0.25 * std::sin(2 * kPi * 2 * note[0] * t);
      out[Frames(note[1]) + i] += static_cast<float>(0.4 * Fade(t, length, 0.006) * tone);
    }
  }
  return out;
}

// Band-passed noise sweeping upwards: a puck flying past.
std::vector<float> Swish() {
  Noise noise{0xBEEF};
  const double sound = 0.160;
  std::vector<float> out(Frames(0.200), 0.0f);
  double low = 0, band = 0;
  for (std::size_t i = 0; i < Frames(sound); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double centre = 800 + 3200 * (t / sound);
    const double f = 2 * std::sin(kPi * centre / kRate);
    // A state-variable band-pass filter.
    const double high = noise.next() - low - 0.08 * band;  // narrow band: a whistle of air, not hiss
    band += f * high;
    low += f * band;
    const double envelope = std::sin(kPi * t / sound);
    out[i] = static_cast<float>(envelope * band);
  }
  float peak = 0;
  for (float v : out) peak = std::max(peak, std::fabs(v));
  for (float& v : out) v *= 0.5f / peak;
  return out;
}

WaveItem Item(std::string name, std::uint32_t rate, bool looped, std::vector<float> samples) {
  WaveItem item;
  item.name = std::move(name);
  item.sampleRate = rate;
  item.looped = looped;
  item.samples = std::move(samples);
  return item;
}

std::vector<WaveItem> SynthesisedItems() {
  std::vector<WaveItem> items;
  const auto sets = ToneSets();
  for (int voice = 1; voice <= kVoices; ++voice) {
    for (int set = 0; set <= 9; ++set) {
      // The recording rate of a tone item is nominal: every play sets its own.
      items.push_back(Item("snd" + std::to_string(voice) + std::to_string(set), 64 * 440, true, sets[set]));
    }
  }
  items.push_back(Item("beep", kRate, false, Beep()));
  items.push_back(Item("click0", kRate, false, Knock(1700, 0.006, 0.8, 0.035, 0.060, 0.6, 11)));   // stick hits puck
  items.push_back(Item("click1", kRate, false, Knock(170, 0.030, 1.0, 0.120, 0.200, 0.7, 12)));    // puck meets goal
  items.push_back(Item("click2", kRate, false, Knock(3200, 0.0015, 0.4, 0.006, 0.025, 0.35, 13))); // key click
  items.push_back(Item("click6", kRate, false, Knock(1200, 0.004, 0.3, 0.020, 0.130, 0.3, 14)));   // waiting tick
  items.push_back(Item("click16", kRate, false, Knock(520, 0.008, 0.5, 0.035, 0.060, 0.5, 15)));   // edge knock
  items.push_back(Item("click17", kRate, false, Swish()));
  items.push_back(Item("click19", kRate, false, Chirp()));
  return items;
}

// A recording as mono samples; throws when it cannot be read.
WaveItem FromRecording(const std::string& name, const std::string& path, bool tone) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) throw std::runtime_error("cannot read " + path + ": " + sf_strerror(nullptr));
  std::vector<float> interleaved(static_cast<std::size_t>(info.frames * info.channels));
  const sf_count_t got = sf_readf_float(file, interleaved.data(), info.frames);
  sf_close(file);
  std::vector<float> mono(static_cast<std::size_t>(got), 0.0f);
  for (sf_count_t i = 0; i < got; ++i) {
    for (int c = 0; c < info.channels; ++c) mono[i] += interleaved[i * info.channels + c] / info.channels;
  }
  if (mono.empty()) throw std::runtime_error(path + " holds no samples");
  if (tone && mono.size() != platform::kTonePeriodSamples) {
    throw std::runtime_error(path + ": a tone item is exactly one period of 64 samples, not " +
                             std::to_string(mono.size()));
  }
  return Item(name, static_cast<std::uint32_t>(info.samplerate), tone, std::move(mono));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUTPUT [--item NAME=FILE]...\n", argv[0]);
    return 2;
  }
  try {
    std::vector<WaveItem> items = SynthesisedItems();
    for (int i = 2; i < argc; ++i) {
      const std::string arg = argv[i];
      if (arg != "--item" || i + 1 >= argc) throw std::runtime_error("unexpected argument " + arg);
      const std::string spec = argv[++i];
      const std::size_t eq = spec.find('=');
      if (eq == std::string::npos) throw std::runtime_error("--item wants NAME=FILE, not " + spec);
      const std::string name = spec.substr(0, eq);
      bool replaced = false;
      for (WaveItem& item : items) {
        if (item.name != name) continue;
        item = FromRecording(name, spec.substr(eq + 1), item.looped);
        replaced = true;
      }
      if (!replaced) items.push_back(FromRecording(name, spec.substr(eq + 1), name.rfind("snd", 0) == 0));
    }
    const std::string bytes = platform::WaveBank::Serialize(items);
    platform::WaveBank::Parse(bytes, argv[1]);  // what the program will read must read back
    if (const std::error_code failure = platform::WriteFileAtomically(argv[1], bytes)) {
      throw std::runtime_error(std::string("cannot write ") + argv[1] + ": " + failure.message());
    }
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "sound_bank_builder: %s\n", failure.what());
    return 1;
  }
  return 0;
}
