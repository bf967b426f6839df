// data/czech.ebt as the program reads it, checked against liblouis's own reading of every chord.
#include <liblouis/liblouis.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "keyboard/tables.h"
#include "platform/cp1250.h"
#include "tests/unit/test_support.h"

namespace {

using keyboard::Tables;
using testing_support::TempWorkDir;
using testing_support::W;

const std::string kTableFile = std::string(LUNIRA_DATA_DIR) + "/czech.ebt";
constexpr const char* kCzech = "cs-g1.ctb";
constexpr const char* kSlovak = "sk-g1.ctb";
// The Slovak alphabet's letters that may come from the Slovak table (UTF-8).
constexpr const char* kSlovakLetters = "áäčďéíĺľňóôŕšťúýžÁÄČĎÉÍĹĽŇÓÔŔŠŤÚÝŽ";

// Dot bits of one cell from a dot string: "1".."123456" in strictly rising order, or " " for the
// blank cell; nothing for anything else.
std::optional<unsigned> ParseDots(const std::string& dots) {
  if (dots == " ") return 0u;
  if (dots.empty()) return std::nullopt;
  unsigned bits = 0;
  char previous = '0';
  for (char d : dots) {
    if (d <= previous || d > '6') return std::nullopt;
    bits |= 1u << (d - '1');
    previous = d;
  }
  return bits;
}

// What liblouis reads the cells as, in Windows-1250 ("?" where the code page has no such character).
std::string LouisReads(const char* table, const std::vector<unsigned>& cells) {
  std::vector<widechar> in;
  for (unsigned bits : cells) in.push_back(static_cast<widechar>(LOU_DOTS | bits));
  std::vector<widechar> out(64);
  int in_length = static_cast<int>(in.size());
  int out_length = static_cast<int>(out.size());
  if (!lou_backTranslateString(table, in.data(), &in_length, out.data(), &out_length, nullptr, nullptr, dotsIO)) {
    return "<liblouis failed>";
  }
  std::string text;
  for (int i = 0; i < out_length; ++i) {
    unsigned char byte = '?';
    platform::CodePointToCp1250(static_cast<char32_t>(out[static_cast<std::size_t>(i)]), byte);
    text.push_back(static_cast<char>(byte));
  }
  return text;
}

class CzechBrailleTable : public ::testing::Test {
 protected:
  void SetUp() override {
    keyboard::ResetKeyboardTables();
    Tables().BrailleTableFile = kTableFile;
    ASSERT_NO_THROW(keyboard::LoadBrailleTable());
  }
  void TearDown() override { keyboard::ResetKeyboardTables(); }

  static std::vector<keyboard::brlchartype> Entries() {
    return {Tables().CharTable.begin() + 1, Tables().CharTable.begin() + 1 + Tables().CharCount};
  }

  static std::optional<std::string> PrefixDots(const std::string& name) {
    for (int i = 1; i <= Tables().PrefixCount; ++i) {
      if (Tables().PrefixTable[i].name == name) return Tables().PrefixTable[i].dots;
    }
    return std::nullopt;
  }

  // The chords that type `text` (Windows-1250) under `group`, sorted.
  static std::vector<std::string> ChordsOf(const std::string& group, const std::string& text) {
    std::vector<std::string> chords;
    for (const auto& entry : Entries()) {
      if (entry.group == group && entry.text == text) chords.push_back(entry.dots);
    }
    std::sort(chords.begin(), chords.end());
    return chords;
  }

  static std::string Show(const keyboard::brlchartype& entry) {
    return "[" + entry.group + "] " + platform::Cp1250ToUtf8(entry.text) + "=" + entry.dots;
  }
};

TEST_F(CzechBrailleTable, LoadsWholeWithTheCapitalAndNumberSigns) {
  EXPECT_EQ(Tables().PrefixCount, 2);
  EXPECT_EQ(PrefixDots("#cap"), "6");
  EXPECT_EQ(PrefixDots("#num"), "3456");

  // Every entry line of the file reached the table: none fell past the reader's 255 slots.
  const std::string bytes = testing_support::ReadFile(kTableFile);
  int entry_lines = 0;
  bool in_entries = false;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    const std::string line = bytes.substr(start, end - start);
    if (!line.empty() && line.front() == '[') {
      in_entries = line == "[characters]" || line.starts_with("[#");
    } else if (in_entries && !line.empty()) {
      ++entry_lines;
    }
    start = end + 1;
  }
  EXPECT_GT(entry_lines, 100);
  EXPECT_EQ(Tables().CharCount, entry_lines);
}

TEST_F(CzechBrailleTable, EveryEntryIsWhatLiblouisReadsItsChordAs) {
  for (const auto& entry : Entries()) {
    SCOPED_TRACE(Show(entry));
    std::vector<unsigned> cells;
    if (!entry.group.empty()) {
      const std::optional<std::string> prefix = PrefixDots(entry.group);
      ASSERT_TRUE(prefix.has_value());
      cells.push_back(ParseDots(*prefix).value_or(0xFF));
    }
    const std::optional<unsigned> dots = ParseDots(entry.dots);
    ASSERT_TRUE(dots.has_value());
    cells.push_back(*dots);

    const std::string czech = LouisReads(kCzech, cells);
    if (czech == entry.text) continue;
    // Only the Slovak letters the Czech table lacks may come from the Slovak table.
    EXPECT_NE(W(kSlovakLetters).find(entry.text), std::string::npos)
        << "liblouis's Czech table reads this chord as " << platform::Cp1250ToUtf8(czech);
    EXPECT_EQ(LouisReads(kSlovak, cells), entry.text);
  }
}

// The chord reader tries the prefixes first and takes the first matching entry, so an entry on a
// prefix chord, a repeated chord, a malformed dot string or a group no prefix selects is dead.
TEST_F(CzechBrailleTable, EveryEntryCanBeTyped) {
  std::set<std::pair<std::string, std::string>> seen;
  for (const auto& entry : Entries()) {
    SCOPED_TRACE(Show(entry));
    EXPECT_FALSE(entry.text.empty());
    EXPECT_TRUE(ParseDots(entry.dots).has_value());
    if (entry.dots == " ") {
      EXPECT_EQ(entry.text, " ");
    }
    for (int i = 1; i <= Tables().PrefixCount; ++i) EXPECT_NE(entry.dots, Tables().PrefixTable[i].dots);
    EXPECT_TRUE(entry.group.empty() || PrefixDots(entry.group).has_value());
    EXPECT_TRUE(seen.emplace(entry.group, entry.dots).second) << "chord listed twice";
  }
}

TEST_F(CzechBrailleTable, HoldsEveryLetterDigitAndCommonSign) {
  struct Row {
    const char* name;
    const char* group;
    std::string characters;  // UTF-8
  };
  std::string small_latin, capital_latin;
  for (char c = 'a'; c <= 'z'; ++c) small_latin += c;
  for (char c = 'A'; c <= 'Z'; ++c) capital_latin += c;
  const Row rows[] = {
      {"a to z", "", small_latin},
      {"Czech and Slovak accented letters", "", "áčďéěíĺľňóřšťúůýž"},
      {"A to Z after the capital sign", "#cap", capital_latin},
      {"accented capitals after the capital sign", "#cap", "ÁÄČĎÉĚÍĹĽŇÓŘŠŤÚŮÝŽ"},
      {"digits after the number sign", "#num", "0123456789"},
      {"decimal comma and point, which keep the number sign in force", "#num", ",."},
      {"space and common punctuation", "", " .,;:?!-()\"/*+'"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (char c : W(row.characters)) {
      const std::string character(1, c);
      SCOPED_TRACE(platform::Cp1250ToUtf8(character));
      EXPECT_FALSE(ChordsOf(row.group, character).empty());
    }
  }
}

// Facts of Czech Braille, independent of liblouis: a dot numbering slip shared by the generator and
// the liblouis check above would still show here.
TEST_F(CzechBrailleTable, ChordsOfCzechBraille) {
  struct Row {
    const char* group;
    const char* text;
    const char* dots;
  };
  const Row rows[] = {
      {"", "a", "1"},        {"", "b", "12"},        {"", "y", "13456"},      {"", "č", "146"},
      {"", "ř", "2456"},     {"", "ů", "23456"},     {"", "ý", "12346"},      {"", "w", "12356"},
      {"", "?", "26"},       {"", ",", "2"},         {"", " ", " "},          {"#cap", "A", "1"},
      {"#cap", "Ž", "2346"}, {"#num", "1", "1"},     {"#num", "0", "245"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.group) + " " + row.text);
    EXPECT_EQ(ChordsOf(row.group, W(row.text)), std::vector<std::string>{row.dots});
  }
}

// One table serves every language: a Slovak letter takes its Slovak chord where that is free or held
// only a sign, and never displaces a Czech letter or a key the game is played with.
TEST_F(CzechBrailleTable, SlovakLettersWhereTheyDisplaceNoCzechLetter) {
  using Chords = std::vector<std::string>;
  struct Row {
    const char* name;
    const char* group;
    const char* text;
    Chords chords;
  };
  const Row rows[] = {
      {"ĺ on the free 46", "", "ĺ", {"46"}},
      {"ä would take 4 from the apostrophe, a key of the game", "", "ä", {}},
      {"ľ on the Czech 123456 and the Slovak 456, the Czech vertical bar", "", "ľ", {"123456", "456"}},
      {"Ĺ", "#cap", "Ĺ", {"46"}},
      {"Ä", "#cap", "Ä", {"4"}},
      {"Ľ", "#cap", "Ľ", {"123456", "456"}},
      {"the apostrophe keeps 4", "", "'", {"4"}},
      {"the vertical bar gave way to ľ", "", "|", {}},
      {"ô would take 23456 from ů", "", "ô", {}},
      {"ŕ would take 12356 from w", "", "ŕ", {}},
      {"ů keeps 23456", "", "ů", {"23456"}},
      {"w keeps 12356", "", "w", {"12356"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ChordsOf(row.group, W(row.text)), row.chords);
  }
}

// The generator is run as a person would run it, on a folder holding an older table.
TEST(BrailleTableGenerator, FailsWithAClearMessageAndLeavesTheOldTable) {
  struct Row {
    const char* name;
    std::string arguments;
    std::string message;
  };
  const Row rows[] = {
      {"Czech table missing", "--czech-table no-such-czech.ctb czech.ebt", "no-such-czech.ctb"},
      {"Slovak table missing", "--slovak-table no-such-slovak.ctb czech.ebt", "no-such-slovak.ctb"},
      {"output folder missing", "no-such-folder/czech.ebt", "cannot write"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempWorkDir dir;
    testing_support::WriteFile("czech.ebt", "older table\n");
    const std::string command =
        std::string("'") + LUNIRA_BRAILLE_TABLE_GENERATOR + "' " + row.arguments + " >out.txt 2>err.txt";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string err = testing_support::ReadFile("err.txt");
    EXPECT_NE(err.find(row.message), std::string::npos) << err;
    EXPECT_NE(err.find("nothing was written"), std::string::npos) << err;
    EXPECT_EQ(testing_support::ReadFile("czech.ebt"), "older table\n");
    std::set<std::string> files;
    for (const auto& file : std::filesystem::directory_iterator(dir.path())) files.insert(file.path().filename());
    EXPECT_EQ(files, (std::set<std::string>{"czech.ebt", "err.txt", "out.txt"}));
  }
}

}  // namespace
