#pragma once
// The speech channel of the mixer: PCM from a speech engine's thread, played as soon as it arrives,
// resampled to the device's rate. Blocks carry the generation of the speech they belong to; a flush
// makes the audio thread skip every block of an older generation, including blocks a stale synthesis
// writes after the flush, so nothing of cancelled speech sounds.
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

  // Called on the engine's thread before each write (a block is only ever sealed after a write): the
  // device wakes if it sleeps. Set before any engine writes.
  void setOnUse(std::function<void()> on_use) { m_onUse = std::move(on_use); }

  // ---- the engine's thread ----
  void setSourceRate(int rate) { m_sourceRate.store(rate); }
  // Appends samples of the given generation; returns how many it took. Fewer than `count` means the
  // channel is full: the caller waits for the audio thread and offers the rest again.
  int write(const short* samples, int count, std::uint64_t generation);
  // Makes a partly filled block playable (after the last samples of an utterance). False while the
  // channel is full.
  bool seal();
  // Blocks made playable so far; all has sounded when blocksPlayed() reaches it.
  std::uint64_t blocksWritten() const { return m_head.load(std::memory_order_acquire); }

  // ---- the UI thread ----
  // Drops everything of generations below `generation`.
  void flushBelow(std::uint64_t generation) { m_discardBelow.store(generation, std::memory_order_release); }

  // ---- the audio thread ----
  // Adds the channel's sound to `out`.
  void mix(float* out, int frames);
  std::uint64_t blocksPlayed() const { return m_tail.load(std::memory_order_acquire); }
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
  std::atomic<std::uint64_t> m_tail{0};  // written only by the audio thread: blocks played
  std::atomic<std::uint64_t> m_discardBelow{0};
  // Engine's thread: the block being filled.
  Block m_filling;
  // Audio thread: position inside the block at m_tail, in source samples.
  double m_position = 0;
};

}  // namespace platform
