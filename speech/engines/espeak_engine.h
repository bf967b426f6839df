#pragma once
// The voice-mode engine over espeak-ng, in this process. One worker thread owns libespeak-ng
// (synchronous mode) and feeds its PCM into the mixer's speech channel; reports reach the UI thread
// through the event pump.
#include <memory>

#include "platform/audio/speech_channel.h"
#include "platform/event_pump.h"
#include "speech/engine.h"

namespace speech {

// The length of the blocks espeak-ng synthesises before it hands them on: the first block of a text
// must be whole before anything of it can sound.
inline constexpr int kEspeakBlockMs = 100;

class EspeakEngine final : public ModeEngine {
 public:
  // Lets espeak-ng load its data on the worker thread while the caller goes on; the first engine
  // made waits for the end of that start. Call it on the UI thread, after the application has set
  // its locale: the character type locale espeak-ng wants is set here, before the worker starts, so
  // that espeak-ng's own setting of it changes nothing under the windows.
  static void BeginStarting();
  // Ends the worker and waits for it, once no engine is left; the process's end needs no more of it.
  static void EndService();
  // Starts espeak-ng on its worker thread, unless it already has. Throws EngineError when it cannot start.
  EspeakEngine(platform::SpeechChannel& channel, platform::EventPump& pump);
  ~EspeakEngine() override;

  // Czech, Slovak and English voices first, then the rest by name.
  std::vector<VoiceMode> EnumerateModes() override;
  std::unique_ptr<VoiceCentral> Select(const VoiceMode& mode) override;

  struct Shared;

 private:
  void Detach();

  std::shared_ptr<Shared> m_shared;
};

// Windows-1250 text as espeak-ng gets it: UTF-8, control characters turned into spaces (espeak-ng
// would obey Ctrl-A commands in plain text).
std::string EspeakText(std::string_view cp1250_text);

}  // namespace speech
