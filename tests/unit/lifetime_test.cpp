// The one way the program ends, over fakes: what goes first, what is left afterwards, and that the
// paths meeting in it save the memory image once.
#include "shell/lifetime.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services.h"
#include "runtime/machine.h"
#include "runtime/tones.h"
#include "speech/speech_layer.h"
#include "tests/fakes/fake_engines.h"
#include "tests/fakes/fake_sound.h"
#include "tests/fakes/recording_alerts.h"
#include "tests/fakes/scripted_pump.h"
#include "test_support.h"

namespace {

using testing_support::ReadFile;

// A voice-mode engine whose end is written to the log, as the real one's worker lets go of the
// speech channel when it is destroyed.
class LoggedEngine final : public speech::ModeEngine {
 public:
  explicit LoggedEngine(fakes::CallLog& log) : m_log(log), m_inner({{"1", "Jakub"}}, log) {}
  ~LoggedEngine() override { m_log.push_back("engine stopped"); }
  std::vector<speech::VoiceMode> EnumerateModes() override { return m_inner.EnumerateModes(); }
  std::unique_ptr<speech::VoiceCentral> Select(const speech::VoiceMode& mode) override { return m_inner.Select(mode); }

 private:
  fakes::CallLog& m_log;
  fakes::FakeModeEngine m_inner;
};

class LoggedSystemVoice final : public speech::SystemVoice {
 public:
  explicit LoggedSystemVoice(fakes::CallLog& log) : m_log(log) {}
  ~LoggedSystemVoice() override { m_log.push_back("system voice closed"); }
  void SetEventInterests(speech::SystemVoiceEvents&) override {}
  void Speak(std::string_view text, unsigned) override { m_log.push_back("Speak(" + std::string(text) + ")"); }

 private:
  fakes::CallLog& m_log;
};

class LifetimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::InstallServices({&pump, nullptr, &alerts, &exit});
    speech::InstallEngineFactories({[this] { return std::make_unique<LoggedEngine>(log); },
                                    [this] { return std::make_unique<LoggedSystemVoice>(log); }});
    speech::StartSapi4();
    speech::ConnectSapi5();
    speech::State().ChosenMode = speech::VoiceMode{"1", "Jakub"};
    speech::SelectVoiceMode();
    speech::State().VoiceAllowed = true;
    runtime::Machine().Ram.fill(0);
    // As after a start-up that read the memory image (there was none).
    runtime::Machine().RamFileTaken = true;
  }
  void TearDown() override {
    lifetime.reset();
    speech::ResetSpeechState();
    runtime::ResetSound();
    runtime::ResetMachineState();
    platform::InstallServices({});
  }

  // The device reports its closing, with whether the memory image was on disk by then.
  void Make() {
    lifetime = std::make_unique<shell::Lifetime>(
        [this] {
          return std::make_unique<fakes::FakeAudioDevice>([this] {
            log.push_back(std::string("device closed, ram.dat ") +
                          (std::filesystem::exists("ram.dat") ? "saved" : "missing"));
          });
        },
        nullptr, [this] { log.push_back("quit"); });
  }

  testing_support::TempWorkDir dir;
  fakes::ScriptedPump pump;
  fakes::RecordingAlerts alerts;
  fakes::ThrowingExit exit;
  fakes::CallLog log;
  fakes::ManualTimer timer;
  std::unique_ptr<shell::Lifetime> lifetime;
};

std::vector<std::string> From(const fakes::CallLog& log, const std::string& first) {
  auto it = std::find(log.begin(), log.end(), first);
  return {it, log.end()};
}

// Each way of ending stops the engines before the device and saves first.
struct EndingWay {
  const char* name;
  shell::Ending ending;
  const char* last;
};

void PrintTo(const EndingWay& way, std::ostream* out) { *out << way.name; }

class EndingEachWay : public LifetimeTest, public ::testing::WithParamInterface<EndingWay> {};

TEST_P(EndingEachWay, StopsTheEnginesBeforeTheDeviceAndSavesFirst) {
  Make();
  ASSERT_NE(lifetime->openDevice(), nullptr);
  log.clear();
  try {
    lifetime->shutDown(GetParam().ending, "test");
  } catch (const fakes::ExitCalled& called) {
    log.push_back("exit " + std::to_string(called.code));
  }
  EXPECT_EQ(log, (fakes::CallLog{"engine stopped", "system voice closed", "device closed, ram.dat saved", GetParam().last}));
  EXPECT_EQ(ReadFile("ram.dat").size(), 65536u);
  EXPECT_FALSE(speech::Sapi4Available());
}

INSTANTIATE_TEST_SUITE_P(LifetimeTest, EndingEachWay,
                         ::testing::Values(EndingWay{"CloseBox", shell::Ending::LeaveEventLoop, "quit"},
                                           EndingWay{"AtOnce", shell::Ending::ExitAtOnce, "exit 0"}),
                         [](const ::testing::TestParamInfo<EndingWay>& info) { return std::string(info.param.name); });

TEST_F(LifetimeTest, PathsThatMeetSaveOnceAndLeaveNothingSpeakingOrSounding) {
  Make();
  platform::WaveBank bank;
  runtime::InstallSound({&bank, &lifetime->soundOutput(), &timer});
  std::vector<std::string> causes;
  lifetime->reportEndingTo([&causes](std::string_view cause) { causes.emplace_back(cause); });
  runtime::Machine().Ram[5] = 1;
  lifetime->shutDown(shell::Ending::LeaveEventLoop, "the main window closed");
  runtime::Machine().Ram[5] = 2;
  // The close event that follows Exit, and the end of the event loop, come here again.
  lifetime->shutDown(shell::Ending::LeaveEventLoop, "the event loop ended");
  lifetime->shutDown(shell::Ending::ExitAtOnce, "the Exit command during a run");
  EXPECT_EQ(causes, std::vector<std::string>{"the main window closed"}) << "the way out that acted, told once";
  EXPECT_EQ(ReadFile("ram.dat")[5], 1) << "written once, by the first path";
  EXPECT_EQ(std::count(log.begin(), log.end(), "quit"), 1);

  // Code still unwinding after the close box speaks and plays into nothing, and does not wait.
  log.clear();
  speech::SpeakAndWait("ahoj");
  EXPECT_TRUE(log.empty()) << log.front();
  EXPECT_FALSE(runtime::Sound().output->plays());
  EXPECT_EQ(lifetime->openDevice(), nullptr) << "no device is opened again";
}

TEST_F(LifetimeTest, AMemoryImageThatCannotBeSavedIsShownAndTheEndGoesOn) {
  Make();
  lifetime->openDevice();
  std::filesystem::create_directory("ram.dat");
  log.clear();
  lifetime->shutDown(shell::Ending::LeaveEventLoop, "test");
  ASSERT_EQ(alerts.errors.size(), 1u);
  EXPECT_NE(alerts.errors[0].find("ram.dat"), std::string::npos) << alerts.errors[0];
  EXPECT_EQ(From(log, "engine stopped").back(), "quit");
  EXPECT_NE(std::find(log.begin(), log.end(), "device closed, ram.dat saved"), log.end());
}

TEST_F(LifetimeTest, NoDeviceKeepsItsReasonAndTheSilentDeviceStandsIn) {
  struct Row {
    const char* name;
    bool silent_device;
  } rows[] = {{"a silent device stands in", true}, {"nothing stands in", false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    int attempts = 0;
    fakes::FakeAudioDevice* silent = nullptr;
    lifetime = std::make_unique<shell::Lifetime>(
        [&attempts]() -> std::unique_ptr<platform::AudioDevice> {
          ++attempts;
          throw platform::SystemError("Cannot open the sound output: no device");
        },
        row.silent_device ? shell::Lifetime::DeviceOpener([&silent] {
          auto device = std::make_unique<fakes::FakeAudioDevice>();
          silent = device.get();
          return device;
        })
                          : nullptr,
        [] {});
    platform::AudioDevice* device = lifetime->openDevice();
    EXPECT_EQ(lifetime->openDevice(), device);
    EXPECT_EQ(attempts, 1) << "a failed device is not tried again";
    EXPECT_EQ(lifetime->deviceFailure(), "Cannot open the sound output: no device");
    // The silent device plays: speech and sounds take their time on it.
    EXPECT_EQ(device, silent);
    EXPECT_EQ(lifetime->soundOutput().plays(), row.silent_device);
    lifetime.reset();
  }
}

}  // namespace
