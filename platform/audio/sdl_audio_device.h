#pragma once
// The audio device: SDL2's audio subsystem only, opened once for the program's life at the device's
// own rate, float samples, rendering the mixer in SDL's callback thread (no lock there).
#include <future>
#include <memory>
#include <string>

#include "platform/audio/audio_device.h"

namespace platform {

class SdlAudioDevice final : public AudioDevice {
 public:
  // Opens the default output and starts it. Throws SystemError with SDL's message when none opens.
  static std::unique_ptr<SdlAudioDevice> Open(int period_frames = 512);
  // The same on a thread of its own, so that the caller goes on meanwhile: get() gives the device or
  // throws what Open threw.
  static std::future<std::unique_ptr<SdlAudioDevice>> OpenAside(int period_frames = 512);
  ~SdlAudioDevice() override;
  SdlAudioDevice(const SdlAudioDevice&) = delete;
  SdlAudioDevice& operator=(const SdlAudioDevice&) = delete;

  Mixer& mixer() override { return *m_mixer; }
  int periodFrames() const { return m_period; }

 private:
  SdlAudioDevice() = default;
  static void Callback(void* self, unsigned char* stream, int length);

  // Written by the UI thread before the device is unpaused; read by the audio thread after. The mixer
  // goes only after SDL_CloseAudioDevice has stopped the callback (the destructor's body runs first).
  std::unique_ptr<Mixer> m_mixer;
  std::unique_ptr<float[]> m_mono;
  unsigned m_device = 0;
  int m_channels = 1;
  int m_period = 0;
};

}  // namespace platform
