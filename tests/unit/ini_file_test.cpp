#include "platform/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "test_support.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempWorkDir;
using testing_support::WriteFile;

TEST(ProfileInteger, FollowsTheFormatsIntegerRule) {
  struct Row {
    const char* text;
    bool valid;
    long value;
  } rows[] = {
      {"2000", true, 2000},   {"-10000", true, -10000}, {"+5", true, 5},       {"0x7D0", true, 2000},
      {"0X7d0", true, 2000},  {"0x", false, 0},         {"0xG1", false, 0},    {"0x-5", false, 0},
      {"0xFFFFFFFF", true, -1}, {"0x100000000", false, 0}, {"abc", false, 0},  {"12abc", false, 0},
      {"", false, 0},         {"-", false, 0},          {"2147483647", true, 2147483647},
      {"2147483648", false, 0}, {"-2147483648", true, -2147483648L}, {"1 2", false, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    long value = 0;
    EXPECT_EQ(platform::ParseProfileInteger(row.text, value), row.valid);
    if (row.valid) {
      EXPECT_EQ(value, row.value);
    }
  }
}

TEST(IniFile, NamesMatchWithoutRegardToCaseAndValuesAreTrimmed) {
  TempWorkDir dir;
  WriteFile("s.ini", "[VOICE]\r\nVoiceAllowed = 0 \r\n[environment]\nlanguage=0x7D0\nname=  some text  \n");
  platform::IniFile ini("s.ini");
  EXPECT_FALSE(ini.readBool("voice", "voiceallowed", true));
  EXPECT_EQ(ini.readInteger("Environment", "LANGUAGE", 1000), 2000);
  EXPECT_EQ(ini.readString("environment", "name", "x"), "some text");
  EXPECT_EQ(ini.readString("environment", "missing", "fallback"), "fallback");
  EXPECT_EQ(ini.readInteger("nosection", "language", 1000), 1000);
}

TEST(IniFile, BadValuesGiveTheDefault) {
  TempWorkDir dir;
  WriteFile("s.ini", "[a]\nletters=abc\nempty=\ntwo=2\n");
  platform::IniFile ini("s.ini");
  EXPECT_EQ(ini.readInteger("a", "letters", 1000), 1000);
  EXPECT_EQ(ini.readInteger("a", "empty", 7), 7);
  EXPECT_TRUE(ini.readBool("a", "letters", true));
  EXPECT_FALSE(ini.readBool("a", "letters", false));
  EXPECT_TRUE(ini.readBool("a", "two", false));  // any integer but 0 is true
}

TEST(IniFile, LongValuesAreCutAt2047Characters) {
  TempWorkDir dir;
  WriteFile("s.ini", "[a]\nlong=" + std::string(2047, 'x') + "\nlonger=" + std::string(3000, 'y') + "\n");
  platform::IniFile ini("s.ini");
  EXPECT_EQ(ini.readString("a", "long", ""), std::string(2047, 'x'));
  EXPECT_EQ(ini.readString("a", "longer", ""), std::string(2047, 'y'));
}

TEST(IniFile, BinaryGarbageReadsAsDefaultsAndSurvivesAWrite) {
  TempWorkDir dir;
  std::string garbage;
  for (int i = 0; i < 2000; ++i) garbage.push_back(static_cast<char>((i * 37 + 11) % 256));
  WriteFile("s.ini", garbage);
  platform::IniFile ini("s.ini");
  EXPECT_EQ(ini.readInteger("environment", "language", 1000), 1000);
  ini.writeInteger("environment", "language", 3000);
  EXPECT_EQ(ini.readInteger("environment", "language", 1000), 3000);
}

TEST(IniFile, WritesCreateTheFileAndKeepOneSectionForBothSpellings) {
  TempWorkDir dir;
  platform::IniFile ini("new.ini");
  EXPECT_FALSE(ini.exists());
  ini.writeBool("voice", "voiceallowed", true);
  ini.writeBool("Voice", "SAPI5", true);
  ini.writeString("Voice", "person", "Jakub");
  EXPECT_TRUE(ini.exists());
  const std::string text = ReadFile("new.ini");
  EXPECT_EQ(text.find("[Voice]"), std::string::npos) << text;
  EXPECT_NE(text.find("[voice]"), std::string::npos) << text;
  EXPECT_TRUE(ini.readBool("VOICE", "sapi5", false));
  EXPECT_EQ(ini.readString("voice", "PERSON", ""), "Jakub");
  // Replacing a value keeps one key.
  ini.writeString("voice", "person", "Other");
  EXPECT_EQ(ini.readString("Voice", "person", ""), "Other");
  EXPECT_EQ(ReadFile("new.ini").find("Jakub"), std::string::npos);
}

TEST(IniFile, UnknownKeysAndCommentsSurviveAWrite) {
  TempWorkDir dir;
  WriteFile("s.ini", "; a comment\n[other]\nmine=1\n");
  platform::IniFile ini("s.ini");
  ini.writeInteger("environment", "language", 2000);
  const std::string text = ReadFile("s.ini");
  EXPECT_NE(text.find("; a comment"), std::string::npos);
  EXPECT_EQ(ini.readInteger("other", "mine", 0), 1);
}

TEST(IniFile, AFailedWriteSaysWhereAndLeavesTheOldFileWhole) {
  TempWorkDir dir;
  WriteFile("ro.ini", "[environment]\nlanguage=2000\n");
  ::chmod("ro.ini", 0444);
  platform::IniFile read_only("ro.ini");
  try {
    read_only.writeInteger("environment", "language", 3000);
    FAIL() << "a read-only file was written";
  } catch (const platform::SettingsWriteError& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to write to ro.ini");
  }
  EXPECT_EQ(ReadFile("ro.ini"), "[environment]\nlanguage=2000\n");

  platform::IniFile nowhere(dir.path() / "no-such-folder" / "s.ini");
  EXPECT_THROW(nowhere.writeInteger("environment", "language", 3000), platform::SettingsWriteError);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "a temporary file was left";
}

}  // namespace
