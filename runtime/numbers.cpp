#include "runtime/numbers.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "platform/errors.h"
#include "runtime/machine.h"

namespace runtime {
namespace {

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

// Strict real-number syntax: [sign] digits [sep digits] [(E|e) [sign] digits], at least one mantissa
// digit; the whole text must be used.
bool ParseReal(std::string_view text, char separator, double& value) {
  std::string plain;  // the same number with "." as separator, for from_chars
  std::size_t pos = 0;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    if (text[pos] == '-') plain.push_back('-');
    ++pos;
  }
  int mantissa_digits = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') plain.push_back(text[pos++]), ++mantissa_digits;
  if (pos < text.size() && text[pos] == separator) {
    plain.push_back('.');
    ++pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') plain.push_back(text[pos++]), ++mantissa_digits;
  }
  if (mantissa_digits == 0) return false;
  if (pos < text.size() && (text[pos] == 'E' || text[pos] == 'e')) {
    plain.push_back('e');
    ++pos;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) plain.push_back(text[pos++]);
    int exponent_digits = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') plain.push_back(text[pos++]), ++exponent_digits;
    if (exponent_digits == 0) return false;
  }
  if (pos != text.size()) return false;
  double parsed = 0;
  const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), parsed);
  if (end != plain.data() + plain.size()) return false;
  if (error == std::errc::result_out_of_range) {
    // Overflow gives infinity, underflow zero, as a float conversion would.
    const bool negative = plain[0] == '-';
    const bool tiny = plain.find("e-") != std::string::npos;
    parsed = tiny ? (negative ? -0.0 : 0.0)
                  : (negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity());
  } else if (error != std::errc()) {
    return false;
  }
  value = parsed;
  return true;
}

// The integer conversion: leading blanks, an optional sign, then decimal digits or "$" and
// hexadecimal digits; 32 bits.
std::int32_t IntegerValue(const std::string& text) {
  std::size_t pos = 0;
  while (pos < text.size() && text[pos] == ' ') ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  const bool hex = pos < text.size() && text[pos] == '$';
  if (hex) ++pos;
  if (pos == text.size()) throw platform::InvalidIntegerError(text);
  std::uint64_t magnitude = 0;
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) throw platform::InvalidIntegerError(text);
    magnitude = magnitude * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
    if (magnitude > 0xFFFFFFFFu) throw platform::InvalidIntegerError(text);
  }
  if (hex) {
    // Hexadecimal covers all 32 bits: $FFFFFFFF is -1. The sign negates the 32 bits as they are, so
    // -$80000000 stays -2147483648 (negated as a signed value it would overflow).
    const auto bits = static_cast<std::uint32_t>(magnitude);
    return static_cast<std::int32_t>(negative ? 0u - bits : bits);
  }
  const std::int64_t signed_value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
  if (signed_value < INT32_MIN || signed_value > INT32_MAX) throw platform::InvalidIntegerError(text);
  return static_cast<std::int32_t>(signed_value);
}

}  // namespace

std::string NumberText(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0) return "0";  // also -0
  char buffer[64];
  // %g's rule with 15 digits is the general form: plain from 1E-4 up to 15 digits before the
  // separator, scientific outside; from_chars/to_chars ignore the C locale.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
  std::string text(buffer, result.ptr);
  std::string out;
  const std::size_t e = text.find('e');
  const std::string mantissa = text.substr(0, e);
  for (char c : mantissa) out.push_back(c == '.' ? Machine().DecimalSeparator : c);
  if (e != std::string::npos) {
    out.push_back('E');
    std::size_t pos = e + 1;
    if (text[pos] == '-') out.push_back('-');
    if (text[pos] == '+' || text[pos] == '-') ++pos;
    while (pos + 1 < text.size() && text[pos] == '0') ++pos;
    out.append(text, pos, std::string::npos);
  }
  return out;
}

double TextValue(std::string_view text) {
  if (text.find('%') != std::string_view::npos) {
    std::string dollars(text);
    for (char& c : dollars) {
      if (c == '%') c = '$';
    }
    return IntegerValue(dollars);
  }
  std::size_t start = 0;
  while (start < text.size() && IsBlank(text[start])) ++start;
  double value = 0;
  return ParseReal(text.substr(start), '.', value) ? value : 0;
}

bool ParseUserNumber(std::string_view text, double& value) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return ParseReal(text, Machine().DecimalSeparator, value);
}

}  // namespace runtime
