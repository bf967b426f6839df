#include "runtime/tones.h"

#include <cmath>
#include <filesystem>
#include <future>
#include <optional>
#include <limits>
#include <string>

#include "platform/errors.h"
#include "platform/file_places.h"
#include "platform/services.h"
#include "resources/language_texts.h"
#include "runtime/machine.h"
#include "runtime/run_pause.h"

namespace runtime {

using resources::TextId;
namespace {

using namespace std::chrono_literals;
using platform::TimePoint;

// How far the UI may be from the previous sound's planned end for the next one to join it.
constexpr auto kJoinTolerance = 30ms;

struct ToneState {
  SoundSeams seams;
  platform::NullSoundOutput null_output;
  std::optional<TimePoint> plannedEnd;  // of the last sound that ran to its end
  std::uint64_t lastCall = 0;           // every PlayTones call gets the next number
  std::uint64_t waitingCall = 0;        // the innermost call waiting for its tone
  std::uint64_t endedByTimer = 0;       // the call whose tone the timer ended
};

ToneState& State() {
  static ToneState state;
  return state;
}

platform::SoundOutput& Output() {
  ToneState& s = State();
  return s.seams.output ? *s.seams.output : s.null_output;
}

const platform::WaveItem& FindItem(const std::string& name) {
  const platform::WaveBank* bank = State().seams.bank;
  const platform::WaveItem* item = bank ? bank->find(name) : nullptr;
  if (!item) throw platform::SystemError("Wave '" + name + "' not found");
  return *item;
}

// Where the next sound starts on the timeline: at the previous sound's planned end when the UI comes
// back to it in time, else now.
TimePoint NextStart(TimePoint now) {
  const auto& end = State().plannedEnd;
  if (end && now - *end <= kJoinTolerance && *end - now <= kJoinTolerance) return *end;
  return now;
}

long long TruncateToInt(double value, long long lowest, long long highest) {
  if (std::isnan(value)) return 0;
  const double t = std::trunc(value);
  if (t < static_cast<double>(lowest)) return lowest;
  if (t > static_cast<double>(highest)) return highest;
  return static_cast<long long>(t);
}

// Plays one item once and blocks until its planned end (at once when nothing is heard).
void PlayOnceAndWait(const std::string& name) {
  WaitWhileRunPaused();
  const platform::WaveItem& item = FindItem(name);
  platform::Clock& clock = platform::TheClock();
  platform::SoundOutput& output = Output();
  if (!output.plays()) return;
  const TimePoint now = clock.now();
  const TimePoint start = NextStart(now);
  output.start(item, item.sampleRate, false, Machine().SoundVolume, start);
  const auto length = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(item.durationSeconds(item.sampleRate)));
  const TimePoint end = start + length;
  State().plannedEnd = end;
  if (end > now) clock.sleepFor(std::chrono::ceil<std::chrono::milliseconds>(end - now));
}

}  // namespace

void InstallSound(const SoundSeams& seams) {
  State().seams = seams;
  if (seams.timer) seams.timer->setHandler(&TimerTimer);
}

const SoundSeams& Sound() { return State().seams; }

void ResetSound() {
  ToneState& s = State();
  s.seams = {};
  s.plannedEnd.reset();
  s.lastCall = 0;
  s.waitingCall = 0;
  s.endedByTimer = 0;
}

void PlayTones(const std::vector<double>& frequencies, double duration, double set) {
  WaitWhileRunPaused();
  MachineState& m = Machine();
  if (!m.SoundsEnabled) return;
  if (set > 9) set = m.LastToneSet;
  if (duration < 0) duration = m.LastToneDuration;
  const long long set_number = TruncateToInt(set, std::numeric_limits<int>::min(), 9);
  const long long duration_ms = TruncateToInt(duration, 0, std::numeric_limits<std::int32_t>::max());
  m.LastToneSet = static_cast<std::uint8_t>(set_number);
  m.LastToneDuration = static_cast<std::int32_t>(duration_ms);

  ToneState& s = State();
  platform::SoundOutput& output = Output();
  platform::Clock& clock = platform::TheClock();
  const std::uint64_t call = ++s.lastCall;
  m.ToneActive = true;

  std::vector<const platform::WaveItem*> items;
  std::vector<platform::VoiceId> voices;
  const TimePoint now = clock.now();
  const TimePoint start = NextStart(now);
  try {
    int voice_number = 1;
    for (double frequency : frequencies) {
      long long f = TruncateToInt(frequency, -1'000'000, 1'000'000);
      if (f == 0) f = 2;
      const platform::WaveItem& item =
          FindItem("snd" + std::to_string(voice_number++) + std::to_string(set_number));
      items.push_back(&item);
      voices.push_back(output.start(item, static_cast<double>(f) * 64.0, true, m.SoundVolume, start));
    }
  } catch (...) {
    // A later voice naming a missing item: the voices already started do not go on sounding.
    for (const platform::WaveItem* item : items) output.stopItemNow(*item);
    m.ToneActive = false;
    s.plannedEnd.reset();
    throw;
  }

  std::optional<TimePoint> planned_stop;
  if (duration_ms > 0) {
    planned_stop = start + std::chrono::milliseconds(duration_ms);
    for (platform::VoiceId voice : voices) output.stopVoice(voice, *planned_stop);
    // The wait ends at the planned stop, not a full duration after this call: the UI stays on the
    // sound's timeline however late it came back from the previous tone.
    const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(*planned_stop - now);
    if (s.seams.timer) s.seams.timer->start(std::max(remaining, 0ms));
  }

  const std::uint64_t outer_call = s.waitingCall;
  s.waitingCall = call;
  try {
    platform::ThePump().waitWhile(m.ToneActive);
  } catch (...) {
    s.waitingCall = outer_call;
    throw;
  }
  s.waitingCall = outer_call;

  // The output may have gone while the tone sounded (the program ending): nothing of it is left
  // to stop then.
  if (&Output() != &output) return;
  const bool by_timer = s.endedByTimer == call && planned_stop;
  for (const platform::WaveItem* item : items) {
    if (by_timer) {
      output.stopItem(*item, *planned_stop);
    } else {
      output.stopItemNow(*item);
    }
  }
  s.plannedEnd = by_timer ? planned_stop : std::nullopt;
}

TimePoint TonesHeardUntil() {
  const auto& end = State().plannedEnd;
  return end ? *end + Output().timelineDelay() : TimePoint{};
}

bool SoundsTakeTime() { return Machine().SoundsEnabled && Output().plays(); }

void TimerTimer() {
  ToneState& s = State();
  Machine().ToneActive = false;
  if (s.seams.timer) s.seams.timer->stop();
  s.endedByTimer = s.waitingCall;
}

void EndToneByKey() {
  MachineState& m = Machine();
  if (!m.ToneActive) return;
  m.ToneActive = false;
  if (State().seams.timer) State().seams.timer->stop();
}

void PlayBeep() {
  if (!Machine().SoundsEnabled) return;
  PlayOnceAndWait("beep");
}

void PlayClick(double number) {
  if (!Machine().SoundsEnabled) return;
  PlayOnceAndWait("click" + std::to_string(TruncateToInt(number, std::numeric_limits<long long>::min() / 2,
                                                         std::numeric_limits<long long>::max() / 2)));
}

namespace {

struct BankReading {
  std::filesystem::path file;
  std::future<platform::WaveBank> bank;
};

std::optional<BankReading>& PendingBank() {
  static std::optional<BankReading> pending;
  return pending;
}

}  // namespace

void BeginLoadingSoundBank() {
  const std::filesystem::path file = platform::DataFile("sounds.dat");
  std::error_code ec;
  if (std::filesystem::exists(file, ec)) PendingBank() = BankReading{file, platform::WaveBank::LoadAside(file)};
}

std::unique_ptr<platform::WaveBank> LoadSoundBank() {
  std::optional<BankReading> pending = std::move(PendingBank());
  PendingBank().reset();
  const std::filesystem::path file = platform::DataFile("sounds.dat");
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) {
    platform::TheAlerts().showMessage(resources::LocalString(TextId::CannotFindFile) + " sounds.dat");
    platform::TheExit().exitNow(1);
    return nullptr;
  }
  if (pending && pending->file == file) return std::make_unique<platform::WaveBank>(pending->bank.get());
  return std::make_unique<platform::WaveBank>(platform::WaveBank::Load(file));
}

}  // namespace runtime
