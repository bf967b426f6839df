#pragma once
// A voice for the windows that have none of their own, for a user who cannot see them. A window says
// its title, its plain texts and the control in focus when it opens; a control says its caption and
// its value or state when it takes the focus, and its new value when it changes; a menu says its
// title as it opens and each item the cursor reaches. A key cuts what is being said. All of it goes
// through SpeakOver: nothing is said while speech is off, and what is said never waits.
#include <QObject>
#include <QPointer>

#include <string>

class QMenu;
class QMenuBar;
class QWidget;

namespace speech {

// What a control says when it takes the focus, Windows-1250: its caption without the access mark (or
// its accessible name, or the text of the label that names it), its value or state, and that it
// cannot be used when it is disabled.
std::string SpokenControl(const QWidget& control);
// What it says when its value changes: the value or state alone.
std::string SpokenValue(const QWidget& control);

class SpokenWindow final : public QObject {
 public:
  // Gives `window` and the controls it holds now their voice; a child of the window.
  explicit SpokenWindow(QWidget& window);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  enum class Pending { Nothing, Value, Control, Opening };
  // Several events of one step (a focus moving and a button checked by the same key) are said once,
  // as the most telling of them, when the step is over.
  void sayLater(Pending what);
  void sayNow();

  QPointer<QWidget> m_window;
  Pending m_pending = Pending::Nothing;
  bool m_waitingForActivation = false;
};

// Every menu of the bar says its title as it opens and each item as the cursor reaches it.
void GiveVoiceToMenus(QMenuBar& bar);

}  // namespace speech
