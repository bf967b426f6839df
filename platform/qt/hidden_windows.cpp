#include "platform/qt/hidden_windows.h"

#include <QAccessible>
#include <QWidget>

namespace platform {
namespace {

// UI thread only: the handler that was there before, null for the platform's own (AT-SPI).
QAccessible::UpdateHandler g_next = nullptr;

bool Announces(QAccessible::Event type) {
  switch (type) {
    case QAccessible::Focus:
    case QAccessible::Selection:
    case QAccessible::SelectionAdd:
    case QAccessible::SelectionRemove:
    case QAccessible::SelectionWithin:
    case QAccessible::ActiveDescendantChanged:
      return true;
    default:
      return false;
  }
}

void Filter(QAccessibleEvent* event) {
  const auto* widget = qobject_cast<const QWidget*>(event->object());
  if (widget && Announces(event->type()) && !widget->window()->isVisible()) return;
  if (g_next) {
    g_next(event);
    return;
  }
  // The platform's own delivery is what updateAccessibility does with no handler installed.
  QAccessible::installUpdateHandler(nullptr);
  QAccessible::updateAccessibility(event);
  QAccessible::installUpdateHandler(&Filter);
}

}  // namespace

void QuietHiddenWindows() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  g_next = QAccessible::installUpdateHandler(&Filter);
}

}  // namespace platform
