#pragma once
// The one error guard. A failure is a C++ exception carrying the system's message; wherever Qt hands
// control to our code (an event, a signal, a timer, the application's notify) it is caught here and
// shown in the standard error box, so it ends the handler and never crosses back into Qt. Header
// only: it needs nothing of Qt itself.
#include <exception>
#include <utility>

#include "platform/services.h"

namespace platform {

// Runs the handler; true when it finished, false when a failure ended it and was shown.
template <typename Handler>
bool RunGuarded(Handler&& handler) {
  try {
    std::forward<Handler>(handler)();
    return true;
  } catch (const std::exception& failure) {
    TheAlerts().showError(failure.what());
    return false;
  }
}

// A slot that runs the handler under the guard.
template <typename Handler>
auto Guarded(Handler handler) {
  return [handler = std::move(handler)] { RunGuarded(handler); };
}

}  // namespace platform
