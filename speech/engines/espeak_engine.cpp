#include "speech/engines/espeak_engine.h"

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <charconv>
#include <clocale>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "platform/cp1250.h"
#include "resources/host_texts.h"

namespace speech {

using namespace std::chrono_literals;

namespace {

constexpr std::uint32_t kSpeedMin = espeakRATE_MINIMUM, kSpeedMax = espeakRATE_MAXIMUM;
constexpr std::uint32_t kPitchMin = 0, kPitchMax = 100;
constexpr std::uint32_t kVolumeMin = 0, kVolumeMax = 65535;
constexpr auto kDrainPoll = 2ms;

struct Item {
  enum class Kind { Speak, Parameter, Voice, Barrier, Stop } kind;
  std::string text;  // UTF-8 for Speak, the voice name for Voice
  std::uint64_t generation = 0;
  std::uint64_t sequence = 0;
  espeak_PARAMETER parameter = espeakRATE;
  int value = 0;
  std::shared_ptr<std::promise<bool>> done;  // for Voice and Barrier

  static Item Speak(std::string utf8_text, std::uint64_t generation, std::uint64_t sequence) {
    return {Kind::Speak, std::move(utf8_text), generation, sequence, espeakRATE, 0, nullptr};
  }
  static Item Parameter(espeak_PARAMETER parameter, int value) {
    return {Kind::Parameter, {}, 0, 0, parameter, value, nullptr};
  }
  static Item Voice(std::string name, std::shared_ptr<std::promise<bool>> done) {
    return {Kind::Voice, std::move(name), 0, 0, espeakRATE, 0, std::move(done)};
  }
  static Item Barrier(std::shared_ptr<std::promise<bool>> done) {
    return {Kind::Barrier, {}, 0, 0, espeakRATE, 0, std::move(done)};
  }
  static Item Stop() { return {Kind::Stop, {}, 0, 0, espeakRATE, 0, nullptr}; }
};

// espeak-ng's own words for a status code.
std::string StatusMessage(espeak_ng_STATUS status) {
  char text[512] = {};
  espeak_ng_GetStatusCodeMessage(status, text, sizeof text);
  return text;
}

// espeak-ng's volume scale is 0-200 %; ours is the engine attribute's 0-65535.
int EspeakVolume(std::uint32_t volume) { return static_cast<int>(volume * 200ull / kVolumeMax); }

}  // namespace

// libespeak-ng is started once for the process and never terminated (espeak_Terminate of 1.51
// waits forever for a thread of its own in synchronous mode); each EspeakEngine attaches it to its
// speech channel and event pump.
struct EspeakEngine::Shared : std::enable_shared_from_this<EspeakEngine::Shared> {
  // The channel the worker writes into. Set and cleared by the UI thread under `channelMutex`; the
  // worker holds the mutex for every use, so once Detach has cleared it the channel (and the device
  // that owns it) may go, whatever the worker is doing.
  std::mutex channelMutex;
  platform::SpeechChannel* channel = nullptr;
  // Written by the UI thread while attaching; read by the worker only for speech queued after that.
  platform::EventPump* pump = nullptr;
  int sampleRate = 0;
  std::string startFailure;

  // Worker queue, under `mutex`.
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Item> queue;

  // Speech of older generations is dropped, cut short and silenced. Written by the UI thread.
  std::atomic<std::uint64_t> generation{1};
  // Synthesis callbacks so far; written by the worker. With the blocks played, the engine's progress.
  std::atomic<std::uint64_t> synthesised{0};

  // Set by the worker before it takes any item.
  std::vector<VoiceMode> modes;

  // UI thread only.
  NotifySink* sink = nullptr;
  const void* sinkOwner = nullptr;
  bool speaking = false;          // AudioStart posted, AudioStop not yet
  std::uint64_t lastSequence = 0;  // of the last text queued
  std::uint32_t speed = espeakRATE_NORMAL, pitch = 50, volume = 32768;

  void push(Item item) {
    {
      std::lock_guard lock(mutex);
      queue.push_back(std::move(item));
    }
    wake.notify_one();
  }

  // Starts a new generation: what is being synthesised is cut and queued speech is dropped (queued
  // parameter changes stay). Returns the new generation.
  std::uint64_t dropQueuedSpeech() {
    const std::uint64_t g = generation.fetch_add(1) + 1;
    std::lock_guard lock(mutex);
    std::erase_if(queue, [](const Item& i) { return i.kind == Item::Kind::Speak; });
    return g;
  }

  bool speechQueued() {
    std::lock_guard lock(mutex);
    return std::any_of(queue.begin(), queue.end(), [](const Item& i) { return i.kind == Item::Kind::Speak; });
  }

  // Waits until the worker has done everything queued before this call. False after `limit`.
  bool barrier(std::chrono::milliseconds limit) {
    auto done = std::make_shared<std::promise<bool>>();
    std::future<bool> reached = done->get_future();
    push(Item::Barrier(done));
    return reached.wait_for(limit) == std::future_status::ready;
  }

  // ---- worker thread ----
  void run(std::promise<std::string>& started);
  void speak(const Item& item);
  // Runs `use` on the attached channel under its mutex; false when no channel is attached.
  template <typename Use>
  bool withChannel(Use use) {
    std::lock_guard lock(channelMutex);
    if (!channel) return false;
    use(*channel);
    return true;
  }
  static int Callback(short* samples, int count, espeak_EVENT* events);
  bool stale(std::uint64_t g) const { return g != generation.load(std::memory_order_acquire); }
};

namespace {

std::string LanguageOf(const espeak_VOICE& voice) {
  // `languages` is a list of (priority byte, name) pairs; the first name is the main language.
  return voice.languages && voice.languages[0] ? std::string(voice.languages + 1) : std::string();
}

int LanguageRank(const std::string& language) {
  if (language == "cs") return 0;
  if (language == "sk") return 1;
  if (language.rfind("en", 0) == 0) return 2;
  return 3;
}

struct SynthContext {
  EspeakEngine::Shared* shared;
  std::uint64_t generation;
};

// Starts libespeak-ng through the calls that report failure (espeak_Initialize would end the process
// when its data is missing). Returns the sample rate, or throws EngineError with espeak-ng's reason.
int StartEspeak() {
  espeak_ng_InitializePath(nullptr);  // ESPEAK_DATA_PATH, else the installed data
  espeak_ng_ERROR_CONTEXT context = nullptr;
  espeak_ng_STATUS status = espeak_ng_Initialize(&context);
  espeak_ng_ClearErrorContext(&context);
  if (status == ENS_OK) status = espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, kEspeakBlockMs, nullptr);
  if (status != ENS_OK) throw EngineError(platform::Utf8ToCp1250(StatusMessage(status)));
  return espeak_ng_GetSampleRate();
}

}  // namespace

std::string EspeakText(std::string_view cp1250_text) {
  std::string text(cp1250_text);
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  }
  return platform::Cp1250ToUtf8(text);
}

void EspeakEngine::Shared::run(std::promise<std::string>& started) {
  try {
    sampleRate = StartEspeak();
  } catch (const EngineError& failure) {
    started.set_value(failure.what());
    return;
  }
  espeak_SetSynthCallback(&Shared::Callback);
  std::vector<std::pair<int, VoiceMode>> ranked;
  for (const espeak_VOICE** v = espeak_ListVoices(nullptr); v && *v; ++v) {
    if (!(*v)->name) continue;
    ranked.push_back({LanguageRank(LanguageOf(**v)), {(*v)->identifier ? (*v)->identifier : "", platform::Utf8ToCp1250((*v)->name)}});
  }
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : a.second.name < b.second.name;
  });
  for (auto& [rank, mode] : ranked) modes.push_back(std::move(mode));
  started.set_value("");

  for (;;) {
    Item item;
    {
      std::unique_lock lock(mutex);
      wake.wait(lock, [this] { return !queue.empty(); });
      item = std::move(queue.front());
      queue.pop_front();
    }
    switch (item.kind) {
      case Item::Kind::Parameter:
        espeak_ng_SetParameter(item.parameter, item.value, 0);
        break;
      case Item::Kind::Voice:
        item.done->set_value(espeak_ng_SetVoiceByName(item.text.c_str()) == ENS_OK);
        break;
      case Item::Kind::Speak:
        speak(item);
        break;
      case Item::Kind::Barrier:
        item.done->set_value(true);
        break;
      case Item::Kind::Stop:
        return;
    }
  }
}

void EspeakEngine::Shared::speak(const Item& item) {
  if (stale(item.generation)) return;
  SynthContext context{this, item.generation};
  withChannel([](platform::SpeechChannel& c) { c.beginUtterance(); });
  espeak_ng_Synthesize(item.text.c_str(), item.text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, &context);
  // Seal the last block; a full channel (or none) says false, so try again while the speech is current.
  for (;;) {
    bool sealed = true;
    if (!withChannel([&](platform::SpeechChannel& c) { sealed = c.seal(); })) return;
    if (sealed || stale(item.generation)) break;
    std::this_thread::sleep_for(kDrainPoll);
  }
  if (stale(item.generation) || speechQueued()) return;
  // The queue has run empty: AudioStop comes when the channel has played the last sample.
  std::uint64_t last = 0;
  if (!withChannel([&](platform::SpeechChannel& c) { last = c.blocksWritten(); })) return;
  for (;;) {
    bool played = false;
    if (!withChannel([&](platform::SpeechChannel& c) { played = c.blocksPlayed() >= last; })) return;
    if (played || stale(item.generation) || speechQueued()) break;
    std::this_thread::sleep_for(kDrainPoll);
  }
  if (stale(item.generation) || speechQueued()) return;
  auto self = shared_from_this();
  const std::uint64_t g = item.generation, sequence = item.sequence;
  pump->post([self, g, sequence] {
    if (self->stale(g) || sequence != self->lastSequence || !self->speaking) return;
    self->speaking = false;
    if (self->sink) self->sink->AudioStop(0);
  });
}

int EspeakEngine::Shared::Callback(short* samples, int count, espeak_EVENT* events) {
  auto* context = static_cast<SynthContext*>(events ? events->user_data : nullptr);
  if (!context) return 0;
  Shared& shared = *context->shared;
  shared.synthesised.fetch_add(1, std::memory_order_relaxed);
  if (shared.stale(context->generation)) return 1;
  int done = 0;
  while (samples && done < count) {
    const bool attached = shared.withChannel(
        [&](platform::SpeechChannel& c) { done += c.write(samples + done, count - done, context->generation); });
    if (!attached || shared.stale(context->generation)) return 1;
    if (done < count) std::this_thread::sleep_for(kDrainPoll);  // full: wait for the audio thread
  }
  return shared.stale(context->generation) ? 1 : 0;
}

namespace {

// One opened voice; all voices share the engine's worker.
class EspeakVoice final : public VoiceCentral {
 public:
  explicit EspeakVoice(std::shared_ptr<EspeakEngine::Shared> shared) : m_shared(std::move(shared)) {}
  ~EspeakVoice() override {
    if (m_shared->sinkOwner == this) m_shared->sink = nullptr, m_shared->sinkOwner = nullptr;
  }

  void TextData(std::string_view text) override {
    auto& s = *m_shared;
    const std::uint64_t g = s.generation.load();
    const std::uint64_t sequence = ++s.lastSequence;
    if (!s.speaking) {
      // Posted before TextData returns, so the first pass of events in a wait always sees it.
      s.speaking = true;
      auto shared = m_shared;
      s.pump->post([shared, g] {
        if (!shared->stale(g) && shared->sink) shared->sink->AudioStart(0);
      });
    }
    s.push(Item::Speak(EspeakText(text), g, sequence));
  }

  void AudioReset() override {
    auto& s = *m_shared;
    const std::uint64_t g = s.dropQueuedSpeech();
    s.withChannel([g](platform::SpeechChannel& c) { c.flushBelow(g); });
    if (s.speaking) {
      s.speaking = false;
      // Delivered whatever resets follow: reports reach the sink in the order they were posted, so a
      // later start still comes after this stop, and a second reset posts no stop of its own.
      auto shared = m_shared;
      s.pump->post([shared] {
        if (shared->sink) shared->sink->AudioStop(0);
      });
    }
  }

  void Inject(std::string_view tag) override {
    // "\Spd=n\", "\Pit=n\", "\Vol=n\": applied to the text that follows; anything else is ignored.
    if (tag.size() < 7 || tag.front() != '\\' || tag.back() != '\\' || tag[4] != '=') return;
    const std::string_view name = tag.substr(1, 3);
    const std::string_view digits = tag.substr(5, tag.size() - 6);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return;
    std::uint64_t parsed = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
    const auto value = error == std::errc() ? static_cast<std::uint32_t>(std::min<std::uint64_t>(parsed, UINT32_MAX)) : UINT32_MAX;
    if (name == "Spd") SetAttribute(VoiceAttribute::Speed, value);
    else if (name == "Pit") SetAttribute(VoiceAttribute::Pitch, value);
    else if (name == "Vol") SetAttribute(VoiceAttribute::Volume, value);
  }

  std::uint64_t AudioProgress() override {
    auto& s = *m_shared;
    std::uint64_t played = 0;
    s.withChannel([&](platform::SpeechChannel& c) { played = c.blocksPlayed(); });
    return s.synthesised.load(std::memory_order_relaxed) + played;
  }

  std::uint32_t Register(NotifySink& sink) override {
    m_shared->sink = &sink;
    m_shared->sinkOwner = this;
    return ++m_keys;
  }
  void UnRegister(std::uint32_t) override {
    if (m_shared->sinkOwner == this) m_shared->sink = nullptr, m_shared->sinkOwner = nullptr;
  }

  AttributeResult GetAttribute(VoiceAttribute attribute, std::uint32_t& value) override {
    auto& s = *m_shared;
    value = attribute == VoiceAttribute::Speed ? s.speed : attribute == VoiceAttribute::Pitch ? s.pitch : s.volume;
    return AttributeResult::Ok;
  }

  AttributeResult SetAttribute(VoiceAttribute attribute, std::uint32_t value) override {
    auto& s = *m_shared;
    switch (attribute) {
      case VoiceAttribute::Speed:
        s.speed = std::clamp(value, kSpeedMin, kSpeedMax);
        s.push(Item::Parameter(espeakRATE, static_cast<int>(s.speed)));
        break;
      case VoiceAttribute::Pitch:
        s.pitch = std::clamp(value, kPitchMin, kPitchMax);
        s.push(Item::Parameter(espeakPITCH, static_cast<int>(s.pitch)));
        break;
      case VoiceAttribute::Volume:
        s.volume = std::clamp(value, kVolumeMin, kVolumeMax);
        s.push(Item::Parameter(espeakVOLUME, EspeakVolume(s.volume)));
        break;
    }
    return AttributeResult::Ok;
  }

 private:
  std::shared_ptr<EspeakEngine::Shared> m_shared;
  std::uint32_t m_keys = 0;
};

// The one worker of the process, started on first use and ended by EndService.
struct ServiceStart {
  std::shared_ptr<EspeakEngine::Shared> shared = std::make_shared<EspeakEngine::Shared>();
  std::promise<std::string> started;
  std::future<std::string> result = started.get_future();
  std::thread worker;
  bool ended = false;  // UI thread: EndService has run
};

// The character type locale espeak-ng sets as it starts (its own choice, in its order).
void SetLocaleAsEspeakWill() {
  if (!std::setlocale(LC_CTYPE, "C.UTF-8") && !std::setlocale(LC_CTYPE, "UTF-8")) std::setlocale(LC_CTYPE, "");
}

ServiceStart*& StartedService() {
  static ServiceStart* start = nullptr;
  return start;
}

ServiceStart& StartService() {
  // Never destroyed: a process that ends without EndService leaves the worker waiting on it.
  static auto* start = [] {
    SetLocaleAsEspeakWill();
    auto* s = new ServiceStart;
    s->worker = std::thread([s] { s->shared->run(s->started); });
    StartedService() = s;
    return s;
  }();
  return *start;
}

// The worker once espeak-ng has started (or failed to).
std::shared_ptr<EspeakEngine::Shared> Service() {
  static auto* service = new std::shared_ptr<EspeakEngine::Shared>([] {
    ServiceStart& start = StartService();
    start.shared->startFailure = start.result.get();
    return start.shared;
  }());
  return *service;
}

}  // namespace

void EspeakEngine::BeginStarting() { StartService(); }

void EspeakEngine::EndService() {
  ServiceStart* start = StartedService();
  if (!start || !start->worker.joinable()) return;
  // A running worker ends at the Stop, after what is queued (speech of an engine gone is stale and
  // dropped at once); one whose start failed has ended by itself.
  start->ended = true;
  start->shared->push(Item::Stop());
  start->worker.join();
}

EspeakEngine::EspeakEngine(platform::SpeechChannel& channel, platform::EventPump& pump) : m_shared(Service()) {
  // Said here, on the UI thread, in the language in force.
  if (!m_shared->startFailure.empty()) {
    throw EngineError(resources::HostText(resources::HostTextId::EspeakCannotStart, m_shared->startFailure));
  }
  // Nothing speaks after the end: an engine made then would wait for a worker that is gone.
  if (StartedService()->ended) throw EngineError("espeak-ng has ended");
  Detach();
  {
    std::lock_guard lock(m_shared->channelMutex);
    m_shared->channel = &channel;
  }
  m_shared->pump = &pump;
  channel.setSourceRate(m_shared->sampleRate);
}

EspeakEngine::~EspeakEngine() { Detach(); }

void EspeakEngine::Detach() {
  auto& s = *m_shared;
  // Cut whatever is being synthesised and drop what is queued, then take the channel away: the
  // worker touches it only under the channel's mutex, so after this it is never touched again.
  s.dropQueuedSpeech();
  {
    std::lock_guard lock(s.channelMutex);
    s.channel = nullptr;
  }
  // Let the worker finish what it was doing, so its posts of the old speech are out before the next
  // owner's; it cannot touch the channel any more, so a worker that does not come back is harmless.
  s.barrier(std::chrono::seconds(2));
  s.sink = nullptr;
  s.sinkOwner = nullptr;
  s.speaking = false;
}

std::vector<VoiceMode> EspeakEngine::EnumerateModes() { return m_shared->modes; }

std::unique_ptr<VoiceCentral> EspeakEngine::Select(const VoiceMode& mode) {
  // Checked against the voices espeak-ng listed at its start, not by asking the worker: the worker
  // may be busy waiting for speech to play out, and a voice change must never wait for playback.
  // The change is queued, so it applies to the speech that follows it.
  const bool listed = std::any_of(m_shared->modes.begin(), m_shared->modes.end(),
                                  [&mode](const VoiceMode& known) { return known.name == mode.name; });
  if (!listed) throw EngineError("espeak-ng has no voice '" + mode.name + "'");
  m_shared->push(Item::Voice(platform::Cp1250ToUtf8(mode.name), std::make_shared<std::promise<bool>>()));
  // A voice starts from its own defaults in espeak-ng; the parameters in force carry over.
  m_shared->push(Item::Parameter(espeakRATE, static_cast<int>(m_shared->speed)));
  m_shared->push(Item::Parameter(espeakPITCH, static_cast<int>(m_shared->pitch)));
  m_shared->push(Item::Parameter(espeakVOLUME, EspeakVolume(m_shared->volume)));
  return std::make_unique<EspeakVoice>(m_shared);
}

}  // namespace speech
