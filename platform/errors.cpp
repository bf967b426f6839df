#include "platform/errors.h"

namespace platform {

ConversionError InvalidIntegerError(const std::string& cp1250_text) {
  return ConversionError("'" + cp1250_text + "' is not a valid integer value");
}

ConversionError InvalidIntegerError(const std::string& cp1250_text, std::string_view file_name, int line) {
  // Only the text of the inner error is taken; the caller gets one new ConversionError.
  return ConversionError(AtLine(file_name, line, InvalidIntegerError(cp1250_text).what()));
}

std::string AtLine(std::string_view file_name, int line, std::string_view message) {
  return InFile(std::string(file_name) + ", line " + std::to_string(line), message);
}

std::string InFile(std::string_view file_name, std::string_view message) {
  std::string text(file_name);
  text += ": ";
  text += message;
  return text;
}

}  // namespace platform
