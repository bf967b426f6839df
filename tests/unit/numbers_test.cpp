/*
 * Pins down three conversions between numbers and text: NumberText for output, TextValue for
 * lenient reading of program text, and ParseUserNumber for strict reading of typed input.
 * NumberText and ParseUserNumber take the decimal separator from Machine(), so the tests set it
 * before each call, while TextValue accepts only the point.
 */
#include "runtime/numbers.h"

#include <cmath>
#include <limits>

#include "platform/errors.h"
#include "runtime_fixture.h"

namespace {

using runtime::Machine;

class Numbers : public RuntimeTest {};

// At most 15 significant digits are kept, which turns 0.1 + 0.2 into 0,3. Plain notation covers
// 999999999999999 but not 1e15, and 0.0001 but not 0.00001; beyond that the exponent has no plus
// sign and no padding. Negative zero loses its sign.
TEST_F(Numbers, NumberTextGeneralForm) {
  struct Row {
    double value;
    char separator;
    const char* text;
  } rows[] = {
      {10, ',', "10"},
      {0, ',', "0"},
      {-0.0, ',', "0"},
      {-3, ',', "-3"},
      {100, '.', "100"},
      {12.5, ',', "12,5"},
      {12.5, '.', "12.5"},
      {-0.5, ',', "-0,5"},
      {0.1 + 0.2, ',', "0,3"},
      {1.0 / 3, ',', "0,333333333333333"},
      {2.0 / 3, '.', "0.666666666666667"},
      {123456.789, ',', "123456,789"},
      {999999999999999.0, ',', "999999999999999"},
      {1e15, ',', "1E15"},
      {1e20, ',', "1E20"},
      {1.5e300, ',', "1,5E300"},
      {0.0001, ',', "0,0001"},
      {0.00001, ',', "1E-5"},
      {0.00000015, ',', "1,5E-7"},
      {-1e-10, '.', "-1E-10"},
      {63.6, ',', "63,6"},
      {std::numeric_limits<double>::infinity(), ',', "INF"},
      {-std::numeric_limits<double>::infinity(), ',', "-INF"},
      {std::numeric_limits<double>::quiet_NaN(), ',', "NAN"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    Machine().DecimalSeparator = row.separator;
    EXPECT_EQ(runtime::NumberText(row.value), row.text);
  }
}

// Text that is not a number as a whole gives 0, not its leading part: "12 " and "1..2" are 0,
// though blanks in front are allowed. "%1F" is hexadecimal, 16 + 15 = 31. Negating %80000000 wraps
// within 32 bits and gives the same value again.
TEST_F(Numbers, TextValueReadsLikeBasicsVal) {
  struct Row {
    const char* text;
    double value;
  } rows[] = {
      {"09", 9},       {"%FF", 255},  {"%1F", 31},  {"12 ", 0},     {"abc", 0},      {"", 0},
      {"1.5E2", 150},  {"1.5e2", 150}, {"  7", 7},  {"-2.5", -2.5}, {"+3", 3},       {"1e", 0},
      {"1,5", 0},      {"14", 14},    {"1.5E-1", 0.15}, {".", 0},  {"-", 0},        {"1..2", 0},
      // "%" spans all 32 bits, and a sign negates them as they stand.
      {"%FFFFFFFF", -1}, {"-%1", -1}, {"-%FFFFFFFF", 1}, {"%80000000", -2147483648.0},
      {"-%80000000", -2147483648.0}, {"-%7FFFFFFF", -2147483647.0},
  };
  Machine().DecimalSeparator = ',';  // must not matter
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_DOUBLE_EQ(runtime::TextValue(row.text), row.value);
  }
}

// Unlike other bad text, a misplaced or malformed "%" throws instead of giving 0. Nine digits, as
// in "%100000000", no longer fit 32 bits.
TEST_F(Numbers, AnInvalidPercentFormIsAConversionError) {
  for (const char* text : {"%", "%%", "%G", "1%", "%-", "%100000000"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(runtime::TextValue(text), platform::ConversionError);
  }
  try {
    runtime::TextValue("%G");
  } catch (const platform::ConversionError& e) {
    // The message shows the number with "$" where the text had "%".
    EXPECT_STREQ(e.what(), "'$G' is not a valid integer value");
  }
}

// Blanks on both sides are accepted here, and failure is reported by the return value, so a typed
// 0 can be told from bad input.
TEST_F(Numbers, ParseUserNumberUsesTheLocaleSeparator) {
  struct Row {
    const char* text;
    char separator;
    bool valid;
    double value;
  } rows[] = {
      {"15", ',', true, 15},     {" 15 ", ',', true, 15},   {"1,5", ',', true, 1.5},  {"1.5", ',', false, 0},
      {"1.5", '.', true, 1.5},   {"-3", ',', true, -3},     {"+3", ',', true, 3},     {"1E3", ',', true, 1000},
      {"2e-1", '.', true, 0.2},  {"abc", ',', false, 0},    {"", ',', false, 0},      {"1,5,5", ',', false, 0},
      {"1 5", ',', false, 0},    {"10x", ',', false, 0},    {"E3", ',', false, 0},    {"-", ',', false, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    Machine().DecimalSeparator = row.separator;
    // No row expects -99, so finding it afterwards shows the variable was not written.
    double value = -99;
    EXPECT_EQ(runtime::ParseUserNumber(row.text, value), row.valid);
    if (row.valid) {
      EXPECT_DOUBLE_EQ(value, row.value);
    } else {
      EXPECT_EQ(value, -99) << "a failed conversion leaves the variable";
    }
  }
}

}  // namespace
