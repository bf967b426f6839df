#pragma once
// The system voice over speech-dispatcher, the desktop's speech service. One threaded connection;
// its callbacks only post (message id, event) to the UI thread, where the stream reports are made.
#include <chrono>
#include <memory>

#include "platform/event_pump.h"
#include "speech/engine.h"

namespace speech {

class SpeechDispatcherVoice final : public SystemVoice {
 public:
  // Connects within `timeout` (a client can hang in the connect when the service is broken).
  // Throws EngineError when no service answers in time.
  static std::unique_ptr<SpeechDispatcherVoice> Connect(platform::EventPump& pump,
                                                        std::chrono::milliseconds timeout = std::chrono::seconds(5));
  ~SpeechDispatcherVoice() override;

  void SetEventInterests(SystemVoiceEvents& events) override;
  // Plain text unless kSpeakIsXml: then SSML, the text escaped so it is read, never obeyed. An empty
  // text is never sent. The output language follows the interface language.
  void Speak(std::string_view cp1250_text, unsigned flags) override;

  struct Shared;

 private:
  explicit SpeechDispatcherVoice(std::shared_ptr<Shared> shared);
  std::shared_ptr<Shared> m_shared;
};

// "<speak>…</speak>" around the text with <, >, & and quotes escaped; UTF-8 in, UTF-8 out.
std::string SsmlOf(std::string_view utf8_text);

}  // namespace speech
