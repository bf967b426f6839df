#include "platform/audio/mixer.h"

#include <algorithm>
#include <cmath>

namespace platform {
namespace {

constexpr auto kIdleBeforeReanchor = std::chrono::seconds(1);
constexpr int kMinGainCdb = -10000;

// Converts hundredths of a decibel to a factor: -600 gives about 0.5, 0 and above give 1, and
// -10000 or less gives exact silence.
float GainOf(int cdb) {
  const int clamped = std::clamp(cdb, kMinGainCdb, 0);
  return clamped <= kMinGainCdb ? 0.0f : static_cast<float>(std::pow(10.0, clamped / 2000.0));
}

}  // namespace

Mixer::Mixer(int device_rate, int period_frames, int history_frames, int anchor_margin_ms)
    : m_rate(device_rate),
      m_periodFrames(period_frames),
      m_historyFrames(std::max(0, history_frames)),
      m_delayFrames(period_frames + device_rate * anchor_margin_ms / 1000),
      m_rampFrames(std::max(1, device_rate / 1000)),
      m_speech(device_rate) {
  if (m_historyFrames > 0) {
    // Room for the history, the checkpoint before it and a render's worth past it.
    m_checkpoints.resize(static_cast<std::size_t>(m_historyFrames / kCheckpointFrames + 4));
    for (Checkpoint& c : m_checkpoints) c.scheduled.reserve(kMaxScheduled);
    m_taken.resize(kMaxLogged);
    m_scratch.resize(kCheckpointFrames);
  }
}

// ---- UI thread ----

void Mixer::push(const Command& command) {
  // A full queue means the audio thread has stalled for thousands of commands; the command is lost.
  m_queue.push(command);
  if (m_onUse) m_onUse();
}

// The command carries the item's address, not a copy, so the item must outlive its queued commands
// and its voices.
VoiceId Mixer::start(const WaveItem& item, double rate, bool loop, int gain_cdb, TimePoint stamp) {
  const VoiceId id = m_nextVoice++;
  // After the 32-bit counter wraps, 0 is skipped because it marks a free voice slot.
  if (m_nextVoice == 0) m_nextVoice = 1;
  push({Kind::Start, id, &item, rate, GainOf(gain_cdb), loop, stamp});
  return id;
}

VoiceId Mixer::startNow(const WaveItem& item, double rate, bool loop, int gain_cdb) {
  const VoiceId id = m_nextVoice++;
  if (m_nextVoice == 0) m_nextVoice = 1;
  push({Kind::StartNow, id, &item, rate, GainOf(gain_cdb), loop, {}});
  return id;
}

void Mixer::stopVoice(VoiceId voice, TimePoint stamp) { push({Kind::StopVoice, voice, nullptr, 0, 1, false, stamp}); }

void Mixer::stopItem(const WaveItem& item, TimePoint stamp) { push({Kind::StopItem, 0, &item, 0, 1, false, stamp}); }

void Mixer::stopItemNow(const WaveItem& item) { push({Kind::StopItemNow, 0, &item, 0, 1, false, {}}); }

// ---- audio thread ----

std::uint64_t Mixer::frameOf(TimePoint stamp) const {
  const std::int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(stamp - m_anchorTime).count();
  // Division truncates toward zero, so half a unit is added with the sign of ns to round to the
  // nearest frame: at 44100 Hz, 1 ms is 44.1 and gives 44, -1 ms gives -44.
  const std::int64_t offset = (ns * m_rate + (ns >= 0 ? 500'000'000 : -500'000'000)) / 1'000'000'000;
  const std::int64_t frame = static_cast<std::int64_t>(m_anchorFrame) + offset;
  return frame < 0 ? 0 : static_cast<std::uint64_t>(frame);
}

bool Mixer::anyVoiceActive() const {
  return std::any_of(m_voices.begin(), m_voices.end(), [](const Voice& v) { return v.id != 0; });
}

void Mixer::schedule(const Command& command, std::uint64_t buffer_start, TimePoint now) {
  if (command.kind == Kind::StopItemNow || command.kind == Kind::StartNow) {
    if (hasHistory()) logTaken({buffer_start, {buffer_start, m_order++, command}, true});
    apply(command);
    return;
  }
  std::uint64_t frame = buffer_start;
  if (command.kind == Kind::Start) {
    const bool idle = !anyVoiceActive() && m_scheduledCount == 0 && command.stamp - m_lastStartStamp > kIdleBeforeReanchor;
    if (m_anchored && !idle) {
      const auto lead = static_cast<std::int64_t>(frameOf(command.stamp)) - static_cast<std::int64_t>(buffer_start);
      if (lead < m_smallestLead.load(std::memory_order_relaxed)) m_smallestLead.store(lead, std::memory_order_relaxed);
    }
    if (!m_anchored || idle || frameOf(command.stamp) < buffer_start) {
      m_anchorings.fetch_add(1, std::memory_order_relaxed);
      m_anchored = true;
      m_anchorTime = now;
      m_anchorFrame = buffer_start + static_cast<std::uint64_t>(m_delayFrames);
      if (buffer_start < m_settledFrame) m_anchorFrame += static_cast<std::uint64_t>(m_periodFrames);
      // A start that came later than the anchor's lead (a late UI timer) would still fall before this
      // buffer: the timeline moves with it, so the start plays now and its stop, stamped on the same
      // timeline, keeps the tone's whole length.
      if (frameOf(command.stamp) < buffer_start) {
        m_anchorTime = command.stamp;
        m_anchorFrame = buffer_start;
      }
    }
    m_lastStartStamp = command.stamp;
    frame = frameOf(command.stamp);
  } else if (m_anchored) {
    frame = std::max(frameOf(command.stamp), buffer_start);
  }
  if (m_scheduledCount == kMaxScheduled) {
    // No room to wait: better early than never.
    if (hasHistory()) logTaken({buffer_start, {buffer_start, m_order++, command}, true});
    apply(command);
    return;
  }
  const Scheduled entry{frame, m_order++, command};
  if (hasHistory()) logTaken({buffer_start, entry, false});
  insert(entry, false);
}

void Mixer::insert(const Scheduled& entry, bool before_equal) {
  if (m_scheduledCount == kMaxScheduled) {
    apply(entry.command);
    return;
  }
  // Keeps (frame, issue order) sorted; a "now" command put back goes before what waits for its
  // frame, as it was applied before those when it was taken.
  int at = m_scheduledCount;
  while (at > 0 && (m_scheduled[at - 1].frame > entry.frame ||
                    (before_equal && m_scheduled[at - 1].frame == entry.frame))) {
    m_scheduled[at] = m_scheduled[at - 1];
    --at;
  }
  m_scheduled[at] = entry;
  ++m_scheduledCount;
}

void Mixer::apply(const Command& command) {
  switch (command.kind) {
    case Kind::Start:
    case Kind::StartNow: {
      Voice* slot = nullptr;
      for (Voice& v : m_voices) {
        if (v.id == 0) {
          slot = &v;
          break;
        }
      }
      if (!slot) {  // all busy: the oldest voice gives way
        // Ids rise with each start, so the lowest is the oldest until the counter wraps.
        slot = &*std::min_element(m_voices.begin(), m_voices.end(),
                                  [](const Voice& a, const Voice& b) { return a.id < b.id; });
      }
      Voice v;
      v.id = command.voice;
      v.item = command.item;
      v.gain = command.gain;
      v.loop = command.loop;
      const WaveItem& item = *command.item;
      if (item.isTonePeriod()) {
        const double fundamental = command.rate / static_cast<double>(kTonePeriodSamples);
        const double nyquist = m_rate / 2.0;
        // Counts the harmonics strictly below half the device rate: at 48000 Hz a fundamental of
        // 1000 gives 24 - 1 = 23, leaving out the one at exactly 24000.
        std::size_t harmonics = fundamental > 0 ? static_cast<std::size_t>(std::ceil(nyquist / fundamental)) - 1 : 0;
        harmonics = std::min(harmonics, kHarmonicsPerPeriod);
        if (harmonics == 0) return;  // entirely above what the device can play
        v.table = item.bandTable(harmonics).data();
        // The table holds one period, so the step is the number of table entries per output frame.
        v.step = fundamental * static_cast<double>(kBandTableSize) / m_rate;
        v.rampIn = 0;
      } else {
        v.step = command.rate / m_rate;
        v.rampIn = command.loop ? 0 : m_rampFrames;  // one-shot items carry their own envelope
      }
      *slot = v;
      break;
    }
    case Kind::StopVoice:
      for (Voice& v : m_voices) {
        // A voice already fading is left alone, or a second stop would restart its fade at full
        // level.
        if (v.id == command.voice && v.rampOut < 0) v.rampOut = m_rampFrames;
      }
      break;
    case Kind::StopItem:
    case Kind::StopItemNow:
      for (Voice& v : m_voices) {
        if (v.id != 0 && v.item == command.item && v.rampOut < 0) v.rampOut = m_rampFrames;
      }
      // A start of the item still waiting for its frame is stopped too.
      for (int i = 0; i < m_scheduledCount; ++i) {
        Scheduled& s = m_scheduled[i];
        // Only the immediate stop reaches into the waiting list; a timed one leaves later starts
        // to play.
        if (s.command.kind == Kind::Start && s.command.item == command.item && command.kind == Kind::StopItemNow) {
          s.command.kind = Kind::StopVoice;  // harmless no-op in its place
        }
      }
      break;
  }
}

void Mixer::mix(float* out, int frames) {
  const float ramp = static_cast<float>(m_rampFrames);
  for (Voice& v : m_voices) {
    if (v.id == 0) continue;
    for (int i = 0; i < frames; ++i) {
      float sample = 0;
      if (v.table) {
        const auto index = static_cast<std::size_t>(v.position);
        const float frac = static_cast<float>(v.position - static_cast<double>(index));
        const float a = v.table[index];
        // The last entry blends into the first, so the period repeats without a step.
        const float b = v.table[(index + 1) % kBandTableSize];
        sample = a + (b - a) * frac;
        v.position += v.step;
        if (v.position >= static_cast<double>(kBandTableSize)) v.position = std::fmod(v.position, static_cast<double>(kBandTableSize));
      } else {
        const std::vector<float>& s = v.item->samples;
        const auto index = static_cast<std::size_t>(v.position);
        const float frac = static_cast<float>(v.position - static_cast<double>(index));
        const float a = s[index];
        // Past the last sample a loop blends into its first one and a one-shot into silence.
        const float b = index + 1 < s.size() ? s[index + 1] : (v.loop ? s[0] : 0.0f);
        sample = a + (b - a) * frac;
        v.position += v.step;
        if (v.position >= static_cast<double>(s.size())) {
          if (!v.loop) {
            out[i] += sample * v.gain;
            v = Voice{};
            break;
          }
          v.position = std::fmod(v.position, static_cast<double>(s.size()));
        }
      }
      float envelope = 1;
      if (v.rampIn < m_rampFrames) envelope = static_cast<float>(v.rampIn++) / ramp;
      // With a ramp of 48 the factor falls from 48/48 to 0/48, and the slot is freed at zero.
      // Multiplying it by the fade-in lets a voice stopped while still rising fade from its
      // current level.
      if (v.rampOut >= 0) {
        envelope *= static_cast<float>(v.rampOut) / ramp;
        if (v.rampOut-- == 0) {
          v = Voice{};
          break;
        }
      }
      out[i] += sample * v.gain * envelope;
    }
  }
}

void Mixer::renderSpan(float* out, int frames) {
  std::fill(out, out + frames, 0.0f);
  const std::uint64_t buffer_start = m_frame;
  int done = 0;
  while (done < frames) {
    const std::uint64_t position = buffer_start + static_cast<std::uint64_t>(done);
    if (hasHistory() && position % kCheckpointFrames == 0) keepCheckpoint();
    if (m_scheduledCount > 0 && m_scheduled[0].frame <= position) {
      const Command command = m_scheduled[0].command;
      std::move(m_scheduled.begin() + 1, m_scheduled.begin() + m_scheduledCount, m_scheduled.begin());
      --m_scheduledCount;
      apply(command);
      continue;
    }
    int chunk = frames - done;
    if (m_scheduledCount > 0) chunk = static_cast<int>(std::min<std::uint64_t>(chunk, m_scheduled[0].frame - position));
    if (hasHistory()) chunk = std::min(chunk, kCheckpointFrames - static_cast<int>(position % kCheckpointFrames));
    if (position < m_speechHeldFrom) chunk = static_cast<int>(std::min<std::uint64_t>(chunk, m_speechHeldFrom - position));
    mix(out + done, chunk);
    // Speech is mixed piece by piece too, so a checkpoint holds where it stood.
    const int spoken = position < m_speechHeldFrom ? m_speech.mix(out + done, chunk) : 0;
    if (spoken < chunk) {
      if (m_speechDryAt == UINT64_MAX) m_speechDryAt = position + static_cast<std::uint64_t>(spoken);
    } else {
      m_speechDryAt = UINT64_MAX;
    }
    m_frame += static_cast<std::uint64_t>(chunk);
    done += chunk;
  }
  for (int i = 0; i < frames; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

void Mixer::render(float* out, int frames, TimePoint now) {
  // Until the server holds a buffer: the first buffer and the one that fills it.
  if (m_streamStarted.exchange(false, std::memory_order_acq_rel)) m_settledFrame = m_frame + 2 * static_cast<std::uint64_t>(m_periodFrames);
  // A checkpoint at this frame holds the state before what is taken here.
  if (hasHistory() && m_frame % kCheckpointFrames == 0) keepCheckpoint();
  while (auto command = m_queue.pop()) schedule(*command, m_frame, now);
  renderSpan(out, frames);
  if (anyVoiceActive() || m_scheduledCount > 0 || !m_speech.drained()) {
    m_lastBusy.store(now.time_since_epoch().count(), std::memory_order_release);
  }
  m_lastRender.store(now.time_since_epoch().count(), std::memory_order_release);
  if (!hasHistory()) m_speech.giveBackBelow(m_speech.place().tail);
}

// ---- history ----

void Mixer::keepCheckpoint() {
  // Already kept (a render that starts where a checkpoint was just made).
  if (m_checkpointCount > 0) {
    const Checkpoint& last = m_checkpoints[(m_firstCheckpoint + m_checkpointCount - 1) % m_checkpoints.size()];
    if (last.frame == m_frame) return;
  }
  if (m_checkpointCount == m_checkpoints.size()) dropOldestCheckpoint();
  Checkpoint& c = m_checkpoints[(m_firstCheckpoint + m_checkpointCount) % m_checkpoints.size()];
  c.frame = m_frame;
  c.voices = m_voices;
  c.scheduled.assign(m_scheduled.begin(), m_scheduled.begin() + m_scheduledCount);
  c.speech = m_speech.place();
  ++m_checkpointCount;
}

void Mixer::dropOldestCheckpoint() {
  m_firstCheckpoint = (m_firstCheckpoint + 1) % m_checkpoints.size();
  --m_checkpointCount;
  if (m_checkpointCount == 0) {
    m_takenCount = 0;
    m_speech.giveBackBelow(m_speech.place().tail);
    return;
  }
  const Checkpoint& oldest = m_checkpoints[m_firstCheckpoint];
  // What was taken before the oldest checkpoint is in it; its speech is all the history needs.
  while (m_takenCount > 0 && m_taken[m_firstTaken].takenAt < oldest.frame) {
    m_firstTaken = (m_firstTaken + 1) % m_taken.size();
    --m_takenCount;
  }
  m_speech.giveBackBelow(oldest.speech.tail);
}

void Mixer::logTaken(const Taken& taken) {
  if (m_takenCount == m_taken.size()) {
    // Thousands of commands in the history: the checkpoints they follow can no longer be gone back to.
    const std::uint64_t lost = m_taken[m_firstTaken].takenAt;
    while (m_checkpointCount > 0 && m_checkpoints[m_firstCheckpoint].frame <= lost) dropOldestCheckpoint();
    if (m_takenCount == m_taken.size()) {
      m_firstTaken = (m_firstTaken + 1) % m_taken.size();
      --m_takenCount;
    }
  }
  m_taken[(m_firstTaken + m_takenCount) % m_taken.size()] = taken;
  ++m_takenCount;
}

std::uint64_t Mixer::earliestRewind() const {
  if (!hasHistory() || m_checkpointCount == 0) return m_frame;
  return m_checkpoints[m_firstCheckpoint].frame;
}

std::uint64_t Mixer::outOfDateFrom(std::uint64_t earliest) {
  const bool cut = m_speech.takeCut();
  if (!m_queue.empty() || cut) return std::min(earliest, m_frame);
  if (m_speechDryAt != UINT64_MAX && !m_speech.drained()) return std::min(std::max(earliest, m_speechDryAt), m_frame);
  return m_frame;
}

void Mixer::rewindTo(std::uint64_t frame) {
  if (!hasHistory() || frame >= m_frame) return;
  frame = std::max(frame, earliestRewind());
  if (frame >= m_frame) return;
  // Speech that ran dry before the frame waited there: what came since starts at the frame.
  const std::uint64_t dry = m_speechDryAt < frame ? m_speechDryAt : UINT64_MAX;
  // The last checkpoint at or before the frame.
  std::size_t index = m_checkpointCount - 1;
  while (index > 0 && m_checkpoints[(m_firstCheckpoint + index) % m_checkpoints.size()].frame > frame) --index;
  const Checkpoint& c = m_checkpoints[(m_firstCheckpoint + index) % m_checkpoints.size()];
  m_frame = c.frame;
  m_voices = c.voices;
  m_scheduledCount = static_cast<int>(c.scheduled.size());
  std::copy(c.scheduled.begin(), c.scheduled.end(), m_scheduled.begin());
  m_speech.restore(c.speech);
  m_speechDryAt = UINT64_MAX;
  // Later checkpoints are made again as the frames are rendered again.
  m_checkpointCount = index + 1;
  // Put back what was taken since: where it was placed, a "now" command no later than the frame
  // gone back to (it would have been taken there).
  for (std::size_t i = 0; i < m_takenCount; ++i) {
    Taken& t = m_taken[(m_firstTaken + i) % m_taken.size()];
    if (t.takenAt < c.frame) continue;
    Scheduled entry = t.placed;
    if (t.now && entry.frame > frame) entry.frame = t.takenAt = frame;
    insert(entry, t.now);
  }
  // Silently up to the frame: the state there is what it was.
  m_speechHeldFrom = dry;
  while (m_frame < frame) {
    const int chunk = static_cast<int>(std::min<std::uint64_t>(frame - m_frame, m_scratch.size()));
    renderSpan(m_scratch.data(), chunk);
  }
  m_speechHeldFrom = UINT64_MAX;
  m_speechDryAt = dry;
}

void Mixer::release(std::uint64_t heard) {
  if (!hasHistory()) return;
  // Keep the last checkpoint at or before what is heard: every later frame can still be gone back to.
  while (m_checkpointCount > 1 && m_checkpoints[(m_firstCheckpoint + 1) % m_checkpoints.size()].frame <= heard) {
    dropOldestCheckpoint();
  }
}

}  // namespace platform
