#pragma once
// Windows-1250 <-> UTF-8. Every text of the logic is Windows-1250 bytes; these two functions are the
// only place where texts cross to UTF-8 (widgets, speech engines, file paths, messages).
//
// Replacements, one per direction:
// - the five bytes Windows-1250 leaves undefined (0x81 0x83 0x88 0x90 0x98) decode to U+FFFD;
// - a character Windows-1250 cannot hold, and every malformed UTF-8 sequence, encodes to "?".
#include <string>
#include <string_view>

namespace platform {

inline constexpr char kUnencodableReplacement = '?';
inline constexpr char32_t kUndefinedByteReplacement = U'\uFFFD';

std::string Cp1250ToUtf8(std::string_view cp1250);
std::string Utf8ToCp1250(std::string_view utf8);

// The code point a single Windows-1250 byte stands for (U+FFFD for the undefined ones).
char32_t Cp1250ToCodePoint(unsigned char byte);
// The Windows-1250 byte for a code point; false when the code page cannot hold it.
bool CodePointToCp1250(char32_t code_point, unsigned char& byte);

// Whether two Windows-1250 texts are the same letters in any case ("ŠTĚPÁN" and "štěpán"): each
// letter of the code page is folded to its small form.
bool SameIgnoringCase(std::string_view a, std::string_view b);

}  // namespace platform
