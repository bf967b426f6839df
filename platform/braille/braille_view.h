#pragma once
// One line of text on a braille display narrower than the line: the part shown follows the cursor,
// and the display's panning keys move it across the line by a display's width. UI thread only.
#include <string>
#include <string_view>

#include "platform/braille/braille_display.h"

namespace platform {

class BrailleView {
 public:
  explicit BrailleView(BrailleDisplay& display) : m_display(display) {}

  // The line to show (Windows-1250) and its cursor column (-1 for none). A moved cursor, or another
  // line, brings the cursor's part into view (the line's start when it has none); the same line with
  // the same cursor keeps the part the user panned to.
  void setLine(std::string_view line, int cursor);
  // Moves the part shown by a display's width; false at either end of the line.
  bool pan(BrailleKey direction);
  // The column of the line under `cell` of the display, or -1 past the line's end.
  int columnOfCell(int cell) const;
  // Shows the line again (the display came back, or its width changed).
  void refresh();

 private:
  void show();

  BrailleDisplay& m_display;
  std::string m_line;
  int m_cursor = -1;
  int m_first = 0;
};

}  // namespace platform
