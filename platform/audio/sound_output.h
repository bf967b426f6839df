#pragma once
// Where the runtime's sounds go: the mixer on the audio device, or nothing.
#include <chrono>

#include "platform/audio/mixer.h"
#include "platform/audio/wave_bank.h"

namespace platform {

class SoundOutput {
 public:
  virtual ~SoundOutput() = default;
  // False for the null output: nothing is heard, so nothing needs waiting for.
  virtual bool plays() const = 0;
  virtual VoiceId start(const WaveItem& item, double rate, bool loop, int gain_cdb, TimePoint stamp) = 0;
  virtual void stopVoice(VoiceId voice, TimePoint stamp) = 0;
  virtual void stopItem(const WaveItem& item, TimePoint stamp) = 0;
  virtual void stopItemNow(const WaveItem& item) = 0;
};

// Used when no audio device could be opened.
class NullSoundOutput final : public SoundOutput {
 public:
  bool plays() const override { return false; }
  VoiceId start(const WaveItem&, double, bool, int, TimePoint) override { return 0; }
  void stopVoice(VoiceId, TimePoint) override {}
  void stopItem(const WaveItem&, TimePoint) override {}
  void stopItemNow(const WaveItem&) override {}
};

// Commands straight into a mixer; the caller renders it (the audio device, or a test).
class MixerOutput : public SoundOutput {
 public:
  explicit MixerOutput(Mixer& mixer) : m_mixer(mixer) {}
  bool plays() const override { return true; }
  VoiceId start(const WaveItem& item, double rate, bool loop, int gain_cdb, TimePoint stamp) override {
    return m_mixer.start(item, rate, loop, gain_cdb, stamp);
  }
  void stopVoice(VoiceId voice, TimePoint stamp) override { m_mixer.stopVoice(voice, stamp); }
  void stopItem(const WaveItem& item, TimePoint stamp) override { m_mixer.stopItem(item, stamp); }
  void stopItemNow(const WaveItem& item) override { m_mixer.stopItemNow(item); }

 private:
  Mixer& m_mixer;
};

}  // namespace platform
