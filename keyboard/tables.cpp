#include "keyboard/tables.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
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

// A whole decimal number: leading blanks, an optional sign, digits, 32 bits.
std::int32_t EchoCode(const std::string& text) {
  std::string_view digits = text;
  digits.remove_prefix(std::min(digits.find_first_not_of(' '), digits.size()));
  const std::optional<std::int32_t> code = platform::ParseInt32(digits);
  if (!code) throw platform::InvalidIntegerError(text);
  return *code;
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
  const std::string bytes = platform::ReadWholeFile(t.BrailleTableFile);

  enum class Section { None, Prefixes, Characters, Skipped } section = Section::None;
  std::string group;
  for (std::string_view line : SplitLines(bytes)) {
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
    }
  }
}

void LoadEchoTable() {
  KeyboardTables& t = Tables();
  const std::string bytes = platform::ReadWholeFile(t.EchoTableFile);
  int slot = 0;
  for (std::string_view line : SplitLines(bytes)) {
    if (line.empty()) continue;
    if (slot >= kEchoSlots) break;
    // A line without "=" has no code at all.
    if (line.find('=') == std::string_view::npos) throw platform::InvalidIntegerError(std::string(line));
    auto [code, text] = SplitEntry(line);
    const std::int32_t value = EchoCode(code);
    t.EchoTable[slot].code = static_cast<std::uint8_t>(value & 0xFF);
    t.EchoTable[slot].text = std::move(text);
    ++slot;
  }
}

}  // namespace keyboard
