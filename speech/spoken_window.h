#pragma once
// The voice of every window, for a user who cannot see it. One watcher (SpokenWindow) follows a
// window's events and decides when something is said: when the window has opened and has the keys,
// when a control takes the focus, when the focused control's value changes. What is said then, and
// how, are the window's rules (WindowRules): by default a window says its title, its plain texts and
// the control in focus when it opens; a control says its caption and its value or state when it takes
// the focus, and its new value when it changes; a key cuts what is being said; all of it through
// SpeakOver, never waiting. A window with rules of its own (the voice window, the input line, the
// screen review) overrides some of them. A menu says its title as it opens and each item the cursor
// reaches.
#include <QObject>
#include <QPointer>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

// What a window says and how. The defaults are the rules of any window.
class WindowRules {
 public:
  virtual ~WindowRules() = default;
  // The texts said one after the other when the window has opened and has the keys; `focus` is the
  // control in focus then. Default: the title, the plain texts and the control, as one text.
  virtual std::vector<std::string> opening(const QWidget& window, const QWidget* focus);
  // Whether a control taking the focus after the opening, for `reason`, is said. Default: always.
  virtual bool saysFocus(const QWidget& control, int reason);
  // What a control says when it takes the focus. Default: SpokenControl.
  virtual std::string control(const QWidget& control);
  // What the focused control says when its value changes. Default: SpokenValue.
  virtual std::string value(const QWidget& control);
  // Says one text. Default: over what is being said, without waiting (SpeakOver).
  virtual void say(std::string_view text);
  // Whether a key pressed in the window cuts speech before the window acts on it; a window whose keys
  // have speech rules of their own cuts it itself. Default: yes.
  virtual bool keysCutSpeech() const;
  // What F1 says in the window: its keys, in the language in force. Default: the keys the host texts
  // give for the window's object name, or those of any window.
  virtual std::string keys(const QWidget& window);
};

class SpokenWindow final : public QObject {
 public:
  // Gives `window` and the controls it holds now their voice, by `rules`; a child of the window.
  explicit SpokenWindow(QWidget& window, std::unique_ptr<WindowRules> rules = std::make_unique<WindowRules>());

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  enum class Pending { Nothing, Value, Control, Opening };
  // Several events of one step (a focus moving and a button checked by the same key) are said once,
  // as the most telling of them, when the step is over.
  void sayLater(Pending what);
  void sayNow();

  QPointer<QWidget> m_window;
  std::unique_ptr<WindowRules> m_rules;
  Pending m_pending = Pending::Nothing;
  // A key pressed before the opening was said cuts it: what the key did (reached a control, changed a
  // value) is said instead.
  bool m_openingCut = false;
  Pending m_afterOpening = Pending::Nothing;
  // Keys pressed in the window so far: a key during the opening's texts cuts the rest of them.
  unsigned m_keysPressed = 0;
  bool m_waitingForActivation = false;
  // How many times the keys had left the application when this window last had them.
  unsigned m_departuresSeen = 0;
};

// Every menu of the bar says its title as it opens and each item as the cursor reaches it: its caption,
// the text of its kSpokenAlso property (a QString) when it has one, its state and its shortcut.
void GiveVoiceToMenus(QMenuBar& bar);
inline constexpr const char* kSpokenAlso = "spokenAlso";

// The keys went to another application (the composition root calls it as the application becomes
// inactive): the window of ours that gets them back says its opening again, once, so the user hears
// where they came back to.
void NoteKeysLeftTheApplication();

}  // namespace speech
