#pragma once
// Time as the logic sees it: a steady clock for lengths, a blocking sleep that runs no events, the
// local time of day and a seed for the random generator.
#include <chrono>
#include <cstdint>

namespace platform {

struct TimeOfDay {
  int hour = 0;    // 0..23
  int minute = 0;  // 0..59
  int second = 0;  // 0..59
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::chrono::steady_clock::time_point now() = 0;
  // Blocks the calling thread; no events run meanwhile.
  virtual void sleepFor(std::chrono::milliseconds duration) = 0;
  virtual TimeOfDay localTime() = 0;
  // A value that differs from one call to the next, for seeding the random generator.
  virtual std::uint64_t randomSeed() = 0;
};

}  // namespace platform
