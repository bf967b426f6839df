/*
 * Checks how the Braille and echo tables are read from files and which errors damaged files raise.
 * A test writes a small file into a private working directory, calls the loader, and then inspects
 * the global Tables(), which both loaders fill. Since that state outlives a load, what a failed or
 * repeated load leaves behind is checked too, and the tables are reset between tests and between
 * the rows of looped error cases.
 */
#include "keyboard/tables.h"

#include <gtest/gtest.h>

#include "platform/errors.h"
#include "test_support.h"

namespace {

using keyboard::Tables;
using testing_support::TempWorkDir;
using testing_support::WriteFile;

class TableFiles : public ::testing::Test {
 protected:
  // The tables are global, so without this a test would start with the entries and file names of
  // the one before.
  void TearDown() override { keyboard::ResetKeyboardTables(); }

  // Does not set BrailleTableFile: it relies on the reset state naming czech.ebt. A test that
  // changes the name must write its own file.
  static void LoadBraille(const std::string& contents) {
    WriteFile("czech.ebt", contents);
    keyboard::LoadBrailleTable();
  }
  static void LoadEcho(const std::string& contents) {
    WriteFile("t.eky", contents);
    Tables().EchoTableFile = "t.eky";
    keyboard::LoadEchoTable();
  }
  // Flattens the table to "group|text|dots;" per entry, so one string comparison covers content,
  // order and count. The table counts from 1, so CharCount is itself a valid index. The group is
  // empty for entries of the plain [characters] section.
  static std::string Chars() {
    std::string out;
    for (int i = 1; i <= Tables().CharCount; ++i) {
      const auto& c = Tables().CharTable[i];
      out += c.group + "|" + c.text + "|" + c.dots + ";";
    }
    return out;
  }
  static std::string Prefixes() {
    std::string out;
    for (int i = 1; i <= Tables().PrefixCount; ++i) out += Tables().PrefixTable[i].name + "=" + Tables().PrefixTable[i].dots + ";";
    return out;
  }

  // Makes a fresh directory the current one, which is where the bare file names used here are
  // written and read.
  TempWorkDir dir;
};

// Covers the line rules in one file. Text before the first section is ignored, as is a prefix line
// without '='. A character line is split at its first '=', so "==1" gives an empty text and the
// dots "=1", while "ab" without one serves as both text and dots. [#cap] and [#num] count as
// sections because those prefixes were read earlier; [other] is unknown, so "z=9" is dropped.
TEST_F(TableFiles, BrailleSectionsWithEitherLineEnd) {
  for (const char* eol : {"\n", "\r\n"}) {
    SCOPED_TRACE(eol[0] == '\r' ? "CRLF" : "LF");
    std::string file = "liblouis attribution\n[prefixes]\n#cap=6\nnot a prefix\n#num=3456\n[characters]\na=1\n\n"
                       "\xE8=16\n==1\nab\n[#cap]\nA=1\n[other]\nz=9\n[#num]\n1=1\n";
    std::string with_eol;
    // Widens the line ends only; the other bytes are copied as they are.
    for (char c : file) with_eol += c == '\n' ? std::string(eol) : std::string(1, c);
    LoadBraille(with_eol);
    EXPECT_EQ(Prefixes(), "#cap=6;#num=3456;");
    EXPECT_EQ(Chars(), "|a|1;|\xE8|16;||=1;|ab|ab;#cap|A|1;#num|1|1;");
  }
}

// Section names are matched with their case, so [Prefixes] and [Characters] are unknown and the
// lines under them are skipped.
TEST_F(TableFiles, BrailleFileWithoutSectionsOrWithUnknownOnesHasNothingToType) {
  EXPECT_THROW(LoadBraille("a=1\n[Prefixes]\n#cap=46\n[Characters]\nb=12\n"), platform::IoError);
  EXPECT_EQ(Tables().PrefixCount, 0);
  EXPECT_EQ(Tables().CharCount, 0);
}

// The second header sets the prefix count back to zero, so #x takes the first slot. Characters
// already read stay.
TEST_F(TableFiles, ASecondPrefixSectionStartsTheTableAnew) {
  LoadBraille("[prefixes]\n#cap=46\n#num=3456\n[characters]\na=1\n[prefixes]\n#x=5\n");
  EXPECT_EQ(Prefixes(), "#x=5;");
  EXPECT_EQ(Chars(), "|a|1;");
}

// There is room for 10 prefixes and 255 characters. The first ones in the file are kept: 11 and 12
// are dropped, as are c256 to c300, and slot 1 still holds c1.
TEST_F(TableFiles, EntriesBeyondTheTablesAreIgnored) {
  std::string file = "[prefixes]\n";
  for (int i = 1; i <= 12; ++i) file += "#p" + std::to_string(i) + "=" + std::to_string(i) + "\n";
  file += "[characters]\n";
  for (int i = 1; i <= 300; ++i) file += "c" + std::to_string(i) + "=" + std::to_string(i) + "\n";
  LoadBraille(file);
  EXPECT_EQ(Tables().PrefixCount, 10);
  EXPECT_EQ(Tables().PrefixTable[10].name, "#p10");
  EXPECT_EQ(Tables().CharCount, 255);
  EXPECT_EQ(Tables().CharTable[255].text, "c255");
  EXPECT_EQ(Tables().CharTable[1].text, "c1");
}

// The first load fills both tables so that the failing one has something to clear. The characters
// are emptied even though no line can be read.
TEST_F(TableFiles, AMissingBrailleFileIsAnIoErrorAndEmptiesTheCharacters) {
  LoadBraille("[prefixes]\n#cap=46\n[characters]\na=1\n");
  std::filesystem::remove("czech.ebt");
  EXPECT_THROW(keyboard::LoadBrailleTable(), platform::IoError);
  EXPECT_EQ(Tables().CharCount, 0);
  EXPECT_EQ(Tables().PrefixCount, 1) << "prefixes are reset only by a prefixes header";
}

// Echo slots count from 0, in file order. Blank lines take no slot, but "13=" takes one with an
// empty text. A code is kept in one byte, so 321 becomes 321 - 256 = 65 and -1 becomes 255. Only
// the first '=' divides the line, so later ones belong to the text.
TEST_F(TableFiles, EchoEntries) {
  LoadEcho("65=A\r\n\r\n321=a\n13=\n44=\xE8\xE1rka\n61=rovn\xE1 se = ano\n-1=\xFF\n");
  const auto& echo = Tables().EchoTable;
  struct Row {
    int slot;
    int code;
    std::string text;
  } rows[] = {{0, 65, "A"}, {1, 65, "a"}, {2, 13, ""}, {3, 44, "\xE8\xE1rka"}, {4, 61, "rovn\xE1 se = ano"},
              {5, 255, "\xFF"}, {6, 0, ""}, {255, 0, ""}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.slot);
    EXPECT_EQ(echo[row.slot].code, row.code);
    EXPECT_EQ(echo[row.slot].text, row.text);
  }
}

// The code must be a whole number with nothing after it, not even a blank, and must fit 32 bits.
// The bad line stands between two good ones: "65=A" must stay and "66=B" must not be reached.
TEST_F(TableFiles, AnEchoLineWithoutANumberStopsTheLoadAndKeepsWhatWasRead) {
  for (const char* bad : {"x=y", "no equals sign", "=empty code", "12 =trailing blank", "99999999999=big"}) {
    SCOPED_TRACE(bad);
    keyboard::ResetKeyboardTables();
    try {
      LoadEcho(std::string("65=A\n") + bad + "\n66=B\n");
      FAIL() << "loaded";
    } catch (const platform::ConversionError& e) {
      // Finding the text at position 0 with rfind is a starts-with test; the rest of the message
      // differs between the cases.
      EXPECT_EQ(std::string(e.what()).rfind("t.eky, line 2: '", 0), 0u) << e.what();
    }
    EXPECT_EQ(Tables().EchoTable[0].text, "A");
    EXPECT_EQ(Tables().EchoTable[1].text, "");
  }
}

// 300 lines meet 256 slots. If the slot number wrapped round, t256 would replace t0 in slot 0.
TEST_F(TableFiles, EchoLinesPastTheLastSlotDoNotOverwriteTheFirst) {
  std::string file;
  for (int i = 0; i < 300; ++i) file += std::to_string(i % 256) + "=t" + std::to_string(i) + "\n";
  LoadEcho(file);
  EXPECT_EQ(Tables().EchoTable[0].text, "t0");
  EXPECT_EQ(Tables().EchoTable[255].text, "t255");
}

TEST_F(TableFiles, AMissingEchoFileIsAnIoError) {
  Tables().EchoTableFile = ".eky";
  EXPECT_THROW(keyboard::LoadEchoTable(), platform::IoError);
}

// A table as it stands up to and including the first `marker`: the file cut short there.
std::string CutAfter(const std::string& table, const std::string& marker) {
  const std::size_t at = table.find(marker);
  EXPECT_NE(at, std::string::npos) << marker;
  // The marker itself is kept: cutting the echo table after "backspace\n1" leaves
  // "8=backspace\n1", a second line broken off inside its code.
  return table.substr(0, at + marker.size());
}

// A damaged table is an error that names the file, and the line where one line is at fault: the
// Braille keyboard or the echo would otherwise do nothing without a word.
TEST_F(TableFiles, DamagedTablesAreErrorsThatNameTheFileAndLine) {
  const std::string braille = "Braille table\n[prefixes]\n#cap=6\n#num=3456\n[characters]\na=1\nb=12\n[#cap]\nA=1\n";
  const std::string echo = "8=backspace\n13=enter\n65=A\n";
  // Ends the "(line N" that a row puts before it. The note is expected only where the last line
  // has no line end, so a file cut exactly between lines gets the plain message.
  const std::string cut_short = ", the last, has no line end: the file may be cut short)";
  const std::string no_section = "czech.ebt: no [characters] section";
  const std::string no_chord = "czech.ebt: no character with a chord of dots 1 to 6 in the [characters] sections";
  const std::string no_text = "english.eky: no line gives a character a text to speak";
  // Io stands for a fault of the file as a whole, Conversion for one echo line that cannot be
  // read.
  enum class Kind { Io, Conversion };
  struct Row {
    const char* name;
    const char* file;
    std::string contents;
    Kind kind;
    std::string message;
  };
  // A cut can leave a line that still parses: "a" alone has "a" as its dots and "a=" has none, so
  // both end as a missing chord. In the row on unusable dots, 17 has a digit beyond 6, and 21 is
  // refused though both digits are in range, so their order matters too. A [#cap] section counts
  // as a characters section, which is why an empty one reports no chord instead of no section.
  const Row rows[] = {
      {"empty Braille table", "czech.ebt", "", Kind::Io, "czech.ebt: the file is empty"},
      {"Braille table cut in its first line", "czech.ebt", CutAfter(braille, "Braille t"), Kind::Io,
       no_section + " (line 1" + cut_short},
      {"Braille table cut after the prefixes", "czech.ebt", CutAfter(braille, "3456\n"), Kind::Io, no_section},
      {"Braille table cut in the characters header", "czech.ebt", CutAfter(braille, "[charac"), Kind::Io,
       no_section + " (line 5" + cut_short},
      {"Braille table cut after the characters header", "czech.ebt", CutAfter(braille, "[characters]\n"), Kind::Io,
       no_chord},
      {"Braille table cut in the first character's text", "czech.ebt", CutAfter(braille, "[characters]\na"),
       Kind::Io, no_chord + " (line 6" + cut_short},
      {"Braille table cut before the first character's dots", "czech.ebt", CutAfter(braille, "[characters]\na="),
       Kind::Io, no_chord + " (line 6" + cut_short},
      {"a prefix section with no characters", "czech.ebt", "[prefixes]\n#cap=6\n[#cap]\n", Kind::Io, no_chord},
      {"prefixes and no characters section", "czech.ebt", "[prefixes]\n#cap=6\n", Kind::Io, no_section},
      {"characters whose dots no chord gives", "czech.ebt", "[characters]\nab\n==1\na=17\nb=21\n", Kind::Io,
       no_chord},
      {"empty echo table", "english.eky", "", Kind::Io, "english.eky: the file is empty"},
      {"echo table cut to one byte", "english.eky", CutAfter(echo, "8"), Kind::Conversion,
       "english.eky, line 1: '8' has no '=' between a code and its text"},
      {"echo table cut after the first '='", "english.eky", CutAfter(echo, "8="), Kind::Io,
       no_text + " (line 1" + cut_short},
      {"echo table cut in the second code", "english.eky", CutAfter(echo, "backspace\n1"), Kind::Conversion,
       "english.eky, line 2: '1' has no '=' between a code and its text"},
      {"echo table of blank lines", "english.eky", "\r\n\n", Kind::Io, no_text},
      {"echo table of silenced characters only", "english.eky", "13=\n27=\n", Kind::Io, no_text},
      {"a code that is no number", "english.eky", "8=backspace\nx=y\n", Kind::Conversion,
       "english.eky, line 2: 'x' is not a valid integer value"},
      {"lines counted with the blank ones and CR LF line ends", "english.eky", "8=backspace\r\n\r\n\r\n12a=b\r\n",
       Kind::Conversion, "english.eky, line 4: '12a' is not a valid integer value"},
      {"a code beyond 32 bits", "english.eky", "99999999999=big\n", Kind::Conversion,
       "english.eky, line 1: '99999999999' is not a valid integer value"},
      {"an echo line without '='", "english.eky", "8=backspace\n13 enter\n", Kind::Conversion,
       "english.eky, line 2: '13 enter' has no '=' between a code and its text"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    keyboard::ResetKeyboardTables();
    WriteFile(row.file, row.contents);
    // The extension picks the loader. Both file names are set to the row's file, as the loader
    // called reads only its own.
    const bool braille_table = std::string(row.file).ends_with(".ebt");
    Tables().BrailleTableFile = row.file;
    Tables().EchoTableFile = row.file;
    try {
      if (braille_table) {
        keyboard::LoadBrailleTable();
      } else {
        keyboard::LoadEchoTable();
      }
      ADD_FAILURE() << "loaded without an error";
    } catch (const platform::SystemError& e) {
      EXPECT_EQ(std::string(e.what()), row.message);
      // Both error types are caught through their common base, so the casts check that the error
      // is of the row's kind and not of the other.
      const bool is_io = dynamic_cast<const platform::IoError*>(&e) != nullptr;
      const bool is_conversion = dynamic_cast<const platform::ConversionError*>(&e) != nullptr;
      EXPECT_EQ(is_io, row.kind == Kind::Io);
      EXPECT_EQ(is_conversion, row.kind == Kind::Conversion);
    }
  }
}

// A file cut short after a whole entry is no error: its entries up to there are read.
TEST_F(TableFiles, TablesCutAfterAUsableEntryLoadWhatTheyHold) {
  // The last lines have no line end, yet they load without an error because they are usable
  // entries. The entry before them is not usable alone: "ab" has no chord and "13=" has no text,
  // so one good entry is enough for a table.
  LoadBraille("[prefixes]\n#cap=6\n[characters]\nab\na=1");
  EXPECT_EQ(Chars(), "|ab|ab;|a|1;");
  LoadEcho("13=\n8=back");
  EXPECT_EQ(Tables().EchoTable[1].code, 8);
  EXPECT_EQ(Tables().EchoTable[1].text, "back");
}

}  // namespace
