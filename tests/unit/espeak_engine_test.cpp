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
  void AttribChanged(std::uint32_t) override {}
  void AudioStart(std::uint64_t) override { reports.push_back("start"); }
  void AudioStop(std::uint64_t) override { reports.push_back("stop"); }
  void Visual(std::uint64_t, char, char, std::uint32_t) override {}
  std::vector<std::string> reports;
};

class EspeakEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = std::make_unique<speech::EspeakEngine>(mixer.speech(), platform::ThePump());
    const auto modes = engine->EnumerateModes();
    ASSERT_FALSE(modes.empty());
    voice = engine->Select(modes.front());
    voice->Register(sink);
  }

  // Waits (a bounded while) until the worker has synthesised all it was given: the channel stops
  // growing.
  void WaitForSynthesis() {
    std::uint64_t before = mixer.speech().blocksWritten();
    for (int i = 0; i < 500; ++i) {
      std::this_thread::sleep_for(20ms);
      const std::uint64_t now = mixer.speech().blocksWritten();
      if (now == before && now > 0) return;
      before = now;
    }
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
    voice->TextData(text);
    WaitForSynthesis();
    return AudibleSeconds(Render(15));
  }

  platform::Mixer mixer{48000, 512};
  platform::TimePoint clock = platform::TimePoint{} + 100s;
  std::unique_ptr<speech::EspeakEngine> engine;
  std::unique_ptr<speech::VoiceCentral> voice;
  RecordingSink sink;
};

TEST_F(EspeakEngine, CzechSlovakAndEnglishVoicesComeFirst) {
  const auto modes = engine->EnumerateModes();
  ASSERT_GE(modes.size(), 3u);
  EXPECT_EQ(modes[0].name, "Czech");
  EXPECT_EQ(modes[1].name, "Slovak");
  EXPECT_EQ(modes[2].name.rfind("English", 0), 0u);
  EXPECT_THROW(engine->Select({"x", "No such voice"}), speech::EngineError);
}

TEST_F(EspeakEngine, SpeaksIntoTheSpeechChannelAndReportsStartAndEnd) {
  voice->TextData("dobr\xFD \xEF" "e\xF2;");  // dobrý ďeň;
  platform::ThePump().processPending();
  EXPECT_EQ(sink.reports, std::vector<std::string>{"start"}) << "AudioStart is there at the first pass";
  WaitForSynthesis();
  const std::vector<float> audio = Render(5);
  EXPECT_GT(AudibleSeconds(audio), 0.4);
  EXPECT_LT(AudibleSeconds(audio), 3.0);
  PumpUntilReports(2);
  EXPECT_EQ(sink.reports, (std::vector<std::string>{"start", "stop"}));
}

TEST_F(EspeakEngine, AudioResetSilencesTheNextBufferAndReportsTheEnd) {
  voice->TextData(testing_support::W("Toto je dlouhá věta, která se nedočte do konce, protože ji někdo přeruší."));
  platform::ThePump().processPending();
  WaitForSynthesis();
  EXPECT_GT(Rms(Render(0.5)), 0.01) << "speaking before the reset";
  voice->AudioReset();
  EXPECT_EQ(Rms(Render(0.01)), 0.0) << "the first 10 ms after the reset";
  EXPECT_EQ(AudibleSeconds(Render(3)), 0.0);
  PumpUntilReports(2);
  EXPECT_EQ(sink.reports, (std::vector<std::string>{"start", "stop"}));
  // The engine speaks again afterwards.
  EXPECT_GT(SpokenSeconds("znovu"), 0.2);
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
  voice->TextData("\x01" "0A");
  WaitForSynthesis();
  Render(3);
  EXPECT_NEAR(SpokenSeconds("ahoj"), normal, 0.1);
}

}  // namespace
