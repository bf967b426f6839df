#pragma once
// Failures the system raises. The message is Windows-1250 text, shown as it stands in the error box
// where the event that caused it was delivered.
#include <stdexcept>
#include <string>

namespace platform {

class SystemError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file could not be opened, read or written.
class IoError : public SystemError {
 public:
  using SystemError::SystemError;
};

// A text is not the number it should be.
class ConversionError : public SystemError {
 public:
  using SystemError::SystemError;
};

// "'<text>' is not a valid integer value", the conversion error for integers.
ConversionError InvalidIntegerError(const std::string& cp1250_text);

}  // namespace platform
