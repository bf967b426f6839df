#pragma once
// The braille display follows the program's window in front: the main window shows the row of the
// output cursor (the row just written, while the cursor waits at the start of an empty row below
// it), the screen review the line under its caret with the caret marked, the input line its text
// with the caret. The display's panning keys move across the line; its routing keys in the review
// move the review's caret there. While another window of the desktop is in front, or one of the
// program's other windows, the display is left to the user's screen reader.
#include <QObject>

#include <functional>

#include "platform/braille/braille_display.h"
#include "platform/braille/braille_view.h"

class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace shell {

class BrailleBridge final : public QObject {
 public:
  BrailleBridge(platform::BrailleDisplay& display, QPlainTextEdit& output, QPlainTextEdit& review, QLineEdit& input,
                std::function<void(int column)> route_review);
  ~BrailleBridge() override;

  enum class Source { None, Output, Review, Input };
  Source source() const { return m_source; }

 private:
  void follow(QWidget* focus);
  void update();
  void onKey(const platform::BrailleKeyPress* key);

  platform::BrailleDisplay& m_display;
  platform::BrailleView m_view;
  QPlainTextEdit& m_output;
  QPlainTextEdit& m_review;
  QLineEdit& m_input;
  std::function<void(int)> m_routeReview;
  Source m_source = Source::None;
  bool m_updatePending = false;
};

}  // namespace shell
