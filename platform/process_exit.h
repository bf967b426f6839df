#pragma once
// Ending the process at once, without returning into whatever is running.

namespace platform {

class ProcessExit {
 public:
  virtual ~ProcessExit() = default;
  // Does not return in the real program. A test fake throws instead, so the caller's stack unwinds.
  virtual void exitNow(int code) = 0;
};

}  // namespace platform
