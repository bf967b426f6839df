/*
 * Renders the mixer one period at a time into a buffer that is thrown away, sleeping between
 * periods so that sound time passes at the speed of the clock.
 */
#include "platform/audio/silent_device.h"

#include <chrono>
#include <vector>

namespace platform {

// m_thread is initialised last because run() uses the mixer at once.
SilentDevice::SilentDevice(int rate, int period_frames)
    : m_rate(rate), m_period(period_frames), m_mixer(rate, period_frames), m_thread([this] { run(); }) {}

SilentDevice::~SilentDevice() {
  m_stop.store(true);
  m_thread.join();
}

void SilentDevice::run() {
  std::vector<float> discard(static_cast<std::size_t>(m_period));
  const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(static_cast<double>(m_period) / m_rate));
  auto next = std::chrono::steady_clock::now();
  while (!m_stop.load()) {
    m_mixer.render(discard.data(), m_period, std::chrono::steady_clock::now());
    // Stepping from the last deadline, not from now, keeps late wake-ups from adding up.
    next += period;
    const auto now = std::chrono::steady_clock::now();
    // After a stall (a suspended machine) the pace starts again from now instead of catching up.
    if (next < now - period * 4) next = now;
    std::this_thread::sleep_until(next);
  }
}

}  // namespace platform
