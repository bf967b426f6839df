#pragma once
// Qt key events as the handlers need them: the one translation table from Qt keys to virtual-key
// codes, and the held-key table kept by an application-wide event filter.
#include <QObject>

#include <functional>
#include <map>
#include <string>

#include "platform/keys.h"

class QKeyEvent;

namespace platform {

// The virtual-key code of a Qt key event; 0 for a key the table does not know that types nothing, and
// kOemUnknown for one that types a character (so its release still counts as a typed key). The keys of
// the numeric keypad (Qt::KeypadModifier) have codes of their own, whatever character they type.
int VirtualKeyOf(const QKeyEvent& event);
Modifiers ModifiersOf(const QKeyEvent& event);
// The Windows-1250 text the key types under the keyboard state of the event ("" for none).
std::string TextOf(const QKeyEvent& event);
// The physical key of a press or release: the same for both, whatever the modifiers did in between.
quint64 KeyIdentityOf(const QKeyEvent& event);
// Whether the releases of the keys held now may no longer reach the windows that saw them pressed:
// the application is deactivated, or a modal window comes up.
bool KeysMayBeLost(const QObject& watched, const QEvent& event);

// Keeps the table of held keys, updated as each press and release is dispatched, before any handler
// runs; so a handler sees the keys held as of its own event. Install once on the application.
// When the releases of the keys held may no longer reach the windows that saw them pressed (the
// application is deactivated, or a modal window is shown) the table is emptied and the keys-lost
// callback runs, so that the key logic above can forget what it began with them.
class HeldKeys final : public QObject, public KeyState {
 public:
  HeldKeys();
  bool held(int virtual_key) const override;
  void clear() { m_held.clear(); }
  // Set by the composition root; UI thread.
  void setOnKeysLost(std::function<void()> callback);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::map<quint64, int> m_held;  // key identity (scan code, or Qt key when there is none) -> virtual key
  std::function<void()> m_onKeysLost;
};

// Makes X11 send one release for a held key instead of a release/press pair per repeat, as Windows
// does. Does nothing off X11.
void UseDetectableAutoRepeat();

}  // namespace platform
