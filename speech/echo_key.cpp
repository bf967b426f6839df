#include "speech/echo_key.h"

#include "keyboard/tables.h"
#include "runtime/tones.h"
#include "speech/mini_cz.h"
#include "speech/speech_layer.h"

namespace speech {

void EchoKey(std::string_view text) {
  const SpeechState& state = State();
  if (!state.SpeechReady) return;
  if (text.empty() || (text.size() == 1 && text[0] == '\0')) return;
  if (text.size() == 1 && IsCapitalLetter(text[0], kWindows1250Row)) runtime::PlayTones({2000}, 20, 1);

  const auto code = static_cast<std::uint8_t>(text[0]);
  for (const keyboard::echokeytype& record : keyboard::Tables().EchoTable) {
    if (record.code != code) continue;
    // The first record of the code decides, even when its text is empty (a silenced character).
    if (record.text.empty()) return;
    if (state.UseSapi5) {
      Sapi5SpeakEcho(record.text);
    } else {
      Sapi4SendText(record.text);
      WaitWhileSpeaking(State().Sapi4Speaking, record.text.size());
    }
    return;
  }
}

}  // namespace speech
