#pragma once
// The review text: the screen lines as one Windows-1250 text in which every line, the last one too,
// ends in CR LF, so an empty line follows the last screen line. Positions count characters from the
// start of the text, each line break as two. No toolkit: the window maps its caret onto these positions.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace review {

class ReviewText {
 public:
  ReviewText() = default;
  explicit ReviewText(std::span<const std::string> lines);

  const std::string& text() const { return m_text; }
  bool empty() const { return m_text.empty(); }
  std::size_t size() const { return m_text.size(); }

  // Lines that end in a line break; the empty line after the last one is not counted.
  int lineCount() const { return static_cast<int>(m_lineStarts.size()) - 1; }
  // The line holding the character at `position`; the end of the text is on the final empty line.
  int lineFromChar(std::size_t position) const;
  // Position of the first character of `line` (0 to lineCount()).
  std::size_t lineStart(int line) const;
  // The line's characters without its line break; the final empty line gives "".
  std::string_view lineText(int line) const;
  // Position of `column` characters into `line`; a column past the line's end stops there, before
  // its line break.
  std::size_t positionOf(int line, std::size_t column) const;

  // The character just after the caret at `position`; '\0' at the end of the text.
  char characterAfter(std::size_t position) const;
  // From the character just after the caret up to, not including, the first word separator or the
  // end of the text.
  std::string_view wordAfter(std::size_t position) const;
  // Where Ctrl+Right and Ctrl+Left take the caret: words separated by blanks, as in the input dialog,
  // and a stop at every line's end and start.
  std::size_t nextWordStart(std::size_t position) const;
  std::size_t previousWordStart(std::size_t position) const;

 private:
  std::string m_text;
  std::vector<std::size_t> m_lineStarts;  // one per line, the final empty one included
};

}  // namespace review
