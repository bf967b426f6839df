#pragma once
// Failures the system raises. The message is Windows-1250 text, shown as it stands in the error box
// where the event that caused it was delivered.
#include <stdexcept>
#include <string>
#include <string_view>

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
// The same, at a line of a data file: "<file>, line <n>: '<text>' is not a valid integer value".
ConversionError InvalidIntegerError(const std::string& cp1250_text, std::string_view file_name, int line);

// Where in a data file a fault was met, so the user knows which file to mend:
// "<file>, line <n>: <message>" (lines count from 1) and "<file>: <message>" for the file as a whole.
std::string AtLine(std::string_view file_name, int line, std::string_view message);
std::string InFile(std::string_view file_name, std::string_view message);

}  // namespace platform
