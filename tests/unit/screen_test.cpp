/*
 * Checks the text screen of 24 rows by 80 columns, where WriteScreen puts text at the shared
 * cursor and wraps or scrolls as needed. The print mode decides what follows the text: 0 starts a
 * new row, 1 leaves the cursor behind the last character, 2 moves it to a tab stop.
 */
#include "runtime/screen.h"

#include <random>

#include "runtime_fixture.h"

namespace {

using runtime::Machine;
using runtime::WriteScreen;
using Pos = std::pair<int, int>;

class Screen : public RuntimeTest {
 protected:
  // WriteScreen takes its mode from the machine, so it has to be set before the call.
  static void Write(std::string_view text, std::uint8_t mode) {
    Machine().PrintMode = mode;
    WriteScreen(text);
  }
};

TEST_F(Screen, LongTextWrapsOntoTheNextRow) {
  const std::string text = std::string(80, 'a') + std::string(20, 'b');
  SetCursor(0, 5);
  Write(text, 0);
  EXPECT_EQ(Line(5), std::string(80, 'a'));
  EXPECT_EQ(Line(6), Padded(std::string(20, 'b')));
  EXPECT_EQ(Cursor(), Pos(0, 7));
}

// A row never written is an empty string; writing at column 30 fills the gap before it with
// blanks.
TEST_F(Screen, TextFromAColumnFillsTheRowThenWraps) {
  SetCursor(30, 5);
  Write(std::string(50, 'x') + std::string(10, 'y'), 1);
  EXPECT_EQ(Line(5), std::string(30, ' ') + std::string(50, 'x'));
  EXPECT_EQ(Line(6), Padded(std::string(10, 'y')));
  EXPECT_EQ(Cursor(), Pos(10, 6));
}

// Column 80 is a valid resting place. The wrap is put off until there is a character to place, so
// a row filled exactly does not use up the next one.
TEST_F(Screen, AFullRowLeavesTheCursorAtColumn80UntilTheNextNonEmptyText) {
  SetCursor(0, 3);
  Write(std::string(80, 'f'), 1);
  EXPECT_EQ(Cursor(), Pos(80, 3));
  Write("", 1);
  EXPECT_EQ(Cursor(), Pos(80, 3));
  EXPECT_EQ(Line(4), "");
  Write("z", 1);
  EXPECT_EQ(Cursor(), Pos(1, 4));
  EXPECT_EQ(Line(4), Padded("z"));
  EXPECT_EQ(Line(3), std::string(80, 'f'));
}

TEST_F(Screen, NewLineOnTheLastRowScrollsTheScreenUp) {
  for (int row = 0; row < 24; ++row) Machine().screenLines[row] = "row " + std::to_string(row);
  SetCursor(0, 23);
  Write("last", 0);
  EXPECT_EQ(Line(0), "row 1");
  EXPECT_EQ(Line(21), "row 22");
  // "last" covers only the first four characters of "row 23", and the scroll then lifts the result
  // to row 22.
  EXPECT_EQ(Line(22), Padded("last23"));
  EXPECT_EQ(Line(23), "");
  EXPECT_EQ(Cursor(), Pos(0, 23));
}

// 200 characters take 80 + 80 + 40, so two wraps scroll twice and "row 2" becomes the top row.
TEST_F(Screen, ALongTextOnTheLastRowScrollsOncePerRowItWrapsOnto) {
  for (int row = 0; row < 24; ++row) Machine().screenLines[row] = "row " + std::to_string(row);
  SetCursor(0, 23);
  Write(std::string(80, 'a') + std::string(80, 'b') + std::string(40, 'c'), 1);
  EXPECT_EQ(Line(0), "row 2");
  EXPECT_EQ(Line(21), std::string(80, 'a'));
  EXPECT_EQ(Line(22), std::string(80, 'b'));
  EXPECT_EQ(Line(23), Padded(std::string(40, 'c')));
  EXPECT_EQ(Cursor(), Pos(40, 23));
}

TEST_F(Screen, EmptyTextWithNewLineFillsTheRowAndMovesOn) {
  SetCursor(0, 2);
  Write("", 0);
  EXPECT_EQ(Line(2), std::string(80, ' '));
  EXPECT_EQ(Cursor(), Pos(0, 3));
}

TEST_F(Screen, OverwritesOnlyTheCharactersCovered) {
  Machine().screenLines[4] = std::string(90, '.');
  SetCursor(10, 4);
  Write("abc", 1);
  // The row held 90 characters and still does, 10 + 3 + 77: a longer row is not cut to 80.
  EXPECT_EQ(Line(4), std::string(10, '.') + "abc" + std::string(77, '.'));
}

// Multiples of 8 up to 72 stay put, and other columns advance to the next multiple, except that
// one past a multiple moves a single column: 9 goes to 10, 12 to 16. From 73 on the cursor goes to
// the next row.
TEST_F(Screen, TabStops) {
  struct Row {
    int column;
    Pos after;
  } rows[] = {{5, {8, 0}},   {9, {10, 0}},  {12, {16, 0}}, {16, {16, 0}}, {65, {66, 0}}, {72, {72, 0}},
              {73, {0, 1}},  {79, {0, 1}},  {80, {0, 1}},  {0, {0, 0}},   {1, {2, 0}},   {7, {8, 0}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.column);
    SetCursor(0, 0);
    Write(std::string(static_cast<std::size_t>(row.column), 't'), 2);
    EXPECT_EQ(Cursor(), row.after);
  }
}

// The first item is 9 characters long, so "10" starts at column 10, ends at 12, and the last item
// starts at 16.
TEST_F(Screen, ItemsPrintedWithTabStopsShareOneLine) {
  SetCursor(0, 0);
  Write("hraj, m\xE1\x9A", 2);
  Write("10", 2);
  Write("striel.", 0);
  EXPECT_EQ(Line(0), Padded("hraj, m\xE1\x9A 10    striel."));
  EXPECT_EQ(Cursor(), Pos(0, 1));
}

TEST_F(Screen, AnyTextInAnyModeKeepsTheScreenAndCursorInBounds) {
  // A fixed seed repeats the same sequence in each run. The cursor carries over between writes, so
  // texts start from many different positions.
  std::mt19937 random(7);
  for (int i = 0; i < 3000; ++i) {
    const std::size_t length = random() % 400;
    Write(std::string(length, static_cast<char>('a' + i % 26)), static_cast<std::uint8_t>(random() % 4));
    const auto [col, row] = Cursor();
    ASSERT_LE(col, 80);
    ASSERT_LE(row, 23);
  }
  EXPECT_EQ(Machine().screenLines.size(), 24u);
}

// Only the column, the pending input and the last tone go back to their starting values.
TEST_F(Screen, ResetRuntimeKeepsTheRowAndTheScreen) {
  Machine().screenLines[9] = "kept";
  Machine().InputRemainder = "7";
  Machine().LastToneSet = 4;
  Machine().LastToneDuration = 140;
  SetCursor(14, 9);
  runtime::ResetRuntime();
  EXPECT_EQ(Cursor(), Pos(0, 9));
  EXPECT_EQ(Line(9), "kept");
  EXPECT_EQ(Machine().InputRemainder, "");
  EXPECT_EQ(Machine().LastToneSet, 1);
  EXPECT_EQ(Machine().LastToneDuration, 1);
}

TEST_F(Screen, TheWindowHearsOfEveryWrite) {
  int changes = 0;
  Machine().screenChanged = [&] { ++changes; };
  Write("a", 0);
  Write("", 0);
  // Empty text counts as well, and each write reports once.
  EXPECT_EQ(changes, 2);
}

}  // namespace
