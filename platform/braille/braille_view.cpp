/*
 * Shows a window of a stored line that starts at m_first. Changing the line, panning and
 * refreshing all adjust that start and end in show(), unless no display is connected.
 * columnOfCell() adds the same start to turn a cell back into a column.
 */
#include "platform/braille/braille_view.h"

#include <algorithm>

namespace platform {

void BrailleView::setLine(std::string_view line, int cursor) {
  const bool cursor_moved = cursor != m_cursor;
  const bool line_changed = line != m_line;
  m_line.assign(line);
  m_cursor = cursor;
  const int width = m_display.width();
  // Line and cursor are already stored, so refresh() can show them once a display connects.
  if (width <= 0) return;
  // Rounds down to a multiple of the width: cursor 45 on 40 cells starts at 40, cell 5.
  if (cursor >= 0 && (cursor_moved || line_changed)) m_first = cursor / width * width;
  if (cursor < 0 && line_changed) m_first = 0;
  show();
}

bool BrailleView::pan(BrailleKey direction) {
  const int width = m_display.width();
  if (width <= 0) return false;
  const int length = static_cast<int>(m_line.size());
  if (direction == BrailleKey::PanLeft) {
    if (m_first == 0) return false;
    m_first = std::max(0, m_first - width);
  } else {
    // With 80 characters and 40 cells, start 40 is the last, so no blank part follows.
    if (m_first + width >= length) return false;
    m_first += width;
  }
  show();
  return true;
}

int BrailleView::columnOfCell(int cell) const {
  const int column = m_first + cell;
  return cell >= 0 && cell < m_display.width() && column < static_cast<int>(m_line.size()) ? column : -1;
}

void BrailleView::refresh() {
  const int width = m_display.width();
  if (width <= 0) return;
  m_first = (m_cursor >= 0 ? m_cursor : m_first) / width * width;
  show();
}

void BrailleView::show() {
  const int width = m_display.width();
  const std::string_view part =
      std::string_view(m_line).substr(std::min<std::size_t>(m_line.size(), static_cast<std::size_t>(m_first)),
                                      static_cast<std::size_t>(width));
  const int cursor = m_cursor >= m_first && m_cursor < m_first + width ? m_cursor - m_first : -1;
  m_display.show(part, cursor);
}

}  // namespace platform
