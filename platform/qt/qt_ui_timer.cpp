/*
 * Calls the handler once per start; another tick needs another start.
 */
#include "platform/qt/qt_ui_timer.h"

namespace platform {

QtUiTimer::QtUiTimer() {
  m_timer.setTimerType(Qt::PreciseTimer);
  m_timer.setSingleShot(true);
  QObject::connect(&m_timer, &QTimer::timeout, [this] {
    if (m_handler) m_handler();
  });
}

void QtUiTimer::start(std::chrono::milliseconds interval) {
  // QTimer takes an int, so longer intervals are capped, not wrapped.
  m_timer.start(static_cast<int>(std::min<std::chrono::milliseconds::rep>(interval.count(), INT32_MAX)));
}

}  // namespace platform
