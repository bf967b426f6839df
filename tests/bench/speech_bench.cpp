// Speech timing through espeak-ng in this process, the mixer's speech channel and SDL into a
// PulseAudio null sink, captured from the sink's monitor in this process. Prints a markdown report;
// see docs/benchmarks.md for the method.
//
//   speech_bench [frames]
//
// The comparison is espeak-ng with nothing around it, in a child of this benchmark
// (speech_bench --alone synchronous|playback VOICE BLOCK_MS SENTENCE...): the same voice and texts,
// from espeak_Synth to its first synthesis callback, and with espeak-ng's own audio output to the
// first sample heard in the same capture.
#include <espeak-ng/speak_lib.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "tests/bench/output.h"
#include "platform/cp1250.h"
#include "platform/qt/qt_services.h"
#include "platform/qt/qt_ui_timer.h"
#include "platform/services.h"
#include "speech/engines/espeak_engine.h"
#include "speech/speech_layer.h"
#include "tests/bench/capture.h"

extern char** environ;

namespace {

using namespace bench;
using namespace std::chrono_literals;

constexpr const char* kSentences[] = {
    "dobrý ďeň;", "hra hokej.", "kolko chceš striel?", "najmeňej ďesať.", "hraj, máš", "správňe", "gól",
    "zlava.", "zpredu.", "zprava.", "zhora.", "čo je", "percent.", "nový rekord. doterajší bol",
};

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

std::int64_t Now() { return Clock::now().time_since_epoch().count(); }

std::atomic<std::int64_t> g_firstBlock{0};
// Samples of the text before its first sample above the capture's threshold: espeak-ng's own silence
// at the start of an utterance, heard as part of every onset.
std::atomic<long> g_leadingSilence{-1};
long g_samplesSoFar = 0;

int OnBlock(short* samples, int count, espeak_EVENT*) {
  if (samples && count > 0 && g_firstBlock.load() == 0) g_firstBlock.store(Now());
  for (int i = 0; samples && i < count && g_leadingSilence.load() < 0; ++i) {
    if (std::abs(samples[i]) > 327) g_leadingSilence.store(g_samplesSoFar + i);
  }
  g_samplesSoFar += samples ? count : 0;
  return 0;
}

// espeak-ng alone: prints "call first lead" for each sentence: steady-clock nanoseconds of the call and
// of the first block, and the leading silence in microseconds; in playback mode "first" is 0 and the
// parent finds the first sample in its capture.
int Alone(bool playback, const char* voice, int block_ms, int count, char** sentences) {
  const int rate = espeak_Initialize(playback ? AUDIO_OUTPUT_PLAYBACK : AUDIO_OUTPUT_SYNCHRONOUS, block_ms, nullptr, 0);
  if (rate <= 0) return 1;
  espeak_SetSynthCallback(&OnBlock);
  if (espeak_SetVoiceByName(voice) != EE_OK) return 1;
  for (int i = 0; i < count; ++i) {
    g_firstBlock.store(0);
    g_leadingSilence.store(-1);
    g_samplesSoFar = 0;
    const std::int64_t call = Now();
    espeak_Synth(sentences[i], std::strlen(sentences[i]) + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
    espeak_Synchronize();
    const long lead_us = g_leadingSilence.load() < 0 ? 0 : g_leadingSilence.load() * 1'000'000L / rate;
    std::printf("%lld %lld %ld\n", static_cast<long long>(call), playback ? 0LL : static_cast<long long>(g_firstBlock.load()), lead_us);
    std::fflush(stdout);
    // Its own output may hold much in its buffers: the next text starts after this one has sounded.
    std::this_thread::sleep_for(playback ? 2500ms : 300ms);
  }
  espeak_Terminate();
  return 0;
}

// Runs this benchmark's alone mode and reads its lines while the capture goes on.
struct AloneLine {
  std::int64_t call = 0, first = 0;
  double lead_ms = 0;
};
std::vector<AloneLine> RunAlone(const char* mode, const std::string& voice) {
  const std::string self = std::filesystem::canonical("/proc/self/exe").string();
  const std::string block = std::to_string(speech::kEspeakBlockMs);
  std::vector<const char*> args{self.c_str(), "--alone", mode, voice.c_str(), block.c_str()};
  for (const char* sentence : kSentences) args.push_back(sentence);
  args.push_back(nullptr);
  int out[2];
  if (pipe(out) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t pid = 0;
  posix_spawn(&pid, self.c_str(), &actions, nullptr, const_cast<char* const*>(args.data()), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  waitpid(pid, nullptr, 0);
  std::vector<AloneLine> lines;
  std::istringstream in(text);
  long long call = 0, first = 0;
  long lead_us = 0;
  while (in >> call >> first >> lead_us) lines.push_back({call, first, lead_us / 1000.0});
  return lines;
}


}  // namespace

int main(int argc, char** argv) {
  if (argc >= 6 && std::string(argv[1]) == "--alone") {
    // espeak-ng as a program of its own runs it: without the latency the program asks its server for.
    unsetenv("PULSE_LATENCY_MSEC");
    return Alone(std::string(argv[2]) == "playback", argv[3], std::atoi(argv[4]), argc - 5, argv + 5);
  }
  // As the program does, before any thread starts.
  bench::Output::PrepareEnvironment();
  QCoreApplication app(argc, argv);
  platform::QtEventPump pump;
  platform::InstallServices({&pump, nullptr, nullptr, nullptr});
  // An optional argument sets the device buffer in frames (512 by default).
  bench::Output output_choice(argc > 1 ? std::atoi(argv[1]) : 512);
  platform::AudioDevice* device = &output_choice.device();
  platform::QtUiTimer watchdog;
  speech::InstallWatchdog(&watchdog);
  speech::InstallEngineFactories(
      {[&] { return std::make_unique<speech::EspeakEngine>(device->mixer().speech(), pump); }, nullptr});
  speech::StartSapi4();
  speech::CreateNotifySink();
  speech::State().ChosenMode = speech::State().enumerator->EnumerateModes().front();  // Czech
  speech::SelectVoiceMode();
  speech::State().VoiceAllowed = true;
  Capture capture(device->mixer().deviceRate());
  Pause(500ms);

  // espeak-ng alone in a process of its own, same voice and texts: to its first synthesis block, and
  // with its own audio output to the first sample heard.
  const std::string voice = platform::Cp1250ToUtf8(speech::State().ChosenMode->name);
  std::vector<double> alone_block_ms, alone_heard_ms, lead_ms;
  for (const AloneLine& line : RunAlone("synchronous", voice)) {
    alone_block_ms.push_back((line.first - line.call) / 1e6);
    lead_ms.push_back(line.lead_ms);
  }
  // A capture that already sounds from 25 to 5 ms before a call shows something else than this text's
  // onset (espeak-ng's own output still playing the text before): not counted. The last 5 ms are left
  // out, as the capture's origin may be that early (a cut can show before its key): an onset heard at
  // once may land there.
  const auto sounding_at = [&](long sample) {
    const long before = std::max(0L, sample - capture.rate() / 40), until = sample - capture.rate() / 200;
    return until > before && LastSound(capture, before, until) > before;
  };
  int alone_sounding_at_call = 0, ours_sounding_at_call = 0;
  const long alone_from = static_cast<long>(capture.size());
  const auto alone_heard = RunAlone("playback", voice);
  Pause(300ms);
  for (std::size_t i = 0; i < alone_heard.size(); ++i) {
    // The first sample heard between this text's call and the next one's.
    const Clock::time_point at{std::chrono::nanoseconds(alone_heard[i].call)};
    const Clock::time_point next = i + 1 < alone_heard.size() ? Clock::time_point{std::chrono::nanoseconds(alone_heard[i + 1].call)}
                                                              : Clock::time_point::max();
    const long at_sample = static_cast<long>(capture.sampleAt(at));
    const long from = std::max(alone_from, at_sample - capture.rate() / 200);
    if (sounding_at(at_sample)) {
      ++alone_sounding_at_call;
      continue;
    }
    const long first = FirstSound(capture, from);
    if (first >= 0 && capture.timeOf(static_cast<std::size_t>(first)) < next) {
      alone_heard_ms.push_back(Ms(capture.timeOf(static_cast<std::size_t>(first)) - at));
    }
  }

  // SpeakAndWait: call to first sample, last sample to return.
  std::vector<double> onset_ms, end_ms;
  for (const char* sentence : kSentences) {
    const long before = static_cast<long>(capture.size());
    const auto call = Clock::now();
    speech::SpeakAndWait(platform::Utf8ToCp1250(sentence));
    const auto returned = Clock::now();
    Pause(300ms);
    // From where the capture's origin may put the call, as for espeak-ng alone.
    const long call_sample = static_cast<long>(capture.sampleAt(call));
    const long first = FirstSound(capture, std::max(0L, std::min(before, call_sample - capture.rate() / 200)));
    const long last = LastSound(capture, first, static_cast<long>(capture.size()));
    if (sounding_at(call_sample))
      ++ours_sounding_at_call;
    else
      onset_ms.push_back(Ms(capture.timeOf(static_cast<std::size_t>(first)) - call));
    end_ms.push_back(Ms(returned - capture.timeOf(static_cast<std::size_t>(last))));
  }

  // A key in the middle of speech: StopSpeech, as every key-down does.
  std::mt19937 random(2);
  std::vector<double> key_ms;
  for (int trial = 0; trial < 20; ++trial) {
    const long before = static_cast<long>(capture.size());
    Clock::time_point key{};
    QTimer::singleShot(std::chrono::milliseconds(300 + random() % 300), Qt::PreciseTimer, [&] {
      key = Clock::now();
      speech::StopSpeech();
    });
    speech::SpeakAndWait(platform::Utf8ToCp1250("Táto hra precvičí tvoj postreh. Navodí situáciu útoku na hokejovú bránku."));
    Pause(600ms);
    const long first = FirstSound(capture, before);
    const long last = LastSound(capture, first, static_cast<long>(capture.size()));
    key_ms.push_back(Ms(capture.timeOf(static_cast<std::size_t>(last)) - key));
  }
  capture.stop();

  std::printf("device: %d Hz, %s; capture: 256-frame buffers; voice: Czech\n\n", device->mixer().deviceRate(),
              output_choice.describe().c_str());
  std::printf("| measure | median (ms) | max (ms) |\n|---|---|---|\n");
  std::printf("| SpeakAndWait call to first speech sample (14 sentences) | %.1f | %.1f |\n", Median(onset_ms), MaxAbs(onset_ms));
  std::printf("| espeak-ng's own silence before the first sample above the threshold, same texts | %.1f | %.1f |\n",
              Median(lead_ms), MaxAbs(lead_ms));
  std::printf("| espeak-ng alone: espeak_Synth to its first synthesis block, same voice and sentences | %.1f | %.1f |\n",
              Median(alone_block_ms), MaxAbs(alone_block_ms));
  std::printf("| espeak-ng alone with its own audio output: espeak_Synth to first speech sample | %.1f | %.1f |\n",
              Median(alone_heard_ms), MaxAbs(alone_heard_ms));
  std::printf("| last speech sample to SpeakAndWait's return | %.1f | %.1f |\n", Median(end_ms), MaxAbs(end_ms));
  std::printf("| key-down (StopSpeech) to silence, 20 keys | %.1f | %.1f |\n", Median(key_ms), MaxAbs(key_ms));
  // Both onsets are read off the same capture, so their difference does not depend on where its origin
  // lies; their ratio does. It is also given with the origin moved by the least that leaves no median
  // negative (nothing is heard before its call): an upper bound on the ratio when ours comes later.
  const double ours = Median(onset_ms), alone = Median(alone_heard_ms);
  const double shift = std::max({0.0, -ours, -alone, -Median(key_ms)});
  std::printf("\nonset, ours minus espeak-ng's own output: %.1f ms (%zu and %zu of 14 heard; not counted as already"
              " sounding at the call: ours %d, espeak-ng's %d); ours / espeak-ng's own output: %.2f as measured, %.2f"
              " with the capture's origin %.1f ms later; ours / espeak-ng's first block: %.2f\n",
              ours - alone, onset_ms.size(), alone_heard_ms.size(), ours_sounding_at_call, alone_sounding_at_call,
              ours / alone, (ours + shift) / (alone + shift), shift, ours / Median(alone_block_ms));
  speech::ResetSpeechState();
  return 0;
}
