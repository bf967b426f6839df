/*
 * Joins the screen lines into one text and converts between character positions and line numbers.
 * The constructor records where each line starts; the line methods work from that list, while the
 * word methods hand the whole text to the keyboard helpers.
 */
#include "review/review_text.h"

#include <algorithm>
#include <cassert>

#include "keyboard/input_keys.h"

namespace review {
namespace {

constexpr std::string_view kLineBreak = "\r\n";

}  // namespace

ReviewText::ReviewText(std::span<const std::string> lines) {
  m_lineStarts.reserve(lines.size() + 1);
  for (const std::string& line : lines) {
    m_lineStarts.push_back(m_text.size());
    m_text += line;
    m_text += kLineBreak;
  }
  // This extra start stands for the final empty line and gives the last real line an end to
  // measure from: "ab" and "" produce starts 0, 4 and 6.
  m_lineStarts.push_back(m_text.size());
}

int ReviewText::lineFromChar(std::size_t position) const {
  if (m_lineStarts.empty()) return 0;
  // The last line start not after the position.
  const auto after = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), position);
  return static_cast<int>(after - m_lineStarts.begin()) - 1;
}

std::size_t ReviewText::lineStart(int line) const {
  if (m_lineStarts.empty()) return 0;
  assert(line >= 0 && line <= lineCount());
  return m_lineStarts[static_cast<std::size_t>(std::clamp(line, 0, lineCount()))];
}

std::string_view ReviewText::lineText(int line) const {
  // Also catches a default-constructed object, whose lineCount() is -1.
  if (line < 0 || line >= lineCount()) return {};
  const std::size_t start = lineStart(line);
  const std::size_t next = lineStart(line + 1);
  return std::string_view(m_text).substr(start, next - start - kLineBreak.size());
}

std::size_t ReviewText::positionOf(int line, std::size_t column) const {
  return lineStart(line) + std::min(column, lineText(line).size());
}

char ReviewText::characterAfter(std::size_t position) const {
  return position < m_text.size() ? m_text[position] : '\0';
}

std::string_view ReviewText::wordAfter(std::size_t position) const { return keyboard::WordAt(m_text, position); }

std::size_t ReviewText::nextWordStart(std::size_t position) const { return keyboard::NextWordStart(m_text, position); }

std::size_t ReviewText::previousWordStart(std::size_t position) const {
  return keyboard::PreviousWordStart(m_text, position);
}

}  // namespace review
