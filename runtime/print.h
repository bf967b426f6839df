#pragma once
// The machine's two print statements: onto the screen, then spoken, returning after the speech.
#include <cstdint>
#include <string_view>

namespace runtime {

// Leading ".", ",", ";" and "?" (after leading blanks) are 300 ms pauses each, not spoken.
void PrintText(std::string_view text, std::uint8_t mode);
void PrintNumber(std::uint8_t mode, double value);

}  // namespace runtime
