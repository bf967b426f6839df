#include "speech/speech_layer.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cmath>
#include <exception>
#include <functional>

#include "platform/cp1250.h"
#include "platform/services.h"
#include "resources/host_texts.h"
#include "speech/speaker.h"
#include "speech/voice_store.h"

namespace speech {
namespace {

std::function<void(SpeechNews, std::string_view)>& SpeechObserver() {
  static std::function<void(SpeechNews, std::string_view)> observer;
  return observer;
}

void Tell(SpeechNews news, std::string_view text = {}) {
  if (SpeechObserver()) SpeechObserver()(news, text);
}
// Counts a stop that cut speech before its end.
void NoteCut() {
  ++State().speechCuts;
  Tell(SpeechNews::Cut);
}

// The system voice's stream reports, shared by every speaker: StartStream raises the flag and
// EndStream lowers it, whichever stream they belong to.
class Sapi5Events final : public SystemVoiceEvents {
 public:
  void StartStream() override { State().Sapi5Speaking = true; }
  void EndStream() override {
    State().Sapi5Speaking = false;
    Tell(SpeechNews::Ended);
  }
};

Sapi5Events& TheSapi5Events() {
  static Sapi5Events events;
  return events;
}

EngineFactories& Factories() {
  static EngineFactories factories;
  return factories;
}

constexpr std::uint32_t kLargestSpeedOrVolume = 0xFFFFFFFFu;
constexpr std::uint32_t kLargestPitch = 65535;

VoiceParameter& ParameterOf(SpeechState& state, VoiceAttribute attribute) {
  switch (attribute) {
    case VoiceAttribute::Speed: return state.speed;
    case VoiceAttribute::Pitch: return state.pitch;
    case VoiceAttribute::Volume: return state.volume;
  }
  return state.speed;
}

// Reads the current value and the range of one parameter by setting its extremes, then puts the
// current value back. An engine that does not implement the parameter leaves it alone.
void ProbeParameter(SpeechState& state, VoiceAttribute attribute, std::uint32_t largest) {
  VoiceCentral& central = *state.central;
  std::uint32_t current = 0;
  if (central.GetAttribute(attribute, current) == AttributeResult::NotImplemented) return;
  if (central.SetAttribute(attribute, current) == AttributeResult::NotImplemented) return;
  std::uint32_t minimum = 0;
  central.SetAttribute(attribute, 0);
  central.GetAttribute(attribute, minimum);
  std::uint32_t maximum = 0;
  central.SetAttribute(attribute, largest);
  central.GetAttribute(attribute, maximum);
  central.SetAttribute(attribute, current);
  ParameterOf(state, attribute) = {current, minimum, maximum};
  if (state.parameterView) state.parameterView->SetUpTrackBar(attribute, current, minimum, maximum);
}

}  // namespace

SpeechState& State() {
  static SpeechState state;
  return state;
}

void InstallEngineFactories(EngineFactories factories) { Factories() = std::move(factories); }

void ReleaseEngines() {
  SpeechState& state = State();
  Factories() = EngineFactories{};
  if (state.RegistrationKey && state.central) state.central->UnRegister(*state.RegistrationKey);
  state.RegistrationKey.reset();
  // The opened voice before its engine, the engine before the device it speaks into.
  state.central.reset();
  state.enumerator.reset();
  state.systemVoice.reset();
  state.SpeechReady = false;
  state.Sapi4Speaking = false;
  state.Sapi5Speaking = false;
  if (state.watchdog) state.watchdog->stop();
}

void ResetSpeechState() {
  if (State().watchdog) State().watchdog->setHandler(nullptr);
  State() = SpeechState{};
  Factories() = EngineFactories{};
}

void TTTSNotifySink::AudioStart(std::uint64_t) { State().Sapi4Speaking = true; }
void TTTSNotifySink::AudioStop(std::uint64_t) {
  State().Sapi4Speaking = false;
  Tell(SpeechNews::Ended);
}

namespace {

// The voice-mode engine shows its life through its audio progress: the watchdog looks every
// kLookEvery and acts only when nothing was made or played over kQuietLooksForAStall looks in a row
// (3 s, a stall), never on speech that is still sounding, however slow or long. Only looks that come
// on time count: one that comes late found the program itself held (stopped, swapped out, a busy
// machine), while the engine was held with it. The system voice plays through the speech service,
// out of sight: its wait gets a budget as long as the slowest speech of the text could take.
constexpr auto kLookEvery = std::chrono::milliseconds(500);
constexpr int kQuietLooksForAStall = 6;
// However often the program is held, a wait on the speech service ends at most this much later.
constexpr auto kMostHeldPerWait = std::chrono::seconds(30);
constexpr auto kSystemVoicePerDigit = std::chrono::seconds(2);
constexpr auto kSystemVoicePerCharacter = std::chrono::milliseconds(400);
constexpr auto kSystemVoiceGrace = std::chrono::seconds(5);

std::optional<std::uint64_t> Sapi4Progress() {
  const SpeechState& state = State();
  if (!state.central) return std::nullopt;
  return state.central->AudioProgress();
}

void LookAgainLater(SpeechState& state) {
  state.watchdogLookDue = platform::TheClock().now() + kLookEvery;
  state.watchdog->start(kLookEvery);
}

void WatchdogFired() {
  SpeechState& state = State();
  if (!state.Sapi4Speaking && !state.Sapi5Speaking) {
    state.watchdog->stop();
    return;
  }
  // The speech service went away while it spoke: its wait ends without a box (the next text finds the
  // service again, or the voice inside the program standing in).
  if (state.Sapi5Speaking && state.systemVoice && state.systemVoice->ConnectionLost()) {
    state.Sapi5Speaking = false;
    if (!state.Sapi4Speaking) {
      state.watchdog->stop();
      return;
    }
  }
  // A look a whole interval late says nothing of the engine: it takes a new baseline, and the
  // system voice's budget is longer by the time the program was held.
  const auto now = platform::TheClock().now();
  const auto late = now - state.watchdogLookDue;
  if (late > kLookEvery) {
    // Neither counted nor forgotten: the quiet looks before the hold still count.
    state.watchdogProgress = Sapi4Progress();
    const auto extension = std::min<std::chrono::steady_clock::duration>(late, kMostHeldPerWait - state.watchdogHeld);
    state.watchdogHeld += extension;
    state.watchdogDeadline += extension;
    LookAgainLater(state);
    return;
  }
  bool stalled = false;
  if (state.Sapi4Speaking) {
    const std::optional<std::uint64_t> progress = Sapi4Progress();
    if (progress && progress != state.watchdogProgress) {
      state.watchdogQuietLooks = 0;
    } else {
      ++state.watchdogQuietLooks;
    }
    state.watchdogProgress = progress;
    stalled = state.watchdogQuietLooks >= kQuietLooksForAStall;
  }
  if (state.Sapi5Speaking && now >= state.watchdogDeadline) stalled = true;
  if (!stalled) {
    LookAgainLater(state);
    return;
  }
  state.watchdog->stop();
  state.Sapi4Speaking = false;
  state.Sapi5Speaking = false;
  if (!state.engineFaultReported) {
    state.engineFaultReported = true;
    platform::TheAlerts().showError(resources::HostText(resources::HostTextId::EngineSilent));
  }
}

std::chrono::milliseconds SystemVoiceBudget(std::string_view text) {
  std::chrono::milliseconds budget = kSystemVoiceGrace;
  for (char c : text) budget += c >= '0' && c <= '9' ? kSystemVoicePerDigit : kSystemVoicePerCharacter;
  return budget;
}

void ArmWatchdog(std::string_view text) {
  SpeechState& state = State();
  if (!state.watchdog) return;
  const auto deadline =
      platform::TheClock().now() + SystemVoiceBudget(text);
  if (!state.watchdog->active()) {
    state.watchdogDeadline = deadline;
    state.watchdogProgress = Sapi4Progress();
    state.watchdogQuietLooks = 0;
    state.watchdogHeld = {};
    LookAgainLater(state);
  } else if (deadline > state.watchdogDeadline) {
    state.watchdogDeadline = deadline;
  }
}

}  // namespace

void InstallWatchdog(platform::UiTimer* timer) {
  State().watchdog = timer;
  if (timer) timer->setHandler(&WatchdogFired);
}

void WaitWhileSpeaking(const bool& flag, std::string_view text) {
  SpeechState& state = State();
  ArmWatchdog(text);
  ++state.waitDepth;
  try {
    platform::ThePump().waitWhile(flag);
  } catch (...) {
    --state.waitDepth;
    throw;
  }
  --state.waitDepth;
  if (state.waitDepth == 0 && state.watchdog && !state.Sapi4Speaking && !state.Sapi5Speaking) state.watchdog->stop();
}

void ObserveSpeech(std::function<void(SpeechNews, std::string_view)> observer) { SpeechObserver() = std::move(observer); }

void Sapi4SendText(std::string_view text) {
  if (!State().central) return;
  State().central->TextData(text);
  Tell(SpeechNews::Taken, text);
}

namespace {

// The system voice, which a speech that is to go through it needs: without one the speech cannot be
// carried out, and that is an error like any failing Speak, not silence.
SystemVoice& TheSystemVoice() {
  SpeechState& state = State();
  if (!state.systemVoice) throw EngineError(resources::HostText(resources::HostTextId::SpeechServiceUnreachable));
  return *state.systemVoice;
}

}  // namespace

void Sapi5SpeakAndWait(std::string_view text) {
  SpeechState& state = State();
  if (text.empty()) return;
  SystemVoice& voice = TheSystemVoice();
  state.Sapi5Speaking = true;
  try {
    voice.Speak(text, kSpeakAsync);
  } catch (...) {
    state.Sapi5Speaking = false;
    throw;
  }
  Tell(SpeechNews::Taken, text);
  WaitWhileSpeaking(state.Sapi5Speaking, text);
}

void Sapi5SpeakAsync(std::string_view text) {
  TheSystemVoice().Speak(text, kSpeakAsync);
  Tell(SpeechNews::Taken, text);
}

void Sapi5SpeakEcho(std::string_view text) {
  TheSystemVoice().Speak(text, kSpeakAsync | kSpeakIsXml);
  Tell(SpeechNews::Taken, text);
}

namespace {

VoiceStore*& TheVoiceStore() {
  static VoiceStore* store = nullptr;
  return store;
}

// Puts a saved parameter within the engine's range, as the voice window's track bar would.
long WithinRange(long value, long minimum, long maximum) { return std::clamp(value, minimum, std::max(minimum, maximum)); }

// The windows and boxes speak before the first Start has opened a voice: the voice the user saved is
// opened for them, with its pitch, speed and volume (the voice window's choice when nothing is saved).
// SpeechReady stays as it was, so that Start still opens the voice as its own first step and saves
// it as it always does.
void OpenVoiceForWindows() {
  SpeechState& state = State();
  if (state.central || !state.VoiceAllowed || !state.enumerator) return;
  VoiceStore* store = TheVoiceStore();
  const std::string person = store ? store->readPerson() : std::string();
  const std::optional<VoiceMode> saved = person.empty() ? std::nullopt : FindVoiceMode(person);
  const std::optional<VoiceMode> chosen = state.ChosenMode;
  if (saved) {
    state.ChosenMode = saved;
  } else if (!state.ChosenMode) {
    state.ChosenMode = DefaultVoiceMode();
  }
  if (!state.ChosenMode) return;
  const bool ready = state.SpeechReady;
  SelectVoiceMode();
  state.SpeechReady = ready;
  if (saved) {
    // What the voice window's track bars would pass on for the saved positions.
    const SavedVoice values = store->readParameters();
    const auto inject = [&state](const char* tag, long value) {
      state.central->Inject(std::string(tag) + std::to_string(value) + "\\");
    };
    inject("\\Pit=", WithinRange(values.pitch, state.pitch.minimum, state.pitch.maximum));
    inject("\\Spd=", WithinRange(values.speed, state.speed.minimum, state.speed.maximum));
    inject("\\Vol=", 256 * WithinRange(values.volume, (state.volume.minimum >> 8) & 0xFF,
                                         (state.volume.maximum >> 8) & 0xFF));
    // The voice window keeps its own choice until it loads the saved one.
    if (chosen) state.ChosenMode = chosen;
  }
}

// Says `text` through `speaker` without waiting.
void SayThrough(Speaker speaker, std::string_view text) {
  SpeechState& state = State();
  switch (speaker) {
    case Speaker::SystemVoice:
      Sapi5SpeakAsync(text);
      // Stopped by the next window or key even when the system voice is not the one in use.
      if (!state.UseSapi5) state.systemVoiceAnnounced = true;
      break;
    case Speaker::VoiceMode:
      OpenVoiceForWindows();
      Sapi4SendText(text);
      break;
    case Speaker::Nobody:
      break;
  }
}

// Says a window's or a box's text through whoever the rules give, and when that engine fails, through
// whoever they give without it. Never fails: the window or box shows the text whatever the engines do.
void SayForWindowOrBox(Entry entry, std::string_view text) {
  if (text.empty()) return;
  SpeakerSituation situation = CurrentSituation();
  for (int attempt = 0; attempt < 2; ++attempt) {
    const Speaker speaker = WhoSpeaks(entry, situation);
    try {
      SayThrough(speaker, text);
      return;
    } catch (const std::exception&) {
      (speaker == Speaker::SystemVoice ? situation.systemVoiceExists : situation.voiceModeExists) = false;
    }
  }
}

enum class How { Wait, Async, Echo };

// The program's texts and the key echo. When the speech service is chosen but cannot be reached
// (never started, or gone), the voice inside the program stands in where the rules allow, and says so
// once; the service is asked again with every text, so it speaks again as soon as it is back.
void SpeakFor(Entry entry, std::string_view text, How how) {
  SpeechState& state = State();
  SpeakerSituation situation = CurrentSituation();
  for (;;) {
    const Speaker speaker = WhoSpeaks(entry, situation);
    if (speaker == Speaker::SystemVoice) {
      try {
        switch (how) {
          case How::Wait: Sapi5SpeakAndWait(text); break;
          case How::Async: Sapi5SpeakAsync(text); break;
          case How::Echo: Sapi5SpeakEcho(text); break;
        }
        state.standingIn = false;
        return;
      } catch (const EngineError&) {
        situation.systemVoiceExists = false;
        if (WhoSpeaks(entry, situation) == Speaker::SystemVoice) throw;
        if (!state.standingIn) {
          state.standingIn = true;
          const std::string note = resources::HostText(resources::HostTextId::VoiceModeSpeaksInstead);
          std::fprintf(stderr, "lunira: %s\n", platform::Cp1250ToUtf8(note).c_str());
          std::fflush(stderr);
          OpenVoiceForWindows();
          Sapi4SendText(note);
          WaitWhileSpeaking(state.Sapi4Speaking, note);
        }
        continue;
      }
    }
    if (speaker == Speaker::VoiceMode && !text.empty()) {
      if (state.UseSapi5) OpenVoiceForWindows();  // standing in for the service
      Sapi4SendText(text);
      if (how != How::Async) WaitWhileSpeaking(state.Sapi4Speaking, text);
    }
    return;
  }
}

}  // namespace

void SpeakAndWait(std::string_view text) { SpeakFor(Entry::Program, text, How::Wait); }

void SpeakAsync(std::string_view text) { SpeakFor(Entry::Program, text, How::Async); }

void SayEcho(std::string_view echo) { SpeakFor(Entry::Echo, echo, How::Echo); }

void InstallVoiceStore(VoiceStore* store) { TheVoiceStore() = store; }

std::optional<VoiceMode> FindVoiceMode(const std::string& name) {
  SpeechState& state = State();
  if (!state.enumerator) return std::nullopt;
  for (const VoiceMode& mode : state.enumerator->EnumerateModes()) {
    if (platform::SameIgnoringCase(mode.name, name)) return mode;
  }
  return std::nullopt;
}

std::optional<VoiceMode> DefaultVoiceMode() {
  SpeechState& state = State();
  if (!state.enumerator) return std::nullopt;
  const std::vector<VoiceMode> modes = state.enumerator->EnumerateModes();
  for (const VoiceMode& mode : modes) {
    if (mode.name == "Jakub") return mode;
  }
  if (modes.empty()) return std::nullopt;
  return modes.front();
}

void Announce(std::string_view text) { SayForWindowOrBox(Entry::Box, text); }

namespace {

std::function<bool()>& CutRule() {
  static std::function<bool()> rule;
  return rule;
}

bool MayCut() { return !CutRule() || CutRule()(); }

}  // namespace

void InstallCutRule(std::function<bool()> may_cut) { CutRule() = std::move(may_cut); }

void StopEverySpeech() {
  if (!MayCut()) return;
  SpeechState& state = State();
  // The service is asked only when it may be speaking for us: a purge waits for a connection that is
  // still being made.
  if (state.Sapi4Speaking || state.Sapi5Speaking) NoteCut();
  try {
    if (state.systemVoice && (state.UseSapi5 || state.systemVoiceAnnounced)) {
      state.systemVoiceAnnounced = false;
      state.systemVoice->Speak("", kSpeakPurgeBeforeSpeak);
    }
  } catch (const std::exception&) {
    // A service that cannot be reached says nothing to stop.
  }
  try {
    if (state.Sapi4Speaking && state.central) state.central->AudioReset();
  } catch (const std::exception&) {
    // Nothing more can be done; the next speech cuts it.
  }
}

void SpeakOver(std::string_view text) {
  StopEverySpeech();
  SayForWindowOrBox(Entry::Window, text);
}

void StopSpeech() {
  if (!MayCut()) return;
  SpeechState& state = State();
  if (state.UseSapi5) {
    if (state.Sapi5Speaking) NoteCut();
    if (state.systemVoice) state.systemVoice->Speak("", kSpeakPurgeBeforeSpeak);
  } else if (state.SpeechReady && state.Sapi4Speaking && state.central) {
    NoteCut();
    state.central->AudioReset();
  }
}

void SetSpeechPitch(double value) {
  SpeechState& state = State();
  if (!state.SpeechReady) return;
  if (value > 100) value = 100;
  // Huge negative values would overflow the integer; no engine tells them apart anyway.
  const double truncated = std::trunc(std::max(value, -1e15));
  const long long pitch = 100 - static_cast<long long>(truncated);
  if (state.UseSapi5 || !state.central) return;
  state.central->AudioReset();
  state.central->Inject("\\Pit=" + std::to_string(pitch) + "\\");
}

std::string StartSapi4() {
  SpeechState& state = State();
  state.central.reset();
  state.enumerator.reset();
  state.ChosenMode.reset();
  state.RegistrationKey.reset();
  if (!Factories().modeEngine) return {};
  try {
    state.enumerator = Factories().modeEngine();
  } catch (const std::exception& failure) {
    state.enumerator.reset();
    return failure.what();
  }
  return {};
}

void ConnectSapi5() {
  SpeechState& state = State();
  if (!Factories().systemVoice) return;
  state.systemVoice.reset();
  std::unique_ptr<SystemVoice> voice = Factories().systemVoice();
  if (!voice) return;
  voice->SetEventInterests(TheSapi5Events());
  state.systemVoice = std::move(voice);
}

void CreateNotifySink() {
  if (!State().notifySink) State().notifySink = std::make_unique<TTTSNotifySink>();
}

bool Sapi4Available() { return State().enumerator != nullptr; }

void SelectVoiceMode() {
  SpeechState& state = State();
  if (!state.enumerator || !state.ChosenMode) return;
  if (state.RegistrationKey && state.central) {
    state.central->UnRegister(*state.RegistrationKey);
  }
  state.RegistrationKey.reset();
  state.central.reset();
  state.central = state.enumerator->Select(*state.ChosenMode);
  if (!state.central) throw EngineError("The voice mode could not be opened");
  state.SpeechReady = true;
  ProbeParameter(state, VoiceAttribute::Speed, kLargestSpeedOrVolume);
  ProbeParameter(state, VoiceAttribute::Pitch, kLargestPitch);
  ProbeParameter(state, VoiceAttribute::Volume, kLargestSpeedOrVolume);
  if (state.parameterView) state.parameterView->EnableTrackBars();
  if (state.notifySink) state.RegistrationKey = state.central->Register(*state.notifySink);
}

}  // namespace speech
