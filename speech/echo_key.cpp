#include "speech/echo_key.h"

#include "speech/mini_cz.h"
#include "speech/speaker.h"
#include "speech/speech_layer.h"

namespace speech {
namespace {

EchoSeams& Seams() {
  static EchoSeams seams;
  return seams;
}

}  // namespace

void InstallEcho(EchoSeams seams) { Seams() = std::move(seams); }

void EchoKey(std::string_view text) {
  if (WhoSpeaks(Entry::Echo, CurrentSituation()) == Speaker::Nobody) return;
  if (text.empty() || (text.size() == 1 && text[0] == '\0')) return;
  const EchoSeams& seams = Seams();
  if (text.size() == 1 && IsCapitalLetter(text[0], kWindows1250Row) && seams.capitalSignal) seams.capitalSignal();

  if (!seams.echoText) return;
  // The first record of the code decides, even when its text is empty (a silenced character).
  const std::optional<std::string> echo = seams.echoText(static_cast<std::uint8_t>(text[0]));
  if (!echo || echo->empty()) return;
  SayEcho(*echo);
}

}  // namespace speech
