#include "review/review_window.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "keyboard/input_keys.h"
#include "platform/busy_scope.h"
#include "platform/qt/qt_keys.h"
#include "platform/qt/guard.h"
#include "platform/qt/qt_services.h"
#include "platform/services.h"
#include "resources/language_texts.h"
#include "runtime/machine.h"
#include "runtime/memory.h"
#include "runtime/tones.h"
#include "speech/echo_key.h"
#include "speech/speech_layer.h"
#include "speech/spoken_window.h"

namespace review {

using resources::TextId;

bool ReviewAtEdge = false;
bool ReviewOpen = false;

namespace {

constexpr double kBoundaryClick = 16;

// The pair that sounds together as the review opens and closes.
void PlayReviewTones() { runtime::PlayTones({300, 450}, 100, 5); }

// One screen line as the text view shows it. The view must hold exactly one block per screen line, so
// a line break character inside a line is shown as a space; the review text itself keeps it.
QString ViewLine(const std::string& line) {
  QString shown = platform::ToQString(line);
  for (QChar& c : shown) {
    if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) c = QLatin1Char(' ');
  }
  return shown;
}

bool IsLeftOrRight(int virtual_key) { return virtual_key == platform::vk::kLeft || virtual_key == platform::vk::kRight; }

// The keys that move the caret by words.
bool IsWordMove(int virtual_key, platform::Modifiers modifiers) {
  return IsLeftOrRight(virtual_key) && modifiers.ctrl && !modifiers.alt;
}

// The review's rules: it says its caption as it opens, after the tones and without cutting them; the
// text in focus says nothing of itself, as its keys say the line, word or character they reach and
// cut speech by the review's own rule.
class ReviewRules final : public speech::WindowRules {
 public:
  std::vector<std::string> opening(const QWidget&, const QWidget*) override {
    return {resources::LocalString(TextId::ScreenCaption)};
  }
  bool saysFocus(const QWidget&, int) override { return false; }
  void say(std::string_view text) override { speech::SpeakAsync(text); }
  bool keysCutSpeech() const override { return false; }
};

}  // namespace

TForm6::TForm6(QWidget* parent)
    : QDialog(parent), virtualscrmemo(new QPlainTextEdit(this)), closebitbtn(new QPushButton(this)) {
  setObjectName(QStringLiteral("TForm6"));
  resize(500, 350);

  virtualscrmemo->setObjectName(QStringLiteral("virtualscrmemo"));
  virtualscrmemo->setReadOnly(true);
  // Read-only, yet the caret shows and moves with the keys.
  virtualscrmemo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  // One view line per screen line: the caret's line is the screen line.
  virtualscrmemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  virtualscrmemo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  virtualscrmemo->installEventFilter(this);

  closebitbtn->setObjectName(QStringLiteral("closebitbtn"));
  closebitbtn->setDefault(true);
  closebitbtn->setFocusPolicy(Qt::ClickFocus);  // not reached by Tab
  connect(closebitbtn, &QPushButton::clicked, this, &QDialog::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(closebitbtn);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(virtualscrmemo);
  layout->addLayout(buttons);

  setFocusProxy(virtualscrmemo);
  FormCreate();
  setScreenText({});
  new speech::SpokenWindow(*this, std::make_unique<ReviewRules>());
}

void TForm6::FormCreate() {
  const QString title = platform::ToQString(resources::LocalString(TextId::ScreenCaption));
  setWindowTitle(title);
  setAccessibleName(title);
  virtualscrmemo->setAccessibleName(title);
  closebitbtn->setText(platform::ToQString(resources::LocalString(TextId::CloseButton)));
  closebitbtn->setAccessibleName(platform::WithoutAccessMarks(closebitbtn->text()));
}

void TForm6::setScreenText(std::span<const std::string> lines) {
  m_text = ReviewText(lines);
  // Each line followed by its break: the view ends in an empty block, as the text ends in an empty line.
  QString shown;
  for (const std::string& line : lines) {
    shown += ViewLine(line);
    shown += QLatin1Char('\n');
  }
  virtualscrmemo->setPlainText(shown);
  virtualscrmemo->moveCursor(QTextCursor::Start);
}

std::size_t TForm6::caretPosition() const {
  // The view has one block per line of the review text and one character per character of a line, so
  // block and place in the block name the same spot as line and column; only the line breaks differ in
  // width (one character in the view, two in the text).
  const QTextCursor caret = virtualscrmemo->textCursor();
  const int line = std::min(caret.blockNumber(), m_text.lineCount());
  return m_text.positionOf(line, static_cast<std::size_t>(std::max(caret.positionInBlock(), 0)));
}

void TForm6::moveCaretByWord(int virtual_key, platform::Modifiers modifiers) {
  const std::size_t from = caretPosition();
  const std::size_t to =
      virtual_key == platform::vk::kRight ? m_text.nextWordStart(from) : m_text.previousWordStart(from);
  // Back from the review text to the view: the same line and column, one block per line.
  const int line = m_text.lineFromChar(to);
  const QTextBlock block = virtualscrmemo->document()->findBlockByNumber(line);
  const int column = static_cast<int>(std::min<std::size_t>(to - m_text.lineStart(line), block.length() - 1));
  QTextCursor caret = virtualscrmemo->textCursor();
  caret.setPosition(block.position() + column, modifiers.shift ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
  virtualscrmemo->setTextCursor(caret);
}

void TForm6::NoteEdge(bool at_edge) {
  if (!at_edge) {
    ReviewAtEdge = false;
  } else if (ReviewAtEdge) {
    runtime::PlayClick(kBoundaryClick);
  } else {
    ReviewAtEdge = true;
  }
}

void TForm6::virtualscrmemoKeyDown(int virtual_key, platform::Modifiers) {
  if (speech::State().SpeechReady) {
    speech::StopSpeech();
    if (virtual_key == platform::vk::kF2) {
      const std::size_t caret = caretPosition();
      const int line = m_text.lineFromChar(caret);
      const std::size_t column = caret - m_text.lineStart(line) + 1;
      speech::SpeakAndWait(resources::LocalString(TextId::LineWord) + " " + std::to_string(line + 1) + ", " +
                           resources::LocalString(TextId::ColumnWord) + " " + std::to_string(column));
    }
  }
  if (virtual_key == platform::vk::kEscape) reject();
}

void TForm6::routeTo(int column) {
  speech::StopSpeech();
  QTextCursor caret = virtualscrmemo->textCursor();
  caret.movePosition(QTextCursor::StartOfBlock);
  caret.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, std::clamp(column, 0, caret.block().length() - 1));
  virtualscrmemo->setTextCursor(caret);
  NoteEdge(false);
  if (!speech::State().SpeechReady || m_text.empty()) return;
  speech::EchoKey(std::string(1, m_text.characterAfter(caretPosition())));
}

void TForm6::virtualscrmemoKeyUp(int virtual_key, platform::Modifiers modifiers) {
  if (!speech::State().SpeechReady) return;
  const std::size_t caret = caretPosition();
  const int line = m_text.lineFromChar(caret);
  switch (virtual_key) {
    case platform::vk::kUp:
    case platform::vk::kDown: {
      NoteEdge(line == 0 || line >= m_text.lineCount());
      const std::string_view text = m_text.lineText(line);
      speech::SpeakAndWait(keyboard::SpokenLine(text));
      break;
    }
    case platform::vk::kLeft:
    case platform::vk::kRight:
    case platform::vk::kHome:
    case platform::vk::kEnd: {
      NoteEdge(caret == 0 || caret >= m_text.size());
      if (m_text.empty()) return;
      if (modifiers.ctrl) {
        if (virtual_key == platform::vk::kLeft || virtual_key == platform::vk::kRight) {
          speech::SpeakAndWait(m_text.wordAfter(caret));
        }
        return;
      }
      // At the end of the text this is the character with code 0, which the echo leaves silent.
      speech::EchoKey(std::string(1, m_text.characterAfter(caret)));
      break;
    }
    default: break;
  }
}

bool TForm6::eventFilter(QObject* watched, QEvent* event) {
  if (watched != virtualscrmemo) return QDialog::eventFilter(watched, event);
  std::optional<platform::KeyAnswer> answer;
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) answer.emplace(platform::ThePump());
  if (event->type() == QEvent::KeyPress) {
    const auto& key = static_cast<const QKeyEvent&>(*event);
    const int virtual_key = platform::VirtualKeyOf(key);
    const platform::Modifiers modifiers = platform::ModifiersOf(key);
    const bool handled = platform::RunGuarded([&] { virtualscrmemoKeyDown(virtual_key, modifiers); });
    // A failed handler ends the key's work: the caret stays. Esc has closed the window. The review
    // text keeps Enter, as a multi-line text does, so a stray Enter does not end the review.
    if (!handled || virtual_key == platform::vk::kEscape || virtual_key == platform::vk::kReturn) return true;
    if (IsLeftOrRight(virtual_key)) m_arrowMovedByWord = IsWordMove(virtual_key, modifiers);
    if (IsWordMove(virtual_key, modifiers)) {
      moveCaretByWord(virtual_key, modifiers);
      return true;
    }
  } else if (event->type() == QEvent::KeyRelease) {
    const auto& key = static_cast<const QKeyEvent&>(*event);
    // A held key repeats its press only; the one release comes when it is let go.
    if (!key.isAutoRepeat()) {
      const int virtual_key = platform::VirtualKeyOf(key);
      platform::Modifiers modifiers = platform::ModifiersOf(key);
      // An arrow says what it moved over: the word it moved by, also when Ctrl was let go first.
      if (IsLeftOrRight(virtual_key)) modifiers.ctrl = m_arrowMovedByWord;
      platform::RunGuarded([&] { virtualscrmemoKeyUp(virtual_key, modifiers); });
    }
  }
  return QDialog::eventFilter(watched, event);
}

void ShowScreenReview(TForm6& window) {
  if (runtime::PeekByte(kReviewLockAddress) == 1) return;
  // Up or Down again while the review opens (its tones and speech let the keys in) or is open would
  // open it once more inside itself: one review at a time.
  if (ReviewOpen) return;
  const platform::BusyScope open(ReviewOpen);
  runtime::Machine().KeyBuffer.clear();
  window.virtualscrmemo->setFocus();
  window.setScreenText(runtime::Machine().screenLines);
  PlayReviewTones();
  // Every way of closing (Esc, the button, the close box) gives the Cancel result.
  if (window.exec() == QDialog::Rejected) {
    PlayReviewTones();
    speech::SpeakAndWait(resources::LocalString(TextId::EndOfScreen));
  }
}

void ResetReviewState() {
  ReviewAtEdge = false;
  ReviewOpen = false;
}

}  // namespace review
