/*
 * Plays whole games through program::HockeyGame with a scripted player and checks what was spoken,
 * shown and sounded. The fixture installs a recording sound output, a timer that needs no real
 * time and a dialog with queued answers, and hooks a listener into the event pump. The game runs
 * inside the test's own call. While it pumps events, the listener reads the new spoken texts and
 * sounds and puts the next planned key into the machine's key buffer. A test therefore fills the
 * queues first, runs the game and then inspects the logs. A question without a planned answer
 * throws.
 */
#include "program/hockey_game.h"

#include <deque>

#include "runtime/input.h"
#include "runtime/stack.h"
#include "runtime/tones.h"
#include "runtime_fixture.h"
#include "test_support.h"
#include "tests/fakes/fake_sound.h"

namespace {

using testing_support::W;
using Texts = std::vector<std::string>;

// The input dialog as the player answers it: one queued line per showing, OK each time.
class AnsweringDialog final : public runtime::InputDialogSeam {
 public:
  void clearAndFocusEdit() override { m_text.clear(); }
  bool showModal() override {
    // Throwing turns a surplus question into a failed test. Returning false could make the game
    // ask again without end.
    if (answers.empty()) throw std::logic_error("the game asked for a number nobody was going to type");
    m_text = answers.front();
    answers.pop_front();
    // For the marker the text is set all the same, so the game must go by this false and not by
    // what text() returns.
    return m_text != kClosed;
  }
  // An answer that closes the dialog through its frame, without OK.
  static constexpr const char* kClosed = "<closed>";
  std::string text() const override { return m_text; }
  std::deque<std::string> answers;

 private:
  std::string m_text;
};

// A tone timer whose interval passes at the next pass of events.
class ImmediateTimer final : public platform::UiTimer {
 public:
  explicit ImmediateTimer(platform::EventPump& pump, fakes::ManualClock& clock) : m_pump(pump), m_clock(clock) {}
  void setHandler(std::function<void()> handler) override { m_handler = std::move(handler); }
  // Posts the tick instead of calling the handler here, so it comes from the pump as a real
  // timer's would. The manual clock moves on by the whole interval just before the handler runs.
  // One start gives one tick.
  void start(std::chrono::milliseconds interval) override {
    m_active = true;
    m_pump.post([this, interval] {
      // Looked at when the event is delivered, because stop() may have been called since it was
      // posted.
      if (!m_active || !m_handler) return;
      m_clock.advance(interval);
      m_handler();
    });
  }
  void stop() override { m_active = false; }
  bool active() const override { return m_active; }

 private:
  platform::EventPump& m_pump;
  fakes::ManualClock& m_clock;
  std::function<void()> m_handler;
  bool m_active = false;
};

// Plays by ear: answers the questions as told, and during a shot presses the key its sounds call
// for, unless told to press another one.
class HockeyGame : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    std::vector<platform::WaveItem> items;
    auto add = [&](const std::string& name, bool looped, std::size_t samples) {
      platform::WaveItem item;
      item.name = name;
      item.looped = looped;
      item.sampleRate = 44100;
      // A flat level is enough, as the tests look at the names and rates of sounds and not at
      // their shape.
      item.samples.assign(samples, 0.1f);
      items.push_back(item);
    };
    // Looped sounds of 64 samples, so the playing rate divided by 64 is the pitch: 32000 gives 500
    // Hz and 25600 gives 400 Hz. The rates the tests search for are derived this way.
    for (int set = 0; set <= 9; ++set) add("snd1" + std::to_string(set), true, 64);
    // 441 samples at 44100 Hz last 10 ms.
    for (int click : {0, 1, 6, 17, 19}) add("click" + std::to_string(click), false, 441);
    add("beep", false, 441);
    bank = platform::WaveBank::Parse(platform::WaveBank::Serialize(items), "sounds.dat");
    runtime::InstallSound({&bank, &output, &timer});
    runtime::InstallInputDialog(&dialog);
    pump.everyPass([this] { Listen(); });
  }
  void TearDown() override {
    // The hook and the installed pointers lead to members of this fixture, so they are withdrawn
    // before those members are destroyed.
    pump.everyPass(nullptr);
    runtime::InstallInputDialog(nullptr);
    runtime::ResetSound();
    RuntimeTest::TearDown();
  }

  // What the player does at each pass of events.
  void Listen() {
    // Counts over the whole test, not per game. A game that waits for a key that never comes would
    // otherwise hang the run.
    if (++m_passes > 2'000'000) throw std::logic_error("the game does not end");
    const Texts said = spoken();
    // m_heard remembers how far the log was read, so a text spoken once is answered once, however
    // many passes follow.
    for (; m_heard < said.size(); ++m_heard) {
      const std::string& text = said[m_heard];
      if (text == W("chceš pravidlá? stlač hociktorú klávesu okrem medzerníka.")) Answer(rules);
      if (text == W("chceš kódy?")) Answer(codes);
      if (text == W("chceš hrať ďalej?")) Answer(again);  // its leading "," is a pause, not a word
      // The first text is compared by its beginning, because the number of shots and more words
      // follow it.
      if (text.rfind(W("koňiec hry!"), 0) == 0 || text == W("hra je prerušená.") || text == W("chceš hrať ďalej?")) {
        m_shotSounds = 0;  // no shot is coming any more
      }
      if (text == W("hraj, máš") || text == W("zlava.") || text == W("zpredu.") || text == W("zprava.") ||
          text == W("zhora.")) {
        m_shotSounds = output.calls.size();  // a new shot starts
        m_shotKeyGiven = false;
      }
    }
    // Comes after the loop, since a text just read may have started a shot or ended the game.
    if (!m_shotKeyGiven && m_shotSounds > 0) ReactToShot();
  }
  void Answer(std::deque<std::string>& answers) {
    // Guards against front() on an empty queue and shows which plan was too short.
    if (answers.empty()) throw std::logic_error("an unexpected question");
    m_pendingAnswer = answers.front();
    answers.pop_front();
    runtime::Machine().KeyBuffer = m_pendingAnswer;
  }
  // The shot's sounds so far tell where the puck comes from.
  void ReactToShot() {
    std::string heard;
    int front_tones = 0;
    // Reads the shot's sounds again from its start at each pass, as one pass may bring only some
    // of them. That is why the findings are local variables built anew each time.
    for (std::size_t i = m_shotSounds; i < output.calls.size(); ++i) {
      const std::string& call = output.calls[i];
      if (call.rfind("start click19", 0) == 0) heard = "'";
      if (call.rfind("start click17", 0) == 0) heard = "a";
      if (call.rfind("start snd13 32000 ", 0) == 0) heard = "k";  // 500 Hz: only the shot from above
      if (call.rfind("start snd13 25600 ", 0) == 0) ++front_tones;  // 400 Hz
      // This click alone does not settle the direction. It counts as a shot from the front only
      // after at least twelve 400 Hz tones and if no other sign was found.
      if (call.rfind("start click1 ", 0) == 0 && heard.empty() && front_tones >= 12) heard = ",";
    }
    if (heard.empty()) return;
    // One reaction and one planned key per shot, until Listen hears the next shot begin.
    m_shotKeyGiven = true;
    // An empty plan means that the shot is caught.
    const std::string planned = shotKeys.empty() ? "catch" : shotKeys.front();
    if (!shotKeys.empty()) shotKeys.pop_front();
    if (planned == "catch") {
      // Any plan other than "catch" and "nothing" is itself the key to press. "nothing" leaves the
      // buffer alone but still uses up its turn.
      runtime::Machine().KeyBuffer = heard;
    } else if (planned != "nothing") {
      runtime::Machine().KeyBuffer = planned;
    }
  }
  bool Said(const char* utf8) const {
    const Texts said = spoken();
    // Compares whole spoken texts, so a phrase inside a longer one is not found.
    return std::find(said.begin(), said.end(), W(utf8)) != said.end();
  }
  std::size_t CountSaid(const char* utf8) const {
    const Texts said = spoken();
    return static_cast<std::size_t>(std::count(said.begin(), said.end(), W(utf8)));
  }
  // One quick game: no rules, no codes, `shots` shots, then no more games.
  void PlayOneGame(const std::string& shots, std::deque<std::string> keys = {}) {
    ListenFromNow();
    // A space declines here, as the rules question asks for any key but the space. The codes and
    // the next game are declined the same way.
    rules = {" "};
    codes = {" "};
    dialog.answers = {shots};
    again = {" "};
    shotKeys = std::move(keys);
    program::HockeyGame();
  }
  // Forgets what was heard before (the log may have been cleared).
  void ListenFromNow() {
    // After a cleared log the old position could lie beyond its end, and new texts would be missed
    // until the log had grown past it.
    m_heard = spoken().size();
    m_shotSounds = 0;
    m_shotKeyGiven = false;
  }

  platform::WaveBank bank;
  fakes::RecordingSoundOutput output{clock.now()};
  // Keeps references to the pump and the clock of the base fixture, which are built before this
  // member and outlive it.
  ImmediateTimer timer{pump, clock};
  AnsweringDialog dialog;
  // Planned keys for the three questions and for the shots, taken from the front.
  std::deque<std::string> rules, codes, again, shotKeys;

 private:
  std::size_t m_heard = 0;
  // Where in output.calls the current shot's sounds begin. 0 means that no shot is on.
  std::size_t m_shotSounds = 0;
  bool m_shotKeyGiven = false;
  std::string m_pendingAnswer;
  long m_passes = 0;
};

TEST_F(HockeyGame, GreetsByTheHourOfTheDay) {
  // The pairs sit on both sides of each change: morning from 3:00, day from 9:00, evening from
  // 18:00 through midnight until 2:59.
  struct Row {
    int hour, minute;
    const char* greeting;
  } rows[] = {{8, 59, "dobré ráno;"}, {9, 0, "dobrý ďeň;"},    {17, 59, "dobrý ďeň;"},
              {18, 0, "dobrý večer;"}, {2, 59, "dobrý večer;"}, {3, 0, "dobré ráno;"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.greeting);
    log.clear();
    clock.timeOfDay = {row.hour, row.minute, 0};
    // The space breaks the game off at its first shot, which keeps the six rounds short.
    PlayOneGame("10", {" "});
    ASSERT_FALSE(spoken().empty());
    EXPECT_EQ(spoken().front(), W(row.greeting)) << "the leading ';' of the text is no word";
  }
}

TEST_F(HockeyGame, AWholeGameWithTheReport) {
  // Seven saves, then three goals of different kinds: a capital letter, no key at all, and a key
  // that no shot calls for. 7 of 10 is the 70 in the report.
  std::deque<std::string> keys = {"catch", "catch", "catch", "catch", "catch", "catch", "catch", "A", "nothing", "x"};
  PlayOneGame("10", keys);
  EXPECT_EQ(CountSaid("správňe"), 7u);
  EXPECT_EQ(CountSaid("gól"), 3u);
  EXPECT_TRUE(Said("koňiec hry! z 10 striel si puk"));
  EXPECT_TRUE(Said("chytil7krát,"));
  EXPECT_TRUE(Said("70"));
  EXPECT_TRUE(Said("ďakujem ťi za hru."));
  // The game must leave the machine's return stack as it found it, with nothing left on it.
  EXPECT_TRUE(runtime::Machine().ReturnStack.empty());
}

TEST_F(HockeyGame, FewerThanTenShotsAreAskedAgain) {
  rules = {" "};
  codes = {" "};
  // 9 is one below the least number allowed and 10 is the least, so the question is put twice.
  dialog.answers = {"9", "10"};
  again = {" "};
  shotKeys = {" "};
  program::HockeyGame();
  EXPECT_EQ(CountSaid("najmeňej ďesať."), 1u);
  EXPECT_EQ(CountSaid("kolko chceš striel?"), 2u);
}

TEST_F(HockeyGame, AnswersThatAreNoNumberOfShots) {
  struct Row {
    const char* name;
    std::deque<std::string> answers;
    // How often the game says that ten is the least. Letters count 0 here, because they are asked
    // for again without that sentence.
    std::size_t refused;
  } rows[] = {
      {"closed without OK leaves 0: asked again", {AnsweringDialog::kClosed, "10"}, 1},
      {"letters: typed again, then 10", {"abc", "10"}, 0},
      {"empty means 0", {"", "10"}, 1},
      {"two values on one line take the first", {"3, 4", "10"}, 1},
      {"a leading comma is 0", {",5", "10"}, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    log.clear();
    ListenFromNow();
    rules = {" "};
    codes = {" "};
    dialog.answers = row.answers;
    again = {" "};
    shotKeys = {};
    runtime::Machine().SoundsEnabled = false;  // no shot is heard: every shot goes in, quickly
    program::HockeyGame();
    EXPECT_EQ(CountSaid("najmeňej ďesať."), row.refused);
    EXPECT_TRUE(Said("hraj, máš"));
    // Nothing left over means that the game showed the dialog as often as the row expects.
    EXPECT_TRUE(dialog.answers.empty());
  }
}

TEST_F(HockeyGame, SpaceDuringAShotEndsTheGameWithoutAReport) {
  // The first shot is caught and the second is answered with a space, so the game stops in the
  // middle.
  PlayOneGame("10", {"catch", " "});
  EXPECT_TRUE(Said("hra je prerušená."));
  EXPECT_FALSE(Said("koňiec hry! z 10 striel si puk"));
  EXPECT_TRUE(Said("chceš hrať ďalej?"));
  // "hraj, máš", the number and "striel." share one screen line.
  bool found = false;
  for (const std::string& line : runtime::Machine().screenLines) {
    if (line.rfind(W("hraj, máš 10    striel."), 0) == 0) found = true;
  }
  EXPECT_TRUE(found);

}

TEST_F(HockeyGame, NoSaveAtAllAndATruncatedPercent) {
  PlayOneGame("10", std::deque<std::string>(10, "nothing"));
  EXPECT_TRUE(Said("ňechytil ani raz,"));
  EXPECT_TRUE(Said("0"));
  log.clear();
  // Seven saves of eleven shots are 63.6 percent. The expected 63 shows that the fraction is
  // dropped, since rounding would give 64.
  std::deque<std::string> keys(7, "catch");
  for (int i = 0; i < 4; ++i) keys.push_back("nothing");
  PlayOneGame("11", keys);
  EXPECT_TRUE(Said("63"));
}

TEST_F(HockeyGame, RecordsOfOneRun) {
  // Fills the plan up to ten shots with goals, so the number of saves times ten is the percentage.
  auto keys = [](int saves) {
    std::deque<std::string> k(static_cast<std::size_t>(saves), "catch");
    while (k.size() < 10) k.push_back("nothing");
    return k;
  };
  rules = {" "};
  codes = {" "};
  dialog.answers = {"10", "10", "10", "10"};
  // Three keys other than the space start another game and the space ends the run: four games in
  // one call.
  again = {"x", "x", "x", " "};
  shotKeys = keys(7);
  // The games end at 70, 80, 80 and 50 percent. The first sets the record without a word, the
  // second beats it, the third equals it and the last falls short, so each sentence is heard once.
  for (auto k : {keys(8), keys(8), keys(5)}) shotKeys.insert(shotKeys.end(), k.begin(), k.end());
  program::HockeyGame();
  EXPECT_EQ(CountSaid("nový rekord. doterajší bol"), 1u);
  EXPECT_EQ(CountSaid("vyrovnaňie doterajšieho rekordu."), 1u);
  // Counts the starts of a looped sound at one playing rate, which is the pitch times 64: 335 Hz
  // is 21440 and 1400 Hz is 89600.
  auto starts_at = [&](const std::string& rate) {
    return std::count_if(output.calls.begin(), output.calls.end(),
                         [&](const std::string& c) { return c.rfind("start snd1", 0) == 0 && c.find(" " + rate + " loop") != std::string::npos; });
  };
  EXPECT_EQ(starts_at("21440"), 2) << "335 Hz: twice in the one Fanfare";
  EXPECT_EQ(starts_at("89600"), 8) << "1400 Hz: the top of each of the eight rising runs";
  // The old record, 70, is said after the new-record text.
  const Texts said = spoken();
  const auto at = std::find(said.begin(), said.end(), W("nový rekord. doterajší bol"));
  ASSERT_NE(at, said.end());
  EXPECT_EQ(*(at + 1), "70");
  // A second Start begins at record 0 again: its first game sets the record silently.
  log.clear();
  PlayOneGame("10", keys(9));
  EXPECT_FALSE(Said("nový rekord. doterajší bol"));
}

TEST_F(HockeyGame, RulesAndCodesOnRequest) {
  // After the explanation the same question comes again, so a second answer is needed to decline.
  // The codes work alike, which is why "ešťe raz" is counted twice.
  rules = {"x", " "};
  codes = {"x", " "};
  dialog.answers = {"10"};
  again = {" "};
  shotKeys = {" "};
  program::HockeyGame();
  EXPECT_EQ(CountSaid("pravidlá."), 1u);
  EXPECT_EQ(CountSaid("ešťe raz"), 2u);
  EXPECT_TRUE(Said("a,; brankár stojí v pravom rohu bránky."));
  EXPECT_TRUE(Said("medzerník,; ukončeňie hry."));
  // The shot from the left in the rules changes the voice's pitch around its click.
  EXPECT_NE(std::find(log.begin(), log.end(), "Inject(\\Pit=55\\)"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "Inject(\\Pit=4\\)"), log.end());
}

TEST_F(HockeyGame, WaitingForAKeyWithoutSoundWaitsForEventsInsteadOfSpinning) {
  PlayOneGame("10", {" "});
  EXPECT_EQ(pump.idleWaits(), 0) << "the click itself takes the time";
  runtime::Machine().SoundsEnabled = false;
  log.clear();
  // With sound off no shot is recognised, so the planned space is never pressed and the game runs
  // on to its report.
  PlayOneGame("10", {" "});
  EXPECT_GT(pump.idleWaits(), 0);
  EXPECT_TRUE(Said("ďakujem ťi za hru."));
}

}  // namespace
