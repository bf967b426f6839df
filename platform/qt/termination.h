#pragma once
// A polite request to end (SIGTERM from a desktop's logout, SIGHUP, SIGINT) turned into a call on the
// UI thread, so the program ends the way its close box ends it.
#include <functional>

class QObject;

namespace platform {

// Calls `request` on the UI thread, once per signal received. `context` owns the notifier.
void OnTerminationRequest(QObject* context, std::function<void()> request);

}  // namespace platform
