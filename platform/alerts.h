#pragma once
// The standard error box and the plain message box. Texts are Windows-1250.
#include <string_view>

namespace platform {

class Alerts {
 public:
  virtual ~Alerts() = default;
  // Shows a failure's message; returns when the user has closed the box.
  virtual void showError(std::string_view cp1250_text) = 0;
  // Shows a message; returns when the user has closed the box.
  virtual void showMessage(std::string_view cp1250_text) = 0;
};

}  // namespace platform
