#pragma once
// The platform seams the logic calls, one instance each for the process. Start-up installs the real
// ones; unit tests install fakes. Until something is installed the headless defaults serve: a queue
// pump without windows, the system clock, messages on standard error, std::_Exit.
#include "platform/alerts.h"
#include "platform/clock.h"
#include "platform/event_pump.h"
#include "platform/process_exit.h"

namespace platform {

struct Services {
  EventPump* pump = nullptr;
  Clock* clock = nullptr;
  Alerts* alerts = nullptr;
  ProcessExit* exit = nullptr;
};

// The installed seams; never null.
EventPump& ThePump();
Clock& TheClock();
Alerts& TheAlerts();
ProcessExit& TheExit();

// Installs the given seams; a null member restores that seam's headless default.
void InstallServices(const Services& services);

}  // namespace platform
