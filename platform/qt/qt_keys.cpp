#include "platform/qt/qt_keys.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QWidget>

#include <utility>

#include "platform/cp1250.h"

namespace platform {

namespace {

// The keys of the numeric keypad with Num Lock on have codes of their own, whatever they type (the
// decimal key types "," on a Czech keyboard). With Num Lock off they are the caret keys, as Windows
// has them too; keypad Enter is Enter. 0 for any other key.
int KeypadVirtualKey(int key) {
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return vk::kNumpad0 + (key - Qt::Key_0);
  switch (key) {
    case Qt::Key_Asterisk: return vk::kMultiply;
    case Qt::Key_Plus: return vk::kAdd;
    case Qt::Key_Minus: return vk::kSubtract;
    case Qt::Key_Period:
    case Qt::Key_Comma: return vk::kDecimal;
    case Qt::Key_Slash: return vk::kDivide;
    default: return 0;
  }
}

}  // namespace

int VirtualKeyOf(const QKeyEvent& event) {
  const int key = event.key();
  if (event.modifiers().testFlag(Qt::KeypadModifier)) {
    if (const int keypad = KeypadVirtualKey(key)) return keypad;
  }
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return key;  // same codes
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return key;
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return vk::kF1 + (key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Backspace: return vk::kBack;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return vk::kTab;
    case Qt::Key_Return:
    case Qt::Key_Enter: return vk::kReturn;
    case Qt::Key_Shift: return vk::kShift;
    case Qt::Key_Control: return vk::kControl;
    case Qt::Key_Alt:
    case Qt::Key_AltGr: return vk::kMenu;
    case Qt::Key_Escape: return vk::kEscape;
    case Qt::Key_Space: return vk::kSpace;
    case Qt::Key_PageUp: return vk::kPrior;
    case Qt::Key_PageDown: return vk::kNext;
    case Qt::Key_End: return vk::kEnd;
    case Qt::Key_Home: return vk::kHome;
    case Qt::Key_Left: return vk::kLeft;
    case Qt::Key_Up: return vk::kUp;
    case Qt::Key_Right: return vk::kRight;
    case Qt::Key_Down: return vk::kDown;
    case Qt::Key_Insert: return vk::kInsert;
    case Qt::Key_Delete: return vk::kDelete;
    // The symbol keys of a US keyboard, shifted or not.
    case Qt::Key_Exclam: return '1';
    case Qt::Key_At: return '2';
    case Qt::Key_NumberSign: return '3';
    case Qt::Key_Dollar: return '4';
    case Qt::Key_Percent: return '5';
    case Qt::Key_AsciiCircum: return '6';
    case Qt::Key_Ampersand: return '7';
    case Qt::Key_Asterisk: return '8';
    case Qt::Key_ParenLeft: return '9';
    case Qt::Key_ParenRight: return '0';
    case Qt::Key_Semicolon:
    case Qt::Key_Colon: return 186;
    case Qt::Key_Equal:
    case Qt::Key_Plus: return 187;
    case Qt::Key_Comma:
    case Qt::Key_Less: return 188;
    case Qt::Key_Minus:
    case Qt::Key_Underscore: return 189;
    case Qt::Key_Period:
    case Qt::Key_Greater: return 190;
    case Qt::Key_Slash:
    case Qt::Key_Question: return vk::kOemSlash;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde: return 192;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft: return 219;
    case Qt::Key_Backslash:
    case Qt::Key_Bar: return 220;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight: return 221;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl: return 222;
    default: break;
  }
  return event.text().isEmpty() ? 0 : vk::kOemUnknown;
}

Modifiers ModifiersOf(const QKeyEvent& event) {
  const Qt::KeyboardModifiers m = event.modifiers();
  return {m.testFlag(Qt::ShiftModifier), m.testFlag(Qt::ControlModifier), m.testFlag(Qt::AltModifier)};
}

std::string TextOf(const QKeyEvent& event) { return Utf8ToCp1250(event.text().toStdString()); }

quint64 KeyIdentityOf(const QKeyEvent& event) {
  // The Qt key of a symbol key changes between press and release ("?" pressed, "/" released), so
  // the scan code names the key; QTest and offscreen events have none, and there the keypad flag
  // tells the keypad's "/" from the other one.
  if (event.nativeScanCode() != 0) return (quint64{1} << 32) | event.nativeScanCode();
  const quint64 keypad = event.modifiers().testFlag(Qt::KeypadModifier) ? quint64{1} << 33 : 0;
  return keypad | static_cast<unsigned>(event.key());
}

namespace {

// A modal window coming up: key events to the windows it blocks are dropped before any filter sees
// them, and the keys held there are let go in the modal window (or not seen at all).
bool IsModalWindowShowing(const QObject& watched, const QEvent& event) {
  if (event.type() != QEvent::Show || !watched.isWidgetType()) return false;
  const auto& widget = static_cast<const QWidget&>(watched);
  return widget.isWindow() && widget.isModal();
}

// The application losing the keyboard to another one: the releases of the keys held go there.
bool IsDeactivation(const QEvent& event) {
  if (event.type() == QEvent::ApplicationDeactivate) return true;
  return event.type() == QEvent::ApplicationStateChange &&
         static_cast<const QApplicationStateChangeEvent&>(event).applicationState() != Qt::ApplicationActive;
}

}  // namespace

bool KeysMayBeLost(const QObject& watched, const QEvent& event) {
  return IsDeactivation(event) || IsModalWindowShowing(watched, event);
}

HeldKeys::HeldKeys() = default;

bool HeldKeys::held(int virtual_key) const {
  for (const auto& [identity, vk] : m_held) {
    if (vk == virtual_key) return true;
  }
  return false;
}

void HeldKeys::setOnKeysLost(std::function<void()> callback) { m_onKeysLost = std::move(callback); }

bool HeldKeys::eventFilter(QObject* watched, QEvent* event) {
  // Each key event reaches the filter once per receiver it is sent to; only the window-level delivery
  // updates the table.
  const auto type = event->type();
  if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && watched->isWindowType()) {
    const auto& key = static_cast<const QKeyEvent&>(*event);
    const quint64 identity = KeyIdentityOf(key);
    if (type == QEvent::KeyPress) {
      m_held[identity] = VirtualKeyOf(key);
    } else if (!key.isAutoRepeat()) {
      // As of a release the key is up, as Windows reports it at WM_KEYUP.
      m_held.erase(identity);
    }
  } else if (KeysMayBeLost(*watched, *event)) {
    // The releases of the keys held now may never reach the windows that saw them pressed.
    m_held.clear();
    if (m_onKeysLost) m_onKeysLost();
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace platform
