#pragma once
// Where the voice window keeps the chosen voice: the settings file, reached through this seam so that
// the speech layer does not depend on the shell that owns the file. The composition root hands the
// shell's implementation to the voice window.
#include <string>

namespace speech {

struct SavedVoice {
  std::string person;  // empty: nothing saved
  long pitch = 0;
  long speed = 0;
  long volume = 255;
};

class VoiceStore {
 public:
  virtual ~VoiceStore() = default;
  // VoiceAllowed from the file again.
  virtual void readVoiceAllowed() = 0;
  virtual void write(const SavedVoice& voice) = 0;
  virtual std::string readPerson() = 0;
  // pitch, speed and volume; `person` is left empty.
  virtual SavedVoice readParameters() = 0;
};

}  // namespace speech
