#pragma once
// The tone timer on a precise single-shot QTimer of the UI thread.
#include <QTimer>

#include "platform/ui_timer.h"

namespace platform {

class QtUiTimer final : public UiTimer {
 public:
  QtUiTimer();
  void setHandler(std::function<void()> handler) override { m_handler = std::move(handler); }
  void start(std::chrono::milliseconds interval) override;
  void stop() override { m_timer.stop(); }
  bool active() const override { return m_timer.isActive(); }

 private:
  QTimer m_timer;
  std::function<void()> m_handler;
};

}  // namespace platform
