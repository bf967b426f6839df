#include "platform/qt/qt_keys.h"

#include <QGuiApplication>
#include <QKeyEvent>

#include "platform/cp1250.h"


namespace platform {

int VirtualKeyOf(const QKeyEvent& event) {
  const int key = event.key();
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

namespace {

quint64 IdentityOf(const QKeyEvent& event) {
  // The Qt key of a symbol key changes between press and release ("?" pressed, "/" released), so
  // the scan code names the key; QTest and offscreen events have none.
  return event.nativeScanCode() != 0 ? (quint64{1} << 32) | event.nativeScanCode()
                                     : static_cast<quint64>(static_cast<unsigned>(event.key()));
}

}  // namespace

HeldKeys::HeldKeys() = default;

bool HeldKeys::held(int virtual_key) const {
  for (const auto& [identity, vk] : m_held) {
    if (vk == virtual_key) return true;
  }
  return false;
}

bool HeldKeys::eventFilter(QObject* watched, QEvent* event) {
  // Each key event reaches the filter once per receiver it is sent to; only the window-level delivery
  // updates the table.
  const auto type = event->type();
  if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && watched->isWindowType()) {
    const auto& key = static_cast<const QKeyEvent&>(*event);
    const quint64 identity = IdentityOf(key);
    if (type == QEvent::KeyPress) {
      m_held[identity] = VirtualKeyOf(key);
    } else if (!key.isAutoRepeat()) {
      // As of a release the key is up, as Windows reports it at WM_KEYUP.
      m_held.erase(identity);
    }
  } else if (type == QEvent::ApplicationDeactivate) {
    m_held.clear();
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace platform
