// One whole game of the built-in program with sounds on and speech off, through the real Qt event
// loop and SDL into a PulseAudio null sink, captured from the sink's monitor. Reports the heard length
// against the sum of the durations the game asks for (tones, clicks, beeps, 300 ms pauses), and the
// CPU the process used. See docs/benchmarks.md.
//
//   game_bench SOUNDS_DAT

#include <QCoreApplication>
#include <QTimer>

#include <map>
#include <memory>
#include <thread>

#include "tests/bench/output.h"
#include "platform/qt/qt_services.h"
#include "platform/qt/qt_ui_timer.h"
#include "platform/services.h"
#include "program/hockey_game.h"
#include "runtime/input.h"
#include "runtime/machine.h"
#include "runtime/tones.h"
#include "tests/bench/capture.h"

namespace {

using namespace bench;
using namespace std::chrono_literals;

// The device, adding up what the game asks to be heard.
class CountingOutput final : public platform::SoundOutput {
 public:
  explicit CountingOutput(platform::SoundOutput& device) : m_device(device) {}
  bool plays() const override { return true; }
  platform::VoiceId start(const platform::WaveItem& item, double rate, bool loop, int gain, platform::TimePoint stamp) override {
    if (!loop) asked += std::chrono::duration<double>(item.durationSeconds(rate));
    const platform::VoiceId id = m_device.start(item, rate, loop, gain, stamp);
    m_starts[id] = stamp;
    return id;
  }
  void stopVoice(platform::VoiceId voice, platform::TimePoint stamp) override {
    // Only the first voice of a call counts: all voices of a call sound together.
    if (auto found = m_starts.find(voice); found != m_starts.end() && stamp > m_lastCounted) {
      asked += stamp - found->second;
      m_lastCounted = stamp;
    }
    m_device.stopVoice(voice, stamp);
  }
  void stopItem(const platform::WaveItem& item, platform::TimePoint stamp) override { m_device.stopItem(item, stamp); }
  void stopItemNow(const platform::WaveItem& item) override { m_device.stopItemNow(item); }

  std::chrono::duration<double> asked{0};

 private:
  platform::SoundOutput& m_device;
  std::map<platform::VoiceId, platform::TimePoint> m_starts;
  platform::TimePoint m_lastCounted{};
};

// The real clock, counting the printed pauses.
class CountingClock final : public platform::Clock {
 public:
  std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }
  void sleepFor(std::chrono::milliseconds d) override {
    if (d == 300ms) pauses += d;
    std::this_thread::sleep_for(d);
  }
  platform::TimeOfDay localTime() override { return {12, 0, 0}; }
  std::uint64_t randomSeed() override { return 42; }
  std::chrono::duration<double> pauses{0};
};

class TenShots final : public runtime::InputDialogSeam {
 public:
  void clearAndFocusEdit() override {}
  bool showModal() override { return true; }
  std::string text() const override { return "10"; }
};


}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: game_bench SOUNDS_DAT\n");
    return 2;
  }
  // As the program does, before any thread starts.
  bench::Output::PrepareEnvironment();
  QCoreApplication app(argc, argv);
  platform::QtEventPump pump;
  CountingClock clock;
  platform::InstallServices({&pump, &clock, nullptr, nullptr});
  platform::QtUiTimer timer;
  const platform::WaveBank bank = platform::WaveBank::Load(argv[1]);
  bench::Output output_choice(512);
  platform::AudioDevice* device = &output_choice.device();
  CountingOutput output(*device);
  runtime::InstallSound({&bank, &output, &timer});
  TenShots dialog;
  runtime::InstallInputDialog(&dialog);
  auto capture = std::make_unique<Capture>(device->mixer().deviceRate());
  Pause(500ms);

  // The player answers no to every question and lets every shot in.
  QTimer player;
  player.setInterval(20);
  QObject::connect(&player, &QTimer::timeout, [] {
    auto& m = runtime::Machine();
    const int row = m.ScreenCursor.GetRow();
    const std::string& last = m.screenLines[static_cast<std::size_t>(row > 0 ? row - 1 : 0)];
    const bool question = last.find('?') != std::string::npos && last.find("striel?") == std::string::npos;
    if (question && m.KeyBuffer.empty()) m.KeyBuffer.assign(1, ' ');
  });
  player.start();

  // The first game is heard and measured.
  const long from = static_cast<long>(capture->size());
  program::HockeyGame();
  Pause(500ms);
  capture->stop();
  const long first = FirstSound(*capture, from);
  const long last = LastSound(*capture, first, static_cast<long>(capture->size()));
  const double heard = static_cast<double>(last - first) / capture->rate();
  capture.reset();  // its thread would count in the cost

  // The second game is timed for its cost.
  const double cpu_before = CpuSeconds();
  const auto wall_before = Clock::now();
  program::HockeyGame();
  const double cpu = CpuSeconds() - cpu_before;
  const double wall = std::chrono::duration<double>(Clock::now() - wall_before).count();
  // Both games ask for the same: the answers and the seeded directions are the same.
  const double asked = (output.asked.count() + clock.pauses.count()) / 2;
  std::printf("one game, 10 shots, sounds on, speech off; %s\n\n", output_choice.describe().c_str());
  std::printf("| measure | value |\n|---|---|\n");
  std::printf("| heard, first to last sound | %.3f s |\n", heard);
  std::printf("| asked: tones + clicks + beeps + pauses | %.3f s (%.3f s of it pauses) |\n", asked, clock.pauses.count() / 2);
  std::printf("| overhead | %.2f %% |\n", 100 * (heard - asked) / asked);
  std::printf("| CPU of the process during a second, unrecorded game | %.2f %% of one core (%.3f s in %.2f s) |\n",
              100 * cpu / wall, cpu, wall);
  runtime::InstallInputDialog(nullptr);
  runtime::ResetSound();
  return 0;
}
