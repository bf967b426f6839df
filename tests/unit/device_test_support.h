#pragma once
// What the tests of the real sound outputs share: a bounded wait for a condition, a tone period, and
// speech played to its end.
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "platform/audio/speech_channel.h"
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

// Writes a short block of speech into the device's channel and waits until it has been played to its
// end: whether speech is heard on the stream now.
inline bool SpeechIsPlayedToItsEnd(platform::SpeechChannel& speech) {
  const std::vector<short> samples(2000, 1000);
  if (speech.write(samples.data(), static_cast<int>(samples.size()), 1) != 2000 || !speech.seal()) return false;
  const std::uint64_t written = speech.blocksWritten();
  return Eventually([&] { return speech.blocksPlayed() >= written; });
}

}  // namespace testing_support
