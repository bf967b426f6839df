#pragma once
// The screen review window: a copy of the virtual screen in a read-only text whose caret the user moves
// with the arrow keys, hearing each line, word or character, and the caret's line and column on F2.
#include <QDialog>

#include <cstddef>
#include <span>
#include <string>

#include "platform/keys.h"
#include "review/review_text.h"

class QPlainTextEdit;
class QPushButton;

namespace review {

// The previous key release in the review left the caret at an edge of the text. Kept for the life of
// the program, across openings; shared by vertical and horizontal movement. UI thread only.
extern bool ReviewAtEdge;  // prescribed name
// The review is opening or open; a second request meanwhile is ignored. UI thread.
extern bool ReviewOpen;

// Memory image address whose byte, at 1, keeps the review from opening.
inline constexpr double kReviewLockAddress = 50730;

// Created once at start-up, hidden; shown only by ShowScreenReview.
class TForm6 final : public QDialog {  // prescribed name
 public:
  explicit TForm6(QWidget* parent = nullptr);

  // Replaces the review text with the screen lines and puts the caret at its start.
  void setScreenText(std::span<const std::string> lines);
  const ReviewText& reviewText() const { return m_text; }
  // The caret as a position in the review text (line breaks counting two characters).
  std::size_t caretPosition() const;

  // A routing key of the braille display over `column` of the caret's line: the caret goes there and
  // the character there is said, as after an arrow key.
  void routeTo(int column);

  // The review text's key handlers, called with the key's virtual-key code as it is pressed and as
  // it is released (the caret has already moved by then).
  void virtualscrmemoKeyDown(int virtual_key, platform::Modifiers modifiers);  // prescribed name
  void virtualscrmemoKeyUp(int virtual_key, platform::Modifiers modifiers);    // prescribed name

  QPlainTextEdit* const virtualscrmemo;  // prescribed name; holds the focus
  QPushButton* const closebitbtn;        // prescribed name; default and cancel button

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Captions from the language texts, once, when the window is created.
  void FormCreate();  // prescribed name
  // Clicks at an edge reached twice in a row, remembers reaching it once, forgets it elsewhere.
  static void NoteEdge(bool at_edge);
  // Ctrl+Left/Right (Shift selects): the caret goes by the review text's words, not by the view's own
  // rule, which stops at punctuation.
  void moveCaretByWord(int virtual_key, platform::Modifiers modifiers);

  ReviewText m_text;
  // Whether the last Left or Right pressed moved the caret by a word, for its release.
  bool m_arrowMovedByWord = false;
};

// Opens the review over the running program with a copy of the screen, with its opening and closing
// sounds and texts, and returns when it has closed. Does nothing while the memory image byte at
// kReviewLockAddress is 1.
void ShowScreenReview(TForm6& window);

// Puts ReviewAtEdge and ReviewOpen back to their start values; for tests.
void ResetReviewState();

}  // namespace review
