// The braille display following the program's windows, on real widgets, over a display that records
// what it shows.
#include "shell/braille_bridge.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QVBoxLayout>

#include <string>
#include <vector>

namespace {

struct Shown {
  std::string text;
  int cursor;
  bool operator==(const Shown&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Shown& shown) {
  return out << '"' << shown.text << "\" cursor " << shown.cursor;
}

class RecordingDisplay final : public platform::BrailleDisplay {
 public:
  int width() const override { return cells; }
  void show(std::string_view text, int cursor) override { shown.push_back({std::string(text), cursor}); }
  void release() override { shown.push_back({"<released>", -1}); }
  void setListener(std::function<void(const platform::BrailleKeyPress*)> listener) override { m_listener = listener; }
  void press(platform::BrailleKey key, int cell = 0) {
    const platform::BrailleKeyPress press{key, cell};
    m_listener(&press);
  }
  void cameOrWent() { m_listener(nullptr); }
  Shown last() const { return shown.empty() ? Shown{"<nothing>", -2} : shown.back(); }

  int cells = 20;
  std::vector<Shown> shown;

 private:
  std::function<void(const platform::BrailleKeyPress*)> m_listener;
};

// A top-level window holding one control.
template <typename Control>
struct Window {
  QWidget window;
  Control* control = new Control(&window);
  Window() { (new QVBoxLayout(&window))->addWidget(control); }
  void bringToFront() {
    window.show();
    window.activateWindow();
    control->setFocus();
    QApplication::processEvents();
  }
};

// Waits for the display to show `expected`: the bridge follows the caret at the next pass of events.
::testing::AssertionResult Shows(const RecordingDisplay& display, const Shown& expected) {
  if (QTest::qWaitFor([&] { return display.last() == expected; }, 5000)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the display shows " << display.last() << ", not " << expected;
}

// Lets what the last change set off run, so that a test can see nothing more is shown.
void LetPendingEventsRun() { QApplication::processEvents(); }

void PutCaret(QPlainTextEdit& text, int line, int column) {
  QTextCursor caret(text.document()->findBlockByNumber(line));
  caret.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, column);
  text.setTextCursor(caret);
}

class BrailleBridgeTest : public ::testing::Test {
 protected:
  BrailleBridgeTest()
      : bridge(display, *output.control, *review.control, *input.control, [this](int column) { routed.push_back(column); }) {}

  RecordingDisplay display;
  Window<QPlainTextEdit> output;
  Window<QPlainTextEdit> review;
  Window<QLineEdit> input;
  Window<QPushButton> other;
  std::vector<int> routed;
  shell::BrailleBridge bridge;
};

TEST_F(BrailleBridgeTest, TheDisplayFollowsTheWindowInFrontAndWhatItsCaretIsOn) {
  output.control->setPlainText("dobry vecer;\nhra hokej.\n\n");
  output.bringToFront();
  ASSERT_EQ(bridge.source(), shell::BrailleBridge::Source::Output);
  // The cursor waits at the start of the empty row under what was just written: that row is shown.
  PutCaret(*output.control, 2, 0);
  EXPECT_TRUE(Shows(display, {"hra hokej.", -1}));
  PutCaret(*output.control, 0, 4);
  EXPECT_TRUE(Shows(display, {"dobry vecer;", 4}));
  // Setting the whole text, then the caret, shows the end of it once.
  const std::size_t before = display.shown.size();
  output.control->setPlainText("kolko chces striel?\n");
  PutCaret(*output.control, 0, 6);
  EXPECT_TRUE(Shows(display, {"kolko chces striel?", 6}));
  LetPendingEventsRun();
  EXPECT_EQ(display.shown.size(), before + 1);

  review.control->setPlainText("first line\nsecond line of the review, longer than the display");
  review.bringToFront();
  PutCaret(*review.control, 1, 30);
  EXPECT_TRUE(Shows(display, {"eview, longer than t", 10}));
  display.press(platform::BrailleKey::PanLeft);
  EXPECT_EQ(display.last(), (Shown{"second line of the r", -1}));
  display.press(platform::BrailleKey::Route, 7);
  EXPECT_EQ(routed, std::vector<int>{7});
  display.press(platform::BrailleKey::Route, 19);
  EXPECT_EQ(routed, (std::vector<int>{7, 19}));

  input.bringToFront();
  QTest::keyClicks(input.control, "10");
  EXPECT_TRUE(Shows(display, {"10", 2}));
  // Routing keys move only the review's caret.
  display.press(platform::BrailleKey::Route, 0);
  EXPECT_EQ(routed.size(), 2u);

  other.bringToFront();
  EXPECT_EQ(display.last(), (Shown{"<released>", -1}));
  display.press(platform::BrailleKey::PanRight);
  EXPECT_EQ(display.last(), (Shown{"<released>", -1}));
}

TEST_F(BrailleBridgeTest, ADisplayThatComesLaterShowsTheWindowInFront) {
  display.cells = 0;
  input.control->setText("abc");
  input.bringToFront();
  LetPendingEventsRun();
  EXPECT_TRUE(display.shown.empty());
  display.cells = 40;
  display.cameOrWent();
  EXPECT_EQ(display.last(), (Shown{"abc", 3}));
}

}  // namespace
