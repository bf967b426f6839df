#pragma once
// An opened audio output: the sound output the runtime plays through and the mixer it renders, whose
// speech channel the voice-mode engine writes into. The composition root owns the one device of the
// process and closes it only after every engine has let go of the speech channel.
#include "platform/audio/mixer.h"
#include "platform/audio/sound_output.h"

namespace platform {

// Every command goes straight into the device's mixer, which the device renders.
class AudioDevice : public SoundOutput {
 public:
  virtual Mixer& mixer() = 0;

  bool plays() const override { return true; }
  VoiceId start(const WaveItem& item, double rate, bool loop, int gain_cdb, TimePoint stamp) final {
    return mixer().start(item, rate, loop, gain_cdb, stamp);
  }
  void stopVoice(VoiceId voice, TimePoint stamp) final { mixer().stopVoice(voice, stamp); }
  void stopItem(const WaveItem& item, TimePoint stamp) final { mixer().stopItem(item, stamp); }
  void stopItemNow(const WaveItem& item) final { mixer().stopItemNow(item); }
  std::chrono::steady_clock::duration timelineDelay() final {
    const Mixer& m = mixer();
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(static_cast<double>(m.anchorDelayFrames()) / m.deviceRate()));
  }
};

// A mixer that someone else renders (a test, a benchmark) as an audio device.
class MixerOutput final : public AudioDevice {
 public:
  explicit MixerOutput(Mixer& mixer) : m_mixer(mixer) {}
  Mixer& mixer() override { return m_mixer; }

 private:
  Mixer& m_mixer;
};

}  // namespace platform
