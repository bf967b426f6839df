// The Braille table: the fuzz bytes are czech.ebt. Whatever the loader keeps, every chord of the six
// keys (the 63 dot combinations and Space) is then looked up with no prefix and after each prefix's
// chord, and the answer must be the one the tables give.
#include <cstdint>
#include <string>
#include <vector>

#include "keyboard/chords.h"
#include "keyboard/keyboard_state.h"
#include "keyboard/tables.h"
#include "platform/errors.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using fuzz_support::Check;
using keyboard::Keys;
using keyboard::Tables;

// The dot strings a chord can give: "1".."123456" in rising order, and " " for Space alone.
std::vector<std::string> AllChords() {
  std::vector<std::string> chords;
  for (int mask = 1; mask < 64; ++mask) {
    std::string dots;
    for (int dot = 0; dot < 6; ++dot) {
      if (mask & (1 << dot)) dots.push_back(static_cast<char>('1' + dot));
    }
    chords.push_back(dots);
  }
  chords.push_back(" ");
  return chords;
}

// What LookupChord must answer for `dots` under `prefix`, and the prefix in force afterwards.
struct Expected {
  std::string text;
  std::string prefix;
};

Expected Expect(const std::string& dots, const std::string& prefix) {
  const keyboard::KeyboardTables& t = Tables();
  if (dots == " ") return {" ", ""};
  for (int i = 1; i <= t.PrefixCount; ++i) {
    if (t.PrefixTable[i].dots == dots) return {"", t.PrefixTable[i].name};
  }
  for (int i = 1; i <= t.CharCount; ++i) {
    if (t.CharTable[i].dots == dots && t.CharTable[i].group == prefix) {
      return {t.CharTable[i].text, prefix == "#cap" ? "" : prefix};
    }
  }
  return {"", prefix};
}

void LookUpEveryChord() {
  static const std::vector<std::string> chords = AllChords();
  const keyboard::KeyboardTables& t = Tables();
  // No prefix first, then the prefix each prefix chord selects.
  std::vector<std::string> prefix_chords{""};
  for (int i = 1; i <= t.PrefixCount; ++i) prefix_chords.push_back(t.PrefixTable[i].dots);
  for (const std::string& prefix_chord : prefix_chords) {
    for (const std::string& dots : chords) {
      keyboard::ResetKeyboardState();
      if (!prefix_chord.empty()) {
        const std::string typed = keyboard::LookupChord(prefix_chord);
        const Expected selected = Expect(prefix_chord, "");
        Check(typed == selected.text && Keys().ActivePrefix == selected.prefix,
              "the prefix chord '" + prefix_chord + "' typed or selected something else");
      }
      const std::string before = Keys().ActivePrefix;
      const Expected expected = Expect(dots, before);
      const std::string typed = keyboard::LookupChord(dots);
      Check(typed == expected.text, "chord '" + dots + "' under '" + before + "' typed '" + typed + "', the table says '" +
                                        expected.text + "'");
      Check(Keys().ActivePrefix == expected.prefix,
            "chord '" + dots + "' under '" + before + "' left the prefix '" + Keys().ActivePrefix + "'");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  keyboard::ResetKeyboardTables();
  keyboard::ResetKeyboardState();
  const std::filesystem::path file = fuzz_support::ScratchDir() / "czech.ebt";
  fuzz_support::WriteBytes(file, fuzz_support::AsText(data, size));
  Tables().BrailleTableFile = file.string();
  try {
    keyboard::LoadBrailleTable();
  } catch (const platform::IoError&) {
    // A damaged table is refused with a message; what was read before the fault stays.
  }
  const keyboard::KeyboardTables& t = Tables();
  Check(t.PrefixCount <= keyboard::kPrefixSlots, "more prefixes than slots");
  Check(t.CharCount <= keyboard::kMaxCharCount, "more characters than slots");
  LookUpEveryChord();
  keyboard::ResetKeyboardTables();
  keyboard::ResetKeyboardState();
  return 0;
}
