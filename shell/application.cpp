#include "shell/application.h"

#include <exception>

#include "platform/services.h"

namespace shell {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& failure) {
    platform::TheAlerts().showError(failure.what());
  }
  return false;
}

}  // namespace shell
