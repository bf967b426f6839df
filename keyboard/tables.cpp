#include "keyboard/tables.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/decimal.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace keyboard {
namespace {

// Splits the file into lines at LF, dropping one CR before each LF.
std::vector<std::string_view> SplitLines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    bytes.remove_prefix(end + 1);
  }
  return lines;
}

// "a=b" gives ("a", "b"); a line without "=" gives the whole line for both parts.
std::pair<std::string, std::string> SplitEntry(std::string_view line) {
  const std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return {std::string(line), std::string(line)};
  return {std::string(line.substr(0, eq)), std::string(line.substr(eq + 1))};
}

// A whole decimal number: leading blanks, an optional sign, digits, 32 bits. `line` counts from 1.
std::int32_t EchoCode(const std::string& text, const std::string& file, int line) {
  std::string_view digits = text;
  digits.remove_prefix(std::min(digits.find_first_not_of(' '), digits.size()));
  const std::optional<std::int32_t> code = platform::ParseInt32(digits);
  if (!code) throw platform::InvalidIntegerError(text, file, line);
  return *code;
}

// A dot string some chord gives (see ReadChord): " " for Space alone, or dots 1-6 in rising order.
// An entry with any other dots is read but can never be typed.
bool IsChord(std::string_view dots) {
  if (dots == " ") return true;
  if (dots.empty()) return false;
  char previous = '0';
  for (char dot : dots) {
    if (dot <= previous || dot > '6') return false;
    previous = dot;
  }
  return true;
}

// Added to a "nothing usable" error when the last line has no line end: a table is written whole, so
// the file was most likely cut short while it was copied or saved.
std::string CutShortNote(std::string_view bytes, std::size_t line_count) {
  if (bytes.empty() || bytes.back() == '\n') return {};
  return " (line " + std::to_string(line_count) + ", the last, has no line end: the file may be cut short)";
}

}  // namespace

KeyboardTables& Tables() {
  static KeyboardTables tables;
  return tables;
}

void ResetKeyboardTables() { Tables() = KeyboardTables{}; }

void LoadBrailleTable() {
  KeyboardTables& t = Tables();
  t.CharCount = 0;
  const std::string& file = t.BrailleTableFile;
  const std::string bytes = platform::ReadWholeFile(file);
  if (bytes.empty()) throw platform::IoError(platform::InFile(file, "the file is empty"));

  enum class Section { None, Prefixes, Characters, Skipped } section = Section::None;
  std::string group;
  bool characters_section = false;  // a [characters] or [#prefix] header was met
  bool typeable = false;            // some entry has a chord
  const std::vector<std::string_view> lines = SplitLines(bytes);
  for (std::string_view line : lines) {
    if (!line.empty() && line.front() == '[') {
      const std::string name(line.size() >= 2 ? line.substr(1, line.size() - 2) : std::string_view{});
      group.clear();
      if (name == "prefixes") {
        section = Section::Prefixes;
        t.PrefixCount = 0;
      } else if (name == "characters") {
        section = Section::Characters;
      } else if (!name.empty() && name.front() == '#') {
        section = Section::Characters;
        group = name;
      } else {
        section = Section::Skipped;
      }
      characters_section = characters_section || section == Section::Characters;
      continue;
    }
    if (section == Section::Prefixes && !line.empty() && line.front() == '#') {
      if (t.PrefixCount >= kPrefixSlots) continue;
      auto [name, dots] = SplitEntry(line);
      brlpreftype& slot = t.PrefixTable[++t.PrefixCount];
      slot.name = std::move(name);
      slot.dots = std::move(dots);
    } else if (section == Section::Characters && !line.empty()) {
      if (t.CharCount >= kMaxCharCount) continue;
      auto [text, dots] = SplitEntry(line);
      brlchartype& slot = t.CharTable[++t.CharCount];
      slot.group = group;
      slot.text = std::move(text);
      slot.dots = std::move(dots);
      typeable = typeable || IsChord(slot.dots);
    }
  }
  // Without a single chord the Braille keyboard would type nothing and say nothing about it.
  const std::string cut_short = CutShortNote(bytes, lines.size());
  if (!characters_section) throw platform::IoError(platform::InFile(file, "no [characters] section" + cut_short));
  if (!typeable) {
    throw platform::IoError(
        platform::InFile(file, "no character with a chord of dots 1 to 6 in the [characters] sections" + cut_short));
  }
}

void LoadEchoTable() {
  KeyboardTables& t = Tables();
  const std::string& file = t.EchoTableFile;
  const std::string bytes = platform::ReadWholeFile(file);
  if (bytes.empty()) throw platform::IoError(platform::InFile(file, "the file is empty"));
  const std::vector<std::string_view> lines = SplitLines(bytes);
  int slot = 0;
  bool spoken = false;  // some entry has a text to say
  for (std::size_t index = 0; index < lines.size(); ++index) {
    const std::string_view line = lines[index];
    const int number = static_cast<int>(index) + 1;
    if (line.empty()) continue;
    if (slot >= kEchoSlots) break;
    // A line without "=" has no code at all.
    if (line.find('=') == std::string_view::npos) {
      throw platform::ConversionError(
          platform::AtLine(file, number, "'" + std::string(line) + "' has no '=' between a code and its text"));
    }
    auto [code, text] = SplitEntry(line);
    const std::int32_t value = EchoCode(code, file, number);
    spoken = spoken || !text.empty();
    t.EchoTable[slot].code = static_cast<std::uint8_t>(value & 0xFF);
    t.EchoTable[slot].text = std::move(text);
    ++slot;
  }
  // Without a text the echo would stay silent with no word of why.
  if (!spoken) {
    throw platform::IoError(
        platform::InFile(file, "no line gives a character a text to speak" + CutShortNote(bytes, lines.size())));
  }
}

}  // namespace keyboard
