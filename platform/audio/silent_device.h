#pragma once
// The audio device the program falls back to when no real one opens: its mixer is rendered at a real
// device's pace into nothing, so speech and sounds take the time they would take when heard and every
// wait for them ends as it would. A thread of its own stands in for the device's callback.
#include <atomic>
#include <memory>
#include <thread>

#include "platform/audio/audio_device.h"

namespace platform {

class SilentDevice final : public AudioDevice {
 public:
  explicit SilentDevice(int rate = 48000, int period_frames = 512);
  ~SilentDevice() override;  // stops and joins its thread
  SilentDevice(const SilentDevice&) = delete;
  SilentDevice& operator=(const SilentDevice&) = delete;

  Mixer& mixer() override { return m_mixer; }

 private:
  void run();

  const int m_rate;
  const int m_period;
  Mixer m_mixer;
  std::atomic<bool> m_stop{false};  // written by the UI thread, read by the render thread
  std::thread m_thread;             // renders m_mixer; the only thread that calls render
};

}  // namespace platform
