#include "keyboard/input_dialog.h"

#include <QCoreApplication>

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include "keyboard/key_actions.h"
#include "keyboard/keyboard_state.h"
#include "platform/cp1250.h"
#include "platform/qt/qt_keys.h"
#include "platform/qt/qt_services.h"
#include "platform/services.h"
#include "resources/language_texts.h"
#include "speech/speech_layer.h"
#include "speech/spoken_window.h"

namespace keyboard {

using resources::TextId;
namespace {

namespace vk = platform::vk;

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

// The input line's rules: it opens silent, as the program's prompt has just been said and must not be
// cut; a control entered later cuts what is being said and says the edit box's line or the button's
// caption, waiting for its end; focus that comes back with the window is no entry. Its keys speak by
// the input line's own rules.
class InputDialogRules final : public speech::WindowRules {
 public:
  InputDialogRules(InputDialogState& state, const QLineEdit& edit) : m_state(state), m_edit(edit) {}

  std::vector<std::string> opening(const QWidget&, const QWidget*) override {
    m_state.AnnounceEntry = true;
    return {};
  }
  bool saysFocus(const QWidget&, int reason) override {
    return m_state.AnnounceEntry && !IsReturnOfFocus(static_cast<Qt::FocusReason>(reason));
  }
  std::string control(const QWidget& control) override {
    if (&control == &m_edit) return SpokenLine(platform::FromQString(m_edit.text()));
    if (const auto* button = qobject_cast<const QPushButton*>(&control)) return platform::SpokenCaption(button->text());
    return {};
  }
  std::string value(const QWidget&) override { return {}; }
  void say(std::string_view text) override {
    if (text.empty()) return;  // a part of the window that is none of its controls
    speech::StopSpeech();
    speech::SpeakAndWait(text);
  }
  bool keysCutSpeech() const override { return false; }

 private:
  InputDialogState& m_state;
  const QLineEdit& m_edit;
};

}  // namespace

class TForm2::EditBox final : public EditLine {
 public:
  EditBox(TForm2& form, QLineEdit& box) : m_form(form), m_box(box) {}

  // One byte per UTF-16 unit of the box, so positions in the text are the box's own; what the code page
  // cannot hold reads as "?".
  std::string text() const override {
    const QString line = m_box.text();
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(line.size()));
    for (const QChar c : line) {
      unsigned char byte = 0;
      bytes.push_back(platform::CodePointToCp1250(c.unicode(), byte) ? static_cast<char>(byte)
                                                                     : platform::kUnencodableReplacement);
    }
    return bytes;
  }
  std::size_t caret() const override { return static_cast<std::size_t>(m_box.cursorPosition()); }
  void moveCaret(std::size_t position, Selection selection) override {
    const bool mark = selection == Selection::Extend;
    const int from = m_box.cursorPosition();
    const int to = static_cast<int>(position);
    if (to >= from) {
      m_box.cursorForward(mark, to - from);
    } else {
      m_box.cursorBackward(mark, from - to);
    }
  }
  void deselect() override { m_box.deselect(); }
  void insertAtCaret(std::string_view text) override { m_box.insert(platform::ToQString(text)); }
  void say(std::function<void()> speech) override { m_form.say(std::move(speech)); }

 private:
  TForm2& m_form;
  QLineEdit& m_box;
};

std::string KeyToText(const QKeyEvent& event) {
  if (platform::VirtualKeyOf(event) == vk::kOemSlash) return {};
  return platform::TextOf(event);
}

TForm2::TForm2(const platform::KeyState& held, QWidget* parent)
    : QDialog(parent),
      m_held(held),
      inputedit(new QLineEdit(this)),
      Enterbitbtn(new QPushButton(this)),
      exitprogrambtn(new QPushButton(this)),
      m_editBox(std::make_unique<EditBox>(*this, *inputedit)) {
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
  new speech::SpokenWindow(*this, std::make_unique<InputDialogRules>(m_state, *inputedit));
}

TForm2::~TForm2() = default;

void TForm2::FormCreate() {
  const QString caption = platform::ToQString(resources::LocalString(TextId::InputCaption));
  setWindowTitle(caption);
  setAccessibleName(caption);
  inputedit->setAccessibleName(caption);
  Enterbitbtn->setText(platform::ToQString(resources::LocalString(TextId::OkButton)));
  Enterbitbtn->setAccessibleName(platform::WithoutAccessMarks(Enterbitbtn->text()));
  exitprogrambtn->setText(platform::ToQString(resources::LocalString(TextId::ExitProgramButton)));
  exitprogrambtn->setAccessibleName(platform::WithoutAccessMarks(exitprogrambtn->text()));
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
    // A prefix typed before the edit box was left does not act on what is typed after coming back.
    if (entry && watched == inputedit) Keys().ActivePrefix.clear();
  } else if (watched == inputedit && !m_delivering && (type == QEvent::KeyPress || type == QEvent::KeyRelease)) {
    auto& key = static_cast<QKeyEvent&>(*event);
    if (!IsDialogKey(key)) {
      const platform::KeyAnswer answer(platform::ThePump());
      if (type == QEvent::KeyPress) return editKeyPress(key);
      // A held key repeats presses only; its release comes once.
      if (!key.isAutoRepeat()) {
        inputeditKeyUp(m_state, *m_editBox, platform::VirtualKeyOf(key), platform::ModifiersOf(key));
      }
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
    consumed = EditBoxKeyPress(m_state, *m_editBox, platform::VirtualKeyOf(event), platform::ModifiersOf(event),
                               KeyToText(event), platform::TextOf(event), m_held);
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

void TForm2::exitprogrambtnClick() {
  if (Actions().endProgram) Actions().endProgram();
}

}  // namespace keyboard
