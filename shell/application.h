#pragma once
// The application object: catches a failure where an event is delivered and shows it in the standard
// error box, so the program goes on.
#include <QApplication>

namespace shell {

class Application final : public QApplication {
 public:
  Application(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace shell
