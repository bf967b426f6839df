#pragma once
// The UI thread's event pump, as the logic's waits see it.
#include <chrono>
#include <functional>

namespace platform {

class EventPump {
 public:
  virtual ~EventPump() = default;
  // Lets the events pending now run once, without blocking ("let pending events run once").
  virtual void processPending() = 0;
  // One pass of pending events, then sleeps until the next event for as long as `flag` stays set.
  // Handlers run inside the wait and may nest further waits on the same flag.
  virtual void waitWhile(const bool& flag) = 0;
  // Sleeps until an event arrives or `limit` has passed, then lets the pending events run once.
  virtual void waitForEvents(std::chrono::milliseconds limit) = 0;
  // Queues `fn` to run on the UI thread at its next pass. The one call that any thread may make.
  virtual void post(std::function<void()> fn) = 0;

  // What the UI thread does in answer to one key (the echo, the word or line it reached, its tone)
  // lies between these two calls. A pump that delivers keys holds back a key that comes while such an
  // answer is waited for, and hands it on once the answer is over: keys typed faster than their
  // answers are then taken one after another, not each inside the wait of the one before.
  virtual void beginKeyAnswer() {}
  virtual void endKeyAnswer() {}
};

// Marks its lifetime as the answer to a key (see EventPump::beginKeyAnswer).
class KeyAnswer {
 public:
  explicit KeyAnswer(EventPump& pump) : m_pump(pump) { m_pump.beginKeyAnswer(); }
  ~KeyAnswer() { m_pump.endKeyAnswer(); }
  KeyAnswer(const KeyAnswer&) = delete;
  KeyAnswer& operator=(const KeyAnswer&) = delete;

 private:
  EventPump& m_pump;
};

}  // namespace platform
