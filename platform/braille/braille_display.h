#pragma once
// A refreshable braille display: one row of cells showing a line of text, with keys that pan the row
// across a longer line and routing keys above its cells. The text goes as text; the display's own
// text table (the user's BRLTTY table) decides the dots.
#include <functional>
#include <string_view>

namespace platform {

enum class BrailleKey { PanLeft, PanRight, Route };

struct BrailleKeyPress {
  BrailleKey key = BrailleKey::PanLeft;
  int cell = 0;  // the routing key's cell, from 0
};

class BrailleDisplay {
 public:
  virtual ~BrailleDisplay() = default;
  // Cells of the row; 0 while no display is connected.
  virtual int width() const = 0;
  // Shows `text` (Windows-1250, at most width() characters; the rest of the row blank) with the cursor
  // on cell `cursor`, or none for -1.
  virtual void show(std::string_view text, int cursor) = 0;
  // The program's windows are not in front: the display goes back to whatever the user's screen
  // reader shows there; the next show takes it again.
  virtual void release() = 0;
  // Called on the UI thread for each key pressed on the display, and with no key when the display
  // came or went (width() tells which).
  virtual void setListener(std::function<void(const BrailleKeyPress*)> listener) = 0;
};

}  // namespace platform
