// The screen review window on real widgets: keys pressed on the focused review text inside the window's
// own modal loop, speech recorded by a fake voice-mode engine, sounds by a recording output.
#include "review/review_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QKeyEvent>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <sstream>

#include "keyboard/tables.h"
#include "platform/qt/qt_services.h"
#include "platform/services.h"
#include "resources/language_texts.h"
#include "runtime/machine.h"
#include "runtime/tones.h"
#include "speech/speech_layer.h"
#include "tests/fakes/fake_engines.h"
#include "tests/fakes/fake_sound.h"
#include "tests/fakes/manual_clock.h"
#include "tests/fakes/recording_alerts.h"

namespace {

using Texts = std::vector<std::string>;

// Fills up to 80 columns and leaves longer text uncut. Padded("") is therefore 80 blanks, which is
// a different case from an empty row: the blanks are read out as they are, the empty row as "empty
// line".
std::string Padded(std::string text) {
  if (text.size() < 80) text.resize(80, ' ');
  return text;
}

// The tone timer of these tests: notes each start in the speech engines' log, so the order of tones
// and speech shows, and ends the tone at the next pass of events, so no test waits for real time.
class NextPassTimer final : public platform::UiTimer {
 public:
  // Only a reference is kept, so the log must outlive the timer; the fixture declares its log
  // before its timer for that reason.
  explicit NextPassTimer(fakes::CallLog& log) : m_log(log) {}
  void setHandler(std::function<void()> handler) override { m_handler = std::move(handler); }
  void start(std::chrono::milliseconds interval) override {
    m_log.push_back("Tone(" + std::to_string(interval.count()) + " ms)");
    // Each start takes a new run number, and the queued call compares it with the latest one.
    // After start, stop, start in one pass of events two calls are queued, but only the second,
    // with run == m_runs, reaches the handler.
    const int run = ++m_runs;
    m_active = true;
    // The context object ties the queued call to this timer: if the timer is destroyed first, Qt
    // drops the call instead of running it on a dead object. The handler runs once for a start,
    // and active() stays true until stop() is called.
    QTimer::singleShot(0, &m_context, [this, run] {
      if (m_active && run == m_runs && m_handler) m_handler();
    });
  }
  void stop() override { m_active = false; }
  bool active() const override { return m_active; }

 private:
  fakes::CallLog& m_log;
  QObject m_context;
  std::function<void()> m_handler;
  bool m_active = false;
  int m_runs = 0;
};

// Runs the user's part from the window's own loop once the window is up and active (the offscreen
// platform activates it a pass of events after showing it). A review the user's part leaves open is
// a failure, and is closed so that the test goes on.
class WhenShown final : public QObject {
 public:
  // The filter has to be in place before the window is shown, because the Show event is what sets
  // off the user's part.
  WhenShown(QDialog& window, std::function<void()> user) : m_window(window), m_user(std::move(user)) {
    m_window.installEventFilter(this);
  }
  ~WhenShown() override { m_window.removeEventFilter(this); }
  // Counts the Show events seen while this watcher lives. Zero means that the request to open was
  // refused, and then the user's part has not run at all.
  int shows = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The old value of the counter is tested, so the user's part starts on the first show only
    // while later shows are still counted. Returning false below lets the window handle the event
    // as usual.
    if (watched == &m_window && event->type() == QEvent::Show && shows++ == 0) runWhenActive(100);
    return false;
  }

 private:
  // Looks once per pass of events whether the window is active and queues itself again if not.
  // After 100 further passes it goes on regardless, so a window that never becomes active gives
  // failed expectations and not a test that hangs.
  void runWhenActive(int passes_left) {
    QTimer::singleShot(0, this, [this, passes_left] {
      if (QApplication::activeWindow() != &m_window && passes_left > 0) return runWhenActive(passes_left - 1);
      // The window says itself in the pass after it became active; the user starts after that.
      QTimer::singleShot(0, this, [this] {
        m_user();
        if (m_window.isVisible()) {
          ADD_FAILURE() << "the review window stayed open";
          // Without this the modal loop would not end and the call that opened the review would
          // never return to the test.
          m_window.reject();
        }
      });
    });
  }

  QDialog& m_window;
  std::function<void()> m_user;
};

class ReviewWindow : public ::testing::Test {
 protected:
  // The order matters: global state is reset before anything is installed, and the language and
  // screen rows are set before the window is built, since it takes its captions at creation.
  void SetUp() override {
    runtime::ResetMachineState();
    review::ResetReviewState();
    resources::LanguageBase = resources::kEnglish;
    // The services are handed over as pointers to members of this fixture, so TearDown has to
    // withdraw them before the members die.
    platform::InstallServices({&pump, &clock, &alerts, &exit});

    fakes::OpenRecordingVoice(log);

    // Gives spoken names only to the characters that the tests step onto. Code 13 is the one
    // looked up for a line break, which is why a caret at the end of a line is heard as "enter".
    auto& echo = keyboard::Tables().EchoTable;
    const std::pair<int, const char*> records[] = {
        {'H', "capital h"}, {'o', "o"}, {'S', "capital s"}, {'c', "c"}, {'k', "k"}, {13, "enter"}, {' ', "space"},
        {',', "comma"},
    };
    int slot = 0;
    for (const auto& [code, text] : records) echo[slot++] = {static_cast<std::uint8_t>(code), text};

    std::vector<platform::WaveItem> items;
    // These items carry 28160 as their own rate, while the expected starts name 128000, 19200 and
    // 28800. The expectations thus show the rate asked for at the start, not the one stored in the
    // item. The click below is expected at its own 22050.
    for (const char* name : {"snd11", "snd15", "snd25"}) {
      platform::WaveItem tone;
      tone.name = name;
      tone.looped = true;
      tone.sampleRate = 28160;
      tone.samples.assign(64, 0.1f);
      items.push_back(tone);
    }
    platform::WaveItem click;
    click.name = "click16";
    click.sampleRate = 22050;
    click.samples.assign(441, 0.2f);
    items.push_back(click);
    // The items go through the bank's own file format and back, so the sounds are found by name in
    // a parsed bank, as they would be from a sound file.
    bank = platform::WaveBank::Parse(platform::WaveBank::Serialize(items), "sounds.dat");
    runtime::InstallSound({&bank, &output, &timer});

    runtime::Machine().screenLines = kScreen;
    window = std::make_unique<review::TForm6>();
    // Drops whatever opening the voice and building the window wrote, so each test starts with an
    // empty log and can compare it whole.
    log.clear();
  }

  // The window goes first, while the sound, speech and services it may use are still there. The
  // services go last, and the state left in globals is cleared so that the next test does not
  // inherit it.
  void TearDown() override {
    window.reset();
    keyboard::ResetKeyboardTables();
    runtime::ResetSound();
    speech::ResetSpeechState();
    runtime::ResetMachineState();
    resources::ResetLanguageState();
    review::ResetReviewState();
    platform::InstallServices({});
  }

  // Opens the review; `user` plays the user while it is open.
  int Review(std::function<void()> user) {
    // The watcher is installed before the call because ShowScreenReview runs the modal loop itself
    // and returns only once the review is closed or refused. Expectations inside `user` therefore
    // run during that call, those after Review() when it is over.
    WhenShown watcher(*window, std::move(user));
    review::ShowScreenReview(*window);
    return watcher.shows;
  }

  // Keys go where the user's keys go: to the focused widget.
  static void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // The focus is looked up anew for each key, and a missing focus is reported as a failure,
    // since a key sent nowhere would make a test of silence pass for the wrong reason.
    if (QWidget* focused = QApplication::focusWidget()) {
      QTest::keyClick(focused, key, modifiers);
    } else {
      ADD_FAILURE() << "no widget has the focus";
    }
  }
  // Sends a release with no press before it, as the window gets when the key that opened it is let
  // go only after it has appeared.
  static void Release(Qt::Key key) {
    if (QWidget* focused = QApplication::focusWidget()) {
      QTest::keyRelease(focused, key);
    } else {
      ADD_FAILURE() << "no widget has the focus";
    }
  }

  // The texts handed to the engine since the last call, in order.
  Texts TakeSpoken() {
    Texts texts;
    for (const std::string& call : log) {
      // "TextData(" has 9 characters and the closing bracket is one more, hence size() - 10.
      // "TextData(Screen)" is 16 long, and 6 characters from index 9 give "Screen".
      if (call.rfind("TextData(", 0) == 0) texts.push_back(call.substr(9, call.size() - 10));
    }
    // The whole log is emptied, tones and resets included, so a test that checks those must
    // compare the log before calling this.
    log.clear();
    return texts;
  }
  // The sounds started since the last call: item, rate and looping.
  Texts TakeSounds() {
    Texts sounds;
    for (const std::string& call : output.calls) {
      if (call.rfind("start ", 0) != 0) continue;
      // Splitting at blanks turns "start snd15 19200 loop" into "snd15 19200 loop". Item names
      // must hold no blanks, and anything after the looping word is ignored.
      std::istringstream words(call);
      std::string start, item, rate, looping;
      words >> start >> item >> rate >> looping;
      sounds.push_back(item + " " + rate + " " + looping);
    }
    output.calls.clear();
    return sounds;
  }

  // As the program leaves it: written rows padded to 80 columns, the others empty. Row 5 starts past
  // the 255th character of the review text.
  static inline const std::array<std::string, runtime::kScreenRows> kScreen = [] {
    // Row 1 is never assigned and stays an empty string, while rows 3 and 4 are 80 blanks each.
    // The walks rely on having both kinds.
    std::array<std::string, runtime::kScreenRows> rows;
    rows[0] = Padded("Hockey game");
    rows[2] = Padded("Score: 3, Ahoj");
    rows[3] = Padded("");
    rows[4] = Padded("");
    rows[5] = Padded("Hrajeme znova, Ahoj svet");
    rows[23] = Padded("Last row");
    return rows;
  }();

  platform::QtEventPump pump;
  fakes::ManualClock clock;
  fakes::RecordingAlerts alerts;
  fakes::ThrowingExit exit;
  fakes::CallLog log;
  platform::WaveBank bank;
  // Built from the clock's time, so the clock has to be declared above it.
  fakes::RecordingSoundOutput output{clock.now()};
  NextPassTimer timer{log};
  // Declared last, so that even without TearDown it would be destroyed before the fakes it works
  // with.
  std::unique_ptr<review::TForm6> window;
};

// One key of a walk through the review text, with what it must set off.
struct Step {
  // Goes to SCOPED_TRACE, so a failed expectation names the step. Steps build on one another: each
  // starts from the caret and edge state the one before it left.
  const char* name;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
  Texts spoken;      // handed to the engine by this key
  Texts sounds;      // started by this key
  bool edgeAfter;    // ReviewAtEdge after the key
  bool releaseOnly = false;  // the press happened elsewhere
};

// Written in the form that TakeSounds() returns: item, rate, looping.
const std::string kCapitalSignal = "snd11 128000 loop";
const std::string kBoundaryClick = "click16 22050 once";
const Texts kReviewTones = {"snd15 19200 loop", "snd25 28800 loop"};

class ReviewWalk : public ReviewWindow {
 protected:
  // Opens the review and takes the steps in order from the start of the text, then closes it.
  void Walk(const std::vector<Step>& steps) {
    // If the window never opened, the lambda would not run and none of its expectations could
    // fail. This count and the number of shows, both checked after the review, turn that case into
    // a failure.
    std::size_t taken = 0;
    const int shows = Review([&] {
      // Discards the "Screen" announcement and the opening tones, so that the first step is
      // compared with its own output only.
      TakeSpoken();
      TakeSounds();
      for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.releaseOnly) {
          Release(step.key);
        } else {
          Key(step.key, step.modifiers);
        }
        EXPECT_EQ(TakeSpoken(), step.spoken);
        EXPECT_EQ(TakeSounds(), step.sounds);
        EXPECT_EQ(review::ReviewAtEdge, step.edgeAfter);
        ++taken;
      }
      Key(Qt::Key_Escape);
    });
    EXPECT_EQ(shows, 1) << "the review window did not open";
    EXPECT_EQ(taken, steps.size()) << "the walk did not run in the open window";
  }
};

TEST_F(ReviewWindow, OpensOverACopyOfTheScreenAndClosesEveryWayWithTheSameSoundsAndText) {
  struct Row {
    const char* name;
    std::function<void(review::TForm6&)> close;
  } rows[] = {
      {"Esc", [](review::TForm6&) { Key(Qt::Key_Escape); }},
      {"the close button", [](review::TForm6& w) { QTest::mouseClick(w.closebitbtn, Qt::LeftButton); }},
      {"the close box", [](review::TForm6& w) { w.close(); }},
  };
  QString shown;
  // Each of the 24 rows ends with a line break, so the view has 25 blocks, the last one empty.
  for (const std::string& line : kScreen) shown += QString::fromStdString(line) + '\n';
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A key code waiting in the machine's buffer. Opening the review must empty the buffer, or the
    // running program would later receive a key meant for the review.
    runtime::Machine().KeyBuffer = "\x81";
    const int shows = Review([&] {
      // Two sounds are started but only one wait of 100 ms is logged, and the announcement comes
      // after it. This must be compared before TakeSpoken() below empties the log.
      EXPECT_EQ(log, (fakes::CallLog{"Tone(100 ms)", "TextData(Screen)"}));
      EXPECT_EQ(QApplication::focusWidget(), window->virtualscrmemo);
      EXPECT_EQ(runtime::Machine().KeyBuffer, "");
      EXPECT_EQ(window->virtualscrmemo->toPlainText(), shown);
      EXPECT_EQ(window->virtualscrmemo->blockCount(), 25);
      EXPECT_EQ(window->caretPosition(), 0u);
      EXPECT_EQ(TakeSpoken(), Texts{"Screen"});
      EXPECT_EQ(TakeSounds(), kReviewTones);
      // The review text keeps Enter: it does not press the default button.
      Key(Qt::Key_Return);
      EXPECT_TRUE(window->isVisible());
      Key(Qt::Key_Tab);  // the button takes no focus by Tab
      EXPECT_EQ(QApplication::focusWidget(), window->virtualscrmemo);
      row.close(*window);
      EXPECT_FALSE(window->isVisible());
    });
    EXPECT_EQ(shows, 1);
    EXPECT_EQ(TakeSounds(), kReviewTones);
    // The log was last emptied near the start of the user's part, so this also shows that Enter
    // and Tab said nothing.
    EXPECT_EQ(log, (fakes::CallLog{"Tone(100 ms)", "TextData(end of screen)"}));
    log.clear();
  }
}

TEST_F(ReviewWindow, ASecondRequestWhileTheReviewOpensOrIsOpenIsIgnored) {
  // Down again while the opening tones play (their wait lets the keys in), and again once it is open.
  int nested_shows = 0;
  // Queued before Review() is called, so it fires in the first pass of events that the opening
  // tone's wait allows, when the first request has begun but the window is not up yet.
  QTimer::singleShot(0, [&] {
    // A watcher of its own, alive only during the second request, tells a show caused by that
    // request from the one counted by the outer watcher.
    WhenShown nested(*window, [] {});
    review::ShowScreenReview(*window);
    nested_shows = nested.shows;
  });
  const int shows = Review([&] {
    review::ShowScreenReview(*window);
    EXPECT_TRUE(window->isVisible());
    Key(Qt::Key_Escape);
  });
  EXPECT_EQ(shows, 1);
  EXPECT_EQ(nested_shows, 0);
  // One opening and one closing sequence: the two ignored requests left no tone and no speech.
  EXPECT_EQ(log, (fakes::CallLog{"Tone(100 ms)", "TextData(Screen)", "Tone(100 ms)", "TextData(end of screen)"}));
  EXPECT_FALSE(review::ReviewOpen);
}

TEST_F(ReviewWindow, TheMemoryImageByteAt50730Equal1KeepsTheReviewShut) {
  struct Row {
    const char* name;
    // The value 2 is there to show that the test is for exactly 1 and not for any non-zero byte.
    std::uint8_t byte;
    bool opens;
  } rows[] = {{"0", 0, true}, {"1", 1, false}, {"2", 2, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    runtime::Machine().Ram[50730] = row.byte;
    runtime::Machine().KeyBuffer = "\x82";
    const int shows = Review([] { Key(Qt::Key_Escape); });
    EXPECT_EQ(shows, row.opens ? 1 : 0);
    // A refused request must leave no trace: the waiting key stays in the buffer, and nothing is
    // said or played.
    EXPECT_EQ(runtime::Machine().KeyBuffer, row.opens ? "" : "\x82");
    EXPECT_EQ(TakeSpoken(), row.opens ? (Texts{"Screen", "end of screen"}) : Texts{});
    // Four sounds are the two opening tones and the two closing ones.
    EXPECT_EQ(TakeSounds().size(), row.opens ? 4u : 0u);
  }
}

// The click depends on ReviewAtEdge as it was before the key. Reaching an edge only sets the flag;
// a further key that ends at an edge while it is set clicks. Moving down to the second line clears
// it, so the next Up to the first line is silent again.
TEST_F(ReviewWalk, UpAndDownReadLinesAndClickWhenAnEdgeIsReachedAgain) {
  const std::string empty_line = "empty line";
  Walk({
      {"the release of the Down that opened the review: first line, an edge", Qt::Key_Down, {}, {kScreen[0]}, {},
       true, true},
      {"Up on the first line again: the click", Qt::Key_Up, {}, {kScreen[0]}, {kBoundaryClick}, true},
      {"Down to an empty line in the middle", Qt::Key_Down, {}, {empty_line}, {}, false},
      {"Up from the second line: no click yet", Qt::Key_Up, {}, {kScreen[0]}, {}, true},
      {"Down", Qt::Key_Down, {}, {empty_line}, {}, false},
      {"Down to a written line", Qt::Key_Down, {}, {kScreen[2]}, {}, false},
      {"Ctrl+End: the end of the text is an edge too, and says nothing", Qt::Key_End, Qt::ControlModifier, {}, {},
       true},
      {"Up to the last screen line clears the edge", Qt::Key_Up, {}, {kScreen[23]}, {}, false},
      {"Down to the final empty line: an edge", Qt::Key_Down, {}, {empty_line}, {}, true},
      {"Down there again: the click", Qt::Key_Down, {}, {empty_line}, {kBoundaryClick}, true},
  });
}

// The flag does not remember which edge was reached: Ctrl+Home sets it, and Ctrl+End straight
// after clicks although it lands on the opposite end. A click comes before the capital's signal
// when one key sets off both.
TEST_F(ReviewWalk, LeftRightHomeAndEndEchoTheCharacterAfterTheCaret) {
  Walk({
      {"Left at the start: an edge, the capital's signal and echo", Qt::Key_Left, {}, {"capital h"},
       {kCapitalSignal}, true},
      {"Left there again: the click first", Qt::Key_Left, {}, {"capital h"}, {kBoundaryClick, kCapitalSignal},
       true},
      {"Right", Qt::Key_Right, {}, {"o"}, {}, false},
      {"Shift makes no difference", Qt::Key_Right, Qt::ShiftModifier, {"c"}, {}, false},
      {"End: the line break after the line", Qt::Key_End, {}, {"enter"}, {}, false},
      {"Right onto an empty line: its line break", Qt::Key_Right, {}, {"enter"}, {}, false},
      {"Right to the next line", Qt::Key_Right, {}, {"capital s"}, {kCapitalSignal}, false},
      {"Right", Qt::Key_Right, {}, {"c"}, {}, false},
      {"Left onto a capital", Qt::Key_Left, {}, {"capital s"}, {kCapitalSignal}, false},
      {"End", Qt::Key_End, {}, {"enter"}, {}, false},
      {"Home", Qt::Key_Home, {}, {"capital s"}, {kCapitalSignal}, false},
      {"Ctrl+Home: an edge, nothing said", Qt::Key_Home, Qt::ControlModifier, {}, {}, true},
      {"Ctrl+End: the other edge, clicked", Qt::Key_End, Qt::ControlModifier, {}, {kBoundaryClick}, true},
      {"End on the final empty line: an edge, nothing after the caret", Qt::Key_End, {}, {}, {kBoundaryClick},
       true},
      {"Left to the end of the last screen line", Qt::Key_Left, {}, {"enter"}, {}, false},
      {"Right to the end of the text: silent", Qt::Key_Right, {}, {}, {}, true},
  });
}

// In row 5, "znova," starts at column 8, "Ahoj" at 15 and "svet" at 20. Going right from "svet"
// crosses the padding to column 80, where a line break follows and nothing is said, unlike plain
// End, which says "enter".
TEST_F(ReviewWalk, CtrlWithLeftOrRightReadsTheWordAfterTheCaretAnywhereInTheText) {
  const auto ctrl = Qt::ControlModifier;
  Walk({
      {"the second word", Qt::Key_Right, ctrl, {"game"}, {}, false},
      {"the end of a line: before a line break", Qt::Key_Right, ctrl, {}, {}, false},
      {"an empty line", Qt::Key_Right, ctrl, {}, {}, false},
      {"a word up to the next space", Qt::Key_Right, ctrl, {"Score:"}, {}, false},
      {"over the colon to a word with its comma, read up to the comma", Qt::Key_Right, ctrl, {"3"}, {}, false},
      {"over the comma to a word up to the padding", Qt::Key_Right, ctrl, {"Ahoj"}, {}, false},
      {"Down", Qt::Key_Down, {}, {kScreen[3]}, {}, false},
      {"Down", Qt::Key_Down, {}, {kScreen[4]}, {}, false},
      {"Down to a line past the 255th character", Qt::Key_Down, {}, {kScreen[5]}, {}, false},
      {"from inside a word past the 255th character, over its comma", Qt::Key_Right, ctrl, {"Ahoj"}, {}, false},
      {"the next one", Qt::Key_Right, ctrl, {"svet"}, {}, false},
      {"the end of that line", Qt::Key_Right, ctrl, {}, {}, false},
      {"back with Ctrl+Left", Qt::Key_Left, ctrl, {"svet"}, {}, false},
      {"back again", Qt::Key_Left, ctrl, {"Ahoj"}, {}, false},
      {"back to a word with its comma", Qt::Key_Left, ctrl, {"znova"}, {}, false},
      {"back to the start of the line", Qt::Key_Left, ctrl, {"Hrajeme"}, {}, false},
      {"back from the start of a line: the end of the line before", Qt::Key_Left, ctrl, {}, {}, false},
  });
}

// What is said follows the modifiers at the press of the arrow, not at its release. The three
// cases cover Ctrl released first, released last, and pressed too late to count. Ctrl's own press
// and release add no speech.
TEST_F(ReviewWindow, CtrlWithAnArrowReadsTheWordWhicheverIsLetGoFirst) {
  Review([&] {
    TakeSpoken();
    QWidget* focused = QApplication::focusWidget();
    // Ctrl let go before the arrow: the arrow's release comes without Ctrl.
    QTest::keyPress(focused, Qt::Key_Control);
    QTest::keyPress(focused, Qt::Key_Right, Qt::ControlModifier);
    QTest::keyRelease(focused, Qt::Key_Control, Qt::ControlModifier);
    QTest::keyRelease(focused, Qt::Key_Right);
    EXPECT_EQ(TakeSpoken(), Texts{"game"});
    // The arrow let go first, as a key click does.
    QTest::keyClick(focused, Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(TakeSpoken(), Texts{"Hockey"});
    // Ctrl pressed only once the arrow has moved by a character: the character is said.
    QTest::keyPress(focused, Qt::Key_Right);
    QTest::keyPress(focused, Qt::Key_Control);
    QTest::keyRelease(focused, Qt::Key_Right, Qt::ControlModifier);
    QTest::keyRelease(focused, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_EQ(TakeSpoken(), Texts{"o"});
    Key(Qt::Key_Escape);
  });
}

// Words are separated by blanks, as in the input dialog: "Score: 3, Ahoj" has the words "Score:", "3,"
// and "Ahoj"; a word is read up to a word separator, so "3," is read "3".
TEST_F(ReviewWindow, CtrlArrowsStopOnlyAtBlankSeparatedWords) {
  const auto ctrl = Qt::ControlModifier;
  const auto shift_ctrl = Qt::ControlModifier | Qt::ShiftModifier;
  // The rows form one walk along "Score: 3, Ahoj", where the words start at columns 0, 7 and 10
  // and the padding ends at 80. Reordering them changes the starting place of each following row.
  struct Row {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int line;
    std::size_t column;  // of the caret after the key
    Texts spoken;
    QString selected;
  } rows[] = {
      {"from \"Score:\" over the colon and its blank", Qt::Key_Right, ctrl, 2, 7, {"3"}, ""},
      {"over \"3,\" and its blank", Qt::Key_Right, ctrl, 2, 10, {"Ahoj"}, ""},
      {"over the last word and the padding to the line's end", Qt::Key_Right, ctrl, 2, 80, {}, ""},
      {"back over the padding to the last word", Qt::Key_Left, ctrl, 2, 10, {"Ahoj"}, ""},
      {"back to \"3,\"", Qt::Key_Left, ctrl, 2, 7, {"3"}, ""},
      {"back to \"Score:\"", Qt::Key_Left, ctrl, 2, 0, {"Score:"}, ""},
      {"back from the line's start to the empty line before", Qt::Key_Left, ctrl, 1, 0, {}, ""},
      {"on to the line's start", Qt::Key_Right, ctrl, 2, 0, {"Score:"}, ""},
      {"Shift selects a word with its blank", Qt::Key_Right, shift_ctrl, 2, 7, {"3"}, "Score: "},
      {"and the next one, the comma with it", Qt::Key_Right, shift_ctrl, 2, 10, {"Ahoj"}, "Score: 3, "},
  };
  Review([&] {
    Key(Qt::Key_Down);
    Key(Qt::Key_Down);
    ASSERT_EQ(window->caretPosition(), window->reviewText().lineStart(2));
    TakeSpoken();
    for (const Row& row : rows) {
      SCOPED_TRACE(row.name);
      Key(row.key, row.modifiers);
      const review::ReviewText& text = window->reviewText();
      EXPECT_EQ(window->caretPosition(), text.lineStart(row.line) + row.column);
      EXPECT_EQ(TakeSpoken(), row.spoken);
      // With Shift the anchor stays at column 0 while the caret goes to 7 and then 10, so the
      // selection grows from "Score: " to "Score: 3, ". Without Shift it must be empty.
      EXPECT_EQ(window->virtualscrmemo->textCursor().selectedText(), row.selected);
    }
    Key(Qt::Key_Escape);
  });
}

TEST_F(ReviewWindow, F2SaysTheCaretsLineAndColumn) {
  struct Row {
    const char* name;
    std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> moves;  // from where the previous row left it
    std::string spoken;
  } rows[] = {
      {"the very beginning", {}, "line 1, column 1"},
      {"the fifth character of the third line",
       {{Qt::Key_Down, {}}, {Qt::Key_Down, {}}, {Qt::Key_Right, {}}, {Qt::Key_Right, {}}, {Qt::Key_Right, {}},
        {Qt::Key_Right, {}}},
       "line 3, column 5"},
      {"after the last character of a full line", {{Qt::Key_End, {}}}, "line 3, column 81"},
      {"the final empty line", {{Qt::Key_End, Qt::ControlModifier}}, "line 25, column 1"},
  };
  Review([&] {
    for (const Row& row : rows) {
      SCOPED_TRACE(row.name);
      for (const auto& [key, modifiers] : row.moves) Key(key, modifiers);
      TakeSpoken();
      // Press and release are sent apart because F2 speaks on the press, while the arrows speak on
      // the release; its release must then add nothing.
      QTest::keyPress(QApplication::focusWidget(), Qt::Key_F2);
      EXPECT_EQ(TakeSpoken(), Texts{row.spoken});
      QTest::keyRelease(QApplication::focusWidget(), Qt::Key_F2);
      EXPECT_EQ(TakeSpoken(), Texts{});
    }
    Key(Qt::Key_Escape);
  });
}

TEST_F(ReviewWindow, AKeyPressCutsTheSpeechAndItsReleaseSpeaksTheNewPlace) {
  Review([&] {
    TakeSpoken();
    // Set by hand to stand for speech in progress, which is the condition under which a key press
    // sends a reset to the engine.
    speech::State().Sapi4Speaking = true;  // "Screen" still sounding
    QTest::keyPress(QApplication::focusWidget(), Qt::Key_Right);
    // The whole log is compared, so the press both cut the speech and said nothing itself.
    EXPECT_EQ(log, fakes::CallLog{"AudioReset"});
    speech::State().Sapi4Speaking = false;  // the engine's report of the reset
    log.clear();
    QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_EQ(TakeSpoken(), Texts{"o"});
    Key(Qt::Key_Escape);
  });
}

TEST_F(ReviewWindow, AHeldKeySpeaksOnlyTheNewestPlaceWhenLetGo) {
  Review([&] {
    TakeSpoken();
    QWidget* focused = QApplication::focusWidget();
    QTest::keyPress(focused, Qt::Key_Right);
    // The platform's repeats of a held key: each repeated press moves the caret on.
    for (int repeat = 0; repeat < 2; ++repeat) {
      // The last argument marks the event as an automatic repeat. Such releases must stay silent,
      // or a held arrow would read every place it passes.
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier, QString(), true);
      QApplication::sendEvent(focused, &release);
      QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), true);
      QApplication::sendEvent(focused, &press);
    }
    EXPECT_EQ(TakeSpoken(), Texts{});
    QTest::keyRelease(focused, Qt::Key_Right);
    EXPECT_EQ(TakeSpoken(), Texts{"k"});  // "Hoc|key": the fourth character
    Key(Qt::Key_Escape);
  });
}

TEST_F(ReviewWindow, WithoutAReadyEngineNoKeySpeaksOrClicksButEscClosesAndTheTonesPlay) {
  // Only readiness is withdrawn, after the voice was opened in SetUp. Key speech depends on it,
  // while the opening and closing texts do not.
  speech::State().SpeechReady = false;
  Review([&] {
    EXPECT_EQ(TakeSounds(), kReviewTones);
    // The two Up and two Left presses at the start of the text would click if the engine were
    // ready. Here the edge flag is not even set.
    for (const auto& [key, modifiers] : std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>>{
             {Qt::Key_Up, {}}, {Qt::Key_Up, {}}, {Qt::Key_Left, {}}, {Qt::Key_Left, {}}, {Qt::Key_Down, {}},
             {Qt::Key_Right, Qt::ControlModifier}, {Qt::Key_End, {}}, {Qt::Key_F2, {}}}) {
      Key(key, modifiers);
    }
    EXPECT_EQ(TakeSounds(), Texts{});
    EXPECT_FALSE(review::ReviewAtEdge);
    EXPECT_GT(window->caretPosition(), 0u);  // the caret still moves
    Key(Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
  });
  // The opening and closing texts are not key speech: the voice being allowed is enough for them.
  EXPECT_EQ(TakeSpoken(), (Texts{"Screen", "end of screen"}));
  EXPECT_EQ(TakeSounds(), kReviewTones);
}

TEST_F(ReviewWindow, EachOpeningCopiesTheScreenAnewAndTheEdgeStateCarriesOver) {
  Review([&] {
    Key(Qt::Key_Down);
    Key(Qt::Key_Up);  // the first line: an edge
    Key(Qt::Key_Escape);
  });
  // The flag has to outlive the closing, as the second review depends on it; without it the rest
  // would prove nothing.
  ASSERT_TRUE(review::ReviewAtEdge);
  runtime::Machine().screenLines[0] = "New game";
  Review([&] {
    TakeSpoken();
    TakeSounds();
    // F2 comes between the opening and the Up, and the click still follows, so asking for the
    // position leaves the edge flag alone.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
    EXPECT_EQ(TakeSpoken(), Texts{"line 1, column 1"});
    Key(Qt::Key_Up);
    EXPECT_EQ(TakeSpoken(), Texts{"New game"});
    // With a cleared flag the first Up would only set it; a click at once shows that it came over
    // from the review before.
    EXPECT_EQ(TakeSounds(), Texts{kBoundaryClick});
    Key(Qt::Key_Escape);
  });
}

TEST_F(ReviewWindow, AnEngineFailureIsReportedAndTheReviewGoesOn) {
  // The cast holds only because SetUp opened the recording voice, which puts the fake in this
  // place.
  auto& engine = static_cast<fakes::FakeModeEngine&>(*speech::State().enumerator);
  Review([&] {
    TakeSpoken();
    // Makes the next TextData call fail with this message. The text of the failed call does not
    // reach the log, so the following Up finds only its own line there.
    engine.lastCentral->failNext("TextData", "The engine failed");
    Key(Qt::Key_Down);
    EXPECT_EQ(alerts.errors, Texts{"The engine failed"});
    EXPECT_TRUE(window->isVisible());
    Key(Qt::Key_Up);
    EXPECT_EQ(TakeSpoken(), Texts{kScreen[0]});
    // A failure as a key goes down ends that key's work: the caret stays where it was.
    speech::State().Sapi4Speaking = true;
    engine.lastCentral->failNext("AudioReset", "The reset failed");
    QTest::keyPress(QApplication::focusWidget(), Qt::Key_Right);
    speech::State().Sapi4Speaking = false;
    // The errors add up in order, one for each failure, so none is reported twice.
    EXPECT_EQ(alerts.errors, (Texts{"The engine failed", "The reset failed"}));
    EXPECT_EQ(window->caretPosition(), 0u);
    Key(Qt::Key_Escape);
  });
  EXPECT_EQ(TakeSpoken(), Texts{"end of screen"});
}

TEST_F(ReviewWindow, EveryCaretPlaceNamesTheSameCharacterInTheReviewText) {
  // The literals are split because a hex escape takes in every hex digit after it: "\xC8ast" would
  // read the "a" as part of the number, and "\xFAdaj" the "d" and "a".
  runtime::Machine().screenLines[1] = "\xC8" "ast\xE1 \xFA" "daj";  // accented letters: one character each
  window->setScreenText(runtime::Machine().screenLines);
  const review::ReviewText& text = window->reviewText();
  const QTextDocument& document = *window->virtualscrmemo->document();
  // Qt counts a closing paragraph separator as a character, so the last place a caret can take is
  // one less.
  const int end = document.characterCount() - 1;
  ASSERT_EQ(text.lineCount(), runtime::kScreenRows);
  for (int place = 0; place <= end; ++place) {
    SCOPED_TRACE(place);
    QTextCursor caret(window->virtualscrmemo->document());
    caret.setPosition(place);
    window->virtualscrmemo->setTextCursor(caret);
    // Positions in the review text and in the document need not be equal, so the check goes by
    // line and column, which both must agree on. At the last place the block number is 24, one
    // past the last line that lineCount() counts.
    const std::size_t position = window->caretPosition();
    EXPECT_EQ(text.lineFromChar(position), caret.blockNumber());
    EXPECT_EQ(position - text.lineStart(caret.blockNumber()), static_cast<std::size_t>(caret.positionInBlock()));
    const QChar shown = document.characterAt(place);
    // The three cases are the end of the text, a line break, which the review text gives as a
    // carriage return, and an ordinary character as its single byte.
    const char expected = place == end                           ? '\0'
                          : shown == QChar::ParagraphSeparator ? '\r'
                                                               : platform::FromQString(QString(shown))[0];
    EXPECT_EQ(text.characterAfter(position), expected);
  }
  EXPECT_EQ(window->caretPosition(), text.size());
}

TEST_F(ReviewWindow, ALineBreakCharacterInsideAScreenLineKeepsOneViewLinePerScreenLine) {
  runtime::Machine().screenLines[1] = "a\nb\rc";
  Review([&] {
    // If the inner breaks split the row, the view would have more than 25 blocks and the lines
    // below would no longer match the screen's rows.
    EXPECT_EQ(window->virtualscrmemo->blockCount(), 25);
    Key(Qt::Key_Down);
    Key(Qt::Key_Down);
    TakeSpoken();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
    EXPECT_EQ(TakeSpoken(), Texts{"line 3, column 1"});
    Key(Qt::Key_Up);
    // The speech gets the row as the machine holds it, breaks included, whatever the view shows in
    // their place.
    EXPECT_EQ(TakeSpoken(), Texts{"a\nb\rc"});
    // No speech is expected of these two in particular; they take the word search through a row
    // with breaks in it, and Esc must still close the window.
    Key(Qt::Key_Right, Qt::ControlModifier);
    Key(Qt::Key_Left, Qt::ControlModifier);
    Key(Qt::Key_Escape);
  });
}

TEST_F(ReviewWindow, CaptionsComeFromTheLanguageAtCreationAndEveryControlIsNamed) {
  resources::LanguageBase = resources::kCzech;
  review::TForm6 czech;
  // Switched back before the checks, so the Czech texts can only come from the moment the window
  // was built.
  resources::LanguageBase = resources::kEnglish;
  EXPECT_EQ(platform::FromQString(czech.windowTitle()), "Obrazovka");
  // The "&" marks the shortcut letter on the button and is left out of the accessible name, where
  // a screen reader could speak it.
  EXPECT_EQ(platform::FromQString(czech.closebitbtn->text()), "Za&v\xF8\xEDt");
  EXPECT_EQ(platform::FromQString(czech.closebitbtn->accessibleName()), "Zav\xF8\xEDt");
  EXPECT_EQ(platform::FromQString(czech.virtualscrmemo->accessibleName()), "Obrazovka");
  EXPECT_EQ(platform::FromQString(czech.accessibleName()), "Obrazovka");
  EXPECT_TRUE(czech.virtualscrmemo->isReadOnly());
  EXPECT_TRUE(czech.closebitbtn->isDefault());
  EXPECT_FALSE(czech.closebitbtn->focusPolicy() & Qt::TabFocus);
}

}  // namespace

namespace {

// A routing key of the braille display over a cell: the caret goes to that column of its line and the
// character there is said; past the line's end, to its end.
TEST_F(ReviewWindow, ARoutingKeyPutsTheCaretOnItsColumnAndSaysTheCharacter) {
  const int shows = Review([&] {
    Key(Qt::Key_Down);
    Key(Qt::Key_Down);
    TakeSpoken();
    // Columns count from 0 here, so 1 in "Score:" is the "c". The character is said at once, with
    // no key release to wait for.
    window->routeTo(1);
    EXPECT_EQ(window->virtualscrmemo->textCursor().blockNumber(), 2);
    EXPECT_EQ(window->virtualscrmemo->textCursor().positionInBlock(), 1);
    EXPECT_EQ(TakeSpoken(), Texts{"c"});
    window->routeTo(500);
    EXPECT_EQ(window->virtualscrmemo->textCursor().blockNumber(), 2);
    EXPECT_EQ(TakeSpoken(), Texts{"enter"});
    Key(Qt::Key_Escape);
  });
  EXPECT_EQ(shows, 1);
}

}  // namespace
