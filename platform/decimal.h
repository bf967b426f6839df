#pragma once
// Whole numbers as the settings file and the table files write them: an optional sign and decimal
// digits, the whole text, within 32 bits.
#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

inline std::optional<std::int32_t> ParseInt32(std::string_view text) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) return std::nullopt;
  }
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

}  // namespace platform
