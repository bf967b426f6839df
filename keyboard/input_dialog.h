#pragma once
// The input dialog: one edit box and two buttons, through which the program's numeric input gets a
// line of text. Every key in the edit box is answered in speech or with a click or beep; with the
// Braille keyboard on, the edit box is typed with six-key chords. The dialog only collects the text;
// what its keys do is in input_keys, which this window feeds with the edit box's keys.
#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "keyboard/input_keys.h"
#include "platform/keys.h"
#include "runtime/input.h"

class QKeyEvent;
class QLineEdit;
class QPushButton;

namespace keyboard {

// The dialog's own state: its key logic's and the entry announcement. One dialog lives for the whole
// run. UI thread only.
struct InputDialogState : InputKeysState {
  bool AnnounceEntry = false;  // entering the edit box speaks its text; false until the first entry
};

// The text a key types under the keyboard state of its event, Windows-1250; empty for keys that type
// nothing and for virtual-key 191.
std::string KeyToText(const QKeyEvent& event);

// The names of the window, its controls and handlers are the system's own.
class TForm2 final : public QDialog, public runtime::InputDialogSeam {  // prescribed name
 public:
  // The edit line, for what follows it (the braille display).
  QLineEdit* editLine() const { return inputedit; }
  // `held` tells which keys are down as of the event being handled (the chords read it).
  explicit TForm2(const platform::KeyState& held, QWidget* parent = nullptr);
  ~TForm2() override;

  void clearAndFocusEdit() override;
  // After the dialog has closed the parent window is activated again: without a window manager its
  // keys would be lost until then.
  bool showModal() override;
  std::string text() const override;

  const InputDialogState& state() const { return m_state; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void done(int result) override;

 private:
  void FormCreate();
  void FormClose();
  void exitprogrambtnClick();

  // Key press in the edit box, before the edit box acts: the key logic first, then the box, then what
  // the logic said. Always true: the box has seen the key already when it was to see it.
  bool editKeyPress(QKeyEvent& event);

  // The edit box as the key logic sees it.
  class EditBox;

  const platform::KeyState& m_held;
  InputDialogState m_state;
  // The first focus after showing enters the edit box whatever its reason; later window activations do not.
  bool m_firstFocusPending = false;
  // While a key press is being handled, what it says waits until the edit box has acted on the key:
  // a wait for speech lets the next key in, and it must not be typed before this one.
  void say(std::function<void()> speech);
  bool m_holdSpeech = false;
  bool m_delivering = false;
  std::vector<std::function<void()>> m_heldSpeech;

  QLineEdit* inputedit;
  QPushButton* Enterbitbtn;
  QPushButton* exitprogrambtn;
  std::unique_ptr<EditBox> m_editBox;
};

}  // namespace keyboard
