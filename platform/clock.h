#pragma once
// Time as the logic sees it: a steady clock for lengths, a blocking sleep that lets no key in, the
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
  // Blocks the caller for `duration`: no key is handled meanwhile (keys wait for the next pass of
  // events). On the UI thread the program's clock lets through what is no user input — a request to
  // close, a timer, a posted function — so that the program can be closed in the middle of a sleep.
  virtual void sleepFor(std::chrono::milliseconds duration) = 0;
  virtual TimeOfDay localTime() = 0;
  // A value that differs from one call to the next, for seeding the random generator.
  virtual std::uint64_t randomSeed() = 0;
};

}  // namespace platform
