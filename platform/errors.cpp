#include "platform/errors.h"

namespace platform {

ConversionError InvalidIntegerError(const std::string& cp1250_text) {
  return ConversionError("'" + cp1250_text + "' is not a valid integer value");
}

}  // namespace platform
