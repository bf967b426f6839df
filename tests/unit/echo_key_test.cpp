/*
 * Checks what is heard when a typed character is echoed: the text of its record in the echo table,
 * and for a capital a tone before it. The fixture fills the table, installs a sound bank with a
 * recording output and a hand-driven timer, and marks speech as ready. A test then calls EchoKey
 * and compares the spoken texts with the recorded sound calls. The wait for the tone ends only
 * when the timer is fired from the message pump, so that has to be queued before the call.
 */
#include "speech/echo_key.h"

#include "keyboard/key_echo.h"
#include "keyboard/tables.h"
#include "runtime/tones.h"
#include "runtime_fixture.h"
#include "tests/fakes/fake_sound.h"

namespace {

using Calls = std::vector<std::string>;

class EchoKey : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    keyboard::WireKeyEcho();
    speech::State().SpeechReady = true;
    auto& echo = keyboard::Tables().EchoTable;
    // Code 65 is there twice to show that the first record wins. Code 66 has an empty text, which
    // silences the letter but not its signal.
    const std::pair<int, const char*> records[] = {
        {65, "velk\xE9 a"}, {97, "a"}, {200, "velk\xE9 \xE8"}, {232, "\xE8"}, {167, "paragraf"},
        {65, "second A record"}, {66, ""}, {213, "velk\xE9 \xF5"}, {44, "\xE8\xE1rka"},
    };
    int slot = 0;
    for (const auto& [code, text] : records) echo[slot++] = {static_cast<std::uint8_t>(code), text};
    std::vector<platform::WaveItem> items(1);
    items[0].name = "snd11";
    items[0].looped = true;
    items[0].sampleRate = 28160;
    items[0].samples.assign(64, 0.1f);
    // Serializing and parsing again gives a bank that has gone through the real file format.
    bank = platform::WaveBank::Parse(platform::WaveBank::Serialize(items), "sounds.dat");
    // The runtime gets the addresses of these members, so TearDown resets the sound while they
    // still exist.
    runtime::InstallSound({&bank, &output, &timer});
    timer.setHandler([] { runtime::TimerTimer(); });
  }
  void TearDown() override {
    keyboard::ResetKeyboardTables();
    speech::InstallEcho({});
    runtime::ResetSound();
    RuntimeTest::TearDown();
  }
  // Plays the capital signal's wait through: the tone timer fires at the next pass.
  void TimerFiresWhenToneWaits() {
    pump.then([this] {
      // Rows without a signal start no timer. Going on would read back() of a list that may be
      // empty.
      if (!timer.active()) return;
      // The clock moves by the interval last asked for before the timer fires, so the time agrees
      // with the tick.
      clock.advance(timer.starts.back());
      timer.fire();
    });
  }

  platform::WaveBank bank;
  // The clock belongs to the base class, which is constructed before this member.
  fakes::RecordingSoundOutput output{clock.now()};
  fakes::ManualTimer timer;
};

TEST_F(EchoKey, CharactersAreSpokenByTheirEchoTextCapitalsAfterTheSignal) {
  struct Row {
    const char* name;
    std::string text;
    bool signal;
    Calls spoken;
  } rows[] = {
      {"capital A", "A", true, {"velk\xE9 a"}},
      {"small a", "a", false, {"a"}},
      {"capital \xC8", "\xC8", true, {"velk\xE9 \xE8"}},
      {"small \xE8", "\xE8", false, {"\xE8"}},
      {"section sign", "\xA7", false, {"paragraf"}},
      {"capital outside the table (\xD5)", "\xD5", false, {"velk\xE9 \xF5"}},
      {"two characters: the first one's record, no signal", "A\xE1", false, {"velk\xE9 a"}},
      {"code 0", std::string(1, '\0'), false, {}},
      {"empty text", "", false, {}},
      {"a silenced capital still gets the signal", "B", true, {}},
      {"no record at all", "Z", true, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    log.clear();
    output.calls.clear();
    // Must come before EchoKey, which returns only after the pump has let the signal's wait end.
    TimerFiresWhenToneWaits();
    speech::EchoKey(row.text);
    while (!pump.idle()) pump.processPending();
    EXPECT_EQ(spoken(), row.spoken);
    EXPECT_EQ(!output.calls.empty(), row.signal);
    if (row.signal) {
      // The 20 characters compared are exactly this prefix; what the output records after it is
      // left open.
      EXPECT_EQ(output.calls.front().substr(0, 20), "start snd11 128000 l");
      EXPECT_EQ(timer.starts.back(), std::chrono::milliseconds(20));
    }
  }
}

// "A" would give both a tone and speech with a ready engine, so two empty logs show that neither
// was started.
TEST_F(EchoKey, NothingAtAllWithoutAReadyEngine) {
  speech::State().SpeechReady = false;
  speech::EchoKey("A");
  EXPECT_TRUE(output.calls.empty());
  EXPECT_TRUE(log.empty());
}

TEST_F(EchoKey, TheSystemVoiceGetsTheEchoAsXmlWithoutWaiting) {
  fakes::CallLog voice_log;
  speech::InstallEngineFactories({nullptr, [&] { return std::make_unique<fakes::FakeSystemVoice>(voice_log); }});
  speech::ConnectSapi5();
  speech::State().UseSapi5 = true;
  speech::EchoKey(",");
  // The comma is code 44, whose record supplies the text. The flags are 1 for asynchronous plus 8
  // for XML, together 9.
  EXPECT_EQ(voice_log, (Calls{"SetEventInterests", "Speak(\xE8\xE1rka,9)"}));
  EXPECT_EQ(pump.passes(), 0);
}

}  // namespace
