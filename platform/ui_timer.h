#pragma once
// The main window's one-shot tone timer.
#include <chrono>
#include <functional>

namespace platform {

class UiTimer {
 public:
  virtual ~UiTimer() = default;
  // The handler runs on the UI thread when the interval has elapsed, once per start.
  virtual void setHandler(std::function<void()> handler) = 0;
  // (Re)starts the timer; an interval of 0 fires at the next pass of events.
  virtual void start(std::chrono::milliseconds interval) = 0;
  virtual void stop() = 0;
  virtual bool active() const = 0;
};

}  // namespace platform
