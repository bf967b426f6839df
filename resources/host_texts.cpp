#include "resources/host_texts.h"

#include "platform/cp1250.h"
#include "resources/language_texts.h"

namespace resources {
namespace {

struct HostTextRow {
  HostTextId id;
  const char* czech;
  const char* english;
  const char* slovak;
};

// UTF-8 here for reading.
constexpr HostTextRow kHostTexts[] = {
    {HostTextId::SpeechServiceUnreachable, "Hlasová služba systému (speech-dispatcher) není dostupná",
     "The desktop's speech service (speech-dispatcher) cannot be reached",
     "Hlasová služba systému (speech-dispatcher) nie je dostupná"},
    {HostTextId::SpeechServiceSpeaksInstead, "Místo něj mluví hlasová služba systému.",
     "The desktop's speech service speaks instead.", "Namiesto neho hovorí hlasová služba systému."},
    {HostTextId::Checked, "zaškrtnuto", "checked", "začiarknuté"},
    {HostTextId::NotChecked, "nezaškrtnuto", "not checked", "nezačiarknuté"},
    {HostTextId::Unavailable, "nedostupné", "unavailable", "nedostupné"},
};

}  // namespace

std::string HostText(HostTextId text) {
  for (const HostTextRow& row : kHostTexts) {
    if (row.id != text) continue;
    const char* utf8 = LanguageBase == kCzech ? row.czech : LanguageBase == kSlovak ? row.slovak : row.english;
    return platform::Utf8ToCp1250(utf8);
  }
  return {};
}

}  // namespace resources
