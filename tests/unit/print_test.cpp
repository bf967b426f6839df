/*
 * Checks how printed text reaches both the screen and the voice. PrintText writes the whole text
 * first, then turns leading punctuation into sleeps on the fake clock and hands the rest to the
 * recording engine; PrintNumber formats a number and speaks it without pauses. The first number or
 * the last argument selects the print mode, which decides where the cursor goes next.
 */
#include "runtime/print.h"

#include <chrono>

#include "runtime_fixture.h"

namespace {

using namespace std::chrono_literals;
using runtime::Machine;
using runtime::PrintNumber;
using runtime::PrintText;
using Pos = std::pair<int, int>;
using Texts = std::vector<std::string>;
using Sleeps = std::vector<std::chrono::milliseconds>;

class Print : public RuntimeTest {};

// Blanks before the first mark are skipped, each leading mark becomes one 300 ms sleep, and the
// first other character starts the spoken part. "  .,x" gives two sleeps and "x"; without a
// leading mark, blanks are spoken too.
TEST_F(Print, LeadingMarksArePausesAndTheRestIsSpoken) {
  struct Row {
    const char* name;
    std::string text;
    int pauses;
    Texts spoken;
  } rows[] = {
      {"a lone comma", ",", 1, {}},
      {"marks around a word", ";zprava;,", 1, {"zprava;,"}},
      {"blanks, then two marks", "  .,x", 2, {"x"}},
      {"a blank after a mark ends the pauses", ", a", 1, {" a"}},
      {"question mark and full stop count", "?.;,end", 4, {"end"}},
      {"marks inside are spoken", "a, b.", 0, {"a, b."}},
      {"only blanks are spoken as they are", "   ", 0, {"   "}},
      {"the game's key name", ",a,; brank\xE1r", 1, {"a,; brank\xE1r"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    log.clear();
    clock.sleeps.clear();
    PrintText(row.text, 0);
    EXPECT_EQ(clock.sleeps, Sleeps(static_cast<std::size_t>(row.pauses), 300ms));
    EXPECT_EQ(spoken(), row.spoken);
  }
}

TEST_F(Print, TheScreenGetsTheWholeTextBeforeAnythingIsSpoken) {
  // Runs during the speech wait, when the row must already hold the leading mark that is never
  // spoken.
  pump.then([&] { EXPECT_EQ(Line(0), Padded(";zprava;,")); });
  PrintText(";zprava;,", 0);
  EXPECT_EQ(Cursor(), Pos(0, 1));
  EXPECT_EQ(pump.passes(), 1) << "the pauses run no events; the speech wait runs one pass";
}

TEST_F(Print, EmptyTextOnlyMovesTheCursor) {
  PrintText("", 0);
  EXPECT_EQ(Cursor(), Pos(0, 1));
  EXPECT_TRUE(clock.sleeps.empty());
  EXPECT_EQ(pump.passes(), 0);
  EXPECT_TRUE(log.empty());
}

TEST_F(Print, NumbersPrintInTheirGeneralFormAndAreSpokenWithoutPauses) {
  PrintNumber(2, 10);
  // Mode 2 moves on to a tab stop: "10" ends at column 2, so the next item starts at 8.
  EXPECT_EQ(Cursor(), Pos(8, 0));
  PrintNumber(0, 33.0);
  EXPECT_EQ(Cursor(), Pos(0, 1));
  PrintNumber(0, 1e20);
  EXPECT_EQ(Line(0), Padded("10      33"));
  EXPECT_EQ(Line(1), Padded("1E20"));
  EXPECT_EQ(spoken(), (Texts{"10", "33", "1E20"}));
  EXPECT_TRUE(clock.sleeps.empty());
  EXPECT_EQ(Machine().PrintMode, 0);
}

}  // namespace
