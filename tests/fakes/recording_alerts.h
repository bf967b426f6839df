#pragma once
// Error and message boxes that only record their texts (Windows-1250), and an exit that throws.
#include <string>
#include <string_view>
#include <vector>

#include "platform/alerts.h"
#include "platform/process_exit.h"

namespace fakes {

class RecordingAlerts final : public platform::Alerts {
 public:
  void showError(std::string_view text) override { errors.emplace_back(text); }
  void showMessage(std::string_view text) override { messages.emplace_back(text); }
  std::vector<std::string> errors;
  std::vector<std::string> messages;
};

struct ExitCalled {
  int code;
};

class ThrowingExit final : public platform::ProcessExit {
 public:
  void exitNow(int code) override { throw ExitCalled{code}; }
};

}  // namespace fakes
