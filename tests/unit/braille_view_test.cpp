// A line on a braille display narrower than the line, over a display that records what it shows.
#include "platform/braille/braille_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::BrailleKey;

// What one show() call passed on. The defaulted equality compares text and cursor together, so a
// right text with a wrong cursor still fails a step.
struct Shown {
  std::string text;
  int cursor;
  bool operator==(const Shown&) const = default;
};

// Appends each show() to a list instead of driving hardware. Releasing and listening do nothing,
// because these tests call the view directly and no key press comes from the display.
class RecordingDisplay final : public platform::BrailleDisplay {
 public:
  explicit RecordingDisplay(int width) : m_width(width) {}
  int width() const override { return m_width; }
  void show(std::string_view text, int cursor) override {
    // The view must cut the line to the width itself. The check sits here so that it covers each
    // call, not only the last one a test looks at.
    EXPECT_LE(static_cast<int>(text.size()), m_width);
    shown.push_back({std::string(text), cursor});
  }
  void release() override {}
  void setListener(std::function<void(const platform::BrailleKeyPress*)>) override {}
  // Calling back() on an empty vector is undefined, so a display that was shown nothing answers
  // with a value that no step expects.
  Shown last() const { return shown.empty() ? Shown{"<nothing>", -2} : shown.back(); }

  // Public and not const, so that a test can turn a width of 0 into 10 while the view already
  // holds the display.
  int m_width;
  std::vector<Shown> shown;
};

// At a width of 10 this splits into the columns 0-9, 10-19 and a short last part 20-24.
const std::string kLine = "0123456789abcdefghijKLMNO";  // 25 characters

TEST(BrailleView, TheCursorBringsItsPartIntoViewAndPanningMovesByTheWidth) {
  RecordingDisplay display(10);
  platform::BrailleView view(display);
  struct Step {
    const char* what;
    std::function<void()> act;
    Shown expected;
  };
  // The steps share one view and each starts from the state the one before left, so their order
  // matters. The cursor is given as a cell of the shown part: column 22 lies in the part that
  // starts at 20, hence cell 22 - 20 = 2. Panning left shows columns 10-19, where column 22 has no
  // cell, hence -1.
  const Step steps[] = {
      {"cursor in the first part", [&] { view.setLine(kLine, 3); }, {"0123456789", 3}},
      {"cursor in the third part", [&] { view.setLine(kLine, 22); }, {"KLMNO", 2}},
      {"pan left", [&] { EXPECT_TRUE(view.pan(BrailleKey::PanLeft)); }, {"abcdefghij", -1}},
      {"the same cursor keeps the panned part", [&] { view.setLine(kLine, 22); }, {"abcdefghij", -1}},
      {"pan left to the start", [&] { EXPECT_TRUE(view.pan(BrailleKey::PanLeft)); }, {"0123456789", -1}},
      {"no further left", [&] { EXPECT_FALSE(view.pan(BrailleKey::PanLeft)); }, {"0123456789", -1}},
      {"a moved cursor brings its part back", [&] { view.setLine(kLine, 10); }, {"abcdefghij", 0}},
      {"pan right to the last part", [&] { EXPECT_TRUE(view.pan(BrailleKey::PanRight)); }, {"KLMNO", -1}},
      {"no further right", [&] { EXPECT_FALSE(view.pan(BrailleKey::PanRight)); }, {"KLMNO", -1}},
      {"another line without a cursor starts at its beginning", [&] { view.setLine(kLine + "!", -1); }, {"0123456789", -1}},
      {"panned, then the same line again", [&] { view.pan(BrailleKey::PanRight); view.setLine(kLine + "!", -1); },
       {"abcdefghij", -1}},
      {"a shorter line", [&] { view.setLine("short", -1); }, {"short", -1}},
      {"the caret just past the end of a full part", [&] { view.setLine("0123456789", 10); }, {"", 0}},
      {"an empty line", [&] { view.setLine("", -1); }, {"", -1}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    // A refused pan need not show anything: the last record then still holds the part from the
    // step before.
    EXPECT_EQ(display.last(), step.expected);
  }
}

TEST(BrailleView, RoutingKeysNameTheColumnUnderThemWithinTheLine) {
  RecordingDisplay display(10);
  platform::BrailleView view(display);
  // Column 12 brings the part 10-19 into view, so cell 0 is column 10 and cell 9 is column 19.
  view.setLine(kLine, 12);
  EXPECT_EQ(view.columnOfCell(0), 10);
  EXPECT_EQ(view.columnOfCell(9), 19);
  // Now the part starts at 20: cell 4 is column 24, the last character, and cell 5 would be column
  // 25, which the line does not have.
  view.pan(BrailleKey::PanRight);
  EXPECT_EQ(view.columnOfCell(4), 24);
  EXPECT_EQ(view.columnOfCell(5), -1);  // past the line's end
  EXPECT_EQ(view.columnOfCell(10), -1);  // past the display's end
  EXPECT_EQ(view.columnOfCell(-1), -1);
}

// No display yet: nothing is shown, and the line is kept for when one comes.
TEST(BrailleView, ALineSetBeforeTheDisplayCameIsShownWhenItComes) {
  RecordingDisplay display(0);
  platform::BrailleView view(display);
  view.setLine(kLine, 14);
  EXPECT_FALSE(view.pan(BrailleKey::PanRight));
  EXPECT_TRUE(display.shown.empty());
  // The view is not told of the new width. The refresh that follows has to ask for it again and
  // find the part for the kept cursor: 14 - 10 = cell 4.
  display.m_width = 10;
  view.refresh();
  EXPECT_EQ(display.last(), (Shown{"abcdefghij", 4}));
}

}  // namespace
