/*
 * Checks the runtime's random numbers, time text and left part of a text, with a fixture clock
 * whose seed and time of day the tests set by hand.
 */
#include "runtime/functions.h"

#include "runtime_fixture.h"

namespace {

using runtime::LeftText;
using runtime::Machine;
using runtime::RandomNumber;
using runtime::TimeText;

class Functions : public RuntimeTest {};

TEST_F(Functions, RandomNumberKeepsTheSecondDrawForArgumentZero) {
  EXPECT_EQ(RandomNumber(0), 0);
  const double first = RandomNumber(1);
  const double second = RandomNumber(1);
  for (double value : {first, second}) {
    EXPECT_GE(value, 0.0);
    EXPECT_LT(value, 1.0);
  }
  // A call with 1 keeps a number other than the one it returns, so this equals neither result
  // above.
  const double kept = RandomNumber(0);
  EXPECT_EQ(kept, Machine().LastRandom);
  EXPECT_NE(kept, first);
  EXPECT_NE(kept, second);
  EXPECT_EQ(RandomNumber(0), kept) << "argument 0 draws nothing";
}

TEST_F(Functions, ANegativeArgumentSeedsFromTheClock) {
  clock.seed = 99;
  RandomNumber(-1);
  const double a = RandomNumber(1);
  // The same clock seed starts the same sequence again, so the first draw repeats.
  RandomNumber(-1);
  EXPECT_EQ(RandomNumber(1), a);
  clock.seed = 100;
  runtime::SeedRandomFromClock();
  EXPECT_NE(RandomNumber(1), a);
}

TEST_F(Functions, TimeTextAndItsLeftParts) {
  clock.timeOfDay = {9, 5, 41};
  EXPECT_EQ(TimeText(), "09 05 41 ");
  clock.timeOfDay = {14, 5, 9};
  const std::string now = TimeText();
  // The count is cut to a whole number, 2.9 to 2. Zero and below give nothing, and 100 gives the
  // nine characters there are.
  struct Row {
    double count;
    const char* left;
  } rows[] = {{2, "14"}, {5, "14 05"}, {0, ""}, {-1, ""}, {2.9, "14"}, {100, "14 05 09 "}, {9, "14 05 09 "}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.count);
    EXPECT_EQ(LeftText(now, row.count), row.left);
  }
}

}  // namespace
