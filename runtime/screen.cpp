/*
 * Writes text into the machine's screen lines at the cursor, laying what fits over the row and
 * carrying the rest to the next one. Row and column are worked on as local copies and stored back
 * before screenChanged runs, so its listener finds the final cursor. PrintMode affects only where
 * the cursor goes after the text.
 */
#include "runtime/screen.h"

#include <algorithm>
#include <string>

#include "runtime/machine.h"
#include "runtime/run_pause.h"

namespace runtime {
namespace {

void Scroll(MachineState& m) {
  std::move(m.screenLines.begin() + 1, m.screenLines.end(), m.screenLines.begin());
  // The move leaves this string in an unspecified state, so it must be emptied before use.
  m.screenLines.back().clear();
}

// Pads the line to 80 characters and overwrites it from `col` with `piece`; a longer line keeps its
// length.
void LayPiece(std::string& line, int col, std::string_view piece) {
  if (line.size() < static_cast<std::size_t>(kScreenColumns)) line.resize(kScreenColumns, ' ');
  line.replace(static_cast<std::size_t>(col), piece.size(), piece);
}

// Moves to column 0 of the next row, scrolling from the last row.
void NextRow(MachineState& m, int& col, int& row) {
  ++row;
  col = 0;
  if (row > kScreenRows - 1) {
    Scroll(m);
    row = kScreenRows - 1;
  }
}

}  // namespace

void WriteScreen(std::string_view text) {
  MachineState& m = Machine();
  int col = m.ScreenCursor.GetCol();
  int row = m.ScreenCursor.GetRow();

  // Text that ends exactly at column 80 may leave the cursor there; the next non-empty text then
  // finds no room, lays an empty piece and starts on the following row.
  while (text.size() + static_cast<std::size_t>(col) > static_cast<std::size_t>(kScreenColumns)) {
    const auto room = static_cast<std::size_t>(kScreenColumns - col);
    LayPiece(m.screenLines[row], col, text.substr(0, room));
    text.remove_prefix(room);
    NextRow(m, col, row);
  }
  LayPiece(m.screenLines[row], col, text);
  col += static_cast<int>(text.size());
  m.ScreenCursor.SetCol(static_cast<std::uint8_t>(col));
  m.ScreenCursor.SetRow(static_cast<std::uint8_t>(row));

  if (m.PrintMode == kPrintNewLine || (m.PrintMode == kPrintNextTab && col >= 73)) {
    NextRow(m, col, row);
  } else if (m.PrintMode == kPrintNextTab) {
    // Column 9 moves to 10, column 10 to 16, and 16 stays.
    const int t = col % 8;
    if (t == 1) {
      col += 1;
    } else if (t != 0) {
      col += 8 - t;
    }
  }
  m.ScreenCursor.SetCol(static_cast<std::uint8_t>(col));
  m.ScreenCursor.SetRow(static_cast<std::uint8_t>(row));
  if (m.screenChanged) m.screenChanged();
}

void ResetRuntime() {
  MachineState& m = Machine();
  m.InputRemainder.clear();
  m.LastToneSet = 1;
  m.LastToneDuration = 1;
  m.ScreenCursor.SetCol(0);
  ForgetRunLine();
}

}  // namespace runtime
