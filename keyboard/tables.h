#pragma once
// The Braille table ("czech.ebt") and the echo table (the language's EchoTableName text + ".eky"):
// their records, the
// process-wide tables they fill at start-up, and the two loaders. Texts are Windows-1250.
#include <array>
#include <cstdint>
#include <string>

namespace keyboard {

struct brlpreftype {  // prescribed name
  std::string name;   // "#cap"
  std::string dots;   // "46"
};

struct brlchartype {  // prescribed name
  std::string group;  // prefix name, empty for the plain characters
  std::string text;
  std::string dots;
};

struct echokeytype {  // prescribed name
  std::uint8_t code = 0;
  std::string text;  // empty: silence
};

inline constexpr int kPrefixSlots = 10;
inline constexpr int kCharSlots = 256;
inline constexpr int kMaxCharCount = 255;  // the count is 8 bits
inline constexpr int kEchoSlots = 256;

struct KeyboardTables {
  // Slot 0 of the first two is unused: entries are numbered from 1.
  std::array<brlpreftype, kPrefixSlots + 1> PrefixTable;
  std::uint8_t PrefixCount = 0;
  std::array<brlchartype, kCharSlots + 1> CharTable;
  std::uint8_t CharCount = 0;
  std::array<echokeytype, kEchoSlots> EchoTable;

  std::string BrailleTableFile = "czech.ebt";
  std::string EchoTableFile;
};

KeyboardTables& Tables();
// Empties every table; for tests.
void ResetKeyboardTables();

// Every failure names the file, and the line where there is one ("czech.ebt, line 3: ..."); the
// tables keep what was read before it.

// Reads BrailleTableFile. Prefixes past the 10th and characters past the 255th are ignored.
// Throws platform::IoError when the file cannot be read, and when it yields nothing to type: it is
// empty, has no [characters] (or [#prefix]) section, or no entry there has a chord of dots 1 to 6.
void LoadBrailleTable();
// Reads EchoTableFile into the slots from 0 in file order; lines past the 256th are ignored.
// Throws platform::IoError when the file cannot be read, is empty or gives no character a text, and
// platform::ConversionError at a line whose code is not a whole number or that has no "=".
void LoadEchoTable();

}  // namespace keyboard
