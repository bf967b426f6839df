#pragma once
// A timer on real time for the integration tier, where no Qt event loop runs: a start posts the
// handler to the pump installed at the start after the interval, from a thread the timer owns and
// joins when it goes; a stop or a later start cancels it.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/services.h"
#include "platform/ui_timer.h"

namespace fakes {

class ThreadTimer final : public platform::UiTimer {
 public:
  ThreadTimer() : m_state(std::make_shared<State>()), m_thread([this] { run(); }) {}
  ~ThreadTimer() override {
    {
      std::lock_guard lock(m_mutex);
      m_ending = true;
    }
    m_wake.notify_all();
    m_thread.join();
  }

  void setHandler(std::function<void()> handler) override { m_state->handler = std::move(handler); }
  void start(std::chrono::milliseconds interval) override {
    m_state->active = true;
    {
      std::lock_guard lock(m_mutex);
      // The pump is looked up here, on the UI thread: the installed services are the UI thread's.
      m_pump = &platform::ThePump();
      m_generation = ++m_state->generation;
      m_deadline = std::chrono::steady_clock::now() + interval;
      m_armed = true;
    }
    m_wake.notify_all();
  }
  void stop() override {
    ++m_state->generation;
    m_state->active = false;
    std::lock_guard lock(m_mutex);
    m_armed = false;
  }
  bool active() const override { return m_state->active; }

 private:
  // What a posted firing needs; it may run after the timer has gone.
  struct State {
    std::function<void()> handler;        // UI thread
    std::atomic<std::uint64_t> generation{0};
    bool active = false;                  // UI thread
  };

  void run() {
    std::unique_lock lock(m_mutex);
    while (!m_ending) {
      if (!m_armed) {
        m_wake.wait(lock);
        continue;
      }
      if (m_wake.wait_until(lock, m_deadline) != std::cv_status::timeout || !m_armed || m_ending) continue;
      m_armed = false;
      m_pump->post([state = m_state, generation = m_generation] {
        if (state->generation != generation || !state->active) return;
        state->active = false;
        if (state->handler) state->handler();
      });
    }
  }

  std::shared_ptr<State> m_state;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  // Under m_mutex.
  platform::EventPump* m_pump = nullptr;
  std::uint64_t m_generation = 0;
  std::chrono::steady_clock::time_point m_deadline;
  bool m_armed = false;
  bool m_ending = false;
  std::thread m_thread;  // last: started once the rest is set
};

}  // namespace fakes
