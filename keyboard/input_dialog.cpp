#include "keyboard/input_dialog.h"

#include <QCoreApplication>

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include "keyboard/chords.h"
#include "keyboard/key_actions.h"
#include "keyboard/keyboard_state.h"
#include "platform/qt/qt_keys.h"
#include "platform/qt/qt_services.h"
#include "resources/language_texts.h"
#include "runtime/tones.h"
#include "speech/echo_key.h"
#include "speech/speech_layer.h"

namespace keyboard {
namespace {

namespace vk = platform::vk;

constexpr int kEdgeClick = 2;

// A caption without its access-key marks, for screen readers.
QString WithoutAccessKeyMarks(const QString& caption) {
  QString plain;
  for (qsizetype i = 0; i < caption.size(); ++i) {
    if (caption[i] == u'&' && i + 1 < caption.size()) ++i;
    plain += caption[i];
  }
  return plain;
}

// Keys the window takes for itself before the edit box sees them: Tab moves the focus, Enter gives the
// default button.
bool IsDialogKey(const QKeyEvent& event) {
  const bool plain = !(event.modifiers() & (Qt::ControlModifier | Qt::AltModifier));
  switch (event.key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return plain;
    case Qt::Key_Return:
    case Qt::Key_Enter: return true;
    default: return false;
  }
}

// Focus that comes back with the window (after a modal window or a popup) does not enter a control.
bool IsReturnOfFocus(Qt::FocusReason reason) {
  return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
}

// Text read aloud for the whole edit box.
std::string SpokenLine(const std::string& text) { return text.empty() ? resources::LocalString(29) : text; }

}  // namespace

std::string KeyToText(const QKeyEvent& event) {
  if (platform::VirtualKeyOf(event) == vk::kOemSlash) return {};
  return platform::TextOf(event);
}

TForm2::TForm2(const platform::KeyState& held, QWidget* parent)
    : QDialog(parent),
      m_held(held),
      inputedit(new QLineEdit(this)),
      Enterbitbtn(new QPushButton(this)),
      exitprogrambtn(new QPushButton(this)) {
  setObjectName("TForm2");
  inputedit->setObjectName("inputedit");
  Enterbitbtn->setObjectName("Enterbitbtn");
  exitprogrambtn->setObjectName("exitprogrambtn");

  auto* row = new QHBoxLayout(this);
  row->addWidget(inputedit, 1);
  row->addWidget(Enterbitbtn);
  row->addWidget(exitprogrambtn);
  resize(379, 71);
  setTabOrder(inputedit, Enterbitbtn);
  setTabOrder(Enterbitbtn, exitprogrambtn);

  Enterbitbtn->setDefault(true);
  connect(Enterbitbtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(exitprogrambtn, &QPushButton::clicked, this, [this] { exitprogrambtnClick(); });
  for (QWidget* control : {static_cast<QWidget*>(inputedit), static_cast<QWidget*>(Enterbitbtn),
                           static_cast<QWidget*>(exitprogrambtn)}) {
    control->installEventFilter(this);
  }
  FormCreate();
}

void TForm2::FormCreate() {
  const QString caption = platform::ToQString(resources::LocalString(23));
  setWindowTitle(caption);
  setAccessibleName(caption);
  inputedit->setAccessibleName(caption);
  Enterbitbtn->setText(platform::ToQString(resources::LocalString(7)));
  Enterbitbtn->setAccessibleName(WithoutAccessKeyMarks(Enterbitbtn->text()));
  exitprogrambtn->setText(platform::ToQString(resources::LocalString(45)));
  exitprogrambtn->setAccessibleName(WithoutAccessKeyMarks(exitprogrambtn->text()));
  m_state.SavedPrefix.clear();
}

void TForm2::FormClose() {
  m_state.AnnounceEntry = false;
  Keys().ActivePrefix.clear();
}

void TForm2::clearAndFocusEdit() {
  inputedit->clear();
  // On a hidden window this names the control that gets the focus when the window is shown.
  inputedit->setFocus(Qt::OtherFocusReason);
}

bool TForm2::showModal() {
  const int result = exec();
  if (QWidget* owner = parentWidget()) owner->activateWindow();
  return result == QDialog::Accepted;
}

std::string TForm2::text() const { return platform::FromQString(inputedit->text()); }

void TForm2::showEvent(QShowEvent* event) {
  m_firstFocusPending = true;
  QDialog::showEvent(event);
}

void TForm2::done(int result) {
  FormClose();
  QDialog::done(result);
}

void TForm2::keyPressEvent(QKeyEvent* event) {
  // There is no cancel button: Esc does not close the dialog.
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

bool TForm2::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::FocusIn) {
    const bool entry = m_firstFocusPending || !IsReturnOfFocus(static_cast<QFocusEvent*>(event)->reason());
    m_firstFocusPending = false;
    if (entry) {
      if (watched == inputedit) inputeditEnter();
      if (watched == Enterbitbtn) EnterbitbtnEnter();
      if (watched == exitprogrambtn) exitprogrambtnEnter();
    }
  } else if (watched == inputedit && !m_delivering && (type == QEvent::KeyPress || type == QEvent::KeyRelease)) {
    auto& key = static_cast<QKeyEvent&>(*event);
    if (!IsDialogKey(key)) {
      if (type == QEvent::KeyPress) return editKeyPress(key);
      // A held key repeats presses only; its release comes once.
      if (!key.isAutoRepeat()) inputeditKeyUp(platform::VirtualKeyOf(key), platform::ModifiersOf(key));
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TForm2::say(std::function<void()> speech) {
  if (m_holdSpeech) {
    m_heldSpeech.push_back(std::move(speech));
  } else {
    speech();
  }
}

bool TForm2::editKeyPress(QKeyEvent& event) {
  m_holdSpeech = true;
  m_heldSpeech.clear();
  bool consumed = false;
  try {
    consumed = handleEditKeyPress(event);
    if (!consumed) {
      // The edit box acts on the key now, before anything is said.
      m_delivering = true;
      QCoreApplication::sendEvent(inputedit, &event);
      m_delivering = false;
    }
  } catch (...) {
    m_holdSpeech = false;
    m_delivering = false;
    throw;
  }
  m_holdSpeech = false;
  std::vector<std::function<void()>> speech;
  speech.swap(m_heldSpeech);
  for (auto& say_it : speech) say_it();
  return true;
}

bool TForm2::handleEditKeyPress(QKeyEvent& event) {
  const int key = platform::VirtualKeyOf(event);
  const platform::Modifiers modifiers = platform::ModifiersOf(event);
  inputeditKeyDown(key, modifiers, KeyToText(event));

  // The character event of the keystroke. Delete types no character on the system.
  const std::string typed = platform::TextOf(event);
  if (!typed.empty() && typed[0] != '\x7F') {
    char ch = typed[0];
    inputeditKeyPress(ch);
    if (ch == '\0') return true;
  }

  // The edit box's own word movement treats "," as a word; the system's stops only at blanks.
  if (modifiers.ctrl && (key == vk::kLeft || key == vk::kRight)) {
    moveCaretByWord(key == vk::kRight, modifiers.shift);
    return true;
  }
  return false;
}

void TForm2::inputeditEnter() {
  Keys().ActivePrefix.clear();
  if (!m_state.AnnounceEntry) {
    // Just shown: the caller's spoken prompt must not be cut off.
    m_state.AnnounceEntry = true;
    return;
  }
  speech::StopSpeech();
  speech::SpeakAndWait(SpokenLine(text()));
}

void TForm2::EnterbitbtnEnter() { announceButton(*Enterbitbtn); }

void TForm2::exitprogrambtnEnter() { announceButton(*exitprogrambtn); }

void TForm2::announceButton(const QPushButton& button) {
  speech::StopSpeech();
  m_state.AnnounceEntry = true;
  speech::SpeakAndWait(platform::FromQString(button.text()));
}

void TForm2::exitprogrambtnClick() {
  if (Actions().endProgram) Actions().endProgram();
}

void TForm2::inputeditKeyDown(int key, platform::Modifiers modifiers, const std::string& key_text) {
  speech::StopSpeech();
  const int caret = inputedit->cursorPosition();
  const int length = static_cast<int>(inputedit->text().size());
  if (key == vk::kBack) {
    runtime::PlayClick(kEdgeClick);
    if (caret > 0) {
      echoCharacterAt(caret - 1);
    } else {
      runtime::PlayBeep();
    }
  } else if (key == vk::kDelete) {
    runtime::PlayClick(kEdgeClick);
    if (caret < length) {
      echoCharacterAt(caret);
    } else {
      runtime::PlayBeep();
    }
  } else if (key == vk::kUp && modifiers.alt) {
    say([line = SpokenLine(text())] { speech::SpeakAndWait(line); });
  } else if (!Keys().BrailleKeyboard) {
    say([key_text] { speech::EchoKey(key_text); });
  }
  if ((key == vk::kUp || key == vk::kDown) && !modifiers.alt && Actions().showScreenReview) {
    Actions().showScreenReview();
  }
  if (key == vk::kF4 && modifiers.alt && Actions().endProgram) Actions().endProgram();
}

void TForm2::inputeditKeyPress(char& ch) {
  KeyboardState& keys = Keys();
  if (!keys.BrailleKeyboard) return;
  m_state.ChordText.clear();
  keys.DotString.clear();
  // Typed characters come from chords only; control characters (Backspace, Enter) still act.
  if (static_cast<unsigned char>(ch) >= 32) ch = '\0';
  keys.DotString = ReadChord(m_held);
  keys.ActivePrefix = m_state.SavedPrefix;
  m_state.ChordText = LookupChord(keys.DotString);
  // Each key of a chord typed one after another echoes the chord held so far; the prefix state is
  // stored only at the release.
  if (!m_state.ChordText.empty()) say([first = m_state.ChordText.substr(0, 1)] { speech::EchoKey(first); });
}

void TForm2::inputeditKeyUp(int key, platform::Modifiers modifiers) {
  KeyboardState& keys = Keys();
  if (keys.BrailleKeyboard) {
    keys.ActivePrefix = m_state.SavedPrefix;
    m_state.ChordText = LookupChord(keys.DotString);
    m_state.SavedPrefix = keys.ActivePrefix;
    // Later releases of the same chord find nothing to insert.
    keys.DotString.clear();
    if (!m_state.ChordText.empty()) {
      const int caret = inputedit->cursorPosition();
      const bool at_end = caret >= inputedit->text().size();
      inputedit->deselect();  // the selected text stays; the chord goes in at the caret
      inputedit->insert(platform::ToQString(m_state.ChordText));
      if (!at_end) inputedit->setCursorPosition(caret + 1);
    }
    m_state.ChordText.clear();
  }

  const auto caret = [this] { return inputedit->cursorPosition(); };
  const auto length = [this] { return static_cast<int>(inputedit->text().size()); };
  switch (key) {
    case vk::kLeft:
      if (length() == 0) {
        m_state.AtEdge = true;
      } else if (modifiers.ctrl) {
        speakWordAtCaret();
      } else {
        echoCharacterAt(caret());
      }
      if (caret() > 0) {
        m_state.AtEdge = false;
      } else if (!m_state.AtEdge) {
        m_state.AtEdge = true;
      } else {
        runtime::PlayBeep();
      }
      break;
    case vk::kRight:
      if (caret() < length()) {
        if (modifiers.ctrl) {
          speakWordAtCaret();
        } else {
          m_state.AtEdge = false;
          echoCharacterAt(caret());
        }
      } else if (!m_state.AtEdge) {
        m_state.AtEdge = true;
        runtime::PlayClick(kEdgeClick);
      } else {
        runtime::PlayClick(kEdgeClick);
        runtime::PlayBeep();
      }
      break;
    case vk::kHome:
      echoCharacterAt(caret());
      break;
    case vk::kEnd:
      runtime::PlayClick(kEdgeClick);
      runtime::PlayBeep();
      break;
    default:
      break;
  }
}

void TForm2::echoCharacterAt(int index) {
  const QString line = inputedit->text();
  if (index < 0 || index >= line.size()) return;
  say([character = platform::FromQString(line.mid(index, 1))] { speech::EchoKey(character); });
}

void TForm2::speakWordAtCaret() {
  const QString line = inputedit->text();
  QString word;
  for (qsizetype i = inputedit->cursorPosition(); i < line.size(); ++i) {
    const QChar c = line[i];
    if (c.unicode() < 128 && WordSeparators.find(static_cast<char>(c.unicode())) != std::string_view::npos) break;
    word += c;
  }
  speech::SpeakAndWait(platform::FromQString(word));
}

void TForm2::moveCaretByWord(bool forward, bool select) {
  // Words are separated by blanks, as in the system's edit box: "12, 34" has the words "12," and "34".
  const QString line = inputedit->text();
  const auto blank = [&line](qsizetype i) { return line[i].isSpace(); };
  const int from = inputedit->cursorPosition();
  qsizetype to = from;
  if (forward) {
    while (to < line.size() && !blank(to)) ++to;
    while (to < line.size() && blank(to)) ++to;
    inputedit->cursorForward(select, static_cast<int>(to - from));
  } else {
    while (to > 0 && blank(to - 1)) --to;
    while (to > 0 && !blank(to - 1)) --to;
    inputedit->cursorBackward(select, static_cast<int>(from - to));
  }
}

}  // namespace keyboard
