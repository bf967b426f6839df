#include "platform/ini_file.h"

// Bytes are stored unconverted: the file is Windows-1250, like every text of the logic.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION  // Debian's header keeps the template bodies behind this switch
#include <SimpleIni.h>

#include <charconv>
#include <cstdint>
#include <map>
#include <optional>

#include "platform/cp1250.h"
#include "platform/decimal.h"
#include "platform/files.h"

namespace platform {
namespace {

constexpr std::size_t kMaxValueLength = 2047;
constexpr std::string_view kUtf8Signature = "\xEF\xBB\xBF";

bool Missing(const FileRead& read) {
  return read.error == std::errc::no_such_file_or_directory || read.error == std::errc::not_a_directory;
}

void Configure(CSimpleIniA& ini) {
  ini.SetUnicode(false);
  ini.SetMultiKey(true);  // a key that stands twice keeps both, and the first is read
  ini.SetMultiLine(false);
  ini.SetQuotes(false);
  ini.SetSpaces(false);
}

// Loads the file as it stands; a missing or unreadable file reads as empty.
void Load(const std::filesystem::path& path, CSimpleIniA& ini) {
  Configure(ini);
  const FileRead read = TryReadWholeFile(path);
  if (!read.error) ini.LoadData(read.bytes.data(), read.bytes.size());
}

std::string WriteFailure(const std::filesystem::path& path, const std::error_code& reason) {
  return "Unable to write to " + Utf8ToCp1250(path.string()) + ": " + Utf8ToCp1250(reason.message());
}

// ---- the file's lines, classified as SimpleIni's reader classifies them ----

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsBreak(char c) { return c == '\r' || c == '\n'; }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Names are compared as the reader compares them: ASCII letters without regard to case.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

struct Line {
  enum class Kind { Blank, Comment, Section, Key, Text } kind = Kind::Blank;
  std::size_t begin = 0;      // the first character
  std::size_t textEnd = 0;    // where the line break begins
  std::size_t next = 0;       // where the next line begins
  std::size_t nameBegin = 0;  // a key's name, after the line's indent
  std::string_view name;      // the section's or the key's name
};

// Past the line break at `end`: "\r\n", "\n" or "\r".
std::size_t NextLine(std::string_view text, std::size_t end) {
  if (end == text.size()) return end;
  return end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
}

Line ReadLine(std::string_view text, std::size_t begin) {
  Line line;
  line.begin = begin;
  std::size_t end = begin;
  while (end < text.size() && !IsBreak(text[end])) ++end;
  line.textEnd = end;
  line.next = NextLine(text, end);

  const std::string_view content = text.substr(begin, end - begin);
  const std::size_t start = content.find_first_not_of(" \t");
  if (start == std::string_view::npos) return line;
  if (content[start] == ';' || content[start] == '#') {
    line.kind = Line::Kind::Comment;
    return line;
  }
  line.kind = Line::Kind::Text;  // the reader passes over it: a line without "=", a header without "]"
  if (content[start] == '[') {
    // The reader looks for the name past blank lines too ("[" alone on a line takes the next line's
    // text as its name), then up to "]" within that line; a header ends its line.
    std::size_t name = begin + start + 1;
    while (name < text.size() && (IsBlank(text[name]) || IsBreak(text[name]))) ++name;
    std::size_t close = name;
    while (close < text.size() && text[close] != ']' && !IsBreak(text[close])) ++close;
    if (close == text.size() || text[close] != ']') {
      line.textEnd = line.next = close;  // the reader goes on from the line break itself
      return line;
    }
    end = close;
    while (end < text.size() && !IsBreak(text[end])) ++end;
    line.textEnd = end;
    line.next = NextLine(text, end);
    line.kind = Line::Kind::Section;
    line.name = TrimBlanks(text.substr(name, close - name));
    return line;
  }
  const std::size_t equals = content.find('=', start);
  if (equals == std::string_view::npos) return line;
  const std::string_view name = TrimBlanks(content.substr(start, equals - start));
  if (name.empty()) return line;
  line.kind = Line::Kind::Key;
  line.name = name;
  line.nameBegin = begin + start;
  return line;
}

// The line break the file uses, for the lines a write adds.
std::string_view LineBreakOf(std::string_view text) {
  const std::size_t at = text.find_first_of("\r\n");
  if (at == std::string_view::npos) return "\n";
  if (text[at] == '\n') return "\n";
  return at + 1 < text.size() && text[at + 1] == '\n' ? "\r\n" : "\r";
}

// What the reader makes of a text: each section's keys (names in lower case) with the value read.
using Entries = std::map<std::pair<std::string, std::string>, std::string>;

std::string LowerCase(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) c = Lower(c);
  return lower;
}

Entries ReadEntries(std::string_view text) {
  CSimpleIniA ini;
  Configure(ini);
  ini.LoadData(text.data(), text.size());
  Entries entries;
  CSimpleIniA::TNamesDepend sections;
  ini.GetAllSections(sections);
  for (const auto& section : sections) {
    CSimpleIniA::TNamesDepend keys;
    ini.GetAllKeys(section.pItem, keys);
    for (const auto& key : keys) {
      entries[{LowerCase(section.pItem), LowerCase(key.pItem)}] = ini.GetValue(section.pItem, key.pItem, "");
    }
  }
  return entries;
}

// `text` with `key` of `section` set to `value`, edited as the system's writer edits the file.
std::string EditedProfile(std::string_view text, std::string_view section, std::string_view key,
                          std::string_view value) {
  // The reader stops at a NUL and passes over a UTF-8 signature; what follows a NUL is kept unread.
  const std::string_view readable = text.substr(0, std::min(text.find('\0'), text.size()));
  const std::size_t first = readable.starts_with(kUtf8Signature) ? kUtf8Signature.size() : 0;
  const std::string_view line_break = LineBreakOf(readable);
  const std::string entry = std::string(key) + "=" + std::string(value);

  std::optional<Line> found;           // the key's first line in any block of the section
  std::optional<Line> last_of_section;  // the last header, key or text line of the section's first block
  bool in_section = false;
  bool in_first_block = false;
  for (std::size_t at = first; at < readable.size() && !found;) {
    const Line line = ReadLine(readable, at);
    at = line.next;
    switch (line.kind) {
      case Line::Kind::Section:
        in_section = SameName(line.name, section);
        in_first_block = in_section && !last_of_section;
        if (in_first_block) last_of_section = line;
        break;
      case Line::Kind::Key:
        if (in_section && SameName(line.name, key)) found = line;
        [[fallthrough]];
      case Line::Kind::Text:
        if (in_first_block) last_of_section = line;
        break;
      case Line::Kind::Blank:
      case Line::Kind::Comment:
        break;
    }
  }

  std::string result;
  if (found) {
    // The key keeps its spelling and indent; the rest of its line is the new value.
    result.append(text.substr(0, found->nameBegin));
    result.append(found->name).append("=").append(value);
    result.append(text.substr(found->textEnd));
  } else if (last_of_section) {
    result.append(text.substr(0, last_of_section->next));
    if (last_of_section->next == last_of_section->textEnd) result.append(line_break);
    result.append(entry).append(line_break);
    result.append(text.substr(last_of_section->next));
  } else {
    result.append(readable);
    if (readable.size() > first && !IsBreak(readable.back())) result.append(line_break);
    result.append("[").append(section).append("]").append(line_break);
    result.append(entry).append(line_break);
    result.append(text.substr(readable.size()));
  }
  return result;
}

// The edited text, checked by reading it back: the reader must find the new value and everything
// else as before. Where the reader's quirks would take the edit differently (a "[" left open before
// the end takes the next line as its name), SimpleIni writes the file from what it read instead.
std::string WithProfileValue(std::string_view text, std::string_view section, std::string_view key,
                             std::string_view value) {
  value = value.substr(0, std::min(value.find_first_of(std::string_view("\r\n\0", 3)), value.size()));
  const std::string edited = EditedProfile(text, section, key, value);
  Entries expected = ReadEntries(text);
  expected[{LowerCase(section), LowerCase(key)}] = TrimBlanks(value);  // as the reader gives it back
  if (ReadEntries(edited) == expected) return edited;

  CSimpleIniA ini;
  Configure(ini);
  ini.LoadData(text.data(), text.size());
  const std::string value_text(value);
  ini.SetValue(std::string(section).c_str(), std::string(key).c_str(), value_text.c_str(), nullptr, true);
  std::string saved;
  ini.Save(saved);
  return saved;
}

}  // namespace

bool ParseProfileInteger(std::string_view text, long& value) {
  // "0x" marks hexadecimal only when more follows it; hexadecimal wraps into 32 bits.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    const std::string_view digits = text.substr(2);
    std::uint32_t bits = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), bits, 16);
    if (error != std::errc() || end != digits.data() + digits.size()) return false;
    value = static_cast<std::int32_t>(bits);
    return true;
  }
  const std::optional<std::int32_t> decimal = ParseInt32(text);
  if (!decimal) return false;
  value = *decimal;
  return true;
}

IniFile::IniFile(std::filesystem::path path) : m_path(std::move(path)) {}

IniFile::State IniFile::state() const {
  const FileRead read = TryReadWholeFile(m_path);
  if (!read.error) return State::Readable;
  return Missing(read) ? State::Missing : State::Unreadable;
}

std::string IniFile::readString(const std::string& section, const std::string& key,
                                const std::string& fallback) const {
  CSimpleIniA ini;
  Load(m_path, ini);
  const char* value = ini.GetValue(section.c_str(), key.c_str(), nullptr);
  if (value == nullptr) return fallback;
  std::string text(value);
  if (text.size() > kMaxValueLength) text.resize(kMaxValueLength);
  return text;
}

long IniFile::readInteger(const std::string& section, const std::string& key, long fallback) const {
  long value = 0;
  return ParseProfileInteger(readString(section, key, ""), value) ? value : fallback;
}

bool IniFile::readBool(const std::string& section, const std::string& key, bool fallback) const {
  return readInteger(section, key, fallback ? 1 : 0) != 0;
}

void IniFile::writeString(const std::string& section, const std::string& key, const std::string& value) {
  // A file that is there but cannot be read is not replaced: what it holds would be lost.
  const FileRead read = TryReadWholeFile(m_path);
  if (read.error && !Missing(read)) throw SettingsWriteError(WriteFailure(m_path, read.error));
  const std::string bytes = WithProfileValue(read.bytes, section, key, value);
  if (const std::error_code failure = ReplaceFile(m_path, bytes)) throw SettingsWriteError(WriteFailure(m_path, failure));
}

void IniFile::writeInteger(const std::string& section, const std::string& key, long value) {
  writeString(section, key, std::to_string(value));
}

void IniFile::writeBool(const std::string& section, const std::string& key, bool value) {
  writeString(section, key, value ? "1" : "0");
}

}  // namespace platform
