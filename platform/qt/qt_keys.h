#pragma once
// Qt key events as the handlers need them: the one translation table from Qt keys to virtual-key
// codes, and the held-key table kept by an application-wide event filter.
#include <QObject>

#include <map>
#include <string>

#include "platform/keys.h"

class QKeyEvent;

namespace platform {

// The virtual-key code of a Qt key event; 0 for a key the table does not know that types nothing, and
// kOemUnknown for one that types a character (so its release still counts as a typed key).
int VirtualKeyOf(const QKeyEvent& event);
Modifiers ModifiersOf(const QKeyEvent& event);
// The Windows-1250 text the key types under the keyboard state of the event ("" for none).
std::string TextOf(const QKeyEvent& event);

// Keeps the table of held keys, updated as each press and release is dispatched, before any handler
// runs; so a handler sees the keys held as of its own event. Install once on the application.
class HeldKeys final : public QObject, public KeyState {
 public:
  HeldKeys();
  bool held(int virtual_key) const override;
  void clear() { m_held.clear(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::map<quint64, int> m_held;  // key identity (scan code, or Qt key when there is none) -> virtual key
};

// Makes X11 send one release for a held key instead of a release/press pair per repeat, as Windows
// does. Does nothing off X11.
void UseDetectableAutoRepeat();

}  // namespace platform
