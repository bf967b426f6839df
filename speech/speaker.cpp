/*
 * Turns a snapshot of the speech state into the engine that is to say a text. WhoSpeaks decides
 * from the snapshot alone, so a caller whose engine failed can clear that engine's exists flag in
 * its copy and ask again.
 */
#include "speech/speaker.h"

#include "speech/speech_layer.h"

namespace speech {

Speaker WhoSpeaks(Entry entry, const SpeakerSituation& situation) {
  if (!situation.voiceAllowed) return Speaker::Nobody;
  const Speaker chosen = situation.useSystemVoice ? Speaker::SystemVoice : Speaker::VoiceMode;
  // The speech service chosen but not reachable: the voice inside the program stands in.
  const Speaker chosen_or_stand_in =
      chosen == Speaker::SystemVoice && !situation.systemVoiceExists && situation.voiceModeExists ? Speaker::VoiceMode
                                                                                                  : chosen;
  switch (entry) {
    case Entry::Program:
      // With neither engine there, a chosen SystemVoice still comes back, and SpeakFor rethrows
      // its error.
      return chosen_or_stand_in;
    case Entry::Echo:
      return situation.speechReady ? chosen_or_stand_in : Speaker::Nobody;
    case Entry::Window:
    case Entry::Box: {
      const auto exists = [&situation](Speaker speaker) {
        return speaker == Speaker::SystemVoice ? situation.systemVoiceExists : situation.voiceModeExists;
      };
      const Speaker other = chosen == Speaker::SystemVoice ? Speaker::VoiceMode : Speaker::SystemVoice;
      if (exists(chosen)) return chosen;
      if (exists(other)) return other;
      return Speaker::Nobody;
    }
  }
  return Speaker::Nobody;
}

SpeakerSituation CurrentSituation() {
  const SpeechState& state = State();
  // Filled by position, so the order must match SpeakerSituation's fields. A systemVoice that is
  // set may still be connecting; failure shows when it speaks.
  return {state.VoiceAllowed, state.UseSapi5, state.SpeechReady, state.enumerator != nullptr,
          state.systemVoice != nullptr};
}

}  // namespace speech
