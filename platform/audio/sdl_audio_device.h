#pragma once
// The audio device: SDL2's audio subsystem only, opened at the device's own rate, float samples,
// rendering the mixer in SDL's callback thread (no lock there), at a real-time priority where the user
// may have one. A second of silence puts it to sleep:
// SDL's stream is closed, so nothing runs while nothing sounds; the next command or speech opens it
// again with the same format. A start keeps its place on the timeline as long as waking takes less
// than the mixer's anchor delay. A stream whose server goes away (a restart, an update) goes on at
// real time into nothing, and is replaced by a new one as soon as one opens.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/audio/audio_device.h"

struct SDL_AudioSpec;

namespace platform {

class SdlAudioDevice final : public AudioDevice {
 public:
  // Asks the sound server for the latency the device is made for: PulseAudio's client library (which
  // SDL plays through, also on PipeWire) takes it from PULSE_LATENCY_MSEC; a value the user has set
  // stays. It changes the environment, so it is called before any other thread starts.
  static void AskServerForLatency() { setenv("PULSE_LATENCY_MSEC", kServerLatencyMs, /*overwrite=*/0); }
  // The server's whole latency for this stream, a little over one 512-frame buffer at 48 kHz: without
  // it SDL's request leaves PulseAudio to buffer about twice as much, which is what stood between a
  // key and silence (docs/benchmarks.md). Inline, so that it is set before SDL is loaded.
  static constexpr const char* kServerLatencyMs = "12";
  // How long the mixer stays quiet before the stream is closed (a sleeping device costs no CPU).
  static constexpr std::chrono::seconds kQuietBeforeSleep{1};
  // How often the watcher looks again while the renders have not yet reached the quiet time.
  static constexpr std::chrono::milliseconds kRenderWait{50};
  // How often an open stream is looked at to see whether its server went away (a restart, an
  // update); a lost stream goes on rendering at real time into nothing, so the run goes on.
  static constexpr std::chrono::milliseconds kLookForLossEvery{250};
  // Called on the device's thread, with its lock held (so it must not call the device), when the
  // stream's server is lost (false) and when sound is back on a new stream (true); not as it ends.
  using ServerChange = std::function<void(bool back)>;
  // Opens the default output and starts it. Throws NoSoundOutput with SDL's reason when none opens.
  static std::unique_ptr<SdlAudioDevice> Open(int period_frames = 512, ServerChange on_change = {});
  // The same on a thread of its own, so that the caller goes on meanwhile: get() gives the device or
  // throws what Open threw.
  static std::future<std::unique_ptr<SdlAudioDevice>> OpenAside(int period_frames = 512, ServerChange on_change = {});
  ~SdlAudioDevice() override;
  SdlAudioDevice(const SdlAudioDevice&) = delete;
  SdlAudioDevice& operator=(const SdlAudioDevice&) = delete;

  Mixer& mixer() override { return *m_mixer; }
  int periodFrames() const { return m_period; }
  // Whether SDL's stream is open now, and how often it has been put to sleep (for measurements).
  bool awake() const;
  unsigned sleeps() const;
  // How often a lost stream has been replaced by a new one.
  unsigned reconnects() const;
  // Whether the thread rendering the stream got a real-time priority (see AskForRealTime).
  bool realTime() const { return m_realTime.load(std::memory_order_relaxed); }

 private:
  SdlAudioDevice() = default;
  static void Render(void* self, unsigned char* stream, int length);
  SDL_AudioSpec Wanted(int rate, int channels, int period_frames);
  // Any thread: notes a use, and asks for the stream if it sleeps.
  void wake();
  // The device's own thread: opens the stream when asked, closes it once the mixer has been quiet
  // long enough, and replaces a stream whose server went away once a new one opens; SDL is called
  // without m_power held.
  void watchForSilence();
  // With m_power held (unlocked meanwhile): a new stream in place of a lost one, when one opens.
  void replaceLostStream(std::unique_lock<std::mutex>& lock);
  unsigned openStream();
  // With m_power held: the server's loss and return, each told once (never as the device ends).
  void noteLost();
  void noteBack();

  // Written by the UI thread before the device is unpaused; read by the audio thread after. The mixer
  // goes only after SDL_CloseAudioDevice has stopped the callback (the destructor's body runs first).
  std::unique_ptr<Mixer> m_mixer;
  std::unique_ptr<float[]> m_mono;
  unsigned m_device = 0;  // 0 while asleep; set and cleared under m_power, by the watcher once it runs
  bool m_wakeWanted = false;
  int m_channels = 1;
  int m_period = 0;
  int m_rate = 0;

  mutable std::mutex m_power;
  std::condition_variable m_poked;
  TimePoint m_lastUse{};
  bool m_ending = false;
  unsigned m_sleeps = 0;
  bool m_lost = false;  // the open stream's server went away; said once
  unsigned m_reconnects = 0;
  ServerChange m_onChange;
  std::thread m_watcher;
  std::atomic<bool> m_realTime{false};
};

}  // namespace platform
