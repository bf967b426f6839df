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
  void TearDown() override { keyboard::ResetKeyboardTables(); }

  static void LoadBraille(const std::string& contents) {
    WriteFile("czech.ebt", contents);
    keyboard::LoadBrailleTable();
  }
  static void LoadEcho(const std::string& contents) {
    WriteFile("t.eky", contents);
    Tables().EchoTableFile = "t.eky";
    keyboard::LoadEchoTable();
  }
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

  TempWorkDir dir;
};

TEST_F(TableFiles, BrailleSectionsWithEitherLineEnd) {
  for (const char* eol : {"\n", "\r\n"}) {
    SCOPED_TRACE(eol[0] == '\r' ? "CRLF" : "LF");
    std::string file = "liblouis attribution\n[prefixes]\n#cap=6\nnot a prefix\n#num=3456\n[characters]\na=1\n\n"
                       "\xE8=16\n==1\nab\n[#cap]\nA=1\n[other]\nz=9\n[#num]\n1=1\n";
    std::string with_eol;
    for (char c : file) with_eol += c == '\n' ? std::string(eol) : std::string(1, c);
    LoadBraille(with_eol);
    EXPECT_EQ(Prefixes(), "#cap=6;#num=3456;");
    EXPECT_EQ(Chars(), "|a|1;|\xE8|16;||=1;|ab|ab;#cap|A|1;#num|1|1;");
  }
}

TEST_F(TableFiles, BrailleFileWithoutSectionsOrWithUnknownOnes) {
  LoadBraille("a=1\n[Prefixes]\n#cap=46\n[Characters]\nb=12\n");
  EXPECT_EQ(Tables().PrefixCount, 0);
  EXPECT_EQ(Tables().CharCount, 0);
}

TEST_F(TableFiles, ASecondPrefixSectionStartsTheTableAnew) {
  LoadBraille("[prefixes]\n#cap=46\n#num=3456\n[characters]\na=1\n[prefixes]\n#x=5\n");
  EXPECT_EQ(Prefixes(), "#x=5;");
  EXPECT_EQ(Chars(), "|a|1;");
}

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

TEST_F(TableFiles, AMissingBrailleFileIsAnIoErrorAndEmptiesTheCharacters) {
  LoadBraille("[prefixes]\n#cap=46\n[characters]\na=1\n");
  std::filesystem::remove("czech.ebt");
  EXPECT_THROW(keyboard::LoadBrailleTable(), platform::IoError);
  EXPECT_EQ(Tables().CharCount, 0);
  EXPECT_EQ(Tables().PrefixCount, 1) << "prefixes are reset only by a prefixes header";
}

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

TEST_F(TableFiles, AnEchoLineWithoutANumberStopsTheLoadAndKeepsWhatWasRead) {
  for (const char* bad : {"x=y", "no equals sign", "=empty code", "12 =trailing blank", "99999999999=big"}) {
    SCOPED_TRACE(bad);
    keyboard::ResetKeyboardTables();
    try {
      LoadEcho(std::string("65=A\n") + bad + "\n66=B\n");
      FAIL() << "loaded";
    } catch (const platform::ConversionError& e) {
      EXPECT_NE(std::string(e.what()).find("is not a valid integer value"), std::string::npos);
    }
    EXPECT_EQ(Tables().EchoTable[0].text, "A");
    EXPECT_EQ(Tables().EchoTable[1].text, "");
  }
}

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

}  // namespace
