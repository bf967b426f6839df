#pragma once
// The sound output a benchmark plays through, as the program chooses it: the desktop's server through
// PulseAudio's API, or SDL with LUNIRA_SOUND_OUTPUT=sdl (to compare the two in one run).
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/audio/pulse_audio_device.h"
#include "platform/audio/sdl_audio_device.h"

namespace bench {

class Output {
 public:
  static bool WantsSdl() {
    const char* choice = std::getenv("LUNIRA_SOUND_OUTPUT");
    return choice && std::string(choice) == "sdl";
  }
  // Before any thread starts, as the program does.
  static void PrepareEnvironment() {
    if (WantsSdl()) platform::SdlAudioDevice::AskServerForLatency();
  }
  explicit Output(int sdl_frames = 512) {
    if (WantsSdl()) {
      m_sdl = platform::SdlAudioDevice::Open(sdl_frames);
    } else {
      m_pulse = platform::PulseAudioDevice::Open(AheadMs());
    }
  }
  platform::AudioDevice& device() { return m_sdl ? static_cast<platform::AudioDevice&>(*m_sdl) : *m_pulse; }
  platform::Mixer& mixer() { return device().mixer(); }
  std::string describe() const {
    if (m_sdl) {
      return "SDL, " + std::to_string(m_sdl->periodFrames()) + "-frame buffers, real-time priority: " +
             (m_sdl->realTime() ? "yes" : "no");
    }
    const auto facts = m_pulse->facts();
    return "PulseAudio's API, " + std::to_string(AheadMs()) + " ms ahead, real-time priority: " + (facts.realTime ? "yes" : "no") + ", rewrites so far: " +
           std::to_string(facts.rewrites);
  }
  unsigned sleeps() const { return m_sdl ? m_sdl->sleeps() : m_pulse->facts().sleeps; }

 private:
  // LUNIRA_SOUND_AHEAD_MS, for trying another queue than the program's.
  static int AheadMs() {
    const char* ahead = std::getenv("LUNIRA_SOUND_AHEAD_MS");
    return ahead ? std::atoi(ahead) : platform::PulseAudioDevice::kDefaultAheadMs;
  }
  std::unique_ptr<platform::SdlAudioDevice> m_sdl;
  std::unique_ptr<platform::PulseAudioDevice> m_pulse;
};

}  // namespace bench
