/*
 * Turns a text id into a message for the user in the current language, as Windows-1250 bytes. A
 * constant table holds each message in three translations, and the one-argument HostText searches
 * it by id, picks a translation by LanguageBase and converts it. The longer HostText calls the
 * first for the finished pattern and then puts the caller's values in place of %1 to %3. The
 * conversion comes before the filling because the values arrive in Windows-1250 already. Nothing
 * is cached, so a change of LanguageBase shows in the next call, while strings handed out earlier
 * keep their language.
 */
#include "resources/host_texts.h"

#include "platform/cp1250.h"
#include "resources/language_texts.h"

namespace resources {
namespace {

// One message in all its translations. Rows are filled by position and the three texts have the
// same type, so two translations in the wrong order would still compile and show up only as the
// wrong language at run time. The pointers refer to string literals, which live as long as the
// program, so a row owns nothing and needs no cleanup.
struct HostTextRow {
  // The search key. Rows need not follow the order of the enum, and they don't: LanguageWord
  // stands before NoGuide here but after it in HostTextId. Using the enum value as an index into
  // the table would therefore mix up those two texts.
  HostTextId id;
  // A pattern may name its placeholders in any order, since they are found by number: the dot key
  // messages mention %2, the file, before %1, the value. A translation is free to reorder them,
  // but one that leaves a number out silently drops that value from the message.
  const char* czech;
  // Also the text for every LanguageBase that is neither kCzech nor kSlovak, so it has to be
  // filled in even for a message meant for the other two languages.
  const char* english;
  // Menu items carry their access mark inside each translation, so the letter can differ by
  // language: the guide item is marked at P in Czech, G in English and d in Slovak.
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
    {HostTextId::KeysOfMainWindow,
     "Klávesy hlavního okna: Ctrl+S spustí hru. Šipka nahoru nebo dolů otevře čtení obrazovky. Ctrl+B zapne "
     "nebo vypne braillskou klávesnici. Ctrl+D zvuky, Ctrl+H hlas, Ctrl+E prostředí a jazyk, Ctrl+P hlas "
     "hlasové služby systému. Alt a písmeno otevře nabídku. F1 řekne klávesy okna. Alt+F4 program ukončí.",
     "Keys of the main window: Ctrl+S starts the game. Up or Down opens the screen review. Ctrl+B turns the "
     "Braille keyboard on or off. Ctrl+D sounds, Ctrl+H voice, Ctrl+E environment and language, Ctrl+P the "
     "desktop's speech service. Alt and a letter opens a menu. F1 says the window's keys. Alt+F4 ends the program.",
     "Klávesy hlavného okna: Ctrl+S spustí hru. Šípka hore alebo dole otvorí čítanie obrazovky. Ctrl+B zapne "
     "alebo vypne braillovskú klávesnicu. Ctrl+D zvuky, Ctrl+H hlas, Ctrl+E prostredie a jazyk, Ctrl+P hlas "
     "hlasovej služby systému. Alt a písmeno otvorí ponuku. F1 povie klávesy okna. Alt+F4 program ukončí."},
    {HostTextId::KeysOfGame,
     "Ve hře: apostrof chytá střelu zleva, čárka zpředu, A zprava, K shora. Mezerník na otázku odpoví ne, "
     "při střele hru ukončí. Jiná klávesa odpoví ano. Střel je nejméně deset.",
     "In the game: apostrophe catches a shot from the left, comma from the front, A from the right, K from "
     "above. Space answers no to a question and ends the game during a shot. Any other key answers yes. A "
     "game has at least ten shots.",
     "V hre: apostrof chytá strelu zľava, čiarka spredu, A sprava, K zhora. Medzerník na otázku odpovie nie, "
     "pri strele hru ukončí. Iná klávesa odpovie áno. Striel je najmenej desať."},
    {HostTextId::KeysOfInputLine,
     "Klávesy řádku vstupu: Enter potvrdí. Šipky vlevo a vpravo, Home a End posunou kurzor a řeknou znak, "
     "s Ctrl slovo. Backspace a Delete mažou. Alt+šipka nahoru přečte řádek. Šipka nahoru nebo dolů otevře "
     "čtení obrazovky.",
     "Keys of the input line: Enter gives the line. Left, Right, Home and End move the caret and say the "
     "character, with Ctrl the word. Backspace and Delete delete. Alt+Up reads the line. Up or Down opens the "
     "screen review.",
     "Klávesy riadku vstupu: Enter potvrdí. Šípky vľavo a vpravo, Home a End posunú kurzor a povedia znak, "
     "s Ctrl slovo. Backspace a Delete mažú. Alt+šípka hore prečíta riadok. Šípka hore alebo dole otvorí "
     "čítanie obrazovky."},
    {HostTextId::KeysOfReview,
     "Klávesy čtení obrazovky: šipka nahoru a dolů čte řádky, vlevo a vpravo, Home a End znaky, s Ctrl slova. "
     "F2 řekne řádek a sloupec. Escape čtení zavře.",
     "Keys of the screen review: Up and Down read the lines, Left, Right, Home and End the characters, with "
     "Ctrl the words. F2 says the line and column. Escape closes the review.",
     "Klávesy čítania obrazovky: šípka hore a dole číta riadky, vľavo a vpravo, Home a End znaky, s Ctrl "
     "slová. F2 povie riadok a stĺpec. Escape čítanie zavrie."},
    {HostTextId::KeysOfSounds,
     "Klávesy nastavení zvuků: Tab přejde na další ovládací prvek, mezerník přepne zaškrtnutí, šipky mění "
     "hlasitost. Enter potvrdí, Escape zruší.",
     "Keys of the sounds settings: Tab moves to the next control, Space checks or unchecks, the arrows change "
     "the volume. Enter accepts, Escape cancels.",
     "Klávesy nastavení zvukov: Tab prejde na ďalší ovládací prvok, medzerník prepne začiarknutie, šípky menia "
     "hlasitosť. Enter potvrdí, Escape zruší."},
    {HostTextId::KeysOfVoice,
     "Klávesy nastavení hlasu: šipky vyberou hlas v seznamu, Tab přejde na výšku, rychlost a hlasitost, které "
     "mění šipky. Enter potvrdí, Escape zruší.",
     "Keys of the voice settings: the arrows choose a voice in the list, Tab moves to pitch, speed and volume, "
     "which the arrows change. Enter accepts, Escape cancels.",
     "Klávesy nastavení hlasu: šípky vyberú hlas v zozname, Tab prejde na výšku, rýchlosť a hlasitosť, ktoré "
     "menia šípky. Enter potvrdí, Escape zruší."},
    {HostTextId::KeysOfEnvironment,
     "Klávesy prostředí: šipky vyberou jazyk, Enter potvrdí, Escape zruší. Nový jazyk platí od příštího "
     "spuštění.",
     "Keys of the environment: the arrows choose the language, Enter accepts, Escape cancels. A new language "
     "applies from the next start.",
     "Klávesy prostredia: šípky vyberú jazyk, Enter potvrdí, Escape zruší. Nový jazyk platí od ďalšieho "
     "spustenia."},
    {HostTextId::KeysOfAbout, "Enter nebo Escape okno zavře.", "Enter or Escape closes the window.",
     "Enter alebo Escape okno zavrie."},
    {HostTextId::KeysOfAnyWindow, "Tab přejde na další ovládací prvek, Enter potvrdí, Escape zavře.",
     "Tab moves to the next control, Enter accepts, Escape closes.",
     "Tab prejde na ďalší ovládací prvok, Enter potvrdí, Escape zavrie."},
    {HostTextId::ScreenReaderHint,
     "Běží čtečka obrazovky. Aby bylo slyšet jen hlas programu, dejte toto okno programu: v Orce 43 vypněte "
     "v jejích předvolbách pro tuto aplikaci řeč; v Orce 46 a novější zapněte režim spánku klávesami "
     "Ctrl+Alt+Shift+Q. F1 to řekne znovu.",
     "A screen reader is running. To hear only the program's own voice, give this window to the program: in "
     "Orca 43 turn speech off in its preferences for this application; in Orca 46 and later turn on sleep "
     "mode with Ctrl+Alt+Shift+Q. F1 says this again.",
     "Beží čítačka obrazovky. Aby bolo počuť len hlas programu, dajte toto okno programu: v Orke 43 vypnite "
     "v jej predvoľbách pre túto aplikáciu reč; v Orke 46 a novšej zapnite režim spánku klávesami "
     "Ctrl+Alt+Shift+Q. F1 to povie znova."},
    {HostTextId::KeysItem, "&Klávesy", "&Keys", "&Klávesy"},
    {HostTextId::GuideItem, "&Průvodce", "&Guide", "Sprievo&dca"},
    {HostTextId::LanguageWord, "jazyk", "language", "jazyk"},
    {HostTextId::NoGuide, "Průvodce nelze otevřít: %1", "The guide cannot be opened: %1",
     "Sprievodcu nemožno otvoriť: %1"},
};

}  // namespace

// Placeholders come back unreplaced from this form, so a text with %1 in it belongs to the longer
// overload. It reads LanguageBase, which is for the UI thread only, and that limit passes on to
// both overloads and their callers.
std::string HostText(HostTextId text) {
  // A linear search is enough for a few dozen rows. The first row with the id wins, so a second
  // row for the same id would have no effect.
  for (const HostTextRow& row : kHostTexts) {
    if (row.id != text) continue;
    // The base is compared with exact values, not ranges: 1000 gives Czech, 3000 gives Slovak, and
    // 2000 or a further block such as 4000 gives English. A fourth translation needs a new field,
    // a value in every row and a new case here.
    const char* utf8 = LanguageBase == kCzech ? row.czech : LanguageBase == kSlovak ? row.slovak : row.english;
    // The literals are UTF-8 while callers expect one byte per character, so the conversion
    // happens here, at the single place where a text leaves the table.
    return platform::Utf8ToCp1250(utf8);
  }
  // Reached when no row has the id. The compiler does not check the table against the enum, so a
  // new HostTextId without a row gives an empty message instead of an error.
  return {};
}

// Second and third default to empty views, so a placeholder without an argument vanishes from the
// result. The views are read only during the call and the result is a string of its own, so
// temporaries may be passed.
std::string HostText(HostTextId text, std::string_view first, std::string_view second, std::string_view third) {
  // With one argument this picks the other overload, because this one requires first as well, so
  // it does not call itself. For an id without a row the pattern is empty, the loop does not run
  // and the result is empty too.
  const std::string pattern = HostText(text);
  std::string out;
  // One pass over the pattern, writing to a separate string, so inserted values are not scanned
  // again. A file name that itself contains %2 appears as it is, which repeated search and replace
  // would not guarantee.
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // The length test comes before the look at the next byte, so a percent sign at the very end is
    // copied as text. Other pairs, such as %4 or %%, are copied too; there is no escape, so %%1
    // gives a percent sign followed by the first value.
    if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '3') {
      // Steps onto the digit, and the loop's own increment then steps past it, so neither
      // character of the placeholder reaches the result.
      const char n = pattern[++i];
      // The digit is known to be 1, 2 or 3 here, so the last case means 3. For CannotOpenFile in
      // English, with a.txt and denied, the result is: Cannot open file 'a.txt': denied.
      out += n == '1' ? first : n == '2' ? second : third;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

}  // namespace resources
