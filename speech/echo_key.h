#pragma once
// The key echo: one character spoken by its name from the echo table, a capital letter announced by
// a short high tone first.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace speech {

// The echo table and the machine's tones live in folders above this one; the composition root hands
// them in (keyboard::WireKeyEcho).
struct EchoSeams {
  // The text of the first echo record of the code, empty for a silenced character; nullopt when the
  // table has no record of it.
  std::function<std::optional<std::string>(std::uint8_t code)> echoText;
  // The short high tone before a capital letter.
  std::function<void()> capitalSignal;
};

void InstallEcho(EchoSeams seams);

void EchoKey(std::string_view text);

}  // namespace speech
