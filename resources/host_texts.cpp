#include "resources/host_texts.h"

#include "platform/cp1250.h"
#include "resources/language_texts.h"

namespace resources {
namespace {

struct HostTextRow {
  HostTextId id;
  const char* czech;
  const char* english;
  const char* slovak;
};

// UTF-8 here for reading.
constexpr HostTextRow kHostTexts[] = {
    {HostTextId::SpeechServiceUnreachable, "Hlasová služba systému (speech-dispatcher) není dostupná",
     "The desktop's speech service (speech-dispatcher) cannot be reached",
     "Hlasová služba systému (speech-dispatcher) nie je dostupná"},
    {HostTextId::SpeechServiceSpeaksInstead, "Místo něj mluví hlasová služba systému.",
     "The desktop's speech service speaks instead.", "Namiesto neho hovorí hlasová služba systému."},
    {HostTextId::SpeechServiceRefused, "Hlasová služba systému (speech-dispatcher) odmítla text",
     "The speech service (speech-dispatcher) refused the text",
     "Hlasová služba systému (speech-dispatcher) odmietla text"},
    {HostTextId::VoiceModeSpeaksInstead,
     "Hlasová služba systému (speech-dispatcher) není dostupná; místo ní mluví hlas programu.",
     "The desktop's speech service (speech-dispatcher) cannot be reached; the program's own voice speaks instead.",
     "Hlasová služba systému (speech-dispatcher) nie je dostupná; namiesto nej hovorí hlas programu."},
    {HostTextId::Checked, "zaškrtnuto", "checked", "začiarknuté"},
    {HostTextId::NotChecked, "nezaškrtnuto", "not checked", "nezačiarknuté"},
    {HostTextId::Unavailable, "nedostupné", "unavailable", "nedostupné"},
    {HostTextId::DotKeysNotSixKeys,
     "Soubor nastavení %2 určuje klávesy bodů \"%1\", což není šest různých kláves; použijí se F D S J K L.",
     "The settings file %2 gives the dot keys \"%1\", which are not six different keys; F D S J K L are used.",
     "Súbor nastavení %2 určuje klávesy bodov \"%1\", čo nie je šesť rôznych klávesov; použijú sa F D S J K L."},
    {HostTextId::DotKeysTakeAGameKey,
     "Soubor nastavení %2 určuje klávesy bodů \"%1\", mezi nimiž je klávesa hry \"%3\"; použijí se F D S J K L.",
     "The settings file %2 gives the dot keys \"%1\", which take the game's key \"%3\"; F D S J K L are used.",
     "Súbor nastavení %2 určuje klávesy bodov \"%1\", medzi ktorými je kláves hry \"%3\"; použijú sa F D S J K L."},
    {HostTextId::OneHandEndKeyRefused,
     "Soubor nastavení %2 určuje klávesu \"%1\" pro konec znaku psaného jednou rukou, což není klávesa mimo "
     "klávesy bodů; použije se mezerník.",
     "The settings file %2 gives \"%1\" as the key that ends a chord typed with one hand, which is not a key "
     "outside the dot keys; Space is used.",
     "Súbor nastavení %2 určuje kláves \"%1\" na koniec znaku písaného jednou rukou, čo nie je kláves mimo "
     "klávesov bodov; použije sa medzerník."},
    {HostTextId::BrailleDisplayRefused, "Služba braillského řádku (BRLTTY) odmítla spojení: %1",
     "The braille display service (BRLTTY) refused the connection: %1",
     "Služba brailovského riadku (BRLTTY) odmietla spojenie: %1"},
    {HostTextId::LanguageDoesNotExist,
     "Soubor nastavení %2 určuje jazyk %1, který neexistuje; použije se čeština.",
     "The settings file %2 names language %1, which does not exist; Czech is used.",
     "Súbor nastavení %2 určuje jazyk %1, ktorý neexistuje; použije sa čeština."},
    {HostTextId::CannotCreateFolder, "Nelze vytvořit složku %1: %2", "Cannot create the folder %1: %2",
     "Nedá sa vytvoriť priečinok %1: %2"},
    {HostTextId::EngineSilent,
     "Hlasový výstup neohlásil konec řeči. Program pokračuje, aniž by na něj čekal.",
     "The speech engine did not report the end of its speech. The program goes on without waiting for it.",
     "Hlasový výstup neohlásil koniec reči. Program pokračuje bez čakania naň."},
    {HostTextId::CannotOpenFile, "Nelze otevřít soubor '%1': %2", "Cannot open file '%1': %2",
     "Nedá sa otvoriť súbor '%1': %2"},
    {HostTextId::CannotReadFile, "Nelze číst soubor '%1': %2", "Cannot read file '%1': %2",
     "Nedá sa čítať súbor '%1': %2"},
    {HostTextId::CannotWriteFile, "Nelze zapsat soubor '%1': %2", "Cannot write file '%1': %2",
     "Nedá sa zapísať súbor '%1': %2"},
    {HostTextId::AlreadyRunning, "Lunira už běží, tady je.", "Lunira is already running; here it is.",
     "Lunira už beží, tu je."},
    {HostTextId::NoSoundOutput, "Nelze spustit zvukový výstup: %1", "Cannot start the sound output: %1",
     "Nedá sa spustiť zvukový výstup: %1"},
    {HostTextId::EspeakCannotStart, "Hlas programu (espeak-ng) nelze spustit: %1",
     "The program's own voice (espeak-ng) could not start: %1", "Hlas programu (espeak-ng) sa nedá spustiť: %1"},
    {HostTextId::SoundIsBack, "Zvuk se na chvíli ztratil a je zpět.", "The sound was lost for a moment and is back.",
     "Zvuk sa na chvíľu stratil a je späť."},
};

}  // namespace

std::string HostText(HostTextId text) {
  for (const HostTextRow& row : kHostTexts) {
    if (row.id != text) continue;
    const char* utf8 = LanguageBase == kCzech ? row.czech : LanguageBase == kSlovak ? row.slovak : row.english;
    return platform::Utf8ToCp1250(utf8);
  }
  return {};
}

std::string HostText(HostTextId text, std::string_view first, std::string_view second, std::string_view third) {
  const std::string pattern = HostText(text);
  std::string out;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '3') {
      const char n = pattern[++i];
      out += n == '1' ? first : n == '2' ? second : third;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

}  // namespace resources
