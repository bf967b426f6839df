#pragma once
// Numbers as the machine prints and reads them.
#include <string>
#include <string_view>

namespace runtime {

// The general decimal form, at most 15 significant digits, with the user's decimal separator
// (Machine().DecimalSeparator): 10, -3, 12,5, 1E20, 1,5E-7.
std::string NumberText(double value);

// BASIC's VAL: "%" marks hexadecimal ("%1F" is 31); otherwise a locale-independent real number
// ("1.5E2"), and 0 for any text that is not one. Throws platform::ConversionError for an invalid
// "%" form.
double TextValue(std::string_view text);

// A number typed by the user: blanks around it, an optional sign, digits with the user's decimal
// separator, an optional exponent. False for anything else.
bool ParseUserNumber(std::string_view text, double& value);

}  // namespace runtime
