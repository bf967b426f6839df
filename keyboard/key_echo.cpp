/*
 * Hands the speech echo a first-match search of the echo table, read afresh at each lookup, and a
 * short tone call.
 */
#include "keyboard/key_echo.h"

#include "keyboard/tables.h"
#include "runtime/tones.h"
#include "speech/echo_key.h"

namespace keyboard {

void WireKeyEcho() {
  speech::InstallEcho({
      [](std::uint8_t code) -> std::optional<std::string> {
        for (const echokeytype& record : Tables().EchoTable) {
          if (record.code == code) return record.text;
        }
        return std::nullopt;
      },
      [] { runtime::PlayTones({2000}, 20, 1); },
  });
}

}  // namespace keyboard
