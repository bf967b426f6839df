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
  // How much later than its stamp a sound is heard, beyond speech handed over at the same moment:
  // timed sounds are placed on a timeline that runs this far behind the clock.
  virtual std::chrono::steady_clock::duration timelineDelay() { return {}; }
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

}  // namespace platform
