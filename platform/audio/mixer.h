#pragma once
// The mixer: voices of wave items placed on a sample timeline by the time their commands were issued,
// plus a speech channel. `render` is pure over its inputs (commands, the time it is called), so tests
// drive it on virtual time and assert exact sample indices.
//
// Timing: the UI thread stamps each command with the steady-clock time it means. The audio thread
// maps stamps onto its frame counter through an anchor set at the first start (now + one period +
// 10 ms), so the distance between two commands is kept to the sample whatever the buffer size. It
// anchors again when a start would land in the past or after a second of silence. "Now" commands
// (a key cutting a tone) apply at the next render.
//
// Rendering ahead: a mixer made with a history can go back to any frame it rendered that is not yet
// heard (`rewindTo`) and render again from there, so a device that keeps much queued in the sound
// server can still have a cut, a new tone or new speech heard at once. It keeps a checkpoint of its
// state every `kCheckpointFrames` and a log of the commands it took since the oldest one; going back
// restores the checkpoint before the frame, puts the logged commands back and renders silently up to
// the frame, so what follows is what would have followed, sample for sample, but for what changed.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/audio/speech_channel.h"
#include "platform/audio/spsc_queue.h"
#include "platform/audio/wave_bank.h"

namespace platform {

using TimePoint = std::chrono::steady_clock::time_point;
using VoiceId = std::uint32_t;  // 0 is no voice

class Mixer {
 public:
  static constexpr int kMaxVoices = 32;
  static constexpr int kMaxScheduled = 256;
  static constexpr int kCheckpointFrames = 256;
  static constexpr int kMaxLogged = 1024;

  // `period_frames` is the device's buffer size; it and `anchor_margin_ms` set the anchor delay.
  // `history_frames` above 0 lets the mixer go back that far (see rewindTo); speech blocks are then
  // given back to the engine only once `release` says they are heard.
  Mixer(int device_rate, int period_frames, int history_frames = 0, int anchor_margin_ms = 10);

  // ---- UI thread ----
  // Starts the item at `rate` samples per second with `gain_cdb` hundredths of a decibel.
  VoiceId start(const WaveItem& item, double rate, bool loop, int gain_cdb, TimePoint stamp);
  void stopVoice(VoiceId voice, TimePoint stamp);
  // Stops every instance of the item.
  void stopItem(const WaveItem& item, TimePoint stamp);
  void stopItemNow(const WaveItem& item);
  // Starts at the next render, off the timeline (how a plain device would play it; for comparisons).
  VoiceId startNow(const WaveItem& item, double rate, bool loop, int gain_cdb);

  // Called on the UI thread after each command is queued: the device wakes if it sleeps. Set before
  // the first command.
  void setOnUse(std::function<void()> on_use) { m_onUse = std::move(on_use); }

  // ---- audio thread ----
  // Renders the next `frames` frames (from renderedUpTo()), taking the commands queued so far.
  void render(float* out, int frames, TimePoint now);
  // The timeline index of the next frame render writes.
  std::uint64_t renderedUpTo() const { return m_frame; }
  // With a history: the first frame whose rendering is out of date, given that `earliest` is the
  // first frame the device can still change: `earliest` when commands wait or speech was cut, where
  // speech ran dry when new speech has come since, else renderedUpTo().
  std::uint64_t outOfDateFrom(std::uint64_t earliest);
  // With a history: the next render starts at `frame` (kept within what the history holds) with
  // the state the mixer had there; commands taken since stay taken.
  void rewindTo(std::uint64_t frame);
  // With a history: every frame before `heard` has been heard; what only it needed is let go.
  void release(std::uint64_t heard);
  // The earliest frame rewindTo can go back to (renderedUpTo() without a history).
  std::uint64_t earliestRewind() const;

  // ---- any thread ----
  // The device's stream has just started again: its first buffers are taken at once until the sound
  // server holds a buffer, so they sound sooner after their callback than later ones will. A start
  // anchored in that time is placed one buffer later, where the steady stream puts it.
  void streamStarted() { m_streamStarted.store(true, std::memory_order_release); }
  // The `now` of the last render that had anything to play or to wait for (a voice, a scheduled
  // command, speech); the epoch when none has yet.
  TimePoint lastBusy() const { return TimePoint(TimePoint::duration(m_lastBusy.load(std::memory_order_acquire))); }
  // The `now` of the last render, busy or not; the epoch when none has yet. A quiet time is known
  // only from renders that saw it: a stream that stopped rendering (the whole process held, say)
  // has not been quiet, whatever the clock says.
  TimePoint lastRender() const { return TimePoint(TimePoint::duration(m_lastRender.load(std::memory_order_acquire))); }

  // The speech engine's channel, mixed in after the voices.
  SpeechChannel& speech() { return m_speech; }

  int deviceRate() const { return m_rate; }
  int anchorDelayFrames() const { return m_delayFrames; }
  // Times the timeline was anchored anew, and the smallest lead (frames) a start had over the buffer
  // it arrived in; written by the audio thread, read by measurements.
  std::uint64_t anchorings() const { return m_anchorings.load(std::memory_order_relaxed); }
  std::int64_t smallestLead() const { return m_smallestLead.load(std::memory_order_relaxed); }

 private:
  enum class Kind : std::uint8_t { Start, StartNow, StopVoice, StopItem, StopItemNow };
  struct Command {
    Kind kind = Kind::Start;
    VoiceId voice = 0;
    const WaveItem* item = nullptr;
    double rate = 0;
    float gain = 1;
    bool loop = false;
    TimePoint stamp{};
  };
  struct Scheduled {
    std::uint64_t frame = 0;
    std::uint64_t order = 0;  // keeps commands of one frame in issue order
    Command command;
  };
  // A command as render took it: at which frame, and where it was placed (a "now" command at the
  // frame it was taken).
  struct Taken {
    std::uint64_t takenAt = 0;
    Scheduled placed;
    bool now = false;
  };
  struct Voice {
    VoiceId id = 0;
    const WaveItem* item = nullptr;
    const float* table = nullptr;  // band-limited period, or null to read the samples
    double position = 0;           // in table or sample units
    double step = 0;
    float gain = 1;
    bool loop = false;
    int rampIn = 0;    // frames of fade-in done; == ramp length when finished
    int rampOut = -1;  // frames of fade-out left; -1 while not stopping
  };

  // What a checkpoint holds: all the audio thread's state that rendering changes.
  struct Checkpoint {
    std::uint64_t frame = 0;
    std::array<Voice, kMaxVoices> voices{};
    std::vector<Scheduled> scheduled;  // capacity kMaxScheduled, reserved once
    SpeechChannel::Place speech;
  };

  void push(const Command& command);
  void schedule(const Command& command, std::uint64_t buffer_start, TimePoint now);
  void insert(const Scheduled& entry, bool before_equal);
  void apply(const Command& command);
  void mix(float* out, int frames);
  // Renders from m_frame without taking commands, keeping checkpoints.
  void renderSpan(float* out, int frames);
  void keepCheckpoint();
  void logTaken(const Taken& taken);
  void dropOldestCheckpoint();
  bool hasHistory() const { return !m_checkpoints.empty(); }
  std::uint64_t frameOf(TimePoint stamp) const;
  bool anyVoiceActive() const;

  const int m_rate;
  const int m_periodFrames;
  const int m_historyFrames;
  const int m_delayFrames;
  const int m_rampFrames;

  SpeechChannel m_speech;

  // UI thread
  std::function<void()> m_onUse;
  VoiceId m_nextVoice = 1;
  SpscQueue<Command, 4096> m_queue;

  // audio thread
  std::array<Voice, kMaxVoices> m_voices{};
  std::array<Scheduled, kMaxScheduled> m_scheduled{};
  int m_scheduledCount = 0;
  std::uint64_t m_order = 0;
  std::uint64_t m_frame = 0;  // timeline index of the next frame rendered
  bool m_anchored = false;
  TimePoint m_anchorTime{};
  std::uint64_t m_anchorFrame = 0;
  TimePoint m_lastStartStamp{};
  std::atomic<std::uint64_t> m_anchorings{0};
  std::atomic<std::int64_t> m_smallestLead{INT64_MAX};
  std::atomic<TimePoint::rep> m_lastBusy{0};
  std::atomic<TimePoint::rep> m_lastRender{0};
  std::atomic<bool> m_streamStarted{false};
  std::uint64_t m_settledFrame = 0;  // audio thread: the stream is steady from this frame on

  // audio thread, with a history: a ring of checkpoints (oldest at m_firstCheckpoint) and of the
  // commands taken since the oldest; where speech ran dry in what is rendered (none: UINT64_MAX).
  std::vector<Checkpoint> m_checkpoints;
  std::size_t m_firstCheckpoint = 0;
  std::size_t m_checkpointCount = 0;
  std::vector<Taken> m_taken;
  std::size_t m_firstTaken = 0;
  std::size_t m_takenCount = 0;
  std::uint64_t m_speechDryAt = UINT64_MAX;
  std::uint64_t m_speechHeldFrom = UINT64_MAX;  // while rendering again: speech waits from here
  std::vector<float> m_scratch;
};

}  // namespace platform
