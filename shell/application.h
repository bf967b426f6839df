#pragma once
// The application object: catches a failure where an event is delivered and shows it in the standard
// error box, so the program goes on; keys pass the pump's key queue.
#include <QApplication>

#include <functional>

namespace platform {
class QtEventPump;
}

namespace shell {

class Application final : public QApplication {
 public:
  // `pump` outlives the application object.
  Application(int& argc, char** argv, platform::QtEventPump& pump);
  bool notify(QObject* receiver, QEvent* event) override;
  // Called before every event is delivered (the composition root notes the nesting of event loops).
  void observeEvents(std::function<void()> observer) { m_observer = std::move(observer); }

 private:
  platform::QtEventPump& m_pump;
  std::function<void()> m_observer;
};

}  // namespace shell
