#include "platform/audio/sdl_audio_device.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "platform/audio/real_time.h"
#include "platform/cp1250.h"
#include "platform/errors.h"

namespace platform {


SDL_AudioSpec SdlAudioDevice::Wanted(int rate, int channels, int period_frames) {
  SDL_AudioSpec want{};
  want.freq = rate;
  want.format = AUDIO_F32SYS;
  want.channels = static_cast<Uint8>(channels);
  want.samples = static_cast<Uint16>(period_frames);
  want.callback = &SdlAudioDevice::Render;
  want.userdata = this;
  return want;
}

std::unique_ptr<SdlAudioDevice> SdlAudioDevice::Open(int period_frames, ServerChange on_change) {
  // SDL would otherwise install SIGINT/SIGTERM handlers, and the program would ignore a polite kill.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    throw NoSoundOutput(Utf8ToCp1250(SDL_GetError()));
  }
  std::unique_ptr<SdlAudioDevice> device(new SdlAudioDevice());
  SDL_AudioSpec want = device->Wanted(48000, 1, period_frames);
  SDL_AudioSpec have{};
  // Opened paused; the mixer is made for the rate the device really has.
  device->m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                         SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
  if (device->m_device == 0) {
    const std::string reason = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    throw NoSoundOutput(Utf8ToCp1250(reason));
  }
  device->m_rate = have.freq;
  device->m_channels = have.channels;
  device->m_period = have.samples;
  // SDL may ask for more frames than one period; room for four keeps the callback allocation-free.
  device->m_mono.reset(new float[static_cast<std::size_t>(have.samples) * 4]);
  device->m_mixer = std::make_unique<Mixer>(have.freq, have.samples);
  SdlAudioDevice* self = device.get();
  device->m_mixer->setOnUse([self] { self->wake(); });
  device->m_mixer->speech().setOnUse([self] { self->wake(); });
  device->m_lastUse = std::chrono::steady_clock::now();
  device->m_onChange = std::move(on_change);
  SDL_PauseAudioDevice(device->m_device, 0);
  device->m_watcher = std::thread([self] { self->watchForSilence(); });
  return device;
}

void SdlAudioDevice::wake() {
  std::lock_guard lock(m_power);
  m_lastUse = std::chrono::steady_clock::now();
  if (m_device != 0 || m_ending) return;
  // Opened by the device's own thread: the caller (the espeak-ng worker holds its channel's lock)
  // never waits for the sound server.
  m_wakeWanted = true;
  m_poked.notify_all();
}

void SdlAudioDevice::watchForSilence() {
  std::unique_lock lock(m_power);
  while (!m_ending) {
    if (m_device == 0) {
      if (!m_wakeWanted) {
        m_poked.wait(lock);
        continue;
      }
      m_wakeWanted = false;
      lock.unlock();
      const SDL_AudioDeviceID opened = openStream();
      if (opened != 0) {
        m_mixer->streamStarted();
        SDL_PauseAudioDevice(opened, 0);
      }
      lock.lock();
      m_device = opened;
      if (opened == 0) {
        // No server answers (it went away while the device slept): the commands wait in the mixer,
        // and the stream is asked for again until one opens.
        noteLost();
        m_wakeWanted = true;
        m_poked.wait_for(lock, kLookForLossEvery);
        continue;
      }
      // A stream opened after a loss is on a server that answers again.
      noteBack();
      // Uses during the open are served by it.
      m_wakeWanted = false;
      m_lastUse = std::chrono::steady_clock::now();
      continue;
    }
    // Before the quiet time is read: this lets go of the lock, and a use meanwhile must count.
    replaceLostStream(lock);
    if (m_ending || m_device == 0) continue;
    // The last render first: a render stores its busy time before its render time, so a busy render
    // that lands between the two reads shows up in the busy time.
    const TimePoint last_render = m_mixer->lastRender();
    const TimePoint quiet_until = std::max(m_lastUse, m_mixer->lastBusy()) + SdlAudioDevice::kQuietBeforeSleep;
    const TimePoint now = std::chrono::steady_clock::now();
    if (now < quiet_until) {
      m_poked.wait_until(lock, std::min(quiet_until, now + kLookForLossEvery));
      continue;
    }
    // Quiet only as the renders saw it: after the process was held (stopped, swapped out), speech
    // written before still waits in the mixer, and no new use would wake a closed stream for it.
    if (last_render < quiet_until) {
      m_poked.wait_for(lock, kRenderWait);
      continue;
    }
    // Asleep from here: a use meanwhile asks for the stream again, and gets it after this close.
    const SDL_AudioDeviceID closing = m_device;
    m_device = 0;
    ++m_sleeps;
    lock.unlock();
    SDL_CloseAudioDevice(closing);
    lock.lock();
  }
}

unsigned SdlAudioDevice::openStream() {
  // The format the mixer was made for; SDL converts if the server now offers another.
  SDL_AudioSpec want = Wanted(m_rate, m_channels, m_period);
  return SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
}

void SdlAudioDevice::replaceLostStream(std::unique_lock<std::mutex>& lock) {
  const SDL_AudioDeviceID current = m_device;
  lock.unlock();
  // A stream whose server went away is stopped, and SDL goes on calling it at real time.
  const bool lost = SDL_GetAudioDeviceStatus(current) == SDL_AUDIO_STOPPED;
  SDL_AudioDeviceID fresh = 0;
  if (lost) fresh = openStream();
  if (fresh != 0) {
    // One stream renders the mixer at a time: the lost one ends before the new one starts.
    SDL_CloseAudioDevice(current);
    m_mixer->streamStarted();
    SDL_PauseAudioDevice(fresh, 0);
  }
  lock.lock();
  if (!lost) return;
  noteLost();
  if (fresh == 0) return;
  m_device = fresh;
  noteBack();
}

void SdlAudioDevice::noteLost() {
  if (m_lost || m_ending) return;
  m_lost = true;
  if (m_onChange) m_onChange(false);
}

void SdlAudioDevice::noteBack() {
  if (!m_lost || m_ending) return;
  m_lost = false;
  ++m_reconnects;
  if (m_onChange) m_onChange(true);
}

unsigned SdlAudioDevice::reconnects() const {
  std::lock_guard lock(m_power);
  return m_reconnects;
}

bool SdlAudioDevice::awake() const {
  std::lock_guard lock(m_power);
  return m_device != 0;
}

unsigned SdlAudioDevice::sleeps() const {
  std::lock_guard lock(m_power);
  return m_sleeps;
}

std::future<std::unique_ptr<SdlAudioDevice>> SdlAudioDevice::OpenAside(int period_frames, ServerChange on_change) {
  return std::async(std::launch::async,
                    [period_frames, on_change = std::move(on_change)]() mutable { return Open(period_frames, std::move(on_change)); });
}

SdlAudioDevice::~SdlAudioDevice() {
  {
    std::lock_guard lock(m_power);
    m_ending = true;
    m_poked.notify_all();
  }
  if (m_watcher.joinable()) m_watcher.join();
  if (m_device != 0) SDL_CloseAudioDevice(m_device);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudioDevice::Render(void* self, unsigned char* stream, int length) {
  auto& device = *static_cast<SdlAudioDevice*>(self);
  // SDL starts a new thread each time the stream opens: each asks once.
  thread_local bool asked = false;
  if (!asked) {
    asked = true;
    device.m_realTime.store(AskForRealTime() != RealTimeGrant::None, std::memory_order_relaxed);
  }
  auto* out = reinterpret_cast<float*>(stream);
  const int total = length / static_cast<int>(sizeof(float)) / device.m_channels;
  const auto now = std::chrono::steady_clock::now();
  const int chunk_max = device.m_period * 4;
  for (int done = 0; done < total;) {
    const int chunk = std::min(chunk_max, total - done);
    device.m_mixer->render(device.m_mono.get(), chunk, now);
    for (int i = 0; i < chunk; ++i) {
      for (int c = 0; c < device.m_channels; ++c) out[(done + i) * device.m_channels + c] = device.m_mono[i];
    }
    done += chunk;
  }
}

}  // namespace platform
