/*
 * Keeps a braille display in step with whichever of three windows has the focus. Focus changes
 * choose the source, and text or caret signals from that source queue one update, which reads the
 * widget afresh and hands a line and caret column to the view. Key presses come back through the
 * display's listener and either pan the view or move the review's caret.
 */
#include "shell/braille_bridge.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>

#include "platform/qt/qt_services.h"

namespace shell {

namespace {

bool IsBlank(const QString& text) { return text.trimmed().isEmpty(); }

}  // namespace

BrailleBridge::BrailleBridge(platform::BrailleDisplay& display, QPlainTextEdit& output, QPlainTextEdit& review,
                             QLineEdit& input, std::function<void(int)> route_review)
    : m_display(display),
      m_view(display),
      m_output(output),
      m_review(review),
      m_input(input),
      m_routeReview(std::move(route_review)) {
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { follow(now); });
  // A window changes its text and caret in steps (the main window sets its whole text, then the
  // caret): the display shows where they end, once, not each step.
  const auto changed = [this](Source source) {
    return [this, source] {
      // Signals from a window that is not followed can be dropped, because follow() updates at
      // once when it switches to that window.
      if (m_source != source || m_updatePending) return;
      m_updatePending = true;
      // The queued call runs after the current handler returns, so setting a text and then its
      // caret gives one update. With this object as its context, the call is discarded if the
      // bridge is destroyed first.
      QMetaObject::invokeMethod(this, [this] {
        // Cleared before the update, so that a change made during it can queue another.
        m_updatePending = false;
        update();
      }, Qt::QueuedConnection);
    };
  };
  connect(&m_output, &QPlainTextEdit::cursorPositionChanged, this, changed(Source::Output));
  connect(&m_output, &QPlainTextEdit::textChanged, this, changed(Source::Output));
  connect(&m_review, &QPlainTextEdit::cursorPositionChanged, this, changed(Source::Review));
  connect(&m_input, &QLineEdit::cursorPositionChanged, this, changed(Source::Input));
  connect(&m_input, &QLineEdit::textChanged, this, changed(Source::Input));
  m_display.setListener([this](const platform::BrailleKeyPress* key) { onKey(key); });
  // focusChanged reports only later changes, so the present focus is taken here.
  follow(QApplication::focusWidget());
}

// The listener holds a pointer to this object and must not outlive it.
BrailleBridge::~BrailleBridge() { m_display.setListener(nullptr); }

void BrailleBridge::follow(QWidget* focus) {
  Source source = Source::None;
  if (focus) {
    // Top-level windows are compared, so focus on any widget of a window selects that window's
    // source. Without a focus widget the source becomes None and the display is released.
    const QWidget* window = focus->window();
    if (window == m_output.window()) source = Source::Output;
    if (window == m_review.window()) source = Source::Review;
    if (window == m_input.window()) source = Source::Input;
  }
  // Focus moving between widgets of one window needs no new line.
  if (source == m_source) return;
  m_source = source;
  if (source == Source::None) {
    m_display.release();
  } else {
    update();
  }
}

void BrailleBridge::update() {
  switch (m_source) {
    case Source::None:
      return;
    case Source::Output: {
      const QTextCursor caret = m_output.textCursor();
      QTextBlock row = caret.block();
      int cursor = caret.positionInBlock();
      // With "Score 3" above an empty row that holds the caret, "Score 3" is shown with cursor -1,
      // since the caret is not in that row. If only blank rows lie above, the caret's own row is
      // kept.
      if (cursor == 0 && IsBlank(row.text())) {
        QTextBlock above = row.previous();
        while (above.isValid() && IsBlank(above.text())) above = above.previous();
        if (above.isValid()) {
          row = above;
          cursor = -1;
        }
      }
      m_view.setLine(platform::FromQString(row.text()), cursor);
      return;
    }
    case Source::Review: {
      const QTextCursor caret = m_review.textCursor();
      m_view.setLine(platform::FromQString(caret.block().text()), caret.positionInBlock());
      return;
    }
    case Source::Input:
      m_view.setLine(platform::FromQString(m_input.text()), m_input.cursorPosition());
      return;
  }
}

void BrailleBridge::onKey(const platform::BrailleKeyPress* key) {
  if (!key) {
    // The display came or went.
    if (m_display.width() > 0 && m_source != Source::None) {
      m_view.refresh();
      update();
    }
    return;
  }
  if (m_source == Source::None) return;
  if (key->key == platform::BrailleKey::Route) {
    const int column = m_view.columnOfCell(key->cell);
    // Routing keys act only in the review and only on a cell that maps to a column; elsewhere they
    // are taken without effect.
    if (m_source == Source::Review && column >= 0 && m_routeReview) m_routeReview(column);
    return;
  }
  m_view.pan(key->key);
}

}  // namespace shell
