// Speech timing through espeak-ng in this process, the mixer's speech channel and SDL into a
// PulseAudio null sink, captured from the sink's monitor in this process. Prints a markdown report;
// see docs/benchmarks.md for the method.
//
//   speech_bench
#include <spawn.h>
#include <sys/wait.h>

#include <QCoreApplication>
#include <QTimer>

#include <random>

#include "platform/audio/sdl_audio_device.h"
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

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

const char* const kSentences[] = {
    "dobrý ďeň;", "hra hokej.", "kolko chceš striel?", "najmeňej ďesať.", "hraj, máš", "správňe", "gól",
    "zlava.", "zpredu.", "zprava.", "zhora.", "čo je", "percent.", "nový rekord. doterajší bol",
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  platform::QtEventPump pump;
  platform::InstallServices({&pump, nullptr, nullptr, nullptr});
  // An optional argument sets the device buffer in frames (512 by default).
  auto device = platform::SdlAudioDevice::Open(argc > 1 ? std::atoi(argv[1]) : 512);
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

  // espeak-ng on its own: the command-line program speaking the same sentences into the same sink.
  std::vector<double> own_onset_ms;
  for (const char* sentence : kSentences) {
    const long before = static_cast<long>(capture.size());
    const auto start = Clock::now();
    pid_t pid = 0;
    const char* args[] = {"espeak-ng", "-v", "cs", sentence, nullptr};
    posix_spawnp(&pid, "espeak-ng", nullptr, nullptr, const_cast<char* const*>(args), environ);
    int status = 0;
    waitpid(pid, &status, 0);
    Pause(300ms);
    own_onset_ms.push_back(Ms(capture.timeOf(static_cast<std::size_t>(FirstSound(capture, before))) - start));
  }

  // SpeakAndWait: call to first sample, last sample to return.
  std::vector<double> onset_ms, end_ms;
  for (const char* sentence : kSentences) {
    const long before = static_cast<long>(capture.size());
    const auto call = Clock::now();
    speech::SpeakAndWait(platform::Utf8ToCp1250(sentence));
    const auto returned = Clock::now();
    Pause(300ms);
    const long first = FirstSound(capture, before);
    const long last = LastSound(capture, first, static_cast<long>(capture.size()));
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

  std::printf("device: %d Hz, %d-frame buffers; capture: 256-frame buffers; voice: Czech\n\n",
              device->mixer().deviceRate(), device->periodFrames());
  std::printf("| measure | median (ms) | max (ms) |\n|---|---|---|\n");
  std::printf("| SpeakAndWait call to first speech sample (14 sentences) | %.1f | %.1f |\n", Median(onset_ms), MaxAbs(onset_ms));
  std::printf("| espeak-ng program start to first speech sample, same sentences | %.1f | %.1f |\n", Median(own_onset_ms),
              MaxAbs(own_onset_ms));
  std::printf("| last speech sample to SpeakAndWait's return | %.1f | %.1f |\n", Median(end_ms), MaxAbs(end_ms));
  std::printf("| key-down (StopSpeech) to silence, 20 keys | %.1f | %.1f |\n", Median(key_ms), MaxAbs(key_ms));
  std::printf("\nonset ratio (ours / espeak-ng's own): %.2f\n", Median(onset_ms) / Median(own_onset_ms));
  speech::ResetSpeechState();
  return 0;
}
