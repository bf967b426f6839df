// One whole game of the built-in program with sounds on and speech off, through the real Qt event
// loop and the sound output into a null sink, captured from the sink's monitor. Reports the heard
// length against the sum of the durations the game asks for (tones, clicks, beeps, 300 ms pauses),
// the holes in what was heard against the game's sounds rendered as planned, shot by shot, and the
// CPU the process used. See docs/benchmarks.md.
//
//   game_bench SOUNDS_DAT

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <map>
#include <memory>
#include <numeric>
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

// A command the game gave the device, kept to render the game again as planned.
struct Command {
  enum class Kind { Start, StopVoice, StopItem, StopItemNow } kind;
  const platform::WaveItem* item = nullptr;
  double rate = 0;
  bool loop = false;
  int gain = 0;
  platform::TimePoint stamp{};
  platform::VoiceId voice = 0;
};

// The device, adding up what the game asks to be heard and keeping the commands while `keeping`.
class CountingOutput final : public platform::SoundOutput {
 public:
  explicit CountingOutput(platform::SoundOutput& device) : m_device(device) {}
  bool plays() const override { return true; }
  platform::VoiceId start(const platform::WaveItem& item, double rate, bool loop, int gain, platform::TimePoint stamp) override {
    if (!loop) asked += std::chrono::duration<double>(item.durationSeconds(rate));
    const platform::VoiceId id = m_device.start(item, rate, loop, gain, stamp);
    m_starts[id] = stamp;
    keep({Command::Kind::Start, &item, rate, loop, gain, stamp, id});
    return id;
  }
  void stopVoice(platform::VoiceId voice, platform::TimePoint stamp) override {
    // Only the first voice of a call counts: all voices of a call sound together.
    if (auto found = m_starts.find(voice); found != m_starts.end() && stamp > m_lastCounted) {
      asked += stamp - found->second;
      m_lastCounted = stamp;
    }
    m_device.stopVoice(voice, stamp);
    keep({Command::Kind::StopVoice, nullptr, 0, false, 0, stamp, voice});
  }
  void stopItem(const platform::WaveItem& item, platform::TimePoint stamp) override {
    m_device.stopItem(item, stamp);
    keep({Command::Kind::StopItem, &item, 0, false, 0, stamp, 0});
  }
  void stopItemNow(const platform::WaveItem& item) override {
    m_device.stopItemNow(item);
    keep({Command::Kind::StopItemNow, &item, 0, false, 0, std::chrono::steady_clock::now(), 0});
  }
  std::chrono::steady_clock::duration timelineDelay() override { return m_device.timelineDelay(); }

  std::chrono::duration<double> asked{0};
  bool keeping = false;
  std::vector<Command> commands;

 private:
  void keep(const Command& command) {
    if (keeping) commands.push_back(command);
  }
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


// The game's commands rendered by a mixer of its own on virtual time, each taken at its stamp as the
// device takes them: what the game asked to be heard, frame by frame. `shots` gets the frame of the
// game's first burst, then the frame after each shot's last sound (its closing click).
std::vector<float> Planned(const std::vector<Command>& commands, int rate, std::vector<long>& shots) {
  platform::Mixer mixer(rate, 256);
  std::map<platform::VoiceId, platform::VoiceId> ids;
  std::vector<float> out;
  const auto step = 5ms;
  const int frames = rate / 200;
  std::vector<float> chunk(static_cast<std::size_t>(frames));
  std::size_t next = 0;
  const platform::TimePoint end = commands.back().stamp + 2s;
  for (platform::TimePoint now = commands.front().stamp - step; now < end; now += step) {
    for (; next < commands.size() && commands[next].stamp <= now; ++next) {
      const Command& c = commands[next];
      switch (c.kind) {
        case Command::Kind::Start:
          ids[c.voice] = mixer.start(*c.item, c.rate, c.loop, c.gain, c.stamp);
          if ((c.item->name == "click0" && shots.empty()) || c.item->name == "click1") {
            const double ahead = std::chrono::duration<double>(c.stamp - now).count();
            const long at = static_cast<long>(out.size()) + mixer.anchorDelayFrames() + static_cast<long>(ahead * rate);
            shots.push_back(c.item->name == "click1" ? at + static_cast<long>(c.item->durationSeconds(c.rate) * rate) + rate / 100 : at);
          }
          break;
        case Command::Kind::StopVoice:
          if (auto found = ids.find(c.voice); found != ids.end()) mixer.stopVoice(found->second, c.stamp);
          break;
        case Command::Kind::StopItem:
          mixer.stopItem(*c.item, c.stamp);
          break;
        case Command::Kind::StopItemNow:
          mixer.stopItemNow(*c.item);
          break;
      }
    }
    std::fill(chunk.begin(), chunk.end(), 0.0f);
    mixer.render(chunk.data(), frames, now);
    out.insert(out.end(), chunk.begin(), chunk.end());
  }
  return out;
}

// The loudest sample within 3 ms around each millisecond: a tone's envelope whatever its phase.
std::vector<float> Envelope(const float* x, long size, int rate) {
  const long hop = rate / 1000, half = 3 * rate / 2000;
  std::vector<float> envelope(static_cast<std::size_t>(size / hop));
  for (std::size_t w = 0; w < envelope.size(); ++w) {
    const long centre = static_cast<long>(w) * hop;
    float loudest = 0;
    for (long i = std::max(0L, centre - half); i < std::min(size, centre + half); ++i) loudest = std::max(loudest, std::fabs(x[i]));
    envelope[w] = loudest;
  }
  return envelope;
}

struct ShotFigures {
  int shots = 0;
  int whole = 0;                 // shots heard with no hole
  std::vector<double> holes_ms;  // silent stretches where the plan sounds, in the whole game
  std::vector<double> late_starts_ms;  // sounds heard 2-4 ms after the plan has them start
};

// Each shot of the capture against the plan, aligned shot by shot on their envelopes (within 0.2 s of
// where the first sounds put them): a hole is a stretch where the plan sounds (above 0.05) and the
// capture is silent (below 0.01), of at least 2 ms inside a sound heard, or of 5 ms anywhere.
ShotFigures CompareShots(const float* heard, long heard_size, long heard_from, const std::vector<float>& plan,
                         std::vector<long> shots, int rate) {
  ShotFigures f;
  const std::vector<float> he = Envelope(heard, heard_size, rate), pe = Envelope(plan.data(), static_cast<long>(plan.size()), rate);
  const long hop = rate / 1000;
  const long guess = (FirstSound(heard, static_cast<std::size_t>(heard_size), heard_from) - FirstSound(plan, 0)) / hop;
  // Before the first shot and after the last, the game's opening and closing sounds are compared too.
  shots.insert(shots.begin(), 0);
  shots.push_back(static_cast<long>(plan.size()));
  for (std::size_t k = 0; k + 1 < shots.size(); ++k) {
    const long from = shots[k] / hop, to = std::min<long>(shots[k + 1] / hop, static_cast<long>(pe.size()));
    if (to <= from) continue;
    const bool shot = k > 0 && k + 2 < shots.size();
    if (shot) ++f.shots;
    long best_shift = guess;
    double best = -1;
    for (long shift = guess - 200; shift <= guess + 200; ++shift) {
      double sum = 0;
      for (long w = from; w < to; ++w) {
        const long h = w + shift;
        if (h >= 0 && h < static_cast<long>(he.size())) sum += static_cast<double>(pe[static_cast<std::size_t>(w)]) * he[static_cast<std::size_t>(h)];
      }
      if (sum > best) best = sum, best_shift = shift;
    }
    int holes = 0;
    long run = 0;
    for (long w = from; w <= to; ++w) {
      const long h = w + best_shift;
      const bool planned_sound = w < to && w > 0 && pe[static_cast<std::size_t>(w - 1)] > 0.05f && pe[static_cast<std::size_t>(w)] > 0.05f &&
                                 w + 1 < static_cast<long>(pe.size()) && pe[static_cast<std::size_t>(w + 1)] > 0.05f;
      const bool silent = h >= 0 && h < static_cast<long>(he.size()) && he[static_cast<std::size_t>(h)] < 0.01f;
      if (planned_sound && silent) {
        ++run;
        continue;
      }
      // A stretch that starts where nothing was heard yet and is short is a sound heard a little late
      // (the timeline placed it anew), not a break in what was heard.
      const long before = w - run - 1 + best_shift;
      const bool heard_before = before >= 0 && before < static_cast<long>(he.size()) && he[static_cast<std::size_t>(before)] >= 0.01f;
      if (run >= 5 || (run >= 2 && heard_before)) {
        ++holes;
        f.holes_ms.push_back(static_cast<double>(run));
        std::fprintf(stderr, "hole: part %zu, %ld ms at %.3f s of the plan\n", k + 1, run, static_cast<double>(w - run) / 1000);
      } else if (run >= 2) {
        f.late_starts_ms.push_back(static_cast<double>(run));
      }
      run = 0;
    }
    if (shot && holes == 0) ++f.whole;
  }
  return f;
}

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
  output.keeping = true;
  program::HockeyGame();
  output.keeping = false;
  // The game's last sounds may still be queued when it returns.
  Pause(2000ms);
  capture->stop();
  const long first = FirstSound(*capture, from);
  const long last = LastSound(*capture, first, static_cast<long>(capture->size()));
  const double heard = static_cast<double>(last - first) / capture->rate();
  std::vector<long> shot_starts;
  const std::vector<float> plan = Planned(output.commands, capture->rate(), shot_starts);
  const ShotFigures shots = CompareShots(capture->data(), static_cast<long>(capture->size()), from, plan, shot_starts, capture->rate());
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
  std::printf("| shots heard whole against the plan (no hole) | %d of %d |\n", shots.whole, shots.shots);
  std::printf("| holes in the whole game: count, largest, all together | %zu, %.0f ms, %.0f ms |\n", shots.holes_ms.size(),
              MaxAbs(shots.holes_ms), std::accumulate(shots.holes_ms.begin(), shots.holes_ms.end(), 0.0));
  std::printf("| sounds heard 2-4 ms later than planned, after a silence | %zu |\n", shots.late_starts_ms.size());
  std::printf("| CPU of the process during a second, unrecorded game | %.2f %% of one core (%.3f s in %.2f s) |\n",
              100 * cpu / wall, cpu, wall);
  runtime::InstallInputDialog(nullptr);
  runtime::ResetSound();
  return 0;
}
