/*
 * Wraps each Qt event's delivery in the pump's bookkeeping and a failure guard, letting the pump
 * hold keys back.
 */
#include "shell/application.h"

#include "platform/qt/guard.h"
#include "platform/qt/qt_services.h"

namespace shell {

Application::Application(int& argc, char** argv, platform::QtEventPump& pump) : QApplication(argc, argv), m_pump(pump) {}

bool Application::notify(QObject* receiver, QEvent* event) {
  if (m_observer) m_observer();
  m_pump.beginDelivery(receiver, event);
  // Its destructor runs after deliverHeldKeys, so held keys go out before this delivery ends.
  const struct Delivered {
    platform::QtEventPump& pump;
    ~Delivered() { pump.endDelivery(); }
  } delivered{m_pump};
  // Stays true for a held-back key, which the sender thus sees as handled.
  bool handled = true;
  if (!m_pump.holdBackKey(receiver, event)) {
    platform::RunGuarded([&] { handled = QApplication::notify(receiver, event); });
  }
  m_pump.deliverHeldKeys();
  return handled;
}

}  // namespace shell
