#pragma once
// Recording of the PulseAudio null sink's monitor inside the measuring process, with the steady-clock
// time of every captured sample, for the benchmarks.
#include <SDL2/SDL.h>
#include <sys/resource.h>

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

class Capture {
 public:
  explicit Capture(int rate) : m_rate(rate), m_samples(static_cast<std::size_t>(rate) * 240), m_stamps(200000) {
    SDL_AudioSpec want{}, have{};
    want.freq = rate;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = 256;
    want.callback = &Capture::Callback;
    want.userdata = this;
    // The sound output may not be SDL's: the capture starts SDL's audio itself.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_InitSubSystem(SDL_INIT_AUDIO);
    m_device = SDL_OpenAudioDevice(nullptr, 1, &want, &have, 0);
    if (m_device == 0) {
      std::fprintf(stderr, "tone_bench: no capture device: %s\n", SDL_GetError());
      std::exit(2);
    }
    SDL_PauseAudioDevice(m_device, 0);
  }
  ~Capture() { SDL_CloseAudioDevice(m_device); }
  void stop() { SDL_PauseAudioDevice(m_device, 1); }

  const float* data() const { return m_samples.data(); }
  std::size_t size() const { return m_count.load(); }
  int rate() const { return m_rate; }
  // The steady-clock time at which a captured sample sounded: callbacks only come late, never early,
  // so the earliest (callback time - samples so far) is the best origin.
  Clock::time_point timeOf(std::size_t sample) const {
    return Clock::time_point(std::chrono::nanoseconds(origin() + static_cast<std::int64_t>(sample) * 1'000'000'000 / m_rate));
  }
  // The first captured sample that sounded at `time` or later (size() when none has yet).
  std::size_t sampleAt(Clock::time_point time) const {
    // Rounded up, to undo the truncation in timeOf: at 48000 Hz sample 1 is at 20833 ns, and 20833
    // ns gives 1 again.
    const std::int64_t since = time.time_since_epoch().count() - origin();
    if (since <= 0) return 0;
    return std::min(size(), static_cast<std::size_t>((since * m_rate + 999'999'999) / 1'000'000'000));
  }

 private:
  // At 48000 Hz, 256 samples by 7000000 ns give 1666667, and 512 by 11000000 ns give 333334, which
  // wins. A later callback can still lower the result. Without stamps it stays INT64_MAX, which
  // sampleAt turns into 0.
  std::int64_t origin() const {
    std::int64_t origin = INT64_MAX;
    for (std::size_t i = 0; i < m_stampCount.load(); ++i) {
      const auto& s = m_stamps[i];
      origin = std::min<std::int64_t>(origin, s.first - static_cast<std::int64_t>(s.second) * 1'000'000'000 / m_rate);
    }
    return origin;
  }

  static void Callback(void* self, Uint8* stream, int length) {
    auto& c = *static_cast<Capture*>(self);
    // Taken before the copy, so that copying adds no delay to the stamp.
    const auto now = Clock::now().time_since_epoch().count();
    const std::size_t n = static_cast<std::size_t>(length) / sizeof(float);
    const std::size_t at = c.m_count.load();
    const std::size_t room = std::min(n, c.m_samples.size() - at);
    std::copy_n(reinterpret_cast<const float*>(stream), room, c.m_samples.begin() + static_cast<long>(at));
    // Raised only after the copy, so a reader never sees a count that covers unwritten samples.
    c.m_count.store(at + room);
    const std::size_t s = c.m_stampCount.load();
    if (s < c.m_stamps.size()) {
      c.m_stamps[s] = {now, at + room};
      c.m_stampCount.store(s + 1);
    }
  }

  int m_rate;
  std::vector<float> m_samples;
  std::vector<std::pair<std::int64_t, std::size_t>> m_stamps;
  std::atomic<std::size_t> m_count{0};
  std::atomic<std::size_t> m_stampCount{0};
  SDL_AudioDeviceID m_device = 0;
};

// Runs an event loop instead of sleeping, so timers and events go on.
inline void Pause(std::chrono::milliseconds duration) {
  QEventLoop loop;
  QTimer::singleShot(duration, Qt::PreciseTimer, &loop, &QEventLoop::quit);
  loop.exec();
}

// Returns size when nothing from `from` on is louder than the threshold.
inline long FirstSound(const float* x, std::size_t size, long from, float threshold = 0.01f) {
  for (long i = from; i < static_cast<long>(size); ++i) {
    if (std::fabs(x[i]) > threshold) return i;
  }
  return static_cast<long>(size);
}
inline long FirstSound(const Capture& c, long from) { return FirstSound(c.data(), c.size(), from); }
inline long FirstSound(const std::vector<float>& v, long from) { return FirstSound(v.data(), v.size(), from); }

// Searches up to but not including `to`; silence gives `from` itself.
inline long LastSound(const float* x, std::size_t size, long from, long to, float threshold = 0.01f) {
  long last = from;
  for (long i = from; i < std::min(to, static_cast<long>(size)); ++i) {
    if (std::fabs(x[i]) > threshold) last = i;
  }
  return last;
}
inline long LastSound(const Capture& c, long from, long to) { return LastSound(c.data(), c.size(), from, to); }
inline long LastSound(const std::vector<float>& v, long from, long to) { return LastSound(v.data(), v.size(), from, to); }

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  // With an even count this is the upper middle value: 1, 2, 3, 4 gives 3.
  return v[v.size() / 2];
}
inline double MaxAbs(const std::vector<double>& v) {
  double m = 0;
  for (double x : v) m = std::max(m, std::fabs(x));
  return m;
}

// User and system time of this process so far, in seconds.
inline double CpuSeconds() {
  // RUSAGE_SELF counts every thread, so an open Capture adds its own cost.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace bench
