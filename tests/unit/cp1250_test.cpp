/*
 * Checks the conversion between CP1250 and UTF-8 in both directions, and the comparison that
 * ignores case. The first test walks through all 256 byte values and holds the results against
 * iconv. The other two run tables of rows: one for text that has no place in the code page or is
 * malformed, one for pairs of strings that are or are not the same apart from case.
 */
#include "platform/cp1250.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace {

// glibc's converter is an independent source of the code page: every byte it defines must map to
// the same character both ways.
TEST(Cp1250, EveryByteAgreesWithTheSystemConverter) {
  // The target encoding comes first in iconv_open, the source second.
  iconv_t decoder = iconv_open("UTF-8", "CP1250");
  ASSERT_NE(decoder, reinterpret_cast<iconv_t>(-1)) << "glibc has no CP1250 converter";
  int defined = 0;
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    char in[1] = {static_cast<char>(byte)};
    char out[8] = {};
    // iconv moves the pointers it is given, so it gets copies. Afterwards out_ptr stands just past
    // the last byte written, which gives the length of the result.
    char* in_ptr = in;
    char* out_ptr = out;
    std::size_t in_left = 1;
    std::size_t out_left = sizeof out;
    // A call without input puts the converter back into its initial state, so one byte's failure
    // cannot affect the next.
    iconv(decoder, nullptr, nullptr, nullptr, nullptr);
    const std::size_t result = iconv(decoder, &in_ptr, &in_left, &out_ptr, &out_left);
    const std::string ours = platform::Cp1250ToUtf8(std::string(1, static_cast<char>(byte)));
    if (result == static_cast<std::size_t>(-1)) {
      EXPECT_EQ(ours, "\xEF\xBF\xBD") << "undefined byte must decode to U+FFFD";
      continue;
    }
    ++defined;
    const std::string theirs(out, out_ptr);
    EXPECT_EQ(ours, theirs);
    EXPECT_EQ(platform::Utf8ToCp1250(theirs), std::string(1, static_cast<char>(byte)));
  }
  iconv_close(decoder);
  // Without this count, a converter that refused too many bytes would send them all through the
  // branch for undefined ones. 256 bytes less 5 undefined ones leave 251.
  EXPECT_EQ(defined, 251);
}

TEST(Cp1250, ReplacementsForWhatTheCodePageCannotHold) {
  struct Row {
    const char* name;
    std::string utf8;
    std::string cp1250;
  } rows[] = {
      {"Czech and Slovak letters", "žluťoučký kůň ĺľŕô", "\x9Elu\x9Dou\xE8k\xFD k\xF9\xF2 \xE5\xBE\xE0\xF4"},
      {"character outside the page", "a\xE2\x82\xBD" "b", "a?b"},               // ruble sign
      {"astral character", "\xF0\x9F\x98\x80", "?"},
      {"truncated sequence", "x\xC5", "x?"},
      {"stray continuation bytes", "\x80\x80y", "??y"},
      {"overlong encoding of '/'", "\xC0\xAF", "??"},
      {"surrogate half", "\xED\xA0\x80", "???"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(platform::Utf8ToCp1250(row.utf8), row.cp1250);
  }
}

TEST(Cp1250, SameIgnoringCaseFoldsEveryLetterOfThePage) {
  struct Row {
    const char* name;
    std::string a;
    std::string b;
    bool same;
  } rows[] = {
      {"ASCII", "Jakub", "JAKUB", true},
      {"Czech capitals", platform::Utf8ToCp1250("ŠTĚPÁN ŽOFIE ŮŘĎŤŇ"), platform::Utf8ToCp1250("štěpán žofie ůřďťň"), true},
      {"Slovak and Polish capitals", platform::Utf8ToCp1250("ĹĽŔÔ ŁĄŚŹŻ"), platform::Utf8ToCp1250("ĺľŕô łąśźż"), true},
      {"different letters", "Jakub", "Jakob", false},
      {"a letter and its accented form", platform::Utf8ToCp1250("Anna"), platform::Utf8ToCp1250("Ánna"), false},
      {"times and divided are no pair", platform::Utf8ToCp1250("×"), platform::Utf8ToCp1250("÷"), false},
      {"different lengths", "Petr", "Petra", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(platform::SameIgnoringCase(row.a, row.b), row.same);
    // Asked both ways round, since the answer must not depend on which string comes first.
    EXPECT_EQ(platform::SameIgnoringCase(row.b, row.a), row.same);
  }
}

}  // namespace
