#pragma once
// The application object: catches a failure where an event is delivered and shows it in the standard
// error box, so the program goes on.
#include <QApplication>

#include <functional>

namespace shell {

class Application final : public QApplication {
 public:
  Application(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
  // Called before every event is delivered (the composition root notes the nesting of event loops).
  void observeEvents(std::function<void()> observer) { m_observer = std::move(observer); }

 private:
  std::function<void()> m_observer;
};

}  // namespace shell
