/*
 * Serves the interface texts from one map keyed by language base plus offset. The map is filled
 * with all three languages on the first lookup and not changed afterwards; switching language only
 * changes LanguageBase, which LocalString adds to the offset before it asks TextById.
 * ListLanguages finds the languages by probing the same map for the name at the start of each
 * block.
 */
#include "resources/language_texts.h"

#include <map>

#include "platform/cp1250.h"

namespace resources {

// Initialised from a constant, so it already holds its value when constructors of other global
// objects run.
int LanguageBase = kCzech;

namespace {

// Applied after the conversion, where one character is one byte, so the cut cannot split a letter.
constexpr std::size_t kMaxTextLength = 255;

// One row yields three map entries: offset 7 becomes 1007, 2007 and 3007. Offsets have to match
// the TextId values and stay below 1000, or a text would land in the next language's block. If an
// offset appeared twice, the later row would win.
struct TextRow {
  int offset;
  const char* czech;
  const char* english;
  const char* slovak;
};

// UTF-8 here for reading; converted to Windows-1250 once, on first use.
constexpr TextRow kTexts[] = {
    {0, "Čeština", "English", "Slovenčina"},
    {1, "Překladač Lunira Basicu", "Lunira Basic Interpreter", "Prekladač Lunira Basicu"},
    {2, "&Program", "&Program", "&Program"},
    {3, "&Spustit", "&Start", "&Spustiť"},
    {4, "Na&stavení", "&Settings", "Na&stavenia"},
    {5, "Prostř&edí", "&Environment", "Prostr&edie"},
    {6, "Provedené změny se projeví až poté, co znovu spustíte program.",
     "Your changes will be applied after you restart the program.",
     "Vykonané zmeny sa prejavia až po najbližšom spustení programu."},
    {7, "&Ok", "&OK", "&Ok"},
    {8, "Zrušit", "Cancel", "Zrušiť"},
    {9, "&jazyk", "&Language", "&jazyk"},
    {10, "Nastavení prostředí", "environment settings", "Nastavenie prostredia"},
    {11, "Nastavení hlasu", "Voice settings", "Nastavenie hlasu"},
    {12, "&Hlasy", "&Voices", "&Hlasy"},
    {13, "&Výška", "&Pitch", "&Výška"},
    {14, "&Rychlost", "&Speed", "&Rýchlosť"},
    {15, "Hla&sitost", "Vo&lume", "Hla&sitosť"},
    {16, "Zvolit hl&as", "&Choose voice", "Zvoliť hl&as"},
    {17, "Za&vřít", "&Close", "Za&vrieť"},
    {18, "Používání hlasu není povoleno. Povolit jej můžete v menu Nastavení/Zvuky.",
     "The voice is turned off. You can turn it on in the Sounds dialog, menu Settings",
     "Používanie hlasu nie je povolené. Povoliť ho môžete v menu Nastavenia/Zvuky."},
    {19, "Hlas vybrán.", "Voice selected.", "Hlas vybratý."},
    {20, "&Zvuky", "&Sounds", "&Zvuky"},
    {21, "Nastavení zvuků", "Sounds settings", "Nastavenie zvukov"},
    {22, "Povolit &hlas", "Use the &voice", "Povoliť &hlas"},
    {23, "Vlož data", "Enter data", "Vlož data"},
    {24, "czech", "english", "slovak"},
    {25, "hotovo", "ready", "hotovo"},
    {26, "Obrazovka", "Screen", "Obrazovka"},
    {27, "Používat hlas SA&PI5", "Use SA&PI5 voice", "Používať hlas SA&PI5"},
    {28, "H&lasitost zvuků", "Sound vo&lume", "H&lasitosť zvukov"},
    {29, "prázdný řádek", "empty line", "prázdny riadok"},
    {30, "konec obrazovky", "end of screen", "koniec obrazovky"},
    {31, "řádek", "line", "riadok"},
    {32, "sloupec", "column", "stĺpec"},
    {33, "Kon&ec", "&Exit", "Koni&ec"},
    {34, "Ná&pověda", "Hel&p", "&Pomoc"},
    {35, "O progr&amu", "&About", "O progr&ame"},
    {36, "O programu", "About", "O programe"},
    {37, "verze", "version", "verzia"},
    {38, "&Hlas", "&Voice", "&Hlas"},
    {39, "Zvuky &Luniry", "&Lunira sounds", "Zvuky &Luniry"},
    {40, "Nelze povolit hlas. Žádné hlasy nejsou k dispozici.", "Can't allow voice, no voices are available",
     "Nie je možné povoliť hlas. Žiadne hlasy nie sú k dispozícii."},
    {41, "Obrazovka je plná.", "The screen is full.", "Obrazovka je plná."},
    {42, "Nelze nalézt soubor", "Can't find the file", "Nie je možné nájsť súbor"},
    {43, "Nelze nalézt hlas uvedený v ini souboru:", "Can't find the voice specified in the ini file:",
     "Nie je možné nájsť hlas, uvedený v ini súbore:"},
    {44, "Prosím přepiš", "Please retype", "Prosím prepíš"},
    {45, "U&končit program", "E&xit program", "U&končiť program"},
    {46, "&Braillská klávesnice", "&Braille keyboard", "&Braillská klávesnica"},
};

const std::map<int, std::string>& Table() {
  // A local static is initialised once, even if several threads arrive together, and lives until
  // the program ends, so the reference returned stays good.
  static const std::map<int, std::string> table = [] {
    std::map<int, std::string> texts;
    for (const TextRow& row : kTexts) {
      texts[kCzech + row.offset] = platform::Utf8ToCp1250(row.czech);
      texts[kEnglish + row.offset] = platform::Utf8ToCp1250(row.english);
      texts[kSlovak + row.offset] = platform::Utf8ToCp1250(row.slovak);
    }
    return texts;
  }();
  return table;
}

}  // namespace

std::string TResourceLocalizer::TextById(int id) {
  const auto& table = Table();
  const auto found = table.find(id);
  if (found == table.end()) return {};
  return found->second.substr(0, kMaxTextLength);
}

// With LanguageBase at 3000, offset 8 reads id 3008, "Zrušiť". The offset is not checked: 1000 on
// top of the Czech base would give the name of the English block.
std::string TResourceLocalizer::LocalString(int offset) { return TextById(LanguageBase + offset); }

void TResourceLocalizer::ListLanguages(std::vector<LanguageItem>& list) {
  list.clear();
  // The loop has no upper bound and relies on the empty text for a missing id; with the present
  // table it stops at 4000. Blocks must therefore follow each other without a gap, each with a
  // name at offset 0, or the languages behind the gap would not be listed.
  for (int id = 1000;; id += 1000) {
    std::string name = TextById(id);
    if (name.empty()) break;
    list.emplace_back(std::move(name), id);
  }
}

void ResetLanguageState() { LanguageBase = kCzech; }

}  // namespace resources
