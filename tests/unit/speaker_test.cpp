// Who says what: every entry point of the speech layer, with either engine chosen, the voice on or
// off, speech ready or not and either engine missing or failing, over recording fakes. What each row
// checks is which engine got the text, or that nobody did.
#include "speech/speaker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/services.h"
#include "resources/host_texts.h"
#include "resources/language_texts.h"
#include "speech/echo_key.h"
#include "speech/speech_layer.h"
#include "speech/voice_store.h"
#include "tests/fakes/fake_engines.h"
#include "tests/fakes/recording_alerts.h"
#include "tests/fakes/scripted_pump.h"

namespace {

using fakes::CallLog;

enum class Chosen { VoiceMode, SystemVoice };
enum class Heard { VoiceMode, SystemVoice, Nobody, Error };

const char* Name(Heard heard) {
  switch (heard) {
    case Heard::VoiceMode: return "the voice in the program";
    case Heard::SystemVoice: return "the speech service";
    case Heard::Nobody: return "nobody";
    case Heard::Error: return "an error";
  }
  return "?";
}

struct Row {
  const char* entry;  // "program", "echo", "window", "box"
  Chosen chosen;
  bool voiceAllowed;
  bool speechReady;
  bool voiceModeExists;
  bool systemVoiceExists;
  bool systemVoiceFails;
  Heard heard;
};

class Speaker : public ::testing::Test {
 protected:
  void SetUp() override { platform::InstallServices({&pump, nullptr, &alerts, nullptr}); }
  void TearDown() override {
    speech::ResetSpeechState();
    speech::InstallEcho({});
    platform::InstallServices({});
  }

  // The engines and flags as the row has them; the log starts empty.
  void Arrange(const Row& row) {
    speech::ResetSpeechState();
    log.clear();
    speech::InstallEngineFactories(
        {[this] { return std::make_unique<fakes::FakeModeEngine>(std::vector<speech::VoiceMode>{{"1", "Jakub"}}, log); },
         [this] { return std::make_unique<fakes::FakeSystemVoice>(log); }});
    if (row.voiceModeExists) {
      speech::StartSapi4();
      // Ready: the voice opened, as the Start command leaves it.
      if (row.speechReady && row.chosen == Chosen::VoiceMode) {
        speech::State().ChosenMode = speech::VoiceMode{"1", "Jakub"};
        speech::SelectVoiceMode();
      }
    }
    if (row.systemVoiceExists) {
      speech::ConnectSapi5();
      if (row.systemVoiceFails) static_cast<fakes::FakeSystemVoice&>(*speech::State().systemVoice).failure = "gone";
    }
    speech::State().VoiceAllowed = row.voiceAllowed;
    speech::State().UseSapi5 = row.chosen == Chosen::SystemVoice;
    speech::State().SpeechReady = row.speechReady;
    speech::InstallEcho({[](std::uint8_t) { return std::optional<std::string>("a"); }, nullptr});
    log.clear();
  }

  Heard Say(const std::string& entry) {
    try {
      if (entry == "program") speech::SpeakAsync("a");
      if (entry == "echo") speech::EchoKey("a");
      if (entry == "window") speech::SpeakOver("a");
      if (entry == "box") speech::Announce("a");
    } catch (const speech::EngineError&) {
      return Heard::Error;
    }
    std::optional<Heard> heard;
    for (const std::string& call : log) {
      if (call == "TextData(a)") heard = Heard::VoiceMode;
      if (call.rfind("Speak(a,", 0) == 0) heard = Heard::SystemVoice;
    }
    return heard.value_or(Heard::Nobody);
  }

  fakes::ScriptedPump pump;
  fakes::RecordingAlerts alerts;
  CallLog log;
};

constexpr bool On = true, Off = false;
constexpr bool Ready = true, NotReady = false;
constexpr bool Exists = true, Missing = false;
constexpr bool Fails = true, Works = false;
constexpr Chosen InProgram = Chosen::VoiceMode, Service = Chosen::SystemVoice;

TEST_F(Speaker, EveryEntryPointAsksOneTableOfRules) {
  const Row rows[] = {
      // The game's texts: the chosen engine; the voice off silences both; the program's voice stands in
      // for a service that cannot be reached.
      {"program", InProgram, On, Ready, Exists, Exists, Works, Heard::VoiceMode},
      {"program", InProgram, Off, Ready, Exists, Exists, Works, Heard::Nobody},
      {"program", Service, On, Ready, Exists, Exists, Works, Heard::SystemVoice},
      {"program", Service, Off, Ready, Exists, Exists, Works, Heard::Nobody},
      {"program", Service, On, Ready, Exists, Missing, Works, Heard::VoiceMode},
      {"program", Service, On, Ready, Exists, Exists, Fails, Heard::VoiceMode},
      {"program", Service, On, Ready, Missing, Missing, Works, Heard::Error},
      {"program", Service, On, Ready, Missing, Exists, Fails, Heard::Error},
      // The key echo: only once speech is ready, and never with the voice off.
      {"echo", InProgram, On, Ready, Exists, Exists, Works, Heard::VoiceMode},
      {"echo", InProgram, On, NotReady, Exists, Exists, Works, Heard::Nobody},
      {"echo", InProgram, Off, Ready, Exists, Exists, Works, Heard::Nobody},
      {"echo", Service, On, Ready, Exists, Exists, Works, Heard::SystemVoice},
      {"echo", Service, Off, Ready, Exists, Exists, Works, Heard::Nobody},
      // Windows: the chosen engine, the other one when it is missing, nobody with the voice off.
      {"window", InProgram, On, NotReady, Exists, Exists, Works, Heard::VoiceMode},
      {"window", InProgram, On, NotReady, Missing, Exists, Works, Heard::SystemVoice},
      {"window", Service, On, Ready, Exists, Exists, Works, Heard::SystemVoice},
      {"window", Service, On, Ready, Exists, Missing, Works, Heard::VoiceMode},
      {"window", Service, Off, Ready, Exists, Exists, Works, Heard::Nobody},
      {"window", InProgram, Off, Ready, Exists, Exists, Works, Heard::Nobody},
      {"window", InProgram, On, Ready, Missing, Missing, Works, Heard::Nobody},
      // Boxes: as windows, and a service that fails to take the text hands it to the other engine.
      {"box", InProgram, On, NotReady, Exists, Exists, Works, Heard::VoiceMode},
      {"box", InProgram, On, NotReady, Missing, Exists, Works, Heard::SystemVoice},
      {"box", Service, On, Ready, Exists, Exists, Works, Heard::SystemVoice},
      {"box", Service, On, Ready, Exists, Exists, Fails, Heard::VoiceMode},
      {"box", Service, On, Ready, Missing, Exists, Fails, Heard::Nobody},
      {"box", InProgram, Off, Ready, Exists, Exists, Works, Heard::Nobody},
      {"box", Service, Off, Ready, Exists, Exists, Works, Heard::Nobody},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.entry) + (row.chosen == Service ? ", the service chosen" : ", the program's voice chosen") +
                 (row.voiceAllowed ? ", voice on" : ", voice off") + (row.speechReady ? ", ready" : ", not ready") +
                 (row.voiceModeExists ? "" : ", no espeak-ng") + (row.systemVoiceExists ? "" : ", no service") +
                 (row.systemVoiceFails ? ", the service failing" : ""));
    Arrange(row);
    EXPECT_STREQ(Name(Say(row.entry)), Name(row.heard));
  }
}

// The speech service gone: the program's own voice says so once and speaks the game's texts; once
// the service answers again, it speaks them again.
TEST_F(Speaker, TheProgramsVoiceStandsInForAnUnreachableServiceAndSaysSoOnce) {
  Arrange({"program", Service, On, Ready, Exists, Exists, Fails, Heard::VoiceMode});
  resources::LanguageBase = resources::kEnglish;
  testing::internal::CaptureStderr();
  speech::SpeakAsync("one");
  speech::SpeakAsync("two");
  const std::string errors = testing::internal::GetCapturedStderr();
  const std::string note = resources::HostText(resources::HostTextId::VoiceModeSpeaksInstead);
  const auto said = [this] {
    CallLog texts;
    for (const std::string& call : log) {
      if (call.rfind("TextData(", 0) == 0 || call.rfind("Speak(", 0) == 0) texts.push_back(call);
    }
    return texts;
  };
  EXPECT_EQ(said(), (CallLog{"TextData(" + note + ")", "TextData(one)", "TextData(two)"}));
  EXPECT_NE(errors.find("lunira: " + note), std::string::npos) << errors;
  static_cast<fakes::FakeSystemVoice&>(*speech::State().systemVoice).failure.clear();
  log.clear();
  speech::SpeakAsync("three");
  EXPECT_EQ(said(), CallLog{"Speak(three,1)"});
  resources::ResetLanguageState();
}

// The voice store as the settings file would answer.
class SavedVoiceStore final : public speech::VoiceStore {
 public:
  void readVoiceAllowed() override {}
  void write(const speech::SavedVoice& voice) override { saved = voice; }
  std::string readPerson() override { return saved.person; }
  speech::SavedVoice readParameters() override {
    speech::SavedVoice values = saved;
    values.person.clear();
    return values;
  }
  speech::SavedVoice saved;
};

// Before the first Start, windows and boxes speak in the voice the user saved, with its values kept
// within the engine's range, and leave the Start command its own first step of opening it.
TEST_F(Speaker, BeforeTheFirstStartWindowsSpeakInTheSavedVoiceWithItsValues) {
  SavedVoiceStore store;
  speech::InstallVoiceStore(&store);
  speech::InstallEngineFactories({[this] {
                                    return std::make_unique<fakes::FakeModeEngine>(
                                        std::vector<speech::VoiceMode>{{"1", "Jakub"}, {"2", "Anna"}}, log);
                                  },
                                  nullptr});
  speech::StartSapi4();
  speech::State().VoiceAllowed = true;
  store.saved = {"anna", 40, 900, 128};  // the case of the file differs; the speed is beyond the range
  log.clear();
  speech::SpeakOver("Zvuky");
  const auto has = [this](const std::string& call) { return std::find(log.begin(), log.end(), call) != log.end(); };
  EXPECT_TRUE(has("Select(Anna)"));
  EXPECT_TRUE(has("Inject(\\Pit=40\\)"));
  EXPECT_TRUE(has("Inject(\\Spd=450\\)")) << "the engine's largest speed";
  EXPECT_TRUE(has("Inject(\\Vol=32768\\)"));
  EXPECT_EQ(log.back(), "TextData(Zvuky)");
  EXPECT_FALSE(speech::State().SpeechReady) << "Start still opens the voice itself";

  // Nothing saved: the default voice.
  speech::ResetSpeechState();
  speech::InstallEngineFactories({[this] {
                                    return std::make_unique<fakes::FakeModeEngine>(
                                        std::vector<speech::VoiceMode>{{"1", "Eva"}, {"2", "Jakub"}}, log);
                                  },
                                  nullptr});
  speech::StartSapi4();
  speech::State().VoiceAllowed = true;
  store.saved = {};
  log.clear();
  speech::Announce("Box");
  EXPECT_TRUE(has("Select(Jakub)"));
  EXPECT_EQ(log.back(), "TextData(Box)");
  speech::InstallVoiceStore(nullptr);
}

}  // namespace
