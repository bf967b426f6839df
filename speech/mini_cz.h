#pragma once
// MiniCZ: the accented letters of Czech and Slovak in eight code pages, and the capital-letter test
// that the key echo uses to sound the capital signal.
#include <array>
#include <cstdint>
#include <string_view>

namespace speech {

inline constexpr int kCodePageCount = 8;
inline constexpr int kAccentedRowLength = 45;
// The row of the code page of every text of the system.
inline constexpr std::uint8_t kWindows1250Row = 2;

// Row i: 22 pairs (small letter at odd 1-based positions, its capital after it), then the section
// sign. Rows: 0 Kamenický, 1 code page 852, 2 Windows-1250, 3 ISO 8859-2, 4 KOI8-ČS,
// 5 Mac Central European, 6 code page 437, 7 ASCII.
extern const std::array<std::array<unsigned char, kAccentedRowLength>, kCodePageCount> AccentedCaseTable;

// True for "A".."Z" and for the capitals of the given row; false for everything else, also for a row
// index outside the table.
bool IsCapitalLetter(char character, std::uint8_t code_page_index);

}  // namespace speech
