#include "shell/application.h"

#include "platform/qt/guard.h"

namespace shell {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
  if (m_observer) m_observer();
  bool handled = false;
  platform::RunGuarded([&] { handled = QApplication::notify(receiver, event); });
  return handled;
}

}  // namespace shell
