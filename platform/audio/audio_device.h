#pragma once
// An opened audio output: the sound output the runtime plays through and the mixer it renders, whose
// speech channel the voice-mode engine writes into. The composition root owns the one device of the
// process and closes it only after every engine has let go of the speech channel.
#include <string>

#include "platform/audio/mixer.h"
#include "platform/audio/sound_output.h"
#include "platform/errors.h"

namespace platform {

// No sound output could be opened. Its message is only the reason, in the sound library's words
// (Windows-1250); whoever shows it says in the language in force what failed.
class NoSoundOutput : public SystemError {
 public:
  explicit NoSoundOutput(const std::string& reason) : SystemError(reason) {}
};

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
