#include "speech/engines/speech_dispatcher_voice.h"

#include <speech-dispatcher/libspeechd.h>

#include <poll.h>

#include <condition_variable>
#include <mutex>
#include <set>

#include "platform/c_library.h"
#include "platform/owned_thread.h"
#include "platform/cp1250.h"
#include "resources/host_texts.h"
#include "resources/language_texts.h"

namespace speech {

namespace {

// libspeechd's functions, from its library opened at the first connect (LUNIRA_SPEECHD_SONAME, the
// file the build was made against): without it there is no desktop speech service, and the program
// goes on with its own voice.
struct Speechd {
  decltype(&spd_open2) open2;
  decltype(&spd_close) close;
  decltype(&spd_cancel) cancel;
  decltype(&spd_say) say;
  decltype(&spd_set_data_mode) set_data_mode;
  decltype(&spd_set_language) set_language;
  decltype(&spd_set_notification_on) set_notification_on;
};

platform::CLibrary& SpeechdLibrary() {
  static platform::CLibrary library(LUNIRA_SPEECHD_SONAME);
  return library;
}

// The functions, or null when the library or one of them is missing (SpeechdLibrary().failure() says why).
const Speechd* TheSpeechd() {
  static const Speechd* const loaded = []() -> const Speechd* {
    platform::CLibrary& library = SpeechdLibrary();
    static const Speechd functions{
        library.function<decltype(spd_open2)>("spd_open2"),
        library.function<decltype(spd_close)>("spd_close"),
        library.function<decltype(spd_cancel)>("spd_cancel"),
        library.function<decltype(spd_say)>("spd_say"),
        library.function<decltype(spd_set_data_mode)>("spd_set_data_mode"),
        library.function<decltype(spd_set_language)>("spd_set_language"),
        library.function<decltype(spd_set_notification_on)>("spd_set_notification_on"),
    };
    return library.usable() ? &functions : nullptr;
  }();
  return loaded;
}

// Opens a connection; null when there is none, `reason` then saying why (in UTF-8).
SPDConnection* Open(int autospawn, std::string& reason) {
  const Speechd* spd = TheSpeechd();
  if (!spd) {
    reason = "no libspeechd: " + SpeechdLibrary().failure();
    return nullptr;
  }
  char* error = nullptr;
  SPDConnection* c = spd->open2("lunira", "main", nullptr, SPD_MODE_THREADED, nullptr, autospawn, &error);
  reason = error ? error : "";
  free(error);
  return c;
}

}  // namespace

struct SpeechDispatcherVoice::Shared {
  // The connect in progress; under `mutex`, written by the connecting thread once.
  std::mutex mutex;
  std::condition_variable finished;
  bool connectDone = false;
  SPDConnection* opened = nullptr;
  std::string failure;  // libspeechd's words when it could not connect
  std::chrono::steady_clock::time_point deadline;

  // UI thread only.
  SPDConnection* connection = nullptr;  // set on first use, once the connect has succeeded
  bool failed = false;
  platform::EventPump* pump = nullptr;
  SystemVoiceEvents* events = nullptr;
  std::set<std::size_t> pending;  // messages sent whose end has not been reported
  std::string language;
  std::chrono::steady_clock::time_point lastAttempt{};  // of connecting again after a loss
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

// Connects at once, without starting the service: used to come back after the service went away.
// Null when it is not there (a missing socket fails at once).
SPDConnection* ConnectNow(std::string& reason) { return Open(0, reason); }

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
  auto shared = std::make_shared<Shared>();
  shared->pump = &pump;
  shared->deadline = std::chrono::steady_clock::now() + timeout;
  auto voice = std::unique_ptr<SpeechDispatcherVoice>(new SpeechDispatcherVoice(shared));
  voice->m_connecting = platform::OwnedThread("speechd-connect", [shared] {
    std::string reason;
    // libspeechd may start the service and then waits for its answers, without a time limit.
    SPDConnection* c = platform::RunCancellably([&] { return Open(1, reason); });
    std::lock_guard lock(shared->mutex);
    shared->opened = c;
    shared->failure = std::move(reason);
    shared->connectDone = true;
    shared->finished.notify_all();
  });
  return voice;
}

SpeechDispatcherVoice::SpeechDispatcherVoice(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}

SpeechDispatcherVoice::~SpeechDispatcherVoice() {
  {
    std::lock_guard lock(g_mutex);
    if (g_current.lock() == m_shared) g_current.reset();
  }
  m_shared->events = nullptr;
  // A connect still waiting for the service is given up.
  m_connecting.end();
  if (m_shared->connection) TheSpeechd()->close(m_shared->connection);
  if (m_shared->opened) TheSpeechd()->close(m_shared->opened);
}

void SpeechDispatcherVoice::SetEventInterests(SystemVoiceEvents& events) { m_shared->events = &events; }

namespace {

// The connection, once the connect has ended; waits for it until the deadline. Null when there is
// none: `reason` then says why, in the interface language.
SPDConnection* ConnectionOf(SpeechDispatcherVoice::Shared& s, std::string& reason) {
  if (s.connection) return s.connection;
  const std::string unreachable = resources::HostText(resources::HostTextId::SpeechServiceUnreachable);
  if (s.failed) {
    reason = unreachable + (s.failure.empty() ? std::string() : ": " + platform::Utf8ToCp1250(s.failure));
    return nullptr;
  }
  SPDConnection* opened = nullptr;
  if (s.lastAttempt != std::chrono::steady_clock::time_point{}) {
    // The service went away after it had worked: tried again, not more than once a second.
    const auto now = std::chrono::steady_clock::now();
    if (now - s.lastAttempt < std::chrono::seconds(1)) {
      reason = unreachable;
      return nullptr;
    }
    s.lastAttempt = now;
    opened = ConnectNow(s.failure);
    if (!opened) {
      reason = unreachable + (s.failure.empty() ? std::string() : ": " + platform::Utf8ToCp1250(s.failure));
      return nullptr;
    }
  } else {
    std::unique_lock lock(s.mutex);
    if (!s.finished.wait_until(lock, s.deadline, [&] { return s.connectDone; })) {
      reason = unreachable + ": no answer";
      return nullptr;  // still connecting: the next use waits no more, and tries again
    }
    opened = s.opened;
    s.opened = nullptr;
  }
  if (!opened) {
    // Not there at the start: tried again later, as after a loss.
    s.lastAttempt = std::chrono::steady_clock::now();
    reason = unreachable + (s.failure.empty() ? std::string() : ": " + platform::Utf8ToCp1250(s.failure));
    return nullptr;
  }
  opened->callback_begin = &OnEvent;
  opened->callback_end = &OnEvent;
  opened->callback_cancel = &OnEvent;
  if (TheSpeechd()->set_notification_on(opened, SPD_BEGIN) != 0 || TheSpeechd()->set_notification_on(opened, SPD_END) != 0 ||
      TheSpeechd()->set_notification_on(opened, SPD_CANCEL) != 0) {
    TheSpeechd()->close(opened);
    s.failed = true;
    s.failure = "it refused its stream reports";
    reason = unreachable + ": " + s.failure;
    return nullptr;
  }
  s.connection = opened;
  s.language.clear();
  return opened;
}

bool SocketClosed(const SPDConnection& connection) {
  pollfd watched{connection.socket, POLLRDHUP, 0};
  return ::poll(&watched, 1, 0) > 0 && (watched.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// Forgets a connection the service has closed: what was under way ends for its waiters, and the
// next use connects again.
void DropLostConnection(SpeechDispatcherVoice::Shared& s) {
  {
    std::lock_guard lock(g_mutex);
    g_current.reset();
  }
  TheSpeechd()->close(s.connection);
  s.connection = nullptr;
  s.lastAttempt = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  const std::set<std::size_t> ended = std::move(s.pending);
  s.pending.clear();
  if (s.events) {
    for (std::size_t i = 0; i < ended.size(); ++i) s.events->EndStream();
  }
}

}  // namespace

bool SpeechDispatcherVoice::ConnectionLost() { return m_shared->connection && SocketClosed(*m_shared->connection); }

void SpeechDispatcherVoice::Speak(std::string_view cp1250_text, unsigned flags) {
  Shared& s = *m_shared;
  if (s.connection && SocketClosed(*s.connection)) DropLostConnection(s);
  if (cp1250_text.empty() && !s.connection) return;  // a purge alone: nothing can be sounding
  const bool first_use = !s.connection;
  std::string reason;
  if (!ConnectionOf(s, reason)) throw EngineError(reason);
  if (first_use) {
    // From now on the callbacks of the connection find this voice.
    std::lock_guard lock(g_mutex);
    g_current = m_shared;
  }
  if (flags & kSpeakPurgeBeforeSpeak) TheSpeechd()->cancel(s.connection);
  if (cp1250_text.empty()) return;  // an empty message leaves the service stuck
  const std::string language = LanguageCode();
  if (language != s.language && TheSpeechd()->set_language(s.connection, language.c_str()) == 0) s.language = language;
  const std::string utf8 = platform::Cp1250ToUtf8(cp1250_text);
  int message = -1;
  if (flags & kSpeakIsXml) {
    TheSpeechd()->set_data_mode(s.connection, SPD_DATA_SSML);
    message = TheSpeechd()->say(s.connection, SPD_MESSAGE, SsmlOf(utf8).c_str());
    TheSpeechd()->set_data_mode(s.connection, SPD_DATA_TEXT);
  } else {
    message = TheSpeechd()->say(s.connection, SPD_MESSAGE, utf8.c_str());
  }
  if (message < 0) throw EngineError(resources::HostText(resources::HostTextId::SpeechServiceRefused));
  s.pending.insert(static_cast<std::size_t>(message));
}

}  // namespace speech
