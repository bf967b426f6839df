// Writes czech.ebt, the Braille keyboard's chord table, from liblouis's Czech grade-1 table, with the
// Slovak letters the Czech table lacks taken from liblouis's Slovak grade-1 table.
//
//   braille_table_generator OUTPUT [--czech-table TABLE] [--slovak-table TABLE]
//
// Every entry is liblouis's own reading: a character is written only when liblouis translates it to
// that chord (alone, after the capital sign or after the number sign, or inside a number for the
// decimal comma and point) and back-translates the chord to the same character. Where several
// characters share a chord, back-translation picks the one.
// The output depends on nothing but the installed liblouis, so the same tables give the same bytes.
// See docs/braille-table.md.
#include <liblouis/liblouis.h>

#include <algorithm>
#include <compare>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp1250.h"
#include "platform/files.h"

namespace {

constexpr const char* kDefaultCzechTable = "cs-g1.ctb";
constexpr const char* kDefaultSlovakTable = "sk-g1.ctb";
constexpr const char* kCapitalPrefix = "#cap";
constexpr const char* kNumberPrefix = "#num";
// A private-use character no Braille table defines.
constexpr std::u32string_view kUndefinedProbe = U"\uE000";

// The Slovak alphabet's letters beyond a-z; liblouis's Czech table lacks ä, ĺ, ô and ŕ, and puts ľ
// on another chord than Slovak Braille does.
constexpr std::u32string_view kSlovakLetters = U"áäčďéíĺľňóôŕšťúýžÁÄČĎÉÍĹĽŇÓÔŔŠŤÚÝŽ";
// The Czech alphabet's letters beyond a-z, and ľ, which the Czech table also gives.
constexpr std::u32string_view kCzechLetters = U"áčďéěíľňóřšťúůýžÁČĎÉĚÍĽŇÓŘŠŤÚŮÝŽ";

class GeneratorError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// liblouis reports why a table failed to load through its log; we keep the lines for our message.
std::string g_louisLog;

void CollectLouisLog(logLevels level, const char* message) {
  if (level < LOU_LOG_ERROR || message == nullptr) return;
  if (!g_louisLog.empty()) g_louisLog += "\n";
  g_louisLog += "  liblouis: ";
  g_louisLog += message;
}

// One cell as its dot bits: dot 1 is bit 0 ... dot 6 is bit 5.
using Cell = std::uint8_t;
using Cells = std::vector<Cell>;

std::string Cp1250(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) {
    unsigned char byte = 0;
    if (!platform::CodePointToCp1250(c, byte)) throw GeneratorError("a text outside Windows-1250");
    out.push_back(static_cast<char>(byte));
  }
  return out;
}

// For messages; every text here is a Windows-1250 character.
std::string Utf8(std::u32string_view text) { return platform::Cp1250ToUtf8(Cp1250(text)); }

// "1" to "123456" in rising order, or " " for the blank cell (the space chord).
std::string DotString(Cell cell) {
  if (cell == 0) return " ";
  std::string dots;
  for (int dot = 1; dot <= 6; ++dot) {
    if (cell & (1u << (dot - 1))) dots += static_cast<char>('0' + dot);
  }
  return dots;
}

// The cells liblouis writes for `text`; nothing when it fails or uses dots 7 and 8.
std::optional<Cells> Translate(const std::string& table, std::u32string_view text) {
  std::vector<widechar> in(text.begin(), text.end());
  std::vector<widechar> out(16 * in.size() + 16);
  int in_length = static_cast<int>(in.size());
  int out_length = static_cast<int>(out.size());
  if (!lou_translateString(table.c_str(), in.data(), &in_length, out.data(), &out_length, nullptr, nullptr,
                           dotsIO)) {
    return std::nullopt;
  }
  Cells cells;
  for (int i = 0; i < out_length; ++i) {
    const widechar bits = out[static_cast<std::size_t>(i)] & ~static_cast<widechar>(LOU_DOTS);
    if (bits > 0x3F) return std::nullopt;
    cells.push_back(static_cast<Cell>(bits));
  }
  return cells;
}

// The text liblouis reads `cells` as.
std::optional<std::u32string> BackTranslate(const std::string& table, const Cells& cells) {
  std::vector<widechar> in;
  for (Cell cell : cells) in.push_back(static_cast<widechar>(LOU_DOTS | cell));
  std::vector<widechar> out(16 * in.size() + 16);
  int in_length = static_cast<int>(in.size());
  int out_length = static_cast<int>(out.size());
  if (!lou_backTranslateString(table.c_str(), in.data(), &in_length, out.data(), &out_length, nullptr, nullptr,
                               dotsIO)) {
    return std::nullopt;
  }
  return std::u32string(out.begin(), out.begin() + out_length);
}

void RequireTable(const std::string& table, std::string_view language) {
  g_louisLog.clear();
  if (lou_checkTable(table.c_str()) == 0) {
    throw GeneratorError("liblouis cannot load its " + std::string(language) + " Braille table '" + table +
                         "' (is the Debian package liblouis-data installed?)");
  }
}

// The single cell a table writes before `marked` and not before `plain` ("A" after "a": the
// capital sign; "1" after "a": the number sign).
Cell SignCell(const std::string& table, std::u32string_view marked, std::u32string_view plain, std::string_view what) {
  const std::optional<Cells> with = Translate(table, marked);
  const std::optional<Cells> without = Translate(table, plain);
  if (!with || !without || with->size() != 2 || without->size() != 1 || (*with)[1] != (*without)[0] ||
      (*with)[0] == 0) {
    throw GeneratorError("the table '" + table + "' has no one-cell " + std::string(what) +
                         " before a letter; this table form cannot hold it");
  }
  return (*with)[0];
}

struct Entry {
  std::u32string text;
  std::string group;  // "", "#cap" or "#num"
  std::string dots;
};

struct Key {
  std::string group;
  std::string dots;
  auto operator<=>(const Key&) const = default;
};

class TableBuilder {
 public:
  TableBuilder(std::string czech, std::string slovak) : m_czech(std::move(czech)), m_slovak(std::move(slovak)) {}

  std::string build() {
    RequireTable(m_czech, "Czech");
    RequireTable(m_slovak, "Slovak");
    m_capital = SignCell(m_czech, U"A", U"a", "capital sign");
    m_number = SignCell(m_czech, U"1", U"a", "number sign");
    if (m_capital == m_number) throw GeneratorError("the capital sign and the number sign share one chord");
    if (SignCell(m_slovak, U"A", U"a", "capital sign") != m_capital) {
      throw GeneratorError("the Slovak table's capital sign differs from the Czech one");
    }

    // Every character Windows-1250 can hold, through the Czech table.
    for (int byte = 0x20; byte <= 0xFF; ++byte) {
      if (byte == 0x7F) continue;
      const char32_t c = platform::Cp1250ToCodePoint(static_cast<unsigned char>(byte));
      if (c == platform::kUndefinedByteReplacement) continue;
      if (std::optional<Entry> entry = roundTrip(m_czech, c)) addCzech(*entry);
      if (std::optional<Entry> entry = numberContinuation(m_czech, c)) addCzech(*entry);
    }
    for (char32_t c : kSlovakLetters) {
      if (std::optional<Entry> entry = roundTrip(m_slovak, c)) addSlovak(*entry);
    }
    dropUntypeable();
    noteSharedChords();
    return render();
  }

  // What was left out or decided, for the person who regenerates the file.
  const std::vector<std::string>& notes() const { return m_notes; }

 private:
  // The number sign stays in force over the decimal comma and point: liblouis writes "1,1" with one
  // number sign. Such a character also gets an entry after the number sign, so a decimal number is
  // typed without leaving it.
  std::optional<Entry> numberContinuation(const std::string& table, char32_t c) {
    const std::optional<Cells> one = Translate(table, U"1");
    const std::optional<Cells> cells = Translate(table, std::u32string{U'1', c, U'1'});
    if (!one || !cells || one->size() != 2 || cells->size() != 4) return std::nullopt;
    const Cells expected = {m_number, (*one)[1], (*cells)[2], (*one)[1]};
    if (*cells != expected || (*cells)[2] == 0) return std::nullopt;
    const Cells typed = {m_number, (*cells)[2]};
    if (BackTranslate(table, typed) != std::u32string(1, c)) return std::nullopt;
    return Entry{std::u32string(1, c), kNumberPrefix, DotString((*cells)[2])};
  }

  // The entry for `c` when liblouis writes it as one chord, alone or after one of the two signs,
  // and reads that back as `c` itself.
  std::optional<Entry> roundTrip(const std::string& table, char32_t c) {
    const std::u32string text(1, c);
    const std::optional<Cells> cells = Translate(table, text);
    if (!cells || cells->empty() || cells->size() > 2) return std::nullopt;
    Entry entry{text, "", DotString(cells->back())};
    if (cells->size() == 2) {
      if ((*cells)[1] == 0) return std::nullopt;
      if ((*cells)[0] == m_capital) {
        entry.group = kCapitalPrefix;
      } else if ((*cells)[0] == m_number) {
        entry.group = kNumberPrefix;
      } else {
        return std::nullopt;
      }
    }
    const std::optional<std::u32string> back = BackTranslate(table, *cells);
    if (!back || *back != text) {
      // A character the table does not define comes out as its "undefined" mark: no sharer.
      if (back && !back->empty() && cells != Translate(table, kUndefinedProbe)) {
        m_sharers[{entry.group, entry.dots}].push_back(c);
      }
      return std::nullopt;
    }
    return entry;
  }

  void addCzech(const Entry& entry) {
    if (entry.text == U"=" || entry.text.front() == U'[') {
      m_notes.push_back("left out " + Utf8(entry.text) + " (" + describe(entry) +
                        "): the file form cannot hold this text");
      return;
    }
    m_entries[{entry.group, entry.dots}] = entry;
  }

  // A Slovak letter takes its Slovak chord when that chord is free or holds a sign; a Czech letter
  // keeps its chord, and so does a key the built-in game is played with (a , ' k).
  void addSlovak(const Entry& entry) {
    const Key key{entry.group, entry.dots};
    const auto held = m_entries.find(key);
    if (held == m_entries.end()) {
      m_entries[key] = entry;
      m_notes.push_back("Slovak " + Utf8(entry.text) + " on the free chord " + describe(entry));
    } else if (held->second.text == entry.text) {
      return;
    } else if (!IsLetter(held->second.text) && !IsGameKey(held->second.text)) {
      m_notes.push_back("Slovak " + Utf8(entry.text) + " takes " + describe(entry) + " from the sign " +
                        Utf8(held->second.text));
      m_entries[key] = entry;
    } else {
      m_notes.push_back("Slovak " + Utf8(entry.text) + " left out: " + describe(entry) + " stays the letter " +
                        Utf8(held->second.text));
    }
  }

  static bool IsGameKey(std::u32string_view text) {
    return text == U"a" || text == U"," || text == U"'" || text == U"k";
  }

  static bool IsLetter(std::u32string_view text) {
    if (text.size() != 1) return false;
    const char32_t c = text.front();
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || kCzechLetters.find(c) != std::u32string_view::npos ||
           kSlovakLetters.find(c) != std::u32string_view::npos;
  }

  // The chord reader tries the prefixes first, so an entry on a prefix's chord could never be typed.
  void dropUntypeable() {
    const std::string prefix_chords[] = {DotString(m_capital), DotString(m_number)};
    for (auto it = m_entries.begin(); it != m_entries.end();) {
      if (std::find(std::begin(prefix_chords), std::end(prefix_chords), it->second.dots) != std::end(prefix_chords)) {
        m_notes.push_back("left out " + Utf8(it->second.text) + " (" + describe(it->second) +
                          "): its chord is a prefix's chord");
        it = m_entries.erase(it);
      } else {
        ++it;
      }
    }
  }

  std::string describe(const Entry& entry) const {
    return entry.group.empty() ? "dots " + entry.dots : entry.group + " then dots " + entry.dots;
  }

  // Entries of one section in Windows-1250 byte order.
  std::string section(std::string_view group) const {
    std::vector<std::pair<std::string, std::string>> lines;
    for (const auto& [key, entry] : m_entries) {
      if (key.group == group) lines.emplace_back(Cp1250(entry.text), entry.dots);
    }
    std::sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) {
      const auto a_byte = static_cast<unsigned char>(a.first.front());
      const auto b_byte = static_cast<unsigned char>(b.first.front());
      return a_byte != b_byte ? a_byte < b_byte : a.second < b.second;
    });
    std::string out;
    for (const auto& [text, dots] : lines) out += text + "=" + dots + "\n";
    return out;
  }

  void noteSharedChords() {
    for (const auto& [key, sharers] : m_sharers) {
      const auto chosen = m_entries.find(key);
      if (chosen == m_entries.end()) continue;
      std::u32string others;
      for (char32_t c : sharers) {
        if (std::u32string(1, c) != chosen->second.text && others.find(c) == std::u32string::npos) others += c;
      }
      if (!others.empty()) {
        m_notes.push_back(describe(chosen->second) + " is " + Utf8(chosen->second.text) + " (liblouis also writes " +
                          Utf8(others) + " with it)");
      }
    }
  }

  std::string render() const {
    std::string out;
    out += "Braille keyboard chords for the six keys F D S J K L (dots 1 2 3 4 5 6), for every language.\n";
    out += "Generated by tools/braille/braille_table_generator from liblouis " + std::string(lou_version()) +
           " (https://liblouis.io):\n";
    out += "the Czech grade 1 table " + m_czech + " (Bert Frees, Jan Halousek; after the Czech Braille standard)\n";
    out += "and, for the Slovak letters it lacks, the Slovak grade 1 table " + m_slovak +
           " (the Braille Authority of Slovakia).\n";
    out += "The liblouis tables are free software under the GNU Lesser General Public License 2.1 or later.\n";
    out += "Do not edit by hand: see docs/braille-table.md.\n";
    out += "[prefixes]\n";
    out += std::string(kCapitalPrefix) + "=" + DotString(m_capital) + "\n";
    out += std::string(kNumberPrefix) + "=" + DotString(m_number) + "\n";
    out += "[characters]\n" + section("");
    out += "[" + std::string(kCapitalPrefix) + "]\n" + section(kCapitalPrefix);
    out += "[" + std::string(kNumberPrefix) + "]\n" + section(kNumberPrefix);
    return out;
  }

  std::string m_czech;
  std::string m_slovak;
  Cell m_capital = 0;
  Cell m_number = 0;
  std::map<Key, Entry> m_entries;
  // Characters liblouis writes with a chord but reads that chord as something else.
  std::map<Key, std::u32string> m_sharers;
  std::vector<std::string> m_notes;
};

int Usage() {
  std::fprintf(stderr,
               "usage: braille_table_generator OUTPUT [--czech-table TABLE] [--slovak-table TABLE]\n"
               "  writes the Braille keyboard table (data/czech.ebt) from liblouis's tables\n"
               "  (default %s and %s)\n",
               kDefaultCzechTable, kDefaultSlovakTable);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string output;
  std::string czech = kDefaultCzechTable;
  std::string slovak = kDefaultSlovakTable;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if ((arg == "--czech-table" || arg == "--slovak-table") && i + 1 < argc) {
      (arg == "--czech-table" ? czech : slovak) = argv[++i];
    } else if (!arg.starts_with("-") && output.empty()) {
      output = arg;
    } else {
      return Usage();
    }
  }
  if (output.empty()) return Usage();

  lou_registerLogCallback(CollectLouisLog);
  int status = 0;
  try {
    TableBuilder builder(czech, slovak);
    const std::string table = builder.build();
    if (const std::error_code failure = platform::WriteFileAtomically(output, table)) {
      throw GeneratorError("cannot write '" + output + "': " + failure.message());
    }
    for (const std::string& note : builder.notes()) std::printf("%s\n", note.c_str());
  } catch (const GeneratorError& error) {
    std::fprintf(stderr, "braille_table_generator: %s; nothing was written\n", error.what());
    if (!g_louisLog.empty()) std::fprintf(stderr, "%s\n", g_louisLog.c_str());
    status = 1;
  }
  lou_free();
  return status;
}
