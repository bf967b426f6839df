/*
 * Pins the text table to exact Windows-1250 bytes and to the arithmetic that finds a text: an id
 * is a language base plus an offset, so base 3000 and offset 44 give 3044. TextById takes the
 * whole id, while LocalString takes the offset and adds the global LanguageBase, so a test sets
 * the base before it looks up by offset.
 */
#include "resources/language_texts.h"

#include <gtest/gtest.h>

namespace {

using resources::LanguageBase;
using resources::LocalString;
using resources::TextId;
using resources::TResourceLocalizer;

class LanguageTexts : public ::testing::Test {
 protected:
  // LanguageBase outlives a test: the loop over unknown bases ends at -1000, which the next test
  // in the process would inherit.
  void TearDown() override { resources::ResetLanguageState(); }
};

TEST_F(LanguageTexts, EveryOffsetHasAWholeTextInEachLanguage) {
  for (int base : {1000, 2000, 3000}) {
    LanguageBase = base;
    for (int offset = 0; offset <= 46; ++offset) {
      SCOPED_TRACE(base + offset);
      const std::string text = TResourceLocalizer::LocalString(offset);
      EXPECT_FALSE(text.empty());
      // A character the code page cannot hold would have become "?"; no text has one of its own.
      EXPECT_EQ(text.find('?'), std::string::npos) << text;
    }
  }
}

TEST_F(LanguageTexts, TextsAreWindows1250BytesAsTheyStand) {
  // A literal is split where a letter after the escape is itself a hex digit: "\xC8e" would be
  // read as one escape, not as two characters.
  struct Row {
    int id;
    std::string bytes;
  } rows[] = {
      {1000, "\xC8" "e\x9Atina"},                         // Čeština
      {3000, "Sloven\xE8ina"},                            // Slovenčina
      {1044, "Pros\xEDm p\xF8" "epi\x9A"},                // Prosím přepiš
      {3044, "Pros\xEDm prep\xED\x9A"},                   // Prosím prepíš
      {3042, "Nie je mo\x9En\xE9 n\xE1js\x9D s\xFA" "bor"},  // Nie je možné nájsť súbor
      {3032, "st\xE5pec"},                                // stĺpec
      {1029, "pr\xE1zdn\xFD \xF8\xE1" "dek"},             // prázdný řádek
      {2018, "The voice is turned off. You can turn it on in the Sounds dialog, menu Settings"},
      {1046, "&Braillsk\xE1 kl\xE1vesnice"},
      {2027, "Use SA&PI5 voice"},
      {3024, "slovak"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    EXPECT_EQ(TResourceLocalizer::TextById(row.id), row.bytes);
  }
}

TEST_F(LanguageTexts, LocalStringFollowsLanguageBaseAndIsEmptyOutsideTheTable) {
  LanguageBase = 1000;
  EXPECT_EQ(LocalString(TextId::Ready), "hotovo");
  LanguageBase = 3000;
  EXPECT_EQ(LocalString(TextId::Ready), "hotovo");
  LanguageBase = 2000;
  EXPECT_EQ(LocalString(TextId::Ready), "ready");
  EXPECT_EQ(LocalString(TextId::InputCaption), "Enter data");
  for (int base : {1000, 2000, 3000}) {
    LanguageBase = base;
    // Offsets 47 to 999 fill the gap up to the next block, since 1000 + 1000 would already be id
    // 2000. A text added at offset 47 moves this bound and the 46 above.
    for (int offset = 47; offset <= 999; ++offset) ASSERT_EQ(TResourceLocalizer::LocalString(offset), "") << base + offset;
  }
  // A language number that names no block gives empty texts everywhere.
  for (int base : {0, 1500, 4000, -1000}) {
    LanguageBase = base;
    EXPECT_EQ(LocalString(TextId::LanguageName), "");
    EXPECT_EQ(LocalString(TextId::EchoTableName) + ".eky", ".eky");
  }
}

TEST_F(LanguageTexts, ListLanguagesGivesTheThreeBlocksInOrder) {
  // The stale entry shows that the list is replaced, not appended to, which would give four items.
  std::vector<resources::LanguageItem> list = {{"stale", 9}};
  TResourceLocalizer::ListLanguages(list);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], (resources::LanguageItem{"\xC8" "e\x9Atina", 1000}));
  EXPECT_EQ(list[1], (resources::LanguageItem{"English", 2000}));
  EXPECT_EQ(list[2], (resources::LanguageItem{"Sloven\xE8ina", 3000}));
}

}  // namespace
