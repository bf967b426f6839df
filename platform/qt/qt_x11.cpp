// Kept apart: the X11 headers define macros (KeyPress, None...) that clash with Qt's names.
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <X11/XKBlib.h>

#include "platform/qt/qt_keys.h"

namespace platform {

void UseDetectableAutoRepeat() {
  // Only on X11 itself: other platforms (offscreen, Wayland) may still answer with no display.
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 && x11->display()) {
    Bool supported = False;
    XkbSetDetectableAutoRepeat(x11->display(), True, &supported);
  }
}

}  // namespace platform
