#pragma once
// A clock that moves only when told to, or by the sleeps it is asked for (which it records).
#include <chrono>
#include <vector>

#include "platform/clock.h"

namespace fakes {

class ManualClock final : public platform::Clock {
 public:
  std::chrono::steady_clock::time_point now() override { return m_now; }
  void sleepFor(std::chrono::milliseconds duration) override {
    sleeps.push_back(duration);
    m_now += duration;
  }
  platform::TimeOfDay localTime() override { return timeOfDay; }
  std::uint64_t randomSeed() override { return seed; }

  void advance(std::chrono::milliseconds duration) { m_now += duration; }

  std::vector<std::chrono::milliseconds> sleeps;
  platform::TimeOfDay timeOfDay{12, 0, 0};
  std::uint64_t seed = 12345;

 private:
  std::chrono::steady_clock::time_point m_now{};
};

}  // namespace fakes
