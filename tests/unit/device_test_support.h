#pragma once
// What the tests of the real sound outputs share: a bounded wait for a condition, and a tone period.
#include <chrono>
#include <functional>
#include <thread>

#include "platform/audio/wave_bank.h"

namespace testing_support {

// Waits (up to a generous bound, never asserting on time) until the condition holds.
inline bool Eventually(const std::function<bool()>& condition, std::chrono::seconds bound = std::chrono::seconds(20)) {
  const auto give_up = std::chrono::steady_clock::now() + bound;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// One period of a square tone, as the sound bank's tone items are.
inline platform::WaveItem TonePeriod() {
  platform::WaveItem item;
  item.name = "snd13";
  item.sampleRate = 28160;
  item.looped = true;
  item.samples.assign(64, 0.0f);
  for (int i = 0; i < 32; ++i) item.samples[static_cast<std::size_t>(i)] = 0.5f;
  platform::BuildBandLimitedTables(item);
  return item;
}

}  // namespace testing_support
