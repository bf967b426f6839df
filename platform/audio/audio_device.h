#pragma once
// An opened audio output: the sound output the runtime plays through and the mixer it renders, whose
// speech channel the voice-mode engine writes into. The composition root owns the one device of the
// process and closes it only after every engine has let go of the speech channel.
#include "platform/audio/mixer.h"
#include "platform/audio/sound_output.h"

namespace platform {

class AudioDevice : public SoundOutput {
 public:
  virtual Mixer& mixer() = 0;
};

}  // namespace platform
