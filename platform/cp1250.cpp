/*
 * Converts between Windows-1250 and UTF-8 by way of Unicode code points, using one constant table
 * for the bytes from 0x80 up. Decoding indexes that table and encoding searches it, while lower
 * bytes equal their code points in both directions. Text that cannot be mapped becomes a
 * replacement instead of an error, so the string conversions report no failure. The comparison
 * ignoring case decodes through the same table and then folds the code points.
 */
#include "platform/cp1250.h"

#include <array>

namespace platform {
namespace {

// Code points of the bytes 0x80..0xFF; 0 marks a byte the code page leaves undefined.
constexpr std::array<char16_t, 128> kHighHalf = {
    0x20AC, 0,      0x201A, 0,      0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0,      0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,  // 88
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0,      0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,  // 98
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,  // A0
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,  // A8
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,  // B8
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,  // C0
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,  // C8
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,  // D0
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,  // D8
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,  // E0
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,  // E8
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,  // F0
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,  // F8
};

// The leading byte's high bits give the sequence length and each later byte carries six bits:
// U+0160 becomes 0xC5 0xA0.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Decodes one UTF-8 sequence at text[pos]; advances pos. Malformed input yields false and skips
// one byte, so every bad byte becomes exactly one replacement.
bool DecodeUtf8(std::string_view text, std::size_t& pos, char32_t& cp) {
  // The caller must ensure that pos is inside the text. On failure cp may hold a partial value, so
  // it counts only when the result is true.
  const auto lead = static_cast<unsigned char>(text[pos]);
  int length = 0;
  // The smallest code point that needs this length; a smaller result is an overlong form, such as
  // 0xC0 0x80 for zero, and is rejected below.
  char32_t min = 0;
  if (lead < 0x80) {
    cp = lead;
    ++pos;
    return true;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, cp = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, cp = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, cp = lead & 0x07, min = 0x10000;
  } else {
    ++pos;
    return false;
  }
  // A sequence cut off by the end of the text is refused before its missing bytes are read.
  if (pos + length > text.size()) {
    ++pos;
    return false;
  }
  for (int i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[pos + i]);
    if ((next & 0xC0) != 0x80) {
      // Only the lead byte is skipped, because the byte that broke the sequence may start a
      // character: 0xC5 0x41 yields a replacement, then "A".
      ++pos;
      return false;
    }
    cp = (cp << 6) | (next & 0x3F);
  }
  // Surrogates and values above U+10FFFF are not characters, even when their bytes are well
  // formed.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return false;
  }
  pos += length;
  return true;
}

}  // namespace

char32_t Cp1250ToCodePoint(unsigned char byte) {
  if (byte < 0x80) return byte;
  const char16_t cp = kHighHalf[byte - 0x80];
  return cp == 0 ? kUndefinedByteReplacement : cp;
}

// Leaves `byte` untouched when it returns false. U+FFFD is not in the table, so an undefined byte
// taken to UTF-8 and back ends as "?".
bool CodePointToCp1250(char32_t code_point, unsigned char& byte) {
  if (code_point < 0x80) {
    byte = static_cast<unsigned char>(code_point);
    return true;
  }
  for (std::size_t i = 0; i < kHighHalf.size(); ++i) {
    if (kHighHalf[i] != 0 && kHighHalf[i] == code_point) {
      // The index is the offset from 0x80: U+0160 stands at index 10, giving 0x8A.
      byte = static_cast<unsigned char>(0x80 + i);
      return true;
    }
  }
  return false;
}

std::string Cp1250ToUtf8(std::string_view cp1250) {
  std::string out;
  out.reserve(cp1250.size() * 2);
  for (char c : cp1250) AppendUtf8(out, Cp1250ToCodePoint(static_cast<unsigned char>(c)));
  return out;
}

std::string Utf8ToCp1250(std::string_view utf8) {
  std::string out;
  // Each pass consumes at least one input byte and adds exactly one, so the output never outgrows
  // this reservation.
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    char32_t cp = 0;
    unsigned char byte = 0;
    // A valid character the code page lacks is consumed whole and gives one "?"; malformed bytes
    // give one each.
    if (DecodeUtf8(utf8, pos, cp) && CodePointToCp1250(cp, byte)) {
      out.push_back(static_cast<char>(byte));
    } else {
      out.push_back(kUnencodableReplacement);
    }
  }
  return out;
}

namespace {

// The small letter of a capital among the code page's letters (Basic Latin, Latin-1 Supplement and
// Latin Extended-A, where capital and small sit side by side); any other code point stays.
char32_t SmallLetter(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + 0x20;
  // 0xD7 is the multiplication sign, which has no small form although it lies among the capitals.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
  const bool even = c % 2 == 0;
  // Capitals are even in these ranges and odd in the next: U+010C folds to U+010D, but U+0139 to
  // U+013A.
  if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return even ? c + 1 : c;
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return even ? c : c + 1;
  return c;
}

}  // namespace

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  // One byte is one character here, so texts of different sizes cannot match.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (SmallLetter(Cp1250ToCodePoint(static_cast<unsigned char>(a[i]))) !=
        SmallLetter(Cp1250ToCodePoint(static_cast<unsigned char>(b[i])))) {
      return false;
    }
  }
  return true;
}

}  // namespace platform
