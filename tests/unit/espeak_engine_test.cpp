#include "speech/engines/espeak_engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "platform/audio/mixer.h"
#include "platform/services.h"
#include "test_support.h"

namespace {

using namespace std::chrono_literals;

// Records the reports the engine delivers on the "UI thread" (the test's, while it pumps).
struct RecordingSink final : speech::NotifySink {
  void AudioStart(std::uint64_t) override { reports.push_back("start"); }
  void AudioStop(std::uint64_t) override { reports.push_back("stop"); }
  std::vector<std::string> reports;
};

struct Attributes {
  std::uint32_t speed = 0, pitch = 0, volume = 0;
  bool operator==(const Attributes&) const = default;
};

Attributes Read(speech::VoiceCentral& voice) {
  Attributes read;
  voice.GetAttribute(speech::VoiceAttribute::Speed, read.speed);
  voice.GetAttribute(speech::VoiceAttribute::Pitch, read.pitch);
  voice.GetAttribute(speech::VoiceAttribute::Volume, read.volume);
  return read;
}

// espeak-ng's voice and parameters, and the engine's worker with the attributes it carries from one
// voice to the next, are the process's, not a test's: every test starts from the first voice and the
// attributes a fresh engine has, whatever ran before it.
class EspeakEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = std::make_unique<speech::EspeakEngine>(mixer.speech(), platform::ThePump());
    const auto modes = engine->EnumerateModes();
    ASSERT_FALSE(modes.empty());
    voice = engine->Select(modes.front());
    // Read once, from the first engine of the process, before any test has changed them.
    static const Attributes kFresh = Read(*voice);
    voice->SetAttribute(speech::VoiceAttribute::Speed, kFresh.speed);
    voice->SetAttribute(speech::VoiceAttribute::Pitch, kFresh.pitch);
    voice->SetAttribute(speech::VoiceAttribute::Volume, kFresh.volume);
    ASSERT_EQ(Read(*voice), kFresh);
    ASSERT_GT(kFresh.volume, 0u) << "a silent start would let every length check pass on silence";
    voice->Register(sink);
  }
  void TearDown() override {
    voice.reset();
    engine.reset();
    // Reports still queued in the process's pump belong to this test; they must not reach the next.
    platform::ThePump().processPending();
  }

  // Waits (a bounded while) until the worker has synthesised all it was given since `before`: the
  // channel has grown and then stayed the same for a while.
  void WaitForSynthesis(std::uint64_t before) {
    std::uint64_t last = before;
    int unchanged = 0;
    for (int i = 0; i < 500 && unchanged < 10; ++i) {
      std::this_thread::sleep_for(20ms);
      const std::uint64_t now = mixer.speech().blocksWritten();
      unchanged = now == last && now > before ? unchanged + 1 : 0;
      last = now;
    }
  }
  void Speak(const std::string& text) {
    const std::uint64_t before = mixer.speech().blocksWritten();
    voice->TextData(text);
    WaitForSynthesis(before);
  }
  // Renders `seconds` of the mixer, as the audio device would.
  std::vector<float> Render(double seconds) {
    std::vector<float> out(static_cast<std::size_t>(seconds * 48000));
    for (std::size_t at = 0; at < out.size(); at += 480) {
      mixer.render(out.data() + at, static_cast<int>(std::min<std::size_t>(480, out.size() - at)), clock);
      clock += 10ms;
    }
    return out;
  }
  // Pumps the engine's reports until `count` have come (bounded, so a lost report fails, not hangs).
  void PumpUntilReports(std::size_t count) {
    for (int i = 0; i < 1000 && sink.reports.size() < count; ++i) {
      platform::ThePump().processPending();
      Render(0.01);
      std::this_thread::sleep_for(1ms);
    }
  }
  // Seconds between the first and the last audible sample.
  static double AudibleSeconds(const std::vector<float>& audio) {
    std::size_t first = audio.size(), last = 0;
    for (std::size_t i = 0; i < audio.size(); ++i) {
      if (std::fabs(audio[i]) > 0.01f) first = std::min(first, i), last = i;
    }
    return first < last ? static_cast<double>(last - first) / 48000 : 0;
  }
  static double Rms(const std::vector<float>& audio) {
    double sum = 0;
    for (float v : audio) sum += v * v;
    return std::sqrt(sum / static_cast<double>(audio.size()));
  }
  double SpokenSeconds(const std::string& text) {
    Speak(text);
    return AudibleSeconds(Render(15));
  }

  platform::Mixer mixer{48000, 512};
  platform::TimePoint clock = platform::TimePoint{} + 100s;
  RecordingSink sink;
  std::unique_ptr<speech::EspeakEngine> engine;
  std::unique_ptr<speech::VoiceCentral> voice;
};

TEST_F(EspeakEngine, CzechSlovakAndEnglishVoicesComeFirst) {
  const auto modes = engine->EnumerateModes();
  ASSERT_GE(modes.size(), 3u);
  EXPECT_EQ(modes[0].name, "Czech");
  EXPECT_EQ(modes[1].name, "Slovak");
  EXPECT_EQ(modes[2].name.rfind("English", 0), 0u);
  EXPECT_THROW(engine->Select({"x", "No such voice"}), speech::EngineError);
}

// The worker waits for speech to play out before it reports the end; a voice chosen meanwhile (the
// voice window's list) does not wait for that: here nothing plays until the test renders, so a choice
// that waited would never come back.
TEST_F(EspeakEngine, ChoosingAVoiceDuringSpeechDoesNotWaitForItToPlay) {
  const auto modes = engine->EnumerateModes();
  ASSERT_GE(modes.size(), 2u);
  Speak("dobr\xFD ve\xE8\x65r, toto je dlouh\xE1 v\xECta.");
  ASSERT_EQ(mixer.speech().blocksPlayed(), 0u);
  std::unique_ptr<speech::VoiceCentral> slovak;
  ASSERT_NO_THROW(slovak = engine->Select(modes[1]));
  EXPECT_EQ(mixer.speech().blocksPlayed(), 0u) << "chosen while the speech still waits to be played";
  Render(15);  // the old speech plays out
  voice.reset();
  voice = std::move(slovak);
  voice->Register(sink);
  EXPECT_GT(SpokenSeconds("dobr\xFD de\xF2"), 0.3) << "the new voice speaks";
}

TEST_F(EspeakEngine, SpeaksIntoTheSpeechChannelAndReportsStartAndEnd) {
  const std::uint64_t before = mixer.speech().blocksWritten();
  voice->TextData("dobr\xFD \xEF" "e\xF2;");  // dobrý ďeň;
  platform::ThePump().processPending();
  EXPECT_EQ(sink.reports, std::vector<std::string>{"start"}) << "AudioStart is there at the first pass";
  WaitForSynthesis(before);
  const std::vector<float> audio = Render(5);
  EXPECT_GT(AudibleSeconds(audio), 0.4);
  EXPECT_LT(AudibleSeconds(audio), 3.0);
  PumpUntilReports(2);
  EXPECT_EQ(sink.reports, (std::vector<std::string>{"start", "stop"}));
}

TEST_F(EspeakEngine, AudioResetSilencesTheNextBufferAndReportsTheEnd) {
  Speak(testing_support::W("Toto je dlouhá věta, která se nedočte do konce, protože ji někdo přeruší."));
  platform::ThePump().processPending();
  EXPECT_GT(Rms(Render(0.5)), 0.01) << "speaking before the reset";
  voice->AudioReset();
  EXPECT_EQ(Rms(Render(0.01)), 0.0) << "the first 10 ms after the reset";
  EXPECT_EQ(AudibleSeconds(Render(3)), 0.0);
  PumpUntilReports(2);
  EXPECT_EQ(sink.reports, (std::vector<std::string>{"start", "stop"}));
  // The engine speaks again afterwards.
  EXPECT_GT(SpokenSeconds("znovu"), 0.2);
}

TEST_F(EspeakEngine, ResetsInQuickSuccessionStillReportTheEnd) {
  // Two keys, each stopping the speech, before the first stop's report has been delivered.
  voice->TextData(testing_support::W("Dlouhá věta, kterou dvě klávesy za sebou přeruší."));
  PumpUntilReports(1);
  voice->AudioReset();
  voice->AudioReset();
  PumpUntilReports(2);
  EXPECT_EQ(sink.reports, (std::vector<std::string>{"start", "stop"})) << "the end of speech is never lost";
}

TEST_F(EspeakEngine, SpeedTagsChangeHowLongSpeechLasts) {
  const std::string text = testing_support::W("jedna dva tři čtyři pět šest sedm osm");
  voice->Inject("\\Spd=450\\");
  const double fast = SpokenSeconds(text);
  voice->Inject("\\Spd=80\\");
  const double slow = SpokenSeconds(text);
  EXPECT_GT(slow, 2.5 * fast) << "fast " << fast << " s, slow " << slow << " s";
}

TEST_F(EspeakEngine, AttributesClampToTheEngineRange) {
  struct Row {
    speech::VoiceAttribute attribute;
    std::uint32_t set;
    std::uint32_t read;
  } rows[] = {{speech::VoiceAttribute::Speed, 0, 80},        {speech::VoiceAttribute::Speed, 4294967295u, 450},
              {speech::VoiceAttribute::Pitch, 65535, 100},   {speech::VoiceAttribute::Volume, 4294967295u, 65535},
              {speech::VoiceAttribute::Volume, 0, 0},         {speech::VoiceAttribute::Speed, 200, 200}};
  for (const Row& row : rows) {
    std::uint32_t value = 1;
    EXPECT_EQ(voice->SetAttribute(row.attribute, row.set), speech::AttributeResult::Ok);
    EXPECT_EQ(voice->GetAttribute(row.attribute, value), speech::AttributeResult::Ok);
    EXPECT_EQ(value, row.read);
  }
}

TEST_F(EspeakEngine, ControlCharactersInTextAreSpokenAsSpaces) {
  EXPECT_EQ(speech::EspeakText("a\x01 0A\tb\xE8"), "a  0A b\xC4\x8D");
  // Typed by a user, Ctrl-A with an amplitude of 0 must not silence what follows.
  const double normal = SpokenSeconds("ahoj");
  ASSERT_GT(normal, 0.2);
  Speak("\x01" "0A");
  Render(3);
  EXPECT_NEAR(SpokenSeconds("ahoj"), normal, 0.1);
}

}  // namespace
