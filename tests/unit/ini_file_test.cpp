/*
 * Pins down how IniFile reads and changes a settings file, mostly by writing a file, running the
 * class on it and comparing values or whole file contents. Reading gives the caller's default when
 * a key is missing, its value is no number where one is wanted, or the file cannot be read. A
 * write reaches the disk before it returns, changes one line where it can, and reports failure by
 * a SettingsWriteError that names the path and the system's reason. Later tests check that links,
 * unreadable files and locked folders do not cost the user any contents.
 */
#include "platform/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "test_support.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempWorkDir;
using testing_support::WriteFile;

TEST(ProfileInteger, FollowsTheFormatsIntegerRule) {
  // The whole text must be a number, so "12abc" and "1 2" are refused. Values are 32 bits wide
  // whatever the size of long: decimal 2147483648 is one too many. Hexadecimal digits are taken as
  // a bit pattern, so 0xFFFFFFFF is -1, while 0x100000000 needs a 33rd bit and is refused.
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
    // For a refused text nothing is said about what the output holds.
    if (row.valid) {
      EXPECT_EQ(value, row.value);
    }
  }
}

TEST(IniFile, NamesMatchWithoutRegardToCaseAndValuesAreTrimmed) {
  TempWorkDir dir;
  // Mixes both kinds of line end, spaces around the key and the value, and capitals in the section
  // name, to show that none of them matters.
  WriteFile("s.ini", "[VOICE]\r\nVoiceAllowed = 0 \r\n[environment]\nlanguage=0x7D0\nname=  some text  \n");
  platform::IniFile ini("s.ini");
  // The default is true, so false can only have come from the file.
  EXPECT_FALSE(ini.readBool("voice", "voiceallowed", true));
  // 0x7D0 is 7*256 + 13*16 = 2000.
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
  // An empty value is no integer and gives the default, though read as a string it is a value of
  // its own.
  EXPECT_EQ(ini.readInteger("a", "empty", 7), 7);
  // Asked with both defaults, to show that the default comes back and not a fixed answer.
  EXPECT_TRUE(ini.readBool("a", "letters", true));
  EXPECT_FALSE(ini.readBool("a", "letters", false));
  EXPECT_TRUE(ini.readBool("a", "two", false));  // any integer but 0 is true
}

TEST(IniFile, LongValuesAreCutAt2047Characters) {
  TempWorkDir dir;
  // The first value is exactly as long as allowed and stays whole. The second loses its last 953
  // characters.
  WriteFile("s.ini", "[a]\nlong=" + std::string(2047, 'x') + "\nlonger=" + std::string(3000, 'y') + "\n");
  platform::IniFile ini("s.ini");
  EXPECT_EQ(ini.readString("a", "long", ""), std::string(2047, 'x'));
  EXPECT_EQ(ini.readString("a", "longer", ""), std::string(2047, 'y'));
}

TEST(IniFile, BinaryGarbageReadsAsDefaultsAndSurvivesAWrite) {
  TempWorkDir dir;
  std::string garbage;
  // 37 is odd, so the sequence passes through all 256 byte values before it repeats, NUL and line
  // ends among them. Being computed, it is the same on each run.
  for (int i = 0; i < 2000; ++i) garbage.push_back(static_cast<char>((i * 37 + 11) % 256));
  WriteFile("s.ini", garbage);
  platform::IniFile ini("s.ini");
  EXPECT_EQ(ini.readInteger("environment", "language", 1000), 1000);
  ini.writeInteger("environment", "language", 3000);
  // The new section has to land where the reader still finds it, in spite of the bytes around it.
  EXPECT_EQ(ini.readInteger("environment", "language", 1000), 3000);
}

TEST(IniFile, WritesCreateTheFileAndKeepOneSectionForBothSpellings) {
  TempWorkDir dir;
  platform::IniFile ini("new.ini");
  // Creating the object makes no file. The first write does.
  EXPECT_FALSE(ini.exists());
  ini.writeBool("voice", "voiceallowed", true);
  // Another spelling of the same section: the key joins the block that exists, whose header keeps
  // its first spelling.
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
  // The old value is gone from the file, not merely hidden behind a newer line.
  EXPECT_EQ(ReadFile("new.ini").find("Jakub"), std::string::npos);
}

TEST(IniFile, UnknownKeysAndCommentsSurviveAWrite) {
  TempWorkDir dir;
  WriteFile("s.ini", "; a comment\n[other]\nmine=1\n");
  platform::IniFile ini("s.ini");
  // The section is not in the file yet, so this write adds lines and has no reason to touch the
  // others.
  ini.writeInteger("environment", "language", 2000);
  const std::string text = ReadFile("s.ini");
  EXPECT_NE(text.find("; a comment"), std::string::npos);
  EXPECT_EQ(ini.readInteger("other", "mine", 0), 1);
}

TEST(IniFile, AFailedWriteSaysWhereAndWhyAndLeavesTheOldFileWhole) {
  struct Row {
    const char* name;
    // The message must repeat this path as it was given, not an absolute form of it.
    std::filesystem::path path;
    const char* message;
  } rows[] = {
      {"a read-only file", "ro.ini", "Unable to write to ro.ini: Permission denied"},
      {"a missing folder", "no-such-folder/s.ini", "Unable to write to no-such-folder/s.ini: No such file or directory"},
      {"a folder in the file's place", "d.ini", "Unable to write to d.ini: Is a directory"},
  };
  TempWorkDir dir;
  WriteFile("ro.ini", "[environment]\nlanguage=2000\n");
  ::chmod("ro.ini", 0444);
  std::filesystem::create_directory("d.ini");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    platform::IniFile ini(row.path);
    try {
      ini.writeInteger("environment", "language", 3000);
      // Unlike FAIL, this does not leave the test, so the remaining rows still run.
      ADD_FAILURE() << "written";
    } catch (const platform::SettingsWriteError& e) {
      EXPECT_EQ(std::string(e.what()), row.message);
    }
  }
  EXPECT_EQ(ReadFile("ro.ini"), "[environment]\nlanguage=2000\n");
  EXPECT_TRUE(std::filesystem::is_directory("d.ini"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2) << "a temporary file was left";
}

// Each layout is written through the file and read back: the new value is read, and every other
// byte stays where it was.
TEST(IniFile, AWriteChangesOneLineAndKeepsTheRest) {
  struct Row {
    const char* name;
    // A std::string and not a char pointer, because one row holds a NUL in the middle and gives
    // its length: 17 bytes before, and 25 after the 8 bytes of "[b]\nk=1\n" are put in ahead of
    // the NUL, where reading stops.
    std::string before;
    const char* section;
    const char* key;
    const char* value;
    // The complete file, so a change to any other byte fails the row.
    std::string after;
  } rows[] = {
      {"a new file", "", "voice", "voiceallowed", "1", "[voice]\nvoiceallowed=1\n"},
      {"a comment after the last key", "[a]\nx=1\n; the end\n", "a", "x", "2", "[a]\nx=2\n; the end\n"},
      {"a new key goes after the last key, before a closing comment", "[a]\nx=1\n; the end\n", "a", "y", "5",
       "[a]\nx=1\ny=5\n; the end\n"},
      {"a new section goes after a closing comment", "[a]\nx=1\n; the end\n", "b", "k", "1",
       "[a]\nx=1\n; the end\n[b]\nk=1\n"},
      {"lines without = stay", "[a]\njust words\nx=1\nmore words\n", "a", "x", "2",
       "[a]\njust words\nx=2\nmore words\n"},
      {"a key stands twice: the first changes, the second stays", "[a]\nx=1\nx=2\n", "a", "X", "3",
       "[a]\nx=3\nx=2\n"},
      {"the key's spelling and indent stay", "[A]\n  Key = old \n", "a", "key", "new", "[A]\n  Key=new\n"},
      {"CRLF line ends stay and are used for new lines", "[a]\r\nx=1\r\n", "a", "y", "2", "[a]\r\nx=1\r\ny=2\r\n"},
      {"no line break at the end: a new key", "[a]\nx=1", "a", "y", "2", "[a]\nx=1\ny=2\n"},
      {"no line break at the end: a new section", "[a]\nx=1", "b", "k", "1", "[a]\nx=1\n[b]\nk=1\n"},
      {"a section that stands twice: its key where it is", "[a]\nx=1\n[b]\n[a]\ny=1\n", "a", "y", "2",
       "[a]\nx=1\n[b]\n[a]\ny=2\n"},
      {"a section that stands twice: a new key in its first block", "[a]\nx=1\n[b]\n[a]\ny=1\n", "a", "z", "3",
       "[a]\nx=1\nz=3\n[b]\n[a]\ny=1\n"},
      {"a commented-out key is not the key", "[a]\n;x=1\n", "a", "x", "2", "[a]\nx=2\n;x=1\n"},
      {"a key above every section is not in the section", "x=1\n[a]\n", "a", "x", "2", "x=1\n[a]\nx=2\n"},
      {"a header without ] is no header", "[a\nx=1\n", "a", "x", "2", "[a\nx=1\n[a]\nx=2\n"},
      {"a header's name may follow on the next line", "[\na]\nx=1\n", "a", "x", "2", "[\na]\nx=2\n"},
      {"a value with a line break keeps its first line", "[a]\nx=1\n", "a", "x", "one\ntwo", "[a]\nx=one\n"},
      {"blank lines and comments between sections stay", "; head\n\n[a]\nx=1\n\n; about b\n[b]\ny=1\n", "a", "z",
       "9", "; head\n\n[a]\nx=1\nz=9\n\n; about b\n[b]\ny=1\n"},
      {"the UTF-8 signature stays", "\xEF\xBB\xBF[a]\nx=1\n", "a", "x", "2", "\xEF\xBB\xBF[a]\nx=2\n"},
      {"what follows a NUL stays unread", std::string("[a]\nx=1\n\0[b]\nk=7\n", 17), "b", "k", "1",
       std::string("[a]\nx=1\n[b]\nk=1\n\0[b]\nk=7\n", 25)},
  };
  TempWorkDir dir;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    WriteFile("s.ini", row.before);
    // Writing an empty text still makes a file. Removing it lets that row begin with no file at
    // all.
    if (row.before.empty()) std::filesystem::remove("s.ini");
    platform::IniFile ini("s.ini");
    ini.writeString(row.section, row.key, row.value);
    EXPECT_EQ(ReadFile("s.ini"), row.after);
    const std::string value(row.value);
    // A line break would end the value in the file, so only the part before it is expected: "one"
    // from "one\ntwo". Without a break find gives npos and substr returns the whole value.
    EXPECT_EQ(ini.readString(row.section, row.key, "?"), value.substr(0, value.find('\n')));
  }
}

// "[" left open at the end takes whatever follows as its name, so a section added after it would be
// lost to the reader: such a file is written as SimpleIni writes what it read, and stays readable.
TEST(IniFile, AHeaderLeftOpenAtTheEndStillTakesANewSection) {
  TempWorkDir dir;
  // The key that stands twice shows whether the rewritten file still gives the first value, 1, to
  // the reader.
  WriteFile("s.ini", "[a]\nx=1\nx=2\n[");
  platform::IniFile ini("s.ini");
  ini.writeInteger("b", "k", 7);
  EXPECT_EQ(ini.readInteger("b", "k", 0), 7);
  EXPECT_EQ(ini.readInteger("a", "x", 0), 1);
  // A second write starts from the file that the first one rewrote, and must not lose the section
  // added there.
  ini.writeInteger("a", "x", 3);
  EXPECT_EQ(ini.readInteger("a", "x", 0), 3);
  EXPECT_EQ(ini.readInteger("b", "k", 0), 7);
}

TEST(IniFile, ReadsWhatTheSystemsReaderReads) {
  struct Row {
    const char* name;
    std::string file;
    const char* section;
    const char* key;
    // An empty string differs from null here: the key exists and its empty value is returned in
    // place of the fallback.
    const char* value;  // null: the fallback
  } rows[] = {
      {"a key that stands twice: the first", "[a]\nx=1\nx=2\n", "a", "x", "1"},
      {"a section that stands twice: the first key of either", "[a]\n[b]\nx=2\n[A]\nx=3\n", "a", "x", "3"},
      {"a line without = is no key", "[a]\nx\n", "a", "x", nullptr},
      {"a commented-out key", "[a]\n; x=1\n# x=2\n", "a", "x", nullptr},
      {"nothing after a NUL", std::string("[a]\ny=0\n\0x=1\n", 13), "a", "x", nullptr},
      {"an empty value", "[a]\nx=\n", "a", "x", ""},
  };
  TempWorkDir dir;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    WriteFile("s.ini", row.file);
    // A new object for each row, so nothing read from an earlier file can answer.
    EXPECT_EQ(platform::IniFile("s.ini").readString(row.section, row.key, "fallback"), row.value ? row.value : "fallback");
  }
}

TEST(IniFile, AFolderInTheFilesPlaceReadsAsEmptyAndIsNeverReplaced) {
  TempWorkDir dir;
  std::filesystem::create_directory("s.ini");
  WriteFile("s.ini/inside", "mine");
  platform::IniFile ini("s.ini");
  // Unreadable is a state apart from absent: reads act as on an empty file, but exists() is true
  // and a write must not put a new file in its place.
  EXPECT_EQ(ini.state(), platform::IniFile::State::Unreadable);
  EXPECT_TRUE(ini.exists());
  EXPECT_EQ(ini.readString("environment", "language", "fallback"), "fallback");
  EXPECT_EQ(ini.readInteger("environment", "language", 1000), 1000);
  EXPECT_TRUE(ini.readBool("voice", "voiceallowed", true));
  try {
    ini.writeInteger("environment", "language", 3000);
    FAIL() << "written";
  } catch (const platform::SettingsWriteError& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to write to s.ini: Is a directory");
  }
  EXPECT_EQ(ReadFile("s.ini/inside"), "mine");
  // Still the one folder, so the refused write left no temporary file beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(IniFile, AFileWithoutReadPermissionIsNeverReplaced) {
  TempWorkDir dir;
  // Root could read the file in spite of its mode, and the case would not arise.
  testing_support::AsOrdinaryUser user(dir.path());
  ASSERT_TRUE(user.ok());
  WriteFile("s.ini", "[environment]\nlanguage=2000\n[other]\nmine=1\n");
  ::chmod("s.ini", 0200);
  platform::IniFile ini("s.ini");
  // Mode 0200 allows writing but not reading. What is in the file is unknown to the object, so a
  // write based on it would drop the user's lines. It is refused although the system would permit
  // it.
  EXPECT_EQ(ini.state(), platform::IniFile::State::Unreadable);
  EXPECT_EQ(ini.readInteger("environment", "language", 1000), 1000);
  try {
    ini.writeInteger("environment", "language", 3000);
    FAIL() << "written";
  } catch (const platform::SettingsWriteError& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to write to s.ini: Permission denied");
  }
  ::chmod("s.ini", 0600);
  // Readable again after the chmod above, so the test can see that both sections are untouched.
  EXPECT_EQ(ReadFile("s.ini"), "[environment]\nlanguage=2000\n[other]\nmine=1\n");
}

TEST(IniFile, ALinkedFileStaysALink) {
  TempWorkDir dir;
  std::filesystem::create_directory("config");
  WriteFile("config/real.ini", "[other]\nmine=1\n");
  std::filesystem::create_symlink("config/real.ini", "s.ini");
  platform::IniFile ini("s.ini");
  // The state is that of the file behind the link.
  EXPECT_EQ(ini.state(), platform::IniFile::State::Readable);
  ini.writeInteger("environment", "language", 3000);
  EXPECT_TRUE(std::filesystem::is_symlink("s.ini"));
  // The new section follows the existing contents in the target, while the name s.ini still leads
  // there.
  EXPECT_EQ(ReadFile("config/real.ini"), "[other]\nmine=1\n[environment]\nlanguage=3000\n");
  EXPECT_EQ(ini.readInteger("environment", "language", 1000), 3000);
}

TEST(IniFile, AWritableFileInAFolderWithoutWritePermissionIsWrittenInPlace) {
  TempWorkDir dir;
  testing_support::AsOrdinaryUser user(dir.path());
  ASSERT_TRUE(user.ok());
  std::filesystem::create_directory("locked");
  WriteFile("locked/s.ini", "[other]\nmine=1\n");
  ::chmod("locked", 0555);
  platform::IniFile ini("locked/s.ini");
  // The folder admits no temporary file, so the existing file itself is overwritten. A refusal
  // would throw and fail the test.
  ini.writeInteger("environment", "language", 3000);
  EXPECT_EQ(ReadFile("locked/s.ini"), "[other]\nmine=1\n[environment]\nlanguage=3000\n");
  // The folder still holds one entry, the settings file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("locked"), {}), 1);
}

}  // namespace
