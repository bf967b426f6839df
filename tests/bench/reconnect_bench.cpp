// How soon the sound output finds a sound server that comes back: the server is stopped for a
// second and started again, ten times, while a tone plays; each time from the moment the server
// answers again (the restart script notes it) to the moment the device says sound is back. Prints a
// markdown line; see docs/benchmarks.md for the method.
//
//   reconnect_bench    (inside scripts/with-audio, either server)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/pulse_audio_device.h"
#include "tests/unit/device_test_support.h"

namespace {

std::int64_t WallNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

int main() {
  const char* restart = std::getenv("LUNIRA_AUDIO_RESTART");
  const char* server = std::getenv("LUNIRA_AUDIO_SERVER_KIND");
  if (!restart || !server) {
    std::fprintf(stderr, "reconnect_bench: run inside scripts/with-audio\n");
    return 2;
  }
  const std::filesystem::path answered_file = std::filesystem::path(restart).parent_path() / "server-answered";
  std::atomic<int> backs{0};
  std::atomic<std::int64_t> back_at{0};
  const platform::WaveItem tone = testing_support::TonePeriod();
  auto device = platform::PulseAudioDevice::Open(platform::PulseAudioDevice::kDefaultAheadMs, [&](bool is_back) {
    if (!is_back) return;
    back_at = WallNanoseconds();
    ++backs;
  });
  device->start(tone, 440.0 * 64, true, 0, std::chrono::steady_clock::now());
  std::vector<double> delays_ms;
  for (int round = 1; round <= 10; ++round) {
    const std::string command = std::string(restart) + " 1";
    if (std::system(command.c_str()) != 0) {
      std::fprintf(stderr, "reconnect_bench: the restart failed\n");
      return 1;
    }
    std::int64_t answered = 0;
    std::ifstream(answered_file) >> answered;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (backs.load() < round && std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (backs.load() < round) {
      std::fprintf(stderr, "reconnect_bench: round %d: sound not back within 10 s\n", round);
      return 1;
    }
    delays_ms.push_back(static_cast<double>(back_at.load() - answered) / 1e6);
  }
  device->stopItemNow(tone);
  std::sort(delays_ms.begin(), delays_ms.end());
  std::printf("| %s | %zu | %.0f ms | %.0f ms | %.0f ms |\n", server, delays_ms.size(), delays_ms.front(),
              (delays_ms[4] + delays_ms[5]) / 2, delays_ms.back());
  return 0;
}
