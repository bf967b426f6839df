#pragma once
// A timer on real time for the integration tier, where no Qt event loop runs: a start posts the
// handler to the installed pump after the interval, from a thread of its own; a stop or a later start
// cancels it.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "platform/services.h"
#include "platform/ui_timer.h"

namespace fakes {

class ThreadTimer final : public platform::UiTimer {
 public:
  ThreadTimer() : m_state(std::make_shared<State>()) {}
  ~ThreadTimer() override { stop(); }

  void setHandler(std::function<void()> handler) override { m_state->handler = std::move(handler); }
  void start(std::chrono::milliseconds interval) override {
    const std::uint64_t generation = ++m_state->generation;
    m_state->active = true;
    std::thread([state = m_state, generation, interval] {
      std::this_thread::sleep_for(interval);
      platform::ThePump().post([state, generation] {
        if (state->generation != generation || !state->active) return;
        state->active = false;
        if (state->handler) state->handler();
      });
    }).detach();
  }
  void stop() override {
    ++m_state->generation;
    m_state->active = false;
  }
  bool active() const override { return m_state->active; }

 private:
  // Shared with the sleeping threads, which may outlive the timer.
  struct State {
    std::function<void()> handler;        // UI thread
    std::atomic<std::uint64_t> generation{0};
    bool active = false;                  // UI thread
  };
  std::shared_ptr<State> m_state;
};

}  // namespace fakes
