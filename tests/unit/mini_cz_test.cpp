#include "speech/mini_cz.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "platform/cp1250.h"

namespace {

// The Czech and Slovak accented letters, small then capital, in the table's order, and the section
// sign.
const char* const kLetters[] = {"á", "Á", "ä", "Ä", "č", "Č", "ď", "Ď", "é", "É", "ě", "Ě", "í", "Í", "ĺ",
                                "Ĺ", "ľ", "Ľ", "ň", "Ň", "ó", "Ó", "ô", "Ô", "ö", "Ö", "ŕ", "Ŕ", "ř", "Ř",
                                "š", "Š", "ť", "Ť", "ú", "Ú", "ů", "Ů", "ü", "Ü", "ý", "Ý", "ž", "Ž", "§"};

// Each row that glibc can convert to must hold exactly the encoding of the letters in that code page;
// row 2 is the system's own code page. The Mac row keeps its historical byte for ľ (0xBA, where the
// Mac code page has 0xBC); no text of the system is in that code page.
TEST(MiniCZ, RowsHoldTheLettersInTheirCodePages) {
  struct Row {
    int index;
    const char* iconv_name;
  } rows[] = {{1, "CP852"}, {2, "CP1250"}, {3, "ISO-8859-2"}, {5, "MAC-CENTRALEUROPE"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.iconv_name);
    iconv_t encoder = iconv_open(row.iconv_name, "UTF-8");
    if (encoder == reinterpret_cast<iconv_t>(-1)) {
      ADD_FAILURE() << "glibc lacks " << row.iconv_name;
      continue;
    }
    for (int i = 0; i < speech::kAccentedRowLength; ++i) {
      SCOPED_TRACE(kLetters[i]);
      std::string in = kLetters[i];
      char out[4] = {};
      char* in_ptr = in.data();
      char* out_ptr = out;
      std::size_t in_left = in.size();
      std::size_t out_left = sizeof out;
      iconv(encoder, nullptr, nullptr, nullptr, nullptr);
      ASSERT_NE(iconv(encoder, &in_ptr, &in_left, &out_ptr, &out_left), static_cast<std::size_t>(-1));
      const bool historical = row.index == 5 && i == 16;
      EXPECT_EQ(historical ? 0xBA : static_cast<unsigned char>(out[0]), speech::AccentedCaseTable[row.index][i]);
    }
    iconv_close(encoder);
  }
}

TEST(MiniCZ, CapitalsAreTheEvenPositionsOfTheRow) {
  for (int row = 0; row < speech::kCodePageCount; ++row) {
    SCOPED_TRACE(row);
    for (int i = 0; i < speech::kAccentedRowLength; ++i) {
      const auto c = static_cast<char>(speech::AccentedCaseTable[row][i]);
      // The first occurrence decides: rows with plain stand-ins repeat letters.
      int first = 0;
      while (speech::AccentedCaseTable[row][first] != speech::AccentedCaseTable[row][i]) ++first;
      const bool expected = static_cast<unsigned char>(c) < 128 ? (c >= 'A' && c <= 'Z') : (first + 1) % 2 == 0;
      EXPECT_EQ(speech::IsCapitalLetter(c, static_cast<std::uint8_t>(row)), expected) << "position " << i + 1;
    }
  }
}

TEST(MiniCZ, Windows1250Cases) {
  struct Row {
    const char* name;
    std::string character;
    bool capital;
  } rows[] = {
      {"A", "A", true},       {"Z", "Z", true},    {"a", "a", false},          {"@", "@", false},
      {"[", "[", false},      {"Č", "\xC8", true}, {"č", "\xE8", false},        {"§", "\xA7", false},
      {"Ő, outside the table", "\xD5", false},     {"Ž", "\x8E", true},         {"Ľ", "\xBC", true},
      {"code 0", std::string(1, '\0'), false},     {"ÿ-like byte 0xFF", "\xFF", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(speech::IsCapitalLetter(row.character[0], speech::kWindows1250Row), row.capital);
  }
  EXPECT_FALSE(speech::IsCapitalLetter('\xC8', 8)) << "a row outside the table";
}

}  // namespace
