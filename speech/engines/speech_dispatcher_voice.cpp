#include "speech/engines/speech_dispatcher_voice.h"

#include <speech-dispatcher/libspeechd.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "platform/cp1250.h"
#include "resources/language_texts.h"

namespace speech {

struct SpeechDispatcherVoice::Shared {
  SPDConnection* connection = nullptr;
  platform::EventPump* pump = nullptr;
  // UI thread only.
  SystemVoiceEvents* events = nullptr;
  std::set<std::size_t> pending;  // messages sent whose end has not been reported
  std::string language;
};

namespace {

// Callbacks carry no user data: the one connection of the process is found here.
std::mutex g_mutex;
std::weak_ptr<SpeechDispatcherVoice::Shared> g_current;

void OnEvent(std::size_t message, std::size_t, SPDNotificationType type) {
  std::shared_ptr<SpeechDispatcherVoice::Shared> shared;
  {
    std::lock_guard lock(g_mutex);
    shared = g_current.lock();
  }
  if (!shared) return;
  std::weak_ptr<SpeechDispatcherVoice::Shared> weak = shared;
  shared->pump->post([weak, message, type] {
    auto s = weak.lock();
    if (!s || !s->events) return;
    // Only messages of ours still under way count: a BEGIN that comes after its CANCEL is dropped.
    if (!s->pending.count(message)) return;
    if (type == SPD_EVENT_BEGIN) {
      s->events->StartStream();
    } else if (type == SPD_EVENT_END || type == SPD_EVENT_CANCEL) {
      s->pending.erase(message);
      s->events->EndStream();
    }
  });
}

std::string LanguageCode() {
  switch (resources::LanguageBase) {
    case resources::kEnglish: return "en";
    case resources::kSlovak: return "sk";
    default: return "cs";
  }
}

}  // namespace

std::string SsmlOf(std::string_view utf8_text) {
  std::string out = "<speak>";
  for (char c : utf8_text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out + "</speak>";
}

std::unique_ptr<SpeechDispatcherVoice> SpeechDispatcherVoice::Connect(platform::EventPump& pump,
                                                                      std::chrono::milliseconds timeout) {
  // The connect runs on a thread of its own, left to finish when the service does not answer in
  // time; a connection it opens after the caller has given up is closed there.
  struct Attempt {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool abandoned = false;
    SPDConnection* connection = nullptr;
    std::string reason;
  };
  auto attempt = std::make_shared<Attempt>();
  std::thread([attempt] {
    char* error = nullptr;
    SPDConnection* c = spd_open2("lunira", "main", nullptr, SPD_MODE_THREADED, nullptr, 1, &error);
    std::string reason = error ? error : "";
    free(error);
    std::lock_guard lock(attempt->mutex);
    if (attempt->abandoned) {
      if (c) spd_close(c);
      return;
    }
    attempt->connection = c;
    attempt->reason = std::move(reason);
    attempt->done = true;
    attempt->finished.notify_all();
  }).detach();
  SPDConnection* connection = nullptr;
  std::string reason;
  {
    std::unique_lock lock(attempt->mutex);
    if (!attempt->finished.wait_for(lock, timeout, [&] { return attempt->done; })) {
      attempt->abandoned = true;
      throw EngineError("The speech service (speech-dispatcher) did not answer");
    }
    connection = attempt->connection;
    reason = attempt->reason;
  }
  if (!connection) {
    throw EngineError("The speech service (speech-dispatcher) cannot be reached" +
                      (reason.empty() ? std::string() : ": " + platform::Utf8ToCp1250(reason)));
  }
  auto shared = std::make_shared<Shared>();
  shared->connection = connection;
  shared->pump = &pump;
  connection->callback_begin = &OnEvent;
  connection->callback_end = &OnEvent;
  connection->callback_cancel = &OnEvent;
  {
    std::lock_guard lock(g_mutex);
    g_current = shared;
  }
  return std::unique_ptr<SpeechDispatcherVoice>(new SpeechDispatcherVoice(shared));
}

SpeechDispatcherVoice::SpeechDispatcherVoice(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}

SpeechDispatcherVoice::~SpeechDispatcherVoice() {
  {
    std::lock_guard lock(g_mutex);
    if (g_current.lock() == m_shared) g_current.reset();
  }
  m_shared->events = nullptr;
  spd_close(m_shared->connection);
}

void SpeechDispatcherVoice::SetEventInterests(SystemVoiceEvents& events) {
  SPDConnection* c = m_shared->connection;
  if (spd_set_notification_on(c, SPD_BEGIN) != 0 || spd_set_notification_on(c, SPD_END) != 0 ||
      spd_set_notification_on(c, SPD_CANCEL) != 0) {
    throw EngineError("The speech service (speech-dispatcher) refused its stream reports");
  }
  m_shared->events = &events;
}

void SpeechDispatcherVoice::Speak(std::string_view cp1250_text, unsigned flags) {
  Shared& s = *m_shared;
  if (flags & kSpeakPurgeBeforeSpeak) spd_cancel(s.connection);
  if (cp1250_text.empty()) return;  // an empty message leaves the service stuck
  const std::string language = LanguageCode();
  if (language != s.language && spd_set_language(s.connection, language.c_str()) == 0) s.language = language;
  const std::string utf8 = platform::Cp1250ToUtf8(cp1250_text);
  int message = -1;
  if (flags & kSpeakIsXml) {
    spd_set_data_mode(s.connection, SPD_DATA_SSML);
    message = spd_say(s.connection, SPD_MESSAGE, SsmlOf(utf8).c_str());
    spd_set_data_mode(s.connection, SPD_DATA_TEXT);
  } else {
    message = spd_say(s.connection, SPD_MESSAGE, utf8.c_str());
  }
  if (message < 0) throw EngineError("The speech service (speech-dispatcher) refused the text");
  s.pending.insert(static_cast<std::size_t>(message));
}

}  // namespace speech
