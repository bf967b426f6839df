#pragma once
// The user-interface texts in three languages, ids LanguageBase + offset, and the two operations that
// read them. Texts come out as Windows-1250 bytes.
#include <string>
#include <utility>
#include <vector>

namespace resources {

inline constexpr int kCzech = 1000;
inline constexpr int kEnglish = 2000;
inline constexpr int kSlovak = 3000;

// The first id of the chosen language's block. Process-wide; written by the settings and the
// environment dialog, read by every LocalString call. UI thread only.
extern int LanguageBase;

// One item of a language list: the language's own name and the first id of its block.
using LanguageItem = std::pair<std::string, int>;

class TResourceLocalizer {  // prescribed name
 public:
  // The text with id LanguageBase + offset, at most 255 characters; empty when the id holds none.
  static std::string LocalString(int offset);
  // Empties `list`, then appends the name of each language block 1000, 2000, ... while one exists.
  static void ListLanguages(std::vector<LanguageItem>& list);
  // The text with the given id, or empty.
  static std::string TextById(int id);
};

// Short form used throughout the system.
inline std::string LocalString(int offset) { return TResourceLocalizer::LocalString(offset); }

// Puts LanguageBase back to its start value; for tests.
void ResetLanguageState();

}  // namespace resources
