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

// The texts by name; the value is the offset within a language's block.
enum class TextId : int {
  LanguageName = 0,
  ProductName = 1,
  ProgramMenu = 2,
  StartCommand = 3,
  SettingsMenu = 4,
  EnvironmentCommand = 5,
  ChangesAfterRestart = 6,
  OkButton = 7,
  CancelButton = 8,
  LanguageGroup = 9,
  EnvironmentCaption = 10,
  VoiceCaption = 11,
  VoicesLabel = 12,
  PitchLabel = 13,
  SpeedLabel = 14,
  VolumeLabel = 15,
  ChooseVoiceButton = 16,
  CloseButton = 17,
  VoiceNotAllowed = 18,
  VoiceSelected = 19,
  SoundsCommand = 20,
  SoundsCaption = 21,
  UseVoiceCheck = 22,
  InputCaption = 23,
  EchoTableName = 24,
  Ready = 25,
  ScreenCaption = 26,
  UseSapi5Command = 27,
  SoundVolumeLabel = 28,
  EmptyLine = 29,
  EndOfScreen = 30,
  LineWord = 31,
  ColumnWord = 32,
  ExitCommand = 33,
  HelpMenu = 34,
  AboutCommand = 35,
  AboutCaption = 36,
  VersionWord = 37,
  VoiceCommand = 38,
  LunirasoundsCheck = 39,
  NoVoicesAvailable = 40,
  ScreenFull = 41,
  CannotFindFile = 42,
  CannotFindVoice = 43,
  PleaseRetype = 44,
  ExitProgramButton = 45,
  BrailleKeyboardCommand = 46,
};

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
inline std::string LocalString(TextId text) { return TResourceLocalizer::LocalString(static_cast<int>(text)); }

// Puts LanguageBase back to its start value; for tests.
void ResetLanguageState();

}  // namespace resources
