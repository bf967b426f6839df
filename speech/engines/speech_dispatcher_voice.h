#pragma once
// The system voice over speech-dispatcher, the desktop's speech service. One threaded connection;
// its callbacks only post (message id, event) to the UI thread, where the stream reports are made.
#include <chrono>
#include <memory>

#include "platform/event_pump.h"
#include "platform/owned_thread.h"
#include "speech/engine.h"

namespace speech {

class SpeechDispatcherVoice final : public SystemVoice {
 public:
  // Starts connecting on a thread of its own and returns at once: nothing waits for the service
  // until the voice is first used, and then for no longer than `timeout` from now (a client can hang
  // in the connect when the service is broken).
  static std::unique_ptr<SpeechDispatcherVoice> Connect(platform::EventPump& pump,
                                                        std::chrono::milliseconds timeout = std::chrono::seconds(5));
  ~SpeechDispatcherVoice() override;

  void SetEventInterests(SystemVoiceEvents& events) override;
  // Plain text unless kSpeakIsXml: then SSML, the text escaped so it is read, never obeyed. An empty
  // text is never sent. The output language follows the interface language. Throws EngineError, in the
  // interface language, when the service cannot be reached; a purge alone then does nothing.
  void Speak(std::string_view cp1250_text, unsigned flags) override;
  // The service closed the connection (it ended or restarted). The next Speak reports the end of what
  // was under way and connects again, at most once a second, until the service is back.
  bool ConnectionLost() override;

  struct Shared;

 private:
  explicit SpeechDispatcherVoice(std::shared_ptr<Shared> shared);
  std::shared_ptr<Shared> m_shared;
  platform::OwnedThread m_connecting;  // ended by the destructor, before the connection is closed
};

// "<speak>…</speak>" around the text with <, >, & and quotes escaped; UTF-8 in, UTF-8 out.
std::string SsmlOf(std::string_view utf8_text);

}  // namespace speech
