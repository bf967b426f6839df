#pragma once
// The speech channel of the mixer: PCM from a speech engine's thread, played as soon as it arrives,
// resampled to the device's rate. Blocks carry the generation of the speech they belong to; a flush
// makes the audio thread skip every block of an older generation, including blocks a stale synthesis
// writes after the flush, so nothing of cancelled speech sounds. A block is given back to the engine
// once it is played, or, where the mixer can go back over what it rendered, once it is heard.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

class SpeechChannel {
 public:
  static constexpr int kBlockSamples = 512;
  static constexpr std::size_t kBlocks = 2048;  // about 47 s of 22,050 Hz speech

  explicit SpeechChannel(int device_rate) : m_deviceRate(device_rate), m_blocks(new Block[kBlocks]) {}

  // Called on the engine's thread before each write (a sleeping device starts waking) and as each
  // block becomes playable (a device that renders ahead writes it at once); on the UI thread at a
  // flush. Set before any engine writes.
  void setOnUse(std::function<void()> on_use) { m_onUse = std::move(on_use); }

  // ---- the engine's thread ----
  void setSourceRate(int rate) { m_sourceRate.store(rate); }
  // Called as each utterance begins. When nothing of the speech that stands (not cut) is left to be
  // heard, the utterance's leading digital silence is dropped: espeak-ng begins each one with 12 to
  // 49 ms of zeros, which would only make the first word come later after a key or a quiet moment.
  // After speech still to be heard they stay, as the pause between the two.
  void beginUtterance();
  // Appends samples of the given generation; returns how many it took (leading silence dropped
  // counts as taken). Fewer than `count` means the channel is full: the caller waits for the audio
  // thread and offers the rest again.
  int write(const short* samples, int count, std::uint64_t generation);
  // Makes a partly filled block playable (after the last samples of an utterance). False while the
  // channel is full.
  bool seal();
  // Blocks made playable so far; all has sounded when blocksPlayed() reaches it.
  std::uint64_t blocksWritten() const { return m_head.load(std::memory_order_acquire); }

  // ---- the UI thread ----
  // Drops everything of generations below `generation`, also what is already rendered ahead.
  void flushBelow(std::uint64_t generation) {
    m_discardBelow.store(generation, std::memory_order_release);
    m_cut.store(true, std::memory_order_release);
    if (m_onUse) m_onUse();
  }

  // ---- the audio thread ----
  // Where the channel's playing stands, to go back to.
  struct Place {
    std::uint64_t tail = 0;
    double position = 0;
  };
  // Adds the channel's sound to `out`; returns how many frames it had sound for (fewer than
  // `frames` when it ran dry).
  int mix(float* out, int frames);
  Place place() const { return {m_tail.load(std::memory_order_relaxed), m_position}; }
  void restore(const Place& place) {
    m_tail.store(place.tail, std::memory_order_release);
    m_position = place.position;
  }
  // Blocks below `tail` are no longer needed; the engine may write over them.
  void giveBackBelow(std::uint64_t tail) {
    if (tail > m_given.load(std::memory_order_relaxed)) m_given.store(tail, std::memory_order_release);
  }
  // Whether speech was cut since the last call.
  bool takeCut() { return m_cut.exchange(false, std::memory_order_acq_rel); }
  // Blocks played (heard, where the mixer renders ahead) and given back.
  std::uint64_t blocksPlayed() const { return m_given.load(std::memory_order_acquire); }
  // Nothing made playable is left to play.
  bool drained() const { return m_tail.load(std::memory_order_relaxed) == m_head.load(std::memory_order_acquire); }

 private:
  struct Block {
    std::uint64_t generation = 0;
    int count = 0;
    std::array<short, kBlockSamples> samples{};
  };

  const int m_deviceRate;
  std::function<void()> m_onUse;
  std::atomic<int> m_sourceRate{22050};
  std::unique_ptr<Block[]> m_blocks;
  std::atomic<std::uint64_t> m_head{0};  // written only by the engine's thread: blocks complete
  std::atomic<std::uint64_t> m_tail{0};  // written only by the audio thread: blocks rendered
  std::atomic<std::uint64_t> m_given{0};  // written only by the audio thread: blocks given back
  std::atomic<std::uint64_t> m_discardBelow{0};
  std::atomic<bool> m_cut{false};
  // Engine's thread: the block being filled, and whether zeros before the utterance's first sound go.
  Block m_filling;
  bool m_dropLeadingSilence = false;
  // Audio thread: position inside the block at m_tail, in source samples.
  double m_position = 0;
};

}  // namespace platform
