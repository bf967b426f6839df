#pragma once
// Marks something under way (a window opening, a command running) for as long as a scope lasts, also
// when an exception leaves it, so that a second request meanwhile can be told apart and ignored.

namespace platform {

class BusyScope {
 public:
  explicit BusyScope(bool& busy) : m_busy(busy) { m_busy = true; }
  ~BusyScope() { m_busy = false; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  bool& m_busy;
};

}  // namespace platform
