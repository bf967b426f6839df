// Keys from the window system through the program's own application object, event pump and clock: a
// key that comes while another key's answer is waited for cuts that answer and is handled after it,
// in its order; a window a key opens still gets the keys; a wait that answers no key (a run's) lets
// keys in as they come; a run's sleep lets a close through.
#include <gtest/gtest.h>

#include <QDialog>
#include <QKeyEvent>
#include <QPointer>
#include <QShortcut>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/qt/qt_services.h"
#include "platform/services.h"
#include "shell/application.h"

namespace {

platform::QtEventPump* g_pump = nullptr;
int g_cuts = 0;
bool g_answering = false;  // a key's answer is being said; a cut ends it

// Says a key's answer: it lasts 50 ms unless a key cuts it.
void SayAnswer() {
  g_answering = true;
  QTimer::singleShot(50, [] { g_answering = false; });
  platform::ThePump().waitWhile(g_answering);
}

// A window whose key presses run `onPress`, and which notes how deep key handlers are inside each other.
class KeyWindow final : public QWidget {
 public:
  std::function<void(int key)> onPress;
  std::vector<std::string> log;
  int depth = 0;
  int deepest = 0;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    ++depth;
    deepest = std::max(deepest, depth);
    const std::string name = event->text().toStdString();
    log.push_back("begin " + name);
    if (onPress) onPress(event->key());
    log.push_back("end " + name);
    --depth;
  }
};

// What a screen reader's bridge does (Qt's AT-SPI one beside Orca): it takes each key the window
// system gives a window and hands a copy on to it a moment later, once the screen reader has let it
// pass. Shortcuts are looked for before it, at once.
class ScreenReaderBridge final : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || !event->spontaneous() || !watched->isWindowType()) {
      return false;
    }
    const auto& k = static_cast<const QKeyEvent&>(*event);
    m_waiting.push_back({watched, new QKeyEvent(type, k.key(), k.modifiers(), k.nativeScanCode(), k.nativeVirtualKey(),
                                                k.nativeModifiers(), k.text(), k.isAutoRepeat(), k.count())});
    QTimer::singleShot(20, Qt::PreciseTimer, this, [this] {
      Waiting next = m_waiting.front();
      m_waiting.pop_front();
      if (next.receiver) QCoreApplication::postEvent(next.receiver, next.event);
      else delete next.event;
    });
    return true;
  }

 public:
  bool idle() const { return m_waiting.empty(); }

 private:
  struct Waiting {
    QPointer<QObject> receiver;
    QKeyEvent* event;
  };
  std::deque<Waiting> m_waiting;
};

// Each case with and without a screen reader's bridge between the window system and the windows.
class KeyQueue : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) qApp->installEventFilter(&bridge);
    g_cuts = 0;
    window.resize(200, 100);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  }
  void TearDown() override {
    // The copies still on their way go to this window, before it goes.
    EXPECT_TRUE(QTest::qWaitFor([this] { return bridge.idle(); }));
    qApp->removeEventFilter(&bridge);
  }
  ScreenReaderBridge bridge;
  // Its keys come as the window system's do, through the application object (keyClick on its window).
  KeyWindow window;
};

INSTANTIATE_TEST_SUITE_P(ScreenReader, KeyQueue, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Beside" : "None"; });

TEST_P(KeyQueue, KeysTypedDuringAKeysAnswerCutItAndComeAfterItInTheirOrder) {
  window.onPress = [this](int key) {
    const platform::KeyAnswer answer(platform::ThePump());
    if (key == Qt::Key_A) {
      // The next two keys come while this key's answer is still being said.
      QTimer::singleShot(0, &window, [this] {
        QTest::keyClick(window.windowHandle(), Qt::Key_B);
        QTest::keyClick(window.windowHandle(), Qt::Key_C);
      });
    }
    SayAnswer();
  };
  QTest::keyClick(window.windowHandle(), Qt::Key_A);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.log.size() == 6; })) << ::testing::PrintToString(window.log);
  EXPECT_EQ(window.log, (std::vector<std::string>{"begin a", "end a", "begin b", "end b", "begin c", "end c"}));
  EXPECT_EQ(window.deepest, 1) << "a key was handled inside the wait of the key before it";
  EXPECT_GE(g_cuts, 1) << "the key that came during the answer did not cut it";
}

// A key's own release, which comes while its answer is said (a hand lets go at once), is held back
// with it but cuts nothing: only a press does.
TEST_P(KeyQueue, AKeysOwnReleaseDuringItsAnswerCutsNothing) {
  bool answer_ended_by_itself = false;
  window.onPress = [&](int) {
    const platform::KeyAnswer answer(platform::ThePump());
    QTimer::singleShot(0, &window, [this] { QTest::keyRelease(window.windowHandle(), Qt::Key_A); });
    SayAnswer();
    answer_ended_by_itself = g_cuts == 0;
  };
  QTest::keyPress(window.windowHandle(), Qt::Key_A);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.log.size() == 2; })) << ::testing::PrintToString(window.log);
  EXPECT_TRUE(answer_ended_by_itself);
  EXPECT_EQ(g_cuts, 0) << "the key's release cut its answer";
}

// A window opened by the key itself, and a box that opens while the key's answer is said (an error a
// timer reports): either runs a loop of its own, and its keys must reach it.
TEST_P(KeyQueue, AWindowThatOpensWhileAKeyIsAnsweredGetsItsKeys) {
  for (const bool during_the_answer : {false, true}) {
    SCOPED_TRACE(during_the_answer ? "a box opened during the key's answer" : "a window the key opens");
    QDialog dialog(&window);
    int result = -1;
    const auto open_and_close_by_esc = [&] {
      QTimer::singleShot(0, &dialog, [&] {
        if (QTest::qWaitForWindowActive(&dialog)) QTest::keyClick(dialog.windowHandle(), Qt::Key_Escape);
      });
      // Were its keys held back, nothing but this would end the dialog.
      QTimer::singleShot(10000, &dialog, [&] { dialog.done(2); });
      result = dialog.exec();
      g_answering = false;  // the answer is over once the box is
    };
    // The key comes while a run waits, as the review's Up does during a game.
    bool run_waits = true;
    window.onPress = [&](int) {
      {
        const platform::KeyAnswer answer(platform::ThePump());
        if (during_the_answer) {
          QTimer::singleShot(0, &dialog, open_and_close_by_esc);
          g_answering = true;
          platform::ThePump().waitWhile(g_answering);
        } else {
          open_and_close_by_esc();
        }
      }
      run_waits = false;
    };
    QTimer::singleShot(0, &window, [&] { QTest::keyClick(window.windowHandle(), Qt::Key_A); });
    platform::ThePump().waitWhile(run_waits);
    EXPECT_EQ(result, QDialog::Rejected) << "Esc never reached the window";
  }
}

TEST_P(KeyQueue, AWaitThatAnswersNoKeyLetsKeysInAsTheyCome) {
  // A run waits for its speech; the key that ends the wait is handled inside it.
  bool run_waits = true;
  window.onPress = [&](int) { run_waits = false; };
  QTimer::singleShot(0, &window, [this] { QTest::keyClick(window.windowHandle(), Qt::Key_X); });
  platform::ThePump().waitWhile(run_waits);
  EXPECT_EQ(window.log, (std::vector<std::string>{"begin x", "end x"}));
  EXPECT_EQ(g_cuts, 0);
}

// A run's sleep (a beep's length, a pause mark) keeps the keys for after it, in their order, but lets
// a close through: a window closed by the desktop in the middle of it closes then, and the sleep still
// lasts its length.
TEST_P(KeyQueue, ASleepOfARunKeepsTheKeysForAfterItButLetsACloseThrough) {
  platform::QtClock clock(platform::TheClock(), *g_pump);
  bool sleeping = false;
  bool closed_while_sleeping = false;
  QTimer::singleShot(0, &window, [&] {
    QTest::keyClick(window.windowHandle(), Qt::Key_A);
    QTest::keyClick(window.windowHandle(), Qt::Key_B);
  });
  QTimer::singleShot(10, &window, [&] {
    window.close();
    closed_while_sleeping = sleeping && !window.isVisible();
  });
  const auto before = clock.now();
  sleeping = true;
  clock.sleepFor(std::chrono::milliseconds(200));
  sleeping = false;
  EXPECT_TRUE(closed_while_sleeping) << "the close waited for the end of the sleep";
  EXPECT_GE(clock.now() - before, std::chrono::milliseconds(200)) << "the sleep ended early";
  EXPECT_TRUE(window.log.empty()) << "a key was handled during the sleep";
  EXPECT_TRUE(QTest::qWaitFor([&] { return window.log.size() == 4; })) << ::testing::PrintToString(window.log);
  EXPECT_EQ(window.log, (std::vector<std::string>{"begin a", "end a", "begin b", "end b"}));
}

// Beside a screen reader, Alt of Alt+P reaches the window after P's shortcut has opened a menu that
// speaks: that Alt came late and must cut nothing. A key is late only after a shortcut: not alone,
// not before another plain key, not pressed again before the bridge hands its first press on (a key
// held down repeats), with or without a bridge.
TEST_P(KeyQueue, AKeyHandedOnAfterAnotherKeysShortcutCameLate) {
  const bool beside = GetParam();
  struct Case {
    const char* what;
    std::function<void(QWindow*)> type;
    std::vector<std::pair<int, bool>> presses;  // each press handled, and whether it came late
  };
  const std::vector<Case> cases = {
      {"Alt+P, then X",
       [](QWindow* w) {
         QTest::keyClick(w, Qt::Key_P, Qt::AltModifier);  // Alt down, P down and up, Alt up
         QTest::keyClick(w, Qt::Key_X);
       },
       {{Qt::Key_Alt, beside}, {Qt::Key_X, false}}},
      {"A, then B before the bridge hands A on (no shortcut ran between)",
       [](QWindow* w) {
         QTest::keyClick(w, Qt::Key_A);
         QTest::keyClick(w, Qt::Key_B);
       },
       {{Qt::Key_A, false}, {Qt::Key_B, false}}},
      {"A twice at once",
       [](QWindow* w) {
         QTest::keyClick(w, Qt::Key_A);
         QTest::keyClick(w, Qt::Key_A);
       },
       {{Qt::Key_A, false}, {Qt::Key_A, false}}},
  };
  int shortcuts = 0;
  QShortcut menu(QKeySequence(Qt::ALT | Qt::Key_P), &window);
  QObject::connect(&menu, &QShortcut::activated, [&] { ++shortcuts; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::pair<int, bool>> presses;
    window.onPress = [&](int key) { presses.emplace_back(key, g_pump->deliveringLateKey()); };
    c.type(window.windowHandle());
    ASSERT_TRUE(QTest::qWaitFor([&] { return presses.size() == c.presses.size(); })) << ::testing::PrintToString(presses);
    EXPECT_EQ(presses, c.presses);
  }
  EXPECT_EQ(shortcuts, 1);
}

// Only a bridge makes a key late.
class LateKey : public KeyQueue {};
INSTANTIATE_TEST_SUITE_P(ScreenReader, LateKey, ::testing::Values(true),
                         [](const ::testing::TestParamInfo<bool>&) { return "Beside"; });

// A late key held back during an answer cuts nothing, then or when it is handed on.
TEST_P(LateKey, HeldBackDuringAnAnswerItCutsNothing) {
  std::vector<bool> late;
  QShortcut menu(QKeySequence(Qt::ALT | Qt::Key_P), &window);
  // P's shortcut answers, and Alt comes during the answer.
  QObject::connect(&menu, &QShortcut::activated, [&] {
    const platform::KeyAnswer answer(platform::ThePump());
    SayAnswer();
  });
  window.onPress = [&](int) { late.push_back(g_pump->deliveringLateKey()); };
  QTest::keyClick(window.windowHandle(), Qt::Key_P, Qt::AltModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !late.empty(); }));
  EXPECT_EQ(late, std::vector<bool>{true});
  EXPECT_EQ(g_cuts, 0) << "the late Alt cut the answer to P";
}

// A window whose key presses run `onPress`, opened from a key's handler.
class KeyDialog final : public QDialog {
 public:
  using QDialog::QDialog;
  std::function<void(int key)> onPress;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (onPress) onPress(event->key());
  }
};

// A late key whose handler opens a window: the keys typed there are not late, and neither is the
// rest of the handler once the window has closed (its stops cut again: a box's close silences it).
TEST_P(LateKey, ALoopInsideALateKeysHandlerEndsItsLateness) {
  QShortcut menu(QKeySequence(Qt::ALT | Qt::Key_P), &window);
  std::vector<std::pair<int, bool>> presses;
  bool late_after_the_window = true;
  window.onPress = [&](int key) {
    presses.emplace_back(key, g_pump->deliveringLateKey());
    if (key != Qt::Key_Alt) return;
    KeyDialog dialog(&window);
    dialog.onPress = [&](int k) {
      presses.emplace_back(k, g_pump->deliveringLateKey());
      dialog.accept();
    };
    QTimer::singleShot(0, &dialog, [&] {
      if (QTest::qWaitForWindowActive(&dialog)) QTest::keyClick(dialog.windowHandle(), Qt::Key_X);
    });
    QTimer::singleShot(10000, &dialog, [&] { dialog.done(2); });
    dialog.exec();
    late_after_the_window = g_pump->deliveringLateKey();
  };
  QTest::keyClick(window.windowHandle(), Qt::Key_P, Qt::AltModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return presses.size() == 2; })) << ::testing::PrintToString(presses);
  EXPECT_EQ(presses, (std::vector<std::pair<int, bool>>{{Qt::Key_Alt, true}, {Qt::Key_X, false}}));
  EXPECT_FALSE(late_after_the_window);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  platform::QtEventPump pump;
  shell::Application app(argc, argv, pump);
  pump.onKeyHeldBack([] {
    ++g_cuts;
    g_answering = false;
  });
  platform::InstallServices({&pump, nullptr, nullptr, nullptr});
  g_pump = &pump;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
