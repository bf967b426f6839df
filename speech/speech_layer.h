#pragma once
// The one way to the speech engines: speak and wait, speak without waiting, stop, pitch; the engine
// objects, the notify sink and the speaking flags. All of it runs on the UI thread.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui_timer.h"
#include "speech/engine.h"

namespace speech {

class VoiceStore;

// What the voice settings window shows of a probed parameter. Installed by that window.
class VoiceParameterView {
 public:
  virtual ~VoiceParameterView() = default;
  virtual void SetUpTrackBar(VoiceAttribute attribute, std::uint32_t current, std::uint32_t minimum,
                             std::uint32_t maximum) = 0;
  virtual void EnableTrackBars() = 0;
};

// The notify sink: sets and clears Sapi4Speaking.
class TTTSNotifySink final : public NotifySink {  // prescribed name
 public:
  void AudioStart(std::uint64_t timestamp) override;
  void AudioStop(std::uint64_t timestamp) override;
};

struct VoiceParameter {
  std::uint32_t current = 0;
  std::uint32_t minimum = 0;
  std::uint32_t maximum = 0;
};

// Process-wide speech state. The flags keep their prescribed names.
struct SpeechState {
  bool VoiceAllowed = false;   // setting: speech output enabled
  bool UseSapi5 = false;       // setting: speak through the system voice
  bool SpeechReady = false;    // an engine is ready to speak
  bool Sapi4Speaking = false;  // the voice-mode engine reported AudioStart and not yet AudioStop
  bool Sapi5Speaking = false;  // a system-voice stream is in progress

  std::unique_ptr<ModeEngine> enumerator;  // absent: the voice-mode engine is unavailable
  std::unique_ptr<VoiceCentral> central;   // the opened voice mode
  std::optional<VoiceMode> ChosenMode;     // the mode chosen in the voice list
  std::optional<std::uint32_t> RegistrationKey;
  std::unique_ptr<TTTSNotifySink> notifySink;
  std::unique_ptr<SystemVoice> systemVoice;

  VoiceParameter speed;
  VoiceParameter pitch;
  VoiceParameter volume;

  VoiceParameterView* parameterView = nullptr;

  // Ends a wait whose engine has stopped: no audio progress between two looks, or a system-voice wait
  // past its budget.
  platform::UiTimer* watchdog = nullptr;
  std::chrono::steady_clock::time_point watchdogDeadline{};  // of the system voice's wait
  std::optional<std::uint64_t> watchdogProgress;             // the voice-mode engine's, at the last look
  std::chrono::steady_clock::time_point watchdogLookDue{};   // when the next look was asked for
  int watchdogQuietLooks = 0;                                 // looks on time in a row that found no progress
  std::chrono::steady_clock::duration watchdogHeld{};         // how much later the wait ends for holds
  int waitDepth = 0;
  bool engineFaultReported = false;
  bool systemVoiceAnnounced = false;  // a box's text went through the system voice, not in use
  std::uint64_t speechCuts = 0;       // speech stopped before its end, by a key or a window
  bool standingIn = false;            // the voice inside the program speaks for the unreachable service
};

SpeechState& State();

// Installs how engines are made (start-up: the real ones; tests: fakes).
void InstallEngineFactories(EngineFactories factories);
// Installs the timer that ends waits an engine never ends; its handler is set here.
void InstallWatchdog(platform::UiTimer* timer);

// Ends speech for good as the program ends: the engines are destroyed (their threads no longer touch
// the audio device afterwards), the factories forgotten and every wait released. Speaking afterwards
// does nothing.
void ReleaseEngines();

// Tests that drive the real program learn what it says: each text an engine has taken (with the
// text), each end of an engine's sound, and each stop that cut speech before its end.
enum class SpeechNews { Taken, Ended, Cut };
void ObserveSpeech(std::function<void(SpeechNews, std::string_view text)> observer);

// Drops every engine object and puts the state and the factories back to the start; for tests.
void ResetSpeechState();

// ---- Operations for the rest of the system ----
void SpeakAndWait(std::string_view text);
void SpeakAsync(std::string_view text);
void StopSpeech();
// A key's echo text (the echo table's record): through the speech service without waiting (it may carry
// its markup), or through the voice inside the program, waiting for its end; nothing when the echo
// may not speak (the voice off, speech not ready).
void SayEcho(std::string_view echo);
// A message box's text, without waiting: through the engine in use when it is ready, else through the
// other one, else not at all. Never fails: the box shows the text whatever the engines do.
void Announce(std::string_view text);
// Stops whatever is being said, by either engine, whether or not speech is ready for the program:
// a box's text may have gone through the engine not in use, and a window may speak before the first
// Start has made the voice ready. Never fails.
void StopEverySpeech();
// Whether a stop may cut now, asked by StopEverySpeech and StopSpeech: the composition root's rule (a key
// press a screen reader's bridge handed on after a shortcut had answered cuts nothing). None: always.
void InstallCutRule(std::function<bool()> may_cut);
// What a window says of itself (its title, the control in focus): cuts what is being said and says
// `text` without waiting; nothing when speech is off. Never fails: the window shows what it says.
void SpeakOver(std::string_view text);
void SetSpeechPitch(double value);
// Where the user's saved voice is read from, so that windows and boxes speak in it before the first
// Start; installed by the composition root (null: none).
void InstallVoiceStore(VoiceStore* store);
// The voice-mode engine's voice of that name, compared without case; none without the engine.
std::optional<VoiceMode> FindVoiceMode(const std::string& name);
// The voice chosen when none is saved: "Jakub" when the engine has one by that exact name, else its
// first voice; none without the engine or voices.
std::optional<VoiceMode> DefaultVoiceMode();
// Makes the voice-mode engine. Returns why it could not be made (the engine's own words), or nothing
// when it was made or no engine is installed.
std::string StartSapi4();
void ConnectSapi5();
void SelectVoiceMode();
// The notify sink for the whole process; created with the voice settings window.
void CreateNotifySink();
// Whether the voice-mode engine's enumerator exists.
bool Sapi4Available();

// ---- Primitives, also used by the key echo ----
// Lets events run until the flag falls (the speech of `text`). The watchdog ends the wait when the
// voice-mode engine's audio stops progressing, or, for the system voice, after as long as the slowest
// speech of `text` could take: 2 s a digit (numbers are read out in words), 0.4 s any other character,
// and 5 s more.
void WaitWhileSpeaking(const bool& flag, std::string_view text = {});
void Sapi4SendText(std::string_view text);
void Sapi5SpeakAndWait(std::string_view text);
void Sapi5SpeakAsync(std::string_view text);
void Sapi5SpeakEcho(std::string_view text);

}  // namespace speech
