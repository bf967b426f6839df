// data/*.eky: every character that can reach the key echo has one spoken text in every language.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "keyboard/tables.h"
#include "platform/cp1250.h"
#include "tests/unit/test_support.h"

namespace {

using keyboard::Tables;
using testing_support::W;

const std::filesystem::path kDataDir = LUNIRA_DATA_DIR;

// The three languages' tables, and any table added since.
std::vector<std::filesystem::path> EchoFiles() {
  std::set<std::filesystem::path> files;
  for (const char* language : {"czech", "english", "slovak"}) files.insert(kDataDir / (std::string(language) + ".eky"));
  for (const auto& entry : std::filesystem::directory_iterator(kDataDir)) {
    if (entry.path().extension() == ".eky") files.insert(entry.path());
  }
  return {files.begin(), files.end()};
}

// Backspace, Tab, Enter and Esc, the printable ASCII characters and every character Windows-1250
// defines above 127.
std::set<int> EchoedCodes() {
  std::set<int> codes = {8, 9, 13, 27};
  for (int code = 32; code <= 126; ++code) codes.insert(code);
  for (int code = 128; code <= 255; ++code) {
    if (platform::Cp1250ToCodePoint(static_cast<unsigned char>(code)) != platform::kUndefinedByteReplacement) {
      codes.insert(code);
    }
  }
  return codes;
}

// Letters and digits are spoken as themselves; everything else by name.
bool SpokenAsItself(int code) {
  static const std::string kLetters =
      W("ŠŚŤŽŹšśťžźŁĄŞŻłąşĽľżŔÁÂĂÄĹĆÇČÉĘËĚÍÎĎĐŃŇÓÔŐÖŘŮÚŰÜÝŢßŕáâăäĺćçčéęëěíîďđńňóôőöřůúűüýţ");
  if ((code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z')) return true;
  return code >= 128 && kLetters.find(static_cast<char>(code)) != std::string::npos;
}

// The file's lines as written: code text -> the texts given for it.
std::map<std::string, std::vector<std::string>> RawEntries(const std::filesystem::path& file) {
  std::map<std::string, std::vector<std::string>> entries;
  const std::string bytes = testing_support::ReadFile(file);
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    start = end + 1;
    if (line.empty()) continue;
    const std::size_t eq = line.find('=');
    entries[line.substr(0, eq)].push_back(eq == std::string::npos ? "" : line.substr(eq + 1));
  }
  return entries;
}

std::string Show(int code, const std::string& text) {
  return std::to_string(code) + "=" + platform::Cp1250ToUtf8(text);
}

class EchoTables : public ::testing::Test {
 protected:
  void SetUp() override { keyboard::ResetKeyboardTables(); }
  void TearDown() override { keyboard::ResetKeyboardTables(); }
};

TEST_F(EchoTables, EveryEchoedCodeHasExactlyOneSpokenEntry) {
  const std::set<int> echoed = EchoedCodes();
  ASSERT_EQ(echoed.size(), 222u);
  for (const auto& file : EchoFiles()) {
    SCOPED_TRACE(file.filename().string());
    std::set<int> written;
    for (const auto& [code_text, texts] : RawEntries(file)) {
      SCOPED_TRACE(code_text);
      // Plain decimal within a byte: the reader keeps only the low 8 bits, so 300 would land on 44.
      ASSERT_FALSE(code_text.empty());
      ASSERT_EQ(code_text.find_first_not_of("0123456789"), std::string::npos);
      ASSERT_LE(code_text.size(), 3u);
      const int code = std::stoi(code_text);
      EXPECT_TRUE(echoed.count(code)) << "no such character reaches the echo";
      EXPECT_EQ(texts.size(), 1u) << "written more than once";
      EXPECT_TRUE(written.insert(code).second) << "written again as " << code_text;
    }
    EXPECT_EQ(written, echoed);
  }
}

// The program's reader sees every entry, within its 256 slots, with the text of its line.
TEST_F(EchoTables, EachFileLoadsThroughTheProgramsReader) {
  for (const auto& file : EchoFiles()) {
    SCOPED_TRACE(file.filename().string());
    keyboard::ResetKeyboardTables();
    Tables().EchoTableFile = file.string();
    ASSERT_NO_THROW(keyboard::LoadEchoTable());
    const auto raw = RawEntries(file);
    for (int code : EchoedCodes()) {
      SCOPED_TRACE(code);
      int slots = 0;
      for (const auto& slot : Tables().EchoTable) {
        if (slot.code == code && ++slots == 1) {
          EXPECT_FALSE(slot.text.empty());
          const auto line = raw.find(std::to_string(code));
          ASSERT_NE(line, raw.end());
          EXPECT_EQ(slot.text, line->second.front());
        }
      }
      EXPECT_EQ(slots, 1);
    }
  }
}

// The texts go to the speech engines as they stand, and the system voice reads echo text as XML.
TEST_F(EchoTables, TextsArePlainSpeakableWords) {
  for (const auto& file : EchoFiles()) {
    SCOPED_TRACE(file.filename().string());
    for (const auto& [code_text, texts] : RawEntries(file)) {
      for (const std::string& text : texts) {
        SCOPED_TRACE(Show(std::stoi(code_text), text));
        ASSERT_FALSE(text.empty());
        EXPECT_NE(text.front(), ' ');
        EXPECT_NE(text.back(), ' ');
        for (char c : text) {
          const auto byte = static_cast<unsigned char>(c);
          EXPECT_FALSE(byte < 0x20 || byte == 0x7F) << "control character " << int{byte};
          EXPECT_NE(platform::Cp1250ToCodePoint(byte), platform::kUndefinedByteReplacement)
              << "byte " << int{byte} << " is no Windows-1250 character";
          EXPECT_TRUE(std::string_view("<>&").find(c) == std::string_view::npos) << "XML markup character";
        }
      }
    }
  }
}

// Letters and digits as themselves (the capital signal marks the capitals); every other character
// by a name of its own, so no two are heard alike.
TEST_F(EchoTables, LettersAreThemselvesAndSignsHaveDistinctNames) {
  for (const auto& file : EchoFiles()) {
    SCOPED_TRACE(file.filename().string());
    std::map<std::string, int> named;
    for (const auto& [code_text, texts] : RawEntries(file)) {
      const int code = std::stoi(code_text);
      const std::string& text = texts.front();
      SCOPED_TRACE(Show(code, text));
      if (SpokenAsItself(code)) {
        EXPECT_EQ(text, std::string(1, static_cast<char>(code)));
      } else {
        EXPECT_GE(text.size(), 2u) << "a sign needs a name";
        const auto [earlier, fresh] = named.emplace(text, code);
        EXPECT_TRUE(fresh) << "same text as code " << earlier->second;
      }
    }
  }
}

TEST_F(EchoTables, EachFileSpeaksItsLanguage) {
  struct Row {
    const char* file;
    int code;
    const char* text;  // UTF-8
  };
  const Row rows[] = {
      {"czech.eky", 44, "čárka"},   {"english.eky", 44, "comma"}, {"slovak.eky", 44, "čiarka"},
      {"czech.eky", 32, "mezera"},  {"english.eky", 32, "space"}, {"slovak.eky", 32, "medzera"},
      {"czech.eky", 232, "č"},      {"english.eky", 13, "enter"}, {"slovak.eky", 167, "paragraf"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.file) + " " + std::to_string(row.code));
    const auto raw = RawEntries(kDataDir / row.file);
    const auto line = raw.find(std::to_string(row.code));
    ASSERT_NE(line, raw.end());
    EXPECT_EQ(line->second.front(), W(row.text));
  }
}

}  // namespace
