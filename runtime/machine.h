#pragma once
// The emulated machine's process-wide state. One instance, read and written on the UI thread only.
#include <array>
#include <cstdint>
#include <fstream>
#include <forward_list>
#include <functional>
#include <random>
#include <string>

namespace runtime {

inline constexpr int kScreenRows = 24;
inline constexpr int kScreenColumns = 80;
inline constexpr std::size_t kRamSize = 65536;

// The output cursor. Column 80 is valid: the row is full and the next non-empty text starts on the
// following row.
class tscrcursor {  // prescribed name
 public:
  tscrcursor() = default;  // Create: column and row 0
  void SetCol(std::uint8_t value) { m_column = value; }
  void SetRow(std::uint8_t value) { m_row = value; }
  std::uint8_t GetCol() const { return m_column; }
  std::uint8_t GetRow() const { return m_row; }

 private:
  std::uint8_t m_column = 0;  // 0..80
  std::uint8_t m_row = 0;     // 0..23
};

// What follows a written text (PrintMode).
inline constexpr std::uint8_t kPrintNewLine = 0;
inline constexpr std::uint8_t kPrintStay = 1;
inline constexpr std::uint8_t kPrintNextTab = 2;

struct MachineState {
  // Rows 0..23 of the virtual screen, Windows-1250. A row that has been written is at least 80
  // characters long; the main window shows exactly these and the screen review copies them.
  std::array<std::string, kScreenRows> screenLines;
  tscrcursor ScreenCursor;
  std::uint8_t PrintMode = 0;
  std::string KeyBuffer;
  std::string InputRemainder;
  std::uint8_t LastToneSet = 1;
  std::int32_t LastToneDuration = 1;
  bool ToneActive = false;
  double LastRandom = 0;
  std::array<std::uint8_t, kRamSize> Ram{};
  // The memory image's file was read whole, or held nothing to lose (none, or empty): only then is
  // Ram saved over it at the end.
  bool RamFileTaken = false;
  std::forward_list<std::int32_t> ReturnStack;  // head = top
  std::int32_t ReturnPoint = 0;
  bool ProgramStarted = false;
  std::ifstream DataFile;  // "data.dta", open during a run when it exists

  // Settings the runtime reads; the shell loads and stores them.
  bool SoundsEnabled = true;
  std::int32_t SoundVolume = 0;  // hundredths of a decibel, -10000..0

  // The decimal separator of the user's numeric locale, for numbers printed and typed.
  char DecimalSeparator = '.';

  std::mt19937_64 Random{0};

  // Called after every change of screenLines, so the window showing them can follow.
  std::function<void()> screenChanged;
};

MachineState& Machine();

// Puts every variable back to its value at program start; for tests and start-up.
void ResetMachineState();

}  // namespace runtime
