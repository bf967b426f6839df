/*
 * Serves the program's random draws, clock text and left-hand cuts. The generator and LastRandom
 * live in MachineState, so the draws depend on earlier calls and resets.
 */
#include "runtime/functions.h"

#include <cmath>
#include <cstdio>
#include <random>

#include "platform/services.h"
#include "runtime/machine.h"

namespace runtime {

void SeedRandomFromClock() { Machine().Random.seed(platform::TheClock().randomSeed()); }

double RandomNumber(double x) {
  MachineState& m = Machine();
  if (x > 0) {
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    const double result = uniform(m.Random);
    // Kept apart from the result: RandomNumber(0) repeats this second draw, not the number just
    // returned.
    m.LastRandom = uniform(m.Random);
    return result;
  }
  if (x == 0) return m.LastRandom;
  SeedRandomFromClock();
  return 0;
}

std::string TimeText() {
  const platform::TimeOfDay t = platform::TheClock().localTime();
  char text[16];
  std::snprintf(text, sizeof text, "%02d %02d %02d ", t.hour % 100, t.minute % 100, t.second % 100);
  return text;
}

std::string LeftText(std::string_view text, double count) {
  const double n = std::trunc(count);
  // Written as a negation so that NaN also gives an empty text.
  if (!(n > 0)) return {};
  if (n >= static_cast<double>(text.size())) return std::string(text);
  return std::string(text.substr(0, static_cast<std::size_t>(n)));
}

}  // namespace runtime
