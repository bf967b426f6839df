// The system voice against a real speech-dispatcher (started by scripts/with-audio --speech).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include "platform/qt/qt_services.h"
#include "platform/qt/qt_ui_timer.h"
#include "platform/services.h"
#include "resources/language_texts.h"
#include "speech/engines/speech_dispatcher_voice.h"
#include "speech/speech_layer.h"
#include "tests/fakes/recording_alerts.h"

namespace {

using namespace std::chrono_literals;

// Both kinds of report go into one list, so a test comparing the whole list checks their order and
// also that none came twice.
struct RecordingEvents final : speech::SystemVoiceEvents {
  void StartStream() override { reports.push_back("start"); }
  void EndStream() override { reports.push_back("end"); }
  std::vector<std::string> reports;
};

class SpeechDispatcher : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::InstallServices({&pump, nullptr, &alerts, nullptr});
    voice = speech::SpeechDispatcherVoice::Connect(pump);
    voice->SetEventInterests(events);
  }
  // The voice goes first, while the services installed in SetUp are still in place.
  void TearDown() override {
    voice.reset();
    speech::ResetSpeechState();
    platform::InstallServices({});
  }
  // Lets events run until `done` or a bound that only a broken service reaches.
  void RunUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = 15s) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done() && elapsed.elapsed() < bound.count()) {
      // Reports arrive only while events run, so `done` is tested between passes. Running out of
      // time is not signalled here; the expectations after the call have to notice it.
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
  }
  std::size_t Count(const std::string& report) const {
    return static_cast<std::size_t>(std::count(events.reports.begin(), events.reports.end(), report));
  }

  platform::QtEventPump pump;
  fakes::RecordingAlerts alerts;
  RecordingEvents events;
  // Declared last, so it is destroyed before the pump and the events it was given.
  std::unique_ptr<speech::SpeechDispatcherVoice> voice;
};

TEST_F(SpeechDispatcher, AMessageBeginsAndEnds) {
  voice->Speak("dobr\xFD den", speech::kSpeakAsync);
  RunUntil([&] { return Count("end") == 1; });
  EXPECT_EQ(events.reports, (std::vector<std::string>{"start", "end"}));
}

TEST_F(SpeechDispatcher, APurgeEndsTheStreamAndNoLateBeginRaisesItAgain) {
  // A hex escape swallows every hex digit after it, so the literal is split where the next letter
  // is one: "\x9A" "est" keeps the e out of the escape.
  voice->Speak("jedna dva t\xF8i \xE8ty\xF8i p\xECt \x9A" "est sedm osm dev\xECt deset jeden\xE1" "ct dvan\xE1" "ct",
               speech::kSpeakAsync);
  // The purge has to meet a stream that has begun, or there would be no end to report.
  RunUntil([&] { return Count("start") == 1; });
  voice->Speak("", speech::kSpeakPurgeBeforeSpeak);
  RunUntil([&] { return Count("end") == 1; });
  // A condition that never holds makes this a fixed wait, giving a late begin half a second to
  // show up as a third report.
  RunUntil([] { return false; }, 500ms);
  EXPECT_EQ(events.reports, (std::vector<std::string>{"start", "end"}));
}

TEST_F(SpeechDispatcher, MarkupInAnEchoIsReadNotObeyed) {
  // All five XML special characters are replaced; only the enclosing speak element stays markup.
  EXPECT_EQ(speech::SsmlOf("a<b>&\"'"), "<speak>a&lt;b&gt;&amp;&quot;&apos;</speak>");
  voice->Speak("<break time=\"5s\"/>men\xB9\xED", speech::kSpeakAsync | speech::kSpeakIsXml);
  RunUntil([&] { return Count("end") == 1; });
  EXPECT_EQ(events.reports, (std::vector<std::string>{"start", "end"}));
}

TEST_F(SpeechDispatcher, AnEmptyTextIsNeverSentAndTheServiceStaysUsable) {
  voice->Speak("", speech::kSpeakAsync);
  // Nothing can be waited for when no report is expected, so a fixed time passes before the list
  // is checked.
  RunUntil([] { return false; }, 300ms);
  EXPECT_TRUE(events.reports.empty());
  voice->Speak("a", speech::kSpeakAsync);
  RunUntil([&] { return Count("end") == 1; });
  EXPECT_EQ(events.reports, (std::vector<std::string>{"start", "end"}));
}

// The speech layer over the real service: a module that dies mid-message must not hang the wait.
TEST_F(SpeechDispatcher, AWaitEndsWhenTheSpeechModuleDiesMidMessage) {
  // Drops the fixture's own connection; the speech layer makes its own through the factory below.
  voice.reset();
  platform::QtUiTimer watchdog;
  speech::InstallWatchdog(&watchdog);
  speech::InstallEngineFactories({nullptr, [this] { return speech::SpeechDispatcherVoice::Connect(pump); }});
  speech::ConnectSapi5();
  speech::State().UseSapi5 = true;
  speech::State().SpeechReady = true;
  // Scheduled beforehand because SpeakAndWait returns only when the wait is over. The kill can
  // thus run only from the events handled during that wait. pkill -f matches whole command lines,
  // so it hits every such process it may signal, not just this test's.
  QTimer::singleShot(700ms, [] { QProcess::execute("pkill", {"-KILL", "-f", "sd_espeak-ng"}); });
  QElapsedTimer elapsed;
  elapsed.start();
  speech::SpeakAndWait("Tato v\xECta je dlouh\xE1 a jej\xED modul zem\xF8" "e d\xF8\xEDv, ne\x9E ji do\xF8" "ekne.");
  EXPECT_FALSE(speech::State().Sapi5Speaking);
  // Speech-dispatcher reports the end itself, or the watchdog ends the wait: well inside a minute.
  EXPECT_LT(elapsed.elapsed(), 60000);
}

// No service at the address: nothing waits for it until the voice is used, and then the use is an
// error in the interface language, not silence.
TEST(SpeechDispatcherAbsent, SpeakingSaysTheServiceCannotBeReached) {
  // A null value means the variable was not set, which differs from set but empty; the end of the
  // test restores either case.
  const QByteArray previous = qgetenv("SPEECHD_ADDRESS");
  qputenv("SPEECHD_ADDRESS", "inet_socket:127.0.0.1:9");
  platform::QtEventPump pump;
  RecordingEvents events;
  auto voice = speech::SpeechDispatcherVoice::Connect(pump, 3s);
  voice->SetEventInterests(events);
  struct Row {
    int language;
    const char* message;
  } rows[] = {
      {resources::kEnglish, "The desktop's speech service (speech-dispatcher) cannot be reached"},
      {resources::kCzech, "Hlasov\xE1 slu\x9E" "ba syst\xE9mu (speech-dispatcher) nen\xED dostupn\xE1"},
  };
  for (const Row& row : rows) {
    resources::LanguageBase = row.language;
    EXPECT_NO_THROW(voice->Speak("", speech::kSpeakPurgeBeforeSpeak)) << "nothing can be sounding";
    try {
      voice->Speak("ahoj", speech::kSpeakAsync);
      // Reached only if Speak returned without throwing.
      ADD_FAILURE() << "no error";
    } catch (const speech::EngineError& failure) {
      // rfind from position 0 finds only a match at the very start, so further details may follow
      // the message.
      EXPECT_EQ(std::string(failure.what()).rfind(row.message, 0), 0u) << failure.what();
    }
  }
  EXPECT_TRUE(events.reports.empty());
  // The language is global and would otherwise carry over into later tests.
  resources::ResetLanguageState();
  voice.reset();
  if (previous.isNull()) {
    qunsetenv("SPEECHD_ADDRESS");
  } else {
    qputenv("SPEECHD_ADDRESS", previous);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Qt's timers and event processing need an application object, so it exists before any test
  // runs.
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
