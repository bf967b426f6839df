#include "platform/audio/sdl_audio_device.h"

#include <SDL2/SDL.h>

#include <chrono>

#include "platform/errors.h"

namespace platform {

std::unique_ptr<SdlAudioDevice> SdlAudioDevice::Open(int period_frames) {
  // SDL would otherwise install SIGINT/SIGTERM handlers, and the program would ignore a polite kill.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    throw SystemError(std::string("Cannot start the sound output: ") + SDL_GetError());
  }
  std::unique_ptr<SdlAudioDevice> device(new SdlAudioDevice());
  SDL_AudioSpec want{};
  want.freq = 48000;
  want.format = AUDIO_F32SYS;
  want.channels = 1;
  want.samples = static_cast<Uint16>(period_frames);
  want.callback = &SdlAudioDevice::Callback;
  want.userdata = device.get();
  SDL_AudioSpec have{};
  // Opened paused; the mixer is made for the rate the device really has.
  device->m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                         SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
  if (device->m_device == 0) {
    const std::string reason = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    throw SystemError("Cannot open the sound output: " + reason);
  }
  device->m_channels = have.channels;
  device->m_period = have.samples;
  // SDL may ask for more frames than one period; room for four keeps the callback allocation-free.
  device->m_mono.reset(new float[static_cast<std::size_t>(have.samples) * 4]);
  device->m_mixer = std::make_unique<Mixer>(have.freq, have.samples);
  SDL_PauseAudioDevice(device->m_device, 0);
  return device;
}

std::future<std::unique_ptr<SdlAudioDevice>> SdlAudioDevice::OpenAside(int period_frames) {
  return std::async(std::launch::async, [period_frames] { return Open(period_frames); });
}

SdlAudioDevice::~SdlAudioDevice() {
  if (m_device != 0) SDL_CloseAudioDevice(m_device);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudioDevice::Callback(void* self, unsigned char* stream, int length) {
  auto& device = *static_cast<SdlAudioDevice*>(self);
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
