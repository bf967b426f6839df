#pragma once
// Texts of this host that the machine's own text table does not hold: what the Linux pieces (the
// speech service, the audio device) need to tell the user. Same three languages, chosen by
// LanguageBase at the moment of the call; English for a language without them. Windows-1250.
#include <string>

namespace resources {

enum class HostTextId {
  SpeechServiceUnreachable,  // the system voice is chosen but speech-dispatcher cannot be reached
  SpeechServiceSpeaksInstead,
  // The state of a check box or an option button, and of a control that cannot be used, as spoken.
  Checked,
  NotChecked,
  Unavailable,
};

std::string HostText(HostTextId text);

}  // namespace resources
