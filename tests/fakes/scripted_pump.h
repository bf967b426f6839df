#pragma once
// An event pump that plays the user and the engines: each pass runs what was posted, then the next
// scripted step. A wait that could never end (flag set, nothing posted, no steps left) throws instead
// of hanging the test.
#include <deque>
#include <functional>
#include <mutex>
#include <stdexcept>

#include "platform/event_pump.h"

namespace fakes {

struct PumpWouldHang : std::logic_error {
  PumpWouldHang() : std::logic_error("the wait would never end: flag set, nothing posted, no steps left") {}
};

class ScriptedPump final : public platform::EventPump {
 public:
  // Adds a step; steps run one per pass, in order.
  void then(std::function<void()> step) { m_steps.push_back(std::move(step)); }
  // Runs at the end of every pass from now on: a player who listens and reacts all the time.
  void everyPass(std::function<void()> callback) { m_everyPass = std::move(callback); }
  int passes() const { return m_passes; }
  int waits() const { return m_waits; }
  bool idle() const { return m_steps.empty() && postedCount() == 0 && !m_everyPass; }

  void processPending() override {
    ++m_passes;
    std::deque<std::function<void()>> batch;
    {
      std::lock_guard lock(m_mutex);
      batch.swap(m_posted);
    }
    for (auto& fn : batch) fn();
    if (!m_steps.empty()) {
      auto step = std::move(m_steps.front());
      m_steps.pop_front();
      step();
    }
    if (m_everyPass) m_everyPass();
  }

  void waitWhile(const bool& flag) override {
    ++m_waits;
    processPending();
    while (flag) {
      if (idle()) throw PumpWouldHang();
      processPending();
    }
  }

  // A wait for events is one pass here: the script decides what happens meanwhile.
  void waitForEvents(std::chrono::milliseconds) override {
    ++m_idleWaits;
    processPending();
  }
  int idleWaits() const { return m_idleWaits; }

  void post(std::function<void()> fn) override {
    std::lock_guard lock(m_mutex);
    m_posted.push_back(std::move(fn));
  }

 private:
  std::size_t postedCount() const {
    std::lock_guard lock(m_mutex);
    return m_posted.size();
  }

  mutable std::mutex m_mutex;
  std::deque<std::function<void()>> m_posted;
  std::deque<std::function<void()>> m_steps;
  std::function<void()> m_everyPass;
  int m_passes = 0;
  int m_idleWaits = 0;
  int m_waits = 0;
};

}  // namespace fakes
