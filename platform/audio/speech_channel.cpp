#include "platform/audio/speech_channel.h"

#include <algorithm>

namespace platform {

int SpeechChannel::write(const short* samples, int count, std::uint64_t generation) {
  if (m_onUse) m_onUse();
  if (m_filling.count > 0 && m_filling.generation != generation && !seal()) return 0;
  m_filling.generation = generation;
  int written = 0;
  if (m_dropLeadingSilence) {
    while (written < count && samples[written] == 0) ++written;
    if (written == count) return count;
    m_dropLeadingSilence = false;
  }
  while (written < count) {
    if (m_filling.count == kBlockSamples && !seal()) break;
    const int n = std::min(kBlockSamples - m_filling.count, count - written);
    std::copy_n(samples + written, n, m_filling.samples.begin() + m_filling.count);
    m_filling.count += n;
    written += n;
  }
  if (m_filling.count == kBlockSamples) seal();
  return written;
}

void SpeechChannel::beginUtterance() {
  // The worker writes one utterance after another, so generations only grow along the ring: the newest
  // block not given back says whether any of them stands. It is the engine's own to read.
  const std::uint64_t standing = m_discardBelow.load(std::memory_order_acquire);
  const std::uint64_t head = m_head.load(std::memory_order_relaxed);
  bool to_be_heard = false;
  if (m_filling.count > 0) {
    to_be_heard = m_filling.generation >= standing;
  } else if (head > m_given.load(std::memory_order_acquire)) {
    to_be_heard = m_blocks[(head - 1) % kBlocks].generation >= standing;
  }
  m_dropLeadingSilence = !to_be_heard;
}

bool SpeechChannel::seal() {
  if (m_filling.count == 0) return true;
  const std::uint64_t head = m_head.load(std::memory_order_relaxed);
  if (head - m_given.load(std::memory_order_acquire) >= kBlocks) return false;
  m_blocks[head % kBlocks] = m_filling;
  m_head.store(head + 1, std::memory_order_release);
  m_filling.count = 0;
  // Playable now: a device that renders ahead writes it over what it queued.
  if (m_onUse) m_onUse();
  return true;
}

int SpeechChannel::mix(float* out, int frames) {
  const double step = static_cast<double>(m_sourceRate.load(std::memory_order_relaxed)) / m_deviceRate;
  const std::uint64_t discard_below = m_discardBelow.load(std::memory_order_acquire);
  std::uint64_t tail = m_tail.load(std::memory_order_relaxed);
  const std::uint64_t head = m_head.load(std::memory_order_acquire);
  int i = 0;
  while (i < frames && tail < head) {
    const Block& block = m_blocks[tail % kBlocks];
    if (block.generation < discard_below) {
      ++tail;
      m_position = 0;
      continue;
    }
    const auto index = static_cast<int>(m_position);
    if (index >= block.count) {
      m_position -= block.count;
      ++tail;
      continue;
    }
    // Linear interpolation; the last sample of a block leans on the next block when there is one.
    const float a = block.samples[index] / 32768.0f;
    float b = a;
    if (index + 1 < block.count) {
      b = block.samples[index + 1] / 32768.0f;
    } else if (tail + 1 < head && m_blocks[(tail + 1) % kBlocks].generation == block.generation) {
      b = m_blocks[(tail + 1) % kBlocks].samples[0] / 32768.0f;
    }
    const auto frac = static_cast<float>(m_position - index);
    out[i++] += a + (b - a) * frac;
    m_position += step;
  }
  m_tail.store(tail, std::memory_order_release);
  return i;
}

}  // namespace platform
